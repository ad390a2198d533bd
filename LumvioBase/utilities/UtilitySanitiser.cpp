#include "platform/SafeShell.h"
#include "utilities/LumtekHTMLCtrl.h"
#include "utilities/TextScan.h"
#include "utilities/Utility.h"
#include "utilities/UtilityConstants.h"

#include <QSet>
#include <QUrl>

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Elements that reach the post view, with the attributes they may keep.
const QSet<QString>& AllowedElements()
{
    static const QSet<QString> elements
        = { "p", "br", "a", "em", "i", "b", "strong", "u", "ul", "ol", "li", "dl", "dt", "dd",
              "blockquote", "q", "pre", "code", "h1", "h2", "h3", "h4", "h5", "h6", "table",
              "thead", "tbody", "tfoot", "tr", "th", "td", "caption", "img", "span", "div" };
    return elements;
}

// Elements removed with everything inside them: active content, embedded documents, forms
// and the document head. Any other unknown element is removed but its text is kept.
const QSet<QString>& DroppedWithContent()
{
    static const QSet<QString> elements = { "script", "style", "iframe", "frame", "frameset",
        "object", "embed", "applet", "param", "form", "input", "button", "select", "option",
        "textarea", "svg", "math", "template", "noscript", "noembed", "noframes", "head", "title",
        "meta", "link", "base", "xml", "canvas" };
    return elements;
}

// HTML elements that never have content. The parser may still hang what follows one
// (an "<embed>" written without "/>") below it: that is the text after it, not its content.
bool IsVoidElement(const QString& name)
{
    static const QSet<QString> elements = { "area", "base", "br", "col", "embed", "hr", "img",
        "input", "link", "meta", "param", "source", "track", "wbr" };
    return elements.contains(name);
}

bool IsAllowedAttribute(const QString& element, const QString& attribute)
{
    if (attribute == QLatin1String("href"))
        return element == QLatin1String("a");
    if (attribute == QLatin1String("src"))
        return element == QLatin1String("img");
    return attribute == QLatin1String("alt") || attribute == QLatin1String("title")
        || attribute == QLatin1String("width") || attribute == QLatin1String("height");
}

bool IsWebScheme(QStringView scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// The scheme of an address in lower case, empty for a relative address. Blanks and
// control characters are left out of the test as a browser leaves them out when it reads
// the scheme.
QString SchemeOf(const QString& value)
{
    QString compact;
    compact.reserve(value.size());
    for (const QChar c : value) {
        if (c.unicode() > 0x20 && c.unicode() != 0x7F)
            compact += c.toLower();
    }
    for (qsizetype i = 0; i < compact.size(); ++i) {
        const QChar c = compact[i];
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('?')
            || c == QLatin1Char('#'))
            return QString();
        if (c == QLatin1Char(':'))
            return compact.left(i);
    }
    return QString();
}

// A relative address as a browser reads it: tabs and line breaks anywhere and blanks at
// the ends left out, "\" taken for "/", then resolved against the post's own address.
// Empty when the result is not an http or https address with a host.
QString ResolveRelative(const QString& value, const QUrl& base)
{
    if (!base.isValid())
        return QString();
    QString relative = value;
    relative.remove(QLatin1Char('\t')).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    relative = relative.trimmed().replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QUrl resolved = base.resolved(QUrl(relative));
    if (!IsWebScheme(resolved.scheme()) || resolved.host().isEmpty())
        return QString();
    return resolved.toString(QUrl::FullyEncoded);
}

// The address an href or src may keep: http and https as written; for links, mailto in
// its openable form; a relative address resolved against the post's own http(s) address
// when there is one. Empty for everything else (other schemes, local paths, shares).
QString SafeAddress(const QString& value, bool isLink, const QUrl& base)
{
    const QString scheme = SchemeOf(value);
    if (IsWebScheme(scheme))
        return value;
    if (scheme == QLatin1String("mailto"))
        return isLink ? SafeShell::OpenableLink(QUrl(value.trimmed()).toString(QUrl::FullyEncoded))
                      : QString();
    if (!scheme.isEmpty())
        return QString();
    return ResolveRelative(value, base);
}

