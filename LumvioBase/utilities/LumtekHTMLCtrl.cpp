/*
 * Turns text between its plain form and the escaped forms of URLs and HTML, strips markup and
 * rewrites the links of a page. URLDecode reads runs of %XX through the byte helpers, which choose
 * between UTF-8 and Latin-1, and UrlEncode writes such runs. EscapeHTML cuts out what stands in
 * angle brackets and asks BreaksWords where a blank must stand in for a tag. NormalizeLinks walks
 * a page's attributes and leaves it to GetNextLink to find where a value starts and ends. The text
 * methods keep no state between calls; InitializeLumtekHTML fills the one shared table, of tag
 * names.
 */
#include "utilities/LumtekHTMLCtrl.h"

#include "utilities/TextScan.h"

#include <QByteArray>
#include <limits>

// Keys are lower-case tag names with and without a leading slash, each mapped to 1. Empty until
// InitializeLumtekHTML runs.
QMap<QString, int> LumtekHTMLCtrl::m_mHTMLTags;
// Turns to 1 once the tag table has been filled.
int LumtekHTMLCtrl::m_bLumtekHTMLCtrlInitialized = 0;

LumtekHTMLCtrl::~LumtekHTMLCtrl() = default;

namespace {

// A digit value of 16 or more becomes -1, so callers test for a result of at least 0.
int HexValue(QChar c)
{
    const int d = TextScan::DigitValue(c);
    return d < 16 ? d : -1;
}

bool IsHexPairAt(const QString& text, qsizetype i)
{
    // The bound is tested first, so a % with fewer than two characters behind it gives false and
    // no index runs past the text.
    return i + 1 < text.size() && HexValue(text[i]) >= 0 && HexValue(text[i + 1]) >= 0;
}

// Strict UTF-8 check: no overlong forms, no surrogates, nothing above U+10FFFF, no cut
// sequence.
bool IsValidUtf8(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        // The lead byte gives the number of following bytes, the first bits of the code point and
        // the smallest value that needs this length. E2 82 AC starts with 2, grows to 0x82 and
        // then to 0x20AC, which is above its minimum of 0x800.
        const unsigned char c = p[i];
        int follow = 0;
        char32_t cp = 0;
        char32_t min = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            follow = 1;
            cp = c & 0x1F;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            follow = 2;
            cp = c & 0x0F;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            follow = 3;
            cp = c & 0x07;
            min = 0x10000;
        } else {
            // A following byte in lead position, or a byte from F8 up, cannot start a character.
            return false;
        }
        // Must come before the loop, which reads up to p[i + follow]; a sequence cut off by the
        // end fails here.
        if (i + follow >= n)
            return false;
        for (int k = 1; k <= follow; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // The minimum catches overlong forms: C0 80 has the value 0, which is below 0x80.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += follow + 1;
    }
    return true;
}

// A run of %XX bytes: UTF-8 when the run is valid UTF-8, else one character per byte.
QString DecodeByteRun(const QByteArray& bytes)
{
    // %C3%A9 and a lone %E9 both give é: the first is valid UTF-8, the second is not and is read
    // as Latin-1.
    if (IsValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    return QString::fromLatin1(bytes);
}

// A numeric reference becomes one character of its value's low 16 bits; a code point
// beyond the 16-bit range is written as its surrogate pair so that the character survives.
void AppendCharacterCode(QString& out, long value)
{
    // 0x1F600 comes out as D83D DE00; the mask below would reduce it to 0xF600.
    if (value >= 0x10000 && value <= 0x10FFFF) {
        const char32_t cp = static_cast<char32_t>(value);
        out += QString::fromUcs4(&cp, 1);
        return;
    }
    out += QChar(static_cast<ushort>(static_cast<unsigned long>(value) & 0xFFFF));
}

} // namespace

