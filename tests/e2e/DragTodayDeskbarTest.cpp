#include "E2eSession.h"
#include "E2eSteps.h"
#include "common/ScriptedHttpServer.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

// The roads between the program's windows, as a user takes them under a window manager
// and a system tray: episodes dragged onto a folder, onto the Trash Bin and into the
// playlist (a web playlist file that plays), a subscription dragged onto a folder; the
// Today tab after a refresh shown by the notifier while the window was minimised; the
// desk bar minimised and restored by its own button and by the window manager; the
// position bar and the desk bar as drawn. The steps build on each other.
namespace {

constexpr char DragFeed[] = "/drag.xml";
constexpr char InnerFeed[] = "/inner.xml";
constexpr char LooseFeed[] = "/loose.xml";
constexpr char Folder[] = "Drop Folder";

struct ShowItem {
    QString m_sGuid;
    QString m_sTitle;
    QString m_sEnclosure;
    QDateTime m_date;
};

struct ShowLibrary {
    QMutex m_lock;
    QList<ShowItem> m_aDrag;
    QList<ShowItem> m_aInner;
    QList<ShowItem> m_aLoose;
    QByteArray m_aMp3;
    QByteArray m_aStream;
};

// A helper program on the suite's display (the window manager, the tray), ended with it.
struct Helper {
    std::unique_ptr<QProcess> m_pProcess;
    ~Helper()
    {
        if (!m_pProcess)
            return;
        m_pProcess->terminate();
        if (!m_pProcess->waitForFinished(5000))
            m_pProcess->kill();
        m_pProcess->waitForFinished(5000);
    }
};

} // namespace

class DragTodayDeskbar : public StepSuite {
protected:
    static void SetUpTestSuite()
    {
        s_pLibrary = std::make_unique<ShowLibrary>();
        CreateSuite();
        s_pLibrary->m_aMp3 = MakeMp3(Session().Root() + QStringLiteral("/tone.mp3"), 3);
        // What the web playlist names: long enough to be drawn while it plays.
        s_pLibrary->m_aStream = MakeMp3(Session().Root() + QStringLiteral("/stream.mp3"), 30);
        s_pLibrary->m_aDrag
            = { Item("drag-1", "Alpha Notes", 40), Item("drag-2", "Bravo Notes", 30),
                  Item("drag-3", "Stream Notes", 20, QStringLiteral("/list.asx")) };
        s_pLibrary->m_aInner = { Item("inner-1", "Inner Notes", 50) };
        s_pLibrary->m_aLoose = { Item("loose-1", "Loose Notes", 60) };
        StartSuite(Serve, !s_pLibrary->m_aMp3.isEmpty() && !s_pLibrary->m_aStream.isEmpty());
        s_pWindowManager = std::make_unique<Helper>();
        s_pTray = std::make_unique<Helper>();
    }
    static void TearDownTestSuite()
    {
        EndSuite();
        s_pTray.reset();
        s_pWindowManager.reset();
        s_pLibrary.reset();
    }
    void TearDown() override
    {
        if (HasFailure())
            Failed(QStringLiteral("dragtoday-failed-"), std::string());
    }

