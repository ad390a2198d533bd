#include "home/HomePageScheme.h"

#include "framework/GlobalResourceCtrl.h"
#include "platform/SafeShell.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

namespace {

// The folders whose files the pages may read.
QStringList PageFolders()
{
    const QString data = GlobalResourceCtrl::GetGlobalLumPath();
    if (data.isEmpty())
        return {};
    return { data + QStringLiteral("/LumvioUser/Tmp"), data + QStringLiteral("/Help") };
}

QByteArray MimeOf(const QString& path)
{
    static const QHash<QString, QByteArray> known {
        { QStringLiteral("html"), "text/html" },
        { QStringLiteral("htm"), "text/html" },
        { QStringLiteral("xml"), "text/xml" },
        { QStringLiteral("xsl"), "text/xsl" },
        { QStringLiteral("css"), "text/css" },
        { QStringLiteral("gif"), "image/gif" },
        { QStringLiteral("png"), "image/png" },
        { QStringLiteral("jpg"), "image/jpeg" },
        { QStringLiteral("jpeg"), "image/jpeg" },
        { QStringLiteral("svg"), "image/svg+xml" },
    };
    const QString suffix = QFileInfo(path).suffix().toLower();
    const auto it = known.constFind(suffix);
    return it != known.cend() ? *it : QMimeDatabase().mimeTypeForFile(path).name().toLatin1();
}

class PageSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        if (job->requestMethod() != "GET") {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        const QString path = HomePageScheme::FileOfUrl(job->requestUrl());
        if (path.isEmpty()) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        auto* file = new QFile(path, job);
        if (!file->open(QIODevice::ReadOnly)) {
            delete file;
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        job->reply(MimeOf(path), file);
    }
};

} // namespace

namespace HomePageScheme {

bool IsRegistered()
{
    return QWebEngineUrlScheme::schemeByName(Name).name() == Name;
}

void Register()
{
    if (IsRegistered())
        return;
    QWebEngineUrlScheme scheme(Name);
    // A host keeps relative addresses working (a page names its files beside itself).
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void Install(QWebEnginePage* page)
{
    if (!page)
        return;
    QWebEngineProfile* profile = page->profile();
    if (profile->urlSchemeHandler(Name))
        return;
    profile->installUrlSchemeHandler(Name, new PageSchemeHandler(profile));
}

QUrl UrlOfFile(const QString& pathWithAnchor)
{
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
    for (const QString& folder : PageFolders()) {
        if (SafeShell::IsPathInside(path, folder) && QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

} // namespace HomePageScheme
