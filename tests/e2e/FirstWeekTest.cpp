#include "E2eSession.h"
#include "StoreReader.h"
#include "common/ScriptedHttpServer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMutex>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>

// A new user's first week with the real program: each step builds on the one before,
// so they run in order on one display, one data folder and one feed server, and a step
// after a failed one is skipped.
namespace {

constexpr int StartMs = 120000;
constexpr int StepMs = 60000;
constexpr char ChosenWord[] = "zephyrquill";

struct FeedItem {
    QString m_sGuid;
    QString m_sTitle;
    QString m_sDescription;
    QDateTime m_date;
};

// The feeds the server answers with; the test adds items between refreshes.
struct FeedLibrary {
    QMutex m_lock;
    QList<FeedItem> m_aRss;
    QList<FeedItem> m_aAtom;
    QList<FeedItem> m_aSlow;
    QByteArray m_aMp3;
    QString m_sOpml;
    bool m_bSlow = false;
};

} // namespace

class FirstWeek : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_pLibrary = std::make_unique<FeedLibrary>();
        s_pServer = std::make_unique<ScriptedHttpServer>();
        s_pSession = std::make_unique<E2eSession>();
        s_pLibrary->m_aMp3 = MakeMp3();
        FillFeeds();
        s_pServer->SetHandler(
            [](const ScriptedHttpServer::Request& request) { return Serve(request); });
        s_bReady
            = !s_pLibrary->m_aMp3.isEmpty() && s_pServer->Start() && s_pSession->StartDisplay();
        if (!s_bReady)
            s_sWhyNotReady = QStringLiteral("set-up failed: ") + s_pSession->Error();
    }

    static void TearDownTestSuite()
    {
        s_pSession.reset();
        s_pServer.reset();
        s_pLibrary.reset();
    }

    void SetUp() override
    {
        if (!s_bReady)
            GTEST_FAIL() << s_sWhyNotReady.toStdString();
        if (s_bBroken)
            GTEST_SKIP() << "an earlier step failed";
    }

    void TearDown() override
    {
        if (!HasFailure())
            return;
        s_bBroken = true;
        const QString name
            = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        s_pSession->Screenshot(QStringLiteral("failed-") + name);
        std::cerr << "--- layout log ---\n"
                  << ReadText(s_pSession->Root() + QStringLiteral("/layout.log")).toStdString()
                  << "--- program output (end) ---\n"
                  << s_pSession->ProgramOutput().right(6000).toStdString() << std::endl;
    }

    static QString ReadText(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // About five seconds of tone as MP3, made by GStreamer's LAME element.
    static QByteArray MakeMp3()
    {
        const QString path = s_pSession->Root() + QStringLiteral("/tone.mp3");
        QProcess gst;
        gst.start(QStringLiteral("gst-launch-1.0"),
            { QStringLiteral("-q"), QStringLiteral("audiotestsrc"),
                QStringLiteral("num-buffers=220"), QStringLiteral("!"),
                QStringLiteral("audioconvert"), QStringLiteral("!"), QStringLiteral("lamemp3enc"),
                QStringLiteral("!"), QStringLiteral("filesink"),
                QStringLiteral("location=") + path });
        gst.waitForFinished(60000);
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static QString Url(const QString& path) { return s_pServer->Url(path); }

    static FeedItem Item(
        const QString& guid, const QString& title, int hoursAgo, const QString& words = {})
    {
        const QDateTime date = QDateTime::currentDateTimeUtc().addSecs(-3600 * hoursAgo);
        return { guid, title, QStringLiteral("Notes of %1. %2").arg(title, words), date };
    }

    // Three days of a radio show, a newsletter in Atom and a slow talk show.
    static void FillFeeds()
    {
        s_pLibrary->m_aRss = { Item(QStringLiteral("rss-1"), QStringLiteral("Monday Notes"), 50),
            Item(QStringLiteral("rss-2"), QStringLiteral("Tuesday Notes"), 26),
            Item(QStringLiteral("rss-3"), QStringLiteral("Wednesday Notes"), 3,
                QString::fromLatin1(ChosenWord)) };
        s_pLibrary->m_aAtom = { Item(QStringLiteral("atom-1"), QStringLiteral("Letter One"), 30),
            Item(QStringLiteral("atom-2"), QStringLiteral("Letter Two"), 5) };
        s_pLibrary->m_aSlow = { Item(QStringLiteral("slow-1"), QStringLiteral("Slow Start"), 40),
            Item(QStringLiteral("slow-2"), QStringLiteral("Slow Middle"), 20) };
    }

    static ScriptedHttpServer::Response Serve(const ScriptedHttpServer::Request& request)
    {
        const QByteArray path = request.Path();
        if (path.startsWith("/media/"))
            return ScriptedHttpServer::ServeBody(request, s_pLibrary->m_aMp3);
        ScriptedHttpServer::Response response;
        QMutexLocker locker(&s_pLibrary->m_lock);
        if (path == "/rss.xml") {
            response.m_aBody = RssFeed(QStringLiteral("Week Radio"), s_pLibrary->m_aRss);
        } else if (path == "/atom.xml") {
            response.m_aBody = AtomFeed(s_pLibrary->m_aAtom);
        } else if (path == "/slow.xml") {
            response.m_aBody = RssFeed(QStringLiteral("Slow Talk"), s_pLibrary->m_aSlow);
            if (s_pLibrary->m_bSlow) {
                // Half the feed at once, the rest far later: a refresh stays in flight.
                response.m_nWriteBlock = response.m_aBody.size() / 2 + 1;
                response.m_nDelayBetweenBlocksMs = 20000;
            }
        } else {
            return ScriptedHttpServer::Response(404);
        }
        response.Header("Content-Type", "text/xml; charset=utf-8");
        return response;
    }

    static QByteArray RssFeed(const QString& title, const QList<FeedItem>& items)
    {
        QString xml
            = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                             "<rss version=\"2.0\"><channel><title>%1</title>"
                             "<link>http://127.0.0.1/</link><description>%1</description>\n")
                  .arg(title);
        for (const FeedItem& item : items)
            xml += QStringLiteral(
                "<item><title>%1</title><guid>%2</guid><pubDate>%3</pubDate>"
                "<description>%4</description>"
                "<enclosure url=\"%5\" length=\"%6\" type=\"audio/mpeg\"/></item>\n")
                       .arg(item.m_sTitle, item.m_sGuid,
                           QLocale::c().toString(
                               item.m_date, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss"))
                               + QStringLiteral(" GMT"),
                           item.m_sDescription,
                           Url(QStringLiteral("/media/") + item.m_sGuid + QStringLiteral(".mp3")))
                       .arg(s_pLibrary->m_aMp3.size());
        xml += QStringLiteral("</channel></rss>\n");
        return xml.toUtf8();
    }

    static QByteArray AtomFeed(const QList<FeedItem>& items)
    {
        QString xml
            = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                             "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>Atom Week</title>"
                             "<id>urn:e2e:atom</id><updated>2026-12-14T08:00:00Z</updated>\n");
        for (const FeedItem& item : items)
            xml += QStringLiteral("<entry><title>%1</title><id>%2</id><updated>%3</updated>"
                                  "<summary>%4</summary><link rel=\"enclosure\" href=\"%5\" "
                                  "type=\"audio/mpeg\" length=\"%6\"/></entry>\n")
                       .arg(item.m_sTitle, item.m_sGuid, item.m_date.toString(Qt::ISODate),
                           item.m_sDescription,
                           Url(QStringLiteral("/media/") + item.m_sGuid + QStringLiteral(".mp3")))
                       .arg(s_pLibrary->m_aMp3.size());
        xml += QStringLiteral("</feed>\n");
        return xml.toUtf8();
    }

    static E2eSession& Session() { return *s_pSession; }

    // Waits for a window whose title contains the text and gives it the keyboard.
    static bool FocusWindow(const QString& title, int milliseconds = StepMs)
    {
        if (!Session().WaitForLayout(
                [&](const Layout& l) { return l.WindowTitled(title) != nullptr; }, milliseconds))
            return false;
        const Layout layout = Session().CurrentLayout();
        const LayoutEntry* window = layout.WindowTitled(title);
        return window && Session().Focus(*window);
    }

    static bool WindowGone(const QString& title, int milliseconds = StepMs)
    {
        return Session().WaitForLayout(
            [&](const Layout& l) { return l.WindowTitled(title) == nullptr; }, milliseconds);
    }

    // Waits until the control shows enabled, then clicks its middle.
    static bool ClickControl(int id, int milliseconds = StepMs)
    {
        if (!Session().WaitForLayout(
                [&](const Layout& l) {
                    const LayoutEntry* control = l.Control(id);
                    return control && !control->m_sState.contains(QLatin1String("disabled"))
                        && !control->m_rect.isEmpty();
                },
                milliseconds))
            return false;
        const Layout layout = Session().CurrentLayout();
        return Session().ClickEntry(*layout.Control(id));
    }

    // Clicks into a text field, replaces its text with the text typed.
    static bool TypeInto(int id, const QString& text)
    {
        return ClickControl(id) && Session().Key(QStringLiteral("ctrl+a")) && Session().Type(text)
            && Session().WaitForLayout([&](const Layout& l) {
                   const LayoutEntry* control = l.Control(id);
                   return control && control->m_sText == text;
               });
    }

    // Clicks a link of the page once it stays in place (the page lays itself out while
    // its parts load), again while what the click should bring does not come.
    static bool ClickLink(const QString& href, const std::function<bool(const Layout&)>& done)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            QRect last;
            int steady = 0;
            if (!Session().WaitForLayout(
                    [&](const Layout& l) {
                        const LayoutEntry* link = l.Link(href);
                        if (!link)
                            return false;
                        steady = link->m_rect == last ? steady + 1 : 0;
                        last = link->m_rect;
                        return steady >= 5;
                    },
                    StepMs))
                return false;
            if (!Session().Click(last.center()))
                return false;
            if (Session().WaitForLayout(done, 15000))
                return true;
        }
        return false;
    }

    static bool MainKey(const QString& keys)
    {
        return Session().FocusMainWindow() && Session().Key(keys);
    }

    // The rows of the lists of the main window whose text has the text.
    static int RowsWith(const QString& text)
    {
        return Session().CurrentLayout().RowsWith(text).size();
    }

    // Ctrl+N, the feed's address, Finish: the new subscription is fetched at once.
    static bool SubscribeByAddress(const char* path)
    {
        if (!MainKey(QStringLiteral("ctrl+n"))
            || !FocusWindow(QStringLiteral("Adding a new podcast"))
            || !TypeInto(4010, Url(QString::fromLatin1(path))))
            return false;
        Session().Screenshot(QStringLiteral("02-new-podcast-wizard"));
        const int before = RequestsFor(path);
        return ClickControl(12325) && WindowGone(QStringLiteral("Adding a new podcast"))
            && Session().WaitFor([&] { return RequestsFor(path) > before; });
    }

    // Alt+3 shows the Today tab (the column view); the subscription's group opens with a
    // click. True when the title is listed there.
    static bool TodayLists(const QString& group, const QString& title)
    {
        if (!MainKey(QStringLiteral("alt+3")) || !Session().WaitForLayout([&](const Layout& l) {
                return !l.RowsWith(group).isEmpty();
            }))
            return false;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const Layout layout = Session().CurrentLayout();
            if (!layout.RowsWith(title).isEmpty())
                return true;
            if (!Session().ClickEntry(layout.RowsWith(group).constFirst()))
                return false;
            if (Session().WaitForLayout(
                    [&](const Layout& l) { return !l.RowsWith(title).isEmpty(); }, 10000))
                return true;
        }
        return false;
    }

    // Ctrl+3 shows the Subscriptions tab; true when the tab shown is still a placeholder.
    static bool ShowSubscriptionsTab(bool* missing)
    {
        *missing = false;
        if (!MainKey(QStringLiteral("ctrl+3")))
            return false;
        bool tree = false;
        Session().WaitForLayout(
            [&](const Layout& l) {
                for (const LayoutEntry& control : l.Entries(QStringLiteral("control")))
                    if (control.m_sClass == QLatin1String("CLumvioPlaceholderTab")
                        && !control.m_rect.isEmpty())
                        *missing = true;
                for (const LayoutEntry& list : l.Entries(QStringLiteral("list")))
                    tree = tree
                        || (list.m_rect.left() < l.MainWindow()->m_rect.center().x()
                            && !list.m_rect.isEmpty());
                return *missing || tree;
            },
            10000);
        return true;
    }

    static bool ShowsAllSubscriptions(const Layout& l)
    {
        for (const char* name : { "Week Radio", "Week Folder", "Atom Week", "Slow Talk" })
            if (l.RowsWith(QString::fromLatin1(name)).isEmpty())
                return false;
        return true;
    }

    static int RequestsFor(const char* path)
    {
        int count = 0;
        for (const ScriptedHttpServer::Request& request : s_pServer->Requests())
            count += request.Path() == path;
        return count;
    }

    static QString Setting(const QString& kindAndNumber)
    {
        const QString text = ReadText(Session().DataFolder() + QStringLiteral("/Preferences.map"));
        const QString open = QLatin1Char('<') + kindAndNumber + QLatin1Char('>');
        const qsizetype at = text.indexOf(open);
        if (at < 0)
            return QString();
        const qsizetype from = at + open.size();
        return text.mid(from, text.indexOf(QLatin1Char('<'), from) - from);
    }

    // The feed addresses of an OPML file, read with libxml2 (no network, no entities).
    static QStringList ExportedAddresses(const QString& path)
    {
        QStringList addresses;
        const QByteArray name = QFile::encodeName(path);
        xmlDocPtr document = xmlReadFile(name.constData(), nullptr, XML_PARSE_NONET);
        if (!document)
            return addresses;
        std::function<void(xmlNodePtr)> walk = [&](xmlNodePtr node) {
            for (; node; node = node->next) {
                if (node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, BAD_CAST "outline")) {
                    if (xmlChar* url = xmlGetProp(node, BAD_CAST "xmlUrl")) {
                        addresses << QString::fromUtf8(reinterpret_cast<const char*>(url));
                        xmlFree(url);
                    }
                }
                walk(node->children);
            }
        };
        walk(xmlDocGetRootElement(document));
        xmlFreeDoc(document);
        return addresses;
    }

    static QString DownloadFolder() { return Session().Root() + QStringLiteral("/downloads"); }
    static QString OpmlFile() { return Session().Root() + QStringLiteral("/week.opml"); }
    static QString ExportFile() { return Session().Root() + QStringLiteral("/export.opml"); }

    static inline std::unique_ptr<FeedLibrary> s_pLibrary;
    static inline std::unique_ptr<ScriptedHttpServer> s_pServer;
    static inline std::unique_ptr<E2eSession> s_pSession;
    static inline bool s_bReady = false;
    static inline bool s_bBroken = false;
    static inline QString s_sWhyNotReady;
};

