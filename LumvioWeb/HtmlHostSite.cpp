/*
 * Connects Qt WebEngine to a CFixHtmlView: what the engine reports becomes calls on the view, and
 * what the view asks for becomes engine calls. HtmlEngineView makes an HtmlHostSite as its page,
 * and both point to the same view. A navigation first passes acceptNavigationRequest, where the
 * view may cancel it, and its progress then arrives through OnLoadingChanged. A page asking for a
 * new window gets a throwaway page that loads nothing and only passes the wanted address on. Local
 * files are served under a page scheme by a handler that belongs to the profile.
 */
#include "HtmlHostSite.h"

#include "controls/CFixHtmlView.h"
#include "controls/ControlsConstants.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>

namespace {

// Typed addresses, reloads and history moves carry no HTML_NAV_FROM_PAGE, so the view can tell
// them from navigations the page began. A reload of the main frame gives 0; a link clicked inside
// an iframe gives FROM_PAGE, LINK_CLICKED and SUBFRAME together.
int NavigationFlags(QWebEnginePage::NavigationType type, bool isMainFrame)
{
    const int frame = isMainFrame ? 0 : HTML_NAV_SUBFRAME;
    switch (type) {
    case QWebEnginePage::NavigationTypeTyped:
    case QWebEnginePage::NavigationTypeReload:
    case QWebEnginePage::NavigationTypeBackForward:
        return frame;
    case QWebEnginePage::NavigationTypeLinkClicked:
        return HTML_NAV_FROM_PAGE | HTML_NAV_LINK_CLICKED | frame;
    case QWebEnginePage::NavigationTypeFormSubmitted:
        return HTML_NAV_FROM_PAGE | HTML_NAV_FORM_SUBMITTED | frame;
    default:
        return HTML_NAV_FROM_PAGE | frame;
    }
}

// The table is asked before the MIME database, so these types do not depend on what the system has
// registered. The suffix is lower-cased first: "Page.XSL" is looked up as "xsl" and gives
// text/xsl.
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

// Answers a page scheme's requests with the local files its owner allows.
class PageSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    PageSchemeHandler(HtmlEngineBrowser::FileOfUrl fileOfUrl, QObject* parent)
        : QWebEngineUrlSchemeHandler(parent)
        , m_fileOfUrl(std::move(fileOfUrl))
    {
    }

    // Each path through here ends in one reply or one fail. The owner's callback decides what may
    // be read: an empty path from it means the request is denied, while a path that cannot be
    // opened is reported as not found.
    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        if (job->requestMethod() != "GET") {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        const QString path = m_fileOfUrl(job->requestUrl());
        if (path.isEmpty()) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        // The job is the file's parent because the engine reads from the device after this method
        // has returned; the file then goes when the job does.
        auto* file = new QFile(path, job);
        if (!file->open(QIODevice::ReadOnly)) {
            delete file;
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        job->reply(MimeOf(path), file);
    }

private:
    HtmlEngineBrowser::FileOfUrl m_fileOfUrl;
};

} // namespace

void ApplyHtmlPageSettings(QWebEngineSettings* settings, bool scripts)
{
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, scripts);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadImages, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    settings->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
}

HtmlHostSite::HtmlHostSite(CFixHtmlView* view, QObject* parent)
    : QWebEnginePage(parent)
    , m_pView(view)
{
    // The view's script switch is read once, at construction; without a view scripts stay off.
    ApplyHtmlPageSettings(settings(), view && view->m_bEnableScripts);
}

HtmlHostSite::~HtmlHostSite() = default;

void HtmlHostSite::AttachDefaultSite()
{
    ++m_nAttachCount;
}

bool HtmlHostSite::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (!m_pView)
        return false;
    // The view refuses by setting this to nonzero before its handler returns; left at 0, the
    // navigation goes ahead.
    int cancel = 0;
    // The address exactly as the page has it: a view reads its query itself.
    m_pView->OnBeforeNavigate2(url.toString(QUrl::FullyEncoded), NavigationFlags(type, isMainFrame),
        QString(), QByteArray(), QString(), &cancel);
    return cancel == 0;
}

QWebEnginePage* HtmlHostSite::createWindow(WebWindowType type)
{
    Q_UNUSED(type);
    if (!m_pView)
        return nullptr;
    int cancel = 0;
    m_pView->OnNewWindow2(&cancel);
    if (cancel)
        return nullptr;
    // The engine does not give the address here; it comes as the new page's first navigation,
    // which the catcher waits for. Having this page as parent, the catcher is also freed when no
    // navigation ever comes.
    return new HtmlNewWindowCatcher(m_pView, this);
}

