/*
 * Walks one running program through a listener's session and checks what the Home page says after
 * each step. The handler builds the feed from a shared library for each feed request, so a step
 * changes what the program will fetch by changing that library. The steps click links by address,
 * then poll the layout or the server's request counts until the change arrives. They must run in
 * order: the episode played in one step is what the last one looks for after the deletion and a
 * restart.
 */
#include "E2eSession.h"
#include "E2eSteps.h"
#include "common/ScriptedHttpServer.h"

#include <QDateTime>
#include <QLocale>
#include <QMutex>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

// The Home tab kept true while a user works: a refresh while it shows, "Delete all" of a
// latest box, a play to the end, "Clear playlist" and a restart. The steps build on each
// other on one display, one data folder and one feed server.
namespace {

constexpr char Feed[] = "/home-show.xml";

// The guid doubles as the sound file's name: home-3 is fetched from /media/home-3.mp3, so the
// request counts tell which episode was played. The date must be UTC, since the feed writes it
// with a fixed GMT ending.
struct ShowItem {
    QString m_sGuid;
    QString m_sTitle;
    QDateTime m_date;
};

// Shared by the steps and the server's handler. The lock guards the items, which Step02 changes
// while the server is up; the sound is set before serving starts and is read without the lock.
struct ShowLibrary {
    QMutex m_lock;
    QList<ShowItem> m_aItems;
    QByteArray m_aMp3;
};

} // namespace

class HomeBoxes : public StepSuite {
protected:
    static void SetUpTestSuite()
    {
        // The library comes first because Serve reads it through this pointer. The sound has to
        // wait for CreateSuite, because its file goes into the session's folder.
        s_pLibrary = std::make_unique<ShowLibrary>();
        CreateSuite();
        // About two seconds of tone.
        s_pLibrary->m_aMp3 = MakeMp3(Session().Root() + QStringLiteral("/short.mp3"), 2);
        s_pLibrary->m_aItems = { Item(QStringLiteral("home-1"), QStringLiteral("Alpha Hour"), 30) };
        StartSuite(Serve, !s_pLibrary->m_aMp3.isEmpty());
    }
    static void TearDownTestSuite()
    {
        // The handler uses the library, so the suite is ended before the library goes.
        EndSuite();
        s_pLibrary.reset();
    }
    void TearDown() override
    {
        if (!HasFailure())
            return;
        Failed(QStringLiteral("home-failed-"),
            "--- page text ---\n" + Session().CurrentLayout().PageText().toStdString());
    }