TEST_F(FirstWeek, Step01_FirstStart_WelcomeBoxAndInitialSettings)
{
    ASSERT_TRUE(Session().StartProgram()) << Session().Error().toStdString();
    ASSERT_TRUE(
        Session().WaitForLayout([](const Layout& l) { return l.MainWindow() != nullptr; }, StartMs))
        << "no main window";
    ASSERT_TRUE(Session().WaitForLayout(
        [](const Layout& l) { return l.Link(QStringLiteral("initpreferences:")) != nullptr; },
        StartMs))
        << "the home page shows no welcome box";
    Session().Screenshot(QStringLiteral("01-home-page"));
    EXPECT_TRUE(Session().CurrentLayout().OtherWindows().isEmpty())
        << "a dialog opened at the first start";
    EXPECT_TRUE(QFile::exists(Session().DataFolder() + QStringLiteral("/ExitMark")));

    ASSERT_TRUE(ClickLink(QStringLiteral("initpreferences:"), [](const Layout& l) {
        return l.WindowTitled(QStringLiteral("CInitializePreferencesDlg")) != nullptr;
    })) << "no initial settings dialog";
    ASSERT_TRUE(FocusWindow(QStringLiteral("CInitializePreferencesDlg")));
    QDir().mkpath(DownloadFolder());
    ASSERT_TRUE(TypeInto(1137, DownloadFolder()));
    Session().Screenshot(QStringLiteral("01-initial-settings"));
    ASSERT_TRUE(ClickControl(1));
    ASSERT_TRUE(WindowGone(QStringLiteral("CInitializePreferencesDlg")));
}

