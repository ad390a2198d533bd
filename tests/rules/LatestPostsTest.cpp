#include "RulesTestSupport.h"

#include "controller/ControllerConstants.h"
#include "framework/FocusableLink.h"
#include "items/BinItem.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "items/PodcastItem.h"
#include "posts/PostCtrl.h"

#include <QThread>

#include <vector>

class LatestPostsTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        StartController();
    }
    void TearDown() override
    {
        StopController();
        for (PodcastItem* post : m_aPosts)
            post->Release(nullptr);
        ControllerTest::TearDown();
    }

    // A new unread post, held by the test; day 0 means no publication date.
    PodcastItem* Post(const QString& enclosure, int day)
    {
        auto* post = new PodcastItem;
        post->Reserve();
        post->SetValueStr(PODCAST_ENCLOSURE, enclosure, 1);
        post->SetFocusableStatus(FOCUSABLE_STATUS_UNREAD | EPISODE_STATUS_NEW);
        post->SetPublicationDateTime(
            day ? OleDateTime(2026, 1, day, 12, 0, 0) : OleDateTime::Invalid());
        m_aPosts.push_back(post);
        return post;
    }
    QList<Focusable*> Latest(int list, int purge = 0)
    {
        QList<Focusable*> records;
        m_pController->GetLatestPosts(list, &records, purge);
        for (Focusable* record : std::as_const(records))
            record->Release(nullptr);
        return records;
    }
    QList<int> Days(int list)
    {
        QList<int> days;
        for (Focusable* record : Latest(list))
            days.append(record->GetPublicationDateTime().IsValid()
                    ? record->GetPublicationDateTime().GetDay()
                    : 0);
        return days;
    }

    std::vector<PodcastItem*> m_aPosts;
};

TEST_F(LatestPostsTest, SixAudioPosts_KeepFiveNewestAndRefuseOlder)
{
    QList<Focusable*> posts;
    for (int day = 1; day <= 6; ++day)
        posts.append(Post(QStringLiteral("http://h/%1.mp3").arg(day), day));
    m_panel.Clear();
    MainResourcesCtrl::UpdateLatestPosts(0, posts);
    EXPECT_EQ(Days(LATEST_AUDIO), (QList<int> { 6, 5, 4, 3, 2 }));
    EXPECT_EQ(m_panel.Count(PVNM_REFRESH), 1);

    MainResourcesCtrl::UpdateLatestPosts(0, { Post("http://h/old.mp3", 1) });
    EXPECT_EQ(Days(LATEST_AUDIO), (QList<int> { 6, 5, 4, 3, 2 }));
    EXPECT_EQ(m_panel.Count(PVNM_REFRESH), 1) << "nothing inserted, nothing told";
}

TEST_F(LatestPostsTest, ListsByKindUndatedPostsAndReadPostsLeave)
{
    PodcastItem* video = Post("http://h/v.mp4", 3);
    PodcastItem* text = Post(QString(), 4);
    MainResourcesCtrl::UpdateLatestPosts(0, { video, text });
    EXPECT_EQ(Latest(LATEST_VIDEO), (QList<Focusable*> { video }));
    EXPECT_EQ(Latest(LATEST_OTHER), (QList<Focusable*> { text }));
    EXPECT_TRUE(Latest(7).isEmpty());

    // An undated post goes before the first undated one, else to the end.
    PodcastItem* undated1 = Post("http://h/u1.mp3", 0);
    PodcastItem* dated = Post("http://h/d.mp3", 5);
    MainResourcesCtrl::UpdateLatestPosts(0, { undated1, dated });
    PodcastItem* undated2 = Post("http://h/u2.mp3", 0);
    MainResourcesCtrl::UpdateLatestPosts(0, { undated2 });
    EXPECT_EQ(Latest(LATEST_AUDIO), (QList<Focusable*> { dated, undated2, undated1 }));

    // A full list whose limit is valid takes no undated post.
    QList<Focusable*> more;
    for (int day = 10; day <= 14; ++day)
        more.append(Post(QStringLiteral("http://h/m%1.mp3").arg(day), day));
    MainResourcesCtrl::UpdateLatestPosts(0, more);
    MainResourcesCtrl::UpdateLatestPosts(0, { Post("http://h/u3.mp3", 0) });
    EXPECT_EQ(Days(LATEST_AUDIO), (QList<int> { 14, 13, 12, 11, 10 }));

    // A read post leaves at the next read with purge, or at the next merge.
    video->ReSetFocusableStatus(FOCUSABLE_STATUS_READ, 0);
    EXPECT_EQ(Latest(LATEST_VIDEO).size(), 1);
    EXPECT_TRUE(Latest(LATEST_VIDEO, 1).isEmpty());
    text->ReSetFocusableStatus(FOCUSABLE_STATUS_READ, 0);
    MainResourcesCtrl::UpdateLatestPosts(0, {});
    EXPECT_TRUE(Latest(LATEST_OTHER).isEmpty());
}

