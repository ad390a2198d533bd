#include "HomeTestSupport.h"

#include "common/ScriptedHttpServer.h"
#include "controls/ControlsConstants.h"
#include "controls/HtmlEngineBrowser.h"
#include "home/CLumvioHomeTab.h"
#include "home/CLumvioHomeTabHTMLView.h"
#include "home/HomePageScheme.h"
#include "home/PostContentPanel.h"
#include "player/widgets/LumvioPositionSeekerWnd.h"
#include "shell/LumvioFrameManager.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QMutex>
#include <QTest>
#include <QTextBrowser>

#include <iostream>

#include <unistd.h>

// The web engine frees some of its own objects with a size other than they were made
// with; that is the engine's business, not a fault of ours.
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

namespace {

// The web engine wants shared contexts and the pages' scheme before the application.
const bool g_bEngineReady = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    HomePageScheme::Register();
    return true;
}();

constexpr int LoadWaitMs = 60000;
constexpr int RowHeight = 40;

// The view as it is, recording what reaches its navigation handling.
class RecordingHomeView : public CLumvioHomeTabHTMLView {
public:
    RecordingHomeView()
        : CLumvioHomeTabHTMLView(nullptr)
    {
    }
    void OnBeforeNavigate2(const QString& url, int flags, const QString& frame,
        const QByteArray& post, const QString& headers, int* cancel) override
    {
        m_aSeen.append({ url, flags });
        CLumvioHomeTabHTMLView::OnBeforeNavigate2(url, flags, frame, post, headers, cancel);
    }
    void OnStatusTextChange(const QString& text) override
    {
        m_aHovered.append(text);
        CLumvioHomeTabHTMLView::OnStatusTextChange(text);
    }
    QList<std::pair<QString, int>> m_aSeen;
    QStringList m_aHovered;
};

class RecordingPostPanel : public PostContentPanel {
public:
    void OnStatusTextChange(const QString& text) override
    {
        m_aHovered.append(text);
        PostContentPanel::OnStatusTextChange(text);
    }
    QStringList m_aHovered;
};

QVariant RunScript(HtmlEngineBrowser* browser, const QString& script)
{
    QVariant result;
    bool done = false;
    browser->RunScript(script, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return done; }, LoadWaitMs));
    return result;
}

} // namespace

class HomeViewTest : public HomePageTest {
protected:
    void SetUp() override
    {
        HomePageTest::SetUp();
        ASSERT_TRUE(m_server.Start());
        m_server.SetHandler([this](const ScriptedHttpServer::Request& request) {
            {
                QMutexLocker locker(&m_mutex);
                m_aRequested.append(QString::fromUtf8(request.Path()));
            }
            ScriptedHttpServer::Response response(200);
            if (request.Path().endsWith(".png")) {
                response.m_aBody = PngBytes(Qt::blue);
                response.Header("Content-Type", "image/png");
            } else {
                response.m_aBody = "<html><body>remote</body></html>";
                response.Header("Content-Type", "text/html");
            }
            return response;
        });
    }
    void TearDown() override
    {
        m_server.Stop();
        HomePageTest::TearDown();
    }
    static QByteArray PngBytes(Qt::GlobalColor colour)
    {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
    QStringList Requested() const
    {
        QMutexLocker locker(&m_mutex);
        return m_aRequested;
    }
    void WriteFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    bool LoadOwnPage(CFixHtmlView* view, const QString& path)
    {
        view->Navigate(HomePageScheme::UrlOfFile(path).toString());
        return PumpUntil(
            [&] {
                return !view->IsLoading()
                    && view->GetLocationURL().endsWith(QFileInfo(path).fileName());
            },
            LoadWaitMs);
    }
    // A point inside the element with that id, near its left end.
    static QPoint PointOf(CFixHtmlView* view, const QString& id)
    {
        const QStringList centre = RunScript(view->GetEngineBrowser(),
            QStringLiteral("(function() { var r = document.getElementById('%1')"
                           ".getBoundingClientRect(); return (r.left + 10) + ',' + "
                           "(r.top + r.height / 2); })()")
                .arg(id))
                                       .toString()
                                       .split(u',');
        EXPECT_EQ(centre.size(), 2);
        return centre.size() == 2 ? QPoint(int(centre[0].toDouble()), int(centre[1].toDouble()))
                                  : QPoint();
    }
    // Clicks the middle of the element with that id.
    void Click(CFixHtmlView* view, const QString& id)
    {
        QWidget* target = view->GetBrowser()->focusProxy();
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, PointOf(view, id));
    }
    // Moves the mouse onto the element with that id, as the user hovers a link.
    void Hover(CFixHtmlView* view, const QString& id)
    {
        QWidget* target = view->GetBrowser()->focusProxy();
        ASSERT_NE(target, nullptr);
        QTest::mouseMove(target, PointOf(view, id));
    }

