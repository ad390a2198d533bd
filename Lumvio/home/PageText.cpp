/*
 * Turns plain text into text that can stand in HTML or XML markup, and markup text back into plain
 * text. Escape first drops what XmlChars rejects and then replaces the five special characters;
 * XmlText goes the other way, with DecodeReferences working on the parts outside character data
 * sections. Both directions share IsXmlChar, so a character XML forbids is neither written nor
 * produced from a reference.
 */
#include "home/PageText.h"

#include "utilities/LumtekHTMLCtrl.h"

#include <QUrl>

namespace PageText {

namespace {

    bool IsXmlChar(char32_t c)
    {
        return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
            || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
    }

} // namespace

QString XmlChars(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A proper surrogate pair is one character above 0xFFFF and is copied whole, the extra ++i
        // stepping over its second half. A half without its partner is dropped by the test below.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
            continue;
        }
        if (!c.isSurrogate() && IsXmlChar(c.unicode()))
            out += c;
    }
    return out;
}

QString Escape(const QString& text)
{
    const QString clean = XmlChars(text);
    QString out;
    out.reserve(clean.size() + clean.size() / 8);
    for (const QChar c : clean) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            // The numeric form, because HTML 4 does not define "&apos;" while HTML and XML both
            // read this one.
            out += QLatin1String("&#39;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool IsXmlName(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
        const bool other = (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
        if (!letter && (i == 0 || !other))
            return false;
    }
    // Names beginning with "xml" are reserved.
    return !name.startsWith(QLatin1String("xml"), Qt::CaseInsensitive);
}

bool IsWebAddress(const QString& address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

namespace {

    QString DecodeReferences(QStringView text)
    {
        QString out;
        out.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            // A reference runs from "&" to the next ";", at most 10 places on: the ";" of
            // "&#x10FFFF;" is at distance 9. An "&" with no ";" that near is copied as plain text.
            const qsizetype end = text[i] == u'&' ? text.indexOf(u';', i) : -1;
            if (end < 0 || end - i > 10) {
                out += text[i];
                continue;
            }
            const QStringView name = text.mid(i + 1, end - i - 1);
            char32_t code = 0;
            bool ok = true;
            if (name == u"amp")
                code = '&';
            else if (name == u"lt")
                code = '<';
            else if (name == u"gt")
                code = '>';
            else if (name == u"quot")
                code = '"';
            else if (name == u"apos")
                code = '\'';
            else if (name.startsWith(u"#x") || name.startsWith(u"#X"))
                code = name.mid(2).toUInt(&ok, 16);
            else if (name.startsWith(u'#'))
                code = name.mid(1).toUInt(&ok, 10);
            else
                ok = false;
            // An unknown name, an unreadable number or a forbidden code leaves the "&" as it is,
            // and the loop goes on with the characters behind it.
            if (!ok || !IsXmlChar(code)) {
                out += text[i];
                continue;
            }
            out += QString::fromUcs4(&code, 1);
            // Jumping to the ";" keeps this a single pass: "&amp;lt;" becomes "&lt;", not "<".
            i = end;
        }
        return out;
    }

} // namespace

QString XmlText(const QString& raw)
{
    const QLatin1String open("<![CDATA[");
    const QLatin1String close("]]>");
    QString out;
    qsizetype pos = 0;
    // "a&amp;b<![CDATA[c&amp;d]]>" gives "a&bc&amp;d". If a section is never closed, the loop
    // stops and the rest, its opening mark included, is decoded as ordinary text.
    while (pos < raw.size()) {
        const qsizetype start = raw.indexOf(open, pos);
        if (start < 0)
            break;
        const qsizetype end = raw.indexOf(close, start + open.size());
        if (end < 0)
            break;
        out += DecodeReferences(QStringView(raw).mid(pos, start - pos));
        out += raw.mid(start + open.size(), end - start - open.size());
        pos = end + close.size();
    }
    return out + DecodeReferences(QStringView(raw).mid(pos));
}

QString QueryValue(const QString& text)
{
    // The order matters: escaping first would have the "&" and ";" of the references URL-encoded
    // as part of the value.
    return Escape(LumtekHTMLCtrl::UrlEncode(text));
}

} // namespace PageText
