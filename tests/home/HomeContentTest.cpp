/*
 * Checks what the home page shows around its tabs: the latest lists, the statistics, the
 * highlights summary and the last actions. Latest creates counted episodes that belong to no feed,
 * and the tests hand them to the controller, which the builder then reads for a whole page or for
 * one box. Many checks come in pairs: building a box remembers what it showed, and the matching
 * change test compares that with the present state. Hold counts show that the builder and the
 * controller each give back what they took.
 */
#include "HomeTestSupport.h"

#include "controller/ControllerConstants.h"
#include "controller/LumvioStatistics.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "items/PodcastItem.h"
#include "posts/PostCtrl.h"

#include <QDate>
#include <QTextDocument>

class HomeContentTest : public HeldEpisodesTest {
protected:
    // A new unread episode for the latest lists, held by the test.
    CountedEpisode* Latest(const QString& title, const QString& enclosure)
    {
        auto* episode = new CountedEpisode;
        // This is the hold that HoldsBeyondTheTests subtracts, and it keeps the episode alive
        // after the lists drop it.
        episode->Reserve();
        episode->SetGUID(QStringLiteral("L%1").arg(m_aEpisodes.size() + 1));
        episode->SetValueStr(PODCAST_TITLE, title, 1);
        episode->SetValueStr(PODCAST_ENCLOSURE, enclosure, 1);
        // A fallback that can be recognised: it appears when no file type can be read from the
        // address.
        episode->SetValueStr(PODCAST_FILETYPE, QStringLiteral("own type"), 1);
        episode->SetFocusableStatus(FOCUSABLE_STATUS_UNREAD | EPISODE_STATUS_NEW);
        // Each episode is dated one day after the one before, the third on January 3, so the
        // episode made last is the newest. The day is the running number, which limits a test to
        // 31 episodes.
        episode->SetPublicationDateTime(
            OleDateTime(2026, 1, int(m_aEpisodes.size()) + 1, 12, 0, 0));
        episode->SetFullyLoaded(1);
        m_aEpisodes.append(episode);
        return episode;
    }
    int HoldsBeyondTheTests() const
    {
        // Each episode counts one hold for the test itself; whatever is left belongs to the
        // controller and the builder.
        int holds = 0;
        for (CountedEpisode* episode : m_aEpisodes)
            holds += episode->m_nHolds - 1;
        return holds;
    }
};

TEST_F(HomeContentTest, HomePage_WelcomeSideBoxesInOrderAndEmptyToday)
{
    const QString xml = Page(PVM_HOME_PAGE);
    ASSERT_EQ(XmlError(xml), QString());
    QStringList names;
    // Reads the names of the top elements in document order, so a box that is added, missing or
    // moved shows up in one comparison.
    for (int i = 1; i <= XPathCount(xml, QStringLiteral("/home/*")); ++i)
        names.append(XPathText(xml, QStringLiteral("name(/home/*[%1])").arg(i)));
    EXPECT_EQ(names,
        QStringList({ "tabs", "welcometable", "selfsidebox", "selfsidebox", "selfsidebox",
            "selfcontentbox", "today" }));
    const QStringList spans
        = { "HighlightsSummaryTable", "OneClickActionsTable", "StatisticsTable" };
    // The three side boxes share one element name, so the span id inside tells them apart. XPath
    // counts from 1, hence i + 1.
    for (int i = 0; i < spans.size(); ++i)
        EXPECT_TRUE(XPathText(xml, QStringLiteral("/home/selfsidebox[%1]/content").arg(i + 1))
                        .startsWith(QStringLiteral("<span id='") + spans[i] + u'\''))
            << i;
    EXPECT_TRUE(XPathText(xml, QStringLiteral("/home/selfcontentbox"))
                    .startsWith(QLatin1String("<span id='LastActionsTable'>")));
    // The element itself is still there, as the list of names proved; it just has no lists in it.
    EXPECT_EQ(XPathCount(xml, QStringLiteral("/home/today/*")), 0);

    // No new builder is made here, so the setting has to take effect on the next page of the same
    // one.
    SetBool(Setting::WelcomeDone, 1);
    EXPECT_EQ(XPathCount(Page(PVM_HOME_PAGE), QStringLiteral("/home/welcometable")), 0);
}

