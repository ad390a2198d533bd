/*
 * Checks the Today tab from the text of single rows up to grouping, filters, the notifier, status
 * text and row menus. Most tab tests take one path: Post puts an item into the channel's store,
 * Notify hands the tab a panel message naming the item and its store, and the checks read rows,
 * groups and counters back. CreateTab has to run before Notify, which works on m_pTab. A notice
 * sent from another thread is queued and becomes a row once the window's thread processes events,
 * so those tests pump before they count. The settings command is sent after a preference changes,
 * so that the tab takes it up.
 */
#include "SubscriptionsSupport.h"

#include "controls/RavlinManager.h"
#include "framework/BackgroundWork.h"
#include "items/ItemConstants.h"
#include "posts/PostConstants.h"
#include "posts/PostCtrl.h"
#include "shell/CPopupNotifierWnd.h"
#include "tabs/CLumvioTodayTab.h"
#include "tabs/CTodayEntryItem.h"
#include "tabs/CTodayGroupItem.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace {

// --- Rows ---

struct SizeCase {
    // Becomes the suffix of the generated test's name, so it must be unique in the suite and hold
    // only letters, digits or underscores.
    const char* m_pName;
    qint64 m_nSize;
    const char* m_pText;
};

class TodaySizeText : public ::testing::TestWithParam<SizeCase> { };

// The second argument is the text a row had before. It is empty here, so a size too small to show
// gives an empty result.
TEST_P(TodaySizeText, ShowsMegabytesKilobytesOrNothing)
{
    EXPECT_EQ(CTodayEntryItem::SizeText(GetParam().m_nSize, QString()),
        QString::fromLatin1(GetParam().m_pText));
}

// The unit is chosen before rounding: 1048575 / 1024 is 1023.999, which prints as "1024.0 KBs" and
// not as a megabyte. 103 / 1024 is just above 0.1 and shows, while 102 / 1024 is 0.0996 and gives
// nothing, although it would round to 0.1. The LL suffix makes the three-gibibyte product 64-bit,
// as it does not fit in 32 bits.
INSTANTIATE_TEST_SUITE_P(Sizes, TodaySizeText,
    ::testing::Values(SizeCase { "OneMegabyte", 1048576, "1.0 MBs" },
        SizeCase { "JustBelow", 1048575, "1024.0 KBs" }, SizeCase { "Tiny", 103, "0.1 KBs" },
        SizeCase { "TooSmall", 102, "" }, SizeCase { "Zero", 0, "" },
        SizeCase { "ThreeGibibytes", 3LL * 1024 * 1024 * 1024, "3072.0 MBs" }),
    [](const auto& info) { return std::string(info.param.m_pName); });

TEST(TodayRows, DurationText_ByRange)
{
    // The values sit on both sides of each change of format: minutes are not padded, the hours
    // part appears from 3600 seconds on, and 0 gives no text instead of "0:00".
    const QList<std::pair<qint64, QString>> cases { { 59, "0:59" }, { 60, "1:00" },
        { 3599, "59:59" }, { 3600, "1:00:00" }, { 0, "" } };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(CTodayEntryItem::DurationText(seconds), text) << seconds;
    // 50 / 1024 is about 0.05, under the smallest size shown, so the earlier text comes back
    // unchanged.
    EXPECT_EQ(CTodayEntryItem::SizeText(50, QStringLiteral("1.0 KBs")), QStringLiteral("1.0 KBs"))
        << "a tiny size keeps the text it had";
}

TEST(TodayRows, ActionButtons_BySettingAndOffWithMinusOne)
{
    CTodayEntryItem::SetActionButtons(4);
    EXPECT_EQ(CTodayEntryItem::FirstAction(), CTodayEntryItem::ActionPlay);
    EXPECT_EQ(CTodayEntryItem::SecondAction(), CTodayEntryItem::ActionDownload);
    // 42 is not a setting the row knows, so the pair chosen by 4 has to stay, unlike -1 below,
    // which switches the buttons off.
    CTodayEntryItem::SetActionButtons(42);
    EXPECT_EQ(CTodayEntryItem::SecondAction(), CTodayEntryItem::ActionDownload) << "kept";
    CTodayEntryItem::SetActionButtons(-1);
    EXPECT_EQ(CTodayEntryItem::FirstAction(), CTodayEntryItem::NoAction);
    CTodayEntryItem::SetActionButtons(1);
    EXPECT_EQ(CTodayEntryItem::FirstAction(), CTodayEntryItem::ActionPlaylist);
    EXPECT_EQ(CTodayEntryItem::SecondAction(), CTodayEntryItem::NoAction);
    // The setting is static and outlives this test, so the last call leaves a fixed value for
    // whatever runs next in the process.
    CTodayEntryItem::SetActionButtons(5);
}

