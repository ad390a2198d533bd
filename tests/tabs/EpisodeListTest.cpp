/*
 * Checks how the episode list fills from a store, hides columns, sorts, and follows the store's
 * notices. Fills are sent on the GUI thread and take effect at once. Notices come from another
 * thread through SendFromThread, and the rows change only when the GUI thread processes its
 * events. Several tests look at the list both before and after that point. A notice overtaken by a
 * newer fill must do nothing, and a record announced twice must still have one row.
 */
#include "EpisodeListSupport.h"
#include "framework/FocusableLink.h"
#include "framework/GlobalResourceCtrl.h"
#include "items/BinItem.h"
#include "items/ItemConstants.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Sends a store notification from a thread of its own, as a store's thread would.
void SendFromThread(CLumvioEpisodeListCtrl* list, unsigned message, Focusable* record,
    QList<Focusable*>* records = nullptr)
{
    // The lambda uses this function's locals by reference, which works because the thread is
    // joined before the return.
    std::thread sender([&] {
        PANELVIEWMESSAGE note;
        note.m_pFocusable = record;
        note.m_pFocusables = records;
        // Names the store the list shows at this moment, as a notice from that store would.
        note.m_nResourceCtrlID = list->GetResourceControllerID();
        list->SendPanelMessage(message, 0, reinterpret_cast<LPARAM>(&note));
    });
    // After this the notice has been sent but the rows may be unchanged, so callers wait for the
    // effect.
    sender.join();
}

// Goes through a filled store, an empty one and an id without a store, one after the other on the
// same list, so that each fill also has to clear what the last one left.
TEST_F(EpisodeListTest, Fill_ShowsTheStoreTitledAndHandsTheFirstRowToTheChild)
{
    Episode(QStringLiteral("One"), QStringLiteral("http://x/1.mp3"));
    Episode(QStringLiteral("Two"), QStringLiteral("http://x/2.mp3"));
    Episode(QStringLiteral("Three"));
    Fill(Store());
    EXPECT_EQ(m_pList->GetRowCount(), 3);
    EXPECT_EQ(m_pList->m_sTitle, m_pChannel->GetFocusableTitle());
    EXPECT_EQ(m_pList->m_sEmptyText, QStringLiteral("No Item to List"));
    ASSERT_FALSE(m_child.m_aShown.isEmpty());
    EXPECT_EQ(m_child.m_aShown.last(), m_pList->GetFocusable(m_pList->GetRows().first()));
    EXPECT_EQ(m_pList->GetFocusedRow(), m_pList->GetRows().first());

    // Another, empty store: no rows, and the child shows nothing.
    ChannelItem* other = AddChannelItem(QStringLiteral("http://feeds.example/empty.xml"));
    Fill(other->GetPostCtrl(0));
    EXPECT_EQ(m_pList->GetRowCount(), 0);
    // The child is told to show nothing, instead of keeping the last record of the old store.
    EXPECT_EQ(m_child.m_aShown.last(), nullptr);
    EXPECT_TRUE(m_pList->GetFocusables().isEmpty());

    // A controller that is not there: an empty, untitled list.
    PANELVIEWMESSAGE none;
    none.m_nResourceCtrlID = 9999;
    m_pList->SendPanelMessage(PVNM_FILL, 0, reinterpret_cast<LPARAM>(&none));
    EXPECT_EQ(m_pList->GetRowCount(), 0);
    EXPECT_TRUE(m_pList->m_sTitle.isEmpty());
    EXPECT_EQ(m_pList->m_sEmptyText, QStringLiteral("No Item to List"));
}

TEST_F(EpisodeListTest, Fill_WhileTheProgramCloses_ListsNothingAndHoldsNoStore)
{
    Episode(QStringLiteral("One"));
    // The flag holds for the whole program, so it is taken back right after the one fill that
    // needs it.
    GlobalResourceCtrl::SetRavlinClosing(1);
    Fill(Store());
    GlobalResourceCtrl::SetRavlinClosing(0);
    EXPECT_EQ(m_pList->GetRowCount(), 0);
    // Had the list registered itself, a store that is closing would still have a panel to notify.
    EXPECT_FALSE(m_pList->IsResourceRegistered(Store()->GetResourceControllerID()));
    // Afterwards a fill works again.
    Fill(Store());
    EXPECT_EQ(m_pList->GetRowCount(), 1);
}

