/*
 * Turns the child elements of one Atom entry into the stored fields of a post. A static table,
 * shared by all entries, maps each element name to a handler; the handler reads its Tag and writes
 * the result through SetValueStr or SetValueDate. Several names lead to one handler and some
 * handlers touch the same field, so the order of elements in the feed can decide which value
 * stays. CompletePublicationDate has to run after the handlers, since it falls back on dates they
 * have stored.
 */
#include "feeds/AtomEntry.h"

#include "database/RelationIds.h"
#include "feeds/FeedConstants.h"
#include "feeds/FeedText.h"
#include "feeds/RSSContentParser.h"
#include "feeds/RssItem.h"
#include "feeds/Tag.h"
#include "framework/FrameworkConstants.h"
#include "utilities/LumtekDateTime.h"

using namespace FeedConstants;

TagInterpreterTable AtomEntry::m_mAtomEntryTagInterpreters;
const QString AtomEntry::m_sAtomEntryGUIDTagName = QStringLiteral("id");

namespace {

// Older and newer Atom names for one thing share a handler, such as "modified" and "updated". A
// name with a number before the colon is in the reader's normalised form, where the number takes
// the place of the namespace prefix.
void FillAtomEntryTable(TagInterpreterTable::Map& table)
{
    static const TagInterpreterRow<AtomEntry> rows[] = {
        { "title", &AtomEntry::SetTitle },
        { "link", &AtomEntry::SetURL },
        { "modified", &AtomEntry::SetModifiedDate },
        { "updated", &AtomEntry::SetModifiedDate },
        { "created", &AtomEntry::SetCreatedDate },
        { "published", &AtomEntry::SetCreatedDate },
        { "issued", &AtomEntry::SetIssuedDate },
        { "id", &AtomEntry::SetItemGUID },
        { "summary", &AtomEntry::SetShortDesc },
        { "category", &AtomEntry::SetCategory },
        { "enclosure", &AtomEntry::SetEnclosure },
        { "1:creator", &AtomEntry::SetAuthor },
        { "1:author", &AtomEntry::SetAuthor },
        { "author", &AtomEntry::SetAuthor },
        { "contributor", &AtomEntry::SetContributor },
        { "1:date", &AtomEntry::SetCreatedDate },
        { "1:subject", &AtomEntry::SetCategory },
        { "8:ping", &AtomEntry::SetTrackBackLink },
        { "comments", &AtomEntry::SetCommentAddress },
        { "3:encoded", &AtomEntry::SetEncodedContent },
        { "content", &AtomEntry::SetEncodedContent },
        { "10:duration", &AtomEntry::SetEpisodeDuration },
    };
    FillTagInterpreters(table, rows);
}

QString Attribute(const Tag* tag, const char* name)
{
    return tag->attributeValue(QString::fromLatin1(name));
}

// A missing child and an empty one both give an empty string, so a caller that must tell them
// apart has to ask getChildTag itself, as SetAuthor does for "name".
QString ChildText(const Tag* tag, const char* name)
{
    const Tag* child = tag->getChildTag(QString::fromLatin1(name));
    return child ? child->getPrePostProcessedValue() : QString();
}

// One part of an author entry: a placeholder when empty, the separators escaped.
QString AuthorPart(const QString& text)
{
    // The mark keeps every author entry at three parts, so name, address and email can be told
    // apart by position.
    if (text.isEmpty())
        return QLatin1String(EmptyValueMark);
    // Without the escapes, a name holding one of the separators would be read back as two authors
    // or two parts.
    return QString(text)
        .replace(QChar(PostValueSeparator), QLatin1String(PostValueSeparatorEscape))
        .replace(QChar(AuthorPartSeparator), QLatin1String(AuthorPartSeparatorEscape));
}

// A text construct's value. Content of type "application/xhtml+xml" was read as a tree of
// its own, which is written out as such.
QString ContentValue(Tag* tag)
{
    if (Attribute(tag, "type") == u"application/xhtml+xml")
        return tag->printTag(true);
    return FeedText::MarkupValue(tag);
}

// The conversion yields two dates, of which only the local one is kept. The document's zone is
// handed over when there is a reader; without one the conversion gets a null zone.
OleDateTime LocalDate(Tag* tag, RSSContentParser* reader)
{
    OleDateTime local;
    OleDateTime written;
    LumtekDateTime::StringToDateTimes(
        tag->getValue(), &local, &written, reader ? &reader->DocumentZone() : nullptr);
    return local;
}

} // namespace

AtomEntry::AtomEntry()
    : Focusable(RELATION_ATOMPOST, nullptr)
{
    ReSetFocusableStatus(FOCUSABLE_STATUS_UNREAD, 0);
}

