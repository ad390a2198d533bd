#include "feeds/RSSContentParser.h"

#include "feeds/AtomEntry.h"
#include "feeds/ChannelDescription.h"
#include "feeds/FeedConstants.h"
#include "feeds/ReadStream.h"
#include "feeds/ReaderShutdown.h"
#include "feeds/RssItem.h"
#include "feeds/Tag.h"
#include "platform/Locks.h"

#include <algorithm>
#include <iterator>

using namespace FeedConstants;

QHash<QString, QString> RSSContentParser::ModuleIDs;

namespace {

// Text with every "<![CDATA[" opener taken out, as a CDATA token gives it. The search
// looks for the "[" of an opener: content is full of "<" but seldom holds a "[".
QString WithoutCDataOpeners(QStringView token)
{
    constexpr QStringView opener = u"<![CDATA[";
    constexpr qsizetype anchor = 2;
    QString text;
    qsizetype kept = 0; // start of the text not yet copied
    for (qsizetype at = anchor; (at = token.indexOf(opener.at(anchor), at)) >= 0;) {
        const qsizetype start = at - anchor;
        if (start < kept || !token.sliced(start).startsWith(opener)) {
            ++at;
            continue;
        }
        if (kept == 0 && start == 0) {
            kept = opener.size();
        } else {
            text += token.sliced(kept, start - kept);
            kept = start + opener.size();
        }
        at = kept + anchor;
    }
    if (text.isEmpty())
        return ReadStream::Keep(token.sliced(kept));
    text += token.sliced(kept);
    return text;
}

// HTML elements that never have content, and so are written without an end tag.
bool IsVoidHtmlElement(const QString& name)
{
    static constexpr QStringView Void[] = { u"br", u"hr", u"img", u"input", u"meta", u"link",
        u"area", u"base", u"col", u"embed", u"param", u"source", u"track", u"wbr" };
    return std::find(std::begin(Void), std::end(Void), QStringView(name)) != std::end(Void);
}

} // namespace

RSSContentParser::RSSContentParser(const QString& text)
    : m_pStream(new ReadStream(text))
    , m_bEmptyText(text.isEmpty())
{
}

RSSContentParser::~RSSContentParser()
{
    delete m_pStream;
    delete m_pRootTag;
    m_mPrefixModules.clear();
    m_mModulePrefixes.clear();
}

void RSSContentParser::InitParser()
{
    for (const ModuleNamespace& module : ModuleNamespaces)
        ModuleIDs.insert(QString::fromLatin1(module.pszNamespace), QString::number(module.nModule));
    // The handler tables are shared by every reader on every thread: fill them now,
    // before any reader runs.
    RssItem::GetTagInterpreters();
    AtomEntry::GetTagInterpreters();
    ChannelDescription::GetTagInterpreters();
}

bool RSSContentParser::EnterElement()
{
    // Every nesting level is one call level deeper; hostile input must not exhaust the stack.
    if (m_nDepth >= MaxElementDepth) {
        if (m_nError == ReaderNoError)
            m_nError = ReaderBrokenMarkup;
        return false;
    }
    ++m_nDepth;
    return true;
}

void RSSContentParser::NoteTokenFailure(QStringView token, const ReadStream* stream)
{
    if (m_nError == ReaderNoError)
        m_nError = token.isEmpty() ? int(ReaderUnexpectedEnd) : stream->m_nError;
}

bool RSSContentParser::ShutdownNow()
{
    // Once a shutdown is seen, every later check asks again.
    if (IsReaderShutdown()) {
        m_nTokensToShutdownCheck = 0;
        return true;
    }
    m_nTokensToShutdownCheck = ShutdownCheckTokens;
    return false;
}

int RSSContentParser::NextContentToken(ReadStream* stream, QStringView& token, bool checkShutdown)
{
    if (checkShutdown && ShutdownDue())
        return 0;
    if (!stream->NextToken(token)) {
        // Every failure of the tokenizer leaves an unfinished token at the text's end: in
        // a feed that may have been cut short, that is where it was cut.
        if (m_bEndsOpen) {
            token = QStringView();
            m_bTextEnded = true;
            return -1;
        }
        NoteTokenFailure(token, stream);
        return 0;
    }
    // An end tag closes the element whatever name it carries; once the text is spent
    // every further token would be skipped.
    if (ReadStream::HasPrefix(token, u"</"))
        return -1;
    if (token.isEmpty() && stream->IsExhausted()) {
        m_bTextEnded = true;
        return -1;
    }
    return 1;
}

