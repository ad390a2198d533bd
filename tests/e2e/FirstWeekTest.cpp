/*
 * Drives the running program with keys and clicks and judges it by what can be seen from outside:
 * the layout it logs, the requests the feed server counted and the files it leaves on disk. The
 * fixture builds its feeds from lists that the steps extend under a lock, so a later refresh finds
 * something new. Steps wait for the effect of one action before they send the next. Week adds the
 * helpers for menus, tabs and downloads, and its static results tell the restart step what to look
 * for. The order of the steps is the order in which they are defined here.
 */
#include "E2eSession.h"
#include "E2eSteps.h"
#include "StoreReader.h"
#include "common/ScriptedHttpServer.h"
#include "controller/ControllerConstants.h"
#include "database/RelationIds.h"
#include "media/ID3RawTag.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QRegularExpression>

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

// An invented word that FillFeeds puts into the description of rss-3 and of no other item, so the
// search in step 7 has a single post to find.
constexpr char ChosenWord[] = "zephyrquill";

// One entry of a served feed. The enclosure address is built from the guid, so guids have to
// differ across all three feeds: step 12 tells the stored records of the items apart by that
// address.
struct FeedItem {
    QString m_sGuid;
    QString m_sTitle;
    QString m_sDescription;
    // Kept in UTC, since the RSS writer puts a literal GMT behind it and the Atom writer relies on
    // Qt ending an ISO date in UTC with Z.
    QDateTime m_date;
};

// The feeds the server answers with; the test adds items between refreshes.
struct FeedLibrary {
    // Held by Serve while it builds a feed and by the steps while they touch a list or m_bSlow. It
    // is not recursive, so nothing called under it may take it again. m_aMp3 is read without it,
    // as it is set before the server starts and then stays as it is.
    QMutex m_lock;
    QList<FeedItem> m_aRss;
    QList<FeedItem> m_aAtom;
    QList<FeedItem> m_aSlow;
    // The same tone is served for every episode, whatever its guid, and its size is also the
    // length written into each enclosure.
    QByteArray m_aMp3;
    QString m_sOpml;
    // While true, /slow.xml arrives in two parts with a long pause between them, which gives step
    // 12 the time to kill the program in the middle of a refresh.
    bool m_bSlow = false;
};

} // namespace

// Owns the feeds and answers the server's requests from them. Week derives from it to reach these
// protected static helpers; the steps themselves run on FirstWeek, so they share one suite and one
// set-up.
class FirstWeek : public StepSuite {
protected:
    // The order matters: the library must exist before it is filled, the session before its folder
    // is asked for, and the feeds before the server can answer. If no MP3 could be made,
    // StartSuite starts neither the server nor the display, and each step then fails in SetUp.
    static void SetUpTestSuite()
    {
        s_pLibrary = std::make_unique<FeedLibrary>();
        CreateSuite();
        // About twenty seconds: long enough that a slow machine still sees it play.
        s_pLibrary->m_aMp3 = MakeMp3(Session().Root() + QStringLiteral("/tone.mp3"), 20);
        FillFeeds();
        StartSuite(Serve, !s_pLibrary->m_aMp3.isEmpty());
    }

    // The server is dropped before the library, because Serve reads the library for each request
    // it answers.
    static void TearDownTestSuite()
    {
        EndSuite();
        s_pLibrary.reset();
    }

    // A failed EXPECT is enough to stop the later steps, even though the step itself ran on to its
    // end. A step that merely skipped has no failure, so the ones after it still run.
    void TearDown() override
    {
        if (!HasFailure())
            return;
        Failed(QStringLiteral("failed-"),
            "--- layout log ---\n"
                + ReadText(Session().Root() + QStringLiteral("/layout.log")).toStdString());
    }

