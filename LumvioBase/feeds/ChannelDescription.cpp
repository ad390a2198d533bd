/*
 * Fills a channel record from the head of an RSS, RDF or Atom feed and merges a freshly parsed
 * record into a stored one. Handlers picked from a static table by element name decode their text
 * and write it to the record's fields. SetChannelItem then copies those fields into the stored
 * record, touching only what differs, so an unchanged feed causes no new save. Apart from that,
 * the record keeps a set of item identities, which is read from CHANNEL_IDENTITYCACHE on first use
 * and written back in PreSaving; m_bGUIDCacheChanged says whether the set is newer than the field.
 */
#include "feeds/ChannelDescription.h"

#include "database/RelationIds.h"
#include "feeds/FeedConstants.h"
#include "feeds/FeedText.h"
#include "feeds/RSSContentParser.h"
#include "feeds/Tag.h"
#include "utilities/LumtekDateTime.h"
#include "utilities/LumtekHTMLCtrl.h"
#include "utilities/TextScan.h"

#include <climits>

using namespace FeedConstants;

// One table serves all channels; it is fetched through GetTagInterpreters and released by
// DestoryTagInterpreters.
TagInterpreterTable ChannelDescription::m_mChannelTagInterpreters;

namespace {

// RSS, Atom and module names for the same thing share a handler. "pubdate", "modified" and
// "1:date" all set the publication date, so the last of them in the feed is the one that stays.
void FillChannelTable(TagInterpreterTable::Map& table)
{
    using C = ChannelDescription;
    static const TagInterpreterRow<ChannelDescription> rows[] = {
        { "title", &C::SetTitle },
        { "description", &C::SetDescription },
        { "tagline", &C::SetDescription },
        { "link", &C::SetLink },
        { "managingeditor", &C::SetManagingDirector },
        { "pubdate", &C::SetDate },
        { "modified", &C::SetDate },
        { "webmaster", &C::SetWebMaster },
        { "items", &C::SetActiveItems },
        { "author", &C::SetChannelAuthor },
        { "contributor", &C::SetChannelContributor },
        { "copyright", &C::SetRights },
        { "skiphours", &C::SetSkipHours },
        { "skipdays", &C::SetSkipDays },
        { "ttl", &C::SetTTL },
        { "lastbuilddate", &C::SetLastBuildDate },
        { "1:publisher", &C::SetDC_Publisher },
        { "1:creator", &C::SetDC_Creator },
        { "1:rights", &C::SetRights },
        { "1:subject", &C::SetDC_Subject },
        { "1:language", &C::SetDC_Language },
        { "1:date", &C::SetDate },
        { "2:updatePeriod", &C::SetSY_UpdatePeriod },
        { "2:updateFrequency", &C::SetSY_UpdateFrequency },
        { "2:updateBase", &C::SetSY_UpdateBase },
        { "4:generatoragent", &C::SetADMIN_GeneratorAgent },
        { "generator", &C::SetADMIN_GeneratorAgent },
        { "4:errorreportsto", &C::SetADMIN_ErrorReportsTo },
    };
    FillTagInterpreters(table, rows);
}

// Channel texts shown to the user: character references decoded, and the line break
// and indent of a pretty-printed feed dropped.
QString DecodedText(Tag* tag)
{
    return LumtekHTMLCtrl::DecodeString(tag->getValue()).trimmed();
}

// A resource attribute of the admin module, else the element's text.
QString ResourceOrText(Tag* tag)
{
    // An attribute that is present but empty counts as missing, so the search moves on to the next
    // source.
    QString value = tag->attributeValue(QStringLiteral("rdf:resource"));
    if (value.isEmpty())
        value = tag->attributeValue(QStringLiteral("resource"));
    if (value.isEmpty())
        value = tag->getValue();
    return LumtekHTMLCtrl::DecodeString(value);
}

// The index is the number stored for a day, from 0 for Sunday to 6 for Saturday, so the order must
// not change. Names are in lower case because SetSkipDays lowers the feed's text before comparing.
const char* const WeekDays[]
    = { "sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday" };

} // namespace