int RSSContentParser::parseDocument(int ignoreShutdown, int pumpMessages)
{
    if (m_bEmptyText)
        return 0;

    // Declarations, a byte-order mark or stray text may come before the first element.
    // A text that ends before a whole start tag (nothing but declarations and comments,
    // or cut short inside them or inside the start tag) is no document.
    QStringView token;
    int tokensBefore = 0;
    for (;;) {
        if (!m_pStream->NextToken(token) || token.isEmpty()) {
            m_nError = ReaderUnexpectedEnd;
            return 0;
        }
        if (ReadStream::HasPrefix(token, u"<?") || ReadStream::HasPrefix(token, u"<!")) {
            ++tokensBefore;
            continue;
        }
        if (!ignoreShutdown && ShutdownDue())
            return 0;
        if (!token.startsWith(u'<')) {
            ++tokensBefore;
            continue;
        }
        break;
    }

    const bool nearStart = tokensBefore < MaxTokensBeforeRoot;
    if (nearStart && token.toString().toLower().startsWith(u"<html")) {
        m_nError = ReaderHTMLPage;
        return 0;
    }
    // Documents write "<scriptingNews": compare without case, or the test never matches.
    if (nearStart && ReadStream::HasPrefix(token, u"<feed")) {
        m_bAtom = 1;
    } else if (nearStart && token.startsWith(u"<scriptingnews", Qt::CaseInsensitive)) {
        m_nError = ReaderScriptingNews;
        return 0;
    }

    m_pRootTag = new Tag;
    const QString rootName = Tag::ElementName(token);
    m_bFeedRoot = m_bAtom ? rootName == u"feed" : IsRSSRootName(rootName);
    // A server or proxy may deliver a feed cut short with a correct length. A text that
    // does not end with the root's end tag may be one, or a whole feed followed by a
    // script's warnings: it was cut when the text runs out before the root is closed.
    if (m_bFeedRoot && !ReadStream::HasSuffix(token, u"/>"))
        m_bEndsOpen = !EndsWithEndTag(m_pStream->Text(), rootName);
    const int read = parseTag(nullptr, m_pRootTag, token, m_pStream, ignoreShutdown, pumpMessages);
    m_bCut = read && m_bEndsOpen && m_bTextEnded;
    return read;
}

bool RSSContentParser::EndsWithEndTag(const QString& text, const QString& name)
{
    // White space, stray control characters and a few comments may follow the root's
    // end tag.
    constexpr int TrailingComments = 8;
    qsizetype end = text.size();
    for (int comments = 0; comments < TrailingComments; ++comments) {
        while (end > 0 && text.at(end - 1) <= u' ')
            --end;
        if (!QStringView(text).first(end).endsWith(u"-->"))
            break;
        const qsizetype opener = text.lastIndexOf(u"<!--", end - 3);
        if (opener < 0)
            return false;
        end = opener;
    }
    if (end == 0 || text.at(end - 1) != u'>')
        return false;
    const qsizetype open = text.lastIndexOf(u'<', end - 1);
    if (open < 0 || open + 1 >= end || text.at(open + 1) != u'/')
        return false;
    const QStringView endName = QStringView(text).sliced(open + 2, end - 1 - (open + 2)).trimmed();
    return endName.compare(name, Qt::CaseInsensitive) == 0;
}

RSSContentParser::EndTagRole RSSContentParser::TextEndTagRole(
    QStringView token, const QString& name) const
{
    const QStringView closed = ReadStream::EndTagName(token);
    if (closed.compare(name, Qt::CaseInsensitive) == 0)
        return EndTagRole::Own;
    for (const QString& open : m_aTextElements) {
        if (closed.compare(open, Qt::CaseInsensitive) == 0)
            return EndTagRole::Inner;
    }
    if (closed.compare(m_bAtom ? u"entry" : u"item", Qt::CaseInsensitive) == 0
        || closed.compare(u"channel", Qt::CaseInsensitive) == 0
        || closed.compare(u"feed", Qt::CaseInsensitive) == 0
        || (m_pRootTag && closed.compare(m_pRootTag->getName(), Qt::CaseInsensitive) == 0))
        return EndTagRole::Outer;
    return EndTagRole::Stray;
}