// The post's own address when it is an http or https address with a host; otherwise an
// invalid address, against which nothing is resolved.
QUrl PostBase(const QString& address)
{
    const QUrl base(address.trimmed());
    if (!base.isValid() || !IsWebScheme(base.scheme().toLower()) || base.host().isEmpty())
        return QUrl();
    return base;
}

// The one entity layer of a feed text: the XML entities and numeric references are read
// once, so text that was escaped twice is still escaped afterwards.
QString DecodeFeedEntitiesOnce(const QString& text)
{
    static const struct {
        QLatin1String name;
        QChar ch;
    } entities[] = { { QLatin1String("&lt;"), QLatin1Char('<') },
        { QLatin1String("&gt;"), QLatin1Char('>') }, { QLatin1String("&amp;"), QLatin1Char('&') },
        { QLatin1String("&quot;"), QLatin1Char('"') },
        { QLatin1String("&apos;"), QLatin1Char('\'') } };

    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c != QLatin1Char('&')) {
            out += c;
            ++i;
            continue;
        }
        const QStringView rest = QStringView(text).mid(i);
        bool matched = false;
        for (const auto& e : entities) {
            if (rest.startsWith(e.name)) {
                out += e.ch;
                i += e.name.size();
                matched = true;
                break;
            }
        }
        if (matched)
            continue;
        if (rest.startsWith(QLatin1String("&#"))) {
            const bool hex
                = rest.size() > 2 && (rest[2] == QLatin1Char('x') || rest[2] == QLatin1Char('X'));
            const qsizetype digitsStart = hex ? 3 : 2;
            qsizetype j = digitsStart;
            const int base = hex ? 16 : 10;
            const auto isDigit = [base](QChar d) {
                const int v = TextScan::DigitValue(d);
                return v >= 0 && v < base;
            };
            while (j < rest.size() && j - digitsStart < 8 && isDigit(rest[j]))
                ++j;
            if (j > digitsStart && j < rest.size() && rest[j] == QLatin1Char(';')) {
                const char32_t code = static_cast<char32_t>(
                    TextScan::ParseLong(rest.mid(digitsStart, j - digitsStart), base));
                if (code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
                    out += QString::fromUcs4(&code, 1);
                    i += j + 1;
                    continue;
                }
            }
        }
        out += c;
        ++i;
    }
    return out;
}

// Text content: "<" and ">" always escaped, "&" where it would start a reference.
QString EscapeText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('<')) {
            out += QLatin1String("&lt;");
        } else if (c == QLatin1Char('>')) {
            out += QLatin1String("&gt;");
        } else if (c == QLatin1Char('&')) {
            qsizetype j = i + 1;
            if (j < n && text[j] == QLatin1Char('#'))
                ++j;
            while (j < n && text[j].unicode() < 0x80 && text[j].isLetterOrNumber())
                ++j;
            const bool reference = j > i + 1 && j < n && text[j] == QLatin1Char(';');
            const bool numeric = i + 1 < n && text[i + 1] == QLatin1Char('#');
            out += (reference || numeric) ? QLatin1String("&amp;") : QLatin1String("&");
        } else {
            out += c;
        }
    }
    return out;
}

QString EscapeAttribute(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    out.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return out;
}

QString FromXml(const xmlChar* text)
{
    return text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QString();
}

void WriteChildren(xmlNodePtr parent, QString& out, int depth, const QUrl& base);

// Below the depth limit only the text is kept, without the elements around it; what
// elements dropped with their content hold stays out there too. The walk keeps no stack
// of its own, so any depth of markup reads in bounded stack space.
void WriteTextBelow(xmlNodePtr top, QString& out)
{
    xmlNodePtr node = top->children;
    while (node) {
        if (node->type == XML_TEXT_NODE) {
            out += EscapeText(Utility::EncodeUnicode(FromXml(node->content)));
        } else if (node->type == XML_ELEMENT_NODE && node->children) {
            const QString name = TextScan::LowerSameLength(FromXml(node->name));
            if (!DroppedWithContent().contains(name) || IsVoidElement(name)) {
                node = node->children;
                continue;
            }
        }
        // The next sibling of this node or of the nearest level above it below the top.
        while (node != top && !node->next)
            node = node->parent;
        if (node == top)
            break;
        node = node->next;
    }
}

