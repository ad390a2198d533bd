// Reading a fetched page for media links: one walk over the tolerant tokenizer's tokens.
#include "posts/WebPageLinkSucker.h"

#include "feeds/ReadStream.h"
#include "media/SoundCtrl.h"
#include "utilities/LumtekHTMLCtrl.h"
#include "utilities/Utility.h"

#include <QStringView>
#include <QUrl>

namespace {

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// Elements whose content is no part of the page's text.
bool IsSkippedElement(QStringView name)
{
    return name == u"script" || name == u"style" || name == u"select";
}

// The lower-cased name of a tag token "<name ...>" or "</name>", and where it ends.
QString TagName(const QString& token, bool* end, qsizetype* nameEnd)
{
    qsizetype at = 1;
    *end = at < token.size() && token.at(at) == u'/';
    if (*end)
        ++at;
    const qsizetype start = at;
    while (
        at < token.size() && !IsBlank(token.at(at)) && token.at(at) != u'/' && token.at(at) != u'>')
        ++at;
    *nameEnd = at;
    return token.mid(start, at - start).toLower();
}

// The value of an attribute of a tag token, quoted (up to the closing quote) or bare (up
// to the next blank or ">"); a null text when the tag has no such attribute.
QString AttributeValue(const QString& token, qsizetype from, QStringView wanted)
{
    const qsizetype size = token.size();
    qsizetype at = from;
    while (at < size) {
        while (at < size && (IsBlank(token.at(at)) || token.at(at) == u'/'))
            ++at;
        if (at >= size || token.at(at) == u'>')
            break;
        const qsizetype nameStart = at;
        while (at < size && !IsBlank(token.at(at)) && token.at(at) != u'=' && token.at(at) != u'>'
            && token.at(at) != u'/')
            ++at;
        if (at == nameStart) {
            ++at; // a stray "=" or quote
            continue;
        }
        const QStringView name = QStringView(token).mid(nameStart, at - nameStart);
        qsizetype look = at;
        while (look < size && IsBlank(token.at(look)))
            ++look;
        QString value;
        if (look < size && token.at(look) == u'=') {
            at = look + 1;
            while (at < size && IsBlank(token.at(at)))
                ++at;
            if (at < size && (token.at(at) == u'"' || token.at(at) == u'\'')) {
                const QChar quote = token.at(at);
                qsizetype close = token.indexOf(quote, at + 1);
                if (close < 0)
                    close = size;
                value = token.mid(at + 1, close - at - 1);
                at = close + 1;
            } else {
                const qsizetype start = at;
                while (at < size && !IsBlank(token.at(at)) && token.at(at) != u'>')
                    ++at;
                value = token.mid(start, at - start);
            }
        }
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return value.isNull() ? QStringLiteral("") : value;
    }
    return QString();
}

// The address a value of the page names, resolved against the base and without its
// fragment; empty unless it is an http or https address with a host.
QString Resolve(const QUrl& base, const QString& value)
{
    const QString decoded = LumtekHTMLCtrl::DecodeString(value).trimmed();
    if (decoded.isEmpty())
        return QString();
    const QUrl relative(decoded, QUrl::TolerantMode);
    if (!relative.isValid())
        return QString();
    const QUrl url
        = (base.isEmpty() ? relative : base.resolved(relative)).adjusted(QUrl::RemoveFragment);
    const QString address = url.toString(QUrl::FullyEncoded);
    return SoundCtrl::IsHttpAddress(address) ? address : QString();
}

// Every "http" in the text that begins an http or https address, up to the next blank,
// quote, "<" or ">".
void FindBareAddresses(const QString& text, QStringList* found)
{
    qsizetype at = 0;
    for (;;) {
        at = text.indexOf(QLatin1String("http"), at, Qt::CaseInsensitive);
        if (at < 0)
            return;
        qsizetype end = at + 4;
        while (end < text.size()) {
            const QChar c = text.at(end);
            if (IsBlank(c) || c == u'"' || c == u'\'' || c == u'<' || c == u'>')
                break;
            ++end;
        }
        const QStringView candidate = QStringView(text).mid(at, end - at);
        if (candidate.startsWith(u"http://", Qt::CaseInsensitive)
            || candidate.startsWith(u"https://", Qt::CaseInsensitive))
            found->append(candidate.toString());
        at = end;
    }
}

// The first quoted text after an occurrence of "value" in an object's content that names
// a playable file; the search goes on past each closing quote, so it reads the text once.
QString FirstObjectValue(const QString& content, const QUrl& base)
{
    const QString text = Utility::ClearWhiteSpaces(content);
    qsizetype at = 0;
    for (;;) {
        at = text.indexOf(QLatin1String("value"), at, Qt::CaseInsensitive);
        if (at < 0)
            return QString();
        qsizetype open = at + 5;
        while (open < text.size() && text.at(open) != u'"' && text.at(open) != u'\'')
            ++open;
        if (open >= text.size())
            return QString();
        const qsizetype close = text.indexOf(text.at(open), open + 1);
        if (close < 0)
            return QString();
        const QString address = Resolve(base, text.mid(open + 1, close - open - 1));
        if (!address.isEmpty() && SoundCtrl::IsValidFileTypeToPlay(address))
            return address;
        at = close + 1;
    }
}

// What one walk over a page collects, as the page writes it.
struct PageReading {
    QStringList m_aAnchors;
    QStringList m_aBare;
    QStringList m_aObjectContents;
    QStringList m_aFrames;
    QString m_sBase;
    bool m_bBaseSeen = false;
};

void ReadPage(const QString& text, PageReading* out)
{
    // The sentinel ends the last piece of text, which the tokenizer gives only when a
    // tag follows it.
    ReadStream stream(text + u'<');
    QString token;
    QString skippedElement;
    int objectDepth = 0;
    QString objectContent;
    while (stream.getNextToken(token)) {
        if (token.isEmpty()) {
            if (stream.IsExhausted())
                break;
            continue;
        }
        const bool tag = token.startsWith(u'<') && !token.startsWith(u"<![CDATA[");
        if (!skippedElement.isEmpty()) {
            // An end tag may hide inside a token that a "<" in a script began.
            if (tag
                && token.indexOf(QStringLiteral("</") + skippedElement, 0, Qt::CaseInsensitive)
                    >= 0)
                skippedElement.clear();
            continue;
        }
        FindBareAddresses(token, &out->m_aBare);
        if (!tag) {
            if (objectDepth > 0)
                objectContent += (stream.SpaceBefore() ? QStringLiteral(" ") : QString()) + token;
            continue;
        }
        bool end = false;
        qsizetype nameEnd = 0;
        const QString name = TagName(token, &end, &nameEnd);
        if (name == u"object") {
            if (end && objectDepth > 0 && --objectDepth == 0) {
                out->m_aObjectContents.append(objectContent);
                objectContent.clear();
                continue;
            }
            if (!end && objectDepth++ == 0)
                continue;
        }
        if (objectDepth > 0)
            objectContent += u' ' + token;
        if (end)
            continue;
        if (IsSkippedElement(name) && !token.endsWith(u"/>")) {
            skippedElement = name;
            continue;
        }
        if (name == u"a") {
            const QString href = AttributeValue(token, nameEnd, u"href");
            if (!href.isNull())
                out->m_aAnchors.append(href);
        } else if (name == u"base" && !out->m_bBaseSeen) {
            const QString href = AttributeValue(token, nameEnd, u"href");
            if (!href.isNull()) {
                out->m_sBase = href;
                out->m_bBaseSeen = true;
            }
        } else if (name == u"frame" || name == u"iframe") {
            const QString source = AttributeValue(token, nameEnd, u"src");
            if (!source.isNull())
                out->m_aFrames.append(source);
        }
    }
    // An object left open at the end still counts.
    if (objectDepth > 0)
        out->m_aObjectContents.append(objectContent);
}

// The page's address, or the address its <base href> names when that is http or https.
QUrl BaseOf(const PageReading& reading, const QString& pageAddress)
{
    const QUrl page(pageAddress, QUrl::TolerantMode);
    if (!reading.m_bBaseSeen)
        return page;
    const QString base = Resolve(page, reading.m_sBase);
    return base.isEmpty() ? page : QUrl(base, QUrl::TolerantMode);
}

void AddMediaLinks(const PageReading& reading, const QUrl& base, QStringList* links)
{
    for (const QString& href : reading.m_aAnchors) {
        const QString address = Resolve(base, href);
        if (!address.isEmpty() && SoundCtrl::IsValidFileTypeToPlay(address))
            links->append(address);
    }
    // A bare address stands for itself: it is never resolved against the page.
    for (const QString& bare : reading.m_aBare) {
        const QString address = Resolve(QUrl(), bare);
        if (!address.isEmpty() && SoundCtrl::IsValidFileTypeToPlay(address))
            links->append(address);
    }
}

} // namespace

void WebPageLinkSucker::ExtractMediaLinks(
    const QString& text, const QString& pageAddress, QStringList* links)
{
    if (!links)
        return;
    PageReading reading;
    ReadPage(text, &reading);
    AddMediaLinks(reading, BaseOf(reading, pageAddress), links);
    links->removeDuplicates();
}

WebPageLinkSucker::PageLinks WebPageLinkSucker::findObjectTag(
    const QString& text, const QString& pageAddress)
{
    PageReading reading;
    ReadPage(text, &reading);
    const QUrl base = BaseOf(reading, pageAddress);
    PageLinks found;
    AddMediaLinks(reading, base, &found.m_aLinks);
    for (const QString& content : std::as_const(reading.m_aObjectContents)) {
        const QString address = FirstObjectValue(content, base);
        if (!address.isEmpty())
            found.m_aLinks.append(address);
    }
    found.m_aLinks.removeDuplicates();
    for (const QString& source : std::as_const(reading.m_aFrames)) {
        const QString address = Resolve(base, source);
        if (!address.isEmpty())
            found.m_aFrames.append(address);
    }
    found.m_aFrames.removeDuplicates();
    return found;
}