TEST(TodayRows, Title_DecodedWithPlusKept)
{
    // Percent escapes are decoded but a plus sign is not turned into a space, or "C++" would lose
    // its name. An ampersand comes back doubled, the usual way to have a literal one in text where
    // a single one marks a shortcut key.
    const QList<std::pair<QString, QString>> cases { { "C++ Weekly", "C++ Weekly" },
        { "Hello%20World", "Hello World" }, { "Tom & Jerry", "Tom && Jerry" },
        { "", "Title Not Available" } };
    for (const auto& [title, shown] : cases) {
        // Declared before the row that gets its address, so it is destroyed after that row.
        PodcastItem episode;
        episode.SetValueStr(PODCAST_TITLE, title, 1);
        CTodayEntryItem row(&episode);
        EXPECT_EQ(row.GetTitle(), shown) << title.toStdString();
    }
    PodcastItem big;
    // Three gibibytes exceed 32 bits, so this fails if the size is narrowed anywhere between the
    // item and the row.
    big.SetValueLong(PODCAST_FILESIZE, 3LL * 1024 * 1024 * 1024, 1);
    CTodayEntryItem row(&big);
    EXPECT_EQ(row.GetFileSize(), 3LL * 1024 * 1024 * 1024);
    EXPECT_EQ(row.GetSizeText(), QStringLiteral("3072.0 MBs"));
}

// --- The tab ---

class TodayTabTest : public SubscriptionsTreeTest {
protected:
    void SetUp() override
    {
        SubscriptionsTreeTest::SetUp();
        SetBool(Setting::WelcomeDone, 1);
        m_pChannel = AddChannelItem(QStringLiteral("http://feeds.example/today.xml"));
        m_pChannel->SetTreeItemCaption(QStringLiteral("Today Feed"));
        // The chooser gets the filled menu and copies its entries to m_aMenu, where a test can
        // read them; separators are left out. It captures this fixture, so TearDown has to remove
        // it.
        CLumvioMenu::SetChooser([this](CLumvioMenu* menu) {
            m_aMenu.clear();
            for (QAction* action : menu->actions()) {
                if (!action->isSeparator())
                    m_aMenu.append({ action->text(), CLumvioMenu::GetCommandID(action),
                        !action->isEnabled(), action->isChecked(), 0 });
            }
            return 0;
        });
    }
    // The hooks and the tab go before the base fixture is torn down. A test that deletes the tab
    // itself must set m_pTab to null, which makes the delete here do nothing.
    void TearDown() override
    {
        CLumvioMenu::SetChooser(nullptr);
        CLumvioTodayTab::SetSettingsRunner(nullptr);
        delete m_pTab;
        m_pTab = nullptr;
        SubscriptionsTreeTest::TearDown();
    }
    // Called by the tests and not by SetUp, so that a test can first put its own controller or
    // notifier in place. The runner answers the settings command at once with 0, which lets a test
    // send IDM_TODAY_SETTINGS without a dialog.
    void CreateTab()
    {
        CLumvioTodayTab::SetSettingsRunner([](QWidget*) { return 0; });
        m_pTab = new CLumvioTodayTab(&m_owner);
        m_pTab->resize(300, 500);
    }
    PostCtrl* Store() const { return m_pChannel->GetPostCtrl(0); }
    // Tests must go on with the returned pointer, as that is the record InsertEpisode reports for
    // the store.
    PodcastItem* Post(const QString& title, const QString& enclosure = {},
        OleDateTime published = OleDateTime::GetCurrentTime(), int status = FOCUSABLE_STATUS_UNREAD)
    {
        auto* episode = new PodcastItem;
        // Static, so the numbers run on from test to test and no two posts made here share a GUID.
        static int counter = 0;
        ++counter;
        episode->SetGUID(QStringLiteral("D%1").arg(counter));
        episode->SetValueStr(PODCAST_POSTGUID, QStringLiteral("post-D%1").arg(counter), 1);
        episode->SetValueStr(PODCAST_TITLE, title, 1);
        episode->SetValueStr(PODCAST_ENCLOSURE, enclosure, 1);
        episode->SetPublicationDateTime(published);
        episode->SetFocusableStatus(status);
        return InsertEpisode(Store(), episode);
    }
    void Notify(unsigned message, Focusable* record, ResourceController* from = nullptr)
    {
        NotifyTab(m_pTab, message, record, from);
    }
    // Takes the tab as an argument so that a thread can keep using its own copy of the pointer
    // while the test deletes the tab and clears m_pTab.
    void NotifyTab(CLumvioTodayTab* tab, unsigned message, Focusable* record,
        ResourceController* from = nullptr)
    {
        // The note lives in this stack frame, so its address is good only until SendPanelMessage
        // returns.
        PANELVIEWMESSAGE note;
        note.m_pFocusable = record;
        note.m_nResourceCtrlID = (from ? from : Store())->GetResourceControllerID();
        tab->SendPanelMessage(message, 0, reinterpret_cast<LPARAM>(&note));
    }
    // Nine new posts; a store's thread sends the first eight while the window takes none.
    QList<PodcastItem*> EightQueuedOfNine(const QString& title)
    {
        QList<PodcastItem*> posts;
        for (int i = 0; i < 9; ++i)
            posts.append(Post(title.arg(i)));
        // The join comes at once and no events are processed, so the eight notices are still
        // queued on return. Eight is the most a store's thread may be ahead without waiting; the
        // ninth post is stored but not announced, and the caller sends it to pass that limit.
        std::thread([&] {
            for (int i = 0; i < 8; ++i)
                Notify(PVNM_ITEM_ADDED, posts[i]);
        }).join();
        return posts;
    }
    int Rows() const { return m_pTab->GetRowCount(); }
    // Null once the channel has no row left in the tab, so tests assert on it before using the
    // group.
    CTodayGroupItem* Group() const
    {
        return m_pTab->GetSourceGroup(Store()->GetResourceControllerID());
    }