    static ShowItem Item(const QString& guid, const QString& title, int minutesAgo)
    {
        return { guid, title, QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo) };
    }
    static QString Url(const QString& path) { return Server().Url(path); }
    static ScriptedHttpServer::Response Serve(const ScriptedHttpServer::Request& request)
    {
        const QByteArray path = request.Path();
        if (path.startsWith("/media/"))
            return ScriptedHttpServer::ServeBody(request, s_pLibrary->m_aMp3);
        if (path != Feed)
            return ScriptedHttpServer::Response(404);
        // Held until the response is built, so a feed never shows half of a step's change to the
        // items.
        QMutexLocker locker(&s_pLibrary->m_lock);
        QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                     "<rss version=\"2.0\"><channel><title>Home Show</title>"
                                     "<link>http://127.0.0.1/</link><description>Home Show"
                                     "</description>\n");
        // The four-string arg fills %1 to %4 in one pass, so marks inside a title are not replaced
        // by the later strings of that call; the second arg then fills %5. The C locale keeps day
        // and month names English on any machine, as feed dates need.
        for (const ShowItem& item : std::as_const(s_pLibrary->m_aItems))
            xml += QStringLiteral(
                "<item><title>%1</title><guid>%2</guid><pubDate>%3</pubDate>"
                "<description>Notes of %1.</description>"
                "<enclosure url=\"%4\" length=\"%5\" type=\"audio/mpeg\"/></item>\n")
                       .arg(item.m_sTitle, item.m_sGuid,
                           QLocale::c().toString(
                               item.m_date, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss"))
                               + QStringLiteral(" GMT"),
                           Url(QStringLiteral("/media/") + item.m_sGuid + QStringLiteral(".mp3")))
                       .arg(s_pLibrary->m_aMp3.size());
        xml += QStringLiteral("</channel></rss>\n");
        ScriptedHttpServer::Response response;
        response.m_aBody = xml.toUtf8();
        response.Header("Content-Type", "text/xml; charset=utf-8");
        return response;
    }
    // The home page may be taller than the window: the link is first scrolled into view.
    static bool ClickLink(const QString& href, const std::function<bool(const Layout&)>& done)
    {
        return Session().ClickLink(href, done, 6, QStringLiteral("/Tmp/home."));
    }
    // The question box's text, once it shows; its button by text.
    static QString Question(const Layout& l)
    {
        // Empty means no box, or one without controls yet. Each control adds at least a line
        // break, so callers can wait on isEmpty alone even if a label is blank.
        const LayoutEntry* box = l.WindowTitled(QStringLiteral("QMessageBox"));
        if (!box)
            return QString();
        QString text;
        for (const LayoutEntry& control : l.Entries(QStringLiteral("control")))
            if (control.m_sWindow == box->m_sName)
                text += control.m_sText + QLatin1Char('\n');
        return text;
    }
    static bool Answer(const QString& button)
    {
        // A button with an empty rectangle counts as not there yet, since its centre would be no
        // place to click. The result is true only when the click worked and the box has gone.
        QPoint point;
        if (!Session().WaitForLayout([&](const Layout& l) {
                const LayoutEntry* box = l.WindowTitled(QStringLiteral("QMessageBox"));
                const LayoutEntry* control = box ? l.ControlOf(box->m_sName, button) : nullptr;
                if (!control || control->m_rect.isEmpty())
                    return false;
                point = control->m_rect.center();
                return true;
            }))
            return false;
        return Session().Click(point) && Session().WindowGone(QStringLiteral("QMessageBox"));
    }
    // The links of the page that begin with the text.
    static int LinksTo(const Layout& l, const QString& start)
    {
        // A match adds one, a miss zero. The prefix deleteitem: does not match
        // deletelisteditems:audios, so single items and the whole box are counted apart.
        int count = 0;
        for (const LayoutEntry& link : l.Entries(QStringLiteral("link")))
            count += link.m_sName.startsWith(start);
        return count;
    }
    static bool HomeShows(const Layout& l)
    {
        return l.Link(QStringLiteral("preferences:")) != nullptr;
    }
    // The Last Actions box: its part of the page's text.
    static QString LastActions(const Layout& l)
    {
        // The text runs from the heading to the end of the page, so a title standing before the
        // heading does not count. Without the heading the result is empty and a wait for a title
        // goes on.
        const QString text = l.PageText();
        const qsizetype at = text.indexOf(QLatin1String("Last Actions"));
        return at < 0 ? QString() : text.mid(at);
    }

    static inline std::unique_ptr<ShowLibrary> s_pLibrary;
};

TEST_F(HomeBoxes, Step01_Subscribe_HomeShows)
{
    ASSERT_TRUE(Session().StartProgram()) << Session().Error().toStdString();
    ASSERT_TRUE(Session().WaitForLayout(HomeShows, StartMs)) << "no home page";
    ASSERT_TRUE(Session().MainKey(QStringLiteral("ctrl+n")));
    ASSERT_TRUE(Session().FocusWindow(QStringLiteral("Adding a new podcast")));
    ASSERT_TRUE(Session().TypeInto(4010, Url(QString::fromLatin1(Feed))));
    // Counted before the click that adds the podcast, so a quick request cannot slip in ahead of
    // the count and leave the wait without a rise to see.
    const int before = RequestsFor(Server(), Feed);
    ASSERT_TRUE(Session().ClickControl(12325));
    ASSERT_TRUE(Session().WindowGone(QStringLiteral("Adding a new podcast")));
    ASSERT_TRUE(Session().WaitFor([&] { return RequestsFor(Server(), Feed) > before; }));
    ASSERT_TRUE(Session().MainKey(QStringLiteral("ctrl+1")));
    ASSERT_TRUE(Session().WaitForLayout(HomeShows));
    Session().Screenshot(QStringLiteral("home-01-subscribed"));
}