    ScriptedHttpServer m_server;
    mutable QMutex m_mutex;
    QStringList m_aRequested;
    DesktopCatcher m_catcher;
};

TEST_F(HomeViewTest, OwnPages_LinksFormsAndWhatNeverLoads)
{
    const QString tmp = TmpFolder();
    WriteFile(tmp + QStringLiteral("/fixture.css"), "body { background-color: rgb(1, 2, 3); }");
    WriteFile(tmp + QStringLiteral("/local.png"), PngBytes(Qt::red));
    const QString remote = m_server.Url(QStringLiteral("/"));
    const QString row = QStringLiteral("style='display:block;height:%1px;margin:0'").arg(RowHeight);
    const QString page = QStringLiteral(
        "<html><head><link rel=stylesheet href='fixture.css'></head>"
        "<body style='margin:0'>"
        "<a id=command %2 href='SHOWHOME:Abc%20d'>command</a>"
        "<form %2 action='search:' method='get'><input type=hidden name=query value='a b&amp;c+'>"
        "<input id=submit type=submit value=Go style='height:%3px;width:200px'></form>"
        "<a id=web %2 href='%1page.html'>web</a>"
        "<a id=secure %2 href='https://127.0.0.1:1/secure.html'>secure</a>"
        "<a id=file %2 href='file:///etc/hostname'>file</a>"
        "<a id=broken %2 href='http://127.0.0.1:99999x/'>broken</a>"
        "<img src='local.png'><img src='%1remote.png'>"
        "<span id='box'>old</span><div style='height:3000px'></div>"
        "</body></html>")
                             .arg(remote, row)
                             .arg(RowHeight);
    WriteFile(tmp + QStringLiteral("/fixture.html"), page.toUtf8());

    RecordingHomeView view;
    ASSERT_TRUE(view.Create(QRect(0, 0, 800, 600), nullptr, 1105));
    view.show();
    ASSERT_TRUE(LoadOwnPage(&view, tmp + QStringLiteral("/fixture.html")));
    HtmlEngineBrowser* browser = view.GetEngineBrowser();

    // Style sheet, the page's own image and the web image came.
    EXPECT_EQ(RunScript(browser, QStringLiteral("getComputedStyle(document.body).backgroundColor")),
        QStringLiteral("rgb(1, 2, 3)"));
    for (int image : { 0, 1 })
        EXPECT_TRUE(PumpUntil(
            [&] {
                return RunScript(
                           browser, QStringLiteral("document.images[%1].naturalWidth").arg(image))
                           .toInt()
                    == 8;
            },
            20000))
            << image;
    EXPECT_TRUE(Requested().contains(QStringLiteral("/remote.png")));

    // The web link, the secure one and the file link: nothing loads inside.
    Click(&view, QStringLiteral("web"));
    Click(&view, QStringLiteral("secure"));
    Click(&view, QStringLiteral("file"));
    const auto seen = [&] {
        QStringList texts;
        for (const auto& [url, flags] : view.m_aSeen)
            texts.append(QStringLiteral("%1 %2").arg(url).arg(flags));
        return texts.join(u'|').toStdString();
    };
    ASSERT_TRUE(PumpUntil([&] { return m_catcher.m_aOpened.size() == 2; }, 20000)) << seen();
    EXPECT_EQ(m_catcher.m_aOpened,
        (QStringList { remote + "page.html", "https://127.0.0.1:1/secure.html" }));
    EXPECT_TRUE(view.GetLocationURL().endsWith(QLatin1String("fixture.html")));

    // A link the engine cannot parse blanks the page without asking: the page comes back.
    Click(&view, QStringLiteral("broken"));
    ASSERT_TRUE(PumpUntil(
        [&] { return view.GetLocationURL().startsWith(QLatin1String("about:")); }, LoadWaitMs));
    ASSERT_TRUE(PumpUntil(
        [&] {
            return !view.IsLoading()
                && view.GetLocationURL().endsWith(QLatin1String("fixture.html"));
        },
        LoadWaitMs));

    // A box replaced in place keeps the scroll position.
    RunScript(browser, QStringLiteral("window.scrollTo(0, 500)"));
    EXPECT_EQ(view.ReplaceSpan(QStringLiteral("box"), QStringLiteral("<b>new</b>"), 1, 0, {}), 1);
    ASSERT_TRUE(PumpUntil(
        [&] {
            return RunScript(browser, QStringLiteral("document.getElementById('box').innerHTML"))
                == QStringLiteral("<b>new</b>");
        },
        LoadWaitMs));
    EXPECT_EQ(RunScript(browser, QStringLiteral("window.scrollY")).toInt(), 500);
    RunScript(browser, QStringLiteral("window.scrollTo(0, 0)"));

    // The form: its fields as the form text of the link command.
    Click(&view, QStringLiteral("submit"));
    ASSERT_TRUE(PumpUntil(
        [&] { return view.GetShownRequest().m_nCommand == PVM_SERVICE_LISTING_PAGE; }, LoadWaitMs));
    EXPECT_EQ(view.GetShownRequest().m_sSecondText, QStringLiteral("&query=a+b%26c%2B"));
    bool formSeen = false;
    for (const auto& [url, flags] : view.m_aSeen)
        formSeen |= url == QLatin1String("search:?query=a+b%26c%2B")
            && (flags & HTML_NAV_FORM_SUBMITTED);
    EXPECT_TRUE(formSeen);

    // Back on the fixture: the engine writes a link's scheme in lower case, so a command
    // written in capitals arrives as the command.
    ASSERT_TRUE(LoadOwnPage(&view, tmp + QStringLiteral("/fixture.html")));
    Click(&view, QStringLiteral("command"));
    ASSERT_TRUE(
        PumpUntil([&] { return view.GetShownRequest().m_nCommand == PVM_HOME_PAGE; }, LoadWaitMs));
    bool commandSeen = false;
    for (const auto& seen : view.m_aSeen)
        commandSeen |= seen.first == QLatin1String("showhome:Abc%20d");
    EXPECT_TRUE(commandSeen);

    // A page that refreshes itself to an outside address, or frames one, goes nowhere.
    WriteFile(tmp + QStringLiteral("/refresh.html"),
        QStringLiteral("<html><head><meta http-equiv='refresh' content='0;url=%1refresh'></head>"
                       "<body><iframe src='%1frame.html'></iframe></body></html>")
            .arg(remote)
            .toUtf8());
    ASSERT_TRUE(LoadOwnPage(&view, tmp + QStringLiteral("/refresh.html")));
    PumpUntil([&] { return !view.GetLocationURL().endsWith(QLatin1String("refresh.html")); }, 5000);

    const QStringList requested = Requested();
    EXPECT_FALSE(requested.contains(QStringLiteral("/frame.html")));
    EXPECT_FALSE(requested.contains(QStringLiteral("/refresh")));
    EXPECT_FALSE(requested.contains(QStringLiteral("/page.html")));
}

