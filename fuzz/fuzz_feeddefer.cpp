// Reads arbitrary bytes twice, as the feed refresh does for a channel it has read before:
// once with every item read whole, once with items read whole only when asked for, and
// fails when the two readings give anything different. Which items get their full pass
// after the identity pass is chosen by the input's last byte, as a refresh reads fully
// only the items it finds new. The library readies the reader's tables when it is loaded.
#include "database/RelationIds.h"
#include "feeds/AtomEntry.h"
#include "feeds/ChannelDescription.h"
#include "feeds/RSSContentParser.h"
#include "feeds/RssItem.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

QString Describe(Focusable* record)
{
    QString text = QStringLiteral("guid=") + record->GetGUID();
    for (int field = 0; field < record->GetFieldCount(0); ++field)
        text += QStringLiteral("|%1=").arg(field) + record->GetFieldString(field, 0);
    return text;
}

QString Read(const QString& text, bool defer, unsigned fullMask)
{
    RSSContentParser reader(text);
    if (defer)
        reader.DeferItems();
    const int result = reader.parseDocument(0, 0);
    QString out = QStringLiteral("result=%1 error=%2 atom=%3 cut=%4")
                      .arg(result)
                      .arg(reader.m_nError)
                      .arg(reader.m_bAtom)
                      .arg(int(reader.m_bCut));
    if (!result)
        return out;
    ChannelDescription channel;
    reader.getContentInfo(&channel);
    out += QStringLiteral("\nchannel ") + Describe(&channel);
    int position = 0;
    for (int index = reader.startGetItems(); index != -1; ++position) {
        std::unique_ptr<Focusable> record;
        if (reader.m_bAtom)
            record = std::make_unique<AtomEntry>();
        else
            record = std::make_unique<RssItem>();
        const int next = reader.getNextItem(record.get(), 1, index);
        if (next == -1)
            break;
        out += QStringLiteral("\nidentity ") + Describe(record.get());
        // The walk asks for the identity without a record, and reads an item it needs
        // whole into a new record, which then takes that identity: both must come out
        // as with the record the identity pass filled.
        QString guid;
        if (reader.getNextItemIdentity(index, &guid) != next || guid != record->GetGUID()) {
            std::fprintf(stderr, "identity without a record: %s\n", qPrintable(guid));
            std::abort();
        }
        if ((fullMask >> (position % 8)) & 1) {
            reader.getNextItem(record.get(), 0, index);
            out += QStringLiteral("\nitem ") + Describe(record.get());
            std::unique_ptr<Focusable> fresh;
            if (reader.m_bAtom)
                fresh = std::make_unique<AtomEntry>();
            else
                fresh = std::make_unique<RssItem>();
            reader.getNextItem(fresh.get(), 0, index);
            for (Focusable* read : { record.get(), fresh.get() }) {
                read->SetValueStr(FIELD_GUID, guid, 1);
                read->SetGUID(guid);
            }
            if (Describe(fresh.get()) != Describe(record.get())) {
                std::fprintf(stderr, "read whole into a new record:\n%s\nafter the identity:\n%s\n",
                    qPrintable(Describe(fresh.get())), qPrintable(Describe(record.get())));
                std::abort();
            }
        }
        index = next;
    }
    for (const QString& identity : channel.getActiveItemsList()) {
        RssItem post;
        post.SetGUID(identity);
        const int found = reader.getSpecificItem(&post);
        out += QStringLiteral("\nspecific %1 ").arg(found) + Describe(&post);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const unsigned fullMask = size ? data[size - 1] : 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString whole = Read(text, false, fullMask);
    const QString deferred = Read(text, true, fullMask);
    if (whole != deferred) {
        std::fprintf(
            stderr, "whole:\n%s\n\ndeferred:\n%s\n", qPrintable(whole), qPrintable(deferred));
        std::abort();
    }
    return 0;
}
