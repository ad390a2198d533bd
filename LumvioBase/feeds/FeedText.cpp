/*
 * Turns the raw text, attributes and markup of parsed feed elements into values for the feed
 * records. Two decoders walk a string from ampersand to ampersand, copy what lies between
 * unchanged and never rescan their own output, so a reference is undone only once. The element
 * readers pick plain value, inner markup or base64 from the element's children and attributes. No
 * state is kept between calls, and a function with an output pointer writes it only on success.
 */
#include "feeds/FeedText.h"

#include "feeds/Tag.h"
#include "utilities/LumtekHTMLCtrl.h"
#include "utilities/TextScan.h"

#include <QByteArray>
#include <QList>

#include <climits>

namespace {

// The character of "&name;" or "&#n;" / "&#xh;" at the start of ref, or a null char.
char32_t EntityCharacter(QStringView ref)
{
    if (ref == u"amp")
        return U'&';
    if (ref == u"lt")
        return U'<';
    if (ref == u"gt")
        return U'>';
    if (ref == u"quot")
        return U'"';
    if (ref == u"apos")
        return U'\'';
    if (ref.size() < 2 || ref.at(0) != u'#')
        return 0;
    const bool hex = ref.at(1) == u'x' || ref.at(1) == u'X';
    const QStringView digits = ref.mid(hex ? 2 : 1);
    // Eight digits are enough for the highest code point in either base: "10FFFF" has six,
    // "1114111" seven.
    if (digits.isEmpty() || digits.size() > 8)
        return 0;
    bool ok = false;
    const uint code = digits.toUInt(&ok, hex ? 16 : 10);
    // Zero is refused because it doubles as the "no character" result, and surrogates because they
    // are not characters on their own.
    if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return char32_t(code);
}

constexpr qsizetype LongestReference = 10; // "&#x10FFFF;" less the ampersand

// Most feeds now give an episode's length as a bare number of seconds.
bool ReadPlainSeconds(const QString& trimmed, qint64* total)
{
    qsizetype digits = 0;
    while (digits < trimmed.size() && trimmed.at(digits).isDigit()
        && trimmed.at(digits).unicode() < 0x80)
        ++digits;
    // With nine digits at most, even 999999999 fits an int, so the conversion below cannot
    // overflow.
    if (digits == 0 || digits > 9)
        return false;
    if (digits < trimmed.size()) {
        if (trimmed.at(digits) != u'.')
            return false;
        // The fraction is checked but dropped: "3723.5" gives 3723, while "3723.5s" is refused.
        for (qsizetype i = digits + 1; i < trimmed.size(); ++i) {
            if (trimmed.at(i) < u'0' || trimmed.at(i) > u'9')
                return false;
        }
    }
    *total = QStringView(trimmed).left(digits).toInt();
    return true;
}

} // namespace

QString FeedText::DecodeXmlEntities(const QString& text)
{
    qsizetype amp = text.indexOf(u'&');
    if (amp < 0)
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    while (amp >= 0) {
        const qsizetype semi = text.indexOf(u';', amp + 1);
        // With no semicolon left, no later ampersand can be closed either, so the rest is copied
        // as it stands.
        if (semi < 0)
            break;
        char32_t c = 0;
        if (semi - amp <= LongestReference)
            c = EntityCharacter(QStringView(text).mid(amp + 1, semi - amp - 1));
        if (c) {
            out += QStringView(text).mid(pos, amp - pos);
            out += QString::fromUcs4(&c, 1);
            pos = semi + 1;
            amp = text.indexOf(u'&', pos);
        } else {
            // Leaving pos alone keeps the unmatched ampersand in the text still to be copied: in
            // "a & b &lt;" the first one stays and the second becomes "<".
            amp = text.indexOf(u'&', amp + 1);
        }
    }
    out += QStringView(text).mid(pos);
    return out;
}

