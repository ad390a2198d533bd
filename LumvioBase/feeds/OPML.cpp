/*
 * Converts OPML between a parsed tag tree, a tree of outline objects and the written document.
 * Reading goes through SetHead and SetBody, which hands each top-level outline element to the
 * recursive SetOutline; writing goes through Print, which joins the head and the recursively
 * printed outlines into one string before saving it. Texts are held decoded in memory, so entities
 * are undone once on the way in and added once on the way out.
 */
#include "feeds/OPML.h"

#include "feeds/OPMLOutline.h"
#include "feeds/Tag.h"
#include "utilities/Utility.h"

TagInterpreterTable OPML::m_mOPMLTagInterpreters;

namespace {

// The five entities of the format, in the order they are undone; "&amp;" goes last so
// that an escaped reference such as "&amp;lt;" reads back as the text "&lt;".
const struct {
    const char16_t* pszEntity;
    char16_t cCharacter;
} OPMLEntities[] = {
    { u"&lt;", u'<' },
    { u"&gt;", u'>' },
    { u"&apos;", u'\'' },
    { u"&quot;", u'"' },
    { u"&amp;", u'&' },
};

// Lookups use lower-case names such as "xmlurl", although the writer spells the same attribute
// "xmlUrl".
QString DecodedAttribute(const Tag* tag, const char* name)
{
    return OPML::DecodeOPMLText(tag->attributeValue(QString::fromLatin1(name)));
}

void AppendAttribute(QString& out, const char* name, const QString& value)
{
    if (value.isEmpty())
        return;
    // The trailing blank separates this attribute from the next one or from the closing "/>".
    out += QLatin1String(name) + QLatin1String("=\"") + OPML::EncodeOPMLText(value)
        + QLatin1String("\" ");
}

void AppendHeadLine(QString& out, const char* element, const QString& value)
{
    if (value.isEmpty())
        return;
    out += QLatin1String("\t<") + QLatin1String(element) + u'>' + OPML::EncodeOPMLText(value)
        + QLatin1String("</") + QLatin1String(element) + QLatin1String(">\n");
}

} // namespace

// The head is created here because SetHead and PrintOPMLHead use it without a null check.
OPML::OPML()
    : Focusable(-1, nullptr)
    , m_pHead(new OPMLHead)
{
}

OPML::~OPML()
{
    // Only top-level outlines are listed here; each one deletes its own children.
    qDeleteAll(m_aOutlines);
    delete m_pHead;
}

QString OPML::DecodeOPMLText(const QString& text)
{
    if (!text.contains(u'&'))
        return text;
    QString out = text;
    for (const auto& entity : OPMLEntities)
        out.replace(QString::fromUtf16(entity.pszEntity), QString(QChar(entity.cCharacter)));
    return out;
}

QString OPML::EncodeOPMLText(const QString& text)
{
    QString out = text;
    // The ampersand must be escaped first. Done later, it would hit the entities just written and
    // turn "<" into "&amp;lt;" instead of "&lt;".
    out.replace(u'&', QLatin1String("&amp;"));
    out.replace(u'<', QLatin1String("&lt;"));
    out.replace(u'>', QLatin1String("&gt;"));
    out.replace(u'\'', QLatin1String("&apos;"));
    out.replace(u'"', QLatin1String("&quot;"));
    return out;
}

void OPML::SetHead(Tag* head, RSSContentParser*)
{
    if (!head || head->getChildCount() == 0)
        return;
    // Pairs each child element with the head member it fills, so a further field needs only a row
    // here. An element that is absent leaves its member as it was.
    const struct {
        const char* pszName;
        QString OPMLHead::*pMember;
    } fields[] = {
        { "title", &OPMLHead::m_sTitle },
        { "ownername", &OPMLHead::m_sOwnerName },
        { "owneremail", &OPMLHead::m_sOwnerEmail },
        { "datemodified", &OPMLHead::m_sDateModified },
        { "datecreated", &OPMLHead::m_sDateCreated },
    };
    for (const auto& field : fields) {
        if (Tag* child = head->getChildTag(QString::fromLatin1(field.pszName)))
            m_pHead->*field.pMember = DecodeOPMLText(child->getValue());
    }
}

void OPML::SetBody(Tag* body, RSSContentParser* reader)
{
    if (!body)
        return;
    // Only direct children are visited, since SetOutline descends into the nested ones itself. A
    // second call adds to the list and does not replace it.
    for (Tag* child : body->getChildren()) {
        if (child->getName() != u"outline")
            continue;
        if (OPMLOutline* outline = SetOutline(child, reader))
            m_aOutlines.append(outline);
    }
}