    static ShowItem Item(
        const char* guid, const char* title, int minutesAgo, const QString& enclosure = QString())
    {
        const QString id = QString::fromLatin1(guid);
        return { id, QString::fromLatin1(title),
            enclosure.isEmpty() ? QStringLiteral("/media/") + id + QStringLiteral(".mp3")
                                : enclosure,
            QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo) };
    }
    static QString Url(const QString& path) { return Server().Url(path); }
    static QByteArray Rss(const QString& title, const QList<ShowItem>& items)
    {
        QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                     "<rss version=\"2.0\"><channel><title>%1</title>"
                                     "<link>http://127.0.0.1/</link><description>%1"
                                     "</description>\n")
                          .arg(title);
        for (const ShowItem& item : items)
            xml += QStringLiteral("<item><title>%1</title><guid>%2</guid><pubDate>%3</pubDate>"
                                  "<description>Notes of %1.</description>"
                                  "<enclosure url=\"%4\" length=\"%5\" type=\"%6\"/></item>\n")
                       .arg(item.m_sTitle, item.m_sGuid,
                           QLocale::c().toString(
                               item.m_date, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss"))
                               + QStringLiteral(" GMT"),
                           Url(item.m_sEnclosure))
                       .arg(s_pLibrary->m_aMp3.size())
                       .arg(item.m_sEnclosure.endsWith(QLatin1String(".asx"))
                               ? QStringLiteral("video/x-ms-asf")
                               : QStringLiteral("audio/mpeg"));
        xml += QStringLiteral("</channel></rss>\n");
        return xml.toUtf8();
    }
    static ScriptedHttpServer::Response Serve(const ScriptedHttpServer::Request& request)
    {
        const QByteArray path = request.Path();
        if (path == "/media/stream.mp3")
            return ScriptedHttpServer::ServeBody(request, s_pLibrary->m_aStream);
        if (path.startsWith("/media/"))
            return ScriptedHttpServer::ServeBody(request, s_pLibrary->m_aMp3);
        ScriptedHttpServer::Response response;
        if (path == "/list.asx") {
            // A web playlist as stations write it: upper-case tags, one entry. A slow
            // station: the row connects long enough to be played again meanwhile.
            response.m_nDelayBeforeHeadersMs = 2500;
            response.m_aBody = QStringLiteral("<ASX version=\"3.0\"><Title>Stream</Title>"
                                              "<Entry><Ref href=\"%1\"/></Entry></ASX>\n")
                                   .arg(Url(QStringLiteral("/media/stream.mp3")))
                                   .toUtf8();
            response.Header("Content-Type", "video/x-ms-asf");
            return response;
        }
        QMutexLocker locker(&s_pLibrary->m_lock);
        if (path == DragFeed)
            response.m_aBody = Rss(QStringLiteral("Drag Show"), s_pLibrary->m_aDrag);
        else if (path == InnerFeed)
            response.m_aBody = Rss(QStringLiteral("Inner Show"), s_pLibrary->m_aInner);
        else if (path == LooseFeed)
            response.m_aBody = Rss(QStringLiteral("Loose Show"), s_pLibrary->m_aLoose);
        else
            return ScriptedHttpServer::Response(404);
        response.Header("Content-Type", "text/xml; charset=utf-8");
        return response;
    }

    // xdotool on the suite's display; its output, or a null string when it failed.
    static QString Xdotool(const QStringList& arguments)
    {
        QProcess xdotool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), Session().Display());
        xdotool.setProcessEnvironment(env);
        xdotool.start(QStringLiteral("xdotool"), arguments);
        if (!xdotool.waitForFinished(20000) || xdotool.exitCode() != 0)
            return QString();
        return QString::fromLocal8Bit(xdotool.readAllStandardOutput()) + QLatin1Char(' ');
    }
    static bool StartHelper(Helper& helper, const QString& program, const QStringList& arguments)
    {
        helper.m_pProcess = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), Session().Display());
        helper.m_pProcess->setProcessEnvironment(env);
        helper.m_pProcess->setStandardOutputFile(
            Session().Root() + QStringLiteral("/helpers.log"), QIODevice::Append);
        helper.m_pProcess->setStandardErrorFile(
            Session().Root() + QStringLiteral("/helpers.log"), QIODevice::Append);
        helper.m_pProcess->start(program, arguments);
        return helper.m_pProcess->waitForStarted(10000);
    }
    // True while the X window is mapped (not minimised, not withdrawn).
    static bool Viewable(const QString& window)
    {
        const QString visible = Xdotool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"),
            QStringLiteral("--class"), QStringLiteral("lumvio") });
        return visible.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)
            .contains(window);
    }
    static QString WindowOf(const Layout& l, const QString& className)
    {
        const LayoutEntry* window = l.WindowTitled(className);
        return window ? window->m_sName : QString();
    }
    // A press at the point, a move past the drag distance, on to the target and a release
    // there, as a hand does it.
    static bool Press(const QPoint& from)
    {
        return !Xdotool(
            { QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("sleep"),
                QStringLiteral("0.15"), QStringLiteral("mousemove"), QString::number(from.x() + 6),
                QString::number(from.y() + 3), QStringLiteral("mousemove"),
                QString::number(from.x() + 16), QString::number(from.y() + 8),
                QStringLiteral("sleep"), QStringLiteral("0.3") })
                    .isNull();
    }
    static bool Release(const QPoint& to)
    {
        return !Xdotool(
            { QStringLiteral("mousemove"), QString::number(to.x() - 8), QString::number(to.y()),
                QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y()),
                QStringLiteral("mousemove"), QString::number(to.x() + 1), QString::number(to.y()),
                QStringLiteral("mouseup"), QStringLiteral("1") })
                    .isNull();
    }
    static bool Drag(const QPoint& from, const QPoint& to) { return Press(from) && Release(to); }

    // Keys for the main window once it is the active one: under the window manager a key
    // that comes before the window has taken the focus finds no window to go to.
    static bool MainKey(const QString& keys)
    {
        return Session().FocusMainWindow()
            && Session().WaitForLayout(
                [](const Layout& l) {
                    return l.MainWindow()
                        && l.MainWindow()->m_sState.startsWith(QLatin1String("active"));
                },
                10000)
            && Session().Key(keys);
    }
    // A point on the row's text (a tree row is dragged by its text, not by its icon).
    static QPoint RowPoint(const QString& text)
    {
        QPoint point;
        Session().WaitForLayout([&](const Layout& l) {
            const QList<LayoutEntry> rows = l.RowsWith(text);
            if (rows.isEmpty() || rows.constFirst().m_rect.isEmpty())
                return false;
            point = rows.constFirst().m_rect.topLeft()
                + QPoint(75, rows.constFirst().m_rect.height() / 2);
            return true;
        });
        return point;
    }

    static inline std::unique_ptr<ShowLibrary> s_pLibrary;
    static inline std::unique_ptr<Helper> s_pWindowManager;
    static inline std::unique_ptr<Helper> s_pTray;
};