// Shown without its style (the text engine), a latest item's title and its file type
// read as two words.
TEST_F(HomeContentTest, LatestItem_TitleAndFileTypeReadApartWithoutTheStyle)
{
    CountedEpisode* clip = Latest(QStringLiteral("Clip"), QStringLiteral("http://h/clip.mp4"));
    MainResourcesCtrl::UpdateLatestPosts(0, { clip });
    SetMode(true);
    QTextDocument shown;
    // The text engine keeps little of the style, so the gap has to come from the markup itself.
    // The type shown is taken from the address, not from the record's "own type".
    shown.setHtml(Page(PVM_HOME_PAGE));
    EXPECT_TRUE(shown.toPlainText().contains(QLatin1String("Clip MP4")))
        << qPrintable(shown.toPlainText().left(300));
}

TEST_F(HomeContentTest, LatestLists_KindsCountsFileTypesAndReadEpisodesLeave)
{
    CountedEpisode* first
        = Latest(QStringLiteral("First"), QStringLiteral("http://h/a/first.mp3?x=1"));
    CountedEpisode* second = Latest(QStringLiteral("Second"), QStringLiteral("http://h/second"));
    CountedEpisode* video = Latest(QStringLiteral("Clip"), QStringLiteral("http://h/clip.mp4"));
    CountedEpisode* post = Latest(QStringLiteral("Post"), QString());
    // Audio by its mark, without an extension to show.
    second->ReSetFocusableStatus(EPISODE_STATUS_AUDIO, 0);
    MainResourcesCtrl::UpdateLatestPosts(0, { first, second, video, post });
    // The new count is kept apart from the list: the page must say 7 new although two audios are
    // listed.
    MainResourcesCtrl::UpdateNewCount(7, 0, 1, 1);

    QString xml = Page(PVM_HOME_PAGE);
    ASSERT_EQ(XmlError(xml), QString());
    // Videos, audios and posts appear in this fixed order, whatever the order in which the
    // episodes were handed over.
    EXPECT_EQ(
        XPathText(xml, QStringLiteral("name(/home/today/*[1])")), QStringLiteral("latestvideos"));
    EXPECT_EQ(
        XPathText(xml, QStringLiteral("name(/home/today/*[2])")), QStringLiteral("latestaudios"));
    EXPECT_EQ(
        XPathText(xml, QStringLiteral("name(/home/today/*[3])")), QStringLiteral("latestposts"));
    EXPECT_EQ(XPathText(xml, QStringLiteral("string(/home/today/latestaudios/@newcount)")),
        QStringLiteral("7"));
    EXPECT_EQ(XPathText(xml, QStringLiteral("string(/home/today/latestaudios/@listedcount)")),
        QStringLiteral("2"));
    // The query after the file name must not hide the extension: "first.mp3?x=1" still reads as
    // MP3.
    EXPECT_EQ(
        XPathText(
            xml, QStringLiteral("/home/today/latestaudios/audiohighlight[title='First']/filetype")),
        QStringLiteral("MP3"));
    EXPECT_EQ(
        XPathText(xml,
            QStringLiteral("/home/today/latestaudios/audiohighlight[title='Second']/filetype")),
        QStringLiteral("own type"))
        << "an address without an extension keeps the record's own type";
    EXPECT_EQ(XPathText(xml, QStringLiteral("/home/today/latestvideos/videohighlight/filetype")),
        QStringLiteral("MP4"));
    EXPECT_EQ(
        XPathText(xml, QStringLiteral("string(/home/today/latestposts/posthighlight/@assocguid)")),
        post->GetAssocGUID());
    // The post was never put into a feed, so there is no feed id to write.
    EXPECT_EQ(
        XPathCount(xml, QStringLiteral("/home/today/latestposts/posthighlight/sourcechannelid")),
        0);
    // Newest first: second was made after first and is dated a day later.
    EXPECT_EQ(Builder()->GetLatestList(LATEST_AUDIO), (QList<Focusable*> { second, first }));

    // Read elsewhere: the refreshed page and the controller's list both lose it.
    first->ReSetFocusableStatus(FOCUSABLE_STATUS_READ, FOCUSABLE_STATUS_UNREAD);
    // Building the page is what removes the read episode, from the controller's list as well as
    // from the page.
    xml = Page(PVM_HOME_PAGE);
    EXPECT_EQ(XPathCount(xml, QStringLiteral("/home/today/latestaudios/audiohighlight")), 1);
    EXPECT_EQ(XPathText(xml, QStringLiteral("string(/home/today/latestaudios/@listedcount)")),
        QStringLiteral("1"));
    QList<Focusable*> left;
    m_pController->GetLatestPosts(LATEST_AUDIO, &left, 0);
    EXPECT_EQ(left, (QList<Focusable*> { second }));
    // The list came with a hold on each record. Kept, they would spoil the count of 6 expected
    // next.
    for (Focusable* record : std::as_const(left))
        record->Release(nullptr);

    // The controller and the builder each hold second, video and post; another page
    // empties the builder's lists, and so does its end.
    EXPECT_EQ(HoldsBeyondTheTests(), 6);
    // Three holds remain, those of the controller on second, video and post.
    Page(PVM_DIRECTORY_PAGE);
    EXPECT_EQ(HoldsBeyondTheTests(), 3);
    Page(PVM_HOME_PAGE);
    m_pBuilder.reset();
    EXPECT_EQ(HoldsBeyondTheTests(), 3);
}