void WriteElement(xmlNodePtr node, QString& out, int depth, const QUrl& base)
{
    const QString name = TextScan::LowerSameLength(FromXml(node->name));
    if (name == QLatin1String("html") || name == QLatin1String("body")) {
        WriteChildren(node, out, depth + 1, base);
        return;
    }
    if (DroppedWithContent().contains(name)) {
        if (IsVoidElement(name))
            WriteChildren(node, out, depth + 1, base);
        return;
    }
    if (!AllowedElements().contains(name)) {
        WriteChildren(node, out, depth + 1, base);
        return;
    }
    out += QLatin1Char('<') + name;
    for (xmlAttrPtr attr = node->properties; attr; attr = attr->next) {
        const QString attrName = TextScan::LowerSameLength(FromXml(attr->name));
        if (!IsAllowedAttribute(name, attrName))
            continue;
        xmlChar* raw = xmlNodeListGetString(node->doc, attr->children, 1);
        QString value = FromXml(raw);
        xmlFree(raw);
        const bool isLink = attrName == QLatin1String("href");
        if (isLink || attrName == QLatin1String("src")) {
            value = SafeAddress(value, isLink, base);
            if (value.isEmpty())
                continue;
        }
        out += QLatin1Char(' ') + attrName + QLatin1String("=\"") + EscapeAttribute(value)
            + QLatin1Char('"');
    }
    out += QLatin1Char('>');
    if (IsVoidElement(name)) {
        WriteChildren(node, out, depth + 1, base);
        return;
    }
    WriteChildren(node, out, depth + 1, base);
    out += QLatin1String("</") + name + QLatin1Char('>');
}

void WriteChildren(xmlNodePtr parent, QString& out, int depth, const QUrl& base)
{
    if (depth > UtilityConstants::SanitiserMaxDepth) {
        WriteTextBelow(parent, out);
        return;
    }
    for (xmlNodePtr child = parent->children; child; child = child->next) {
        if (child->type == XML_TEXT_NODE)
            out += EscapeText(Utility::EncodeUnicode(FromXml(child->content)));
        else if (child->type == XML_ELEMENT_NODE)
            WriteElement(child, out, depth, base);
    }
}

#if defined(__SSE2__)
// True when all eight units at p need no closer look: printable ASCII other than "<", ">",
// "&" and "\\", or U+00A0 up to the surrogates. Sets visible when one of them is not a blank.
bool PlainBlock(const char16_t* p, bool& visible)
{
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Unsigned "x - low <= high - low": the saturating difference is zero.
    const auto within = [&units](short low, short span) {
        const __m128i offset = _mm_sub_epi16(units, _mm_set1_epi16(low));
        return _mm_cmpeq_epi16(_mm_subs_epu16(offset, _mm_set1_epi16(span)), _mm_setzero_si128());
    };
    const __m128i markup = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16(u'<')),
                                            _mm_cmpeq_epi16(units, _mm_set1_epi16(u'>'))),
        _mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16(u'&')),
            _mm_cmpeq_epi16(units, _mm_set1_epi16(u'\\'))));
    const __m128i ascii = _mm_andnot_si128(markup, within(0x20, 0x7E - 0x20));
    // Most blocks are ASCII alone: the wider range is looked at only for the others.
    if (_mm_movemask_epi8(ascii) != 0xFFFF) {
        const __m128i wide = within(0xA0, static_cast<short>(0xD7FF - 0xA0));
        if (_mm_movemask_epi8(_mm_or_si128(ascii, wide)) != 0xFFFF)
            return false;
    }
    if (!visible)
        visible = _mm_movemask_epi8(_mm_cmpeq_epi16(units, _mm_set1_epi16(u' '))) != 0xFFFF;
    return true;
}

