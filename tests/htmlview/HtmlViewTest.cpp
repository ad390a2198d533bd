#include "HtmlHostSite.h"
#include "common/ScriptedHttpServer.h"
#include "controls/CFixHtmlView.h"
#include "controls/CHtmlCtrl.h"
#include "controls/ControlsConstants.h"
#include "controls/HtmlEngineBrowser.h"
#include "framework/GlobalResourceCtrl.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QOpenGLContext>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QWebEngineView>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>

// The web engine frees some of its own objects with a size other than they were made
// with; that is the engine's business, not a fault of ours.
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

namespace {

// The web engine wants shared graphics contexts decided before the application object.
const bool g_bSharedContexts = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

constexpr int LoadWaitMs = 60000;

// Serves a few pages by path; everything else is 404.
QHash<QByteArray, QByteArray> Pages()
{
    const QByteArray fullLink = " style=\"display:block;width:600px;height:400px\"";
    return {
        { "/plain", "<html><head><title>Plain</title></head><body>plain</body></html>" },
        { "/script",
            "<html><head><title>Original</title></head><body>"
            "<script>document.title='Changed';location.href='/other';</script></body></html>" },
        { "/link",
            "<html><body style=\"margin:0\"><a href=\"/next\"" + fullLink
                + ">next</a></body></html>" },
        { "/filelink",
            "<html><body style=\"margin:0\"><a href=\"file:///etc/hostname\"" + fullLink
                + ">file</a></body></html>" },
        { "/blank",
            "<html><body style=\"margin:0\"><a href=\"/popup\" target=\"_blank\"" + fullLink
                + ">popup</a></body></html>" },
        { "/next", "<html><head><title>Next</title></head><body>next</body></html>" },
        { "/popup", "<html><body>popup</body></html>" },
    };
}

// Records what the view reports, and can cancel navigations to addresses containing a
// given text.
class RecordingView : public CFixHtmlView {
public:
    struct Navigation {
        QString url;
        int flags;
        QString frame;
    };

    void OnBeforeNavigate2(const QString& url, int flags, const QString& targetFrame,
        const QByteArray& postData, const QString& headers, int* cancel) override
    {
        m_aNavigations.append({ url, flags, targetFrame });
        CFixHtmlView::OnBeforeNavigate2(url, flags, targetFrame, postData, headers, cancel);
        if (!m_sCancel.isEmpty() && url.contains(m_sCancel))
            *cancel = 1;
    }
    void OnNavigateComplete2(const QString& url) override { m_aCompleted.append(url); }
    void OnNavigateError(const QString& url, const QString&, int*) override
    {
        m_aErrors.append(url);
    }
    int ShowContextMenu(int, const QPoint&) override
    {
        ++m_nContextAsked;
        return 1;
    }

    bool WaitForLoads(qsizetype count)
    {
        return QTest::qWaitFor(
            [&] { return m_aCompleted.size() + m_aErrors.size() >= count; }, LoadWaitMs);
    }

    QList<Navigation> m_aNavigations;
    QStringList m_aCompleted;
    QStringList m_aErrors;
    QString m_sCancel;
    int m_nContextAsked = 0;
};

// The web engine's browser of the view and its page (the host site).
QWebEngineView* EngineView(const CFixHtmlView& view)
{
    return qobject_cast<QWebEngineView*>(view.GetBrowser());
}

HtmlHostSite* HostSite(const CFixHtmlView& view)
{
    auto* engine = qobject_cast<HtmlEngineView*>(view.GetBrowser());
    return engine ? engine->GetHostSite() : nullptr;
}

// Calls back on each paint of a widget.
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget* widget, std::function<void()> onPaint)
        : m_onPaint(std::move(onPaint))
    {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            m_onPaint();
        return false;
    }
    std::function<void()> m_onPaint;
};