namespace {

constexpr char MainFrame[] = "CMainFrame";
constexpr char Deskbar[] = "CLumvioDeskbarWnd";
constexpr char TodayList[] = "10002";
constexpr int DeskbarMinimise = 19101;
constexpr int FrameMinimise = 19101;

// The Built-in Bins page's switch of the Trash Bin (its id is used on other pages too).
const LayoutEntry* TrashBinSwitch(const Layout& l)
{
    return l.ControlNamed(QStringLiteral("Enable Trashbin"));
}

// The tree's rows in their order, their text without the count.
QStringList TreeOrder(const Layout& l)
{
    QStringList order;
    for (const LayoutEntry& row : l.Rows())
        if (row.m_rect.left() < l.MainWindow()->m_rect.left() + 100)
            order << row.m_sText.section(QLatin1Char('('), 0, 0);
    return order;
}

} // namespace

TEST_F(DragTodayDeskbar, Step01_ImportWithAFolder_TrashBinOn)
{
    // The window manager and the program's own display; the desk bar and the frame are
    // minimised and restored through it.
    ASSERT_TRUE(StartHelper(*s_pWindowManager, QStringLiteral("openbox"), {}))
        << "openbox is missing (scripts/install-deps.sh)";
    ASSERT_TRUE(Session().WaitFor([] {
        return !Xdotool({ QStringLiteral("get_desktop") }).isNull();
    })) << "the window manager did not start";
    ASSERT_TRUE(Session().StartProgram()) << Session().Error().toStdString();
    // The home page in place: until the web engine has started, the window it shows in is
    // made anew, and keys sent meanwhile may reach the one going away.
    ASSERT_TRUE(Session().WaitForLayout(
        [](const Layout& l) { return l.Link(QStringLiteral("initpreferences:")) != nullptr; },
        StartMs))
        << "no home page";

    const QString opml = Session().Root() + QStringLiteral("/shows.opml");
    {
        QFile file(opml);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            QStringLiteral("<?xml version=\"1.0\"?>\n<opml version=\"1.1\"><head><title>Shows"
                           "</title></head><body>\n"
                           "<outline text=\"Drag Show\" type=\"rss\" xmlUrl=\"%1\"/>\n"
                           "<outline text=\"Loose Show\" type=\"rss\" xmlUrl=\"%2\"/>\n"
                           "<outline text=\"%4\">\n"
                           "<outline text=\"Inner Show\" type=\"rss\" xmlUrl=\"%3\"/>\n"
                           "</outline></body></opml>\n")
                .arg(Url(QString::fromLatin1(DragFeed)), Url(QString::fromLatin1(LooseFeed)),
                    Url(QString::fromLatin1(InnerFeed)), QString::fromLatin1(Folder))
                .toUtf8());
    }
    ASSERT_TRUE(MainKey(QStringLiteral("ctrl+o")));
    ASSERT_TRUE(Session().TypeInto(4120, opml));
    ASSERT_TRUE(Session().ClickControl(12324));
    ASSERT_TRUE(Session().WaitForLayout(
        [](const Layout& l) { return !l.RowsWith(QStringLiteral("Inner Show")).isEmpty(); }));
    ASSERT_TRUE(Session().ClickControl(12325));
    ASSERT_TRUE(Session().WindowGone(QStringLiteral("WizardManager")));
    ASSERT_TRUE(Session().WaitFor([] {
        return RequestsFor(Server(), DragFeed) > 0 && RequestsFor(Server(), LooseFeed) > 0
            && RequestsFor(Server(), InnerFeed) > 0;
    })) << "the imported feeds were not fetched";

    // The Trash Bin is off at first: the Built-in Bins page of the settings turns it on.
    const QString settings = QStringLiteral("Lumvio Settings");
    ASSERT_TRUE(MainKey(QStringLiteral("ctrl+p")));
    ASSERT_TRUE(Session().FocusWindow(settings));
    {
        const Layout layout = Session().CurrentLayout();
        const LayoutEntry* general = layout.Tab(QStringLiteral("General"));
        ASSERT_TRUE(general);
        ASSERT_TRUE(Session().ClickEntry(*general));
    }
    // The tabs that do not fit are reached with the arrow keys, one page at a time.
    for (int page = 1; page < 12 && !TrashBinSwitch(Session().CurrentLayout()); ++page) {
        ASSERT_TRUE(Session().Key(QStringLiteral("Right")));
        Session().WaitForLayout(
            [page](const Layout& l) {
                for (const LayoutEntry& tab : l.Entries(QStringLiteral("tab")))
                    if (tab.m_sClass == QString::number(page))
                        return tab.m_sState.startsWith(QLatin1String("current"));
                return false;
            },
            5000);
    }
    const Layout bins = Session().CurrentLayout();
    const LayoutEntry* box = TrashBinSwitch(bins);
    ASSERT_TRUE(box) << "no Built-in Bins page";
    ASSERT_TRUE(Session().Click(box->m_rect.topLeft() + QPoint(8, box->m_rect.height() / 2)));
    ASSERT_TRUE(Session().WaitForLayout([](const Layout& l) {
        const LayoutEntry* on = TrashBinSwitch(l);
        return on && on->m_sState.startsWith(QLatin1String("checked"));
    }));
    ASSERT_TRUE(Session().WaitForLayout([&](const Layout& l) {
        const LayoutEntry* window = l.WindowTitled(settings);
        return window && l.ControlOf(window->m_sName, QStringLiteral("OK"));
    }));
    {
        const Layout layout = Session().CurrentLayout();
        ASSERT_TRUE(Session().ClickEntry(
            *layout.ControlOf(layout.WindowTitled(settings)->m_sName, QStringLiteral("OK"))));
    }
    ASSERT_TRUE(Session().WindowGone(settings));
    ASSERT_TRUE(MainKey(QStringLiteral("ctrl+3")));
    ASSERT_TRUE(Session().WaitForLayout([](const Layout& l) {
        const QStringList order = TreeOrder(l);
        return order.contains(QLatin1String("Trash Bin")) && order.contains(QLatin1String(Folder))
            && order.contains(QLatin1String("Drag Show"));
    })) << "the tree shows no Trash Bin or misses the imported shows";
    Session().Screenshot(QStringLiteral("dragtoday-01-tree"));
}