// The same for sixteen units at p that are all printable ASCII: they are packed into
// bytes, where every unit past 0xFF (0x00 or 0xFF once packed) fails the test as it
// should, and a test covers twice the units.
bool PlainAsciiBlock(const char16_t* p, bool& visible)
{
    const __m128i bytes = _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)));
    const auto is = [&bytes](char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
    const __m128i markup
        = _mm_or_si128(_mm_or_si128(is('<'), is('>')), _mm_or_si128(is('&'), is('\\')));
    // Unsigned "x - 0x20 <= 0x7E - 0x20": the saturating difference is zero.
    const __m128i printable = _mm_cmpeq_epi8(
        _mm_subs_epu8(_mm_sub_epi8(bytes, _mm_set1_epi8(0x20)), _mm_set1_epi8(0x7E - 0x20)),
        _mm_setzero_si128());
    if (_mm_movemask_epi8(_mm_andnot_si128(markup, printable)) != 0xFFFF)
        return false;
    if (!visible)
        visible = _mm_movemask_epi8(is(' ')) != 0xFFFF;
    return true;
}
#endif

// Text the HTML parser would hand back as one text node as it stands: no markup, no
// reference, nothing it drops or rewrites (carriage returns, control characters, lone
// surrogates, non-characters), and something besides white space; with escapes, also no
// "\\00" escape. Runs of common characters are passed sixteen or eight at a time; the rest
// is looked at one by one.
bool IsPlainText(const QString& text, bool escapes)
{
    bool visible = false;
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
#if defined(__SSE2__)
        if (i + 16 <= n && PlainAsciiBlock(units + i, visible)) {
            i += 16;
            continue;
        }
        if (i + 8 <= n && PlainBlock(units + i, visible)) {
            i += 8;
            continue;
        }
        // The block's units one by one; a pair may end one past the block.
        const qsizetype end = std::min(i + 8, n);
#else
        const qsizetype end = n;
#endif
        for (; i < end; ++i) {
            const char16_t c = units[i];
            if (c == u'<' || c == u'>' || c == u'&')
                return false;
            if (escapes && c == u'\\' && i + 2 < n && units[i + 1] == u'0' && units[i + 2] == u'0')
                return false;
            if (c < 0x20) {
                if (c != u'\t' && c != u'\n')
                    return false;
                continue;
            }
            if ((c >= 0x7F && c <= 0x9F) || c == 0xFFFE || c == 0xFFFF)
                return false;
            if (QChar::isHighSurrogate(c)) {
                if (i + 1 >= n || !QChar::isLowSurrogate(units[i + 1]))
                    return false;
                ++i;
            } else if (QChar::isLowSurrogate(c)) {
                return false;
            }
            if (c != u' ')
                visible = true;
        }
    }
    return visible;
}

} // namespace

QString Utility::ValidateString(const QString& text, const QString& postAddress)
{
    if (text.isEmpty())
        return QString();
    // Plain text without references or escapes comes back as it is: nothing below would
    // change a character of it, and a feed's texts are mostly such.
    if (IsPlainText(text, true))
        return text;
    QString decoded = DecodeFeedEntitiesOnce(text);
    decoded.remove(QChar(0));
    // Most titles, authors and many descriptions are plain text: the parse would give
    // them back as one text node, written as below.
    if (IsPlainText(decoded, false))
        return EscapeText(Utility::EncodeUnicode(decoded));

    static const bool parserReady = [] {
        xmlInitParser();
        return true;
    }();
    Q_UNUSED(parserReady);

    // The fragment is parsed inside an open body, so leading text is not wrapped in a
    // paragraph and head-only elements are not moved out of it.
    const QByteArray html = QByteArrayLiteral("<html><body>") + decoded.toUtf8();
    // Past its own nesting limit the parser would stop and lose the rest of the text: it
    // is lifted, and the writing below bounds the depth of what is kept.
    const int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING
        | HTML_PARSE_NONET | HTML_PARSE_NODEFDTD | HTML_PARSE_IGNORE_ENC | XML_PARSE_HUGE;
    htmlDocPtr doc = htmlReadMemory(
        html.constData(), static_cast<int>(html.size()), nullptr, "UTF-8", options);
    if (!doc)
        return LumtekHTMLCtrl::NormalizeHTML(decoded);
    QString out;
    out.reserve(decoded.size());
    WriteChildren(reinterpret_cast<xmlNodePtr>(doc), out, 0, PostBase(postAddress));
    xmlFreeDoc(doc);
    return out;
}