TEST_F(HomeBoxes, Step02_RefreshWhileHomeShows_LatestBoxChanges)
{
    {
        // The block releases the lock before the refresh: Serve takes the same lock, and a feed
        // request would be stuck for as long as the step held it.
        QMutexLocker locker(&s_pLibrary->m_lock);
        // After both inserts the feed lists home-2, home-3, home-1, aged 2, 1 and 30 minutes. The
        // newest is therefore not the first in the feed, which lets Step03 tell order by date from
        // order by feed place.
        s_pLibrary->m_aItems.prepend(
            Item(QStringLiteral("home-3"), QStringLiteral("Charlie Hour"), 1));
        s_pLibrary->m_aItems.prepend(
            Item(QStringLiteral("home-2"), QStringLiteral("Bravo Hour"), 2));
    }
    const int before = RequestsFor(Server(), Feed);
    Session().Screenshot(QStringLiteral("home-02-before-refresh"));
    // "Check my subscriptions" on the page itself: nothing but the refresh's own
    // notifications changes the page.
    ASSERT_TRUE(ClickLink(QStringLiteral("checksubscriptions:"),
        [&](const Layout&) { return RequestsFor(Server(), Feed) > before; }));
    EXPECT_TRUE(Session().WaitForLayout(
        [](const Layout& l) {
            return l.PageText().contains(QLatin1String("Bravo Hour"))
                && l.PageText().contains(QLatin1String("Charlie Hour"))
                && LinksTo(l, QStringLiteral("deletelisteditems:audios")) == 1;
        },
        StepMs))
        << "the latest box did not take the new episodes";
    Session().Screenshot(QStringLiteral("home-02-after-refresh"));
}

TEST_F(HomeBoxes, Step03_PlayedToTheEnd_ShowsInLastPlayed)
{
    // The box's own "play" link of the newest episode; two seconds of sound.
    const Layout layout = Session().CurrentLayout();
    // The first play link in the layout's order is taken; the request count below then proves that
    // it belongs to home-3, the item with the latest date.
    QString play;
    for (const LayoutEntry& link : layout.Entries(QStringLiteral("link")))
        if (link.m_sName.startsWith(QLatin1String("playpostitem:")) && play.isEmpty())
            play = link.m_sName;
    ASSERT_FALSE(play.isEmpty()) << "the latest box offers no play link";
    const int before = RequestsFor(Server(), "/media/home-3.mp3");
    ASSERT_TRUE(ClickLink(play, [&](const Layout&) {
        return RequestsFor(Server(), "/media/home-3.mp3") > before;
    })) << "the play link started nothing";
    // Played to its end, the episode is the Last Played one.
    ASSERT_TRUE(Session().MainKey(QStringLiteral("ctrl+1")));
    ASSERT_TRUE(ClickLink(QStringLiteral("lastaction:played"),
        [](const Layout& l) { return LastActions(l).contains(QLatin1String("Charlie Hour")); }))
        << "the played episode is not in Last Played: "
        << LastActions(Session().CurrentLayout()).toStdString();
    Session().Screenshot(QStringLiteral("home-03-last-played"));
}

TEST_F(HomeBoxes, Step04_ClearPlaylist_EmptiesThePlaylist)
{
    // Rows have to be there first, or the check after the clear would pass on a playlist that was
    // empty all along.
    ASSERT_TRUE(Session().MainKey(QStringLiteral("ctrl+2")));
    ASSERT_TRUE(Session().WaitForLayout([](const Layout& l) {
        return !l.Rows(QStringLiteral("playlist")).isEmpty();
    })) << "the playlist is empty before the clear";
    ASSERT_TRUE(Session().MainKey(QStringLiteral("ctrl+1")));
    ASSERT_TRUE(Session().WaitForLayout(HomeShows));
    ASSERT_TRUE(ClickLink(
        QStringLiteral("clearplaylist:"), [](const Layout& l) { return !Question(l).isEmpty(); }));
    ASSERT_TRUE(Answer(QStringLiteral("Yes")));
    ASSERT_TRUE(Session().MainKey(QStringLiteral("ctrl+2")));
    EXPECT_TRUE(Session().WaitForLayout([](const Layout& l) {
        return l.Rows(QStringLiteral("playlist")).isEmpty();
    })) << "the playlist still lists entries";
    Session().Screenshot(QStringLiteral("home-04-playlist-cleared"));
}