    // A file that cannot be opened reads the same as an empty one. For the layout log that just
    // leaves the details empty; Setting then finds no key and returns a null text.
    static QString ReadText(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    static QString Url(const QString& path) { return Server().Url(path); }

    // Dates count back from now, so the order of the items is the same on whatever day the test
    // runs. The title is repeated in the description, and the extra words, if given, follow it.
    static FeedItem Item(
        const QString& guid, const QString& title, int hoursAgo, const QString& words = {})
    {
        const QDateTime date = QDateTime::currentDateTimeUtc().addSecs(-3600 * hoursAgo);
        return { guid, title, QStringLiteral("Notes of %1. %2").arg(title, words), date };
    }

    // Three days of a radio show, a newsletter in Atom and a slow talk show.
    static void FillFeeds()
    {
        // The RSS items stand oldest first in the document: 50, 26 and 3 hours ago. A program that
        // kept the feed's own order would show Monday on top, so the order check in step 2 can
        // tell that the dates were used.
        s_pLibrary->m_aRss = { Item(QStringLiteral("rss-1"), QStringLiteral("Monday Notes"), 50),
            Item(QStringLiteral("rss-2"), QStringLiteral("Tuesday Notes"), 26),
            Item(QStringLiteral("rss-3"), QStringLiteral("Wednesday Notes"), 3,
                QString::fromLatin1(ChosenWord)) };
        s_pLibrary->m_aAtom = { Item(QStringLiteral("atom-1"), QStringLiteral("Letter One"), 30),
            Item(QStringLiteral("atom-2"), QStringLiteral("Letter Two"), 5) };
        s_pLibrary->m_aSlow = { Item(QStringLiteral("slow-1"), QStringLiteral("Slow Start"), 40),
            Item(QStringLiteral("slow-2"), QStringLiteral("Slow Middle"), 20) };
    }

    // Answers from the library as it stands at that moment, so an item added under the lock is in
    // the next fetch without the server being restarted. A path that is neither media nor one of
    // the three feeds gets a 404.
    static ScriptedHttpServer::Response Serve(const ScriptedHttpServer::Request& request)
    {
        const QByteArray path = request.Path();
        if (path.startsWith("/media/"))
            return ScriptedHttpServer::ServeBody(request, s_pLibrary->m_aMp3);
        ScriptedHttpServer::Response response;
        // Taken after the media branch, which needs none of the lists, and held until the return,
        // because RssFeed and AtomFeed walk the lists by reference.
        QMutexLocker locker(&s_pLibrary->m_lock);
        if (path == "/rss.xml") {
            response.m_aBody = RssFeed(QStringLiteral("Week Radio"), s_pLibrary->m_aRss);
        } else if (path == "/atom.xml") {
            response.m_aBody = AtomFeed(s_pLibrary->m_aAtom);
        } else if (path == "/slow.xml") {
            response.m_aBody = RssFeed(QStringLiteral("Slow Talk"), s_pLibrary->m_aSlow);
            // Half the body plus one byte makes two blocks for odd and even sizes alike: 1001
            // bytes go out as 501 and 500, and 1000 bytes as 501 and 499.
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

    // Must be called with the library's lock held. The texts go into the XML as they are, so
    // titles, guids and descriptions have to stay free of markup characters such as & and <.
    static QByteArray RssFeed(const QString& title, const QList<FeedItem>& items)
    {
        QString xml
            = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                             "<rss version=\"2.0\"><channel><title>%1</title>"
                             "<link>http://127.0.0.1/</link><description>%1</description>\n")
                  .arg(title);
        // The first arg call fills %1 to %5 in one pass, so a percent sign inside a title is not
        // taken for a place marker by that call. The size is a number and goes in with a second
        // call, which finds %6 as the marker left. The C locale writes the English day and month
        // names that RSS dates need, whatever the language of the machine.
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

    // Builds its items as RssFeed does, under the same lock and with the same need for plain
    // texts, but with the guid as the entry's id and an ISO date. The enclosure addresses have the
    // same form in both, so step 12 can look up the items of all feeds in one way.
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

    // The rows of the lists of the main window whose text has the text.
    static int RowsWith(const QString& text)
    {
        // Takes one look and does not wait, so a caller first has to wait until the list it means
        // is filled. Counting here is what shows a doubled row, which a wait for the title alone
        // would let pass.
        return Session().CurrentLayout().RowsWith(text).size();
    }

    // Ctrl+N, the feed's address, Finish: the new subscription is fetched at once.
    static bool SubscribeByAddress(const char* path)
    {
        // The chain keeps the order: the address is typed only after the wizard has opened and has
        // the focus, as the keys would otherwise go to another window.
        if (!Session().MainKey(QStringLiteral("ctrl+n"))
            || !Session().FocusWindow(QStringLiteral("Adding a new podcast"))
            || !Session().TypeInto(4010, Url(QString::fromLatin1(path))))
            return false;
        Session().Screenshot(QStringLiteral("02-new-podcast-wizard"));
        // Counted before the click, so a fetch that comes in the same instant still raises the
        // number above it. Counting afterwards could miss that fetch and leave the wait below
        // hanging.
        const int before = RequestsFor(Server(), path);
        return Session().ClickControl(12325)
            && Session().WindowGone(QStringLiteral("Adding a new podcast"))
            && Session().WaitFor([&] { return RequestsFor(Server(), path) > before; });
    }

    // Alt+3 shows the Today tab (the column view); the subscription's group opens with a
    // click. True when the title is listed there.
    static bool TodayLists(const QString& group, const QString& title)
    {
        // The tab may take a while to fill, so the group has to be listed before the loop looks
        // for its row.
        if (!Session().MainKey(QStringLiteral("alt+3"))
            || !Session().WaitForLayout(
                [&](const Layout& l) { return !l.RowsWith(group).isEmpty(); }))
            return false;
        // The title is looked for before each click, so a group that already stands open is left
        // as it is. A click that brings nothing within ten seconds is repeated, three clicks at
        // most, before the method gives up.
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
        // False means that the key could not be sent. A placeholder is reported through *missing,
        // and a tab that shows neither a placeholder nor a tree within ten seconds still gives
        // true. Callers therefore check *missing and then wait for the rows they need.
        if (!Session().MainKey(QStringLiteral("ctrl+3")))
            return false;
        bool tree = false;
        Session().WaitForLayout(
            [&](const Layout& l) {
                for (const LayoutEntry& control : l.Entries(QStringLiteral("control")))
                    if (control.m_sClass == QLatin1String("CLumvioPlaceholderTab")
                        && !control.m_rect.isEmpty())
                        *missing = true;
                // A list counts as the tree when it has an area and starts left of the middle of
                // the main window. In a window from 0 to 1200, a list starting at 10 is taken and
                // one starting at 700 is not.
                for (const LayoutEntry& list : l.Entries(QStringLiteral("list")))
                    tree = tree
                        || (list.m_rect.left() < l.MainWindow()->m_rect.center().x()
                            && !list.m_rect.isEmpty());
                return *missing || tree;
            },
            10000);
        return true;
    }

    // All four names have to be in the same layout; one missing name gives false. It has the form
    // WaitForLayout takes, so step 3 can wait on it after the import and step 11 after the
    // restart.
    static bool ShowsAllSubscriptions(const Layout& l)
    {
        for (const char* name : { "Week Radio", "Week Folder", "Atom Week", "Slow Talk" })
            if (l.RowsWith(QString::fromLatin1(name)).isEmpty())
                return false;
        return true;
    }

    // Reads one setting from the program's file by plain text search, without parsing the rest. A
    // missing file or key gives a null text.
    static QString Setting(const QString& kindAndNumber)
    {
        const QString text = ReadText(Session().DataFolder() + QStringLiteral("/Preferences.map"));
        const QString open = QLatin1Char('<') + kindAndNumber + QLatin1Char('>');
        const qsizetype at = text.indexOf(open);
        if (at < 0)
            return QString();
        // In a text such as "<4:254>/tmp/d</4:254>" the opening tag is 7 characters long, so the
        // value starts at 7. The next "<" is at 13, and the 6 characters between are "/tmp/d". A
        // value can therefore not contain "<" itself.
        const qsizetype from = at + open.size();
        return text.mid(from, text.indexOf(QLatin1Char('<'), from) - from);
    }

    // The feed addresses of an OPML file, read with libxml2 (no network, no entities).
    static QStringList ExportedAddresses(const QString& path)
    {
        QStringList addresses;
        const QByteArray name = QFile::encodeName(path);
        xmlDocPtr document = xmlReadFile(name.constData(), nullptr, XML_PARSE_NONET);
        // A file that is absent or not well-formed gives an empty list, and the export step then
        // reports each address as not exported.
        if (!document)
            return addresses;
        // A std::function rather than auto, because the lambda has to call itself by name. The
        // loop passes over the siblings and the recursion goes into the children, so feeds inside
        // a folder are found at any depth. The folder's own outline has no xmlUrl and adds
        // nothing.
        std::function<void(xmlNodePtr)> walk = [&](xmlNodePtr node) {
            for (; node; node = node->next) {
                if (node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, BAD_CAST "outline")) {
                    // xmlGetProp returns a copy that the caller owns, so it is released with
                    // xmlFree once its text has been taken over. An absent attribute gives null
                    // and there is nothing to free.
                    if (xmlChar* url = xmlGetProp(node, BAD_CAST "xmlUrl")) {
                        addresses << QString::fromUtf8(reinterpret_cast<const char*>(url));
                        xmlFree(url);
                    }
                }
                walk(node->children);
            }
        };
        // A null root is fine here, as the loop in walk then ends at once.
        walk(xmlDocGetRootElement(document));
        xmlFreeDoc(document);
        return addresses;
    }

    // Lies beside the data folder's files under the session's root. Step 1 types it into the first
    // settings dialog, and the settings file has to give back exactly this text in steps 10 and
    // 11.
    static QString DownloadFolder() { return Session().Root() + QStringLiteral("/downloads"); }
    static QString OpmlFile() { return Session().Root() + QStringLiteral("/week.opml"); }
    static QString ExportFile() { return Session().Root() + QStringLiteral("/export.opml"); }

    // Static, because GoogleTest makes a new fixture object for each step while the feeds have to
    // last for the whole suite; Serve, being static, could not reach a member of an object either.
    static inline std::unique_ptr<FeedLibrary> s_pLibrary;
};

// Leaves behind what the later steps need: a running program and a base download folder chosen in
// its first settings dialog.
TEST_F(FirstWeek, Step01_FirstStart_WelcomeBoxAndInitialSettings)
{
    ASSERT_TRUE(Session().StartProgram()) << Session().Error().toStdString();
    // The window is waited for first and the welcome box after it, so the messages tell a program
    // that never came up from one whose home page is incomplete.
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
    // The mark is there while the program runs. Step 10 expects it gone after a normal exit, and
    // step 12 expects it still there after a kill.
    EXPECT_TRUE(QFile::exists(Session().DataFolder() + QStringLiteral("/ExitMark")));

    ASSERT_TRUE(Session().ClickLink(QStringLiteral("initpreferences:"), [](const Layout& l) {
        return l.WindowTitled(QStringLiteral("CInitializePreferencesDlg")) != nullptr;
    })) << "no initial settings dialog";
    ASSERT_TRUE(Session().FocusWindow(QStringLiteral("CInitializePreferencesDlg")));
    // The folder is made before its path is typed, so the dialog is given a directory that exists.
    QDir().mkpath(DownloadFolder());
    ASSERT_TRUE(Session().TypeInto(1137, DownloadFolder()));
    Session().Screenshot(QStringLiteral("01-initial-settings"));
    // Control 1 accepts the dialog. The wait for the window to go keeps the next step's keys from
    // reaching it.
    ASSERT_TRUE(Session().ClickControl(1));
    ASSERT_TRUE(Session().WindowGone(QStringLiteral("CInitializePreferencesDlg")));
}

// Subscribes to the RSS feed alone. Step 3 depends on that, as it imports a file that names this
// feed again together with two new ones.
TEST_F(FirstWeek, Step02_SubscribeByAddress_TreeAndNewestFirst)
{
    ASSERT_TRUE(SubscribeByAddress("/rss.xml"));

    bool missing = false;
    ASSERT_TRUE(ShowSubscriptionsTab(&missing));
    // The subscription is made by now, so skipping the look at the tree leaves step 3 with the
    // state it expects.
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
    // The three positions come from one layout, as rows read from different looks might have moved
    // in between. A smaller top is higher up in the list, so the newest post must have the
    // smallest.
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
    // QFile writes what it has buffered when it is destroyed, so the file is complete once the
    // function has returned and can be handed to the wizard. A failed open or write gives false.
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
    // The row has to belong to the wizard's window: "Week Radio" is already a subscription, so the
    // main window may list the same name. Callers test the result with isNull, which tells a row
    // that is not there from one that has an empty state.
    const LayoutEntry* wizard = layout.WindowTitled(QStringLiteral("WizardManager"));
    for (const LayoutEntry& row : layout.Rows())
        if (wizard && row.m_sWindow == wizard->m_sName && row.m_sText.contains(text))
            return row.m_sState;
    return QString();
}

// Imports three feeds of which one is subscribed already, so it checks both that the new ones and
// their folder arrive and that the old one is not added again.
TEST_F(FirstWeek, Step03_ImportOpml_FolderAndThirdFeed)
{
    // Written now that the server listens: the addresses carry its port.
    ASSERT_TRUE(WriteOpmlFile(OpmlFile(), Url(QStringLiteral("/rss.xml")),
        Url(QStringLiteral("/atom.xml")), Url(QStringLiteral("/slow.xml"))));
    ASSERT_TRUE(Session().MainKey(QStringLiteral("ctrl+o")));
    ASSERT_TRUE(Session().WaitForLayout([](const Layout& l) { return l.Control(4120) != nullptr; }))
        << "Ctrl+O opened no OPML wizard";
    ASSERT_TRUE(Session().TypeInto(4120, OpmlFile()));
    Session().Screenshot(QStringLiteral("03-opml-file"));
    // This button leads to the page listing the feeds, and 12325 below finishes the wizard, as it
    // did for the single address in step 2.
    ASSERT_TRUE(Session().ClickControl(12324));
    // The file's first and last feed both have to be listed before the states are read, so that a
    // half-filled list is not judged.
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
    // Both numbers are taken before the wizard finishes. If atom is 0, the import's own fetch
    // brings the count to 1, which is more than atom, and the refresh has to bring it to 2, which
    // is more than atom + 1.
    const int atom = RequestsFor(Server(), "/atom.xml");
    const int slow = RequestsFor(Server(), "/slow.xml");
    ASSERT_TRUE(Session().ClickControl(12325));
    ASSERT_TRUE(Session().WindowGone(QStringLiteral("WizardManager")));
    // Each imported feed is fetched as it is added, and again by the next refresh.
    ASSERT_TRUE(Session().WaitFor([&] {
        return RequestsFor(Server(), "/atom.xml") > atom
            && RequestsFor(Server(), "/slow.xml") > slow;
    })) << "the imported feeds were not fetched";
    // A refresh passes over a feed whose fetch is still being read; on a slow machine the
    // import's may be, so the user refreshes again.
    const auto refetched = [&] {
        return RequestsFor(Server(), "/atom.xml") > atom + 1
            && RequestsFor(Server(), "/slow.xml") > slow + 1;
    };
    bool refreshed = false;
    // The counts add up over the attempts, so it is enough if one refresh reaches the Atom feed
    // and a later one the slow feed. Each attempt waits 15 seconds, and the loop ends as soon as
    // both have been fetched again.
    for (int attempt = 0; attempt < 3 && !refreshed; ++attempt) {
        ASSERT_TRUE(Session().MainKey(QStringLiteral("ctrl+s")));
        refreshed = Session().WaitFor(refetched, 15000);
    }
    ASSERT_TRUE(refreshed) << "the refresh did not fetch the imported feeds";
    bool missing = false;
    ASSERT_TRUE(ShowSubscriptionsTab(&missing));
    if (missing)
        GTEST_SKIP() << "the Subscriptions tab is not in the tab switcher yet";
    ASSERT_TRUE(Session().WaitForLayout(ShowsAllSubscriptions))
        << "the tree does not show the imported folder and feeds";
    // The wait above is content with one row or more; this looks for a second subscription to the
    // same feed.
    EXPECT_EQ(Session().CurrentLayout().RowsWith(QStringLiteral("Week Radio")).size(), 1)
        << "the subscribed feed was added twice";
    Session().Screenshot(QStringLiteral("03-imported"));
}

// The new item has to come in by a refresh alone, and both views of it, the Today tab and the
// feed's own list, must show it a single time.
TEST_F(FirstWeek, Step04_Refresh_NewItemOnceInListAndToday)
{
    const int before = RequestsFor(Server(), "/rss.xml");
    {
        // The lock has a block of its own so that it is free again before Ctrl+S. If it were held
        // during the wait, Serve would block on it and the refresh could get no feed.
        QMutexLocker locker(&s_pLibrary->m_lock);
        s_pLibrary->m_aRss.append(
            Item(QStringLiteral("rss-4"), QStringLiteral("Thursday Notes"), 1));
    }
    ASSERT_TRUE(Session().MainKey(QStringLiteral("ctrl+s")));
    ASSERT_TRUE(Session().WaitFor([&] { return RequestsFor(Server(), "/rss.xml") > before; }))
        << "Ctrl+S fetched nothing";
    // The Today tab (the column view) lists it once.
    ASSERT_TRUE(TodayLists(QStringLiteral("Week Radio"), QStringLiteral("Thursday Notes")))
        << "the Today tab does not list the new item";
    // TodayLists has shown that there is at least one such row, so this rules out a second one.
    EXPECT_EQ(RowsWith(QStringLiteral("Thursday Notes")), 1);
    Session().Screenshot(QStringLiteral("04-today"));
    ASSERT_TRUE(Session().MainKey(QStringLiteral("alt+4")));

    bool missing = false;
    ASSERT_TRUE(ShowSubscriptionsTab(&missing));
    if (missing)
        GTEST_SKIP() << "the Subscriptions tab is not in the tab switcher yet";
    {
        // The row is taken from a fresh layout, since the tab was changed just before and older
        // positions no longer hold.
        const Layout layout = Session().CurrentLayout();
        const QList<LayoutEntry> radio = layout.RowsWith(QStringLiteral("Week Radio"));
        ASSERT_FALSE(radio.isEmpty());
        ASSERT_TRUE(Session().ClickEntry(radio.constFirst()));
    }
    // The feed already listed its older items in step 2, so the new title is what shows that the
    // list was brought up to date.
    ASSERT_TRUE(Session().WaitForLayout([](const Layout& l) {
        return !l.RowsWith(QStringLiteral("Thursday Notes")).isEmpty();
    })) << "the new item is not listed";
    EXPECT_EQ(RowsWith(QStringLiteral("Thursday Notes")), 1);
}

// What the steps after the refresh do in the dialogs, menus and lists.
class Week : public FirstWeek {
public:
    // The title Serve gives /rss.xml, and also the name of the download subfolder that RadioFolder
    // expects.
    static constexpr char Radio[] = "Week Radio";
    // The downloaded and played episode, and the post holding the chosen word.
    static constexpr char Downloaded[] = "Tuesday Notes";
    // Must stay the title of the item that FillFeeds gives the chosen word, because step 7
    // searches for that word and step 8 deletes this post.
    static constexpr char WordPost[] = "Wednesday Notes";

    // A control of the window whose title or class is the text, by its id or (for
    // buttons without id) its text.
    static const LayoutEntry* ControlIn(const Layout& l, const QString& window, const QString& key)
    {
        // Gives null while the window is not open as well as while it lacks the control, so a wait
        // built on it covers both. The callers use the entry inside the look it came from and do
        // not keep the pointer.
        const LayoutEntry* owner = l.WindowTitled(window);
        return owner ? l.ControlOf(owner->m_sName, key) : nullptr;
    }

    // Waits for the control of the window to show enabled, then clicks its middle; a check
    // box or radio button on its box, as only the box and its label take a click.
    static bool ClickIn(const QString& window, const QString& key)
    {
        // The point is worked out in the same look that finds the control enabled and visible, so
        // the click goes to where the control was at that moment. A window that has not opened yet
        // is simply waited for.
        QPoint point;
        if (!Session().WaitForLayout([&](const Layout& l) {
                const LayoutEntry* control = ControlIn(l, window, key);
                if (!control || control->m_sState.contains(QLatin1String("disabled"))
                    || control->m_rect.isEmpty())
                    return false;
                const QRect& rect = control->m_rect;
                // A check box starting at x = 100 and 200 wide is clicked at 108, well away from
                // the empty space behind its label. One just 10 wide is clicked at 105, its
                // middle, so the point cannot fall outside a narrow control.
                const bool box = control->m_sClass == QLatin1String("QCheckBox")
                    || control->m_sClass == QLatin1String("QRadioButton");
                point = box ? QPoint(rect.left() + std::min(8, rect.width() / 2), rect.center().y())
                            : rect.center();
                return true;
            }))
            return false;
        return Session().Click(point);
    }

    // Turns the id into text, as controls are looked up by one key that is either an id or a
    // button's text.
    static bool ClickIn(const QString& window, int id)
    {
        return ClickIn(window, QString::number(id));
    }

    // Waits until the control of the window shows the state (e.g. "checked").
    static bool ControlShows(const QString& window, int id, const QString& state)
    {
        // The state is a list separated by commas and a whole part has to match, so "checked" is
        // found next to other words but not inside a longer one.
        return Session().WaitForLayout([&](const Layout& l) {
            const LayoutEntry* control = ControlIn(l, window, QString::number(id));
            return control && control->m_sState.split(QLatin1Char(',')).contains(state);
        });
    }

    // Clicks the tab, first scrolling it into its bar with the bar's arrows when the bar is
    // too narrow to show it.
    static bool ClickTab(const QString& text)
    {
        // Each round either clicks the tab, when it is not hidden, or presses one arrow and looks
        // again. The limit of 20 rounds ends the search for a tab that never comes into view.
        for (int scroll = 0; scroll < 20; ++scroll) {
            // The entry is copied out, because the pointer belongs to the layout that is handed to
            // the predicate and the values are still needed after the wait.
            LayoutEntry tab;
            if (!Session().WaitForLayout([&](const Layout& l) {
                    const LayoutEntry* found = l.Tab(text);
                    if (found)
                        tab = *found;
                    return found != nullptr;
                }))
                return false;
            const QStringList state = tab.m_sState.split(QLatin1Char(','));
            // The click alone does not count: the tab must show as the current one, so a caller
            // can use the controls of its page afterwards.
            if (!state.contains(QLatin1String("hidden")))
                return Session().ClickEntry(tab) && Session().WaitForLayout([&](const Layout& l) {
                    const LayoutEntry* shown = l.Tab(text);
                    return shown
                        && shown->m_sState.split(QLatin1Char(','))
                               .contains(QLatin1String("current"));
                });
            const Layout layout = Session().CurrentLayout();
            const LayoutEntry* right
                = layout.ControlOf(tab.m_sWindow, QStringLiteral("ScrollRightButton"));
            const LayoutEntry* left
                = layout.ControlOf(tab.m_sWindow, QStringLiteral("ScrollLeftButton"));
            // A tab whose right edge passes the left edge of the right arrow lies further to the
            // right: an edge at 520 with the arrow at 480 scrolls right, and an edge at 90 scrolls
            // left. Without a right arrow the left one is tried, and with neither the method gives
            // up.
            const LayoutEntry* arrow
                = right && tab.m_rect.right() > right->m_rect.left() ? right : left;
            if (!arrow || !Session().ClickEntry(*arrow))
                return false;
            // The bar needs time to move; without this wait the next round could read the old
            // place and press the arrow once too often. The result is left aside, as the next
            // round looks again in either case.
            Session().WaitForLayout(
                [&](const Layout& l) {
                    const LayoutEntry* moved = l.Tab(text);
                    return moved && moved->m_rect != tab.m_rect;
                },
                5000);
        }
        return false;
    }

    // The first row of the lists that shows the text.
    static bool FirstRow(const QString& text, LayoutEntry* row, int milliseconds = StepMs)
    {
        // Just the first match is considered, and it must have an area, so that a row handed back
        // can be clicked. *row is written on success and otherwise keeps its old value.
        return Session().WaitForLayout(
            [&](const Layout& l) {
                const QList<LayoutEntry> rows = l.RowsWith(text);
                if (rows.isEmpty() || rows.constFirst().m_rect.isEmpty())
                    return false;
                *row = rows.constFirst();
                return true;
            },
            milliseconds);
    }

    // Ctrl+2 shows the Player tab; the playlist's row of the episode.
    static bool PlaylistRow(const QString& title, LayoutEntry* row, int milliseconds = StepMs)
    {
        // Looks at the rows of the playlist alone, so the same title in an episode list does not
        // count. It leaves the Player tab showing, which callers must allow for when they next
        // need the Subscriptions tab.
        return Session().MainKey(QStringLiteral("ctrl+2"))
            && Session().WaitForLayout(
                [&](const Layout& l) {
                    for (const LayoutEntry& r : l.Rows(QStringLiteral("playlist")))
                        if (r.m_sText.contains(title) && !r.m_rect.isEmpty()) {
                            *row = r;
                            return true;
                        }
                    return false;
                },
                milliseconds);
    }

    // What the layout shows at a place once it holds still over a few looks (a list
    // refilled after a click moves its rows); empty at the deadline.
    static QRect SteadyRect(
        const std::function<QRect(const Layout&)>& find, int milliseconds = StepMs)
    {
        QRect last;
        int steady = 0;
        Session().WaitForLayout(
            [&](const Layout& l) {
                const QRect rect = find(l);
                // The places A, A, B, B, B give 0, 1, 0, 1, 2: a move starts the count again, and
                // the third equal look in a row ends the wait. An empty place also sets the count
                // back to 0, so a row that vanished is never called steady.
                steady = !rect.isEmpty() && rect == last ? steady + 1 : 0;
                last = rect;
                return steady >= 2;
            },
            milliseconds);
        return steady >= 2 ? last : QRect();
    }

    // Right-clicks the row and chooses the entry of its context menu, again while a click
    // did not reach the menu (it never opened, or it stays open).
    static bool ChooseFromMenu(const LayoutEntry& row, const QString& entry)
    {
        // A row's other columns and a subscription's count of new episodes ("Name(4)")
        // may change meanwhile; its name stays.
        const auto nameOf = [](const QString& text) {
            // Of a row text such as "Week Radio(4)|50" the first column is "Week Radio(4)", and
            // without the count "Week Radio" is left. The expression matches digits in brackets at
            // the very end only, so brackets elsewhere in a title stay.
            static const QRegularExpression count(QStringLiteral("\\(\\d+\\)$"));
            return text.section(QLatin1Char('|'), 0, 0).remove(count).trimmed();
        };
        const QString name = nameOf(row.m_sText);
        // The row's own list first; the row may have been read while another tab still
        // showed (the layout log follows a switch a little later).
        const auto sameRow = [&](const Layout& l) {
            QRect other;
            // A match with the same m_sName as the row wins at once. The first match under another
            // name is kept as a fallback and is used when the row's own list shows no such name.
            for (const LayoutEntry& r : l.Rows()) {
                if (nameOf(r.m_sText) != name)
                    continue;
                if (r.m_sName == row.m_sName)
                    return r.m_rect;
                if (other.isNull())
                    other = r.m_rect;
            }
            return other;
        };
        // A missing entry and a disabled one both give an empty place, so the waits below go on
        // until the entry can really be chosen.
        const auto enabledEntry = [&](const Layout& l) {
            const LayoutEntry* item = l.MenuItem(entry);
            return item && item->m_sState != QLatin1String("disabled") ? item->m_rect : QRect();
        };
        const auto noMenu
            = [](const Layout& l) { return l.Entries(QStringLiteral("menuitem")).isEmpty(); };
        // What a new right-click may mend uses up one of three attempts: an old menu that will not
        // close, a menu that did not open, or one that stayed open after the click. A row that
        // cannot be found or a menu that closes by itself ends the method at once.
        for (int attempt = 0; attempt < 3; ++attempt) {
            // A menu left open by a missed click goes first.
            if (!Session().WaitForLayout(noMenu, 2000)
                && (!Session().Key(QStringLiteral("Escape"))
                    || !Session().WaitForLayout(noMenu, 5000)))
                continue;
            // The place is looked up anew in each attempt, because the row the caller read may
            // have moved since, for example when its list was filled again.
            const QRect at = SteadyRect(sameRow);
            if (at.isEmpty()) {
                std::cerr << "no steady row named " << name.toStdString() << std::endl;
                return false;
            }
            // Button 3 is the right mouse button.
            if (!Session().Click(at.center(), 3))
                return false;
            if (!Session().WaitForLayout(
                    [&](const Layout& l) { return !enabledEntry(l).isEmpty(); }, 10000))
                continue;
            // Once open, the menu waits for the user: one that goes by itself chose an
            // entry nobody clicked.
            const QRect item = SteadyRect(enabledEntry, 5000);
            if (item.isEmpty()) {
                std::cerr << "the menu closed or moved before " << entry.toStdString()
                          << " was clicked" << std::endl;
                return false;
            }
            // The spaces are taken out for the file name, so "Download Episode" is kept as
            // "menu-DownloadEpisode".
            Session().Screenshot(QStringLiteral("menu-") + QString(entry).remove(QLatin1Char(' ')));
            if (!Session().Click(item.center()))
                return false;
            // The menu closing shows that the click reached it. Whether the chosen entry did its
            // work is left for the caller to check.
            if (Session().WaitForLayout(noMenu, 10000))
                return true;
        }
        return false;
    }

    // Shows the subscription's episodes in the Subscriptions tab: of rows of that name, the
    // one whose episodes show.
    static bool OpenSubscription(
        const QString& name, const QString& episode, LayoutEntry* chosen = nullptr)
    {
        // A placeholder in place of the tab is a failure here, whereas step 2 skips on it: the
        // callers cannot go on without the episode list.
        bool missing = false;
        LayoutEntry row;
        if (!ShowSubscriptionsTab(&missing) || missing || !FirstRow(name, &row))
            return false;
        // The log may still show the tab shown before: its rows are taken once they hold still.
        if (SteadyRect([&](const Layout& l) {
                const QList<LayoutEntry> named = l.RowsWith(name);
                return named.isEmpty() ? QRect() : named.constFirst().m_rect;
            }).isEmpty())
            return false;
        // Read after the place has settled, so that the rows to be clicked belong to the tab now
        // showing and not to the one before.
        const QList<LayoutEntry> rows = Session().CurrentLayout().RowsWith(name);
        // With several rows of the name, each gets ten seconds, so that a wrong one does not use
        // up the long wait; a single row gets the full step time. The second round gives a row
        // another chance if its episodes came too late in the first.
        for (int round = 0; round < 2; ++round) {
            for (const LayoutEntry& candidate : rows) {
                if (!Session().ClickEntry(candidate))
                    return false;
                if (Session().WaitForLayout(
                        [&](const Layout& l) { return !l.RowsWith(episode).isEmpty(); },
                        rows.size() > 1 ? 10000 : StepMs)) {
                    // Step 5 needs the very row whose episodes showed, since it opens the context
                    // menu on it.
                    if (chosen)
                        *chosen = candidate;
                    return true;
                }
            }
        }
        return false;
    }

    // The episode's row shows its file downloaded.
    static bool ShowsDownloaded(const QString& episode)
    {
        return Session().WaitForLayout([&](const Layout& l) {
            for (const LayoutEntry& row : l.RowsWith(episode)) {
                // A state starting with "status=256" gives 256 after the 7 characters of "status="
                // are cut off, and that has the bit 0x100 set; "status=255" has not. The number is
                // read as decimal. A row whose state begins with anything else is passed over.
                const QString status = row.m_sState.section(QLatin1Char(','), 0, 0);
                if (status.startsWith(QLatin1String("status="))
                    && (status.mid(7).toInt() & 0x100) != 0)
                    return true;
            }
            return false;
        });
    }

    // The ID3 title of an MP3 file, read by the program's own tag reader.
    static QString Id3Title(const QString& path)
    {
        // Gives a null text when the file cannot be opened, has no usable tag or lacks a title.
        // During a download that is a normal result, and DownloadedFileTitled simply looks again.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        const ID3RawTag tag = ID3RawTag::Read(file, file.size());
        const ID3RawFrame* frame = tag.IsUsable() ? tag.Find("TIT2") : nullptr;
        QString title;
        // The condition is evaluated in full before the result is chosen, so title already holds
        // the text that FrameText wrote when it is returned.
        return frame && ID3RawTag::FrameText(*frame, &title) ? title : QString();
    }

    // The MP3 files in the download folder.
    static QStringList DownloadedFiles()
    {
        // Subfolders are searched too, as downloads go into a folder for each subscription. The
        // iterator promises no order, so callers look for a title or compare two lists instead of
        // relying on positions.
        QStringList files;
        QDirIterator it(DownloadFolder(), { QStringLiteral("*.mp3") }, QDir::Files,
            QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }

    // The downloaded file whose ID3 title is the text, once complete; empty at the
    // deadline (with what was found in *seen).
    static QString DownloadedFileTitled(const QString& title, QString* seen)
    {
        QString found;
        Session().WaitFor(
            [&] {
                // Emptied at each look, so after the deadline it names the files of the last look
                // and not those of all looks together.
                seen->clear();
                for (const QString& path : DownloadedFiles()) {
                    // MakeMp3 uses no tagging element, so a title that matches was written by the
                    // program after it fetched the file.
                    const QString tag = Id3Title(path);
                    *seen += path + QStringLiteral(" (") + tag + QStringLiteral(") ");
                    if (tag == title) {
                        found = path;
                        return true;
                    }
                }
                return false;
            },
            StepMs);
        return found;
    }

    // Chooses "Download Episode" on the episode of the radio show and waits for its file.
    static QString DownloadEpisode(const QString& title)
    {
        LayoutEntry row;
        // Two seconds are enough to notice a row that is already on screen. Otherwise the
        // subscription is opened and the row is looked for again with the full wait.
        if (!FirstRow(title, &row, 2000)
            && (!OpenSubscription(QString::fromLatin1(Radio), title) || !FirstRow(title, &row)))
            return QString();
        if (!ChooseFromMenu(row, QStringLiteral("Download Episode")))
            return QString();
        QString seen;
        // The file is found by its ID3 title, so this works just for a feed whose tag rule writes
        // the post's title. Step 8 has no such rule for the Atom feed and compares file lists
        // instead.
        const QString path = DownloadedFileTitled(title, &seen);
        if (path.isEmpty())
            std::cerr << "downloaded files: " << seen.toStdString() << std::endl;
        return path;
    }

    static QString RadioFolder()
    {
        // The subfolder has the title of the subscription, so step 5 can check that the file went
        // to the place meant for its feed.
        return DownloadFolder() + QLatin1Char('/') + QString::fromLatin1(Radio);
    }

    // What the restart should find again.
    static inline QString s_sDownloadedFile;
    // True when step 8 found the deleted post in the Trash Bin without a failure up to that point.
    // While it is false, step 11 leaves out its checks of the bin.
    static inline bool s_bTrashed = false;
    // Whether the played episode was still in the playlist at the end of step 8. Step 11 looks for
    // it there only if so.
    static inline bool s_bInPlaylist = false;
};

// The rule comes before the download, because DownloadEpisode recognises the finished file by the
// title that the rule has to write into it.
TEST_F(FirstWeek, Step05_TagRuleAndDownload_FileInItsFolderWithThePostsTitle)
{
    const QString radio = QString::fromLatin1(Week::Radio);
    LayoutEntry row;
    ASSERT_TRUE(Week::OpenSubscription(radio, QString::fromLatin1(Week::Downloaded), &row));
    // OpenSubscription can cope with several rows of one name, but here the sheet and the download
    // must concern the same feed, so one row is required.
    ASSERT_EQ(Session().CurrentLayout().RowsWith(radio).size(), 1)
        << "the feed shows more than once: the rule and the download could go to different rows";
    // The feed's properties sheet, Advanced page: the title tag is overwritten with the
    // post's title.
    ASSERT_TRUE(Week::ChooseFromMenu(row, QStringLiteral("Properties")))
        << "the subscription's menu has no Properties";
    const QString sheet = QStringLiteral("SettingsManager");
    ASSERT_TRUE(Session().FocusWindow(sheet)) << "no properties sheet";
    ASSERT_TRUE(Week::ClickTab(QStringLiteral("Advanced")));
    Session().Screenshot(QStringLiteral("05-advanced-page"));
    // Opens the dialog with the overwrite rules on top of the sheet. That dialog is then named as
    // the owner in each lookup, as the sheet stays open beneath it.
    ASSERT_TRUE(Week::ClickIn(sheet, 1092));
    const QString rules = QStringLiteral("Automated Overwrite");
    ASSERT_TRUE(Session().FocusWindow(rules)) << "no overwrite rules dialog";
    // The box is clicked once and must then read as checked. If it had been ticked from the start,
    // the click would clear it and the wait would fail, so the step also shows that the rule was
    // off before. The same goes for 6011 below.
    ASSERT_TRUE(Week::ClickIn(rules, 1086));
    ASSERT_TRUE(Week::ControlShows(rules, 1086, QStringLiteral("checked")));
    ASSERT_TRUE(Week::ClickIn(rules, 6011));
    ASSERT_TRUE(Week::ControlShows(rules, 6011, QStringLiteral("checked")));
    // The post's value to take: its title, the drop-list's first entry, chosen once the
    // list is open (keys sent before would reach the dialog: Escape would close it).
    const QString dropList = QStringLiteral("QComboBoxPrivateContainer");
    ASSERT_TRUE(Week::ClickIn(rules, 1087));
    ASSERT_TRUE(Session().WaitForLayout([&](const Layout& l) {
        return l.WindowTitled(dropList) != nullptr;
    })) << "the post's values did not drop down";
    // Home goes to the first entry whichever one was current, and Return takes it. The wait
    // further down reads the choice back from the control itself.
    ASSERT_TRUE(Session().Key(QStringLiteral("Home Return")));
    ASSERT_TRUE(Session().WindowGone(dropList));
    ASSERT_TRUE(Session().WaitForLayout([&](const Layout& l) {
        const LayoutEntry* value = Week::ControlIn(l, rules, QStringLiteral("1087"));
        return value && value->m_sText == QLatin1String("Title");
    })) << "the post's title could not be chosen";
    Session().Screenshot(QStringLiteral("05-overwrite-rules"));
    // The inner dialog is accepted and has to be gone before OK is pressed on the sheet, which
    // keeps the rule.
    ASSERT_TRUE(Week::ClickIn(rules, 1));
    ASSERT_TRUE(Session().WindowGone(rules));
    ASSERT_TRUE(Week::ClickIn(sheet, QStringLiteral("OK")));
    // Changed rules offer to rewrite the tags of the files downloaded before: none yet.
    const QString question = QStringLiteral("QMessageBox");
    ASSERT_TRUE(Session().FocusWindow(question)) << "no offer to rewrite the downloaded files";
    Session().Screenshot(QStringLiteral("05-rewrite-question"));
    ASSERT_TRUE(Week::ClickIn(question, QStringLiteral("No")));
    ASSERT_TRUE(Session().WindowGone(sheet));

    const QString title = QString::fromLatin1(Week::Downloaded);
    // The episodes are opened again rather than taken as still showing, since the sheet and the
    // question have been on top of the list in the meantime.
    ASSERT_TRUE(Week::OpenSubscription(QString::fromLatin1(Week::Radio), title))
        << "the feed lists no episodes after its properties sheet";
    const QString path = Week::DownloadEpisode(title);
    ASSERT_FALSE(path.isEmpty()) << "no downloaded file titled with the post's title";
    // The file was searched for in all subfolders, so a right title does not yet prove the right
    // place.
    EXPECT_EQ(QFileInfo(path).absolutePath(), Week::RadioFolder())
        << "the file is not in its subscription's folder";
    EXPECT_TRUE(Week::ShowsDownloaded(title)) << "the episode does not show downloaded";
    // Set once a file has been found. An empty value makes step 6 skip and steps 8 and 11 leave
    // out what concerns this file.
    Week::s_sDownloadedFile = path;
    Session().Screenshot(QStringLiteral("05-downloaded"));
    EXPECT_EQ(Week::Id3Title(path), title) << "the tag rule did not give the file the post's title";
}

TEST_F(FirstWeek, Step06_Play_ElapsedTimeMoves)
{
    // Playing needs the file on disk. The step skips rather than fails, so the steps that do not
    // need the file can still run.
    if (Week::s_sDownloadedFile.isEmpty())
        GTEST_SKIP() << "needs the downloaded episode of step 5";
    const QString title = QString::fromLatin1(Week::Downloaded);
    LayoutEntry row;
    // A downloaded episode goes into the playlist by default; the user adds it otherwise.
    if (!Week::PlaylistRow(title, &row, 10000)) {
        // Reached when the playlist does not show the episode within ten seconds. PlaylistRow has
        // switched to the Player tab by then, so the subscription is opened again before its row
        // is sought.
        ASSERT_TRUE(Week::OpenSubscription(QString::fromLatin1(Week::Radio), title));
        ASSERT_TRUE(Week::FirstRow(title, &row));
        ASSERT_TRUE(Week::ChooseFromMenu(row, QStringLiteral("Add to Playlist")));
        ASSERT_TRUE(Week::PlaylistRow(title, &row)) << "the playlist does not list the episode";
    }
    const auto playTime = [](const Layout& l) {
        const LayoutEntry* time = nullptr;
        for (const LayoutEntry& control : l.Entries(QStringLiteral("control")))
            if (control.m_sName == QLatin1String("playtime"))
                time = &control;
        if (!time)
            return -1;
        // "1:05" gives 1 * 60 + 5 = 65. Without the control the result is -1, which is below any
        // real time, so a missing display never counts as playing.
        return time->m_sText.section(QLatin1Char(':'), 0, 0).toInt() * 60
            + time->m_sText.section(QLatin1Char(':'), 1, 1).toInt();
    };
    // The row must be the current one and at least a second must have passed, because a current
    // row at 0:00 may be loaded without yet playing.
    const auto playing = [&](const Layout& l) {
        for (const LayoutEntry& r : l.Rows(QStringLiteral("playlist")))
            if (r.m_sText.contains(title) && r.m_sState.startsWith(QLatin1String("current")))
                return playTime(l) >= 1;
        return false;
    };
    const auto playlistRow = [&](const Layout& l) {
        for (const LayoutEntry& r : l.Rows(QStringLiteral("playlist")))
            if (r.m_sText.contains(title))
                return r.m_rect;
        return QRect();
    };
    // Once the Player tab holds still; again while the episode does not start (a double
    // click that came while the tab still laid itself out hit another place).
    bool started = false;
    // Each attempt finds the row afresh, double-clicks it and waits half the usual step time. The
    // loop ends with the first attempt after which the episode plays.
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        const QRect at = Week::SteadyRect(playlistRow);
        ASSERT_FALSE(at.isEmpty()) << "the playlist row does not hold still";
        ASSERT_TRUE(Session().DoubleClick(at.center()));
        started = Session().WaitForLayout(playing, StepMs / 2);
    }
    ASSERT_TRUE(started) << "the episode does not play";
    // A time of at least one second could also come from a display that stopped there, so the step
    // asks for a further move: after 3 seconds, a later look has to show 4 or more.
    const int first = playTime(Session().CurrentLayout());
    Session().Screenshot(QStringLiteral("06-playing"));
    EXPECT_TRUE(
        Session().WaitForLayout([&](const Layout& l) { return playTime(l) > first; }, 10000))
        << "the elapsed time stands still at " << first << " s";
}

// The word stands in the description of one post and in no title, so a search that looked at
// titles alone would not find it.
TEST_F(FirstWeek, Step07_SearchFromHomePage_ListsThePost)
{
    ASSERT_TRUE(Session().MainKey(QStringLiteral("ctrl+1")));
    // The link must have led to a search field with an area before the step clicks into it.
    ASSERT_TRUE(Session().ClickLink(QStringLiteral("showsearch:"), [&](const Layout& l) {
        return !l.SearchInsideField().m_rect.isEmpty();
    })) << "the Search tab offers no search inside the subscriptions";
    Session().Screenshot(QStringLiteral("07-search-tab"));
    ASSERT_TRUE(Session().ClickEntry(Session().CurrentLayout().SearchInsideField()));
    ASSERT_TRUE(Session().Type(QString::fromLatin1(ChosenWord)));
    // The field is read back before Return is sent, as a search started too early would use a part
    // of the word.
    ASSERT_TRUE(Session().WaitForLayout([&](const Layout& l) {
        return l.SearchInsideField().m_sText == QLatin1String(ChosenWord);
    })) << "the word did not reach the search field";
    ASSERT_TRUE(Session().Key(QStringLiteral("Return")));
    const QString post = QString::fromLatin1(Week::WordPost);
    // The page must have both its "found" text and the post's title, so the title alone, as
    // another page might show it, is not taken for a result.
    ASSERT_TRUE(Session().WaitForLayout([&](const Layout& l) {
        return l.PageText().contains(QLatin1String("found")) && l.PageText().contains(post);
    })) << "the results page does not list the post: "
        << Session().CurrentLayout().PageText().toStdString();
    // Looked at once the results are there. Monday Notes is in the same feed but lacks the word,
    // so seeing it would mean that the search did not filter.
    EXPECT_FALSE(Session().CurrentLayout().PageText().contains(QLatin1String("Monday Notes")))
        << "the results list a post without the word";
    Session().Screenshot(QStringLiteral("07-search-results"));
    // Back to the home page, as the next steps expect the home tab to show it.
    ASSERT_TRUE(Session().ClickLink(QStringLiteral("showhome:"), [](const Layout& l) {
        return l.Link(QStringLiteral("preferences:")) != nullptr;
    })) << "the Latest tab did not bring the home page back";
}

// Deletes one post that has no file and one episode that has. The first must go to the Trash Bin
// without a question, the second must bring up the dialog that decides about its file.
TEST_F(FirstWeek, Step08_TrashBin_DeletedPostAndDownloadedEpisode)
{
    // Ctrl+P, the Built-in Bins page: the Trash Bin is switched on.
    ASSERT_TRUE(Session().MainKey(QStringLiteral("ctrl+p")));
    const QString settings = QStringLiteral("Lumvio Settings");
    ASSERT_TRUE(Session().FocusWindow(settings)) << "Ctrl+P opened no settings";
    ASSERT_TRUE(Week::ClickTab(QStringLiteral("Built-in Bins")));
    ASSERT_TRUE(Week::ClickIn(settings, 1012));
    // As in step 5, the box must read checked after one click, which also shows that the bin was
    // off before.
    ASSERT_TRUE(Week::ControlShows(settings, 1012, QStringLiteral("checked")));
    Session().Screenshot(QStringLiteral("08-built-in-bins"));
    ASSERT_TRUE(Week::ClickIn(settings, QStringLiteral("OK")));
    ASSERT_TRUE(Session().WindowGone(settings));
    const QString trash = QStringLiteral("Trash Bin");
    bool missing = false;
    // The placeholder flag is not looked at here: if the tab is one, no Trash Bin row appears and
    // the next check fails.
    ASSERT_TRUE(ShowSubscriptionsTab(&missing));
    LayoutEntry row;
    ASSERT_TRUE(Week::FirstRow(trash, &row)) << "the tree shows no Trash Bin";

    // The post with the chosen word, never downloaded, goes to the Trash Bin unasked.
    const QString post = QString::fromLatin1(Week::WordPost);
    ASSERT_TRUE(Week::OpenSubscription(QString::fromLatin1(Week::Radio), post));
    // The post's row replaces the Trash Bin's in the same variable, which is why the bin is looked
    // up again after the deletion.
    ASSERT_TRUE(Week::FirstRow(post, &row));
    ASSERT_TRUE(Week::ChooseFromMenu(row, QStringLiteral("Delete")));
    EXPECT_TRUE(Session().WaitForLayout([&](const Layout& l) {
        return l.RowsWith(post).isEmpty();
    })) << "the deleted post is still listed in its feed";
    // Checked after the post has left the list, when a question about the deletion would have had
    // its chance to open.
    EXPECT_TRUE(Session().CurrentLayout().OtherWindows().isEmpty())
        << "deleting a post without a file asked something";
    ASSERT_TRUE(Week::FirstRow(trash, &row));
    ASSERT_TRUE(Session().ClickEntry(row));
    EXPECT_TRUE(Session().WaitForLayout([&](const Layout& l) {
        return !l.RowsWith(post).isEmpty();
    })) << "the Trash Bin does not hold the deleted post";
    // HasFailure covers the whole step so far, including the two EXPECTs above that do not end it.
    Week::s_bTrashed = !HasFailure();
    Session().Screenshot(QStringLiteral("08-trash-bin"));

    // A downloaded episode of the Atom feed (no tag rule there: its file is the one new in
    // the download folder) is deleted: the dialog asks about its file, which goes as chosen.
    const QString letter = QStringLiteral("Letter One");
    // Taken before the download, so that the file that was not there before can be singled out.
    // The radio episode from step 5, if still present, is among these and must survive the
    // deletion below.
    const QStringList before = Week::DownloadedFiles();
    ASSERT_TRUE(Week::OpenSubscription(QStringLiteral("Atom Week"), letter));
    ASSERT_TRUE(Week::FirstRow(letter, &row));
    ASSERT_TRUE(Week::ChooseFromMenu(row, QStringLiteral("Download Episode")));
    // The list of files is read after the episode shows as downloaded, so the new file is in its
    // place by then.
    ASSERT_TRUE(Week::ShowsDownloaded(letter)) << "the second download did not arrive";
    QStringList arrived = Week::DownloadedFiles();
    // What remains after the old paths are removed has to be exactly one file, and that is the
    // file the deletion must take away.
    for (const QString& file : before)
        arrived.removeAll(file);
    ASSERT_EQ(arrived.size(), 1) << arrived.join(QLatin1Char(' ')).toStdString();
    const QString path = arrived.constFirst();
    // The row is read again, since its state and perhaps its place have changed with the download.
    ASSERT_TRUE(Week::FirstRow(letter, &row));
    ASSERT_TRUE(Week::ChooseFromMenu(row, QStringLiteral("Delete")));
    const QString confirm = QStringLiteral("CDeletionConfirmationDlg");
    ASSERT_TRUE(Session().FocusWindow(confirm)) << "no deletion dialog for the downloaded episode";
    // Its list starts ticked (delete every file); Invert Selection unticks the episode and
    // ticks it again: its file is deleted as the last choice says.
    const auto rowShows = [&](const QString& state) {
        return Session().WaitForLayout([&](const Layout& l) {
            // The main window still lists the episode behind the dialog, so the row must belong to
            // the dialog. Here the whole state is compared, not one part of it as in ControlShows.
            const LayoutEntry* owner = l.WindowTitled(confirm);
            for (const LayoutEntry& listed : l.RowsWith(letter))
                if (owner && listed.m_sWindow == owner->m_sName && listed.m_sState == state)
                    return true;
            return false;
        });
    };
    EXPECT_TRUE(rowShows(QStringLiteral("checked"))) << "the episode is not ticked at first";
    ASSERT_TRUE(Week::ClickIn(confirm, 1130));
    ASSERT_TRUE(rowShows(QStringLiteral("-"))) << "Invert Selection did not untick the episode";
    ASSERT_TRUE(Week::ClickIn(confirm, 1130));
    ASSERT_TRUE(rowShows(QStringLiteral("checked"))) << "the episode could not be ticked again";
    Session().Screenshot(QStringLiteral("08-deletion-dialog"));
    ASSERT_TRUE(Week::ClickIn(confirm, 1));
    ASSERT_TRUE(Session().WindowGone(confirm));
    // The file may go a little after the dialog has closed, so this waits instead of looking once.
    EXPECT_TRUE(Session().WaitFor([&] { return !QFile::exists(path); }))
        << "the file chosen for deletion is still there";
    // Guards against a deletion that takes more than the ticked file, such as the whole folder or
    // another feed's download.
    for (const QString& file : before)
        EXPECT_TRUE(QFile::exists(file))
            << "another downloaded file went too: " << file.toStdString();
    EXPECT_TRUE(Session().WaitForLayout([&](const Layout& l) {
        return l.RowsWith(letter).isEmpty();
    })) << "the deleted episode is still listed in its feed";

    // The played episode stays in the playlist unless playing removed it.
    if (!Week::s_sDownloadedFile.isEmpty())
        Week::s_bInPlaylist = Week::PlaylistRow(QString::fromLatin1(Week::Downloaded), &row, 5000);
    // Leaves the home tab showing. Step 9 starts from there, as the link that closes the welcome
    // box is on the home page.
    ASSERT_TRUE(Session().MainKey(QStringLiteral("ctrl+1")));
}

// Saves the subscriptions through the main menu and then reads the file back, so the check covers
// the written OPML and not merely what the dialogs showed.
TEST_F(FirstWeek, Step09_ExportOpml_NamesEverySubscription)
{
    // The user is done with the welcome box: closed, it stays closed.
    ASSERT_TRUE(Session().MainKey(QStringLiteral("ctrl+1")));
    // The page keeps showing it until it is built again; the restart checks it is gone.
    ASSERT_TRUE(Session().ClickLink(
        QStringLiteral("closewelcomepanel:"), [](const Layout&) { return true; }));
    ASSERT_TRUE(Session().ClickControl(19102));
    // The opened menu counts as a window of its own, so one other window is the sign that it can
    // take keys.
    ASSERT_TRUE(Session().WaitForLayout(
        [](const Layout& l) { return l.OtherWindows().size() >= 1; }, 10000))
        << "the main menu did not open";
    Session().Screenshot(QStringLiteral("09-main-menu"));
    // "Export Subscriptions" is the fourth entry, separators passed over.
    ASSERT_TRUE(Session().Key(QStringLiteral("Down Down Down Down Return")));
    ASSERT_TRUE(Session().FocusWindow(QStringLiteral("QFileDialog"))) << "no file dialog";
    // Selects whatever name the dialog suggests, so that the typed path replaces it and is not
    // added to it.
    ASSERT_TRUE(Session().Key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(Session().Type(ExportFile()));
    Session().Screenshot(QStringLiteral("09-export-dialog"));
    ASSERT_TRUE(Session().Key(QStringLiteral("Return")));
    ASSERT_TRUE(Session().WaitFor([] { return QFile::exists(ExportFile()); }))
        << "no exported file";
    // That the file exists does not mean it is fully written, so it is read only after the dialogs
    // are gone.
    ASSERT_TRUE(
        Session().WaitForLayout([](const Layout& l) { return l.OtherWindows().isEmpty(); }));

    // Compared as full addresses with the server's port, the same ones that were subscribed or
    // imported. The feeds lie partly inside a folder, which ExportedAddresses searches as well.
    const QStringList addresses = ExportedAddresses(ExportFile());
    for (const char* path : { "/rss.xml", "/atom.xml", "/slow.xml" })
        EXPECT_TRUE(addresses.contains(Url(QString::fromLatin1(path))))
            << path << " is not exported";
}

// A normal exit must do two things that the next steps build on: take the exit mark away and leave
// the settings on disk.
TEST_F(FirstWeek, Step10_ExitFromMenu_EndsCleanly)
{
    ASSERT_TRUE(Session().ClickControl(19102));
    ASSERT_TRUE(Session().WaitForLayout(
        [](const Layout& l) { return l.OtherWindows().size() >= 1; }, 10000))
        << "the main menu did not open";
    // With nothing selected yet, Up goes to the menu's last entry, which ends the program. Step 12
    // quits in the same way.
    ASSERT_TRUE(Session().Key(QStringLiteral("Up Return")));
    const int code = Session().WaitForExit(StepMs);
    EXPECT_TRUE(Session().EndedCleanly(code)) << "the program ended with code " << code;
    EXPECT_FALSE(QFile::exists(Session().DataFolder() + QStringLiteral("/ExitMark")));
    // Read from the file after the program has ended, so the value is one that was saved and not
    // one that lived in memory alone.
    EXPECT_EQ(Setting(QStringLiteral("4:254")), DownloadFolder())
        << "the base download folder was not kept";
}

// Starts the program on the same data folder and compares it with what the steps before left
// there. The checks that depend on a download, the Trash Bin or the playlist run only if those
// steps recorded a success.
TEST_F(FirstWeek, Step11_Restart_KeepsEverything)
{
    ASSERT_TRUE(Session().StartProgram()) << Session().Error().toStdString();
    // The "preferences:" link marks the ordinary home page. It has to be there before the missing
    // link of the welcome box says anything, as an empty page would lack that link too.
    ASSERT_TRUE(Session().WaitForLayout(
        [](const Layout& l) { return l.Link(QStringLiteral("preferences:")) != nullptr; }, StartMs))
        << "no home page after the restart";
    EXPECT_EQ(Session().CurrentLayout().Link(QStringLiteral("closewelcomepanel:")), nullptr)
        << "the closed welcome box is back";
    EXPECT_TRUE(Session().CurrentLayout().OtherWindows().isEmpty())
        << "a dialog opened at the restart";
    // Checked again because the program has now read the setting at a start and could have
    // replaced it with a default.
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
    // Wednesday Notes is left out on purpose: step 8 moved it to the Trash Bin, and it is checked
    // below.
    for (const char* title : { "Monday Notes", "Tuesday Notes", "Thursday Notes" })
        EXPECT_EQ(RowsWith(QString::fromLatin1(title)), 1) << title;
    Session().Screenshot(QStringLiteral("11-restart"));

    // What the download, the playlist and the Trash Bin held before the quit.
    const QString downloaded = QString::fromLatin1(Week::Downloaded);
    const QString post = QString::fromLatin1(Week::WordPost);
    if (!Week::s_sDownloadedFile.isEmpty()) {
        EXPECT_TRUE(QFile::exists(Week::s_sDownloadedFile));
        EXPECT_TRUE(Week::ShowsDownloaded(downloaded)) << "the downloaded file is no longer linked";
    }
    if (Week::s_bTrashed) {
        // Counted while the feed's own list still shows. After the click on the Trash Bin the same
        // title is expected to appear, so the order of the two checks cannot be turned round.
        EXPECT_EQ(RowsWith(post), 0) << "the deleted post is back in its feed";
        LayoutEntry trash;
        ASSERT_TRUE(Week::FirstRow(QStringLiteral("Trash Bin"), &trash)) << "the Trash Bin is gone";
        ASSERT_TRUE(Session().ClickEntry(trash));
        EXPECT_TRUE(Session().WaitForLayout([&](const Layout& l) {
            return !l.RowsWith(post).isEmpty();
        })) << "the Trash Bin lost the deleted post";
    }
    if (Week::s_bInPlaylist) {
        LayoutEntry entry;
        // This comes last because PlaylistRow leaves the Subscriptions tab, on which the checks
        // above depend.
        EXPECT_TRUE(Week::PlaylistRow(downloaded, &entry)) << "the playlist entry was lost";
    }
}

// Kills the program while it reads a feed, starts it again and refreshes. At the end the stores
// themselves are read, since a lost or doubled record need not show in the lists.
TEST_F(FirstWeek, Step12_KillDuringRefresh_NothingLostOrDoubled)
{
    // A variable that is unset, not a number or below 1 gives one round, so the step never passes
    // without having killed the program.
    const int rounds = qMax(1, qEnvironmentVariableIntValue("LUMVIO_E2E_KILL_ROUNDS"));
    for (int round = 0; round < rounds; ++round) {
        // Adds the number of the round to any failure message from inside the loop.
        SCOPED_TRACE(round);
        // Step 11 leaves the program running and so does each round, so this start is for a
        // program that is not up when a round begins.
        if (!Session().IsRunning()) {
            ASSERT_TRUE(Session().StartProgram());
            ASSERT_TRUE(Session().WaitForLayout(
                [](const Layout& l) { return l.MainWindow() != nullptr; }, StartMs));
        }
        const int before = RequestsFor(Server(), "/slow.xml");
        {
            QMutexLocker locker(&s_pLibrary->m_lock);
            // The slow answer and the new item are set under one lock, so no fetch can see one
            // without the other. Each round has its own guid, slow-k0, slow-k1 and so on, and thus
            // an item that the stores cannot hold yet.
            s_pLibrary->m_bSlow = true;
            s_pLibrary->m_aSlow.append(Item(QStringLiteral("slow-k%1").arg(round),
                QStringLiteral("Slow Kill %1").arg(round), 1));
        }
        ASSERT_TRUE(Session().MainKey(QStringLiteral("ctrl+s")));
        // A counted request means that the answer is on its way, with its second half 20 seconds
        // off, so the kill below falls into an unfinished fetch.
        ASSERT_TRUE(Session().WaitFor([&] { return RequestsFor(Server(), "/slow.xml") > before; }))
            << "no refresh of the slow feed";
        Session().KillProgram();
        ASSERT_FALSE(Session().IsRunning());
        {
            QMutexLocker locker(&s_pLibrary->m_lock);
            // Switched off before the restart, so that the next fetch gets the whole feed without
            // the pause.
            s_pLibrary->m_bSlow = false;
        }
        // A killed program cannot remove its mark, so finding it shows that this was not a normal
        // exit. Yet the start after it must bring up no dialog.
        ASSERT_TRUE(QFile::exists(Session().DataFolder() + QStringLiteral("/ExitMark")));

        ASSERT_TRUE(Session().StartProgram());
        ASSERT_TRUE(Session().WaitForLayout(
            [](const Layout& l) { return l.Link(QStringLiteral("preferences:")) != nullptr; },
            StartMs))
            << "no home page after the kill";
        EXPECT_TRUE(Session().CurrentLayout().OtherWindows().isEmpty())
            << "a dialog (a report) was offered after the kill";
        // A second refresh fetches every feed again and must store nothing twice.
        const int fetched = RequestsFor(Server(), "/slow.xml");
        ASSERT_TRUE(Session().MainKey(QStringLiteral("ctrl+s")));
        ASSERT_TRUE(
            Session().WaitFor([&] { return RequestsFor(Server(), "/slow.xml") > fetched; }));
        // The Today tab (the column view) lists what the refresh brought, once.
        const QString killed = QStringLiteral("Slow Kill %1").arg(round);
        ASSERT_TRUE(TodayLists(QStringLiteral("Slow Talk"), killed))
            << "the item served during the kill is not listed after the refresh";
        // The item may have been partly read before the kill and was certainly served again after
        // it; the list must show it a single time.
        EXPECT_EQ(RowsWith(killed), 1);
        Session().Screenshot(QStringLiteral("12-after-kill"));
        ASSERT_TRUE(Session().MainKey(QStringLiteral("alt+4")));
    }

    // Quit, then read what the next start will find.
    ASSERT_TRUE(Session().ClickControl(19102));
    ASSERT_TRUE(Session().WaitForLayout(
        [](const Layout& l) { return l.OtherWindows().size() >= 1; }, 10000));
    ASSERT_TRUE(Session().Key(QStringLiteral("Up Return")));
    const int code = Session().WaitForExit(StepMs);
    // An ASSERT, because the stores are read next and that makes sense only after the program has
    // stopped writing them. The exit code itself is judged by the EXPECT that follows.
    ASSERT_NE(code, -1) << "the program did not end";
    EXPECT_TRUE(Session().EndedCleanly(code))
        << "the program ended with code " << code << ":\n"
        << Session().ProgramOutput().right(6000).toStdString();
    QStringList damaged;
    const QList<StoredRecord> records = StoreReader::ReadFolder(Session().DataFolder(), &damaged);
    EXPECT_TRUE(damaged.isEmpty())
        << "damaged stores: " << damaged.join(QStringLiteral(", ")).toStdString();
    QStringList guids;
    {
        QMutexLocker locker(&s_pLibrary->m_lock);
        // Pointers to the lists are walked, so no list is copied. The guids come from the library
        // as it is now and include those added in step 4 and in each round here.
        for (const QList<FeedItem>* feed :
            { &s_pLibrary->m_aRss, &s_pLibrary->m_aAtom, &s_pLibrary->m_aSlow })
            for (const FeedItem& item : *feed)
                guids << item.m_sGuid;
    }
    // Each served item is stored, and no kind of record holds it twice (a post, its
    // episode and its playlist entry are records of different kinds; so are the last
    // actions "played" and "downloaded" of one episode).
    for (const QString& guid : guids) {
        // The leading folder and the ending are part of the text looked for, so
        // "/media/slow-1.mp3" cannot be mistaken for a part of "/media/slow-10.mp3".
        const QString media = QStringLiteral("/media/") + guid + QStringLiteral(".mp3");
        QHash<QString, int> byKind;
        for (const StoredRecord& record : records) {
            if (!record.Mentions(media))
                continue;
            // The key joins the file name and the relation number, so relation 5 in a file X
            // counts as "X#5". Two records with the same key are the doubling this step looks for,
            // while the same item under different keys is allowed.
            QString kind = record.m_sFile + QLatin1Char('#') + QString::number(record.m_nRelation);
            if (record.m_nRelation == RELATION_LASTACTIONS)
                kind += QStringLiteral(" kind ") + record.Field(LASTACTION_KIND);
            // A key seen for the first time starts at 0 in the hash, so a record stored once ends
            // at 1.
            ++byKind[kind];
        }
        // The post and the episode deleted in step 8 are among the guids too, so some record of
        // them has to remain. An item without any record would pass the loop below unnoticed,
        // hence this check of its own.
        EXPECT_FALSE(byKind.isEmpty()) << guid.toStdString() << " is not stored";
        for (auto it = byKind.cbegin(); it != byKind.cend(); ++it)
            EXPECT_EQ(it.value(), 1)
                << guid.toStdString() << " is stored twice in " << it.key().toStdString();
    }
    for (const char* path : { "/rss.xml", "/atom.xml", "/slow.xml" }) {
        const QString address = Url(QString::fromLatin1(path));
        // One record of any kind with a field equal to the address is enough. The whole field has
        // to match, so a longer text that merely contains the address does not count.
        EXPECT_TRUE(std::any_of(records.begin(), records.end(),
            [&](const StoredRecord& r) { return r.m_mFields.values().contains(address); }))
            << path << " is no longer subscribed";
    }
}