TEST_F(HomeContentTest, LatestBoxes_FragmentsAndChangeTests)
{
    EXPECT_EQ(Builder()->GetLatestAudiosBox(), QString()) << "nothing listed and nothing new";
    EXPECT_EQ(Builder()->HaveLatestAudiosChanged(), 0);

    // A count alone is enough for a box, even with nothing to list.
    MainResourcesCtrl::UpdateNewCount(2, 0, 1, 1);
    QString box = Builder()->GetLatestAudiosBox();
    EXPECT_TRUE(VisibleText(box).contains(QLatin1String("(2 new, 0 listed)"))) << qPrintable(box);

    CountedEpisode* a = Latest(QStringLiteral("A"), QStringLiteral("http://h/a.mp3"));
    CountedEpisode* b = Latest(QStringLiteral("B"), QStringLiteral("http://h/b.mp3"));
    CountedEpisode* c = Latest(QStringLiteral("C"), QStringLiteral("http://h/c.mp3"));
    MainResourcesCtrl::UpdateLatestPosts(0, { a, b, c });
    // Changed against the last box, which listed nothing. Building the box again takes the new
    // state as seen, so the same question then answers 0.
    EXPECT_EQ(Builder()->HaveLatestAudiosChanged(), 1);
    box = Builder()->GetLatestAudiosBox();
    EXPECT_TRUE(VisibleText(box).contains(QLatin1String("(2 new, 3 listed)"))) << qPrintable(box);
    EXPECT_TRUE(ActiveContent(box).isEmpty());
    EXPECT_EQ(Builder()->HaveLatestAudiosChanged(), 0);

    b->ReSetFocusableStatus(FOCUSABLE_STATUS_READ, FOCUSABLE_STATUS_UNREAD);
    box = Builder()->GetLatestAudiosBox();
    // The listed number falls with the episode that was read, while the new count stays at 2: it
    // moves just when the controller is told so.
    EXPECT_TRUE(VisibleText(box).contains(QLatin1String("(2 new, 2 listed)")));
    // Works as long as the wording of the box itself has no capital B.
    EXPECT_FALSE(VisibleText(box).contains(QLatin1String("B")));
    EXPECT_EQ(Builder()->HaveLatestAudiosChanged(), 0);

    // The controller replaces one record by a newer one: same length, another record.
    CountedEpisode* d = Latest(QStringLiteral("D"), QStringLiteral("http://h/d.mp3"));
    // The last box listed c and a; now it would be d and a. Both have two entries, so comparing
    // lengths would miss the change.
    c->ReSetFocusableStatus(FOCUSABLE_STATUS_READ, FOCUSABLE_STATUS_UNREAD);
    MainResourcesCtrl::UpdateLatestPosts(0, { d });
    EXPECT_EQ(Builder()->HaveLatestAudiosChanged(), 1);

    const QString posts = (Latest(QStringLiteral("P"), QString()), Builder()->GetLatestPostsBox());
    Q_UNUSED(posts);
    // Builder first, then controller: with both gone, just the test's own holds may remain.
    m_pBuilder.reset();
    StopController();
    EXPECT_EQ(HoldsBeyondTheTests(), 0) << "every hold of the boxes is given back";
}

