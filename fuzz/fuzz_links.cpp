// Feeds arbitrary bytes to the web page link scanner as a page's text (and, when the
// first line is short, that line as the page's address), then checks what it promises:
// only http and https addresses, media links playable, each address once.
#include "media/SoundCtrl.h"
#include "posts/WebPageLinkSucker.h"

#include <QSet>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

void CheckUnique(const QStringList& addresses)
{
    Require(QSet<QString>(addresses.begin(), addresses.end()).size() == addresses.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    QString page = QStringLiteral("http://127.0.0.1/dir/page.html");
    const qsizetype lineEnd = text.indexOf(u'\n');
    if (lineEnd >= 0 && lineEnd < 200) {
        page = text.left(lineEnd);
        text = text.mid(lineEnd + 1);
    }
    const WebPageLinkSucker::PageLinks found = WebPageLinkSucker::findObjectTag(text, page);
    for (const QString& link : found.m_aLinks) {
        Require(SoundCtrl::IsHttpAddress(link));
        Require(SoundCtrl::IsValidFileTypeToPlay(link));
    }
    for (const QString& frame : found.m_aFrames)
        Require(SoundCtrl::IsHttpAddress(frame));
    CheckUnique(found.m_aLinks);
    CheckUnique(found.m_aFrames);

    QStringList links;
    WebPageLinkSucker::ExtractMediaLinks(text, page, &links);
    CheckUnique(links);
    // Every link of the plain scan is among those the object scan gives too.
    for (const QString& link : links)
        Require(found.m_aLinks.contains(link));
    return 0;
}