TEST_F(HomeViewTest, PageScheme_AnswersOnlyFilesOfThePageFolders)
{
    const QString inside = TmpFolder() + QStringLiteral("/a.html");
    WriteFile(inside, "<html></html>");
    EXPECT_EQ(HomePageScheme::FileOfUrl(HomePageScheme::UrlOfFile(inside)), inside);
    for (const QString& path : { m_dir.path() + QStringLiteral("/LumvioUser/other.kdb"),
             TmpFolder() + QStringLiteral("/../other.kdb"), QStringLiteral("/etc/passwd"),
             TmpFolder() + QStringLiteral("/missing.html") })
        EXPECT_EQ(HomePageScheme::FileOfUrl(HomePageScheme::UrlOfFile(path)), QString())
            << path.toStdString();
    EXPECT_EQ(HomePageScheme::FileOfUrl(QUrl::fromLocalFile(inside)), QString());
}

TEST_F(HomeViewTest, HomePage_BoxTabsEachOnOneLineWithRoomBetween)
{
    StartController();
    RecordingHomeView view;
    ASSERT_TRUE(view.Create(QRect(0, 0, 930, 700), nullptr, 1105));
    view.show();
    PANELVIEWMESSAGE home;
    home.m_nCommand = PVM_HOME_PAGE;
    view.ShowPage(&home);
    ASSERT_TRUE(PumpUntil(
        [&] {
            return !view.IsLoading() && view.GetLocationURL().endsWith(QLatin1String("home.html"));
        },
        LoadWaitMs));
    HtmlEngineBrowser* browser = view.GetEngineBrowser();
    // The style sheet is in when the page's body has lost its margin.
    ASSERT_TRUE(PumpUntil(
        [&] {
            return RunScript(browser, QStringLiteral("getComputedStyle(document.body).marginTop"))
                == QStringLiteral("0px");
        },
        LoadWaitMs));

    // The first tab of the last-actions box keeps its label on one line (the longer ones
    // break between words when the row is too narrow), and nothing reaches past the
    // page's right edge.
    const QString firstTab = QStringLiteral(
        "(function() { var a = document.querySelector('#LastActionsTable a.darkgreenlink');"
        " return a.textContent + '=' + a.getClientRects().length; })()");
    const QString overflow = QStringLiteral(
        "document.documentElement.scrollWidth - document.documentElement.clientWidth");
    EXPECT_EQ(RunScript(browser, firstTab).toString(), QStringLiteral("Last Actions=1"));
    EXPECT_LE(RunScript(browser, overflow).toInt(), 0);

    // The statistics tabs: apart from each other and inside their box.
    const QStringList edges = RunScript(browser,
        QStringLiteral("(function() { var box = document.querySelector('#StatisticsTable "
                       "table.SideBox').getBoundingClientRect(); return Array.from("
                       "document.querySelectorAll('#StatisticsTable a.darkgreenlink'))"
                       ".map(function(a) { var r = a.getBoundingClientRect(); return "
                       "Math.round(r.left) + ',' + Math.round(r.right) + ',' + "
                       "a.getClientRects().length; }).concat([Math.round(box.right)])"
                       ".join('|'); })()"))
                                  .toString()
                                  .split(u'|');
    ASSERT_EQ(edges.size(), 6) << edges.join(u'|').toStdString();
    const int boxRight = edges.last().toInt();
    int previousRight = -1;
    for (int i = 0; i < 5; ++i) {
        const QStringList tab = edges[i].split(u',');
        ASSERT_EQ(tab.size(), 3);
        EXPECT_EQ(tab[2], QStringLiteral("1")) << i;
        if (previousRight >= 0) {
            EXPECT_GE(tab[0].toInt() - previousRight, 4)
                << "tab " << i << " runs into the one before";
        }
        EXPECT_LE(tab[1].toInt(), boxRight) << i;
        previousRight = tab[1].toInt();
    }

    // A narrow window still keeps the first label whole.
    view.resize(640, 700);
    ASSERT_TRUE(PumpUntil(
        [&] { return RunScript(browser, QStringLiteral("window.innerWidth")).toInt() <= 640; },
        LoadWaitMs));
    EXPECT_EQ(RunScript(browser, firstTab).toString(), QStringLiteral("Last Actions=1"));
}