TEST_F(LatestPostsTest, UnreadCounter_NegativeReadsAsZeroAndStatisticCodes)
{
    MainResourcesCtrl::UpdateUnreadCount(0, 3, 0);
    EXPECT_EQ(Preferences::GetCurrentPreferencesIntValue(Setting::Stat_UPC), -3);
    EXPECT_EQ(m_pController->GetIntStatistic(STATCODE_UNREAD_OTHER), 0);
    EXPECT_EQ(MainResourcesCtrl::GetUnreadCount(0), 0);
    MainResourcesCtrl::UpdateUnreadCount(2, 0, 0);
    EXPECT_EQ(Preferences::GetCurrentPreferencesIntValue(Setting::Stat_UPC), 2);

    MainResourcesCtrl::UpdateNewCount(4, 0, 1, TREETYPE_CHANNEL);
    MainResourcesCtrl::UpdateUnreadCount(5, 0, 2);
    struct Case {
        int code;
        int value;
    };
    for (const Case& c :
        { Case { 0, 0 }, Case { 1, 0 }, Case { 2, 4 }, Case { 3, 0 }, Case { 4, 0 }, Case { 5, 0 },
            Case { 6, 2 }, Case { 7, 0 }, Case { 8, 5 }, Case { 9, -1 }, Case { -1, -1 } })
        EXPECT_EQ(m_pController->GetIntStatistic(c.code), c.value) << c.code;
}

TEST_F(LatestPostsTest, Counters_ChangesFromTwoThreadsAllCount)
{
    constexpr int Rounds = 3000;
    for (int kind = 0; kind < 3; ++kind)
        MainResourcesCtrl::UpdateUnreadCount(Rounds, 0, kind);
    // One thread inserts (+2 unread, +1 new), the other reads (-1 unread, -1 new).
    auto work = [](int insert) {
        for (int i = 0; i < Rounds; ++i) {
            for (int kind = 0; kind < 3; ++kind) {
                MainResourcesCtrl::UpdateUnreadCount(insert ? 2 : 0, insert ? 0 : 1, kind);
                MainResourcesCtrl::UpdateNewCount(insert ? 1 : 0, insert ? 0 : 1, kind, 1);
            }
        }
    };
    std::unique_ptr<QThread> inserter(QThread::create(work, 1));
    std::unique_ptr<QThread> reader(QThread::create(work, 0));
    inserter->start();
    reader->start();
    inserter->wait();
    reader->wait();
    const int settings[3] = { Setting::Stat_UPC, Setting::Stat_UAC, Setting::Stat_UVC };
    for (int kind = 0; kind < 3; ++kind) {
        EXPECT_EQ(MainResourcesCtrl::GetUnreadCount(kind), 2 * Rounds) << kind;
        EXPECT_EQ(Preferences::GetCurrentPreferencesIntValue(settings[kind]), 2 * Rounds) << kind;
        EXPECT_EQ(MainResourcesCtrl::GetNewCount(kind), 0) << kind;
    }
}