TEST_F(FirstWeek, Step02_SubscribeByAddress_TreeAndNewestFirst)
{
    ASSERT_TRUE(SubscribeByAddress("/rss.xml"));

    bool missing = false;
    ASSERT_TRUE(ShowSubscriptionsTab(&missing));
    if (missing)
        GTEST_SKIP() << "the Subscriptions tab is not in the tab switcher yet";
    ASSERT_TRUE(Session().WaitForLayout([](const Layout& l) {
        return !l.RowsWith(QStringLiteral("Week Radio")).isEmpty();
    })) << "the tree does not show the subscription";
    const Layout layout = Session().CurrentLayout();
    ASSERT_TRUE(Session().ClickEntry(layout.RowsWith(QStringLiteral("Week Radio")).constFirst()));
    ASSERT_TRUE(Session().WaitForLayout([](const Layout& l) {
        return !l.RowsWith(QStringLiteral("Monday Notes")).isEmpty()
            && !l.RowsWith(QStringLiteral("Wednesday Notes")).isEmpty();
    })) << "the episode list does not show the feed's episodes";
    Session().Screenshot(QStringLiteral("02-subscriptions"));
    const Layout listed = Session().CurrentLayout();
    const int wednesday
        = listed.RowsWith(QStringLiteral("Wednesday Notes")).constFirst().m_rect.top();
    const int tuesday = listed.RowsWith(QStringLiteral("Tuesday Notes")).constFirst().m_rect.top();
    const int monday = listed.RowsWith(QStringLiteral("Monday Notes")).constFirst().m_rect.top();
    EXPECT_LT(wednesday, tuesday) << "not newest first";
    EXPECT_LT(tuesday, monday) << "not newest first";
}