TEST_F(DragTodayDeskbar, Step02_EpisodesOntoAFolderAndOntoTheTrashBin_Land)
{
    const QString alpha = QStringLiteral("Alpha Notes");
    const QString bravo = QStringLiteral("Bravo Notes");
    ASSERT_TRUE(Session().Click(RowPoint(QStringLiteral("Drag Show"))));
    ASSERT_TRUE(Session().WaitForLayout([&](const Layout& l) {
        return !l.RowsWith(alpha).isEmpty() && !l.RowsWith(bravo).isEmpty();
    })) << "the episode list does not show the show's episodes";

    ASSERT_TRUE(Drag(RowPoint(alpha), RowPoint(QString::fromLatin1(Folder))));
    EXPECT_TRUE(Session().WaitForLayout([&](const Layout& l) {
        return l.RowsWith(alpha).isEmpty() && !l.RowsWith(bravo).isEmpty();
    })) << "the episode dropped on the folder is still listed in its show";
    ASSERT_TRUE(Drag(RowPoint(bravo), RowPoint(QStringLiteral("Trash Bin"))));
    EXPECT_TRUE(Session().WaitForLayout([&](const Layout& l) {
        return l.RowsWith(bravo).isEmpty();
    })) << "the episode dropped on the Trash Bin is still listed in its show";
    Session().Screenshot(QStringLiteral("dragtoday-02-dropped"));

    // Where they went: the folder holds the one, the Trash Bin the other.
    ASSERT_TRUE(Session().Click(RowPoint(QString::fromLatin1(Folder))));
    EXPECT_TRUE(Session().WaitForLayout([&](const Layout& l) {
        return !l.RowsWith(alpha).isEmpty();
    })) << "the folder does not hold the dropped episode";
    ASSERT_TRUE(Session().Click(RowPoint(QStringLiteral("Trash Bin"))));
    EXPECT_TRUE(Session().WaitForLayout([&](const Layout& l) {
        return !l.RowsWith(bravo).isEmpty();
    })) << "the Trash Bin does not hold the dropped episode";
}

