#include "HomeTestSupport.h"

#include "common/ScriptedHttpServer.h"
#include "controls/ControlsConstants.h"
#include "home/CLumvioHomeTabHTMLView.h"
#include "home/HomePageScheme.h"
#include "home/PostContentPanel.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QMutex>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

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
    QList<std::pair<QString, int>> m_aSeen;
};

QVariant RunScript(QWebEngineView* browser, const QString& script)
{
    QVariant result;
    bool done = false;
    browser->page()->runJavaScript(
        script, QWebEngineScript::ApplicationWorld, [&](const QVariant& value) {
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
    // Clicks the middle of the element with that id.
    void Click(CFixHtmlView* view, const QString& id)
    {
        QWidget* target = view->GetBrowser()->focusProxy();
        ASSERT_NE(target, nullptr);
        const QStringList centre = RunScript(view->GetBrowser(),
            QStringLiteral("(function() { var r = document.getElementById('%1')"
                           ".getBoundingClientRect(); return (r.left + 10) + ',' + "
                           "(r.top + r.height / 2); })()")
                .arg(id))
                                       .toString()
                                       .split(u',');
        ASSERT_EQ(centre.size(), 2);
        QTest::mouseClick(target, Qt::LeftButton, {},
            QPoint(int(centre[0].toDouble()), int(centre[1].toDouble())));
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
    QWebEngineView* browser = view.GetBrowser();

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