// An OPML file naming the three feeds, the last two in a folder.
static bool WriteOpmlFile(
    const QString& path, const QString& rss, const QString& atom, const QString& slow)
{
    QFile opml(path);
    return opml.open(QIODevice::WriteOnly)
        && opml.write(QStringLiteral("<?xml version=\"1.0\"?>\n<opml "
                                     "version=\"1.1\"><head><title>Week</title></head><body>\n"
                                     "<outline text=\"Week Radio\" type=\"rss\" xmlUrl=\"%1\"/>\n"
                                     "<outline text=\"Week Folder\">\n"
                                     "<outline text=\"Atom Week\" type=\"rss\" xmlUrl=\"%2\"/>\n"
                                     "<outline text=\"Slow Talk\" type=\"rss\" xmlUrl=\"%3\"/>\n"
                                     "</outline></body></opml>\n")
                          .arg(rss, atom, slow)
                          .toUtf8())
        > 0;
}

// The state of the OPML wizard's row whose text has the text ("checked" or "-", with
// ",disabled" when it cannot be ticked); a null text while the wizard lists no such row.
static QString WizardRowState(const Layout& layout, const QString& text)
{
    const LayoutEntry* wizard = layout.WindowTitled(QStringLiteral("WizardManager"));
    for (const LayoutEntry& row : layout.Rows())
        if (wizard && row.m_sWindow == wizard->m_sName && row.m_sText.contains(text))
            return row.m_sState;
    return QString();
}