// Stands in for the desktop's browser: records the addresses handed to it.
class DesktopBrowser : public QObject {
    Q_OBJECT
public:
    DesktopBrowser()
    {
        QDesktopServices::setUrlHandler("http", this, "Open");
        QDesktopServices::setUrlHandler("https", this, "Open");
    }
    ~DesktopBrowser() override
    {
        QDesktopServices::unsetUrlHandler("http");
        QDesktopServices::unsetUrlHandler("https");
    }
    QList<QUrl> m_aOpened;

public slots:
    void Open(const QUrl& url) { m_aOpened.append(url); }
};

class HtmlView : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QHash<QByteArray, QByteArray> pages = Pages();
        m_server.SetHandler([pages](const ScriptedHttpServer::Request& request) {
            if (!pages.contains(request.Path()))
                return ScriptedHttpServer::Response(404);
            ScriptedHttpServer::Response response(200);
            response.Header("Content-Type", "text/html; charset=utf-8");
            response.m_aBody = pages.value(request.Path());
            return response;
        });
        ASSERT_TRUE(m_server.Start());
        m_window.resize(640, 480);
        m_window.show();
        // The views of a painted window make their browser as they are shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
        GlobalResourceCtrl::SetUseGecko(0);
    }

    bool Requested(const QByteArray& path) const
    {
        for (const ScriptedHttpServer::Request& request : m_server.Requests()) {
            if (request.Path() == path)
                return true;
        }
        return false;
    }

    // Creates the view over the whole window and loads the page.
    void Open(RecordingView& view, const QByteArray& path)
    {
        ASSERT_EQ(view.Create(QRect(0, 0, 640, 480), &m_window, 4242), 1);
        view.OnInitialUpdate();
        view.Navigate(m_server.Url(QString::fromLatin1(path)));
        ASSERT_TRUE(view.WaitForLoads(1));
    }

    void ClickMiddle(RecordingView& view)
    {
        QWidget* surface = view.GetBrowser()->focusProxy();
        ASSERT_NE(surface, nullptr);
        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(100, 100));
    }

    ScriptedHttpServer m_server;
    QWidget m_window;
};

TEST_F(HtmlView, EngineChoice_FollowsTheSettingAndTheFlags)
{
    const struct {
        int useGecko;
        int forceIE;
        int forceGecko;
        int geckoInUse;
    } cases[] = {
        { 0, 0, 0, 0 },
        { 1, 0, 0, 1 },
        { 1, 1, 0, 0 },
        { 0, 0, 1, 1 },
        { 1, 1, 1, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.useGecko << c.forceIE << c.forceGecko);
        GlobalResourceCtrl::SetUseGecko(c.useGecko);
        CFixHtmlView view;
        view.m_bForceIE = c.forceIE;
        view.m_bForceGecko = c.forceGecko;
        ASSERT_EQ(view.Create(QRect(0, 0, 200, 100), &m_window, 4242), 1);
        EXPECT_EQ(view.m_bGeckoInUse, c.geckoInUse);
        EXPECT_EQ(view.GetBrowser() == nullptr, c.geckoInUse == 1);
        EXPECT_EQ(view.GetTextBrowser() == nullptr, c.geckoInUse == 0);
        EXPECT_EQ(view.objectName(), "4242");
        EXPECT_EQ(view.parentWidget(), &m_window);
    }
}

TEST_F(HtmlView, PageScript_ChangesNothing)
{
    RecordingView view;
    Open(view, "/script");
    EXPECT_TRUE(view.m_aErrors.isEmpty());
    EXPECT_EQ(view.GetLocationName(), "Original");
    EXPECT_TRUE(view.GetLocationURL().endsWith("/script"));
    EXPECT_FALSE(Requested("/other"));
}