TEST_F(HomeContentTest, StatisticsBox_DaysBarsAndChangeTest)
{
    // The box shows this as 4, which fits 5000 / 1024 = 4.88 with the fraction cut off.
    LumvioStatistics::UpdateStat(STATBOX_DOWNLOADED, 5000);
    QString box = Builder()->GetStatisticsBox(STATBOX_DOWNLOADED, 1);
    const QString today = QDate::currentDate().toString(QStringLiteral("MM/dd"));
    EXPECT_EQ(box.count(QLatin1String("nowrap></td>")), 1) << "one day row";
    EXPECT_TRUE(box.contains(QStringLiteral(">%1</td>").arg(today)));
    // Today is the one day with a value and therefore also the largest, so its bar has the full
    // width of 130.
    EXPECT_TRUE(
        box.contains(QLatin1String("<td width=130 style='background:#00C000' nowrap></td>")));
    EXPECT_TRUE(box.contains(QLatin1String(" TODAY (4)")));
    EXPECT_TRUE(box.contains(QLatin1String("class=SideBoxSubToolbarSelTitle><a class=darkgreenlink "
                                           "href='statistics:downloaded'>downloaded</a>")));
    // With 1 as the second argument the box comes bare, to be put into a page already on show;
    // with 0, as further down, it comes in its span and a CDATA section, ready for the page's XML.
    EXPECT_FALSE(box.startsWith(QLatin1String("<span")));
    EXPECT_EQ(Builder()->HasStatisticsChanged(), 0);
    // One more leaves the figure at 4, as 5001 / 1024 is still below 5, yet the box counts as
    // changed.
    LumvioStatistics::UpdateStat(STATBOX_DOWNLOADED, 1);
    EXPECT_EQ(Builder()->HasStatisticsChanged(), 1);

    box = Builder()->GetStatisticsBox(STATBOX_RATED, 0);
    EXPECT_TRUE(box.startsWith(QLatin1String("<![CDATA[<span id='StatisticsTable'>")));
    // Nothing has been rated, so the largest value is 0 as well; today still gets its row, with a
    // bar of width 0.
    EXPECT_TRUE(box.contains(QLatin1String("<td width=0 style='background:#00C000' nowrap></td>")));
    EXPECT_TRUE(box.contains(QLatin1String(" TODAY (0)")));
    EXPECT_FALSE(box.contains(QLatin1String("On average")));
}

