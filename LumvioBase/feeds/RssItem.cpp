/*
 * Fills a post record from the child elements of one feed item. A static table pairs element names
 * with handlers, which take text or attributes from their Tag, decode them where the field needs
 * it and store them through SetValueStr or SetValueDate. Handlers share state: the identity and
 * the Bloglines item id may arrive in either order, and some handlers look at what a field already
 * holds before they write. checkItemGUID stores nothing; it compares an item element with the
 * identity the record already carries.
 */
#include "feeds/RssItem.h"

#include "database/RelationIds.h"
#include "feeds/FeedConstants.h"
#include "feeds/FeedText.h"
#include "feeds/RSSContentParser.h"
#include "feeds/Tag.h"
#include "framework/FrameworkConstants.h"
#include "utilities/LumtekDateTime.h"

#include <algorithm>

using namespace FeedConstants;

TagInterpreterTable RssItem::m_mRssItemTagInterpreters;
const QString RssItem::m_sRssItemGUIDTagName = QStringLiteral("guid");

namespace {

void FillRssItemTable(TagInterpreterTable::Map& table)
{
    // Names are in lower case, as Tag stores them. Several names may share a handler: "pubdate"
    // and "1:date" both reach SetDate, so the one read last sets the dates, while categories and
    // authors add up.
    static const TagInterpreterRow<RssItem> rows[] = {
        { "title", &RssItem::SetTitle },
        { "link", &RssItem::SetURL },
        { "date", &RssItem::SetDate },
        { "pubdate", &RssItem::SetDate },
        { "guid", &RssItem::SetItemGUID },
        { "description", &RssItem::SetShortDesc },
        { "category", &RssItem::SetCategory },
        { "enclosure", &RssItem::SetEnclosure },
        { "duration", &RssItem::SetEpisodeDuration },
        { "3:encoded", &RssItem::SetEncodedContent },
        { "1:creator", &RssItem::SetAuthor },
        { "1:author", &RssItem::SetAuthor },
        { "1:date", &RssItem::SetDate },
        { "1:subject", &RssItem::SetCategory },
        { "author", &RssItem::SetAuthor },
        { "8:ping", &RssItem::SetTrackBackLink },
        { "comments", &RssItem::SetCommentAddress },
        { "body", &RssItem::SetEncodedContent },
        { "itemid", &RssItem::SetBloglinesItemID },
        { "10:duration", &RssItem::SetEpisodeDuration },
        { "10:summary", &RssItem::SetShortDesc },
        { "11:group", &RssItem::SetEpisodeMediaGroup },
    };
    FillTagInterpreters(table, rows);
}

QString Attribute(const Tag* tag, const QString& name)
{
    return tag->attributeValue(name);
}

QString Attribute(const Tag* tag, const char* name)
{
    return Attribute(tag, QString::fromLatin1(name));
}

// The attribute named in the document's own prefix for a module ("7:resource" becomes
// "rdf:resource"), else the unprefixed attribute.
QString ModuleAttribute(
    const Tag* tag, RSSContentParser* reader, const char* normalised, const char* plain)
{
    QString value;
    // An empty prefixed attribute counts as missing. Without a reader the prefix cannot be
    // resolved, so just the plain name is tried; a null plain name turns that fallback off.
    if (reader)
        value = tag->attributeValue(reader->denormalizeTag(QString::fromLatin1(normalised)));
    if (value.isEmpty() && plain)
        value = Attribute(tag, plain);
    return value;
}

} // namespace

RssItem::RssItem()
    : Focusable(RELATION_RSSPOST, nullptr)
{
    ReSetFocusableStatus(FOCUSABLE_STATUS_UNREAD, 0);
}

RssItem::~RssItem() = default;

const TagInterpreterTable::Map& RssItem::GetTagInterpreters()
{
    return m_mRssItemTagInterpreters.Get(FillRssItemTable);
}

const TagInterpreterTable::Map* RssItem::GetTagInterpreters_Ptr()
{
    return &GetTagInterpreters();
}

void RssItem::DestoryTagInterpreters()
{
    m_mRssItemTagInterpreters.Destroy();
}

// Separators inside the new value are escaped before it is joined, so a reader of the field can
// tell them from the boundaries between values. The text already stored was escaped when it was
// added and must not be escaped again.
void RssItem::AppendBarValue(Focusable* post, int field, const QString& value)
{
    QString text = post->GetFieldString(field, 0);
    if (!text.isEmpty())
        text += PostValueSeparator;
    text += QString(value).replace(
        QChar(PostValueSeparator), QLatin1String(PostValueSeparatorEscape));
    post->SetValueStr(field, text, 1);
}