class BuiltInBinsTest : public LatestPostsTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        SetBool(Setting::DownloadedEpsBinEnabled, 1);
        SetBool(Setting::RatedEpsBinEnabled, 1);
        StartController();
    }
    void Store(BinItem* item, const QString& guid, int status, const QString& saved, double rating)
    {
        auto* episode = new PodcastItem;
        episode->SetGUID(guid);
        episode->SetValueStr(PODCAST_ENCLOSURE, "http://h/" + guid + ".mp3", 1);
        episode->SetFocusableStatus(status);
        episode->SetValueStr(PODCAST_SAVEDFILE, saved, 1);
        episode->SetValueDouble(PODCAST_RATING, rating, 1);
        _struct_RESCTRLNOTIFMSG insert;
        insert.m_iChangeKind = 1;
        insert.m_aFocusables = { episode };
        ASSERT_EQ(item->GetPostCtrl(0)->InsertMsg(&insert), 1);
    }
    QStringList LinkedGUIDs(int binID)
    {
        QList<Focusable*> records;
        MainResourcesCtrl::GetBin_wID(binID)->GetPostCtrl(0)->GetFocusables_wFilter(
            &records, nullptr);
        QStringList guids;
        for (Focusable* record : std::as_const(records)) {
            auto* link = dynamic_cast<FocusableLink*>(record);
            Focusable* target = link ? link->GetLinkedFocusable() : nullptr;
            guids.append(
                target ? target->GetFieldString(PODCAST_POSTGUID, 0) : QStringLiteral("?"));
            record->Release(nullptr);
        }
        guids.sort();
        return guids;
    }
};

TEST_F(BuiltInBinsTest, FillingLinksDownloadedAndRatedEpisodesOfEveryStore)
{
    ChannelItem* first = AddChannel(m_pController, "http://a.example/feed");
    ChannelItem* second = AddChannel(m_pController, "http://b.example/feed");
    Store(first, "done", FOCUSABLE_STATUS_DOWNLOADED, "21:done.mp3", 0);
    Store(first, "partial", FOCUSABLE_STATUS_DOWNLOADED, "0:partial.mp3", 2);
    Store(second, "rated", 0, QString(), 3);
    Store(second, "unrated", FOCUSABLE_STATUS_DOWNLOADED, "22:x.mp3", 0);

    m_pController->LoadDownloadedEpsBin();
    m_pController->LoadRatedEpsBin();
    EXPECT_EQ(LinkedGUIDs(BIN_DOWNLOADED_EPISODES), (QStringList { "done", "unrated" }));
    EXPECT_EQ(LinkedGUIDs(BIN_RATED_EPISODES), (QStringList { "partial", "rated" }));
}

TEST_F(BuiltInBinsTest, OptionBitSwitchesInEverySubscription)
{
    ChannelItem* has = AddChannel(m_pController, "http://a.example/feed");
    ChannelItem* lacks = AddChannel(m_pController, "http://b.example/feed");
    has->SetValueInt(TREEITEM_OPTIONS, 0x100 | 0x2, 1);
    lacks->SetValueInt(TREEITEM_OPTIONS, -5, 1);
    has->SaveFocusable();
    m_pController->UpdateDownloadSettingsOfBins(0x100, 1);
    EXPECT_EQ(has->GetFieldInt(TREEITEM_OPTIONS), 0x102);
    EXPECT_EQ(has->NeedToSave(), 0) << "untouched";
    EXPECT_EQ(lacks->GetFieldInt(TREEITEM_OPTIONS), 0x100);
    m_pController->UpdateDownloadSettingsOfBins(0x100, 0);
    EXPECT_EQ(has->GetFieldInt(TREEITEM_OPTIONS), 0x2);
    EXPECT_EQ(lacks->GetFieldInt(TREEITEM_OPTIONS), 0);
}