bool RSSContentParser::IsTextElementStart(QStringView startToken, Tag& scratch) const
{
    // An Atom element of type "xhtml" is one whatever its name.
    if (m_bAtom)
        scratch.parseAttributes(startToken);
    else
        scratch.parseName(startToken);
    return KeepsOrder(&scratch);
}

namespace {

bool HoldsTag(const Tag* tag, const Tag* wanted)
{
    if (!wanted)
        return false;
    if (tag == wanted)
        return true;
    for (const Tag* child : tag->getChildren()) {
        if (HoldsTag(child, wanted))
            return true;
    }
    return false;
}

} // namespace

bool RSSContentParser::KeepsOrder(Tag* tag) const
{
    const QString& name = tag->getName();
    if (name == u"title")
        return true;
    if (m_bAtom && tag->attributeValue(QStringLiteral("type")) == u"xhtml")
        return true;
    if (!m_bFeedRoot || name.isEmpty())
        return false;
    // Hand-made feeds write the HTML of a description unescaped; an identity written
    // inside markup is its text.
    if (name == u"guid" || (m_bAtom && name == u"id"))
        return true;
    const QStringView local = QStringView(name).sliced(name.lastIndexOf(u':') + 1);
    return local == u"description" || local == u"summary" || local == u"content"
        || local == u"encoded";
}