ChannelDescription::ChannelDescription()
    : Focusable(RELATION_CHANNEL, nullptr)
{
}

ChannelDescription::~ChannelDescription() = default;

const TagInterpreterTable::Map& ChannelDescription::GetTagInterpreters()
{
    return m_mChannelTagInterpreters.Get(FillChannelTable);
}

void ChannelDescription::DestoryTagInterpreters()
{
    m_mChannelTagInterpreters.Destroy();
}

void ChannelDescription::SetText(int field, const QString& text)
{
    SetValueStr(field, text, 1);
}

// ---- handlers -----------------------------------------------------------------------

void ChannelDescription::SetTitle(Tag* tag, RSSContentParser*)
{
    QString decoded;
    // Base64 text is stored as decoded, without passing through the character reference decoding
    // used for ordinary titles.
    if (FeedText::Base64Text(tag, &decoded)) {
        SetText(CHANNEL_TITLE, decoded.trimmed());
        return;
    }
    // A title holding markup (an Atom "xhtml" title too) keeps its text.
    SetText(CHANNEL_TITLE,
        tag->getChildCount() == 0
            ? DecodedText(tag)
            : LumtekHTMLCtrl::DecodeString(FeedText::ElementText(tag)).trimmed());
}

void ChannelDescription::SetDescription(Tag* tag, RSSContentParser*)
{
    // Once decoded, as an item's description is: the stored text is what the feed meant,
    // and whoever writes it out escapes it once. A reference the decoding gives stays
    // as it is ("&amp;lt;" is the text "&lt;").
    QString decoded;
    if (FeedText::Base64Text(tag, &decoded)) {
        SetText(CHANNEL_DESC, decoded.trimmed());
        return;
    }
    // A description with child elements is written out as markup, so its tags survive; getValue is
    // enough for one without children.
    const QString written = tag->getChildCount() == 0 ? tag->getValue() : tag->printMarkup();
    SetText(CHANNEL_DESC, FeedText::DecodeReferencesOnce(written).trimmed());
}

void ChannelDescription::SetLink(Tag* tag, RSSContentParser*)
{
    // Of an Atom feed's links only the one to its web page is the channel's link; the
    // "self" link names the feed itself.
    const QString rel = tag->attributeValue(QStringLiteral("rel"));
    // A link without "rel" passes, which is how RSS writes its channel link.
    if (!rel.isEmpty() && rel != u"alternate")
        return;
    // Stored as the address it stands for, as an item's link is.
    const QString& text = tag->getValue();
    // RSS gives the address as element text, Atom in "href", so the attribute is used only when
    // the text is empty. No check is made for an earlier link, so of several accepted ones the
    // last stays.
    SetText(CHANNEL_LINK,
        FeedText::DecodeXmlEntities(
            text.isEmpty() ? tag->attributeValue(QStringLiteral("href")) : text.trimmed()));
}

void ChannelDescription::SetManagingDirector(Tag* tag, RSSContentParser*)
{
    SetText(CHANNEL_MANAGINGDIRECTOR, tag->getValue());
}

void ChannelDescription::SetDate(Tag* tag, RSSContentParser*)
{
    // Shares the text setter, so a date from the feed and one given by a caller are converted
    // alike.
    SetChannelPubDate(tag->getValue());
}

void ChannelDescription::SetWebMaster(Tag* tag, RSSContentParser*)
{
    SetText(CHANNEL_WEBMASTER, tag->getValue());
}