AtomEntry::~AtomEntry() = default;

const TagInterpreterTable::Map& AtomEntry::GetTagInterpreters()
{
    return m_mAtomEntryTagInterpreters.Get(FillAtomEntryTable);
}

const TagInterpreterTable::Map* AtomEntry::GetTagInterpreters_Ptr()
{
    return &GetTagInterpreters();
}

void AtomEntry::DestoryTagInterpreters()
{
    m_mAtomEntryTagInterpreters.Destroy();
}

// Base64 content is tried first, and the element's ordinary text is used only when the tag does
// not hold any.
void AtomEntry::SetTitle(Tag* tag, RSSContentParser*)
{
    QString title;
    if (!FeedText::Base64Text(tag, &title))
        title = FeedText::ElementText(tag);
    SetValueStr(POST_TITLE, title, 1);
}

// Sorts a link by its "rel": comments, enclosure, or the entry's own page when "rel" is empty or
// "alternate". Other relations are dropped without storing anything.
void AtomEntry::SetURL(Tag* tag, RSSContentParser*)
{
    const QString rel = Attribute(tag, "rel");
    QString address = Attribute(tag, "href");
    // A link without an "href" may carry its address as element text.
    if (address.isEmpty())
        address = tag->getValue();
    if (address.isEmpty())
        return;
    if (rel == u"comments") {
        SetValueStr(POST_COMMENTLINK, address, 1);
    } else if (rel == u"enclosure") {
        RssItem::OfferEnclosure(this, address, Attribute(tag, "length"), Attribute(tag, "type"));
    } else if ((rel.isEmpty() || rel == u"alternate") && GetFieldString(POST_LINK, 0).isEmpty()) {
        // The entry's own page is its first alternate link; self, related and the
        // other relations point elsewhere.
        m_sLinkAsWritten = address;
        // The field gets the decoded address, so "a&amp;b" is stored as "a&b", while
        // m_sLinkAsWritten keeps the undecoded form.
        SetValueStr(POST_LINK, FeedText::DecodeXmlEntities(address), 1);
    }
}

void AtomEntry::SetModifiedDate(Tag* tag, RSSContentParser* reader)
{
    SetValueDate(ATOMPOST_MODIFIED, LocalDate(tag, reader), 1);
}

void AtomEntry::SetCreatedDate(Tag* tag, RSSContentParser* reader)
{
    SetValueDate(FIELD_PUBLICATIONDATE, LocalDate(tag, reader), 1);
}

void AtomEntry::SetIssuedDate(Tag* tag, RSSContentParser* reader)
{
    SetValueDate(ATOMPOST_ISSUED, LocalDate(tag, reader), 1);
}

void AtomEntry::CompletePublicationDate()
{
    if (GetFieldDate(FIELD_PUBLICATIONDATE).IsValid())
        return;
    // The order of this list is the order of preference: with both dates valid the issued one
    // wins, and with neither valid the publication date is left as it was.
    for (int field : { int(ATOMPOST_ISSUED), int(ATOMPOST_MODIFIED) }) {
        const OleDateTime date = GetFieldDate(field);
        if (date.IsValid()) {
            SetValueDate(FIELD_PUBLICATIONDATE, date, 1);
            return;
        }
    }
}

// The same text goes into the field and to SetGUID, so the stored identity and the object's own
// identity agree.
void AtomEntry::SetItemGUID(Tag* tag, RSSContentParser*)
{
    const QString identity = FeedText::ElementText(tag);
    SetValueStr(FIELD_GUID, identity, 1);
    SetGUID(identity);
}

void AtomEntry::SetShortDesc(Tag* tag, RSSContentParser*)
{
    // An empty element leaves a description that is already there untouched, for instance one that
    // SetEncodedContent filled in.
    if (tag->isTagEmpty())
        return;
    QString markup;
    // Inline XHTML is taken as markup first; ContentValue handles the other content types.
    if (FeedText::XhtmlMarkup(tag, &markup)) {
        SetValueStr(POST_DESC, markup, 1);
        return;
    }
    SetValueStr(POST_DESC, ContentValue(tag), 1);
}

void AtomEntry::SetCategory(Tag* tag, RSSContentParser*)
{
    // Atom 1.0 gives the category as its "term" attribute, Atom 0.3 as text.
    QString category = tag->getPrePostProcessedValue();
    if (category.isEmpty())
        category = Attribute(tag, "term");
    // Appended rather than set, so an entry with several category or subject elements keeps them
    // all in one field.
    if (!category.isEmpty())
        RssItem::AppendBarValue(this, POST_CATEGORIES, category);
}

