/*
 * Subscribes to a feed of three fresh episodes and follows the counts in one box of the Home page,
 * first as new and unplayed, then after a click on the page's own marking link. The checks cut
 * that box's text out of the whole page and poll it until the wording fits. The second step works
 * on the subscription the first one leaves behind, so it cannot run alone.
 */
#include "E2eSession.h"
#include "E2eSteps.h"
#include "common/ScriptedHttpServer.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

// The Home page's Highlights Summary after "Mark all new items as read/played": the new
// episodes of a subscription are counted new, and once marked the box says none is new
// or unplayed.
namespace {

constexpr char Feed[] = "/home-highlights.xml";

} // namespace

class HomeHighlights : public StepSuite {
protected:
    static void SetUpTestSuite()
    {
        CreateSuite();
        StartSuite(Serve, true);
    }
    static void TearDownTestSuite() { EndSuite(); }
    void TearDown() override
    {
        if (!HasFailure())
            return;
        Failed(QStringLiteral("highlights-failed-"),
            "--- page text ---\n" + Session().CurrentLayout().PageText().toStdString());
    }

    static ScriptedHttpServer::Response Serve(const ScriptedHttpServer::Request& request)
    {
        // Only the feed is served. The episodes' sound addresses get a 404, which is enough here
        // because the test counts episodes and plays none.
        if (request.Path() != Feed)
            return ScriptedHttpServer::Response(404);
        QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                     "<rss version=\"2.0\"><channel><title>Marked Show</title>"
                                     "<link>http://127.0.0.1/</link><description>Marked Show"
                                     "</description>\n");
        const QStringList titles
            = { QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three") };
        // Each arg fills the lowest marker left, so the order of the calls is the order of the
        // markers. For i = 0 the item is One, marked-0, a minute old, with /media/0.mp3. The dates
        // move on with each request while the guids stay the same, so a second fetch still names
        // the same three episodes.
        for (int i = 0; i < titles.size(); ++i)
            xml += QStringLiteral("<item><title>%1</title><guid>marked-%2</guid>"
                                  "<pubDate>%3</pubDate><enclosure url=\"%4\" length=\"1000\""
                                  " type=\"audio/mpeg\"/></item>\n")
                       .arg(titles[i])
                       .arg(i)
                       .arg(QLocale::c().toString(
                                QDateTime::currentDateTimeUtc().addSecs(-60 * (i + 1)),
                                QStringLiteral("ddd, dd MMM yyyy hh:mm:ss"))
                           + QStringLiteral(" GMT"))
                       .arg(Server().Url(QStringLiteral("/media/%1.mp3").arg(i)));
        xml += QStringLiteral("</channel></rss>\n");
        ScriptedHttpServer::Response response;
        response.m_aBody = xml.toUtf8();
        response.Header("Content-Type", "text/xml; charset=utf-8");
        return response;
    }
    static bool HomeShows(const Layout& l)
    {
        return l.Link(QStringLiteral("preferences:")) != nullptr;
    }
    // The Highlights Summary box: its part of the page's text.
    static QString Summary(const Layout& l)
    {
        const QString text = l.PageText();
        // The box ends where the next heading begins. With from at 120 and to at 300 the result is
        // the 180 characters between them. A missing end heading gives -1, which is less than any
        // found start, so that case returns an empty string too.
        const qsizetype from = text.indexOf(QLatin1String("Highlights Summary"));
        const qsizetype to = text.indexOf(QLatin1String("One-Click"));
        return from < 0 || to < from ? QString() : text.mid(from, to - from);
    }
};

TEST_F(HomeHighlights, Step01_Subscribe_ThreeNewCounted)
{
    ASSERT_TRUE(Session().StartProgram()) << Session().Error().toStdString();
    ASSERT_TRUE(Session().WaitForLayout(HomeShows, StartMs)) << "no home page";
    ASSERT_TRUE(Session().MainKey(QStringLiteral("ctrl+n")));
    ASSERT_TRUE(Session().FocusWindow(QStringLiteral("Adding a new podcast")));
    ASSERT_TRUE(Session().TypeInto(4010, Server().Url(QString::fromLatin1(Feed))));
    ASSERT_TRUE(Session().ClickControl(12325));
    ASSERT_TRUE(Session().WindowGone(QStringLiteral("Adding a new podcast")));
    ASSERT_TRUE(Session().MainKey(QStringLiteral("ctrl+1")));
    // No request is counted here: the one wait covers the fetch, the storing and the page's
    // update, so it gets the longer StepMs.
    EXPECT_TRUE(Session().WaitForLayout(
        [](const Layout& l) {
            const QString box = Summary(l);
            return box.contains(QLatin1String("3 new"))
                && box.contains(QLatin1String("3 unplayed"));
        },
        StepMs))
        << Summary(Session().CurrentLayout()).toStdString();
    Session().Screenshot(QStringLiteral("highlights-01-three-new"));
}

TEST_F(HomeHighlights, Step02_MarkAllNewAsRead_NoneNewOrUnplayed)
{
    ASSERT_TRUE(Session().ClickLink(
        QStringLiteral("markallnewasseen:"),
        [](const Layout& l) { return Summary(l).contains(QLatin1String("no unplayed")); }, 6,
        QStringLiteral("/Tmp/home.")))
        << Summary(Session().CurrentLayout()).toStdString();
    // The click was done once nothing was unplayed, but the new count may follow later, so both
    // are waited for together. Any number before "new", such as "3 new", keeps the wait going. An
    // empty summary cannot pass, as it lacks "no unplayed".
    EXPECT_TRUE(Session().WaitForLayout(
        [](const Layout& l) {
            const QString box = Summary(l);
            return box.contains(QLatin1String("no unplayed"))
                && !box.contains(QRegularExpression(QStringLiteral("\\d+ new")));
        },
        StepMs))
        << "still counted new: " << Summary(Session().CurrentLayout()).toStdString();
    Session().Screenshot(QStringLiteral("highlights-02-marked"));
}
