/*
 * Gives the program's pages URLs of their own scheme and turns such URLs back into local files.
 * UrlOfFile builds an address; FileOfUrl, which Install hands to the browser, checks scheme and
 * host and then lets IsPageFile match the path against the page folders. An address that fails
 * either step yields an empty file name.
 */
#include "home/HomePageScheme.h"

#include "controls/HtmlEngineBrowser.h"
#include "framework/GlobalResourceCtrl.h"
#include "platform/SafeShell.h"

#include <QFileInfo>

namespace {

// The folders whose files the pages may read.
QStringList PageFolders()
{
    const QString data = GlobalResourceCtrl::GetGlobalLumPath();
    // Without this check an empty data path would yield "/LumvioUser/Tmp" and "/Help" at the root
    // of the file system.
    if (data.isEmpty())
        return {};
    return { data + QStringLiteral("/LumvioUser/Tmp"), data + QStringLiteral("/Help") };
}

} // namespace

namespace HomePageScheme {

bool IsRegistered()
{
    return HtmlEngine::IsSchemeRegistered(Name) && HtmlEngine::IsAvailable();
}

bool IsAsked()
{
    return HtmlEngine::IsSchemeRegistered(Name);
}

void Register()
{
    HtmlEngine::RegisterScheme(Name);
}

void Install(HtmlEngineBrowser* browser)
{
    if (browser)
        browser->InstallPageScheme(Name, &FileOfUrl);
}

QUrl UrlOfFile(const QString& pathWithAnchor)
{
    // Splits at the first "#": "/data/Help/a.html#top" gives the path "/data/Help/a.html" and the
    // fragment "top".
    const qsizetype hash = pathWithAnchor.indexOf(u'#');
    QUrl url;
    url.setScheme(QLatin1String(Name));
    url.setHost(QLatin1String(Host));
    url.setPath(hash < 0 ? pathWithAnchor : pathWithAnchor.left(hash));
    if (hash >= 0)
        url.setFragment(pathWithAnchor.mid(hash + 1));
    return url;
}

bool IsPageUrl(const QUrl& url)
{
    return url.scheme() == QLatin1String(Name) && url.host() == QLatin1String(Host);
}

QString FileOfUrl(const QUrl& url)
{
    if (!IsPageUrl(url))
        return QString();
    const QString path = url.path();
    return IsPageFile(path) ? path : QString();
}

bool IsPageFile(const QString& path)
{
    for (const QString& folder : PageFolders()) {
        if (SafeShell::IsPathInside(path, folder) && QFileInfo(path).isFile())
            return true;
    }
    return false;
}

} // namespace HomePageScheme