int RSSContentParser::parseTag(Tag* parent, Tag* tag, QStringView startToken, ReadStream* stream,
    int ignoreShutdown, int pumpMessages)
{
    if (!EnterElement())
        return 0;
    const LevelGuard leave { this };

    // A name given before (the identity pass learns it while choosing what to read) is
    // the one parseName would give.
    if (m_bNamesOnly) {
        if (tag->getName().isNull())
            tag->parseName(startToken);
    } else
        tag->parseAttributes(startToken);
    const QString& name = tag->getName();
    if (m_bAtom && (name == u"content" || name == u"summary")
        && tag->attributeValue(QStringLiteral("type")) == u"application/xhtml+xml")
        return parseHTML(tag, stream);
    if (!m_pChannelTag && ((!m_bAtom && name == u"channel") || (m_bAtom && name == u"feed")))
        m_pChannelTag = tag;
    if (ReadStream::HasSuffix(startToken, u"/>"))
        return 1;
    // Inside markup an HTML element that never has content ("<br>") has no end tag.
    if (m_nOrderedDepth > 0 && IsVoidHtmlElement(name))
        return 1;
    if (pumpMessages)
        PeekAndPump();
    // Elements that may hold markup keep their text pieces and elements in document
    // order, all the way down.
    const bool ordered = m_nOrderedDepth > 0 || KeepsOrder(tag);
    const bool item = parent && parent == m_pItemsTag && IsItemName(name);
    const bool endedBefore = m_bTextEnded;
    if (item && !ignoreShutdown && ShutdownNow())
        return 0;
    // Once the channel and the items' parent are known, reading an item can change
    // neither: what is left to the item's content is its own tree.
    if (m_bDeferItems && item && m_pChannelTag && !ordered && stream == m_pStream
        && FirstItemHasIdentity()) {
        const qsizetype at = stream->OffsetOf(startToken);
        if (at >= 0) {
            // The item becomes the parent's next child once read.
            const qsizetype position = parent->getChildCount();
            if (m_aDeferredItems.size() <= position) {
                // resize() alone grows the list by exactly what it asks, a new block
                // per item.
                if (m_aDeferredItems.capacity() <= position)
                    m_aDeferredItems.reserve(std::max<qsizetype>(16, 2 * position));
                m_aDeferredItems.resize(position + 1);
            }
            m_aDeferredItems[position] = { tag, at };
            m_nDeferredDepth = m_nDepth - 1;
            m_nDeferredIgnoreShutdown = ignoreShutdown;
            const int read = SkipContent(tag, stream, ignoreShutdown, false);
            // An item the text ended in is left out by the parent.
            if (!read || (m_bEndsOpen && m_bTextEnded && !endedBefore))
                m_aDeferredItems[position] = {};
            return read;
        }
    }
    m_nOrderedDepth += ordered ? 1 : 0;
    struct LeaveOrdered {
        int& nDepth;
        bool bOrdered;
        ~LeaveOrdered() { nDepth -= bOrdered ? 1 : 0; }
    } leaveOrdered { m_nOrderedDepth, ordered };

    // Inside a feed's text element markup is often unbalanced: an end tag closes the
    // element it names.
    const bool text = ordered && m_bFeedRoot;
    if (text)
        m_aTextElements.append(name);
    struct LeaveText {
        QList<QString>& aNames;
        bool bText;
        ~LeaveText()
        {
            if (bText)
                aNames.removeLast();
        }
    } leaveText { m_aTextElements, text };

    QStringView token;
    for (int read = 0; read < ElementTokenBudget; ++read) {
        const int next = NextContentToken(stream, token, !ignoreShutdown);
        if (next < 0 && text && !token.isEmpty()) {
            const EndTagRole role = TextEndTagRole(token, name);
            if (role == EndTagRole::Stray)
                continue;
            if (role != EndTagRole::Own) {
                m_sPendingEnd = ReadStream::EndTagName(token).toString().toLower();
                m_bEndPending = true;
            }
            return 1;
        }
        if (next <= 0)
            return next == 0 ? 0 : 1;
        // A text piece, CDATA sections in it without their openers.
        if (!token.isEmpty()
            && (!token.startsWith(u'<') || ReadStream::HasPrefix(token, u"<![CDATA["))) {
            AddText(tag,
                stream->HeldSection() ? WithoutCDataOpeners(token) : ReadStream::Keep(token),
                ordered && stream->SpaceBefore(), ordered);
            continue;
        }
        if (token.isEmpty() || ReadStream::HasPrefix(token, u"<?")
            || ReadStream::HasPrefix(token, u"<!"))
            continue;

        const bool spaced = ordered && stream->SpaceBefore();
        Tag* child = new Tag;
        if (!parseTag(tag, child, token, stream, ignoreShutdown, 0)) {
            delete child;
            return 0;
        }
        // The end tag of an element further out ended the child: it ends this element
        // too, unless it is this one's own.
        bool ends = false;
        if (m_bEndPending) {
            ends = true;
            if (!text || m_sPendingEnd == name)
                m_bEndPending = false;
        }
        if (m_bEndsOpen && m_bTextEnded && !endedBefore && !HoldsTag(child, m_pChannelTag)
            && !HoldsTag(child, m_pItemsTag)) {
            // Its end tag never came: what it holds is part of an element at best. The
            // channel and the items' parent keep what came whole.
            delete child;
            if (ends)
                return 1;
            continue;
        }
        if (ordered) {
            // The text read so far goes before the element, as a piece of its own.
            if (!tag->getValue().isEmpty()) {
                AddPiece(tag, tag->getValue());
                tag->setTagValue(QString());
            }
            if (spaced && tag->getChildCount() > 0)
                AddPiece(tag, QStringLiteral(" "));
        }
        tag->addTag(child);
        if (!m_pItemsTag && IsItemName(child->getName()))
            m_pItemsTag = tag;
        if (ends)
            return 1;
    }
    // The rest of this element's content is read by the enclosing element.
    return 1;
}

void RSSContentParser::AddPiece(Tag* tag, const QString& text)
{
    Tag* piece = new Tag;
    piece->setTagValue(text);
    tag->addTag(piece);
}

void RSSContentParser::AddText(Tag* tag, const QString& text, bool spaced, bool ordered)
{
    // Of several pieces the last one wins, unless the element keeps its markup: then a
    // piece follows what came before it.
    if (!ordered || (tag->getChildCount() == 0 && tag->getValue().isEmpty())) {
        tag->setTagValue(text);
        return;
    }
    if (tag->getChildCount() == 0) {
        const QString& before = tag->getValue();
        tag->setTagValue(spaced && !before.endsWith(u' ') ? before + u' ' + text : before + text);
        return;
    }
    AddPiece(tag, spaced ? u' ' + text : text);
}

