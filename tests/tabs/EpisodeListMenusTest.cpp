/*
 * Drives the episode list's menus, commands, double click, dwell, drag and Delete key, and checks
 * which commands come out with which records. A test sets the command it will pick in m_nChoice
 * and sends a window message or a key. The chooser installed by the base fixture copies the opened
 * menu into m_aMenu and returns that choice, and the command recorder keeps what the list then
 * sends, to be read back through Sent. Menu entries are therefore read as they were before the
 * choice took effect. Work the list puts off runs only when events are processed, so many checks
 * wait for their result.
 */
#include "EpisodeListSupport.h"
#include "dialogs/CNewFolderSmallDlg.h"
#include "download/DownloadCtrlConstants.h"
#include "items/BinItem.h"
#include "items/ItemConstants.h"
#include "items/PlayListItem.h"

#include <gtest/gtest.h>

namespace {

// Adds to the base fixture a shown, active window with the focus in the list, and short ways to
// send a message, open the context menu and read the sent commands.
class EpisodeListMenus : public EpisodeListTest {
protected:
    void SetUp() override
    {
        // The base comes first: it creates m_pList, which the lines below use.
        EpisodeListTest::SetUp();
        m_owner.show();
        QApplication::setActiveWindow(&m_owner);
        m_pList->setFocus();
    }
    // Handles the events left waiting by the message before returning, so that a caller can look
    // at the result of most steps at once.
    void Send(unsigned message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        SendWindowMessage(m_pList, message, wParam, lParam);
        QApplication::processEvents();
    }
    // The context menu over the focused row, answered with the command.
    void ContextMenu(int choice)
    {
        // Set before the message goes out, because the chooser reads it while the menu is open. A
        // test that just wants to read the menu passes 0.
        m_nChoice = choice;
        QPoint point(100, 60);
        // The address of a local point is passed, so it holds only until this method returns. The
        // record is that of the focused row, so the list has to be filled first.
        Send(WM_LUMLIST_CONTEXTMENU, WPARAM(&point),
            LPARAM(m_pList->GetFocusable(m_pList->GetFocusedRow())));
        QApplication::processEvents();
    }
    // Fills the list with the episodes and selects every row.
    void ShowAll()
    {
        Fill(Store());
        SelectAll();
        // A failed ASSERT leaves this helper alone and the test goes on, so the first failure
        // reported is the one to look at.
        ASSERT_EQ(m_pList->GetSelection().size(), m_pList->GetRowCount());
    }
    // The tests do not empty the recorder between steps, so index 0 is the first command of that
    // code since the test began.
    QList<CommandRecorder::Command> Sent(int code) const { return m_pCommands->Commands(code); }
};

// Opens the header's menu twice: once to turn the direction, once to change the order factor, and
// checks that setting, list fields and rows follow.
TEST_F(EpisodeListMenus, SortMenu_ChecksOneOrderAndOneDirection_ChoiceRewritesTheSettings)
{
    Episode(QStringLiteral("b"));
    Episode(QStringLiteral("a"));
    Preferences::SetCurrentPreferencesIntValue(Setting::ListOrderFactor, EPISODE_ORDER_TITLE);
    Preferences::SetCurrentPreferencesBoolValue(Setting::ListOrderDirection, 1);
    // The list was built in SetUp, before these settings were written, so its own direction fields
    // are brought into line by hand before the fill sorts the rows.
    m_pList->m_bAscending = 1;
    m_pList->m_nSortOrder = LUMLIST_ORDER_ASCENDING;
    Fill(Store());
    EXPECT_EQ(Titles(), (QStringList { "a", "b" }));

    m_nChoice = CMD_EPISODELIST_DESCENDING;
    QPoint point(200, 5);
    Send(WM_LUMLIST_HEADERRCLICK, WPARAM(&point));
    ASSERT_EQ(m_nMenus, 1);
    // Separators count too, since ReadMenu adds an entry for each of them.
    ASSERT_EQ(m_aMenu.size(), 10);
    EXPECT_EQ(m_aMenu[0].m_sText, QStringLiteral("Order by 'episode type'"));
    EXPECT_EQ(m_aMenu[8].m_nCommand, CMD_EPISODELIST_DESCENDING);
    // Collecting the texts of the checked entries catches one check too many as well as one
    // missing.
    QStringList checked;
    for (const MenuEntry& entry : m_aMenu) {
        if (entry.m_bChecked)
            checked.append(entry.m_sText);
    }
    // The menu was copied before the choice was carried out, so it still shows the old state:
    // title, ascending.
    EXPECT_EQ(checked, (QStringList { "Order by 'title'", "Show in ascending order" }));

    // The choice takes effect after the menu has closed, hence the wait. Setting, sort order and
    // row order must then agree: "a", "b" has become "b", "a".
    ASSERT_TRUE(WaitFor([this] { return m_pList->m_bAscending == 0; }));
    EXPECT_EQ(Preferences::GetCurrentPreferencesBoolValue(Setting::ListOrderDirection), 0);
    EXPECT_EQ(m_pList->m_nSortOrder, LUMLIST_ORDER_DESCENDING);
    EXPECT_EQ(Titles(), (QStringList { "b", "a" }));

    // An order entry's command is the first order command plus the order factor, so the factor can
    // be worked back from the command by subtraction.
    m_nChoice = CMD_EPISODELIST_ORDER_FIRST + EPISODE_ORDER_SIZE;
    Send(WM_LUMLIST_HEADERRCLICK, WPARAM(&point));
    ASSERT_TRUE(WaitFor([] {
        return Preferences::GetCurrentPreferencesIntValue(Setting::ListOrderFactor)
            == EPISODE_ORDER_SIZE;
    }));
    // Sizes are compared as numbers, so the list has to change its sort key along with the factor.
    EXPECT_EQ(m_pList->m_nSortKey, LUMLIST_SORTKEY_NUMBER);
}

// With a single row the command carries the record itself and an empty selection, the reverse of
// what several selected rows give.
TEST_F(EpisodeListMenus, OneRow_ShowsTheRecordsOwnMenu_ShiftF10Too)
{
    PodcastItem* only = Episode(QStringLiteral("Only"), QStringLiteral("http://x/o.mp3"));
    Fill(Store());
    // The episode's own menu (it alone offers "Play (ext)"); its choice comes back here
    // and goes out with the focused record alone.
    ContextMenu(CMD_SUBS_DELETE_RECORDS);
    EXPECT_EQ(m_nMenus, 1);
    EXPECT_NE(Entry(QStringLiteral("Play (ext)")), nullptr);
    ASSERT_TRUE(WaitFor([this] { return !Sent(CMD_SUBS_DELETE_RECORDS).isEmpty(); }));
    EXPECT_EQ(Sent(CMD_SUBS_DELETE_RECORDS)[0].m_pRecord, only);
    EXPECT_TRUE(Sent(CMD_SUBS_DELETE_RECORDS)[0].m_aSelection.isEmpty());

    // No command is picked this time. Only the menu count matters, which goes from 1 to 2 when the
    // keyboard opens the menu.
    m_nChoice = 0;
    QTest::keyClick(m_pList, Qt::Key_F10, Qt::ShiftModifier);
    QApplication::processEvents();
    EXPECT_EQ(m_nMenus, 2);
}

// An entry is enabled as soon as one selected episode can take it, so a mixed selection shows
// entries for both states, and the command then leaves out the records it does not suit.
TEST_F(EpisodeListMenus, EpisodeMenu_GreysByTheSelectionsStates_DownloadSkipsListed)
{
    // Listed is in the downloads but stopped, Fresh has no status at all. Between them they decide
    // each entry checked below.
    PodcastItem* listed = Episode(QStringLiteral("Listed"), QStringLiteral("http://x/l.mp3"),
        FOCUSABLE_STATUS_IN_DOWNLOADS | FOCUSABLE_STATUS_STOPPED);
    PodcastItem* fresh = Episode(QStringLiteral("Fresh"), QStringLiteral("http://x/f.mp3"));
    ShowAll();
    ContextMenu(CMD_SUBS_DOWNLOAD);
    ASSERT_EQ(m_nMenus, 1);
    ASSERT_NE(Entry(QStringLiteral("Download Episode")), nullptr);
    // Fresh can still be downloaded, so this stays enabled although Listed is in the downloads
    // already.
    EXPECT_FALSE(Entry(QStringLiteral("Download Episode"))->m_bGreyed);
    EXPECT_FALSE(Entry(QStringLiteral("Add to Download List"))->m_bGreyed);
    // Enabled by Listed, which is stopped. Pause is greyed for the same reason: neither episode is
    // running.
    EXPECT_FALSE(Entry(QStringLiteral("Resume Download"))->m_bGreyed);
    EXPECT_TRUE(Entry(QStringLiteral("Pause Download"))->m_bGreyed);
    EXPECT_FALSE(Entry(QStringLiteral("Cancel Download"))->m_bGreyed);
    // Neither episode has the downloaded status, so there is no file to delete or open.
    EXPECT_TRUE(Entry(QStringLiteral("Delete Downloaded File"))->m_bGreyed);
    EXPECT_TRUE(Entry(QStringLiteral("Open"))->m_bGreyed);
    EXPECT_EQ(Entry(QStringLiteral("Add to My iPod")), nullptr);

    ASSERT_TRUE(WaitFor([this] { return !Sent(CMD_SUBS_DOWNLOAD).isEmpty(); }));
    const CommandRecorder::Command sent = Sent(CMD_SUBS_DOWNLOAD)[0];
    // For several rows the record is null and the selection list says what is meant. Listed is
    // missing from it, as it is in the downloads already.
    EXPECT_EQ(sent.m_pRecord, nullptr);
    EXPECT_EQ(sent.m_aSelection, QList<Focusable*> { fresh });

    // Now both episodes are in the downloads, so nothing is left to download or add and both
    // entries turn grey.
    fresh->ReSetFocusableStatus(FOCUSABLE_STATUS_IN_DOWNLOADS, 0);
    ContextMenu(0);
    EXPECT_TRUE(Entry(QStringLiteral("Download Episode"))->m_bGreyed);
    EXPECT_TRUE(Entry(QStringLiteral("Add to Download List"))->m_bGreyed);
    (void)listed;
}

// Posts without an enclosure get a menu with no download entries. The whole menu is compared,
// separators and order included, so a new entry has to be added here too.
TEST_F(EpisodeListMenus, PostMenu_ForPlainPosts)
{
    Episode(QStringLiteral("Post one"));
    Episode(QStringLiteral("Post two"));
    ShowAll();
    ContextMenu(0);
    QStringList texts;
    for (const MenuEntry& entry : m_aMenu)
        texts.append(entry.m_sText);
    EXPECT_EQ(texts,
        (QStringList { "Open (ext)", "-", "Move all into ...", "Copy all into ...", "-",
            "Mark all as Unread", "Mark all as Read", "-", "Delete all" }));
    EXPECT_TRUE(m_aMenu[0].m_bGreyed);
}

// The submenu needs the setting, and it lists the playlists that m_pITunes holds, apart from the
// smart ones.
TEST_F(EpisodeListMenus, IPodSubmenu_OnlyWithTheSettingAndTheController_NoSmartPlaylists)
{
    Episode(QStringLiteral("One"), QStringLiteral("http://x/1.mp3"));
    Episode(QStringLiteral("Two"), QStringLiteral("http://x/2.mp3"));
    // The test keeps its own reference by Reserve and gives it back by Release at the end.
    auto* plain = new PlayListItem(nullptr, RELATION_PLAYLIST);
    plain->Reserve();
    // The id shows up again in the menu command: 35000 + 101 = 35101.
    plain->SetFocusableID(101);
    plain->SetValueStr(PLAYLIST_TITLE, QStringLiteral("Road"), 1);
    auto* smart = new PlayListItem(nullptr, RELATION_PLAYLIST);
    smart->Reserve();
    smart->SetFocusableID(102);
    smart->SetValueStr(PLAYLIST_TITLE, QStringLiteral("Smart"), 1);
    // Set apart from the other playlist by this value, which keeps it out of the submenu although
    // it has a title and an id as well.
    smart->SetValueBOOL(PLAYLIST_SMART, 1, 1);
    m_pITunes->GetFocusables() = { plain, smart };
    SetBool(Setting::IPodSupportActive, 1);
    ShowAll();
    ContextMenu(0);
    ASSERT_NE(Entry(QStringLiteral("Add to My iPod")), nullptr);
    ASSERT_NE(Entry(QStringLiteral("New Playlist")), nullptr);
    // The bare base number, with no id added, means a playlist still to be made.
    EXPECT_EQ(Entry(QStringLiteral("New Playlist"))->m_nCommand, 35000);
    EXPECT_EQ(Entry(QStringLiteral("Road"))->m_nCommand, 35101);
    EXPECT_EQ(Entry(QStringLiteral("Smart")), nullptr);

    // The playlists are still there, so it is the setting alone that takes the submenu away, and
    // it is read again each time the menu opens.
    SetBool(Setting::IPodSupportActive, 0);
    ContextMenu(0);
    EXPECT_EQ(Entry(QStringLiteral("Add to My iPod")), nullptr);
    // The list holds plain pointers to both playlists, so it is emptied before they are released.
    m_pITunes->GetFocusables().clear();
    plain->Release(nullptr);
    smart->Release(nullptr);
}

// Turns menu commands into playlist ids: 35000 asks for a name, a higher number gives the id as
// command minus 35000.
TEST_F(EpisodeListMenus, PlaylistCommands_AskForANameOrCarryTheId)
{
    PodcastItem* one = Episode(QStringLiteral("One"), QStringLiteral("http://x/1.mp3"));
    PodcastItem* two = Episode(QStringLiteral("Two"), QStringLiteral("http://x/2.mp3"));
    ShowAll();
    ScriptedNewFolderSmallDlg names;
    // Two answers for the two 35000 commands below: the first names a playlist, the second
    // cancels.
    names.QueueAnswer(IDOK, QStringLiteral("Road trip"));
    names.QueueAnswer(IDCANCEL);
    for (int command : { 35000, 35000, 35101, 41000 })
        SendWindowMessage(m_pList, WM_COMMAND, WPARAM(command));
    // Asked twice, for the two 35000 commands. The commands that carry an id open no dialog.
    EXPECT_EQ(names.AskedModes(), (QList<int> { 1, 1 }));
    const QList<CommandRecorder::Command> sent = Sent(CMD_ITUNES_ADD_EPISODES);
    // Four commands went in and three come out, because the cancelled dialog sends nothing.
    ASSERT_EQ(sent.size(), 3);
    // A new playlist has no id yet, so -1 goes out. The others give 35101 - 35000 = 101 and 41000
    // - 35000 = 6000.
    EXPECT_EQ(sent[0].m_nParam, -1);
    EXPECT_EQ(sent[1].m_nParam, 101);
    EXPECT_EQ(sent[2].m_nParam, 6000);
    // The order within the selection is left open. What counts is that both episodes travel with
    // each command.
    for (const CommandRecorder::Command& command : sent) {
        EXPECT_EQ(command.m_aSelection.size(), 2);
        EXPECT_TRUE(command.m_aSelection.contains(one) && command.m_aSelection.contains(two));
    }
}

// Compares an episode that has an enclosure with a post that has none: the double click plays the
// first only, the dwell marks the second only as read, and a drag reports whether an enclosure is
// among the selected rows.
TEST_F(EpisodeListMenus, DoubleClickDwellAndDrag)
{
    PodcastItem* episode = Episode(
        QStringLiteral("Episode"), QStringLiteral("http://x/e.mp3"), FOCUSABLE_STATUS_UNREAD);
    PodcastItem* post = Episode(QStringLiteral("Post"), {}, FOCUSABLE_STATUS_UNREAD);
    Fill(Store());

    Send(WM_LUMLIST_DBLCLK, 0, LPARAM(post));
    EXPECT_TRUE(Sent(CMD_PLAYLIST_PLAY).isEmpty());
    Send(WM_LUMLIST_DBLCLK, 0, LPARAM(episode));
    ASSERT_EQ(Sent(CMD_PLAYLIST_PLAY).size(), 1);
    EXPECT_EQ(Sent(CMD_PLAYLIST_PLAY)[0].m_pRecord, episode);

    // The episode's dwell goes first, so by the time the post has lost its unread flag the
    // episode's has been handled as well, and its flag can be checked without another wait.
    Send(WM_LUMLIST_DWELL, 0, LPARAM(episode));
    Send(WM_LUMLIST_DWELL, 0, LPARAM(post));
    ASSERT_TRUE(
        WaitFor([post] { return !(post->GetFocusableStatus() & FOCUSABLE_STATUS_UNREAD); }));
    EXPECT_TRUE(episode->GetFocusableStatus() & FOCUSABLE_STATUS_UNREAD);

    // A drag of the plain post starts without enclosure; of both, with one.
    const QPoint inRows = m_pList->GetRowsArea().center();
    // Lies above the rows, in the header, where no drag may start.
    const QPoint inHeader(10, 5);
    EXPECT_EQ(m_pList->OnDragEnter(inHeader), 0);
    // Leaves the post as the single selected row, so that the next drag has no enclosure.
    m_pList->SelectRow(m_pList->GetViewableItem(post)
            ? static_cast<CLumvioListItem*>(m_pList->GetViewableItem(post))
            : nullptr,
        0, 0, false, true);
    EXPECT_EQ(m_pList->OnDragEnter(inRows), 1);
    EXPECT_EQ(m_pList->m_bDragHasEnclosure, 0);
    SelectAll();
    EXPECT_EQ(m_pList->OnDragEnter(inRows), 1);
    // Worked out anew for each drag: the same field was 0 for the post alone.
    EXPECT_EQ(m_pList->m_bDragHasEnclosure, 1);
}

// The Trash Bin switched on when the controller starts, so that its bin exists.
class EpisodeListWithTrash : public EpisodeListMenus {
protected:
    // The base calls this before it starts the controller, which is when the setting has to be in
    // place.
    void BeforeStart() override { SetBool(Setting::TrashBinActivity, 1); }
    // Reads the titles straight from the bin's store. Without a bin the list is empty, so a test
    // should check first that the bin exists.
    static QStringList TrashedTitles()
    {
        QStringList titles;
        BinItem* trash = MainResourcesCtrl::GetBin_wID(BIN_TRASH);
        if (!trash)
            return titles;
        QList<Focusable*> records;
        trash->GetPostCtrl(0)->GetFocusables_wFilter(&records, nullptr);
        for (Focusable* record : std::as_const(records)) {
            titles.append(record->GetFocusableTitle());
            // Each record handed out is released once, after its title has been read, because the
            // record may go away with the release.
            record->Release(nullptr);
        }
        // Sorted, so that a comparison does not depend on the order in the store.
        titles.sort();
        return titles;
    }
    // Deletes the row by the key, as the user would; the record goes with it.
    void DeleteRowOf(Focusable* record)
    {
        auto* row = static_cast<CLumvioListItem*>(m_pList->GetViewableItem(record));
        ASSERT_NE(row, nullptr);
        // Counted before the key press, so that the wait below looks for exactly one row less. The
        // caller must not use the record afterwards.
        const int rows = m_pList->GetRowCount();
        m_pList->SelectRow(row, 0, 0, false, true);
        QTest::keyClick(m_pList, Qt::Key_Delete);
        ASSERT_TRUE(WaitFor([this, rows] { return m_pList->GetRowCount() == rows - 1; }));
    }
};

// The setting is looked at when a row is deleted. Second leaves the list like First did, but no
// copy is made, and the copy of First made earlier stays.
TEST_F(EpisodeListWithTrash, DeleteKey_CopiesToTheTrashOnlyWhileItIsOn)
{
    ASSERT_NE(MainResourcesCtrl::GetBin_wID(BIN_TRASH), nullptr);
    Episode(QStringLiteral("Kept"), QStringLiteral("http://x/k.mp3"));
    PodcastItem* first = Episode(QStringLiteral("First"), QStringLiteral("http://x/1.mp3"));
    PodcastItem* second = Episode(QStringLiteral("Second"), QStringLiteral("http://x/2.mp3"));
    Fill(Store());
    ASSERT_EQ(m_pList->GetRowCount(), 3);

    DeleteRowOf(first);
    EXPECT_FALSE(Titles().contains(QStringLiteral("First")));
    EXPECT_EQ(TrashedTitles(), QStringList { "First" });

    SetBool(Setting::TrashBinActivity, 0);
    DeleteRowOf(second);
    EXPECT_EQ(Titles(), QStringList { "Kept" });
    EXPECT_EQ(TrashedTitles(), QStringList { "First" });
}

// The list shows a playlist's tracks instead of a channel's episodes. Delete then sends one
// command for the playlist with the tracks as selection, and removes no rows by itself.
TEST_F(EpisodeListMenus, IPodPlaylistList_DeleteGoesToTheIPodAndRowsShowTheirOwnMenu)
{
    auto* node = new PlayListItem(nullptr, RELATION_PLAYLIST);
    node->Reserve();
    node->SetValueStr(PLAYLIST_TITLE, QStringLiteral("Road"), 1);
    PostCtrl* store = node->GetPostCtrl(0);
    ASSERT_NE(store, nullptr);
    _struct_RESCTRLNOTIFMSG insert;
    insert.m_iChangeKind = 1;
    for (const char* title : { "Track one", "Track two" }) {
        auto* track = new Focusable(RELATION_ITUNESTRACK, nullptr);
        // Each track needs its own GUID, since records with the same one share a row.
        track->SetGUID(QString::fromLatin1(title));
        track->SetValueStr(ITUNESTRACK_TITLE, QString::fromLatin1(title), 1);
        track->SetFullyLoaded(1);
        insert.m_aFocusables.append(track);
    }
    store->InsertMsg(&insert);
    Fill(store);
    ASSERT_EQ(m_pList->GetRowCount(), 2);
    SelectAll();
    // The point is over the rows and both are selected, so the refusal comes from the kind of
    // list.
    EXPECT_EQ(m_pList->OnDragEnter(m_pList->GetRowsArea().center()), 0);
    QTest::keyClick(m_pList, Qt::Key_Delete);
    const QList<CommandRecorder::Command> sent = Sent(CMD_ITUNES_DELETE_TRACKS);
    ASSERT_EQ(sent.size(), 1);
    // Here the record is the playlist the tracks belong to, and the selection is filled as well.
    EXPECT_EQ(sent[0].m_pRecord, node);
    EXPECT_EQ(sent[0].m_aSelection.size(), 2);
    EXPECT_EQ(m_pList->GetRowCount(), 2) << "the mirror's records stay until the iPod answers";

    // The list lets go of the store first. Only then is the store closed and the playlist that
    // owns it released.
    Fill(nullptr);
    store->CloseResourceCtrl();
    node->Release(nullptr);
}

} // namespace