TEST_F(HtmlView, NavigateHeadersAndPostData_ReachTheServer_BothEngines)
{
    for (const int gecko : { 0, 1 }) {
        SCOPED_TRACE(gecko);
        m_server.ClearRequests();
        RecordingView view;
        view.m_bForceGecko = gecko;
        ASSERT_EQ(view.Create(QRect(0, 0, 640, 480), &m_window, 4242), 1);
        view.Navigate(
            m_server.Url("/plain"), 0, QString(), "X-Lumvio-Test: yes\r\nX-Second: 2\r\n");
        ASSERT_TRUE(view.WaitForLoads(1));
        view.Navigate(m_server.Url("/next"), 0, QString(), QString(), "field=value");
        ASSERT_TRUE(view.WaitForLoads(2));
        const QList<ScriptedHttpServer::Request> requests = m_server.Requests();
        ASSERT_GE(requests.size(), 2);
        EXPECT_EQ(requests[0].Header("X-Lumvio-Test"), "yes");
        EXPECT_EQ(requests[0].Header("X-Second"), "2");
        EXPECT_EQ(requests[0].m_aMethod, "GET");
        bool posted = false;
        for (const auto& request : requests)
            posted = posted || (request.Path() == "/next" && request.m_aMethod == "POST");
        EXPECT_TRUE(posted);
        EXPECT_EQ(view.GetLocationName(), "Next");
        EXPECT_EQ(view.m_aCompleted.size(), 2);
    }
}

TEST_F(HtmlView, LinkClick_ReachesOnBeforeNavigate2_CancelHolds)
{
    RecordingView view;
    Open(view, "/link");
    view.m_aNavigations.clear();
    view.m_sCancel = "/next";
    ClickMiddle(view);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.m_aNavigations.isEmpty(); }, LoadWaitMs));
    EXPECT_TRUE(view.m_aNavigations[0].url.endsWith("/next"));
    EXPECT_EQ(view.m_aNavigations[0].flags, HTML_NAV_FROM_PAGE | HTML_NAV_LINK_CLICKED);
    EXPECT_TRUE(view.GetLocationURL().endsWith("/link"));
    EXPECT_FALSE(Requested("/next"));

    view.m_sCancel.clear();
    ClickMiddle(view);
    ASSERT_TRUE(view.WaitForLoads(2));
    EXPECT_TRUE(view.GetLocationURL().endsWith("/next"));
    EXPECT_TRUE(Requested("/next"));
    // The refused navigation was no error.
    EXPECT_TRUE(view.m_aErrors.isEmpty());
}

TEST_F(HtmlView, FileAddressFromAPage_IsRefused)
{
    RecordingView view;
    Open(view, "/filelink");
    ClickMiddle(view);
    // Whether the engine stops it itself or asks first, no file page ever loads.
    view.Navigate(m_server.Url("/plain"));
    ASSERT_TRUE(view.WaitForLoads(2));
    for (const QString& url : view.m_aCompleted + view.m_aErrors)
        EXPECT_FALSE(url.startsWith("file:")) << url.toStdString();

    // The view's own rule: pages reach http, https and qrc only; the program may go anywhere.
    const struct {
        const char* url;
        int flags;
        int cancelled;
    } cases[] = {
        { "file:///etc/hostname", HTML_NAV_FROM_PAGE, 1 },
        { "data:text/html,x", HTML_NAV_FROM_PAGE, 1 },
        { "javascript:alert(1)", HTML_NAV_FROM_PAGE, 1 },
        { "http://127.0.0.1/a", HTML_NAV_FROM_PAGE, 0 },
        { "HTTPS://127.0.0.1/a", HTML_NAV_FROM_PAGE, 0 },
        { "qrc:/help/index.html", HTML_NAV_FROM_PAGE, 0 },
        { "file:///tmp/page.html", 0, 0 },
    };
    for (const auto& c : cases) {
        int cancel = 0;
        view.CFixHtmlView::OnBeforeNavigate2(c.url, c.flags, QString(), {}, QString(), &cancel);
        EXPECT_EQ(cancel, c.cancelled) << c.url;
    }

    // The text browser asks on every link as well.
    RecordingView text;
    text.m_bForceGecko = 1;
    ASSERT_EQ(text.Create(QRect(0, 0, 640, 480), &m_window, 4243), 1);
    text.Navigate(m_server.Url("/filelink"));
    ASSERT_TRUE(text.WaitForLoads(1));
    emit text.GetTextBrowser()->anchorClicked(QUrl("file:///etc/hostname"));
    EXPECT_TRUE(text.GetLocationURL().endsWith("/filelink"));
    EXPECT_EQ(text.m_aNavigations.last().flags, HTML_NAV_FROM_PAGE | HTML_NAV_LINK_CLICKED);
    emit text.GetTextBrowser()->anchorClicked(QUrl(m_server.Url("/next")));
    ASSERT_TRUE(text.WaitForLoads(2));
    EXPECT_EQ(text.GetLocationName(), "Next");
}