TEST_F(HomeViewTest, HoveredLinks_OnTheStatusLineButNotLocalFilesOrThePagesOwn)
{
    // The main window's frame manager keeps the status line's text.
    QWidget window;
    auto* frame = new LumvioFrameManager(&window);
    auto* bar = qobject_cast<LumvioPositionSeekerWnd*>(frame->GetPositionBar());
    ASSERT_NE(bar, nullptr);
    const QString remote = m_server.Url(QStringLiteral("/episode.html"));
    const QString row = QStringLiteral("style='display:block;height:%1px;margin:0'").arg(RowHeight);
    const QString page = QStringLiteral("<html><body style='margin:0'>"
                                        "<a id=command %2 href='showhome:'>command</a>"
                                        "<a id=web %2 href='%1'>web</a>"
                                        "<a id=file %2 href='file:///etc/hostname'>file</a>"
                                        "<a id=own %2 href='#own'>own</a>"
                                        "<a id=mail %2 href='mailto:a@example.com'>mail</a>"
                                        "<p id=plain %2>plain</p>"
                                        "</body></html>")
                             .arg(remote, row);
    WriteFile(TmpFolder() + QStringLiteral("/hover.html"), page.toUtf8());

    const auto check = [&](CFixHtmlView* view, const QStringList& hovered) {
        view->resize(600, 400);
        view->show();
        ASSERT_TRUE(LoadOwnPage(view, TmpFolder() + QStringLiteral("/hover.html")));
        // Only what the view is told after this move counts.
        const auto hoverAndWait = [&](const QString& id, const QString& text) {
            const qsizetype from = hovered.size();
            Hover(view, id);
            return PumpUntil([&] { return hovered.indexOf(text, from) >= 0; }, LoadWaitMs);
        };
        ASSERT_TRUE(hoverAndWait(QStringLiteral("command"), QStringLiteral("showhome:")));
        EXPECT_EQ(frame->GetStatusText(), QStringLiteral("showhome:"));
        EXPECT_EQ(bar->GetStatusText(), QStringLiteral("Open Home"));
        ASSERT_TRUE(hoverAndWait(QStringLiteral("web"), remote));
        EXPECT_EQ(frame->GetStatusText(), remote);
        EXPECT_EQ(bar->GetStatusText(), remote);
        // A link the line has no words for shows nothing, unlike the frame's own texts.
        ASSERT_TRUE(hoverAndWait(QStringLiteral("mail"), QStringLiteral("mailto:a@example.com")));
        EXPECT_EQ(bar->GetStatusText(), QString());
        // A local file and the page's own anchor reach the view but leave the line alone.
        ASSERT_TRUE(hoverAndWait(QStringLiteral("file"), QStringLiteral("file:///etc/hostname")));
        const qsizetype before = hovered.size();
        Hover(view, QStringLiteral("own"));
        ASSERT_TRUE(PumpUntil(
            [&] {
                return std::any_of(hovered.cbegin() + before, hovered.cend(),
                    [](const QString& text) { return text.endsWith(QLatin1String("#own")); });
            },
            LoadWaitMs));
        // Leaving the file link may empty the line first; the anchor itself never shows.
        EXPECT_FALSE(frame->GetStatusText().endsWith(QLatin1String("#own")));
        EXPECT_FALSE(frame->GetStatusText().startsWith(QLatin1String("file:")));
        // Off the links the line empties.
        ASSERT_TRUE(hoverAndWait(QStringLiteral("plain"), QString()));
        EXPECT_EQ(frame->GetStatusText(), QString());
    };

    {
        SCOPED_TRACE("home view");
        RecordingHomeView view;
        ASSERT_TRUE(view.Create(QRect(0, 0, 600, 400), nullptr, 1105));
        check(&view, view.m_aHovered);
    }
    {
        SCOPED_TRACE("post view");
        RecordingPostPanel panel;
        ASSERT_TRUE(panel.Create(QRect(0, 0, 600, 400), nullptr, PostContentPanel::IDC_POST_PANEL));
        check(&panel, panel.m_aHovered);
    }
}