void AtomEntry::SetEnclosure(Tag* tag, RSSContentParser*)
{
    const QString url = FeedText::DecodeXmlEntities(Attribute(tag, "url"));
    if (url.isEmpty())
        return;
    // The value has three parts in fixed order: address, length, type. A missing length or type
    // leaves its part empty but keeps the separator, so positions do not shift. This replaces the
    // field directly, whereas an enclosure link goes through RssItem::OfferEnclosure.
    SetValueStr(POST_ENCLOSURE,
        url + PostValueSeparator + Attribute(tag, "length") + PostValueSeparator
            + Attribute(tag, "type"),
        1);
}

void AtomEntry::SetAuthor(Tag* tag, RSSContentParser*)
{
    // The name child is what marks a usable author; an element without it adds nothing.
    if (!tag->getChildTag(QStringLiteral("name")))
        return;
    // Atom 0.3 names the address "url", Atom 1.0 "uri".
    QString address = ChildText(tag, "url");
    if (address.isEmpty())
        address = ChildText(tag, "uri");
    // For a name "Ann" with no address and email "a@b", the entry is "Ann", the empty mark and
    // "a@b", joined by AuthorPartSeparator.
    const QString entry = AuthorPart(ChildText(tag, "name")) + AuthorPartSeparator
        + AuthorPart(address) + AuthorPartSeparator + AuthorPart(ChildText(tag, "email"));
    // Earlier authors of the same entry are read back and kept, with PostValueSeparator between
    // them and the new one.
    QString authors = GetFieldString(POST_AUTHORS, 0);
    if (!authors.isEmpty())
        authors += PostValueSeparator;
    SetValueStr(POST_AUTHORS, authors + entry, 1);
}

void AtomEntry::SetContributor(Tag* tag, RSSContentParser*)
{
    QString contributor = tag->getPrePostProcessedValue();
    // The element's own text is preferred to its name child. With neither, the field stays as it
    // is; several contributors are not collected, as each one sets the whole field.
    if (contributor.isEmpty()) {
        if (!tag->getChildTag(QStringLiteral("name")))
            return;
        contributor = ChildText(tag, "name");
    }
    SetValueStr(ATOMPOST_CONTRIBUTOR, contributor, 1);
}

void AtomEntry::SetTrackBackLink(Tag* tag, RSSContentParser* reader)
{
    const QString address = RssItem::TrackBackOf(tag, reader);
    if (!address.isEmpty())
        SetValueStr(POST_TRACKBACK, address, 1);
}

void AtomEntry::SetCommentAddress(Tag* tag, RSSContentParser*)
{
    SetValueStr(POST_COMMENTLINK, tag->getValue(), 1);
}

void AtomEntry::SetEpisodeDuration(Tag* tag, RSSContentParser*)
{
    // The duration is stored as a count of seconds in decimal text, so one and a half minutes
    // becomes "90". Text that cannot be parsed stores nothing.
    int seconds = 0;
    if (FeedText::ParseDuration(tag->getValue(), &seconds))
        SetValueStr(ATOMPOST_TAGS, QString::number(seconds), 1);
}

void AtomEntry::SetEncodedContent(Tag* tag, RSSContentParser*)
{
    if (tag->isTagEmpty())
        return;
    QString markup;
    if (FeedText::XhtmlMarkup(tag, &markup)) {
        SetValueStr(POST_ENCODEDCONTENT, markup, 1);
        return;
    }
    if (Attribute(tag, "type") == u"multipart/alternative") {
        bool taken = false;
        // The first HTML or plain part is taken, but an XHTML part replaces it wherever it stands.
        // With parts plain, HTML and XHTML in that order, plain is stored, HTML is skipped because
        // taken is set, and XHTML then overwrites plain.
        for (Tag* part : tag->getChildren()) {
            if (part->getName() != u"content")
                continue;
            const QString type = Attribute(part, "type");
            if ((type == u"text/html" || type == u"text/plain") && !taken) {
                const QString text = part->getPrePostProcessedValue();
                SetValueStr(POST_ENCODEDCONTENT, text, 1);
                // An entry without a summary so far gets this text as its description too; a
                // non-empty summary that comes later in the entry still replaces it.
                if (GetFieldString(POST_DESC, 0).isEmpty())
                    SetValueStr(POST_DESC, text, 1);
                taken = true;
            } else if (type == u"application/xhtml+xml") {
                SetValueStr(POST_ENCODEDCONTENT, part->printTag(true), 1);
                taken = true;
            }
        }
        // If no part had a known type, the element is handled below as ordinary content.
        if (taken)
            return;
    }
    SetValueStr(POST_ENCODEDCONTENT, ContentValue(tag), 1);
}