TEST_F(HtmlView, NewWindow_RefusedWhileLoading_HandedToTheDesktopAfter)
{
    DesktopBrowser desktop;
    RecordingView view;
    Open(view, "/blank");
    HtmlHostSite* site = HostSite(view);
    ASSERT_NE(site, nullptr);

    view.SetLoading(1);
    EXPECT_EQ(site->createWindow(QWebEnginePage::WebBrowserTab), nullptr);
    view.m_bBlockNewWindowsWhileLoading = 0;
    QWebEnginePage* allowed = site->createWindow(QWebEnginePage::WebBrowserTab);
    EXPECT_NE(allowed, nullptr);
    delete allowed;
    view.m_bBlockNewWindowsWhileLoading = 1;
    view.SetLoading(0);

    // A link asking for a new window on the loaded page: asked about with "_blank", then
    // opened outside; no window of the program opens.
    view.m_aNavigations.clear();
    ClickMiddle(view);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.m_aOpened.isEmpty(); }, LoadWaitMs));
    EXPECT_TRUE(desktop.m_aOpened[0].toString().endsWith("/popup"));
    ASSERT_FALSE(view.m_aNavigations.isEmpty());
    EXPECT_EQ(view.m_aNavigations.last().frame, "_blank");
    EXPECT_TRUE(view.GetLocationURL().endsWith("/blank"));

    // Cancelled in OnBeforeNavigate2, the address goes nowhere.
    view.m_sCancel = "/popup";
    view.OpenNewWindowAddress(QUrl(m_server.Url("/popup")));
    view.OpenNewWindowAddress(QUrl("ftp://127.0.0.1/file"));
    view.m_sCancel.clear();
    view.OpenNewWindowAddress(QUrl("mailto:someone@example.invalid"));
    EXPECT_EQ(desktop.m_aOpened.size(), 1);
}

TEST_F(HtmlView, InitialUpdateTwice_AttachesOnce_ContextMenuAskedOnceAttached)
{
    RecordingView view;
    ASSERT_EQ(view.Create(QRect(0, 0, 640, 480), &m_window, 4242), 1);
    EXPECT_EQ(HostSite(view)->IsAttached(), 0);
    view.OnInitialUpdate();
    view.Navigate(m_server.Url("/plain"));
    ASSERT_TRUE(view.WaitForLoads(1));
    QWebEnginePage* page = EngineView(view)->page();
    view.OnInitialUpdate();
    EXPECT_EQ(HostSite(view)->m_nAttachCount, 1);
    EXPECT_EQ(EngineView(view)->page(), page);
    EXPECT_EQ(view.GetLocationName(), "Plain");

    // A right click on the page asks the view, which takes the menu over.
    QTest::mouseClick(view.GetBrowser()->focusProxy(), Qt::RightButton, {}, QPoint(20, 20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.m_nContextAsked > 0; }, LoadWaitMs));
    EXPECT_EQ(view.m_nContextAsked, 1);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(HtmlView, CreateFromStatic_TakesThePlaceholdersPlaceAndId)
{
    QWidget dialog;
    auto* placeholder = new QLabel(&dialog);
    placeholder->setObjectName("1234");
    placeholder->setGeometry(10, 20, 300, 200);
    CHtmlCtrl control;
    EXPECT_EQ(control.CreateFromStatic(999, &dialog), 0);
    ASSERT_EQ(control.CreateFromStatic(1234, &dialog), 1);
    EXPECT_EQ(control.geometry(), QRect(10, 20, 300, 200));
    EXPECT_EQ(control.objectName(), "1234");
    EXPECT_EQ(dialog.findChildren<QLabel*>().size(), 0);
    dialog.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return control.GetBrowser() != nullptr; }, LoadWaitMs));
}