TEST_F(HomeViewTest, ViewsShownAfterTheirPageWasAsked_ShowItOnceTheirBrowserCame)
{
    StartController();
    QWidget window;
    window.resize(900, 700);
    RecordingHomeView home;
    ASSERT_TRUE(home.Create(QRect(0, 0, 900, 350), &window, 1105));
    RecordingPostPanel post;
    ASSERT_TRUE(post.Create(QRect(0, 350, 900, 350), &window, PostContentPanel::IDC_POST_PANEL));
    PANELVIEWMESSAGE page;
    page.m_nCommand = PVM_HOME_PAGE;
    home.ShowPage(&page);
    // A box refresh asked meanwhile does not lose the page.
    home.OnRefreshBoxes(nullptr);
    EXPECT_EQ(home.GetBrowser(), nullptr);
    EXPECT_EQ(post.GetBrowser(), nullptr);

    window.show();
    ASSERT_TRUE(PumpUntil(
        [&] {
            return !home.IsLoading() && home.GetLocationURL().endsWith(QLatin1String("home.html"))
                && !post.IsLoading()
                && post.GetLocationURL().endsWith(QLatin1String("MsgContent.html"));
        },
        LoadWaitMs));
    // Both through the pages' own scheme, which their browser had before the page came.
    EXPECT_TRUE(HomePageScheme::IsPageUrl(QUrl(home.GetLocationURL())));
    EXPECT_TRUE(HomePageScheme::IsPageUrl(QUrl(post.GetLocationURL())));
    EXPECT_TRUE(RunScript(home.GetEngineBrowser(),
        QStringLiteral("document.getElementById('StatisticsTable') !== null"))
                    .toBool());
    EXPECT_FALSE(RunScript(post.GetEngineBrowser(), QStringLiteral("document.body.innerText"))
                     .toString()
                     .trimmed()
                     .isEmpty());
}