// Builds the outline from its attributes, fills gaps from related attributes, then recurses into
// child outlines. It returns null only for a null tag, so an element without any known attribute
// still gives an outline.
OPMLOutline* OPML::SetOutline(Tag* tag, RSSContentParser* reader)
{
    if (!tag)
        return nullptr;
    auto* outline = new OPMLOutline;
    outline->m_sText = DecodedAttribute(tag, "text");
    outline->m_sDescription = DecodedAttribute(tag, "description");
    outline->m_sHtmlUrl = DecodedAttribute(tag, "htmlurl");
    outline->m_sXmlUrl = DecodedAttribute(tag, "xmlurl");
    outline->m_sLanguage = DecodedAttribute(tag, "language");
    outline->m_sTitle = DecodedAttribute(tag, "title");
    outline->m_sType = DecodedAttribute(tag, "type");
    outline->m_sVersion = DecodedAttribute(tag, "version");
    outline->m_sBloglinesSubID = DecodedAttribute(tag, "bloglinessubid");

    // A lone "url" is taken as the feed address, but only when neither of the specific addresses
    // is given.
    if (outline->m_sHtmlUrl.isEmpty() && outline->m_sXmlUrl.isEmpty())
        outline->m_sXmlUrl = DecodedAttribute(tag, "url");
    // These fallbacks depend on their order, as the address must be settled before it can serve as
    // title, and the title before it can serve as text. An outline with only url="U" ends with U
    // as feed address, title and text. A folder with only text="News" has no address, so its title
    // comes from the text.
    if (outline->m_sTitle.isEmpty())
        outline->m_sTitle = outline->m_sXmlUrl.isEmpty() ? outline->m_sHtmlUrl : outline->m_sXmlUrl;
    if (!outline->m_sTitle.isEmpty() && outline->m_sText.isEmpty())
        outline->m_sText = outline->m_sTitle;
    else if (!outline->m_sText.isEmpty() && outline->m_sTitle.isEmpty())
        outline->m_sTitle = outline->m_sText;

    for (Tag* child : tag->getChildren()) {
        if (child->getName() != u"outline")
            continue;
        if (OPMLOutline* nested = SetOutline(child, reader)) {
            // The parent link does not own; deletion runs from parent to children only.
            nested->m_pParent = outline;
            outline->m_aChildren.append(nested);
        }
    }
    return outline;
}

QString OPML::PrintOPMLHead()
{
    // The title is written even when empty, unlike the other head lines, which are left out.
    QString out = QLatin1String("\t<title>") + EncodeOPMLText(m_pHead->m_sTitle)
        + QLatin1String("</title>\n");
    AppendHeadLine(out, "ownerName", m_pHead->m_sOwnerName);
    AppendHeadLine(out, "ownerEmail", m_pHead->m_sOwnerEmail);
    AppendHeadLine(out, "dateCreated", m_pHead->m_sDateCreated);
    AppendHeadLine(out, "dateModified", m_pHead->m_sDateModified);
    return out;
}

// Prints one outline and its subtree, indented by one tab per level. A leaf closes itself, while
// an outline with children gets an end tag at its own indentation: at level 1 it has one tab and
// its children two.
QString OPML::PrintOPMLOutline(OPMLOutline* outline, int level)
{
    if (!outline)
        return QString();
    // A negative level is treated as 0, so the indent never gets a negative length.
    const QString indent(qMax(level, 0), u'\t');
    QString out = indent + QLatin1String("<outline ");
    AppendAttribute(out, "text", outline->m_sText);
    AppendAttribute(out, "xmlUrl", outline->m_sXmlUrl);
    AppendAttribute(out, "htmlUrl", outline->m_sHtmlUrl);
    AppendAttribute(out, "description", outline->m_sDescription);
    AppendAttribute(out, "language", outline->m_sLanguage);
    AppendAttribute(out, "version", outline->m_sVersion);
    AppendAttribute(out, "type", outline->m_sType);
    if (outline->m_aChildren.isEmpty())
        return out + QLatin1String("/>\n");
    out += QLatin1String(">\n");
    for (OPMLOutline* child : std::as_const(outline->m_aChildren))
        out += PrintOPMLOutline(child, level + 1);
    return out + indent + QLatin1String("</outline>\n");
}

void OPML::Print(const QString& path)
{
    // The encoding declared here has to match the UTF-8 in which the file is saved below.
    QString text = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<opml version=\"1.1\">\n<head>\n");
    text += PrintOPMLHead();
    text += QLatin1String("</head>\n<body>\n");
    for (OPMLOutline* outline : std::as_const(m_aOutlines)) {
        // Outlines start at level 1, which puts them one tab inside the body element.
        if (outline)
            text += PrintOPMLOutline(outline, 1);
    }
    text += QLatin1String("</body>\n</opml>");
    Utility::SaveIntoFile_wUTF8(path, text, 1, 1);
}