void ChannelDescription::SetActiveItems(Tag* tag, RSSContentParser* reader)
{
    // The reader is needed to translate prefixes; without it no item can be recognised.
    if (!reader)
        return;
    // Gives the attribute name with the prefix this document uses, because attributes are looked
    // up as written.
    const QString resource = reader->denormalizeTag(QStringLiteral("7:resource"));
    // The expected nesting is a seq, bag or alt container with li entries inside, each naming one
    // item by its resource. Other children are passed over.
    for (Tag* container : tag->getChildren()) {
        const QString name = reader->normalizeTagName(container->getName());
        if (!name.contains(u"7:seq") && !name.contains(u"7:bag") && !name.contains(u"7:alt"))
            continue;
        for (Tag* entry : container->getChildren()) {
            if (reader->normalizeTagName(entry->getName()) != u"7:li")
                continue;
            QString value = entry->attributeValue(resource);
            // Some feeds write the attribute without a prefix.
            if (value.isEmpty())
                value = entry->attributeValue(QStringLiteral("resource"));
            if (!value.isEmpty())
                m_aActiveItems.append(value);
        }
        // Set as soon as a container is found, even when it lists no items.
        m_bItemsHistory = true;
    }
}

void ChannelDescription::SetChannelAuthor(Tag*, RSSContentParser*) { }

void ChannelDescription::SetChannelContributor(Tag*, RSSContentParser*) { }

void ChannelDescription::SetRights(Tag*, RSSContentParser*) { }

void ChannelDescription::SetDC_Subject(Tag*, RSSContentParser*) { }

void ChannelDescription::SetSY_UpdatePeriod(Tag*, RSSContentParser*) { }

void ChannelDescription::SetSY_UpdateFrequency(Tag*, RSSContentParser*) { }

void ChannelDescription::SetSY_UpdateBase(Tag*, RSSContentParser*) { }

// Hours and days share one field: the hours, SkipListSeparator, then the days, with SkipValueEnd
// after each value. Each of the two handlers rewrites its own half and keeps the other, so the
// elements may come in either order.
void ChannelDescription::SetSkipHours(Tag* tag, RSSContentParser*)
{
    QString hours;
    for (Tag* hour : tag->getChildren()) {
        if (!hour->getValue().isEmpty())
            hours += hour->getValue() + SkipValueEnd;
    }
    // An element without usable hours leaves the stored half alone instead of clearing it.
    if (hours.isEmpty())
        return;
    const QString stored = GetFieldString(CHANNEL_SKIPHOURSANDDAYS, 0);
    // With no separator stored yet, bar is -1 and the days half starts out empty. Otherwise
    // everything after the first separator is carried over as it stands.
    const qsizetype bar = stored.indexOf(SkipListSeparator);
    SetText(CHANNEL_SKIPHOURSANDDAYS,
        hours + SkipListSeparator + (bar < 0 ? QString() : stored.mid(bar + 1)));
}

// Fills the second half of the field described at SetSkipHours. Days may be given as English names
// in any case or as numbers.
void ChannelDescription::SetSkipDays(Tag* tag, RSSContentParser*)
{
    QString days;
    for (Tag* day : tag->getChildren()) {
        const QString& text = day->getValue();
        if (text.isEmpty())
            continue;
        const QString lower = text.toLower();
        int number = -1;
        for (int i = 0; i < int(std::size(WeekDays)); ++i) {
            if (lower == QLatin1String(WeekDays[i]))
                number = i;
        }
        // "Monday" is stored as 1. Text that is not a day name is kept as written if ParseLong
        // gives zero or more for it, and dropped if the result is negative.
        if (number >= 0)
            days += QString::number(number) + SkipValueEnd;
        else if (TextScan::ParseLong(text, 10) >= 0)
            days += text + SkipValueEnd;
    }
    if (days.isEmpty())
        return;
    const QString stored = GetFieldString(CHANNEL_SKIPHOURSANDDAYS, 0);
    const qsizetype bar = stored.indexOf(SkipListSeparator);
    // The hours half is what stands before the separator, and it is carried over unchanged.
    SetText(CHANNEL_SKIPHOURSANDDAYS,
        (bar < 0 ? QString() : stored.left(bar)) + SkipListSeparator + days);
}

void ChannelDescription::SetTTL(Tag* tag, RSSContentParser*)
{
    // An empty element keeps the value already held instead of storing whatever the parser gives
    // for empty text.
    if (tag->getValue().isEmpty())
        return;
    SetValueInt(CHANNEL_TTL, int(TextScan::ParseLong(tag->getValue(), 10)), 1);
}