TEST_F(EpisodeListTest, Fill_NewChannelKeepsTheLoadingText)
{
    // The store is empty, which would normally give "No Item to List". For a channel with this
    // status the text set before the fill stays.
    m_pChannel->ReSetFocusableStatus(FOCUSABLE_STATUS_TREE_NEW, 0);
    m_pList->m_sEmptyText = QStringLiteral("Loading new subscription ...");
    Fill(Store());
    EXPECT_EQ(m_pList->m_sEmptyText, QStringLiteral("Loading new subscription ..."));
}

TEST_F(EpisodeListTest, Columns_FollowWhatTheRowsShow)
{
    Episode(QStringLiteral("Text post"));
    Fill(Store());
    // A reference to the list's own columns, so it shows the state after the second fill as well.
    const QList<LumListColumn*>& columns = m_pList->GetColumns();
    ASSERT_EQ(columns.size(), 6);
    EXPECT_FALSE(columns[EPISODE_COLUMN_ICON]->m_bHidden);
    EXPECT_FALSE(columns[EPISODE_COLUMN_CONTENT]->m_bHidden);
    // A text post has no rating, duration, size or download to show, so just icon and content are
    // left.
    EXPECT_TRUE(columns[EPISODE_COLUMN_RATING]->m_bHidden);
    EXPECT_TRUE(columns[EPISODE_COLUMN_DURATION]->m_bHidden);
    EXPECT_TRUE(columns[EPISODE_COLUMN_SIZE]->m_bHidden);
    EXPECT_TRUE(columns[EPISODE_COLUMN_DOWNLOAD]->m_bHidden);

    Episode(QStringLiteral("Audio"), QStringLiteral("http://x/a.mp3"), FOCUSABLE_STATUS_DOWNLOADED,
        4096);
    Fill(Store());
    // The episode has no rating set. Having an enclosure is enough for the column to appear.
    EXPECT_FALSE(columns[EPISODE_COLUMN_RATING]->m_bHidden);
    EXPECT_FALSE(columns[EPISODE_COLUMN_SIZE]->m_bHidden);
    EXPECT_FALSE(columns[EPISODE_COLUMN_DOWNLOAD]->m_bHidden);
    // Still hidden, since neither record was given a duration.
    EXPECT_TRUE(columns[EPISODE_COLUMN_DURATION]->m_bHidden);
}

TEST_F(EpisodeListTest, OrderFactors_SortEpisodesByEachKey)
{
    // 3 GB is 3221225472, more than a signed 32-bit number holds. Cut to 32 bits it would become
    // -1073741824 and sort before 2048, which the size case would show.
    PodcastItem* big = Episode(QStringLiteral("b big"), QStringLiteral("http://x/b.mp4"),
        FOCUSABLE_STATUS_IN_DOWNLOADS, qint64(3) * 1024 * 1024 * 1024);
    // Leading spaces and a capital letter: by title it must still come before "b big".
    PodcastItem* small = Episode(QStringLiteral("  A small"), QStringLiteral("http://x/s.mp3"),
        FOCUSABLE_STATUS_DOWNLOADED, 2048);
    PodcastItem* none = Episode(QStringLiteral("c text"));
    big->SetValueDouble(PODCAST_RATING, 2.0, 1);
    small->SetValueDouble(PODCAST_RATING, 5.0, 1);
    big->SetValueInt(PODCAST_DURATION, 100, 1);
    small->SetValueInt(PODCAST_DURATION, 50, 1);
    Preferences::SetCurrentPreferencesBoolValue(Setting::ListOrderDirection, 1);
    m_pList->m_bAscending = 1;
    Fill(Store());
    struct Case {
        int nFactor;
        QStringList aExpected;
    };
    // All ascending. "c text" has no size, duration or rating and comes first for these. By
    // download the order is downloaded, in downloads, neither.
    const Case cases[] = {
        { EPISODE_ORDER_TITLE, { "A small", "b big", "c text" } },
        { EPISODE_ORDER_SIZE, { "c text", "A small", "b big" } },
        { EPISODE_ORDER_DURATION, { "c text", "A small", "b big" } },
        { EPISODE_ORDER_RATING, { "c text", "b big", "A small" } },
        { EPISODE_ORDER_DOWNLOAD, { "A small", "b big", "c text" } },
    };
    for (const Case& c : cases) {
        m_pList->ReSort(c.nFactor, true);
        EXPECT_EQ(Titles(), c.aExpected) << "factor " << c.nFactor;
    }
    m_pList->ReSort(EPISODE_ORDER_DATE, true);
    // Only the kind of key is checked here, not the order of the rows.
    EXPECT_EQ(m_pList->m_nSortKey, LUMLIST_SORTKEY_DATE);
    (void)none;
}