int RSSContentParser::parseHTML(Tag* tag, ReadStream* stream)
{
    QStringView token;
    for (int read = 0; read < ElementTokenBudget; ++read) {
        const int next = NextContentToken(stream, token, true);
        if (next <= 0)
            return next == 0 ? 0 : 1;
        if (ReadStream::HasPrefix(token, u"<![CDATA[")
            || (!token.isEmpty() && !token.startsWith(u'<'))) {
            Tag* piece = new Tag;
            piece->setTagValue(tag->preProcessString(ReadStream::Keep(token)));
            tag->addTag(piece);
            continue;
        }
        if (token.isEmpty() || ReadStream::HasPrefix(token, u"<?")
            || ReadStream::HasPrefix(token, u"<!"))
            continue;

        Tag* child = new Tag;
        child->parseAttributes(token);
        if (!ReadStream::HasSuffix(token, u"/>")) {
            if (!EnterElement()) {
                delete child;
                return 0;
            }
            const int childRead = parseHTML(child, stream);
            LeaveElement();
            if (!childRead) {
                delete child;
                return 0;
            }
        }
        tag->addTag(child);
    }
    return 1;
}

int RSSContentParser::SkipContent(
    Tag* identities, ReadStream* stream, int ignoreShutdown, bool html)
{
    QStringView token;
    for (int read = 0; read < ElementTokenBudget; ++read) {
        // XHTML content stops at a shutdown whatever the rule of the rest.
        const int next = NextContentToken(stream, token, html || !ignoreShutdown);
        if (next <= 0)
            return next == 0 ? 0 : 1;
        // An item's own text is its value, as when it is read whole: a document whose
        // items end early leaves it among the channel's elements.
        if (identities && !html && !token.isEmpty()
            && (!token.startsWith(u'<') || ReadStream::HasPrefix(token, u"<![CDATA["))) {
            AddText(identities,
                stream->HeldSection() ? WithoutCDataOpeners(token) : ReadStream::Keep(token), false,
                false);
            continue;
        }
        if (!token.startsWith(u'<') || ReadStream::HasPrefix(token, u"<![CDATA[")
            || ReadStream::HasPrefix(token, u"<?") || ReadStream::HasPrefix(token, u"<!"))
            continue;
        if (html) {
            if (ReadStream::HasSuffix(token, u"/>"))
                continue;
            if (!EnterElement())
                return 0;
            const int childRead = SkipContent(nullptr, stream, ignoreShutdown, true);
            LeaveElement();
            if (!childRead)
                return 0;
        } else if (QString name; identities && IsIdentityElement(token, name)) {
            Tag* child = new Tag;
            child->getName() = std::move(name);
            // The identity pass reads an identity's name and text; in an RSS item no
            // attribute changes how that text is read.
            m_bNamesOnly = !m_bAtom;
            const int childRead = parseTag(identities, child, token, stream, ignoreShutdown, 0);
            m_bNamesOnly = false;
            if (!childRead) {
                delete child;
                return 0;
            }
            identities->addTag(child);
        } else if (!SkipElement(token, stream, ignoreShutdown)) {
            return 0;
        }
        // A text element ended by this element's end tag, as when read whole.
        if (m_bEndPending) {
            m_bEndPending = false;
            return 1;
        }
    }
    return 1;
}

int RSSContentParser::SkipElement(QStringView startToken, ReadStream* stream, int ignoreShutdown)
{
    if (m_bFeedRoot) {
        // Text that ends with its own end tag is passed over at once; any other content
        // of a text element is read as when the item is read whole, where an end tag
        // closes the element it names.
        Tag scratch;
        if (IsTextElementStart(startToken, scratch)) {
            if (!ReadStream::HasSuffix(startToken, u"/>") && m_nDepth < MaxElementDepth
                && stream->SkipPlainContent(scratch.getName()))
                return 1;
            return parseTag(nullptr, &scratch, startToken, stream, ignoreShutdown, 0);
        }
    }
    if (!EnterElement())
        return 0;
    const LevelGuard leave { this };
    if (m_bAtom) {
        Tag element;
        element.parseAttributes(startToken);
        const QString& name = element.getName();
        if ((name == u"content" || name == u"summary")
            && element.attributeValue(QStringLiteral("type")) == u"application/xhtml+xml")
            return SkipContent(nullptr, stream, ignoreShutdown, true);
    }
    if (ReadStream::HasSuffix(startToken, u"/>"))
        return 1;
    // Most skipped elements hold text alone: their end is found without reading tokens.
    if (!ignoreShutdown && ShutdownDue())
        return 0;
    if (stream->SkipPlainContent())
        return 1;
    return SkipContent(nullptr, stream, ignoreShutdown, false);
}