TEST_F(DragTodayDeskbar, Step03_SubscriptionOntoAFolder_MovesUnderIt)
{
    const QString loose = QStringLiteral("Loose Show");
    // Under the folder, the show comes before the top-level "My Podcasts".
    const auto underTheFolder = [&](const Layout& l) {
        const QStringList order = TreeOrder(l);
        const qsizetype at = order.indexOf(loose);
        return at > order.indexOf(QLatin1String(Folder))
            && at < order.indexOf(QLatin1String("My Podcasts"));
    };
    // A hand that sees the row stay where it was drags it once more.
    bool moved = false;
    for (int attempt = 0; attempt < 2 && !moved; ++attempt) {
        ASSERT_TRUE(Drag(RowPoint(loose), RowPoint(QString::fromLatin1(Folder))));
        moved = Session().WaitForLayout(underTheFolder, 15000);
    }
    EXPECT_TRUE(moved) << "the show was not moved under the folder: "
                       << TreeOrder(Session().CurrentLayout()).join(QLatin1Char('/')).toStdString();
    Session().Screenshot(QStringLiteral("dragtoday-03-show-in-folder"));
}

TEST_F(DragTodayDeskbar, Step04_EpisodeIntoThePlaylist_ItsWebPlaylistPlays)
{
    const QString stream = QStringLiteral("Stream Notes");
    ASSERT_TRUE(Session().Click(RowPoint(QStringLiteral("Drag Show"))));
    const QPoint from = RowPoint(stream);
    ASSERT_FALSE(from.isNull()) << "the episode with the web playlist is not listed";
    // The playlist is on the Player tab: the drag starts, Ctrl+2 brings the tab, the drop
    // lands there.
    ASSERT_TRUE(Press(from));
    ASSERT_TRUE(Session().Key(QStringLiteral("ctrl+2")));
    QPoint into;
    ASSERT_TRUE(Session().WaitForLayout([&](const Layout& l) {
        for (const LayoutEntry& list : l.Entries(QStringLiteral("list")))
            if (list.m_sName == QLatin1String("playlist") && list.m_rect.height() > 100)
                into = list.m_rect.center();
        return !into.isNull();
    })) << "Ctrl+2 did not show the playlist during the drag";
    ASSERT_TRUE(Release(into));
    // The playlist file is fetched and what it names plays.
    EXPECT_TRUE(Session().WaitFor([] { return RequestsFor(Server(), "/list.asx") > 0; }))
        << "the web playlist was not fetched";
    // Double-clicked again while it connects: it goes on waiting for the file on its way.
    QPoint connecting;
    ASSERT_TRUE(Session().WaitForLayout([&](const Layout& l) {
        for (const LayoutEntry& row : l.Rows(QStringLiteral("playlist")))
            if (row.m_sText.contains(stream) && row.m_sState.contains(QLatin1String("status=5")))
                connecting = row.m_rect.center();
        return !connecting.isNull();
    })) << "the web playlist's row does not connect";
    ASSERT_TRUE(Session().DoubleClick(connecting));
    Session().Screenshot(QStringLiteral("dragtoday-04-connecting-played-again"));
    EXPECT_TRUE(Session().WaitForLayout([&](const Layout& l) {
        for (const LayoutEntry& row : l.Rows(QStringLiteral("playlist")))
            if (row.m_sText.contains(stream) && row.m_sState.contains(QLatin1String("status=2")))
                return true;
        return false;
    })) << "the web playlist's entry does not play";
    EXPECT_GT(RequestsFor(Server(), "/media/stream.mp3"), 0);
    EXPECT_EQ(RequestsFor(Server(), "/list.asx"), 1);
    Session().Screenshot(QStringLiteral("dragtoday-04-position-playing"));
}