// The bin sorts by rating whatever the setting says, but just for as long as it is shown.
TEST_F(EpisodeListTest, RatedEpisodesBin_SortsByRating_TheSettingStays)
{
    BinItem* rated = MainResourcesCtrl::GetBin_wID(BIN_RATED_EPISODES);
    ASSERT_NE(rated, nullptr);
    Preferences::SetCurrentPreferencesIntValue(Setting::ListOrderFactor, EPISODE_ORDER_TITLE);
    Preferences::SetCurrentPreferencesBoolValue(Setting::ListOrderDirection, 1);
    m_pList->m_bAscending = 1;
    _struct_RESCTRLNOTIFMSG insert;
    insert.m_iChangeKind = 1;
    // The titles and ratings give different orders: a, b, c by title, but a (1), c (3), b (5) by
    // rating. The result tells which one was used.
    for (const auto& [title, rating] :
        { std::pair { "a low", 1.0 }, std::pair { "b high", 5.0 }, std::pair { "c mid", 3.0 } }) {
        PodcastItem* episode
            = Episode(QString::fromLatin1(title), QStringLiteral("http://x/r.mp3"));
        episode->SetValueDouble(PODCAST_RATING, rating, 1);
        // The bin gets links. The episodes themselves stay in the channel's store, which is filled
        // from further down.
        insert.m_aFocusables.append(new FocusableLink(episode, 1));
    }
    rated->GetPostCtrl(0)->InsertMsg(&insert);

    Fill(rated->GetPostCtrl(0));
    EXPECT_EQ(m_pList->m_nOrderFactor, EPISODE_ORDER_RATING);
    EXPECT_EQ(Titles(), (QStringList { "a low", "c mid", "b high" }));
    // The rating order is held in the list alone. If it were written to the setting, the next
    // channel would be sorted by it too.
    EXPECT_EQ(
        Preferences::GetCurrentPreferencesIntValue(Setting::ListOrderFactor), EPISODE_ORDER_TITLE);

    // Any other subscription sorts by the setting again.
    Fill(Store());
    EXPECT_EQ(m_pList->m_nOrderFactor, EPISODE_ORDER_TITLE);
    EXPECT_EQ(Titles(), (QStringList { "a low", "b high", "c mid" }));
}

// Follows one list through added, updated, deleted and closing notices sent from another thread.
TEST_F(EpisodeListTest, Notices_FromTheStoreThread_ApplyOnTheGuiThread)
{
    PodcastItem* first = Episode(QStringLiteral("First"), QStringLiteral("http://x/1.mp3"));
    Fill(Store());
    ASSERT_EQ(m_pList->GetRowCount(), 1);

    // Stored on another thread: the store's own notice waits for the GUI thread. The
    // same record announced again: still one row.
    PodcastItem* second = nullptr;
    // Joined at once, so second is set before it is read below.
    std::thread([&] {
        second = Episode(QStringLiteral("Second"), QStringLiteral("http://x/2.mp3"));
    }).join();
    ASSERT_NE(second, nullptr);
    SendFromThread(m_pList, PVNM_ITEM_ADDED, second);
    // No events have been processed yet, so a second row here would mean that the sender's thread
    // had changed the list.
    EXPECT_EQ(m_pList->GetRowCount(), 1) << "applied on the sender's thread";
    ASSERT_TRUE(WaitFor([this] { return m_pList->GetRowCount() == 2; }));
    // Gives the repeated notice time to be handled, so that a wrong third row would show in the
    // next check.
    QApplication::processEvents();
    EXPECT_EQ(m_pList->GetRowCount(), 2);

    // A finished download: the row shows icon 5 in place.
    second->ReSetFocusableStatus(FOCUSABLE_STATUS_DOWNLOADED, 0);
    SendFromThread(m_pList, PVNM_ITEM_UPDATED, second);
    // Taken before the update is handled. The wait looks at this same object, so it also relies on
    // the row being changed and not replaced.
    auto* row = static_cast<CEpisodeListItem*>(m_pList->GetViewableItem(second));
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(WaitFor([row] { return row->m_nDownloadIcon == EPISODE_SMALL_DOWNLOADED; }));

    // Several removed: the first row left is selected.
    PodcastItem* third = Episode(QStringLiteral("Third"));
    QList<Focusable*> added { third };
    // Several records travel in the list, with the single record left null.
    SendFromThread(m_pList, PVNM_ITEM_ADDED, nullptr, &added);
    ASSERT_TRUE(WaitFor([this] { return m_pList->GetRowCount() == 3; }));
    QList<Focusable*> removed { first, second };
    SendFromThread(m_pList, PVNM_ITEM_DELETED, nullptr, &removed);
    ASSERT_TRUE(WaitFor([this] { return m_pList->GetRowCount() == 1; }));
    // The focused row was among those removed, so the focus has to move to a row that still
    // exists.
    EXPECT_EQ(m_pList->GetFocusedRow(), m_pList->GetRows().first());
    EXPECT_EQ(m_pList->GetFocusable(m_pList->GetRows().first()), third);

    // The controller closing empties the list.
    SendFromThread(m_pList, PVNM_CONTROLLER_CLOSING, nullptr);
    // The registration is gone as soon as the notice has been sent, while the rows wait for the
    // GUI thread.
    EXPECT_FALSE(m_pList->IsResourceRegistered(Store()->GetResourceControllerID()));
    ASSERT_TRUE(WaitFor([this] { return m_pList->GetRowCount() == 0; }));
    EXPECT_TRUE(m_pList->GetFocusables().isEmpty());
}