TEST_F(
    HtmlView, EngineBrowser_InAWindowOfItsOwn_TheViewsWindowStaysWithoutOpenGLAndIsNeverMadeAgain)
{
    // The engine draws through OpenGL: had the view's window that surface from the start,
    // the driver would load before its first paint; had it not, the browser's arrival
    // would make the painted window again (black or gone for a moment on the screen).
    // Windows inside windows need a real display: scripts/xvfb-tests.sh runs this on one.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X server's child windows";
    QWidget window;
    window.resize(640, 480);
    RecordingView view;
    ASSERT_EQ(view.Create(QRect(0, 0, 640, 480), &window, 4244), 1);
    view.Navigate(m_server.Url("/plain"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPointer<QWindow> handle = window.windowHandle();
    const WId id = window.winId();
    EXPECT_EQ(handle->surfaceType(), QSurface::RasterSurface);
    ASSERT_TRUE(view.WaitForLoads(1));
    ASSERT_NE(view.GetBrowser(), nullptr);
    QTest::qWait(200);
    EXPECT_EQ(window.windowHandle(), handle.data());
    EXPECT_EQ(window.winId(), id);
    EXPECT_EQ(window.windowHandle()->surfaceType(), QSurface::RasterSurface);
    // The browser's window is shown inside the view, where the view is.
    QWidget* own = view.GetBrowser()->window();
    ASSERT_NE(own, &window);
    ASSERT_NE(own->windowHandle(), nullptr);
    EXPECT_NE(own->windowHandle()->parent(), nullptr);
    EXPECT_TRUE(view.GetBrowser()->isVisible());
    EXPECT_EQ(view.GetBrowser()->size(), view.size());
    EXPECT_EQ(view.GetBrowser()->mapToGlobal(QPoint(0, 0)), view.mapToGlobal(QPoint(0, 0)));
    view.resize(500, 300);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.GetBrowser()->size() == QSize(500, 300); }));
}

