#include "controls/CFixHtmlView.h"

#include "controls/ControlsConstants.h"
#include "controls/HtmlEngineBrowser.h"
#include "controls/HtmlTextView.h"
#include "framework/GlobalResourceCtrl.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

QList<QPair<QByteArray, QByteArray>> ParseHeaderLines(const QString& headers)
{
    QList<QPair<QByteArray, QByteArray>> parsed;
    const QStringList lines = headers.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        parsed.append(
            { line.left(colon).trimmed().toLatin1(), line.mid(colon + 1).trimmed().toUtf8() });
    }
    return parsed;
}

bool IsWebScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool IsPageReachableScheme(const QUrl& url)
{
    return IsWebScheme(url) || url.scheme().toLower() == QLatin1String("qrc");
}

// Posted to the view to make its browser once the window's first paint is done.
QEvent::Type CreateBrowserEventType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

// Posted to the view to load the OpenGL driver while the browser waits.
QEvent::Type LoadDriverEventType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

// The process's age, from the moment the library was loaded.
const QElapsedTimer g_ProcessClock = [] {
    QElapsedTimer clock;
    clock.start();
    return clock;
}();

// How long a view shown with its window waits after the window's first paint. The start-up
// still has work under way then (the tree, the first episode list, filled from other
// threads), and starting the engine holds the main thread for a second or more: the first
// window waits about as long again as the start took to reach its paint, so that this work
// shows first on a slow machine as on a fast one. Later windows wait only for what is
// left of that. Since the engine is loaded only then, a window paints long before the
// work is done: the wait is never shorter than a second.
constexpr qint64 ShortestEngineWaitMs = 1000;
constexpr qint64 LongestEngineWaitMs = 5000;

int EngineWaitAfterFirstPaintMs()
{
    static const qint64 notBefore = [] {
        const qint64 now = g_ProcessClock.elapsed();
        return now + std::clamp(now, ShortestEngineWaitMs, LongestEngineWaitMs);
    }();
    return int(std::max<qint64>(0, notBefore - g_ProcessClock.elapsed()));
}

// Whether the platform sets windows into windows: the X server and Wayland do; the
// platforms without a screen of their own (offscreen, as the tests run) do not, and
// there no window is ever seen being made again.
bool HasChildWindows()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform == QLatin1String("wayland");
}

} // namespace

CFixHtmlView::CFixHtmlView() = default;

CFixHtmlView::~CFixHtmlView()
{
    if (m_pWaitedWindow)
        m_pWaitedWindow->removeEventFilter(this);
    if (m_pReply)
        m_pReply->abort();
    // The browser and its pages go before the rest of the view, and the browser's window
    // before the frame that holds it in the view.
    delete m_pBrowser.data();
    delete m_pBrowserHost.data();
    delete m_pTextBrowser.data();
}

int CFixHtmlView::Create(const QRect& rect, QWidget* parent, int id)
{
    if (m_pBrowser || m_pTextBrowser || m_bEngineChosen)
        return 0;
    setParent(parent);
    setObjectName(QString::number(id));
    setGeometry(rect);
    if (m_bForceGecko || (GlobalResourceCtrl::UseGecko() && !m_bForceIE)
        || !HtmlEngine::IsAvailable()) {
        m_bGeckoInUse = 1;
        CreateTextBrowser();
    } else {
        m_bEngineChosen = 1;
    }
    show();
    return 1;
}

void CFixHtmlView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    AskForEngineBrowser();
}

void CFixHtmlView::AskForEngineBrowser()
{
    if (!m_bEngineChosen || m_pBrowser || m_bEngineAsked)
        return;
    QWindow* handle = window()->windowHandle();
    if (!handle || handle->isExposed()) {
        CreateEngineBrowser();
        return;
    }
    m_bEngineAsked = 1;
    m_pWaitedWindow = handle;
    handle->installEventFilter(this);
}