TEST_F(FirstWeek, Step03_ImportOpml_FolderAndThirdFeed)
{
    // Written now that the server listens: the addresses carry its port.
    ASSERT_TRUE(WriteOpmlFile(OpmlFile(), Url(QStringLiteral("/rss.xml")),
        Url(QStringLiteral("/atom.xml")), Url(QStringLiteral("/slow.xml"))));
    ASSERT_TRUE(MainKey(QStringLiteral("ctrl+o")));
    ASSERT_TRUE(Session().WaitForLayout([](const Layout& l) { return l.Control(4120) != nullptr; }))
        << "Ctrl+O opened no OPML wizard";
    ASSERT_TRUE(TypeInto(4120, OpmlFile()));
    Session().Screenshot(QStringLiteral("03-opml-file"));
    ASSERT_TRUE(ClickControl(12324));
    ASSERT_TRUE(Session().WaitForLayout([](const Layout& l) {
        return !WizardRowState(l, QStringLiteral("Slow Talk")).isNull()
            && !WizardRowState(l, QStringLiteral("Week Radio")).isNull();
    })) << "the OPML's feeds are not listed";
    Session().Screenshot(QStringLiteral("03-opml-selection"));
    {
        // The feed subscribed in step 2 is offered unchecked and cannot be checked.
        const Layout layout = Session().CurrentLayout();
        EXPECT_EQ(
            WizardRowState(layout, QStringLiteral("Week Radio")), QStringLiteral("-,disabled"));
        for (const char* name : { "Week Folder", "Atom Week", "Slow Talk" })
            EXPECT_EQ(WizardRowState(layout, QString::fromLatin1(name)), QStringLiteral("checked"))
                << name;
    }
    const int atom = RequestsFor("/atom.xml");
    const int slow = RequestsFor("/slow.xml");
    ASSERT_TRUE(ClickControl(12325));
    ASSERT_TRUE(WindowGone(QStringLiteral("WizardManager")));
    // Each imported feed is fetched as it is added, and again by the next refresh.
    ASSERT_TRUE(Session().WaitFor([&] {
        return RequestsFor("/atom.xml") > atom && RequestsFor("/slow.xml") > slow;
    })) << "the imported feeds were not fetched";
    ASSERT_TRUE(MainKey(QStringLiteral("ctrl+s")));
    ASSERT_TRUE(Session().WaitFor([&] {
        return RequestsFor("/atom.xml") > atom + 1 && RequestsFor("/slow.xml") > slow + 1;
    })) << "the refresh did not fetch the imported feeds";
    bool missing = false;
    ASSERT_TRUE(ShowSubscriptionsTab(&missing));
    if (missing)
        GTEST_SKIP() << "the Subscriptions tab is not in the tab switcher yet";
    ASSERT_TRUE(Session().WaitForLayout(ShowsAllSubscriptions))
        << "the tree does not show the imported folder and feeds";
    EXPECT_EQ(Session().CurrentLayout().RowsWith(QStringLiteral("Week Radio")).size(), 1)
        << "the subscribed feed was added twice";
    Session().Screenshot(QStringLiteral("03-imported"));
}