void HtmlHostSite::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level,
    const QString& message, int lineNumber, const QString& sourceID)
{
    // Once attached, script errors of a page are nobody's business here.
    if (!IsAttached())
        QWebEnginePage::javaScriptConsoleMessage(level, message, lineNumber, sourceID);
}

HtmlNewWindowCatcher::HtmlNewWindowCatcher(CFixHtmlView* view, QObject* parent)
    : QWebEnginePage(parent)
    , m_pView(view)
{
    ApplyHtmlPageSettings(settings(), false);
}

bool HtmlNewWindowCatcher::acceptNavigationRequest(
    const QUrl& url, NavigationType type, bool isMainFrame)
{
    Q_UNUSED(type);
    if (isMainFrame && !m_bCaught) {
        // Set before the view is called, and needed because deletion is deferred: a further
        // navigation arriving before then must not open the address twice.
        m_bCaught = true;
        if (m_pView)
            m_pView->OpenNewWindowAddress(url);
        // The engine is still inside a call on this page, so it cannot be deleted directly.
        deleteLater();
    }
    return false;
}

// Made without a parent: the view puts it into a window of its own, which must be the
// first window it is ever in (see CFixHtmlView).
HtmlEngineView::HtmlEngineView(CFixHtmlView* view)
    : QWebEngineView(static_cast<QWidget*>(nullptr))
    , m_pView(view)
    , m_pHostSite(new HtmlHostSite(view, this))
{
    setPage(m_pHostSite);
    // Qt sends an empty address when the pointer leaves a link, which clears the status text.
    connect(m_pHostSite, &QWebEnginePage::linkHovered, this,
        [this](const QUrl& url) { m_pView->OnStatusTextChange(url.toString()); });
    connect(m_pHostSite, &QWebEnginePage::loadingChanged, this,
        [this](const QWebEngineLoadingInfo& info) { OnLoadingChanged(info); });
}

void HtmlEngineView::Load(const QUrl& url, const Headers& headers, const QByteArray& postData)
{
    QWebEngineHttpRequest request(url);
    for (const auto& header : headers)
        request.setHeader(header.first, header.second);
    // An empty body leaves the request a GET, so a POST without data cannot be sent this way.
    if (!postData.isEmpty()) {
        request.setMethod(QWebEngineHttpRequest::Post);
        request.setPostData(postData);
    }
    load(request);
}

void HtmlEngineView::RunScript(const QString& script, ScriptDone done)
{
    // The application world is separate from the page's own scripts: the two do not see each
    // other's variables, and the JavascriptEnabled setting, which governs the main world, does not
    // stop these calls.
    if (done)
        page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, std::move(done));
    else
        page()->runJavaScript(script, QWebEngineScript::ApplicationWorld);
}

void HtmlEngineView::AttachDefaultSite()
{
    m_pHostSite->AttachDefaultSite();
}

void HtmlEngineView::SetCustomMenuID(int menuId)
{
    m_pHostSite->m_nCustomMenuID = menuId;
}

void HtmlEngineView::InstallPageScheme(const QByteArray& scheme, FileOfUrl fileOfUrl)
{
    QWebEngineProfile* profile = page()->profile();
    // The first handler for a scheme stays for the profile's life and serves every page on that
    // profile; a later callback is dropped. The callback must therefore not depend on anything
    // that dies before the profile.
    if (profile->urlSchemeHandler(scheme))
        return;
    profile->installUrlSchemeHandler(scheme, new PageSchemeHandler(std::move(fileOfUrl), profile));
}

// Only a load that succeeded or failed reaches OnLoadFinished; a stopped one ends with
// SetLoading(0) alone.
void HtmlEngineView::OnLoadingChanged(const QWebEngineLoadingInfo& info)
{
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        m_pView->SetLoading(1);
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        m_pView->OnLoadFinished(true);
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        m_pView->OnLoadFinished(false);
        return;
    default:
        // A navigation stopped before it loaded (refused in OnBeforeNavigate2, or
        // replaced by the next one) is no error.
        m_pView->SetLoading(0);
        return;
    }
}

void HtmlEngineView::contextMenuEvent(QContextMenuEvent* event)
{
    // The view is asked only once the site is attached; when it returns 0, the engine's own menu
    // handling follows.
    if (m_pHostSite->IsAttached() && m_pView->ShowContextMenu(0, event->globalPos())) {
        event->accept();
        return;
    }
    QWebEngineView::contextMenuEvent(event);
}