void ChannelDescription::SetLastBuildDate(Tag* tag, RSSContentParser*)
{
    // Calls the overload that takes text, which ignores an empty value.
    SetLastBuildDate(tag->getValue());
}

void ChannelDescription::SetDC_Publisher(Tag* tag, RSSContentParser*)
{
    // Publisher and creator are decoded and trimmed, unlike the managing editor, webmaster and
    // language, which are stored as the feed has them.
    SetText(CHANNEL_PUBLISHER, DecodedText(tag));
}

void ChannelDescription::SetDC_Creator(Tag* tag, RSSContentParser*)
{
    SetText(CHANNEL_CREATOR, DecodedText(tag));
}

void ChannelDescription::SetDC_Language(Tag* tag, RSSContentParser*)
{
    SetText(CHANNEL_LANGUAGE, tag->getValue());
}

void ChannelDescription::SetADMIN_GeneratorAgent(Tag* tag, RSSContentParser*)
{
    SetText(CHANNEL_GENERATORAGENT, ResourceOrText(tag));
}

void ChannelDescription::SetADMIN_ErrorReportsTo(Tag* tag, RSSContentParser*)
{
    SetText(CHANNEL_ERRORREPORTSTO, ResourceOrText(tag));
}

// ---- accessors ----------------------------------------------------------------------

QString ChannelDescription::GetChannelTitle()
{
    return GetFieldString(CHANNEL_TITLE, 0);
}
QString ChannelDescription::GetChannelDescription()
{
    return GetFieldString(CHANNEL_DESC, 0);
}
QString ChannelDescription::GetChannelLink()
{
    return GetFieldString(CHANNEL_LINK, 0);
}
QString ChannelDescription::GetChannelManagingDirector()
{
    return GetFieldString(CHANNEL_MANAGINGDIRECTOR, 0);
}
OleDateTime ChannelDescription::GetChannelPubDate()
{
    return GetFieldDate(CHANNEL_PUBDATE);
}
QString ChannelDescription::GetChannelWebMaster()
{
    return GetFieldString(CHANNEL_WEBMASTER, 0);
}
QString ChannelDescription::GetChannelPublisher()
{
    return GetFieldString(CHANNEL_PUBLISHER, 0);
}
QString ChannelDescription::GetChannelCreator()
{
    return GetFieldString(CHANNEL_CREATOR, 0);
}
QString ChannelDescription::GetChannelGeneratorAgent()
{
    return GetFieldString(CHANNEL_GENERATORAGENT, 0);
}
QString ChannelDescription::GetChannelErrorReportsTo()
{
    return GetFieldString(CHANNEL_ERRORREPORTSTO, 0);
}
QString ChannelDescription::GetChannelLanguage()
{
    return GetFieldString(CHANNEL_LANGUAGE, 0);
}
OleDateTime ChannelDescription::GetLastBuildDate()
{
    return GetFieldDate(CHANNEL_LASTBUILDDATE);
}

// This setter and those that follow store their text as given, except SetChannelCreator. They
// bypass the decoding that the tag handlers do, so the caller passes final text.
void ChannelDescription::SetChannelTitle(const QString& text)
{
    SetText(CHANNEL_TITLE, text);
}
void ChannelDescription::SetChannelDescription(const QString& text)
{
    SetText(CHANNEL_DESC, text);
}
void ChannelDescription::SetChannelLink(const QString& text)
{
    SetText(CHANNEL_LINK, text);
}
void ChannelDescription::SetChannelManagingDirector(const QString& text)
{
    SetText(CHANNEL_MANAGINGDIRECTOR, text);
}
void ChannelDescription::SetChannelWebMaster(const QString& text)
{
    SetText(CHANNEL_WEBMASTER, text);
}
void ChannelDescription::SetChannelPublisher(const QString& text)
{
    SetText(CHANNEL_PUBLISHER, text);
}
void ChannelDescription::SetChannelCreator(const QString& text)
{
    // Decodes once more, so text that is already final can change here: "&amp;lt;" decoded earlier
    // to "&lt;" would become "<". SetChannelItem therefore writes the creator through SetText.
    SetText(CHANNEL_CREATOR, LumtekHTMLCtrl::DecodeString(text));
}
void ChannelDescription::SetChannelGeneratorAgent(const QString& text)
{
    SetText(CHANNEL_GENERATORAGENT, text);
}
void ChannelDescription::SetChannelErrorReportsTo(const QString& text)
{
    SetText(CHANNEL_ERRORREPORTSTO, text);
}
void ChannelDescription::SetChannelLanguage(const QString& text)
{
    SetText(CHANNEL_LANGUAGE, text);
}