TEST_F(FirstWeek, Step04_Refresh_NewItemOnceInListAndToday)
{
    const int before = RequestsFor("/rss.xml");
    {
        QMutexLocker locker(&s_pLibrary->m_lock);
        s_pLibrary->m_aRss.append(
            Item(QStringLiteral("rss-4"), QStringLiteral("Thursday Notes"), 1));
    }
    ASSERT_TRUE(MainKey(QStringLiteral("ctrl+s")));
    ASSERT_TRUE(Session().WaitFor([&] { return RequestsFor("/rss.xml") > before; }))
        << "Ctrl+S fetched nothing";
    // The Today tab (the column view) lists it once.
    ASSERT_TRUE(TodayLists(QStringLiteral("Week Radio"), QStringLiteral("Thursday Notes")))
        << "the Today tab does not list the new item";
    EXPECT_EQ(RowsWith(QStringLiteral("Thursday Notes")), 1);
    Session().Screenshot(QStringLiteral("04-today"));
    ASSERT_TRUE(MainKey(QStringLiteral("alt+4")));

    bool missing = false;
    ASSERT_TRUE(ShowSubscriptionsTab(&missing));
    if (missing)
        GTEST_SKIP() << "the Subscriptions tab is not in the tab switcher yet";
    {
        const Layout layout = Session().CurrentLayout();
        const QList<LayoutEntry> radio = layout.RowsWith(QStringLiteral("Week Radio"));
        ASSERT_FALSE(radio.isEmpty());
        ASSERT_TRUE(Session().ClickEntry(radio.constFirst()));
    }
    ASSERT_TRUE(Session().WaitForLayout([](const Layout& l) {
        return !l.RowsWith(QStringLiteral("Thursday Notes")).isEmpty();
    })) << "the new item is not listed";
    EXPECT_EQ(RowsWith(QStringLiteral("Thursday Notes")), 1);
}

TEST_F(FirstWeek, Step05_TagRuleAndDownload_FileInItsFolderWithThePostsTitle)
{
    bool missing = false;
    ASSERT_TRUE(ShowSubscriptionsTab(&missing));
    if (missing)
        GTEST_SKIP()
            << "the Subscriptions tab is not in the tab switcher yet: the feed's "
               "Advanced page and the episode list's \"Download Episode\" are out of reach";
    GTEST_SKIP() << "not driven yet: the feed's Advanced page and \"Download Episode\"";
}

TEST_F(FirstWeek, Step06_Play_ElapsedTimeMoves)
{
    GTEST_SKIP() << "not driven yet: needs the downloaded episode of step 5 and the Player tab";
}

TEST_F(FirstWeek, Step07_SearchFromHomePage_ListsThePost)
{
    // The home page's Search tab asks the directory service (none is set up here); the
    // search inside the subscriptions has no entry on the home page yet.
    GTEST_SKIP() << "not driven yet: no entry to the search inside the subscriptions on the "
                    "home page (its Search tab is the directory's)";
}

TEST_F(FirstWeek, Step08_TrashBin_DeletedPostAndDownloadedEpisode)
{
    GTEST_SKIP() << "not driven yet: needs the episode list of the Subscriptions tab and the "
                    "downloaded episode of step 5";
}