TEST_F(HomeContentTest, HighlightsSummary_CellsLinksAndChangeTest)
{
    MainResourcesCtrl::UpdateNewCount(4, 0, 2, 1); // new videos
    MainResourcesCtrl::UpdateUnreadCount(3, 0, 1); // unplayed audios
    QString box = Builder()->GetHighlightsSummaryBox(1);
    // Each cell has a line for new items and a line for unread ones, and an empty line keeps its
    // break. Videos fill the first line, audios the second, and posts, with neither, say "no
    // unread".
    EXPECT_TRUE(box.contains(QLatin1String("<img src='VideoIcon.gif'><br>4 new<br><br></td>")));
    EXPECT_TRUE(
        box.contains(QLatin1String("<img src='AudioIcon.gif'><br><br>3 unplayed<br></td>")));
    EXPECT_TRUE(box.contains(QLatin1String("<img src='PostIcon.gif'><br><br>no unread<br></td>")));
    EXPECT_TRUE(box.contains(QLatin1String("href='markallnewasseen:'")));
    EXPECT_TRUE(box.contains(QLatin1String("href='downloadnewepisodes:'")));
    // The highlights page is not on show yet, so no grouping link is offered; the end of this test
    // covers the other case.
    EXPECT_FALSE(box.contains(QLatin1String("showhighlights:")));
    EXPECT_EQ(Builder()->HasHighlightsSummaryChanged(), 0);
    // One more unread post, a kind that had none: a change in any kind's count makes the summary
    // stale.
    MainResourcesCtrl::UpdateUnreadCount(1, 0, 0);
    EXPECT_EQ(Builder()->HasHighlightsSummaryChanged(), 1);

    // No new items, the reserved page on show, grouping on: only the grouping link.
    MainResourcesCtrl::UpdateNewCount(0, 4, 2, 1);
    SetBool(Setting::HighlightsInGroups, 1);
    // Built for its effect on the builder: the grouping link depends on the page on show. The
    // links for marking and downloading new items are gone because the second argument above took
    // the four new videos away again, which leaves a single link.
    Page(PVM_RESERVED_PAGE);
    box = Builder()->GetHighlightsSummaryBox(1);
    EXPECT_EQ(box.count(QLatin1String("<a class=FocusLink")), 1);
    EXPECT_TRUE(box.contains(QLatin1String("<td class=FuncListing><a class=FocusLink "
                                           "href='showhighlights:groupby=none'>Not group items by "
                                           "their originated feeds</a>")));
}

TEST_F(HomeContentTest, LastActions_ItemsTitlesAndBadges)
{
    // Type 0 asks for every kind of action. The wording for an empty box depends on the type, so
    // both forms are checked.
    EXPECT_TRUE(Builder()->GetLastActionsBox(0, 1).contains(
        QLatin1String("There is no podcast episode played, downloaded or rated yet")));
    EXPECT_TRUE(Builder()
                    ->GetLastActionsBox(LASTACTION_RATED, 1)
                    .contains(QLatin1String("There is no rated podcast episode yet")));

    PodcastItem* played = StoredEpisode(QStringLiteral("Played"), QStringLiteral("http://h/p.mp3"));
    // The two channel names sit on either side of the limit: 25 characters are shown whole, while
    // 26 are cut to 25 and followed by dots.
    played->SetValueStr(PODCAST_SOURCECHANNEL, QString(25, u'x'), 1);
    PodcastItem* fetched
        = StoredEpisode(QStringLiteral("Fetched"), QStringLiteral("http://h/f.mp4"));
    fetched->SetValueStr(PODCAST_SOURCECHANNEL, QString(26, u'y'), 1);
    // Already downloaded, so this episode gets the "downloaded" badge while the played one gets
    // the link to download it; each is therefore expected exactly once.
    fetched->ReSetFocusableStatus(FOCUSABLE_STATUS_DOWNLOADED, 0);
    LumvioStatistics::AddLastAction(LASTACTION_PLAYED, played);
    LumvioStatistics::AddLastAction(LASTACTION_DOWNLOADED, fetched);

    const QString all = Builder()->GetLastActionsBox(0, 1);
    EXPECT_TRUE(all.contains(QLatin1String("Last Played Episode")));
    EXPECT_TRUE(all.contains(QLatin1String("Last Downloaded Episode")));
    EXPECT_FALSE(all.contains(QLatin1String("Last Rated Episode")));
    EXPECT_TRUE(all.contains(QString(25, u'x') + QLatin1String("</font>")));
    EXPECT_TRUE(all.contains(QString(25, u'y') + QLatin1String("...</font>")));
    EXPECT_TRUE(all.contains(QLatin1String("<img src='VideoIcon.gif'>")));
    EXPECT_EQ(all.count(QLatin1String(">downloaded</a>")), 1);
    EXPECT_EQ(all.count(QLatin1String("href='downloadlastaction:")), 1);
    EXPECT_TRUE(all.contains(QLatin1String("<a href='http://h/p.mp3'>Played</a>")));
    EXPECT_EQ(Builder()->GetLastActionItem(played), QString()) << "not a last-action record";
}