    ChannelItem* m_pChannel = nullptr;
    CLumvioTodayTab* m_pTab = nullptr;
    QList<MenuEntry> m_aMenu;
};

TEST_F(TodayTabTest, NewPosts_GroupedBySourceOnceEach)
{
    CreateTab();
    EXPECT_EQ(m_pTab->GetList()->m_sEmptyText, QStringLiteral("No new item to list"));
    PodcastItem* a = Post(QStringLiteral("A"), QStringLiteral("http://x/a.mp3"));
    PodcastItem* b = Post(QStringLiteral("B"));
    Notify(PVNM_ITEM_ADDED, a);
    Notify(PVNM_ITEM_ADDED, b);
    Notify(PVNM_ITEM_ADDED, a);
    EXPECT_EQ(Rows(), 2) << "a record shown already gets no second row";
    ASSERT_NE(Group(), nullptr);
    EXPECT_EQ(Group()->m_aChildren.size(), 2);
    // A alone has an enclosure, so it is the one row of the two that counts as media.
    EXPECT_EQ(m_pTab->GetMediaCount(), 1);
    // Three notices were sent, but the repeated one for A added no row and so must not ask for the
    // notifier.
    EXPECT_EQ(m_pTab->GetNotifierRequests(), 2);

    // From a store's own thread: posted, applied here, and still one row.
    PodcastItem* c = Post(QStringLiteral("C"));
    std::thread([&] { Notify(PVNM_ITEM_ADDED, c); }).join();
    ASSERT_TRUE(PumpUntil([&] { return Rows() == 3; }));
    // The wait above ends as soon as the third row is there; this extra round would let a wrongly
    // posted duplicate arrive before the rows are counted again.
    QCoreApplication::processEvents();
    EXPECT_EQ(Rows(), 3);

    Notify(PVNM_ITEM_DELETED, b);
    Notify(PVNM_ITEM_DELETED, a);
    Notify(PVNM_ITEM_DELETED, c);
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(Group(), nullptr) << "the group goes with its last row";
    EXPECT_EQ(m_pTab->GetMediaCount(), 0);
}

