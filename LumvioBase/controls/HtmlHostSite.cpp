/*
 * Connects the web engine to a CFixHtmlView, which decides what its pages may do. A navigation is
 * turned into HTML_NAV flags and offered to the view, which can cancel it; a request for a new
 * window goes to the view first and then to a throwaway page that passes the address on and loads
 * nothing. Right clicks are offered to the view before the widget's own menu is used. The view is
 * held as a plain pointer and checked only for null, so it has to stay alive as long as these
 * objects can call it.
 */
#include "controls/HtmlHostSite.h"

#include "controls/CFixHtmlView.h"
#include "controls/ControlsConstants.h"

#include <QContextMenuEvent>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace {

// Typed addresses, reloads and history moves carry no HTML_NAV_FROM_PAGE; every other type does,
// including those not named here. A link clicked inside a frame gives HTML_NAV_FROM_PAGE |
// HTML_NAV_LINK_CLICKED | HTML_NAV_SUBFRAME.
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
    // Without a view, scripts stay off.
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
    // The view refuses by leaving a nonzero value here; at 0 the navigation goes ahead.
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
    // Parented to this page, so it goes with the page if no address ever arrives to make it delete
    // itself.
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
    // deleteLater waits for the event loop, so another request may still come in before the page
    // is gone; the flag hands over only the first address. Requests of subframes are refused
    // without ending the wait.
    if (isMainFrame && !m_bCaught) {
        m_bCaught = true;
        if (m_pView)
            m_pView->OpenNewWindowAddress(url);
        deleteLater();
    }
    return false;
}

HtmlEngineView::HtmlEngineView(CFixHtmlView* view, QWidget* parent)
    : QWebEngineView(parent)
    , m_pView(view)
{
}

void HtmlEngineView::contextMenuEvent(QContextMenuEvent* event)
{
    const HtmlHostSite* site = m_pView ? m_pView->GetHostSite() : nullptr;
    // Until the site is attached, or when the view shows no menu, the engine's own menu appears.
    if (site && site->IsAttached() && m_pView->ShowContextMenu(0, event->globalPos())) {
        event->accept();
        return;
    }
    QWebEngineView::contextMenuEvent(event);
}

HtmlTextView::HtmlTextView(CFixHtmlView* view, QWidget* parent)
    : QTextBrowser(parent)
    , m_pView(view)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

void HtmlTextView::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_pView && m_pView->ShowContextMenu(0, event->globalPos())) {
        event->accept();
        return;
    }
    QTextBrowser::contextMenuEvent(event);
}