TEST_F(FirstWeek, Step09_ExportOpml_NamesEverySubscription)
{
    // The user is done with the welcome box: closed, it stays closed.
    ASSERT_TRUE(MainKey(QStringLiteral("ctrl+1")));
    // The page keeps showing it until it is built again; the restart checks it is gone.
    ASSERT_TRUE(
        ClickLink(QStringLiteral("closewelcomepanel:"), [](const Layout&) { return true; }));
    ASSERT_TRUE(ClickControl(19102));
    ASSERT_TRUE(Session().WaitForLayout(
        [](const Layout& l) { return l.OtherWindows().size() >= 1; }, 10000))
        << "the main menu did not open";
    Session().Screenshot(QStringLiteral("09-main-menu"));
    // "Export Subscriptions" is the fourth entry, separators passed over.
    ASSERT_TRUE(Session().Key(QStringLiteral("Down Down Down Down Return")));
    ASSERT_TRUE(FocusWindow(QStringLiteral("QFileDialog"))) << "no file dialog";
    ASSERT_TRUE(Session().Key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(Session().Type(ExportFile()));
    Session().Screenshot(QStringLiteral("09-export-dialog"));
    ASSERT_TRUE(Session().Key(QStringLiteral("Return")));
    ASSERT_TRUE(Session().WaitFor([] { return QFile::exists(ExportFile()); }))
        << "no exported file";
    ASSERT_TRUE(
        Session().WaitForLayout([](const Layout& l) { return l.OtherWindows().isEmpty(); }));

    const QStringList addresses = ExportedAddresses(ExportFile());
    for (const char* path : { "/rss.xml", "/atom.xml", "/slow.xml" })
        EXPECT_TRUE(addresses.contains(Url(QString::fromLatin1(path))))
            << path << " is not exported";
}

TEST_F(FirstWeek, Step10_ExitFromMenu_EndsCleanly)
{
    ASSERT_TRUE(ClickControl(19102));
    ASSERT_TRUE(Session().WaitForLayout(
        [](const Layout& l) { return l.OtherWindows().size() >= 1; }, 10000))
        << "the main menu did not open";
    ASSERT_TRUE(Session().Key(QStringLiteral("Up Return")));
    const int code = Session().WaitForExit(StepMs);
    EXPECT_TRUE(Session().EndedCleanly(code)) << "the program ended with code " << code;
    EXPECT_FALSE(QFile::exists(Session().DataFolder() + QStringLiteral("/ExitMark")));
    EXPECT_EQ(Setting(QStringLiteral("4:254")), DownloadFolder())
        << "the base download folder was not kept";
}

TEST_F(FirstWeek, Step11_Restart_KeepsEverything)
{
    ASSERT_TRUE(Session().StartProgram()) << Session().Error().toStdString();
    ASSERT_TRUE(Session().WaitForLayout(
        [](const Layout& l) { return l.Link(QStringLiteral("preferences:")) != nullptr; }, StartMs))
        << "no home page after the restart";
    EXPECT_EQ(Session().CurrentLayout().Link(QStringLiteral("closewelcomepanel:")), nullptr)
        << "the closed welcome box is back";
    EXPECT_TRUE(Session().CurrentLayout().OtherWindows().isEmpty())
        << "a dialog opened at the restart";
    EXPECT_EQ(Setting(QStringLiteral("4:254")), DownloadFolder());

    bool missing = false;
    ASSERT_TRUE(ShowSubscriptionsTab(&missing));
    if (missing)
        GTEST_SKIP() << "the Subscriptions tab is not in the tab switcher yet";
    ASSERT_TRUE(Session().WaitForLayout(ShowsAllSubscriptions))
        << "subscriptions or the folder were lost";
    // The import of step 3 added no second subscription to the feed.
    const QList<LayoutEntry> radios
        = Session().CurrentLayout().RowsWith(QStringLiteral("Week Radio"));
    ASSERT_EQ(radios.size(), 1) << "the subscription shows more than once";
    ASSERT_TRUE(Session().ClickEntry(radios.constFirst()));
    ASSERT_TRUE(Session().WaitForLayout([](const Layout& l) {
        return !l.RowsWith(QStringLiteral("Thursday Notes")).isEmpty()
            && !l.RowsWith(QStringLiteral("Monday Notes")).isEmpty();
    })) << "the episodes were lost";
    for (const char* title : { "Monday Notes", "Tuesday Notes", "Thursday Notes" })
        EXPECT_EQ(RowsWith(QString::fromLatin1(title)), 1) << title;
    Session().Screenshot(QStringLiteral("11-restart"));
}

TEST_F(FirstWeek, Step12_KillDuringRefresh_NothingLostOrDoubled)
{
    const int rounds = qMax(1, qEnvironmentVariableIntValue("LUMVIO_E2E_KILL_ROUNDS"));
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        if (!Session().IsRunning()) {
            ASSERT_TRUE(Session().StartProgram());
            ASSERT_TRUE(Session().WaitForLayout(
                [](const Layout& l) { return l.MainWindow() != nullptr; }, StartMs));
        }
        const int before = RequestsFor("/slow.xml");
        {
            QMutexLocker locker(&s_pLibrary->m_lock);
            s_pLibrary->m_bSlow = true;
            s_pLibrary->m_aSlow.append(Item(QStringLiteral("slow-k%1").arg(round),
                QStringLiteral("Slow Kill %1").arg(round), 1));
        }
        ASSERT_TRUE(MainKey(QStringLiteral("ctrl+s")));
        ASSERT_TRUE(Session().WaitFor([&] { return RequestsFor("/slow.xml") > before; }))
            << "no refresh of the slow feed";
        Session().KillProgram();
        ASSERT_FALSE(Session().IsRunning());
        {
            QMutexLocker locker(&s_pLibrary->m_lock);
            s_pLibrary->m_bSlow = false;
        }
        ASSERT_TRUE(QFile::exists(Session().DataFolder() + QStringLiteral("/ExitMark")));

        ASSERT_TRUE(Session().StartProgram());
        ASSERT_TRUE(Session().WaitForLayout(
            [](const Layout& l) { return l.Link(QStringLiteral("preferences:")) != nullptr; },
            StartMs))
            << "no home page after the kill";
        EXPECT_TRUE(Session().CurrentLayout().OtherWindows().isEmpty())
            << "a dialog (a report) was offered after the kill";
        // A second refresh fetches every feed again and must store nothing twice.
        const int fetched = RequestsFor("/slow.xml");
        ASSERT_TRUE(MainKey(QStringLiteral("ctrl+s")));
        ASSERT_TRUE(Session().WaitFor([&] { return RequestsFor("/slow.xml") > fetched; }));
        // The Today tab (the column view) lists what the refresh brought, once.
        const QString killed = QStringLiteral("Slow Kill %1").arg(round);
        ASSERT_TRUE(TodayLists(QStringLiteral("Slow Talk"), killed))
            << "the item served during the kill is not listed after the refresh";
        EXPECT_EQ(RowsWith(killed), 1);
        Session().Screenshot(QStringLiteral("12-after-kill"));
        ASSERT_TRUE(MainKey(QStringLiteral("alt+4")));
    }

    // Quit, then read what the next start will find.
    ASSERT_TRUE(ClickControl(19102));
    ASSERT_TRUE(Session().WaitForLayout(
        [](const Layout& l) { return l.OtherWindows().size() >= 1; }, 10000));
    ASSERT_TRUE(Session().Key(QStringLiteral("Up Return")));
    const int code = Session().WaitForExit(StepMs);
    ASSERT_NE(code, -1) << "the program did not end";
    EXPECT_TRUE(Session().EndedCleanly(code))
        << "the program ended with code " << code << ":\n"
        << Session().ProgramOutput().right(6000).toStdString();
    int damaged = 0;
    const QList<StoredRecord> records = StoreReader::ReadFolder(Session().DataFolder(), &damaged);
    EXPECT_EQ(damaged, 0);
    QStringList guids;
    {
        QMutexLocker locker(&s_pLibrary->m_lock);
        for (const QList<FeedItem>* feed :
            { &s_pLibrary->m_aRss, &s_pLibrary->m_aAtom, &s_pLibrary->m_aSlow })
            for (const FeedItem& item : *feed)
                guids << item.m_sGuid;
    }
    // Each served item is stored, and no kind of record holds it twice (a post, its
    // episode and its playlist entry are records of different kinds).
    for (const QString& guid : guids) {
        const QString media = QStringLiteral("/media/") + guid + QStringLiteral(".mp3");
        QHash<QString, int> byKind;
        for (const StoredRecord& record : records)
            if (record.Mentions(media))
                ++byKind[record.m_sFile + QLatin1Char('#') + QString::number(record.m_nRelation)];
        EXPECT_FALSE(byKind.isEmpty()) << guid.toStdString() << " is not stored";
        for (auto it = byKind.cbegin(); it != byKind.cend(); ++it)
            EXPECT_EQ(it.value(), 1)
                << guid.toStdString() << " is stored twice in " << it.key().toStdString();
    }
    for (const char* path : { "/rss.xml", "/atom.xml", "/slow.xml" }) {
        const QString address = Url(QString::fromLatin1(path));
        EXPECT_TRUE(std::any_of(records.begin(), records.end(),
            [&](const StoredRecord& r) { return r.m_mFields.values().contains(address); }))
            << path << " is no longer subscribed";
    }
}