bool CFixHtmlView::eventFilter(QObject* watched, QEvent* event)
{
    if (m_pBrowserFrame && m_pBrowserHost) {
        if (watched == m_pBrowserHost->windowHandle() && event->type() == QEvent::MouseButtonPress)
            m_pBrowserFrame->setFocus(Qt::MouseFocusReason);
        else if (watched == m_pBrowserFrame && PassToBrowser(event))
            return true;
    }
    if (watched == m_pWaitedWindow && event->type() == QEvent::Expose
        && m_pWaitedWindow->isExposed()) {
        m_pWaitedWindow->removeEventFilter(this);
        m_pWaitedWindow = nullptr;
        // The timers run after the paint this exposure brings, and the low priority lets
        // what is already waiting go first. The OpenGL driver loads half-way through the
        // wait, which is long enough for it, so that the browser comes without it. Not
        // sooner: the first exposure comes before the start has filled the window (the
        // tree, the episodes), and the driver's load (tens of milliseconds of the window's
        // thread) would hold those back.
        const int wait = EngineWaitAfterFirstPaintMs();
        QTimer::singleShot(wait / 2, this, [this] {
            QCoreApplication::postEvent(
                this, new QEvent(LoadDriverEventType()), Qt::LowEventPriority);
        });
        QTimer::singleShot(wait, this, [this] {
            QCoreApplication::postEvent(
                this, new QEvent(CreateBrowserEventType()), Qt::LowEventPriority);
        });
    }
    return QWidget::eventFilter(watched, event);
}

bool CFixHtmlView::event(QEvent* event)
{
    if (event->type() == LoadDriverEventType()) {
        HtmlEngine::LoadOpenGLDriver();
        return true;
    }
    if (event->type() != CreateBrowserEventType())
        return QWidget::event(event);
    m_bEngineAsked = 0;
    if (!m_pBrowser)
        CreateEngineBrowser();
    return true;
}

void CFixHtmlView::CreateEngineBrowser()
{
    HtmlEngineBrowser* engine = HtmlEngine::CreateBrowser(this);
    if (!engine) {
        // The module was there but would not load: the text engine shows what was asked.
        m_bEngineChosen = 0;
        m_bGeckoInUse = 1;
        CreateTextBrowser();
        NavigateWaiting();
        return;
    }
    QWidget* browser = engine->GetWidget();
    browser->setObjectName(QString::number(IDC_HTML_BROWSER_PANE));
    if (HasChildWindows()) {
        HostBrowser(browser);
    } else {
        browser->setParent(this);
        browser->setGeometry(rect());
        browser->show();
    }
    m_pBrowser = browser;
    m_pEngineBrowser = engine;
    if (m_bAttachAsked)
        engine->AttachDefaultSite();
    if (m_nMenuID)
        engine->SetCustomMenuID(m_nMenuID);
    OnBrowserCreated();
    NavigateWaiting();
}

void CFixHtmlView::HostBrowser(QWidget* browser)
{
    // The engine's browser draws through OpenGL, and a window gets its kind of surface
    // when it is made: the first such child in a window made without one has the window
    // made again (unmapped and mapped anew, black or gone for a moment after it was
    // painted). Giving the main window that surface from the start would load the OpenGL
    // driver before its first paint and compose every paint through it. The browser has
    // a window of its own instead, with that surface from the start (a hidden OpenGL child
    // that is never drawn), set into the view as a native child window: only that window
    // ever has OpenGL, and nothing of the view's window is made again. The view stays its
    // owner.
    auto* host = new QWidget(this, Qt::Window | Qt::FramelessWindowHint);
    host->setObjectName(QStringLiteral("HtmlBrowserHost"));
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser);
    if (const QOpenGLContext* shared = QOpenGLContext::globalShareContext();
        shared && shared->isValid()) {
        auto* surface = new QOpenGLWidget(host);
        surface->setAttribute(Qt::WA_TransparentForMouseEvents);
        surface->setGeometry(0, 0, 1, 1);
        surface->hide();
    }
    host->resize(size());
    host->winId();
    QWidget* frame = QWidget::createWindowContainer(host->windowHandle(), this);
    // The keys typed into a child window of widgets reach the widget that has the focus
    // in the view's window, never one of the browser's window. So the frame takes the
    // focus there when the browser's window is clicked (and is the view's focus when the
    // view is given it), and passes the focus changes and the keys on to the browser.
    frame->setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(frame);
    frame->installEventFilter(this);
    host->windowHandle()->installEventFilter(this);
    frame->setGeometry(rect());
    frame->show();
    m_pBrowserHost = host;
    m_pBrowserFrame = frame;
}

bool CFixHtmlView::PassToBrowser(QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
        break;
    default:
        return false;
    }
    if (!m_pBrowser)
        return false;
    QWidget* target = m_pBrowser->focusProxy() ? m_pBrowser->focusProxy() : m_pBrowser.data();
    QCoreApplication::sendEvent(target, event);
    // The frame keeps its own focus state.
    return event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut;
}