TEST_F(DragTodayDeskbar, Step05_PositionBar_PreviewStaleAndCompact)
{
    // Once the engine reports a position (the elapsed time moves), the bar takes presses.
    ASSERT_TRUE(Session().WaitForLayout([](const Layout& l) {
        const LayoutEntry* time = l.ControlNamed(QStringLiteral("0:02"));
        return time && time->m_sName == QLatin1String("playtime");
    })) << "the elapsed time does not move";
    const Layout shown = Session().CurrentLayout();
    const LayoutEntry* found = shown.Control(1000);
    ASSERT_TRUE(found) << "no position bar";
    const QRect bar = found->m_rect;
    // A press on the bar previews the position under the pointer until the release.
    const QPoint preview(bar.left() + bar.width() * 7 / 10, bar.center().y());
    ASSERT_FALSE(Xdotool(
        { QStringLiteral("mousemove"), QString::number(preview.x()), QString::number(preview.y()),
            QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
            QString::number(preview.x() + 30), QString::number(preview.y()) })
                     .isNull());
    Session().Screenshot(QStringLiteral("dragtoday-05-position-preview"));
    ASSERT_FALSE(Xdotool({ QStringLiteral("mouseup"), QStringLiteral("1") }).isNull());
    // Stopped, the position belongs to nothing until the next play reports one.
    // The transport's Stop (the Downloads tab uses its id too).
    QPoint stop;
    ASSERT_TRUE(Session().WaitForLayout([&](const Layout& l) {
        for (const LayoutEntry& control : l.Entries(QStringLiteral("control")))
            if (control.m_sName == QLatin1String("19111")
                && control.m_sClass == QLatin1String("CImageButton")
                && !control.m_sState.contains(QLatin1String("disabled")))
                stop = control.m_rect.center();
        return !stop.isNull();
    })) << "Stop is not enabled while the episode plays";
    ASSERT_TRUE(Session().Click(stop));
    ASSERT_TRUE(Session().WaitForLayout([](const Layout& l) {
        for (const LayoutEntry& row : l.Rows(QStringLiteral("playlist")))
            if (row.m_sState.contains(QLatin1String("status=4")))
                return true;
        return false;
    })) << "Stop did not stop the play";
    Session().Screenshot(QStringLiteral("dragtoday-05-position-stale"));
    ASSERT_TRUE(MainKey(QStringLiteral("alt+3")));
    ASSERT_TRUE(Session().WaitForLayout(
        [](const Layout& l) { return !l.Rows(QString::fromLatin1(TodayList)).isEmpty(); }));
    Session().Screenshot(QStringLiteral("dragtoday-05-position-compact"));
}