void RssItem::OfferEnclosure(
    Focusable* post, const QString& address, const QString& length, const QString& type)
{
    const QString url = FeedText::DecodeXmlEntities(address);
    // Types are written in lower case almost always: such a one is taken as it is.
    const bool lower = std::none_of(type.cbegin(), type.cend(),
        [](QChar c) { return c.unicode() > u'~' || (c >= u'A' && c <= u'Z'); });
    const QString mediaType = lower ? type : type.toLower();
    // The first enclosure is taken whatever its type; a later one must look like audio or video.
    // An "image/png" followed by an "audio/mpeg" leaves the audio, and of two audio enclosures the
    // last stays.
    if (!post->GetFieldString(POST_ENCLOSURE, 0).isEmpty() && !mediaType.contains(u"audio")
        && !mediaType.contains(u"video") && !url.contains(u".mp3"))
        return;
    if (url.isEmpty())
        return;
    // Every podcast item has one: the value is made in one block, not grown piece by piece.
    QString value(url.size() + length.size() + mediaType.size() + 2, Qt::Uninitialized);
    // The block has room for the three pieces and two separators: 30, 7 and 10 characters make 49.
    // The copying below checks no bounds, so a piece added there must be added to the size too.
    QChar* out = value.data();
    const auto put = [&out](QStringView piece) {
        std::copy(piece.begin(), piece.end(), out);
        out += piece.size();
    };
    put(url);
    *out++ = QChar(PostValueSeparator);
    put(length);
    *out++ = QChar(PostValueSeparator);
    put(mediaType);
    post->SetValueStr(POST_ENCLOSURE, value, 1);
}

void RssItem::SetTitle(Tag* tag, RSSContentParser*)
{
    SetValueStr(POST_TITLE, FeedText::ElementText(tag), 1);
}

void RssItem::SetURL(Tag* tag, RSSContentParser*)
{
    // The undecoded text is kept beside the decoded field because checkItemGUID compares a link in
    // its undecoded form.
    m_sLinkAsWritten = tag->getValue();
    SetValueStr(POST_LINK, FeedText::DecodeXmlEntities(m_sLinkAsWritten), 1);
}

void RssItem::SetDate(Tag* tag, RSSContentParser* reader)
{
    OleDateTime local;
    OleDateTime written;
    LumtekDateTime::StringToDateTimes(
        tag->getValue(), &local, &written, reader ? &reader->DocumentZone() : nullptr);
    // The variable called local goes to the publication date and the one called written to
    // POST_LOCALPUBDATE; the field names invite swapping them.
    SetValueDate(FIELD_PUBLICATIONDATE, local, 1);
    SetValueDate(POST_LOCALPUBDATE, written, 1);
}

void RssItem::SetIdentity(const QString& identity)
{
    // Kept without the item id, so that SetBloglinesItemID can still build the combined GUID when
    // the id is read after the identity.
    m_sItemIdentity = identity;
    const QString guid
        = m_sBloglinesItemID.isEmpty() ? identity : ItemIdGUID(m_sBloglinesItemID, identity, true);
    SetValueStr(FIELD_GUID, guid, 1);
    SetGUID(guid);
}

QString RssItem::ItemIdGUID(const QString& itemId, const QString& identity, bool idFirst)
{
    // The flag changes the prefix alone, so the GUID records which of the two elements came first.
    return QLatin1String(idFirst ? ItemIdPrefixBefore : ItemIdPrefixAfter) + itemId
        + QLatin1String(ItemIdSuffix) + identity;
}

// The identity serves as the link just while the link field is empty; a link element read later
// overwrites it through SetURL. GetLinkAsWritten is not changed by this fallback.
void RssItem::SetItemGUID(Tag* tag, RSSContentParser*)
{
    const QString identity = FeedText::ElementText(tag);
    SetIdentity(identity);
    // An identity that is no address ("tag:...", a number) would be opened as one.
    if (GetFieldString(POST_LINK, 0).isEmpty() && FeedText::IsPermalinkGUID(tag, identity))
        SetValueStr(POST_LINK, FeedText::DecodeXmlEntities(identity), 1);
}

void RssItem::SetBloglinesItemID(Tag* tag, RSSContentParser*)
{
    m_sBloglinesItemID = tag->getPrePostProcessedValue();
    // With no identity yet, the id is just remembered and SetIdentity combines the two later. With
    // one, the GUID that SetIdentity stored is replaced here.
    if (m_sBloglinesItemID.isEmpty() || m_sItemIdentity.isEmpty())
        return;
    const QString guid = ItemIdGUID(m_sBloglinesItemID, m_sItemIdentity, false);
    SetValueStr(FIELD_GUID, guid, 1);
    SetGUID(guid);
}

// A description overwrites whatever is stored, while a summary needs an empty field. A description
// with text therefore wins whether it is read before or after the summary.
void RssItem::SetShortDesc(Tag* tag, RSSContentParser*)
{
    // A summary of the iTunes module only fills in for a missing description.
    if (tag->getName() != u"description" && !GetFieldString(POST_DESC, 0).isEmpty())
        return;
    SetValueStr(POST_DESC, FeedText::MarkupValue(tag), 1);
}