void CFixHtmlView::NavigateWaiting()
{
    if (std::exchange(m_bNavigationWaits, 0))
        Navigate(std::exchange(m_sWaitingUrl, {}), 0, QString(),
            std::exchange(m_sWaitingHeaders, {}), std::exchange(m_aWaitingPostData, {}));
}

void CFixHtmlView::OnBrowserCreated() { }

void CFixHtmlView::CreateTextBrowser()
{
    auto* browser = new HtmlTextView(this, this);
    browser->setObjectName(QString::number(IDC_HTML_BROWSER_PANE));
    browser->setGeometry(rect());
    connect(browser, &QTextBrowser::anchorClicked, this,
        [this](const QUrl& url) { NavigateFromPage(url); });
    connect(browser, &QTextBrowser::highlighted, this,
        [this](const QUrl& url) { OnStatusTextChange(url.toString()); });
    m_pNetwork = new QNetworkAccessManager(this);
    browser->show();
    m_pTextBrowser = browser;
}

QWidget* CFixHtmlView::GetBrowser() const
{
    return m_pBrowser;
}

HtmlEngineBrowser* CFixHtmlView::GetEngineBrowser() const
{
    return m_pBrowser ? m_pEngineBrowser : nullptr;
}

QTextBrowser* CFixHtmlView::GetTextBrowser() const
{
    return m_pTextBrowser;
}

void CFixHtmlView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_pBrowserFrame)
        m_pBrowserFrame->setGeometry(rect());
    else if (m_pBrowser)
        m_pBrowser->setGeometry(rect());
    if (m_pTextBrowser)
        m_pTextBrowser->setGeometry(rect());
}

void CFixHtmlView::Navigate(const QString& url, int flags, const QString& targetFrame,
    const QString& headers, const QByteArray& postData)
{
    Q_UNUSED(flags);
    Q_UNUSED(targetFrame);
    const QUrl address(url);
    if (HtmlEngineBrowser* engine = GetEngineBrowser()) {
        engine->Load(address, ParseHeaderLines(headers), postData);
        return;
    }
    if (m_bEngineChosen) {
        // Only the last page asked for is worth loading.
        m_bNavigationWaits = 1;
        m_sWaitingUrl = url;
        m_sWaitingHeaders = headers;
        m_aWaitingPostData = postData;
        m_bLoading = 1;
        return;
    }
    if (!m_pTextBrowser)
        return;
    int cancel = 0;
    OnBeforeNavigate2(url, 0, QString(), postData, headers, &cancel);
    if (!cancel)
        NavigateText(address, headers, postData);
}

void CFixHtmlView::NavigateFromPage(const QUrl& url)
{
    int cancel = 0;
    OnBeforeNavigate2(url.toString(), HTML_NAV_FROM_PAGE | HTML_NAV_LINK_CLICKED, QString(),
        QByteArray(), QString(), &cancel);
    if (!cancel)
        NavigateText(url, QString(), QByteArray());
}

void CFixHtmlView::NavigateText(const QUrl& url, const QString& headers, const QByteArray& postData)
{
    if (m_pReply) {
        m_pReply->abort();
        m_pReply = nullptr;
    }
    if (IsWebScheme(url)) {
        QNetworkRequest request(url);
        for (const auto& header : ParseHeaderLines(headers))
            request.setRawHeader(header.first, header.second);
        m_bLoading = 1;
        QNetworkReply* reply
            = postData.isEmpty() ? m_pNetwork->get(request) : m_pNetwork->post(request, postData);
        m_pReply = reply;
        connect(reply, &QNetworkReply::finished, this, [this, reply] { OnTextReply(reply); });
        return;
    }
    // A page file written anew under the same name is read again: given its own address,
    // the text browser would only move to the anchor.
    const QUrl shown = m_pTextBrowser->source();
    if (shown.isValid()
        && shown.adjusted(QUrl::RemoveFragment) == url.adjusted(QUrl::RemoveFragment)) {
        m_pTextBrowser->reload();
        if (url.hasFragment())
            m_pTextBrowser->scrollToAnchor(url.fragment());
    } else {
        m_pTextBrowser->setSource(url);
    }
    OnLoadFinished(!m_pTextBrowser->document()->isEmpty());
}