// Records arrive out of order in one notice and must end up sorted, with the focus on the row that
// is first after the sorting.
TEST_F(EpisodeListTest, Notices_InABatch_AreSortedOnceAndSelectTheFirstOfAnEmptyList)
{
    Fill(Store());
    Preferences::SetCurrentPreferencesIntValue(Setting::ListOrderFactor, EPISODE_ORDER_TITLE);
    m_pList->ReSort(EPISODE_ORDER_TITLE, true);
    m_pList->m_nOrderFactor = EPISODE_ORDER_TITLE;
    QList<Focusable*> batch { Episode(QStringLiteral("zeta")), Episode(QStringLiteral("alpha")),
        Episode(QStringLiteral("mid")) };
    SendFromThread(m_pList, PVNM_ITEM_INSERTED, nullptr, &batch);
    ASSERT_TRUE(WaitFor([this] { return m_pList->GetRowCount() == 3; }));
    const QStringList ascending { "alpha", "mid", "zeta" };
    QStringList expected = ascending;
    // The test does not choose a direction, so the expected order is turned round when the list
    // sorts downwards.
    if (!m_pList->m_bAscending)
        std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(Titles(), expected);
    EXPECT_EQ(m_pList->GetFocusedRow(), m_pList->GetRows().first());
}

// The notice waits in the queue while the list is filled from another store. Handled afterwards,
// it must not put a record of the old store into the new list.
TEST_F(EpisodeListTest, Notices_PostedBeforeTheLatestFill_ChangeNothing)
{
    Fill(Store());
    PodcastItem* stale = Episode(QStringLiteral("Stale"));
    SendFromThread(m_pList, PVNM_ITEM_ADDED, stale);
    // The fill reads the store after the notice was posted: it has the record already.
    ChannelItem* other = AddChannelItem(QStringLiteral("http://feeds.example/other.xml"));
    // No events may be processed between the notice and this fill, or the notice would be applied
    // before it.
    Fill(other->GetPostCtrl(0));
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(m_pList->GetRowCount(), 0);
    EXPECT_FALSE(m_pList->IsFocusableExist(stale, 0));
}

// Two records under one key (a stored record given another's GUID) share one row: the
// record whose row gave way is no longer registered to it, so that nothing reaches the
// freed row through it, and announced again it takes the row in turn.
TEST_F(EpisodeListTest, TwoRecordsOfOneKey_ShowOneRowAndNoneKeepsAFreedRow)
{
    PodcastItem* first = Episode(QStringLiteral("First"));
    PodcastItem* second = Episode(QStringLiteral("Second"));
    // Done after both were stored, so the store still holds two records, now with one key.
    second->SetGUID(first->GetGUID());
    Fill(Store());
    ASSERT_EQ(m_pList->GetRowCount(), 1);
    EXPECT_EQ(m_pList->GetFocusables().size(), 1);
    Focusable* shown = m_pList->GetFocusable(m_pList->GetRows().first());
    // Which of the two keeps the row is left open. The checks work from the one that has it.
    Focusable* gone = shown == first ? second : first;
    // A leftover link from this record to its old row would point to freed memory.
    EXPECT_EQ(m_pList->GetViewableItem(gone), nullptr);

    SendFromThread(m_pList, PVNM_ITEM_ADDED, gone);
    ASSERT_TRUE(WaitFor([&] { return m_pList->GetViewableItem(gone) != nullptr; }));
    EXPECT_EQ(m_pList->GetRowCount(), 1);
    // The row has changed hands, so now the other record must have lost its link to a row.
    EXPECT_EQ(m_pList->GetViewableItem(shown), nullptr);
    EXPECT_EQ(m_pList->GetFocusable(m_pList->GetRows().first()), gone);
}

} // namespace