namespace {

// The Today tab's entries of each group, opened one group at a time; true when every
// title is listed.
bool TodayListsEvery(const QList<QPair<QString, QString>>& groupsAndTitles, E2eSession& session)
{
    for (const QPair<QString, QString>& entry : groupsAndTitles) {
        const QString& group = entry.first;
        const QString& title = entry.second;
        const auto listed = [&](const Layout& l) {
            for (const LayoutEntry& row : l.Rows(QString::fromLatin1(TodayList)))
                if (row.m_sText == title)
                    return true;
            return false;
        };
        for (int attempt = 0; attempt < 3 && !listed(session.CurrentLayout()); ++attempt) {
            const Layout layout = session.CurrentLayout();
            for (const LayoutEntry& row : layout.Rows(QString::fromLatin1(TodayList)))
                if (row.m_sText == group) {
                    session.Click(row.m_rect.topLeft() + QPoint(120, 12));
                    break;
                }
            session.WaitForLayout(listed, 5000);
        }
        if (!listed(session.CurrentLayout()))
            return false;
    }
    return true;
}

} // namespace

TEST_F(DragTodayDeskbar, Step06_MinimisedRefreshWithTheNotifier_TodayListsEveryItemAfterRestore)
{
    const QList<QPair<QString, QString>> before = {
        { QStringLiteral("Inner Show"), QStringLiteral("Inner Notes") },
        { QStringLiteral("Loose Show"), QStringLiteral("Loose Notes") },
        { QStringLiteral("Drag Show"), QStringLiteral("Stream Notes") },
    };
    ASSERT_TRUE(TodayListsEvery(before, Session())) << "the Today tab misses new items";
    const QString frame = WindowOf(Session().CurrentLayout(), QString::fromLatin1(MainFrame));
    ASSERT_TRUE(Session().ClickControl(FrameMinimise));
    ASSERT_TRUE(Session().WaitFor([&] { return !Viewable(frame); })) << "not minimised";

    {
        QMutexLocker locker(&s_pLibrary->m_lock);
        s_pLibrary->m_aInner.prepend(Item("inner-2", "Fresh Notes", 1));
    }
    const int fetched = RequestsFor(Server(), InnerFeed);
    // No tray here: the refresh key goes to the minimised window itself.
    ASSERT_FALSE(Xdotool(
        { QStringLiteral("key"), QStringLiteral("--window"), frame, QStringLiteral("ctrl+s") })
                     .isNull());
    ASSERT_TRUE(Session().WaitFor([&] { return RequestsFor(Server(), InnerFeed) > fetched; }));
    ASSERT_TRUE(Session().WaitForLayout([](const Layout& l) {
        return l.WindowTitled(QStringLiteral("CPopupNotifierWnd")) != nullptr;
    })) << "no notifier for the new item";
    Session().Screenshot(QStringLiteral("dragtoday-06-notifier"));
    ASSERT_TRUE(Session().WindowGone(QStringLiteral("CPopupNotifierWnd"))) << "the notifier stayed";

    // Restored from the window manager, as its task bar does.
    ASSERT_FALSE(Xdotool({ QStringLiteral("windowactivate"), frame }).isNull());
    ASSERT_TRUE(Session().WaitFor([&] { return Viewable(frame); })) << "not restored";
    QList<QPair<QString, QString>> after = before;
    after.prepend({ QStringLiteral("Inner Show"), QStringLiteral("Fresh Notes") });
    EXPECT_TRUE(TodayListsEvery(after, Session()))
        << "the Today tab does not list every item after the notifier";
    Session().Screenshot(QStringLiteral("dragtoday-06-today-restored"));
}