QString Utility::EncodeUnicode(const QString& text)
{
    const QLatin1String escape("\\00");
    qsizetype pos = text.indexOf(escape);
    if (pos < 0)
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    while (pos >= 0) {
        out += QStringView(text).mid(from, pos - from);
        // Read as the C library reads a hexadecimal number: it stops at the first non-digit.
        const long code = TextScan::ParseLong(QStringView(text).mid(pos + 3, 2), 16);
        if (code > 0)
            out += QChar(static_cast<ushort>(code));
        from = qMin(pos + 5, text.size());
        pos = text.indexOf(escape, from);
    }
    out += QStringView(text).mid(from);
    return out;
}

namespace {

const QLatin1String HighlightOpen("<span class=HighlightedWord>");
const QLatin1String HighlightClose("</span>");

// Marks the positions that lie inside a character reference ("&lt;", "&#60;", "&#x3C;",
// with or without its ";"), after its "&" and before its end: no highlight may begin or
// end there, or the reader would see the reference's text instead of its character.
QList<bool> InsideReferences(QStringView run)
{
    QList<bool> inside(run.size() + 1, false);
    const qsizetype n = run.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (run[i] != QLatin1Char('&'))
            continue;
        qsizetype j = i + 1;
        const bool numeric = j < n && run[j] == QLatin1Char('#');
        const bool hex = numeric && j + 1 < n && (run[j + 1] == u'x' || run[j + 1] == u'X');
        j += numeric ? (hex ? 2 : 1) : 0;
        // A name is ASCII letters and digits; a number has the digits of its base.
        const int base = hex ? 16 : 10;
        const auto isPart = [numeric, base](QChar c) {
            const int digit = TextScan::DigitValue(c);
            return digit >= 0 && (!numeric || digit < base);
        };
        const qsizetype nameStart = j;
        while (j < n && isPart(run[j]))
            ++j;
        if (j == nameStart)
            continue;
        if (j < n && run[j] == QLatin1Char(';'))
            ++j;
        for (qsizetype k = i + 1; k < j; ++k)
            inside[k] = true;
        i = j - 1;
    }
    return inside;
}

QString HighlightInRun(QStringView run, const QString& word)
{
    QString out;
    const QList<bool> inside = InsideReferences(run);
    qsizetype from = 0;
    for (qsizetype search = 0;;) {
        const qsizetype at = run.indexOf(word, search, Qt::CaseInsensitive);
        if (at < 0)
            break;
        if (inside[at] || inside[at + word.size()]) {
            search = at + 1;
            continue;
        }
        out += run.mid(from, at - from);
        out += HighlightOpen;
        out += run.mid(at, word.size());
        out += HighlightClose;
        from = at + word.size();
        search = from;
    }
    out += run.mid(from);
    return out;
}

QString HighlightWord(const QString& text, const QString& word)
{
    if (!text.contains(QLatin1Char('<')))
        return HighlightInRun(text, word);
    QString out;
    const qsizetype n = text.size();
    qsizetype pos = 0;
    for (;;) {
        const qsizetype open = text.indexOf(QLatin1Char('<'), pos);
        if (open < 0) {
            out += HighlightInRun(QStringView(text).mid(pos), word);
            return out;
        }
        out += HighlightInRun(QStringView(text).mid(pos, open - pos), word);
        int depth = 0;
        qsizetype close = -1;
        for (qsizetype i = open; i < n; ++i) {
            if (text[i] == QLatin1Char('<')) {
                ++depth;
            } else if (text[i] == QLatin1Char('>') && --depth == 0) {
                close = i;
                break;
            }
        }
        if (close < 0)
            return out;
        out += QStringView(text).mid(open, close - open + 1);
        pos = close + 1;
    }
}

} // namespace

QString Utility::HighlightWords(const QString& text, const QStringList* words)
{
    if (!words)
        return text;
    QString out = text;
    for (const QString& word : *words) {
        if (!word.isEmpty())
            out = HighlightWord(out, word);
    }
    return out;
}