// Where the web engine cannot start (its module missing, or as root with its sandbox on,
// where the engine would end the whole program), the home page and the post view still
// show their pages, in the text engine.
TEST_F(HomeViewTest, WebEngineCannotStart_HomeAndPostPagesShowInTheTextEngine)
{
    const QString module = QCoreApplication::applicationDirPath() + QLatin1Char('/')
        + QLatin1String(HtmlEngine::ModuleFileName);
    const struct {
        const char* name;
        QString path;
        bool asRootWithSandbox;
    } cases[] = {
        { "module missing", m_dir.filePath(QStringLiteral("none/libLumvioWeb.so")), false },
        { "root with the sandbox on", module, true },
    };
    StartController();
    const QByteArray sandbox = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.asRootWithSandbox) {
            if (geteuid() != 0) {
                std::cout << "[ skipped case ] needs root: " << c.name << '\n';
                continue;
            }
            qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
        }
        HtmlEngine::SetModulePath(c.path);
        {
            QWidget window;
            window.resize(900, 700);
            RecordingHomeView home;
            ASSERT_TRUE(home.Create(QRect(0, 0, 900, 350), &window, 1105));
            RecordingPostPanel post;
            ASSERT_TRUE(
                post.Create(QRect(0, 350, 900, 350), &window, PostContentPanel::IDC_POST_PANEL));
            // Waits until the page whose address ends so has loaded.
            const auto loaded = [&](const char* end) {
                return PumpUntil(
                    [&] {
                        return !home.IsLoading()
                            && home.GetLocationURL().endsWith(QLatin1String(end));
                    },
                    LoadWaitMs);
            };
            PANELVIEWMESSAGE page;
            page.m_nCommand = PVM_HOME_PAGE;
            home.ShowPage(&page);
            window.show();
            // The page written anew under the same name shows what it says now.
            home.ShowPage(&page);
            ASSERT_TRUE(loaded("home.html"));
            EXPECT_EQ(home.GetBrowser(), nullptr);
            ASSERT_NE(home.GetTextBrowser(), nullptr);
            EXPECT_TRUE(home.GetTextBrowser()->toPlainText().contains(
                QLatin1String("Statistics"), Qt::CaseInsensitive))
                << home.GetTextBrowser()->toPlainText().left(400).toStdString();
            // A help page is kept as XML that names its XSL style sheet: shown transformed,
            // with its links.
            PANELVIEWMESSAGE help;
            help.m_nCommand = PVM_HELP_PAGE;
            help.m_nParam = HELPPAGE_HOWTOS;
            home.ShowPage(&help);
            ASSERT_TRUE(loaded(".xml"));
            EXPECT_TRUE(home.GetTextBrowser()->toHtml().contains(
                QLatin1String("href=\"showratings:\"")))
                << home.GetTextBrowser()->toPlainText().left(400).toStdString();
            EXPECT_EQ(post.GetBrowser(), nullptr);
            ASSERT_NE(post.GetTextBrowser(), nullptr);
            EXPECT_FALSE(post.GetTextBrowser()->toPlainText().trimmed().isEmpty());
            // The Home tab makes its view all the same.
            CLumvioHomeTab tab(&window);
            ASSERT_NE(tab.GetHTMLView(), nullptr);
            EXPECT_NE(tab.GetHTMLView()->GetTextBrowser(), nullptr);
        }
        EXPECT_FALSE(HtmlEngine::IsAvailable());
        if (!sandbox.isNull())
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", sandbox);
    }
    HtmlEngine::SetModulePath(QString());
}