TEST_F(HtmlView, DisplayWithoutOpenGL_PagesShowInTheTextEngine_TheWindowPaints)
{
    // The engine's browser draws through OpenGL, and a window holding it on a display that
    // gives none fails at its first paint. scripts/xvfb-tests.sh runs this on the X server
    // with the toolkit's OpenGL turned off (QT_XCB_GL_INTEGRATION=none).
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs a display";
    {
        QOpenGLContext probe;
        if (probe.create())
            GTEST_SKIP() << "this display gives OpenGL";
    }
    QWidget window;
    window.resize(640, 480);
    RecordingView view;
    ASSERT_EQ(view.Create(QRect(0, 0, 640, 480), &window, 4245), 1);
    view.OnInitialUpdate();
    view.Navigate(m_server.Url("/plain"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(view.WaitForLoads(1));
    EXPECT_EQ(view.GetBrowser(), nullptr);
    ASSERT_NE(view.GetTextBrowser(), nullptr);
    EXPECT_EQ(view.GetLocationName(), "Plain");
    EXPECT_EQ(view.m_aErrors, QStringList());
    EXPECT_FALSE(HtmlEngine::IsAvailable());
    // Painted again with the page in it.
    window.repaint();
    QTest::qWait(200);
    EXPECT_TRUE(view.GetTextBrowser()->isVisible());
}

TEST_F(HtmlView, EngineBrowser_NotBeforeTheWindowsFirstPaint_WaitingNavigationDoneAfter)
{
    // Shown with its window: the browser comes right after the window's first paint, and
    // the page asked for before it comes with everything the request carried.
    {
        QWidget window;
        window.resize(640, 480);
        RecordingView view;
        ASSERT_EQ(view.Create(QRect(0, 0, 640, 480), &window, 4242), 1);
        view.OnInitialUpdate();
        view.SetCustomContextMenu(77);
        view.Navigate(m_server.Url("/plain"));
        view.Navigate(m_server.Url("/next"), 0, QString(), "X-Lumvio-Test: yes\r\n", "a=b");
        EXPECT_EQ(view.IsLoading(), 1);
        int paints = 0;
        bool browserAtFirstPaint = false;
        PaintWatch watch(&window, [&] {
            if (paints++ == 0)
                browserAtFirstPaint = view.GetBrowser() != nullptr;
        });
        window.show();
        ASSERT_TRUE(view.WaitForLoads(1));
        EXPECT_GT(paints, 0);
        EXPECT_FALSE(browserAtFirstPaint);
        EXPECT_EQ(view.GetLocationName(), "Next");
        EXPECT_FALSE(Requested("/plain"));
        bool posted = false;
        for (const auto& request : m_server.Requests())
            posted = posted
                || (request.Path() == "/next" && request.m_aMethod == "POST"
                    && request.Header("X-Lumvio-Test") == "yes");
        EXPECT_TRUE(posted);
        EXPECT_EQ(HostSite(view)->m_nAttachCount, 1);
        EXPECT_EQ(HostSite(view)->m_nCustomMenuID, 77);
    }

    // On a tab that is not shown, in a window already painted: nothing until the tab
    // shows, then the browser at once.
    auto* tab = new QWidget(&m_window);
    tab->setGeometry(0, 0, 640, 480);
    tab->hide();
    RecordingView view;
    ASSERT_EQ(view.Create(QRect(0, 0, 640, 480), tab, 4243), 1);
    view.Navigate(m_server.Url("/plain"));
    m_window.update();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.GetBrowser(), nullptr);
    tab->show();
    EXPECT_NE(view.GetBrowser(), nullptr);
    ASSERT_TRUE(view.WaitForLoads(1));
    EXPECT_EQ(view.GetLocationName(), "Plain");
}

TEST_F(HtmlView, EngineModuleMissingOrBroken_TextEngineShowsThePage)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString broken = folder.filePath(QString::fromLatin1(HtmlEngine::ModuleFileName));
    QFile junk(broken);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a library");
    junk.close();
    const struct {
        const char* name;
        QString path;
        // A module that is there is tried only when the first browser is made.
        bool availableBefore;
    } cases[] = {
        { "missing", folder.filePath(QStringLiteral("none/libLumvioWeb.so")), false },
        { "broken", broken, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HtmlEngine::SetModulePath(c.path);
        EXPECT_EQ(HtmlEngine::IsAvailable(), c.availableBefore);
        {
            // On a tab not shown yet, so that the page asked for waits for the browser;
            // a browser that cannot be made hands it to the text engine.
            QWidget tab(&m_window);
            tab.setGeometry(0, 0, 640, 480);
            tab.hide();
            RecordingView view;
            ASSERT_EQ(view.Create(QRect(0, 0, 640, 480), &tab, 4242), 1);
            view.OnInitialUpdate();
            view.Navigate(m_server.Url("/plain"));
            tab.show();
            ASSERT_TRUE(view.WaitForLoads(1));
            EXPECT_EQ(view.m_bGeckoInUse, 1);
            EXPECT_EQ(view.GetBrowser(), nullptr);
            ASSERT_NE(view.GetTextBrowser(), nullptr);
            EXPECT_EQ(view.GetLocationName(), "Plain");
            EXPECT_EQ(view.m_aErrors, QStringList());
        }
        EXPECT_FALSE(HtmlEngine::IsAvailable());
    }
    HtmlEngine::SetModulePath(QString());
    EXPECT_TRUE(HtmlEngine::IsAvailable());
    RecordingView view;
    Open(view, "/plain");
    EXPECT_NE(view.GetEngineBrowser(), nullptr);
    EXPECT_EQ(view.GetLocationName(), "Plain");
}

} // namespace

#include "HtmlViewTest.moc"