QString LumtekHTMLCtrl::URLDecode(const QString& input, int plusAsSpace)
{
    if (input.isEmpty())
        return QString();
    QString text = input;
    // Done before any %XX is decoded, so that a plus sent as %2B stays a plus while a bare +
    // becomes a blank.
    if (plusAsSpace)
        text.replace(QLatin1Char('+'), QLatin1Char(' '));
    // Replacing &lt; and &gt; before &amp; undoes one level of escaping at a time: &amp;lt; ends
    // as &lt; and not as <.
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    text.replace(QLatin1String("&apos;"), QLatin1String("'"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    // With neither character left, the loop below would copy the text unchanged.
    if (!text.contains(QLatin1Char('%')) && !text.contains(QLatin1Char('&')))
        return text;

    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == QLatin1Char('%') && IsHexPairAt(text, i + 1)) {
            // The whole run is collected before it is decoded, since one character may take
            // several escapes; %C3 and %A9 decoded one by one would give two characters. A %
            // without two hex digits behind it is copied as it stands.
            QByteArray bytes;
            while (i < n && text[i] == QLatin1Char('%') && IsHexPairAt(text, i + 1)) {
                bytes.append(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
                i += 3;
            }
            out += DecodeByteRun(bytes);
            continue;
        }
        if (c == QLatin1Char('&') && i + 1 < n && text[i + 1] == QLatin1Char('#')) {
            // The reference ends at the next semicolon, which is consumed. With no semicolon in
            // the rest of the text it ends at the next &, which is left for the following round:
            // &#65&b gives A&b. With neither, the & is copied as plain text.
            qsizetype end = text.indexOf(QLatin1Char(';'), i + 2);
            qsizetype next = end + 1;
            if (end < 0) {
                end = text.indexOf(QLatin1Char('&'), i + 2);
                next = end;
            }
            if (end < 0) {
                out += c;
                ++i;
                continue;
            }
            const QString ref = text.mid(i + 2, end - (i + 2));
            long value = 0;
            // &#x41; leaves x41 here, which is read in base 16 from its second character on.
            if (ref.size() > 1 && ref[0] == QLatin1Char('x'))
                value = TextScan::ParseLong(ref.mid(1), 16);
            else
                value = TextScan::ParseLong(ref, 10);
            AppendCharacterCode(out, value);
            i = next;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

QString LumtekHTMLCtrl::UrlEncode(const QString& text)
{
    static const char* const hexDigits = "0123456789ABCDEF";
    QString out;
    out.reserve(text.size() * 3);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        const ushort u = c.unicode();
        // The ranges are plain ASCII, so an accented letter goes on to be escaped: é becomes the
        // bytes C3 A9 and is written as %C3%A9.
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) {
            out += c;
            continue;
        }
        // URLDecode turns the + back into a blank when plusAsSpace is set.
        if (u == ' ') {
            out += QLatin1Char('+');
            continue;
        }
        qsizetype len = 1;
        // Both halves of a surrogate pair are converted together, as neither has a UTF-8 form of
        // its own; the step at the end of the loop then passes over the second half.
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate())
            len = 2;
        const QByteArray bytes = text.mid(i, len).toUtf8();
        for (const char b : bytes) {
            const auto v = static_cast<unsigned char>(b);
            out += QLatin1Char('%');
            out += QLatin1Char(hexDigits[v >> 4]);
            out += QLatin1Char(hexDigits[v & 0xF]);
        }
        i += len - 1;
    }
    return out;
}

QString LumtekHTMLCtrl::DecodeString(const QString& input)
{
    // Every table entry contains both characters, so a text lacking either cannot match.
    if (!input.contains(QLatin1Char('&')) || !input.contains(QLatin1Char(';')))
        return input;

    struct Entity {
        const char* name;
        char16_t ch;
    };
    // &lt; and &gt; have no entry, so escaped angle brackets stay escaped.
    static const Entity basic[]
        = { { "&amp;", u'&' }, { "&apos;", u'\'' }, { "&quot;", u'"' }, { "&nbsp;", u' ' } };
    // A reference matched as literal text. The replacement is a zero-terminated string because it
    // may take several characters, such as three dots for &#8230;.
    struct NumericText {
        const char* ref;
        const char16_t* text;
    };
    static const NumericText numeric[] = { { "&#8220;", u"\"" }, { "&#8221;", u"\"" },
        { "&#8216;", u"'" }, { "&#8217;", u"'" }, { "&#8230;", u"..." }, { "&#8218;", u"," },
        { "&#8211;", u"-" }, { "&#8212;", u"--" }, { "&#38;&#38;", u"&" }, { "&#8364;", u"\u20AC" },
        { "&#128;", u"\u20AC" }, { "&#8482;", u"\u2122" } };
    // Names may differ by case alone, and replace matches case: &Eacute; gives 0xC9, &eacute;
    // gives 0xE9.
    static const Entity named[] = { { "&agrave;", 0xE0 }, { "&aacute;", 0xE1 }, { "&acirc;", 0xE2 },
        { "&atilde;", 0xE3 }, { "&auml;", 0xE4 }, { "&aring;", 0xE5 }, { "&aelig;", 0xE6 },
        { "&Agrave;", 0xC0 }, { "&Aacute;", 0xC1 }, { "&Acirc;", 0xC2 }, { "&Atilde;", 0xC3 },
        { "&Auml;", 0xC4 }, { "&Aring;", 0xC5 }, { "&Aelig;", 0xC6 }, { "&egrave;", 0xE8 },
        { "&eacute;", 0xE9 }, { "&ecirc;", 0xEA }, { "&euml;", 0xEB }, { "&Egrave;", 0xC8 },
        { "&Eacute;", 0xC9 }, { "&Ecirc;", 0xCA }, { "&Euml;", 0xCB }, { "&igrave;", 0xEC },
        { "&iacute;", 0xED }, { "&icirc;", 0xEE }, { "&iuml;", 0xEF }, { "&Igrave;", 0xCC },
        { "&Iacute;", 0xCD }, { "&Icirc;", 0xCE }, { "&Iuml;", 0xCF }, { "&ograve;", 0xF2 },
        { "&oacute;", 0xF3 }, { "&ocirc;", 0xF4 }, { "&otilde;", 0xF5 }, { "&ouml;", 0xF6 },
        { "&oslash;", 0xF8 }, { "&oelig;", 0x153 }, { "&Ograve;", 0xD2 }, { "&Oacute;", 0xD3 },
        { "&Ocirc;", 0xD4 }, { "&Otilde;", 0xD5 }, { "&Ouml;", 0xD6 }, { "&Oslash;", 0xD8 },
        { "&ugrave;", 0xF9 }, { "&uacute;", 0xFA }, { "&ucirc;", 0xFB }, { "&uuml;", 0xFC },
        { "&Ugrave;", 0xD9 }, { "&Uacute;", 0xDA }, { "&Ucirc;", 0xDB }, { "&Uuml;", 0xDC },
        { "&yacute;", 0xFD }, { "&yuml;", 0xFF }, { "&Yacute;", 0xDD }, { "&Yuml;", 0x178 },
        { "&ccedil;", 0xE7 }, { "&Eth;", 0xD0 }, { "&ntilde;", 0xF1 }, { "&Ccedil;", 0xC7 },
        { "&Ntilde;", 0xD1 }, { "&copy;", 0xA9 }, { "&iexcl;", 0xA1 }, { "&cent;", 0xA2 },
        { "&pound;", 0xA3 }, { "&yen;", 0xA5 }, { "&iquest;", 0xBF }, { "&frac14;", 0xBC },
        { "&frac12;", 0xBD }, { "&frac34;", 0xBE }, { "&micro;", 0xB5 }, { "&para;", 0xB6 },
        { "&curren;", 0xA4 }, { "&hellip;", 0x2026 }, { "&tilde;", 0x2DC }, { "&dagger;", 0x2020 },
        { "&Dagger;", 0x2021 }, { "&trade;", 0x2122 }, { "&laquo;", 0xAB }, { "&raquo;", 0xBB },
        { "&lsquo;", 0x2018 }, { "&rsquo;", 0x2019 }, { "&ldquo;", 0x201C }, { "&rdquo;", 0x201D },
        { "&times;", 0xD7 } };

    // Each replacement works on the result of the ones before, so an & freed by the first table
    // can complete a later entry: &amp;eacute; becomes &eacute; and then é within one call.
    QString text = input;
    for (const Entity& e : basic)
        text.replace(QLatin1String(e.name), QString(QChar(e.ch)));
    for (const NumericText& e : numeric)
        text.replace(QLatin1String(e.ref), QString::fromUtf16(e.text));
    for (const Entity& e : named)
        text.replace(QLatin1String(e.name), QString(QChar(e.ch)));
    return text;
}

namespace {

// Whether the tag written at text[open, close] starts or ends a block of text (a paragraph,
// a list item, a cell, a line break): read as plain text, the words on both sides are apart.
bool BreaksWords(const QString& text, qsizetype open, qsizetype close)
{
    // The longest names, blockquote and figcaption, have 10 characters; adding a longer one means
    // raising the limit in the length test below.
    static const QStringView Blocks[] = { u"address", u"article", u"aside", u"blockquote", u"br",
        u"caption", u"dd", u"details", u"div", u"dl", u"dt", u"figcaption", u"figure", u"footer",
        u"form", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6", u"header", u"hr", u"li", u"main", u"nav",
        u"ol", u"p", u"pre", u"section", u"summary", u"table", u"tbody", u"td", u"tfoot", u"th",
        u"thead", u"tr", u"ul" };
    qsizetype start = open + 1;
    // A closing tag separates words just as its opening tag does, so the slash is passed over.
    if (start < close && text.at(start) == u'/')
        ++start;
    // The name stops at the first character that is no ASCII letter or digit, so <br/> gives br. A
    // comment or doctype starts with ! and gives an empty name, which breaks no words.
    qsizetype end = start;
    while (end < close && text.at(end).unicode() < 0x80 && text.at(end).isLetterOrNumber())
        ++end;
    const QStringView name = QStringView(text).sliced(start, end - start);
    if (name.isEmpty() || name.size() > 10)
        return false;
    for (const QStringView block : Blocks) {
        if (name.compare(block, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

QString LumtekHTMLCtrl::EscapeHTML(const QString& text, QStringList*, int)
{
    if (!text.contains(QLatin1Char('<')))
        return text;
    QString out;
    // Number of open < signs. Text is copied at depth 0 only; a nested < raises the depth, so <a
    // <b> c> is dropped as a whole.
    qsizetype depth = 0;
    qsizetype pos = 0;
    qsizetype sectionStart = 0;
    // A block's tag between two words keeps them apart by a blank.
    bool wordBreak = false;
    // An empty piece leaves wordBreak pending, so </p><p> between two words gives one blank. No
    // blank is added at the start of the result or next to existing white space.
    const auto append = [&out, &wordBreak](QStringView piece) {
        if (piece.isEmpty())
            return;
        if (wordBreak && !out.isEmpty() && !out.back().isSpace() && !piece.front().isSpace())
            out += QLatin1Char(' ');
        wordBreak = false;
        out += piece;
    };
    for (;;) {
        if (depth == 0) {
            const qsizetype open = text.indexOf(QLatin1Char('<'), pos);
            if (open < 0)
                break;
            append(QStringView(text).mid(pos, open - pos));
            ++depth;
            sectionStart = open;
            pos = open + 1;
            continue;
        }
        const qsizetype open = text.indexOf(QLatin1Char('<'), pos);
        const qsizetype close = text.indexOf(QLatin1Char('>'), pos);
        if (open >= 0 && (close < 0 || open < close))
            ++depth;
        // The section is never closed. pos stands just behind the last bracket handled and the
        // rest is appended after the loop, so a < b loses its < but keeps the b.
        if (close < 0)
            break;
        --depth;
        pos = close + 1;
        // The outermost tag decides for the whole section. one<br>two gives "one two", while
        // one<b>two</b> gives "onetwo".
        if (depth == 0 && BreaksWords(text, sectionStart, close))
            wordBreak = true;
    }
    if (pos < text.size())
        append(QStringView(text).mid(pos));
    return out;
}

QString LumtekHTMLCtrl::NormalizeHTML(const QString& input)
{
    QString text = input;
    // The & goes first; done last, it would escape the & of a fresh &lt; again and give &amp;lt;.
    text.replace(QLatin1String("&"), QLatin1String("&amp;"));
    text.replace(QLatin1String("<"), QLatin1String("&lt;"));
    text.replace(QLatin1String(">"), QLatin1String("&gt;"));
    return text;
}

// Finds an attribute's value from the position just behind its name: passes = and the blanks after
// it, then an opening quote. For ="a b" from 0 it gives start 2 and end 5, so the quotes lie
// outside and end is exclusive. Returns 0 when nothing is left to read, with start and end not
// written.
int LumtekHTMLCtrl::GetNextLink(const QString& text, int length, int position, int* start, int* end)
{
    const int n = static_cast<int>(qMin<qsizetype>(length, text.size()));
    int pos = qMax(position, 0);
    bool seenEquals = false;
    QChar quote;
    while (pos < n) {
        const QChar c = text[pos];
        if (c == QLatin1Char('=')) {
            seenEquals = true;
            ++pos;
            continue;
        }
        if (seenEquals && TextScan::IsBlankChar(c)) {
            ++pos;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            ++pos;
        }
        break;
    }
    if (pos >= n)
        return 0;
    int stop = pos;
    // A null quote marks an unquoted value, which ends at the next blank; a quoted one may hold
    // blanks and the other kind of quote. Without an end mark the value runs to n.
    if (!quote.isNull()) {
        while (stop < n && text[stop] != quote)
            ++stop;
    } else {
        while (stop < n && !TextScan::IsBlankChar(text[stop]))
            ++stop;
    }
    if (start)
        *start = pos;
    if (end)
        *end = stop;
    return 1;
}

QString LumtekHTMLCtrl::NormalizeLinks(const QString& html, const QString& pageAddress)
{
    // An empty address gives an empty result, not the page unchanged.
    if (html.isEmpty() || pageAddress.isEmpty())
        return QString();
    QString base = pageAddress;
    if (!base.endsWith(QLatin1Char('/'))) {
        const qsizetype slash = base.lastIndexOf(QLatin1Char('/'));
        if (slash >= 0 && slash != 6)
            base.truncate(slash);
    }

    // Names are searched here but cut out of html by the same indexes, so both must have equal
    // length.
    const QString lower = TextScan::LowerSameLength(html);
    const int n = static_cast<int>(html.size());
    QString out;
    int pos = 0;
    for (;;) {
        qsizetype href = lower.indexOf(QLatin1String("href"), pos);
        // An href right behind a non-blank character is the tail of a longer name, such as
        // data-href, and is passed over.
        while (href > 1 && !TextScan::IsBlankChar(lower[href - 1]))
            href = lower.indexOf(QLatin1String("href"), href + 1);
        const qsizetype src = lower.indexOf(QLatin1String("src"), pos);
        if (href < 0 && src < 0) {
            out += QStringView(html).mid(pos);
            return out;
        }
        // The nearer attribute goes first, so the output is built from left to right in one pass.
        const bool useHref = href >= 0 && (src < 0 || href < src);
        const int nameEnd = static_cast<int>(useHref ? href + 4 : src + 3);
        int valueStart = 0;
        int valueEnd = 0;
        if (!GetNextLink(html, n, nameEnd, &valueStart, &valueEnd))
            return out;
        // Copies everything up to the value, opening quote included; the closing quote goes out
        // with the next stretch, as pos moves to valueEnd.
        out += QStringView(html).mid(pos, valueStart - pos);
        const QString value = html.mid(valueStart, valueEnd - valueStart);
        // Values starting with http in any letter case, and values of one character such as #, are
        // copied unchanged.
        if (!QStringView(lower).mid(valueStart).startsWith(QLatin1String("http"))
            && value.size() > 1) {
            // Has to be tested before the single slash, which would match it too. A value without
            // a leading slash is copied as it is.
            if (value.startsWith(QLatin1String("//")))
                out += QLatin1String("http:") + value;
            else if (value.startsWith(QLatin1Char('/')))
                out += base + value;
            else
                out += value;
        } else {
            out += value;
        }
        pos = valueEnd;
    }
}

int LumtekHTMLCtrl::DoesLinkPointToDownloadableFile(const QString&)
{
    return 0;
}

void LumtekHTMLCtrl::InitializeLumtekHTML()
{
    static const char* const tags[] = { "a", "img", "html", "body", "pre", "blockquote", "title",
        "li", "ul", "form", "p", "em", "i", "br", "b", "u", "strong" };
    // Each tag goes in twice, as a and as /a, so 17 names give 34 keys. Running this again changes
    // nothing, since insert replaces an existing key.
    for (const char* tag : tags) {
        m_mHTMLTags.insert(QLatin1String(tag), 1);
        m_mHTMLTags.insert(QLatin1Char('/') + QLatin1String(tag), 1);
    }
    m_bLumtekHTMLCtrlInitialized = 1;
}