TEST_F(DragTodayDeskbar, Step07_Deskbar_MinimisedAndRestoredByItsButtonAndByTheWindowManager)
{
    const QString frame = WindowOf(Session().CurrentLayout(), QString::fromLatin1(MainFrame));
    ASSERT_TRUE(MainKey(QStringLiteral("alt+1")));
    // The first switch explains the mode once.
    ASSERT_TRUE(Session().WaitForLayout([](const Layout& l) {
        const LayoutEntry* intro = l.WindowTitled(QStringLiteral("CDeskbarModeIntroDlg"));
        return intro && l.ControlOf(intro->m_sName, QStringLiteral("OK"));
    }));
    // The window manager may still move the new dialog after its button was read: a click
    // that missed is made again where the button is now.
    bool gone = false;
    for (int attempt = 0; attempt < 3 && !gone; ++attempt) {
        const Layout layout = Session().CurrentLayout();
        const LayoutEntry* intro = layout.WindowTitled(QStringLiteral("CDeskbarModeIntroDlg"));
        if (const LayoutEntry* ok
            = intro ? layout.ControlOf(intro->m_sName, QStringLiteral("OK")) : nullptr) {
            ASSERT_TRUE(Session().ClickEntry(*ok));
        }
        gone = Session().WindowGone(QStringLiteral("CDeskbarModeIntroDlg"), 5000);
    }
    ASSERT_TRUE(gone);
    QString bar;
    ASSERT_TRUE(Session().WaitForLayout([&](const Layout& l) {
        bar = WindowOf(l, QString::fromLatin1(Deskbar));
        return !bar.isEmpty();
    }));
    ASSERT_TRUE(Session().WaitFor([&] { return Viewable(bar) && !Viewable(frame); }))
        << "the desk bar shows with the frame";

    // Minimised and restored by the window manager.
    ASSERT_FALSE(Xdotool({ QStringLiteral("windowminimize"), bar }).isNull());
    ASSERT_TRUE(Session().WaitFor([&] { return !Viewable(bar); })) << "the desk bar stayed";
    ASSERT_FALSE(Xdotool({ QStringLiteral("windowactivate"), bar }).isNull());
    EXPECT_TRUE(Session().WaitFor([&] { return Viewable(bar) && !Viewable(frame); }))
        << "the window manager did not restore the desk bar alone";
    Session().Screenshot(QStringLiteral("dragtoday-07-deskbar-restored-by-the-window-manager"));

    // Its own minimise button, then the frame's entry in the task bar.
    QPoint minimise;
    ASSERT_TRUE(Session().WaitForLayout([&](const Layout& l) {
        const LayoutEntry* button = l.ControlOf(bar, QString::number(DeskbarMinimise));
        minimise = button ? button->m_rect.center() : QPoint();
        return button != nullptr;
    }));
    ASSERT_TRUE(Session().Click(minimise));
    ASSERT_TRUE(Session().WaitFor([&] { return !Viewable(bar); })) << "the desk bar stayed";
    ASSERT_FALSE(Xdotool({ QStringLiteral("windowactivate"), frame }).isNull());
    EXPECT_TRUE(Session().WaitFor([&] { return Viewable(bar) && !Viewable(frame); }))
        << "restoring did not bring back the desk bar alone";
    Session().Screenshot(QStringLiteral("dragtoday-07-deskbar-restored"));
}