void ChannelDescription::SetChannelPubDate(const QString& text)
{
    // Sets the field whatever the text is, while SetLastBuildDate leaves its field alone on empty
    // text.
    SetValueDate(CHANNEL_PUBDATE, LumtekDateTime::StringToDateTime(text, 0), 1);
}

void ChannelDescription::SetLastBuildDate(const QString& text)
{
    if (!text.isEmpty())
        SetValueDate(CHANNEL_LASTBUILDDATE, LumtekDateTime::StringToDateTime(text, 0), 1);
}

// ---- merging ------------------------------------------------------------------------

void ChannelDescription::SetChannelItem(ChannelDescription* parsed)
{
    // Only fields are merged. The parsed record's active items and identity set are not copied.
    if (!parsed)
        return;
    // A field is set only when it would change: a feed that did not change leaves the
    // description unchanged, and the refresh does not write it again.
    const auto setText = [this](int field, const QString& value) {
        // A field that is not active yet is set even when its value already matches, so the first
        // merge fills in every field that reaches this helper.
        if (!IsFieldActive(field, 0) || GetFieldString(field, 0) != value)
            SetText(field, value);
    };
    // Dates are copied through their stored form, as the setters read it.
    const auto setDate = [this](int field, const QString& text) {
        const OleDateTime date = LumtekDateTime::StringToDateTime(text, 0);
        const OleDateTime current = GetFieldDate(field);
        // Two valid dates must be equal. An invalid new date matches only when the current one is
        // invalid too and the field holds no text.
        const bool same = date.IsValid() ? current.IsValid() && current == date
                                         : !current.IsValid() && GetFieldString(field, 0).isEmpty();
        if (!IsFieldActive(field, 0) || !same)
            SetValueDate(field, date, 1);
    };

    // The parsed texts are final already: none is decoded a second time.
    for (int field : { CHANNEL_TITLE, CHANNEL_DESC, CHANNEL_LINK, CHANNEL_WEBMASTER,
             CHANNEL_PUBLISHER, CHANNEL_CREATOR, CHANNEL_GENERATORAGENT, CHANNEL_MANAGINGDIRECTOR,
             CHANNEL_ERRORREPORTSTO, CHANNEL_LANGUAGE }) {
        const QString value = parsed->GetFieldString(field, 0);
        // A text missing from the feed does not erase a stored one: with "News" stored and an
        // empty title parsed, "News" stays. An empty value gets through only where the stored text
        // is empty as well.
        if (GetFieldString(field, 0).isEmpty() || !value.isEmpty())
            setText(field, value);
    }

    const OleDateTime published = parsed->GetChannelPubDate();
    // The same rule for dates: an invalid parsed date is passed on only when no valid date is
    // stored.
    if (published.IsValid() || !GetChannelPubDate().IsValid())
        setDate(CHANNEL_PUBDATE, LumtekDateTime::DateTimeToSimpleString(published, 0));
    const OleDateTime built = parsed->GetLastBuildDate();
    if (built.IsValid() || !GetLastBuildDate().IsValid()) {
        const QString text = LumtekDateTime::DateTimeToSimpleString(built, 0);
        // A build date that gives no text is skipped, so here an invalid date does not reach the
        // field at all.
        if (!text.isEmpty())
            setDate(CHANNEL_LASTBUILDDATE, text);
    }

    // Unlike the texts above, this is taken over even when empty, so a feed that stops listing
    // skip hours and days clears the stored ones.
    setText(CHANNEL_SKIPHOURSANDDAYS, parsed->GetFieldString(CHANNEL_SKIPHOURSANDDAYS, 0));
    const int ttl = parsed->GetFieldInt(CHANNEL_TTL);
    // The lifetime follows the parsed record without a fallback too, so a stored value does not
    // outlive its element in the feed.
    if (!IsFieldActive(CHANNEL_TTL, 0) || GetFieldInt(CHANNEL_TTL) != ttl)
        SetValueInt(CHANNEL_TTL, ttl, 1);
}