QString FeedText::DecodeReferencesOnce(const QString& text)
{
    qsizetype amp = text.indexOf(u'&');
    if (amp < 0)
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    while (amp >= 0) {
        const qsizetype semi = text.indexOf(u';', amp + 1);
        if (semi < 0)
            break;
        QString decoded;
        if (semi - amp <= LongestReference) {
            const QString reference = text.sliced(amp, semi + 1 - amp);
            // The HTML table first: it writes some numeric references as plain characters.
            if (const QString named = LumtekHTMLCtrl::DecodeString(reference); named != reference)
                decoded = named;
            else if (const char32_t c
                = EntityCharacter(QStringView(reference).sliced(1, reference.size() - 2)))
                decoded = QString::fromUcs4(&c, 1);
        }
        // Still null when neither lookup knew the reference; the search then goes on just behind
        // this ampersand.
        if (decoded.isNull()) {
            amp = text.indexOf(u'&', amp + 1);
            continue;
        }
        out += QStringView(text).sliced(pos, amp - pos);
        out += decoded;
        pos = semi + 1;
        amp = text.indexOf(u'&', pos);
    }
    out += QStringView(text).sliced(pos);
    return out;
}

bool FeedText::ParseDuration(const QString& text, int* seconds)
{
    const QString trimmed = text.trimmed();
    QList<TextScan::Field> fields;
    qint64 total = 0;
    // Widening before the multiplication keeps large values exact: "1:02:03" gives 3600 + 120 + 3
    // = 3723, and so does "62:03" below.
    if (TextScan::Scan(trimmed, u"%d:%d:%d", &fields) == 3) {
        total = qint64(fields[0].m_nValue) * 3600 + qint64(fields[1].m_nValue) * 60
            + fields[2].m_nValue;
    } else if (TextScan::Scan(trimmed, u"%d:%d", &fields) == 2) {
        total = qint64(fields[0].m_nValue) * 60 + fields[1].m_nValue;
    } else {
        if (!ReadPlainSeconds(trimmed, &total))
            return false;
    }
    // "600000:0:0" comes to 2160000000, more than an int holds, and is refused instead of
    // wrapping.
    if (total < INT_MIN || total > INT_MAX)
        return false;
    *seconds = int(total);
    return true;
}

QString FeedText::ElementText(Tag* tag)
{
    if (tag->getChildCount() == 0)
        return tag->getPrePostProcessedValue();
    return tag->getTextContent().simplified();
}

bool FeedText::XhtmlMarkup(Tag* tag, QString* markup)
{
    if (tag->attributeValue(QStringLiteral("type")) != u"xhtml")
        return false;
    // Without a "div" child the element itself is printed, so the content is not lost.
    const Tag* wrapper = tag->getChildTag(QStringLiteral("div"));
    *markup = (wrapper ? wrapper : tag)->printMarkup().trimmed();
    return true;
}

bool FeedText::Base64Text(Tag* tag, QString* text)
{
    // The payload is decoded as UTF-8; Qt's default base64 decoding skips foreign characters, so
    // line breaks inside it do no harm.
    if (tag->attributeValue(QStringLiteral("mode")).compare(u"base64", Qt::CaseInsensitive) != 0)
        return false;
    *text = QString::fromUtf8(QByteArray::fromBase64(tag->getValue().trimmed().toLatin1()));
    return true;
}

QString FeedText::MarkupValue(Tag* tag)
{
    QString text;
    if (Base64Text(tag, &text))
        return text;
    // As written: the sanitiser every stored post text passes decodes its references,
    // once, html content's too.
    if (tag->getChildCount() == 0)
        return tag->getValue().trimmed();
    return tag->printMarkup().trimmed();
}

bool FeedText::IsPermalinkGUID(const Tag* tag, const QString& identity)
{
    const QString permalink = tag->attributeValue(QStringLiteral("ispermalink"));
    // An absent attribute is null and counts as "true"; one that is present but empty does not.
    if (!permalink.isNull() && permalink.trimmed().compare(u"true", Qt::CaseInsensitive) != 0)
        return false;
    return identity.startsWith(u"http://", Qt::CaseInsensitive)
        || identity.startsWith(u"https://", Qt::CaseInsensitive);
}