TEST_F(TodayTabTest, NoticeFromAStoresThread_DoesNotWaitWhileTheWindowAppliesRows)
{
    CreateTab();
    PodcastItem* post = Post(QStringLiteral("While busy"));
    // The window's thread holds the panel lock, as while it applies a store's batch.
    m_pTab->LockPanel();
    // Atomic because the store's thread writes it while this thread polls it.
    std::atomic<bool> sent { false };
    std::thread store([&] {
        Notify(PVNM_ITEM_ADDED, post);
        sent = true;
    });
    QElapsedTimer waited;
    waited.start();
    // The limit of five seconds turns a blocked sender into a failed check instead of an endless
    // wait.
    while (!sent && waited.elapsed() < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Has to be read before the unlock: a sender that was blocked on the panel lock would finish
    // right after it, and the check would pass wrongly.
    const bool sentWhileBusy = sent;
    // Comes before the join, because joining a thread that waits for this lock would never end.
    m_pTab->UnLockPanel();
    store.join();
    EXPECT_TRUE(sentWhileBusy) << "the store's thread waited for the window's rows";
    ASSERT_TRUE(PumpUntil([&] { return m_pTab->GetPostedNotices()->Queued() == 0; }));
    EXPECT_EQ(Rows(), 1);
}

TEST_F(TodayTabTest, StoresThreadFarAheadOfTheWindow_WaitsForIt_ThenPostsAnyway)
{
    CreateTab();
    const QList<PodcastItem*> posts = EightQueuedOfNine(QStringLiteral("Queued %1"));
    // The window takes none of them meanwhile: the ninth waits for it, but not for ever.
    qint64 ninthMs = 0;
    // This thread sits in join and processes no events, so no place in the queue can come free.
    // The ninth notice returns only because its wait has a limit of its own.
    std::thread([&] {
        QElapsedTimer ninth;
        ninth.start();
        Notify(PVNM_ITEM_ADDED, posts[8]);
        ninthMs = ninth.elapsed();
    }).join();
    EXPECT_GE(ninthMs, 200) << "the store's thread ran more than eight notices ahead";
    // Eight from before plus the late one: after its wait the notice is queued beyond the limit,
    // not dropped.
    EXPECT_EQ(m_pTab->GetPostedNotices()->Queued(), 9) << "a notice was not posted";
    EXPECT_TRUE(PumpUntil([&] { return m_pTab->GetPostedNotices()->Queued() == 0; }))
        << "an applied notice kept its place";
    EXPECT_EQ(Rows(), 9);
}

TEST_F(TodayTabTest, TabClosedWhileAStoresThreadWaitsForIt_TheThreadLeavesItAlone)
{
    CreateTab();
    const QList<PodcastItem*> posts = EightQueuedOfNine(QStringLiteral("Closing %1"));
    // The ninth waits for a window that closes instead (as at exit during a refresh).
    CLumvioTodayTab* tab = m_pTab;
    // A shared pointer keeps the queue alive after the tab is deleted, so its count can still be
    // read at the end.
    const std::shared_ptr<PostedNotices> queue = tab->GetPostedNotices();
    std::atomic<bool> returned { false };
    std::thread store([&] {
        NotifyTab(tab, PVNM_ITEM_ADDED, posts[8]);
        returned = true;
    });
    // Gives the thread time to reach its wait. The test before this one expects that wait to last
    // at least 200 ms, so after 50 ms it should still be going on.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_FALSE(returned) << "the store's thread did not wait for the window";
    delete m_pTab;
    m_pTab = nullptr;
    // Checked before the join, which would make the flag true by itself and hide a tab that was
    // deleted without waiting for the thread.
    EXPECT_TRUE(returned) << "the tab went while a store's thread was still in it";
    store.join();
    // Runs what is still posted on this thread; notices for the deleted tab must give their places
    // back too.
    QCoreApplication::processEvents();
    EXPECT_EQ(queue->Queued(), 0) << "a notice of the closed tab was not freed";
}

TEST_F(TodayTabTest, GroupRow_TitleThatFits_IsDrawnWhole)
{
    // The group's title as the row draws it, against the same words drawn whole where the
    // row puts them: a title with room to spare must not end in an ellipsis.
    const QString caption = QStringLiteral("Week Radio");
    m_pChannel->SetTreeItemCaption(caption);
    CTodayGroupItem row(m_pChannel);
    QImage drawn(400, CTodayGroupItem::HeaderHeight, QImage::Format_ARGB32);
    drawn.fill(Qt::white);
    // Copied while the image is still plain white, so both drawings start from the same pixels.
    // QImage shares data until one side is painted on, so the copy stays white.
    QImage whole = drawn;
    QPainter painter(&drawn);
    row.DrawItem(&painter, drawn.rect(), 0, {});
    painter.end();

    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    // Measured for the image as paint device, so the metrics use the same resolution as the
    // drawing.
    const QFontMetrics metrics(font, &whole);
    // Font, left offset of 25 and vertical centring have to match what the row does; a change of
    // the title's place or font there needs the same change here.
    const QRect title(25, (CTodayGroupItem::HeaderHeight - metrics.height()) / 2,
        metrics.horizontalAdvance(caption), metrics.height());
    QPainter reference(&whole);
    reference.setFont(font);
    reference.drawText(title, Qt::AlignLeft | Qt::AlignVCenter, caption);
    reference.end();
    // Just the title's rectangle is compared, so whatever the row paints beside it does not
    // matter.
    EXPECT_EQ(drawn.copy(title), whole.copy(title));
}

TEST_F(TodayTabTest, Filters_LimitAgeAndEpisodesOnly)
{
    CreateTab();
    // Per-source limit: the oldest row goes, even when it is the new one.
    Preferences::SetCurrentPreferencesIntValue(Setting::HTMaxPostCountForEachFeed, 2);
    m_pTab->OnPanelCommand(IDM_TODAY_SETTINGS);
    const OleDateTime now = OleDateTime::GetCurrentTime();
    PodcastItem* newest = Post(QStringLiteral("N"), {}, now);
    PodcastItem* older = Post(QStringLiteral("O"), {}, now - OleDateTimeSpan(1, 0, 0, 0));
    PodcastItem* oldest = Post(QStringLiteral("X"), {}, now - OleDateTimeSpan(2, 0, 0, 0));
    // Sent from newest to oldest, so the third row is both the last to arrive and the first to go.
    // Cutting by order of arrival would give the same count but drop the wrong row, hence the
    // check on the row itself.
    Notify(PVNM_ITEM_ADDED, newest);
    Notify(PVNM_ITEM_ADDED, older);
    Notify(PVNM_ITEM_ADDED, oldest);
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(m_pTab->GetEntryRow(oldest), nullptr);
    // Lifts the limit of two, which would otherwise cut rows that the cases below expect to see.
    Preferences::SetCurrentPreferencesIntValue(Setting::HTMaxPostCountForEachFeed, 0);
    m_pTab->OnPanelCommand(IDM_TODAY_SETTINGS);

    struct Case {
        const char* m_pName;
        int m_nHours;
        bool m_bEpisodesOnly;
        OleDateTime m_dtPublished;
        QString m_sEnclosure;
        bool m_bShown;
    };
    // A post one day old is 24 hours old: inside 48, outside 12. An invalid date cannot be judged
    // and passes. 40000000 hours are 2400000000 minutes, above the 32-bit maximum of 2147483647; a
    // wrapped, negative age limit would hide the post that is 400 days old.
    const QList<Case> cases {
        { "within the age", 48, false, now - OleDateTimeSpan(1, 0, 0, 0), {}, true },
        { "too old", 12, false, now - OleDateTimeSpan(1, 0, 0, 0), {}, false },
        { "invalid date", 12, false, OleDateTime::Invalid(), {}, true },
        { "hours past 32-bit minutes", 40000000, false, now - OleDateTimeSpan(400, 0, 0, 0), {},
            true },
        { "episodes only, no enclosure", 0, true, now, {}, false },
        { "episodes only, enclosure", 0, true, now, QStringLiteral("http://x/e.mp3"), true },
    };
    for (const Case& c : cases) {
        // No settings command follows here: the age and episode filters have to apply to the very
        // next notice.
        Preferences::SetCurrentPreferencesIntValue(Setting::HTShowPostNoEarlierThan, c.m_nHours);
        SetBool(Setting::HTShowOnlyEpisodes, c.m_bEpisodesOnly);
        PodcastItem* post = Post(QString::fromLatin1(c.m_pName), c.m_sEnclosure, c.m_dtPublished);
        Notify(PVNM_ITEM_ADDED, post);
        EXPECT_EQ(m_pTab->GetEntryRow(post) != nullptr, c.m_bShown) << c.m_pName;
    }
}

TEST_F(TodayTabTest, StoreBatch_SortedAndCutOnceWithOneNotifierRequest)
{
    CreateTab();
    Preferences::SetCurrentPreferencesIntValue(Setting::HTMaxPostCountForEachFeed, 3);
    m_pTab->OnPanelCommand(IDM_TODAY_SETTINGS);
    const OleDateTime now = OleDateTime::GetCurrentTime();
    // A refresh stores a channel's new posts in one insert, which the store announces in
    // one notice.
    const auto store = [&](const QList<std::pair<QString, OleDateTime>>& posts) {
        _struct_RESCTRLNOTIFMSG insert;
        insert.m_iChangeKind = POSTCHANGE_INSERT;
        for (const auto& [title, published] : posts) {
            auto* episode = new PodcastItem;
            episode->SetGUID(QStringLiteral("batch-%1").arg(title));
            episode->SetValueStr(PODCAST_POSTGUID, QStringLiteral("post-%1").arg(title), 1);
            episode->SetValueStr(PODCAST_TITLE, title, 1);
            episode->SetPublicationDateTime(published);
            episode->SetFocusableStatus(FOCUSABLE_STATUS_UNREAD);
            episode->SetFullyLoaded(1);
            insert.m_aFocusables.append(episode);
        }
        // The store announces this insert itself, so no Notify is called; the events processed
        // next let the notice reach the tab.
        EXPECT_EQ(Store()->InsertMsg(&insert), 1);
        QCoreApplication::processEvents();
    };
    // Joins the titles in the order of the group's rows, so one comparison checks both sorting and
    // cutting. It needs a group that exists and holds entry rows only.
    const auto titles = [&] {
        QStringList shown;
        for (CLumvioListItem* row : Group()->m_aChildren)
            shown.append(dynamic_cast<CTodayEntryItem*>(row)->GetTitle());
        return shown.join(u',');
    };
    QList<std::pair<QString, OleDateTime>> batch;
    // Out of order on purpose: with a limit of 3, the days 4, 0, 5, 2, 1, 3 must end as 0, 1, 2.
    for (const int daysBack : { 4, 0, 5, 2, 1, 3 })
        batch.append(
            { QStringLiteral("Day %1").arg(daysBack), now - OleDateTimeSpan(daysBack, 0, 0, 0) });
    store(batch);
    ASSERT_NE(Group(), nullptr);
    EXPECT_EQ(titles(), QStringLiteral("Day 0,Day 1,Day 2"));
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(m_pTab->GetNotifierRequests(), 1) << "one request per notice, not per post";

    // The next batch of the same source: a newer post pushes the oldest shown out.
    store({ { QStringLiteral("Newest"), now + OleDateTimeSpan(0, 1, 0, 0) },
        { QStringLiteral("Old"), now - OleDateTimeSpan(9, 0, 0, 0) } });
    // The post dated an hour ahead sorts above Day 0 and takes the third place from Day 2. The one
    // nine days old is older than all rows shown and is cut at once.
    EXPECT_EQ(titles(), QStringLiteral("Newest,Day 0,Day 1"));
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(m_pTab->GetNotifierRequests(), 2);
    Preferences::SetCurrentPreferencesIntValue(Setting::HTMaxPostCountForEachFeed, 0);
}

TEST_F(TodayTabTest, PlainFolderPosts_OnlyThroughHighlights)
{
    CreateTab();
    BinItem* folder = AddFolderItem(QStringLiteral("Folder"));
    PostCtrl* store = folder->GetPostCtrl(0);
    ASSERT_NE(store, nullptr);
    auto* post = new PodcastItem;
    post->SetGUID(QStringLiteral("F1"));
    post->SetValueStr(PODCAST_POSTGUID, QStringLiteral("post-F1"), 1);
    post->SetValueStr(PODCAST_TITLE, QStringLiteral("In a folder"), 1);
    post->SetPublicationDateTime(OleDateTime::GetCurrentTime());
    Focusable* stored = InsertEpisode(store, post);
    // The folder's own store is passed, or the note would carry the channel's controller ID and
    // the tab would not see a folder's post.
    Notify(PVNM_ITEM_ADDED, stored, store);
    EXPECT_EQ(m_pTab->GetEntryRow(stored), nullptr);
    m_pTab->AddTodayItem(stored, 1);
    EXPECT_NE(m_pTab->GetEntryRow(stored), nullptr) << "a highlight of a folder shows";
}

TEST_F(TodayTabTest, FinishedDownloads_MoveOnceAndCascadeOnRead)
{
    CreateTab();
    PodcastItem* episode = Post(QStringLiteral("Ep"), QStringLiteral("http://x/ep.mp3"));
    Notify(PVNM_ITEM_ADDED, episode);
    ASSERT_NE(Group(), nullptr);

    // Downloaded while still in the incomplete folder: it moves to "Finished Downloads".
    episode->SetValueStr(PODCAST_SAVEDFILE, QStringLiteral("0:ep.mp3"), 1);
    // The first argument holds the status bits to set and the second those to clear, as in the
    // step from unread to read further down.
    episode->ReSetFocusableStatus(FOCUSABLE_STATUS_DOWNLOADED, 0);
    Notify(PVNM_ITEM_UPDATED, episode);
    ASSERT_NE(m_pTab->GetDownloadsGroup(), nullptr);
    EXPECT_EQ(m_pTab->GetDownloadsGroup()->GetTitle(), QStringLiteral("Finished Downloads"));
    EXPECT_EQ(m_pTab->GetFinishedCount(), 1);
    EXPECT_EQ(m_pTab->GetDownloadsGroup()->CountText(), QStringLiteral("(1)"));
    EXPECT_EQ(Group(), nullptr) << "the source's group went with its last row";
    Notify(PVNM_ITEM_UPDATED, episode);
    EXPECT_EQ(m_pTab->GetFinishedCount(), 1) << "a later update adds nothing";
    EXPECT_EQ(m_pTab->GetHeldFinishedCount(), 1);

    // Filed already: never a finished download.
    PodcastItem* filed = Post(QStringLiteral("Filed"), QStringLiteral("http://x/f.mp3"));
    Notify(PVNM_ITEM_ADDED, filed);
    // The number before the colon tells the two cases apart: 0 stands for the incomplete folder,
    // so the first episode moved, while 12 means the file has a place already.
    filed->SetValueStr(PODCAST_SAVEDFILE, QStringLiteral("12:f.mp3"), 1);
    filed->ReSetFocusableStatus(FOCUSABLE_STATUS_DOWNLOADED, 0);
    Notify(PVNM_ITEM_UPDATED, filed);
    EXPECT_EQ(m_pTab->GetFinishedCount(), 1);

    // Read with remove-read-items: the row goes, the group with it.
    SetBool(Setting::HTRemoveReadItemsImmediately, 1);
    // Sent before the update, so that the tab knows the new option when the read episode is
    // announced.
    m_pTab->OnPanelCommand(IDM_TODAY_SETTINGS);
    episode->ReSetFocusableStatus(FOCUSABLE_STATUS_READ, FOCUSABLE_STATUS_UNREAD);
    Notify(PVNM_ITEM_UPDATED, episode);
    EXPECT_EQ(m_pTab->GetDownloadsGroup(), nullptr);
    EXPECT_EQ(m_pTab->GetFinishedCount(), 0);
}

TEST_F(TodayTabTest, GroupCount_ShowsRowsOfNewItems)
{
    CreateTab();
    PodcastItem* post = Post(QStringLiteral("P"));
    Notify(PVNM_ITEM_ADDED, post);
    ASSERT_NE(Group(), nullptr);
    // The count is the source's number of new items, set apart from the rows. One row out of 7
    // shows both numbers; when they agree, a single one is enough.
    Group()->SetCount(7);
    EXPECT_EQ(Group()->CountText(), QStringLiteral("(1 of 7)"));
    Group()->SetCount(1);
    EXPECT_EQ(Group()->CountText(), QStringLiteral("(1)"));
}

TEST_F(TodayTabTest, Notifier_NewRowsBringItUpWithTheTabInside_NotInSleepMode)
{
    // Shortens the notifier's timers to a fiftieth. The scale and the minimised flag below are
    // process-wide, so the end of the test sets both back.
    CPopupNotifierWnd::SetTimerScale(0.02);
    auto notifier = std::make_unique<CPopupNotifierWnd>();
    SetBool(Setting::EnableNotifier, 1);
    RavlinManager::SetRavlinMinimized(1);
    CreateTab();
    // Opens the menu anew on each call, which refills m_aMenu. A returned pointer is therefore
    // good only until the next call, and the checks use it before they ask for another entry.
    const auto entry = [&](const char* text) -> const MenuEntry* {
        m_pTab->ShowPanelMenu(QPoint(10, 10));
        for (const MenuEntry& item : m_aMenu) {
            if (item.m_sText == QLatin1String(text))
                return &item;
        }
        return nullptr;
    };

    // Asleep: the row comes, the notifier does not.
    m_pTab->SetSleepMode(true);
    Notify(PVNM_ITEM_ADDED, Post(QStringLiteral("Quiet")));
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(notifier->IsShowing(), 0);
    EXPECT_EQ(m_pTab->parentWidget(), &m_owner);
    EXPECT_EQ(entry("Put into Sleep Mode"), nullptr) << "offered only while it shows";

    // Awake: the next row brings it up with the tab inside, the first group opened.
    m_pTab->SetSleepMode(false);
    Notify(PVNM_ITEM_ADDED, Post(QStringLiteral("Loud")));
    EXPECT_EQ(notifier->IsShowing(), 1);
    EXPECT_EQ(notifier->GetContent(), m_pTab);
    EXPECT_EQ(m_pTab->parentWidget(), notifier.get());
    EXPECT_TRUE(m_pTab->isVisible());
    ASSERT_NE(Group(), nullptr);
    EXPECT_TRUE(Group()->m_bExpanded);
    // The notifier needs some time to open, so the tab's place is compared only once it is fully
    // shown.
    ASSERT_TRUE(PumpUntil([&] { return notifier->GetState() == CPopupNotifierWnd::STATE_SHOWN; }));
    EXPECT_EQ(m_pTab->geometry(), notifier->GetPanelRect());

    // A row from a store's thread while it is up: shown in it, the notifier not restarted.
    PodcastItem* late = Post(QStringLiteral("Late"));
    std::thread([&] { Notify(PVNM_ITEM_ADDED, late); }).join();
    ASSERT_TRUE(PumpUntil([&] { return Rows() == 3; }));
    // A restarted notifier would have left the shown state, so this tells an added row from a
    // second opening.
    EXPECT_EQ(notifier->GetState(), CPopupNotifierWnd::STATE_SHOWN);
    EXPECT_EQ(m_pTab->parentWidget(), notifier.get());

    const MenuEntry* sleep = entry("Put into Sleep Mode");
    ASSERT_NE(sleep, nullptr);
    EXPECT_FALSE(sleep->m_bChecked);
    EXPECT_TRUE(entry("Play all episodes")->m_bGreyed) << "no media shown";
    EXPECT_FALSE(entry("Clear Panel")->m_bGreyed);
    m_pTab->OnPanelCommand(IDM_TODAY_SLEEP);
    EXPECT_TRUE(m_pTab->IsSleepMode());
    EXPECT_TRUE(entry("Put into Sleep Mode")->m_bChecked);

    // The tab going away takes itself out of the notifier.
    delete m_pTab;
    m_pTab = nullptr;
    EXPECT_EQ(notifier->GetContent(), nullptr);
    notifier.reset();
    RavlinManager::SetRavlinMinimized(0);
    CPopupNotifierWnd::SetTimerScale(1.0);
}

TEST_F(TodayTabTest, StatusText_NewCountsByKind)
{
    CreateTab();
    struct Case {
        int m_nAudios, m_nVideos, m_nPosts;
        const char* m_pText;
    };
    const Case cases[] = {
        { 3, 0, 1, "New : 3 audios, 1 post" },
        { 0, 2, 0, "New : 2 videos" },
        { 1, 1, 1, "New : 1 audio, 1 video, 1 post" },
        { 0, 0, 5, "New : 5 posts" },
        { 0, 0, 0, "" },
    };
    // The subscriptions controller's new-item counters by kind: posts, audios, videos.
    int shown[3] = { 0, 0, 0 };
    for (const Case& c : cases) {
        // Reordered to match the kind index, posts first; the case lists audios, videos, posts.
        const int wanted[3] = { c.m_nPosts, c.m_nAudios, c.m_nVideos };
        for (int kind = 0; kind < 3; ++kind) {
            MainResourcesCtrl::UpdateNewCount(wanted[kind], shown[kind], kind, TREETYPE_CHANNEL);
            shown[kind] = wanted[kind];
        }
        // The counters' own refresh notice recomputes the text.
        EXPECT_EQ(m_pTab->GetStatusText(), QLatin1String(c.m_pText)) << c.m_pText;
    }
}

TEST_F(TodayTabTest, PanelCommands_DownloadLeavesOutDownloaded)
{
    CreateTab();
    PodcastItem* plain = Post(QStringLiteral("Plain"), QStringLiteral("http://x/p.mp3"));
    PodcastItem* done = Post(QStringLiteral("Done"), QStringLiteral("http://x/d.mp3"),
        OleDateTime::GetCurrentTime(), FOCUSABLE_STATUS_UNREAD | FOCUSABLE_STATUS_DOWNLOADED);
    Notify(PVNM_ITEM_ADDED, plain);
    Notify(PVNM_ITEM_ADDED, done);
    m_pTab->OnPanelCommand(IDM_TODAY_DOWNLOAD);
    const auto sent = m_pCommands->Commands(CMD_SUBS_DOWNLOAD);
    ASSERT_EQ(sent.size(), 1);
    // The downloaded episode is still a row in the tab but must not be in the command's selection.
    EXPECT_EQ(sent.first().m_aSelection, QList<Focusable*> { plain });

    m_pTab->OnPanelCommand(IDM_TODAY_CLEAR);
    EXPECT_EQ(Rows(), 0);
    EXPECT_TRUE(m_pTab->GetList()->GetFocusables().isEmpty());
}

// The download controller's stand-in with the statistics the tab reads.
class CheckCounts : public ResourceController {
public:
    // Takes the download controller's ID, so the registered one has to be deregistered before this
    // is registered.
    CheckCounts()
    {
        SetResourceControllerID(RCID_DOWNLOADS);
        SetLoaded(1);
    }
    // A key that was not set reads as 0, so a fresh object reports no checks at all.
    int GetIntStatistic(int key) override { return m_mCounts.value(key); }
    QHash<int, int> m_mCounts;
};

TEST_F(TodayTabTest, StatusText_ChecksThenNewItems)
{
    CreateTab();
    GlobalResourceCtrl::DeRegisterResourceCtrl(m_pDownloads);
    CheckCounts counts;
    GlobalResourceCtrl::RegisterResourceCtrl(&counts);
    const QList<std::tuple<int, int, QString>> cases { { 1, 0, "Checking 1 subscription" },
        { 1, 2, "Checking 3 subscriptions" }, { 0, 0, "" } };
    // Key 2 holds the running checks and key 4 the queued ones. The text gives their sum, 1 + 2 =
    // 3, and uses the singular for exactly 1.
    for (const auto& [running, queued, text] : cases) {
        counts.m_mCounts = { { 2, running }, { 4, queued } };
        // Called directly, so the text can be checked without waiting for the timer.
        m_pTab->OnCheckTimer();
        EXPECT_EQ(m_pTab->GetStatusText(), text);
        EXPECT_EQ(m_pTab->GetCheckingCount(), running + queued);
    }
    // The counts are a local object, so they must be off the register before this scope ends; the
    // tab itself lives on until TearDown.
    GlobalResourceCtrl::DeRegisterResourceCtrl(&counts);
    GlobalResourceCtrl::RegisterResourceCtrl(m_pDownloads);
}

// The checking count is read only while checks are queued or run: the timer rests at 0 and
// a queued check, which the download controller announces, wakes it.
TEST_F(TodayTabTest, CheckTimer_RunsOnlyWhileChecksAreUnderWay)
{
    // Swapped before the tab is created, because its first round already reads the counts.
    GlobalResourceCtrl::DeRegisterResourceCtrl(m_pDownloads);
    CheckCounts counts;
    GlobalResourceCtrl::RegisterResourceCtrl(&counts);
    CreateTab();
    // Relies on the timer being a direct child of the tab; timers deeper down, such as the list's,
    // are not searched.
    auto* timer = m_pTab->findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(timer, nullptr);
    // The first round at creation finds nothing and stops.
    EXPECT_TRUE(WaitFor([&] { return !timer->isActive(); }));

    counts.m_mCounts = { { 2, 1 }, { 4, 1 } };
    BackgroundWork::Changed();
    // Checked without processing events first: the announcement has to start the timer before it
    // returns.
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(WaitFor([&] { return m_pTab->GetStatusText() == "Checking 2 subscriptions"; }));
    EXPECT_TRUE(timer->isActive());

    counts.m_mCounts = { { 2, 0 }, { 4, 0 } };
    EXPECT_TRUE(WaitFor([&] { return !timer->isActive(); }));
    EXPECT_EQ(m_pTab->GetStatusText(), QString());
    EXPECT_EQ(m_pTab->GetCheckingCount(), 0);
    GlobalResourceCtrl::DeRegisterResourceCtrl(&counts);
    GlobalResourceCtrl::RegisterResourceCtrl(m_pDownloads);
}

// A feed's group row (the panel's menu) and an episode's row (the episode's own menu): each
// menu opens at the pointer, right-aligned, its top-right corner there.
TEST_F(TodayTabTest, RowMenus_OpenAtThePointer)
{
    CreateTab();
    m_owner.move(300, 30);
    m_owner.show();
    PodcastItem* episode = Post(QStringLiteral("A"), QStringLiteral("http://x/a.mp3"));
    Notify(PVNM_ITEM_ADDED, episode);
    ASSERT_NE(Group(), nullptr);
    CLumvioListCtrl* list = m_pTab->GetList();
    // The episode's row gets a rectangle only in an open group, and the grab below paints the tab
    // so that the rows are laid out. Without both, the click points would come from empty
    // rectangles.
    Group()->m_bExpanded = true;
    m_pTab->grab();
    CTodayEntryItem* entry = m_pTab->GetEntryRow(episode);
    ASSERT_NE(entry, nullptr);
    ASSERT_FALSE(Group()->m_rcItem.isEmpty());
    ASSERT_FALSE(entry->m_rcItem.isEmpty());

    // Removes the recording chooser, so that a real popup menu opens.
    CLumvioMenu::SetChooser(nullptr);
    struct Case {
        const char* name;
        QPoint point;
    } const cases[] = { { "feed", Group()->m_rcItem.topLeft() + QPoint(40, 5) },
        { "episode", entry->m_rcItem.topLeft() + QPoint(120, 5) } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QRect shown;
        // Set up before the click because the open menu holds up the mouse call; the timer fires
        // while it is open, notes its place and closes it. With no popup the rectangle stays empty
        // and the assertion below reports it.
        QTimer::singleShot(50, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                shown = popup->geometry();
                popup->close();
            }
        });
        QTest::mousePress(list, Qt::RightButton, Qt::NoModifier, c.point);
        QTest::mouseRelease(list, Qt::RightButton, Qt::NoModifier, c.point);
        ASSERT_FALSE(shown.isEmpty()) << "no menu";
        const QPoint pointer = list->mapToGlobal(c.point);
        // QRect::topRight lies on the last pixel inside, so one is added to reach the edge: left
        // 200 and width 140 give 339, and the pointer is at 340.
        EXPECT_EQ(shown.topRight() + QPoint(1, 0), pointer);
    }
}

} // namespace