// The latest lists hold what arrived while the program runs: the stores forget at load
// which of their episodes were new, so after a restart the boxes list nothing and no
// count says "new", while the unplayed episodes are still counted as such.
TEST_F(HomeContentTest, AfterARestart_LatestListsEmptyAndNothingCountedNew)
{
    // The address is on the local machine, so updating this feed would reach no outside server.
    ChannelItem* channel = AddChannelItem(QStringLiteral("http://127.0.0.1:9/restart.xml"));
    QList<Focusable*> arrived;
    for (const QString& title : { QStringLiteral("Kept One"), QStringLiteral("Kept Two") }) {
        auto* episode = new PodcastItem;
        // The identity is the title, so that the episode can be found again after the restart,
        // when the objects made here can no longer be used.
        episode->SetGUID(title);
        episode->SetValueStr(PODCAST_POSTGUID, QStringLiteral("post-") + title, 1);
        episode->SetValueStr(PODCAST_TITLE, title, 1);
        episode->SetValueStr(
            PODCAST_ENCLOSURE, QStringLiteral("http://127.0.0.1:9/%1.mp3").arg(arrived.size()), 1);
        episode->SetFocusableStatus(FOCUSABLE_STATUS_UNREAD | EPISODE_STATUS_NEW);
        // Keeps what the store returned, without a hold of the test's own; the list serves just
        // until the restart.
        arrived.append(InsertEpisode(channel->GetPostCtrl(0), episode));
    }
    MainResourcesCtrl::UpdateLatestPosts(0, arrived);
    QString xml = Page(PVM_HOME_PAGE);
    // Both episodes have to be listed now, or the empty lists after the restart would prove
    // nothing.
    ASSERT_EQ(XPathCount(xml, QStringLiteral("/home/today/latestaudios/audiohighlight")), 2);
    // Measured rather than assumed, because the summary must show this same number after the
    // restart.
    const int unplayed = m_pController->GetIntStatistic(STATCODE_UNREAD_AUDIO);
    ASSERT_GE(unplayed, 2);

    // Replaces the builder before the restart, so the old one gives back its holds on the latest
    // episodes while their controller still runs.
    NewBuilder();
    Restart();
    xml = Page(PVM_HOME_PAGE);
    EXPECT_EQ(XPathCount(xml, QStringLiteral("/home/today/*")), 0);
    for (int statistic : { STATCODE_NEW_OTHER, STATCODE_NEW_AUDIO, STATCODE_NEW_VIDEO })
        EXPECT_EQ(m_pController->GetIntStatistic(statistic), 0) << statistic;
    const QString summary = Builder()->GetHighlightsSummaryBox(1);
    // The leading space and the line break match a count such as "4 new" in a cell, not the word
    // "new" in other text of the box.
    EXPECT_FALSE(summary.contains(QLatin1String(" new<br>"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("%1 unplayed").arg(unplayed)))
        << summary.toStdString();

    // Still stored and unplayed; no longer new.
    const QList<ChannelItem*> channels = MainResourcesCtrl::GetChannelList(1);
    // The feed list is loaded from what was stored, and exactly the one subscription must come
    // back.
    ASSERT_EQ(channels.size(), 1);
    PostCtrl* store = channels[0]->GetPostCtrl(0);
    for (const QString& title : { QStringLiteral("Kept One"), QStringLiteral("Kept Two") }) {
        Focusable* kept = store->CheckFocusable(title, 0);
        ASSERT_NE(kept, nullptr) << title.toStdString();
        // The two marks are separate bits: loading clears the new mark and must leave unread
        // alone, or the count of unplayed episodes would fall.
        EXPECT_TRUE(kept->GetFocusableStatus() & FOCUSABLE_STATUS_UNREAD);
        EXPECT_FALSE(kept->GetFocusableStatus() & EPISODE_STATUS_NEW);
    }
    // The channel list came with a hold on each feed, which the caller gives back.
    for (ChannelItem* each : channels)
        each->Release(nullptr);
}
