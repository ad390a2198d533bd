/*
 * Drives the playlist panel together with the sound controller and the position bar, and checks
 * rows, current row, statuses, notices and saved order. Entries are added through the fixture's
 * helpers and reach the panel's rows and the controller's list alike, so both are compared. Tests
 * that add rows first switch PlayFirstAddedInPlaylist off, as it changes what adding does. A
 * status set on an entry makes its row current; the tests let the event loop run before they rely
 * on that.
 */
#include "PlayerWidgetsSupport.h"

using namespace PlayListConstants;

namespace {

// Adding entries: what the panel then shows, which row is current and what notice the
// position bar gets (no engine runs, so a chosen entry cannot play; a single row
// becomes current instead).
struct AddCase {
    const char* name;
    bool playFirstAdded; // 258
    bool keepAtPlay; // 316
    // Titles already in the list before the step under test.
    QStringList before;
    // "one:<title>", "play:<title>" or "many:<a>,<b>,..."
    const char* added;
    // Used for "one" and "play"; "many" adds its entries without it.
    int duration;
    QStringList rows;
    // The beginning of the expected notice, or an empty string if there must be none.
    const char* notice;
};

// A play request empties the list first unless keepAtPlay is set: with X and Y present, "play:A"
// leaves A alone or gives X, Y, A. playFirstAdded matters only for an empty list, where the new
// entry is chosen at once and no notice appears; with X present the usual notice comes. The notice
// for the entry with a duration is compared only up to its opening bracket.
const AddCase AddCases[] = {
    { "OneIntoEmptyWithoutRules", false, false, {}, "one:A", 0, { "A" }, "New in Playlist : A" },
    { "OneWithDurationShowsIt", false, false, { "X" }, "one:A", 65, { "X", "A" },
        "New in Playlist : A (" },
    { "ThreeWithoutRules", false, false, { "X" }, "many:A,B,C", 0, { "X", "A", "B", "C" },
        "3 new items added to the playlist" },
    { "PlayRequestClearsFirst", false, false, { "X", "Y" }, "play:A", 0, { "A" }, "" },
    { "PlayRequestKeepsWith316", false, true, { "X", "Y" }, "play:A", 0, { "X", "Y", "A" }, "" },
    { "FirstIntoEmptyWith258NoNotice", true, false, {}, "one:A", 0, { "A" }, "" },
    { "IntoFullWith258Notice", true, false, { "X" }, "one:A", 0, { "X", "A" },
        "New in Playlist : A" },
    { "ManyIntoEmptyWith258ClearsNothingLeft", true, false, {}, "many:A,B", 0, { "A", "B" }, "" },
};

class PlayListAddTest : public PlayerWidgetsTest, public ::testing::WithParamInterface<AddCase> { };

TEST_P(PlayListAddTest, RowsAndNotice)
{
    const AddCase& c = GetParam();
    // Off while the earlier rows go in, or the first of them would itself be taken as the entry to
    // play. The case's own values follow afterwards.
    SetBool(Setting::PlayFirstAddedInPlaylist, false);
    for (const QString& title : c.before)
        AddEntry(title);
    SetBool(Setting::PlayFirstAddedInPlaylist, c.playFirstAdded);
    SetBool(Setting::NotClearPlaylistAtPlay, c.keepAtPlay);
    // Clears the notice that the earlier rows left behind, so only the step under test can set
    // one.
    m_pBar->SetNotice(QString());
    const QString added = QString::fromLatin1(c.added);
    const QString kind = added.section(u':', 0, 0);
    // Everything after the first colon, so a title may contain colons of its own.
    const QString rest = added.section(u':', 1);
    if (kind == u"many")
        AddEntries(rest.split(u','));
    else
        AddEntry(rest, c.duration, kind == u"play");
    EXPECT_EQ(RowTitles(), c.rows);
    EXPECT_EQ(ControllerCount(), c.rows.size());
    const QString notice = QString::fromLatin1(c.notice);
    if (notice.isEmpty()) {
        EXPECT_TRUE(m_pBar->GetPendingNotice().isEmpty())
            << m_pBar->GetPendingNotice().toStdString();
    } else {
        EXPECT_TRUE(m_pBar->GetPendingNotice().startsWith(notice))
            << m_pBar->GetPendingNotice().toStdString();
    }
    // An entry without a duration must not show an empty or zero time in brackets.
    if (c.duration == 0 && !notice.isEmpty()) {
        EXPECT_FALSE(m_pBar->GetPendingNotice().contains(u'('));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayListAddTest, ::testing::ValuesIn(AddCases),
    [](const ::testing::TestParamInfo<AddCase>& info) { return std::string(info.param.name); });

TEST_F(PlayerWidgetsTest, EmptyPlaylist_QueriesGiveNothing)
{
    EXPECT_EQ(m_pPanel->GetCurrentItem(), nullptr);
    EXPECT_EQ(m_pPanel->GetFirstItem(), nullptr);
    EXPECT_EQ(m_pPanel->GetLastItem(), nullptr);
    EXPECT_EQ(m_pPanel->GetNextItem(1), nullptr);
    EXPECT_EQ(m_pPanel->GetPreviousItem(), nullptr);
    // True for an empty list as well, so a caller that wants to know whether something failed has
    // to check for emptiness too.
    EXPECT_TRUE(m_pPanel->AreAllItemsFailed());
    EXPECT_TRUE(m_pPanel->GetNextItemText().isEmpty());
    EXPECT_TRUE(m_pPanel->IsPlaylistEmpty());
    // Shuffle chooses a row in its own way, and that must also cope with having none to choose
    // from.
    SetBool(Setting::ShufflePlaylist, true);
    EXPECT_EQ(m_pPanel->GetNextItem(1), nullptr);
}

TEST_F(PlayerWidgetsTest, NextAndPrevious_FollowTheFocusedRowAndHandTheEntryReserved)
{
    SetBool(Setting::PlayFirstAddedInPlaylist, false);
    Focusable* a = AddEntry(QStringLiteral("A"), 30);
    Focusable* b = AddEntry(QStringLiteral("B"), 90);
    m_pPanel->SetFocusedFocusable(a);
    {
        // The entry is handed out reserved, and EntryHold keeps it for the length of this block.
        const EntryHold next(m_pPanel->GetNextItem(0));
        EXPECT_EQ(static_cast<Focusable*>(next), b);
        const EntryHold previous(m_pPanel->GetPreviousItem());
        EXPECT_EQ(static_cast<Focusable*>(previous), b); // before row 0: the last row
    }
    m_pPanel->SetFocusedFocusable(b);
    // B is the last row: with 0 the search stops there and gives nothing, with 1 it goes round to
    // A. GetPreviousItem, tried above, goes round without being told to.
    EXPECT_EQ(m_pPanel->GetNextItem(0), nullptr);
    const EntryHold wrapped(m_pPanel->GetNextItem(1));
    EXPECT_EQ(static_cast<Focusable*>(wrapped), a);
    // A row removed meanwhile leaves the handed entry usable.
    const EntryHold kept(m_pPanel->GetFirstItem());
    // Clears the rows while one entry is still held; reading its title afterwards shows that the
    // hold keeps it alive.
    m_pPanel->OnCommand(ID_PLAYLIST_CLEAR);
    EXPECT_EQ(static_cast<Focusable*>(kept)->GetFieldString(SoundCtrlConstants::PLAYABLE_TITLE, 0),
        QStringLiteral("A"));
}

TEST_F(PlayerWidgetsTest, NextItemText_EmptyForOneRowUnderContinuousPlay)
{
    SetBool(Setting::PlayFirstAddedInPlaylist, false);
    Focusable* a = AddEntry(QStringLiteral("A"), 30);
    SetBool(Setting::LoopPlaylist, true);
    m_pPanel->SetFocusedFocusable(a);
    const EntryHold next(m_pPanel->GetNextItem(1));
    // With a single row, going round leads back to the same entry.
    EXPECT_EQ(static_cast<Focusable*>(next), a);
    // Without an engine there is no next text at all; the shuffle makes none either.
    EXPECT_TRUE(m_pPanel->GetNextItemText().isEmpty());
}

TEST_F(PlayerWidgetsTest, Move_BlocksMoveAsAWholeAndStopAtTheEdge)
{
    SetBool(Setting::PlayFirstAddedInPlaylist, false);
    AddEntries(
        { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D") });
    // Brings the selection to exactly the given rows, whatever was selected before. Once nothing
    // is selected, a click with Ctrl held adds each row without dropping the others.
    auto select = [&](QList<int> rows) {
        m_pPanel->OnCommand(ID_PLAYLIST_SELECT_ALL);
        m_pPanel->OnCommand(ID_PLAYLIST_INVERT); // nothing selected
        m_pPanel->OnCommand(ID_PLAYLIST_INVERT); // everything
        m_pPanel->OnCommand(ID_PLAYLIST_INVERT); // nothing
        const QList<Focusable*> entries = m_pPanel->GetRowEntries();
        for (int row : rows) {
            QMouseEvent press(QEvent::MouseButtonPress, RowPoint(m_pPanel.get(), row), QPointF(),
                Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
            m_pPanel->grab(); // lays the rows out
            QCoreApplication::sendEvent(m_pPanel.get(), &press);
            QMouseEvent release(QEvent::MouseButtonRelease, RowPoint(m_pPanel.get(), row),
                QPointF(), Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
            QCoreApplication::sendEvent(m_pPanel.get(), &release);
        }
    };
    select({ 0, 1 });
    EXPECT_EQ(m_pPanel->GetSelectedRows(), QList<int>({ 0, 1 }));
    // Row 0 cannot go higher, so row 1 must stay as well. Moving it alone would swap the two
    // selected rows.
    m_pPanel->OnCommand(ID_PLAYLIST_MOVE_UP);
    EXPECT_EQ(RowTitles().join(u','), QStringLiteral("A,B,C,D"));
    select({ 1, 2 });
    // B and C move up together and A drops below them: A,B,C,D becomes B,C,A,D.
    m_pPanel->OnCommand(ID_PLAYLIST_MOVE_UP);
    EXPECT_EQ(RowTitles().join(u','), QStringLiteral("B,C,A,D"));
    select({ 2, 3 });
    // A and D now fill the last two rows, so the block is already at the bottom and nothing
    // changes.
    m_pPanel->OnCommand(ID_PLAYLIST_MOVE_DOWN);
    EXPECT_EQ(RowTitles().join(u','), QStringLiteral("B,C,A,D"));
}

TEST_F(PlayerWidgetsTest, DeletingTheCurrentRow_MovesCurrentToTheNextOrThePrevious)
{
    SetBool(Setting::PlayFirstAddedInPlaylist, false);
    const QList<Focusable*> entries
        = AddEntries({ QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") });
    // No engine runs, so setting a status is the way to make B the current row.
    m_pPanel->SetItemStatus(entries[1], PLAYLIST_STATUS_PAUSED);
    // The panel takes up the status through the event loop; without this the row index below could
    // still be the old one.
    PumpFor(5);
    ASSERT_EQ(m_pPanel->GetCurrentRowIndex(), 1);
    m_pSound->DeleteFocusable(entries[1], 1);
    EXPECT_EQ(RowTitles().join(u','), QStringLiteral("A,C"));
    EXPECT_EQ(m_pPanel->GetCurrentRowIndex(), 1); // C took B's place
    m_pPanel->SetItemStatus(entries[2], PLAYLIST_STATUS_PAUSED);
    PumpFor(5);
    m_pSound->DeleteFocusable(entries[2], 1);
    EXPECT_EQ(RowTitles(), QStringList({ QStringLiteral("A") }));
    // C was the last row, so nothing moves up into its place and the row before it becomes
    // current.
    EXPECT_EQ(m_pPanel->GetCurrentRowIndex(), 0);
    // Remove and Clear go through the controller, which keeps nothing.
    m_pPanel->OnCommand(ID_PLAYLIST_SELECT_ALL);
    m_pPanel->OnCommand(ID_PLAYLIST_REMOVE);
    EXPECT_TRUE(RowTitles().isEmpty());
    EXPECT_EQ(ControllerCount(), 0);
}

TEST_F(PlayerWidgetsTest, Statuses_FailedMarkAndStoppedTextClearedAfterTwoSeconds)
{
    SetBool(Setting::PlayFirstAddedInPlaylist, false);
    const QList<Focusable*> entries = AddEntries({ QStringLiteral("A"), QStringLiteral("B") });
    m_pPanel->SetItemStatus(entries[0], PLAYLIST_STATUS_NOT_FOUND);
    // One entry is marked as not found, but B has no failure yet, and a single such row is enough
    // for false.
    EXPECT_FALSE(m_pPanel->AreAllItemsFailed());
    m_pPanel->SetItemStatus(entries[1], PLAYLIST_STATUS_FAILED);
    // Not found and failed both count as failures here.
    EXPECT_TRUE(m_pPanel->AreAllItemsFailed());
    EXPECT_EQ(m_pPanel->GetRowStatus(0), 0); // only the current row keeps a status
    m_pPanel->SetItemStatus(entries[1], PLAYLIST_STATUS_STOPPED);
    EXPECT_EQ(PlayListCtrl::StatusText(m_pPanel->GetRowStatus(1)), QStringLiteral("Stopped"));
    // The text goes away by timer after two seconds; the limit of five leaves room for a slow
    // machine.
    EXPECT_TRUE(WaitFor([&] { return m_pPanel->GetRowStatus(1) == 0; }, 5000));
}

TEST_F(PlayerWidgetsTest, OrderSavedAtDestruction_SortsTheNextFill)
{
    SetBool(Setting::PlayFirstAddedInPlaylist, false);
    AddEntries({ QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") });
    m_pPanel->OnCommand(ID_PLAYLIST_SELECT_ALL);
    m_pPanel->OnCommand(ID_PLAYLIST_INVERT);
    // Select C alone and move it to the top.
    m_pPanel->grab();
    // A click without a modifier selects this row only.
    QMouseEvent press(QEvent::MouseButtonPress, RowPoint(m_pPanel.get(), 2), QPointF(),
        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_pPanel.get(), &press);
    m_pPanel->OnCommand(ID_PLAYLIST_MOVE_UP);
    // Two steps are needed from row 2: A,B,C becomes A,C,B and then C,A,B.
    m_pPanel->OnCommand(ID_PLAYLIST_MOVE_UP);
    ASSERT_EQ(RowTitles().join(u','), QStringLiteral("C,A,B"));
    // Destroying the panel saves the order. The entries themselves stay with the controller, from
    // which the new panel fills its rows.
    m_pPanel.reset();
    MakePanel();
    // The new panel fills in the background, so the titles can be compared only once all three
    // rows are there.
    EXPECT_TRUE(WaitFor([&] { return m_pPanel->GetRowCount() == 3; }, 10000));
    EXPECT_EQ(RowTitles().join(u','), QStringLiteral("C,A,B"));
}

TEST_F(PlayerWidgetsTest, Rating_RatesTheCurrentRowNotTheClickedOne)
{
    SetBool(Setting::PlayFirstAddedInPlaylist, false);
    Focusable* a = AddEntry(QStringLiteral("A"), 30, false, QStringLiteral("http://h/a.mp3"));
    Focusable* b = AddEntry(QStringLiteral("B"), 30, false, QStringLiteral("http://h/b.mp3"));
    m_pPanel->SetItemStatus(a, PLAYLIST_STATUS_PLAYING);
    // Lets A become the current row before the focus moves to B, so that the two rows really
    // differ.
    PumpFor(5);
    // The user clicks the other row, then the stars.
    m_pPanel->SetFocusedFocusable(b);
    LumvioPositionSeekerWnd::RateCurrentItem(4);
    // Asked of the current row, which is still A. Had the rating gone to the focused B, the 4
    // would be missing here.
    EXPECT_EQ(m_pPanel->GetCurrentItemRating(), 4.0);
    EXPECT_TRUE(m_pPanel->IsCurrentItemRateable());
}

TEST_F(PlayerWidgetsTest, Texts_PlusStaysAPlus)
{
    SetBool(Setting::PlayFirstAddedInPlaylist, false);
    // "+" must not turn into a blank as it does in form data, while "%26" has to be decoded to
    // "&".
    Focusable* a = AddEntry(QStringLiteral("C++ Weekly %26 more"), 30);
    m_pPanel->SetItemStatus(a, PLAYLIST_STATUS_PLAYING);
    PumpFor(5);
    // The decoded "&" is doubled, since a single one in a label marks a shortcut key and would not
    // be shown.
    EXPECT_EQ(m_pPanel->GetInfoTexts().first(), QStringLiteral("C++ Weekly && more"));
    m_pBar->SetSeekEnabled(1);
    m_pBar->RotateNow();
    EXPECT_TRUE(m_pBar->GetInfoText().contains(QStringLiteral("C++ Weekly")))
        << m_pBar->GetInfoText().toStdString();
}

} // namespace