// ---- identity cache -----------------------------------------------------------------

void ChannelDescription::LoadGUIDCache()
{
    // A list changed here (cleared, or added to) is newer than the stored one.
    if (m_bGUIDCacheChanged || !m_mGUIDCache.isEmpty())
        return;
    const QString stored = GetFieldString(CHANNEL_IDENTITYCACHE, 0);
    if (stored.isEmpty())
        return;
    // Each identity ends with the separator. With S as separator, "aSbS" gives "a" from 0 to 1 and
    // "b" from 2 to 3; the search from 4 then finds nothing and the loop ends. Text after the last
    // separator would not be taken.
    qsizetype start = 0;
    for (qsizetype end = stored.indexOf(IdentityCacheSeparator); end >= 0;
         end = stored.indexOf(IdentityCacheSeparator, start)) {
        // Two separators in a row mark an empty identity, which is not added.
        if (end > start)
            m_mGUIDCache.insert(stored.mid(start, end - start));
        start = end + 1;
    }
}

int ChannelDescription::IsItemGUIDExists(const QString& id)
{
    // The set may not have been read from the field yet, so asking without loading could miss a
    // stored identity.
    LoadGUIDCache();
    return m_mGUIDCache.contains(id) ? 1 : 0;
}

void ChannelDescription::AddItemGUID(const QString& id)
{
    // The stored list is read first, or the first addition would hide it and the next
    // save would keep only what was added since.
    LoadGUIDCache();
    // A known identity returns before the flag is set, so seeing the same items again does not
    // cause a save.
    if (m_mGUIDCache.contains(id))
        return;
    m_mGUIDCache.insert(id);
    m_bGUIDCacheChanged = 1;
}

void ChannelDescription::GetActiveGUIDs(QStringList* ids)
{
    if (!ids)
        return;
    LoadGUIDCache();
    // Identities are added to whatever the caller's list already holds; the list is not cleared
    // first.
    for (const QString& id : std::as_const(m_mGUIDCache))
        ids->append(id);
}

void ChannelDescription::ClearGUIDs()
{
    m_mGUIDCache.clear();
    m_aActiveItems.clear();
    // The flag does two jobs: it keeps LoadGUIDCache from bringing the old list back out of the
    // field, and it makes the next PreSaving overwrite that field with an empty text.
    m_bGUIDCacheChanged = 1;
}

int ChannelDescription::NeedToSave()
{
    // Changes to the set are not in any field until PreSaving runs, so the base class cannot know
    // of them and the flag is checked as well.
    return m_bGUIDCacheChanged || Focusable::NeedToSave() ? 1 : 0;
}

void ChannelDescription::PreSaving()
{
    if (m_bGUIDCacheChanged) {
        QString stored;
        // Every identity gets a separator after it, the last one too, because LoadGUIDCache reads
        // only what a separator ends.
        for (const QString& id : std::as_const(m_mGUIDCache))
            stored += id + IdentityCacheSeparator;
        // Written before the base class prepares the save, so that it already finds the new list
        // in the field.
        SetText(CHANNEL_IDENTITYCACHE, stored);
        // Set and field now agree. If the set is empty, a later LoadGUIDCache reads the field
        // again and finds it empty too.
        m_bGUIDCacheChanged = 0;
    }
    Focusable::PreSaving();
}