void RssItem::SetCategory(Tag* tag, RSSContentParser*)
{
    AppendBarValue(this, POST_CATEGORIES, tag->getPrePostProcessedValue());
}

void RssItem::SetAuthor(Tag* tag, RSSContentParser*)
{
    AppendBarValue(this, POST_AUTHORS, tag->getPrePostProcessedValue());
}

void RssItem::SetEncodedContent(Tag* tag, RSSContentParser*)
{
    SetValueStr(POST_ENCODEDCONTENT, FeedText::MarkupValue(tag), 1);
}

void RssItem::SetCommentAddress(Tag* tag, RSSContentParser*)
{
    SetValueStr(POST_COMMENTLINK, tag->getValue(), 1);
}

QString RssItem::TrackBackOf(Tag* tag, RSSContentParser* reader)
{
    // Passing no plain name means an unprefixed "resource" attribute is ignored here, unlike for
    // the permalink in checkItemGUID.
    const QString resource = ModuleAttribute(tag, reader, "7:resource", nullptr);
    return resource.isEmpty() ? tag->getValue() : resource;
}

void RssItem::SetTrackBackLink(Tag* tag, RSSContentParser* reader)
{
    const QString address = TrackBackOf(tag, reader);
    // An empty ping element leaves an address stored earlier in place.
    if (!address.isEmpty())
        SetValueStr(POST_TRACKBACK, address, 1);
}

void RssItem::SetEpisodeDuration(Tag* tag, RSSContentParser*)
{
    int seconds = 0;
    // The duration is stored as a decimal count of seconds in RSSPOST_TAGS, despite that field's
    // name. Text that does not parse leaves the field as it was.
    if (FeedText::ParseDuration(tag->getPrePostProcessedValue(), &seconds))
        SetValueStr(RSSPOST_TAGS, QString::number(seconds), 1);
}

void RssItem::SetEnclosure(Tag* tag, RSSContentParser*)
{
    // Names from literals: every item of a podcast has an enclosure.
    OfferEnclosure(this, Attribute(tag, QStringLiteral("url")),
        Attribute(tag, QStringLiteral("length")), Attribute(tag, QStringLiteral("type")));
}

void RssItem::SetEpisodeMediaGroup(Tag* tag, RSSContentParser* reader)
{
    if (!GetFieldString(POST_ENCLOSURE, 0).isEmpty() || !reader)
        return;
    // The first content child decides: if it has no address, the group is given up without trying
    // its siblings.
    const Tag* content = tag->getChildTag(reader->denormalizeTag(QStringLiteral("11:content")));
    if (!content)
        return;
    const QString url = FeedText::DecodeXmlEntities(Attribute(content, "url"));
    if (url.isEmpty())
        return;
    // Media RSS names the size "fileSize"; some feeds write "length" as for enclosures.
    QString length = Attribute(content, "length");
    // Tag lower-cases attribute names as it parses them, so "filesize" finds an attribute written
    // "fileSize".
    if (length.isEmpty())
        length = Attribute(content, "filesize");
    QString type = Attribute(content, "type");
    // The mark fills the place of a missing length or type, whereas OfferEnclosure leaves such a
    // place empty.
    if (length.isEmpty())
        length = QLatin1String(EmptyValueMark);
    if (type.isEmpty())
        type = QLatin1String(EmptyValueMark);
    SetValueStr(POST_ENCLOSURE, url + PostValueSeparator + length + PostValueSeparator + type, 1);
}

// Tries the about attribute, the guid, the permalink and then the link. The first one present
// gives the answer, even when it differs: an item whose guid does not match is refused although
// its link would.
bool RssItem::checkItemGUID(Tag* tag, RSSContentParser* reader)
{
    const QString identity = GetGUID();
    QString value = ModuleAttribute(tag, reader, "7:about", "about");
    if (!value.isEmpty())
        return value == identity;

    // An empty about attribute falls through to here, but an empty guid element ends the search
    // with false.
    if (Tag* guid = tag->getChildTag(m_sRssItemGUIDTagName)) {
        value = FeedText::ElementText(guid);
        return !value.isEmpty() && value == identity;
    }

    const Tag* permalink = reader
        ? tag->getChildTag(reader->denormalizeTag(QStringLiteral("5:permalink")))
        : nullptr;
    if (!permalink)
        permalink = tag->getChildTag(QStringLiteral("permalink"));
    // A permalink without a resource also ends the search; the link is not consulted.
    if (permalink) {
        value = ModuleAttribute(permalink, reader, "7:resource", "resource");
        return !value.isEmpty() && value == identity;
    }

    Tag* link = tag->getChildTag(QStringLiteral("link"));
    if (!link)
        return false;
    // Compared without decoding character references, the same form that SetURL keeps for
    // GetLinkAsWritten.
    value = link->getValue();
    return !value.isEmpty() && value == identity;
}