void CFixHtmlView::OnTextReply(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply != m_pReply)
        return;
    m_pReply = nullptr;
    if (reply->error() != QNetworkReply::NoError) {
        m_pTextBrowser->setProperty("lumvioLocation", reply->url());
        OnLoadFinished(false);
        return;
    }
    m_pTextBrowser->setHtml(HtmlTextView::ReadablePage(reply->readAll()));
    m_pTextBrowser->setProperty("lumvioLocation", reply->url());
    OnLoadFinished(true);
}

void CFixHtmlView::OnLoadFinished(bool ok)
{
    m_bLoading = 0;
    const QString url = GetLocationURL();
    if (ok) {
        OnNavigateComplete2(url);
        return;
    }
    int cancel = 0;
    OnNavigateError(url, QString(), &cancel);
}

int CFixHtmlView::LoadFromResource(const QString& resourceName)
{
    if (!m_bEngineChosen && !m_pTextBrowser)
        return 0;
    Navigate(QStringLiteral("qrc:/") + resourceName);
    return 1;
}

int CFixHtmlView::LoadFromResource(unsigned resourceId)
{
    return LoadFromResource(QString::number(resourceId));
}

QString CFixHtmlView::GetFullName() const
{
    if (!m_bEngineChosen && !m_pTextBrowser)
        return QString();
    return QCoreApplication::applicationFilePath();
}

QString CFixHtmlView::GetType() const
{
    if (!m_bEngineChosen && !m_pTextBrowser)
        return QString();
    return QStringLiteral("HTML Document");
}

QString CFixHtmlView::GetLocationName() const
{
    if (HtmlEngineBrowser* engine = GetEngineBrowser())
        return engine->GetTitle();
    if (m_pTextBrowser)
        return m_pTextBrowser->documentTitle();
    return QString();
}

QString CFixHtmlView::GetLocationURL() const
{
    if (HtmlEngineBrowser* engine = GetEngineBrowser())
        return engine->GetUrl().toString();
    if (m_pTextBrowser) {
        const QVariant location = m_pTextBrowser->property("lumvioLocation");
        if (location.isValid() && m_pTextBrowser->source().isEmpty())
            return location.toUrl().toString();
        return m_pTextBrowser->source().toString();
    }
    return QString();
}

void CFixHtmlView::OnInitialUpdate()
{
    if (m_bInitialUpdateDone)
        return;
    SetClientSide();
    m_bInitialUpdateDone = 1;
}

void CFixHtmlView::SetClientSide()
{
    if (HtmlEngineBrowser* engine = GetEngineBrowser())
        engine->AttachDefaultSite();
    else
        m_bAttachAsked = 1;
}

void CFixHtmlView::SetCustomContextMenu(int menuId)
{
    m_nMenuID = menuId;
    if (HtmlEngineBrowser* engine = GetEngineBrowser())
        engine->SetCustomMenuID(menuId);
}

void CFixHtmlView::OnNewWindow2(int* cancel)
{
    if (cancel && m_bBlockNewWindowsWhileLoading && m_bLoading)
        *cancel = 1;
}

int CFixHtmlView::ShowContextMenu(int menuKind, const QPoint& screenPoint)
{
    Q_UNUSED(menuKind);
    Q_UNUSED(screenPoint);
    return 0;
}

void CFixHtmlView::OnBeforeNavigate2(const QString& url, int flags, const QString& targetFrame,
    const QByteArray& postData, const QString& headers, int* cancel)
{
    Q_UNUSED(targetFrame);
    Q_UNUSED(postData);
    Q_UNUSED(headers);
    if (cancel && (flags & HTML_NAV_FROM_PAGE) && !IsPageReachableScheme(QUrl(url)))
        *cancel = 1;
}

void CFixHtmlView::OnNavigateComplete2(const QString& url)
{
    Q_UNUSED(url);
}

void CFixHtmlView::OnNavigateError(const QString& url, const QString& targetFrame, int* cancel)
{
    Q_UNUSED(url);
    Q_UNUSED(targetFrame);
    Q_UNUSED(cancel);
}

void CFixHtmlView::OnStatusTextChange(const QString& text)
{
    Q_UNUSED(text);
}

void CFixHtmlView::OpenNewWindowAddress(const QUrl& url)
{
    int cancel = 0;
    OnBeforeNavigate2(url.toString(), HTML_NAV_FROM_PAGE, QStringLiteral("_blank"), QByteArray(),
        QString(), &cancel);
    if (cancel || !IsWebScheme(url) || !url.isValid())
        return;
    QDesktopServices::openUrl(url);
}
