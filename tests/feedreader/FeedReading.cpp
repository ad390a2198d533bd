/*
 * Runs one feed text through RSSContentParser and keeps the outcome, channel, item records and
 * identities for tests to compare. Read parses first, takes the channel, walks the items by index,
 * and last looks up the identities the channel lists as active. Describe turns the result into
 * text.
 */
#include "FeedReading.h"

#include "feeds/AtomEntry.h"
#include "feeds/ChannelDescription.h"
#include "feeds/RSSContentParser.h"
#include "feeds/RssItem.h"
#include "utilities/LumtekDateTime.h"

#include <QFile>

FeedReading::FeedReading() = default;

FeedReading::~FeedReading()
{
    qDeleteAll(aItems);
    qDeleteAll(aSpecificItems);
}

std::unique_ptr<FeedReading> FeedReading::Read(const QString& text, bool deferItems)
{
    auto reading = std::make_unique<FeedReading>();
    RSSContentParser reader(text);
    if (deferItems)
        reader.DeferItems();
    reading->nResult = reader.parseDocument(0, 0);
    reading->nError = reader.m_nError;
    reading->bAtom = reader.m_bAtom;
    reading->bCut = reader.m_bCut;
    // A zero result returns with pChannel null and the lists empty, which is why Describe tests
    // pChannel.
    if (!reading->nResult)
        return reading;

    reading->pChannel = std::make_unique<ChannelDescription>();
    reader.getContentInfo(reading->pChannel.get());

    for (int index = reader.startGetItems(); index != -1;) {
        Focusable* record = reader.m_bAtom ? static_cast<Focusable*>(new AtomEntry)
                                           : static_cast<Focusable*>(new RssItem);
        // Second argument 1 asks for the identity pass, 0 for the full one. The result waits in
        // next because the later calls still need index; on -1 the record joins no list, so it is
        // freed here.
        const int next = reader.getNextItem(record, 1, index);
        if (next == -1) {
            delete record;
            break;
        }
        // Taken before the full pass, which works on the same record and could change its
        // identity.
        reading->aIdentityPass.append(record->GetGUID());
        QString identity;
        reader.getNextItemIdentity(index, &identity);
        reading->aIdentities.append(identity);
        reader.getNextItem(record, 0, index);
        reading->aItems.append(record);
        index = next;
    }

    if (reading->pChannel->IsItemsHistoryActive()) {
        for (const QString& identity : reading->pChannel->getActiveItemsList()) {
            // The identity goes in first, since getSpecificItem searches by it. A record without a
            // match is freed, so this list can be shorter than the channel's.
            auto* post = new RssItem;
            post->SetGUID(identity);
            if (reader.getSpecificItem(post))
                reading->aSpecificItems.append(post);
            else
                delete post;
        }
    }
    return reading;
}

namespace {

QString DescribeRecord(Focusable* record)
{
    QString text = QStringLiteral("guid=") + record->GetGUID();
    // arg() is applied before the feed's text is appended, so a "%1" inside that text stays as it
    // is.
    for (int field = 0; field < record->GetFieldCount(0); ++field)
        text += QStringLiteral("\n  %1=").arg(field) + record->GetFieldString(field, 0);
    return text;
}

} // namespace

QString FeedReading::Describe() const
{
    QString text = QStringLiteral("result=%1 error=%2 atom=%3 cut=%4")
                       .arg(nResult)
                       .arg(nError)
                       .arg(bAtom)
                       .arg(int(bCut));
    if (pChannel)
        text += QStringLiteral("\nchannel ") + DescribeRecord(pChannel.get());
    for (int i = 0; i < aItems.size(); ++i)
        text += QStringLiteral("\nitem %1 identity=").arg(i) + aIdentityPass.at(i) + u' '
            + DescribeRecord(aItems.at(i));
    for (Focusable* item : aSpecificItems)
        text += QStringLiteral("\nspecific ") + DescribeRecord(item);
    return text;
}

// A file that can't be opened gives a null string, which isEmpty() does not tell from an empty
// file.
QString ReadFixture(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Must stay outside the unnamed namespace: googletest finds PrintTo by argument-dependent lookup,
// and QString lives in the global namespace.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

void PrintTo(const OleDateTime& date, std::ostream* out)
{
    *out << (date.IsValid() ? LumtekDateTime::DateTimeToSimpleString(date, 0).toStdString()
                            : std::string("(invalid)"));
}