TEST_F(HomeBoxes, Step05_DeleteAll_DeletesExactlyWhatTheBoxShows)
{
    ASSERT_TRUE(Session().MainKey(QStringLiteral("ctrl+1")));
    ASSERT_TRUE(Session().WaitForLayout(HomeShows));
    // What the audio box lists: its items' own delete links, counted once the page holds.
    int listed = -1;
    // The count must come out the same six times running. No count equals the starting -1, so the
    // first reading leaves steady at 0; readings of 1, 3, 3, 3, 3, 3, 3 bring it to 5 at the last
    // 3.
    int steady = 0;
    ASSERT_TRUE(Session().WaitForLayout([&](const Layout& l) {
        const int now = LinksTo(l, QStringLiteral("deleteitem:"));
        steady = now == listed ? steady + 1 : 0;
        listed = now;
        return steady >= 5 && LinksTo(l, QStringLiteral("deletelisteditems:audios")) == 1;
    }));
    // A count that stays at zero also passes the wait, and then the deletion would prove nothing.
    ASSERT_GT(listed, 0);
    Session().Screenshot(QStringLiteral("home-05-before-delete-all"));
    ASSERT_TRUE(ClickLink(QStringLiteral("deletelisteditems:audios"),
        [](const Layout& l) { return !Question(l).isEmpty(); }));
    ASSERT_TRUE(Answer(QStringLiteral("Yes")));
    // Only Bravo Hour is looked for in the whole page text: Charlie Hour may still stand in Last
    // Actions as the played episode, and Step06 needs it there.
    EXPECT_TRUE(Session().WaitForLayout([](const Layout& l) {
        return LinksTo(l, QStringLiteral("deleteitem:")) == 0
            && !l.PageText().contains(QLatin1String("Bravo Hour"));
    })) << "the box still lists what was deleted";
    Session().Screenshot(QStringLiteral("home-05-after-delete-all"));
}

TEST_F(HomeBoxes, Step06_Restart_LastActionsStayFilled)
{
    ASSERT_TRUE(Session().ClickControl(19102));
    ASSERT_TRUE(Session().WaitForLayout(
        [](const Layout& l) { return l.OtherWindows().size() >= 1; }, 10000));
    ASSERT_TRUE(Session().Key(QStringLiteral("Up Return")));
    const int code = Session().WaitForExit(StepMs);
    EXPECT_TRUE(Session().EndedCleanly(code)) << "the program ended with code " << code;
    ASSERT_TRUE(Session().StartProgram()) << Session().Error().toStdString();
    ASSERT_TRUE(Session().WaitForLayout(HomeShows, StartMs)) << "no home page after the restart";
    // Step05 emptied the box before this restart, so the title found here shows that the last
    // action outlives both the deletion and the program's end.
    EXPECT_TRUE(Session().WaitForLayout([](const Layout& l) {
        return LastActions(l).contains(QLatin1String("Last Played Episode"))
            && LastActions(l).contains(QLatin1String("Charlie Hour"));
    })) << LastActions(Session().CurrentLayout()).toStdString();
    Session().Screenshot(QStringLiteral("home-06-after-restart"));
    ASSERT_TRUE(Session().ClickControl(19102));
    ASSERT_TRUE(Session().WaitForLayout(
        [](const Layout& l) { return l.OtherWindows().size() >= 1; }, 10000));
    ASSERT_TRUE(Session().Key(QStringLiteral("Up Return")));
    EXPECT_TRUE(Session().EndedCleanly(Session().WaitForExit(StepMs)));
}
