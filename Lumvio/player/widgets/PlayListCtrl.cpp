/*
 * Keeps the playlist's rows, follows what the engine and the controller report about them and
 * carries out the playlist's commands. Other threads read and change rows under the panel lock;
 * work on widgets and timers is then posted to the GUI thread with the entry it names reserved,
 * and looks the row up again where it depends on one. Calls to the engine and the controller are
 * made with the lock released. A row keeps one reservation on its entry from AddRowLocked until it
 * is detached or SaveOrder empties the list. The current row, the selected rows and the focused
 * entry are three separate things.
 */
#include "player/widgets/PlayListCtrl.h"

#include "controller/LumvioStatistics.h"
#include "database/RelationIds.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "framework/ResourceController.h"
#include "items/PodcastItem.h"
#include "items/RecordHold.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "platform/ThreadMessage.h"
#include "player/PlayerEngine.h"
#include "player/widgets/CLumvioDeskbarContentWnd.h"
#include "player/widgets/LumvioPositionSeekerWnd.h"
#include "player/widgets/PlayListConstants.h"
#include "posts/PostCtrl.h"
#include "resources/LumvioSkin.h"
#include "shell/CDragDropManager.h"
#include "shell/LumvioFrameManager.h"
#include "tabs/CLumvioEpisodeListCtrl.h"
#include "utilities/Utility.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QRandomGenerator>

#include <algorithm>

using namespace PlayListConstants;

namespace {

// Work for the GUI thread, with the entry it names reserved until it ran or was dropped.
class PanelWork : public MessageRecord {
public:
    // The hold may be null when the work names no entry. Reserving here, on the calling thread,
    // lets the caller drop its own reservation as soon as the message is posted.
    PanelWork(std::function<void()> work, Focusable* hold)
        : m_fWork(std::move(work))
        , m_pHold(hold)
    {
        if (m_pHold)
            m_pHold->Reserve();
    }
    ~PanelWork() override
    {
        if (m_pHold)
            m_pHold->Release(nullptr);
    }
    std::function<void()> m_fWork;
    Focusable* m_pHold;
};

// A notification from another thread: its entries stay reserved until it is handled.
class PanelNotice : public MessageRecord {
public:
    PanelNotice(QList<Focusable*> entries, bool list)
        : m_aEntries(std::move(entries))
        , m_bList(list)
    {
        for (Focusable* entry : std::as_const(m_aEntries))
            entry->Reserve();
    }
    ~PanelNotice() override
    {
        for (Focusable* entry : std::as_const(m_aEntries))
            entry->Release(nullptr);
    }
    // A copy of the sender's list, because the message it came in need not outlive the sender's
    // call.
    QList<Focusable*> m_aEntries;
    // Tells a list from a single entry, even when the list has one element; OnItemAdded treats the
    // two differently.
    bool m_bList;
};

constexpr unsigned WM_PLAYLIST_NOTICE = WM_PLAYLIST_WORK + 1;
constexpr unsigned WM_PLAYLIST_VIDEO_FRAME = WM_PLAYLIST_WORK + 2;

// A single entry takes precedence, then the list pointed to, then the message's own selection. The
// list flag is set even if the list is empty; a missing message gives no entries and a cleared
// flag.
QList<Focusable*> EntriesOf(const PANELVIEWMESSAGE* message, bool* list)
{
    *list = false;
    if (!message)
        return {};
    if (message->m_pFocusable)
        return { message->m_pFocusable };
    *list = true;
    if (message->m_pFocusables)
        return *message->m_pFocusables;
    return message->m_aSelection;
}

// Doubles ampersands so that text drawn with mnemonics shows them instead of underlining the next
// letter: "R&B" becomes "R&&B". Row titles are kept in this form, so ItemText returns it too.
QString Doubled(const QString& text)
{
    QString doubled = text;
    return doubled.replace(u'&', QStringLiteral("&&"));
}

// Must run while the panel lock still protects the row, since afterwards another thread may drop
// it. Whoever receives the result has to release it; null passes through.
Focusable* Held(Focusable* entry)
{
    if (entry)
        entry->Reserve();
    return entry;
}

bool IsOn(int setting)
{
    return Preferences::GetCurrentPreferencesBoolValue(setting) != 0;
}

// Holds the panel lock while in scope.
class PanelLocker {
public:
    explicit PanelLocker(IIPanel* panel)
        : m_pPanel(panel)
    {
        m_pPanel->LockPanel();
    }
    ~PanelLocker() { m_pPanel->UnLockPanel(); }
    // A copy would unlock the panel a second time when it goes out of scope.
    PanelLocker(const PanelLocker&) = delete;
    PanelLocker& operator=(const PanelLocker&) = delete;

private:
    IIPanel* m_pPanel;
};

// Never below 1 ms, however small a scale the tests choose: 2000 at 0.0001 would otherwise become
// 0.
int Scaled(int ms, double scale)
{
    return std::max(1, int(ms * scale));
}

} // namespace

// Splits the seconds for display: 3725 becomes 1 hour, 2 minutes and 5 seconds.
void PlayListRow::SetDuration(int seconds)
{
    m_nDuration = seconds;
    m_nHours = seconds / 3600;
    m_nMinutes = (seconds % 3600) / 60;
    m_nSeconds = seconds % 60;
}

// Hours appear only when there are some: 65 gives "1:05" and 3725 gives "1:02:05". A negative
// duration gives an empty text.
QString PlayListRow::GetDurationText() const
{
    if (m_nHours > 0)
        return QString::asprintf("%d:%.2d:%.2d", m_nHours, m_nMinutes, m_nSeconds);
    if (m_nMinutes >= 0 && m_nSeconds >= 0)
        return QString::asprintf("%d:%.2d", m_nMinutes, m_nSeconds);
    return QString();
}

PlayListCtrl::PlayListCtrl(QWidget* parent)
    : QWidget(parent)
    , m_pVideoFrame(std::make_shared<PlayerVideoFrame>())
{
    s_pInstance = this;
    setObjectName(QString::number(PLAYLIST_WINDOW_ID));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Qt no longer clears the background before painting, so the paint code has to cover the whole
    // area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_bHideInfo = IsOn(Setting::HidePlayingInfo);
    // Limits the stored width to 140 to 300, so that a bad preference can neither hide the list
    // nor crowd out the video.
    m_nListWidth = std::clamp(Preferences::GetCurrentPreferencesIntValue(Setting::ListWidthWVideo),
        LIST_WIDTH_MIN, LIST_WIDTH_MAX);
    m_pVideoFrame->SetWindow(this, WM_PLAYLIST_VIDEO_FRAME);
    LoadLumvioSkin();
    m_dibMark.Load(IDB_PLAYLIST_MARK);
    // Four timers fire once for each start. The minute timer is left repeating because it adds to
    // the statistics after every minute.
    m_tStopped.setSingleShot(true);
    m_tCountPlayed.setSingleShot(true);
    m_tTheatreIdle.setSingleShot(true);
    m_tTheatreCursor.setSingleShot(true);
    connect(&m_tStopped, &QTimer::timeout, this, &PlayListCtrl::OnStoppedShown);
    connect(&m_tCountPlayed, &QTimer::timeout, this, &PlayListCtrl::OnCountPlayed);
    connect(&m_tPlayedMinute, &QTimer::timeout, this, &PlayListCtrl::OnPlayedMinute);
    // Toggles only while the controls are shown; otherwise a late timeout would bring hidden
    // controls back.
    connect(&m_tTheatreIdle, &QTimer::timeout, this, [this] {
        if (!LumvioFrameManager::GetControlsHidden())
            ToggleTheaterControls();
    });
    connect(&m_tTheatreCursor, &QTimer::timeout, this, [this] {
        m_tTheatreIdle.stop();
        if (!LumvioFrameManager::GetControlsHidden())
            return;
        // The position is remembered together with the hidden state, so a later mouse event can be
        // compared with the place where the cursor vanished.
        m_ptCursorHidden = QCursor::pos();
        m_bCursorHidden = true;
        setCursor(Qt::BlankCursor);
    });
    SetIPanelID(PLAYLIST_PANEL_ID);
    SetResourceControllerID(RCID_PLAYLIST);
    GlobalResourceCtrl::RegisterPanel(this, RCID_PLAYLIST, 1);
    // Episodes dragged from the episode list are played or queued here.
    if (CDragDropManager* dragDrop = CDragDropManager::GetDragDropManager())
        dragDrop->AddWindow(this, DRAGDROP_TARGET);
}

PlayListCtrl::~PlayListCtrl()
{
    // Before anything of the panel goes: the engine's and the instances' threads may be
    // inside it now and must not reach it after.
    PlayerEngine::DetachPlayListCtrl(this);
    if (s_pInstance == this)
        s_pInstance = nullptr;
    // The video frame posts messages to this widget, so it has to forget the widget before the
    // widget is gone.
    m_pVideoFrame->SetWindow(nullptr, 0);
    GlobalResourceCtrl::DeRegisterPanel(this, RCID_PLAYLIST);
    // Comes after the engine is detached and the panel deregistered, because it takes the rows out
    // of the list and deletes them.
    SaveOrder();
}

void PlayListCtrl::SetTimerScale(double scale)
{
    s_dTimerScale = scale;
}

// Status 0, which a row has when there is nothing to report, and any unknown number give an empty
// text.
QString PlayListCtrl::StatusText(int status)
{
    switch (status) {
    case PLAYLIST_STATUS_PLAYING:
        return QStringLiteral("Playing");
    case PLAYLIST_STATUS_PAUSED:
        return QStringLiteral("Paused");
    case PLAYLIST_STATUS_STOPPED:
        return QStringLiteral("Stopped");
    case PLAYLIST_STATUS_CONNECTING:
        return QStringLiteral("Connecting ...");
    case PLAYLIST_STATUS_STREAMING:
        return QStringLiteral("Streaming ...");
    case PLAYLIST_STATUS_FAILED:
        return QStringLiteral("Failed to open");
    case PLAYLIST_STATUS_NOT_FOUND:
        return QStringLiteral("File not found");
    case PLAYLIST_STATUS_CANNOT_CONNECT:
        return QStringLiteral("Cannot connect");
    case PLAYLIST_STATUS_INVALID_FORMAT:
        return QStringLiteral("Invalid file format");
    case PLAYLIST_STATUS_UNKNOWN_TYPE:
        return QStringLiteral("Unknown file type");
    case PLAYLIST_STATUS_UNSUPPORTED:
        return QStringLiteral("Unsupported stream");
    default:
        return QString();
    }
}

// ---- Threads ----

void PlayListCtrl::RunOnGuiThread(std::function<void()> work, Focusable* hold)
{
    // On the GUI thread the work runs before this returns, so the callers in this class release
    // the panel lock first. From another thread it runs later, when the caller's locals are gone;
    // the work therefore captures values, not references.
    if (IsGuiThread()) {
        work();
        return;
    }
    PostWindowMessage(
        this, WM_PLAYLIST_WORK, 0, 0, std::make_unique<PanelWork>(std::move(work), hold));
}

void PlayListCtrl::Repaint()
{
    RunOnGuiThread([this] { update(); });
}

bool PlayListCtrl::event(QEvent* e)
{
    if (e->type() != ThreadMessageEvent::EventType())
        return QWidget::event(e);
    auto* posted = static_cast<ThreadMessageEvent*>(e);
    switch (posted->message()) {
    case WM_PLAYLIST_WORK: {
        // The record lives until the end of this case, so the entry it reserves outlasts the work
        // that uses it.
        std::unique_ptr<MessageRecord> record = posted->TakeRecord();
        if (auto* work = dynamic_cast<PanelWork*>(record.get()))
            work->m_fWork();
        return true;
    }
    case WM_PLAYLIST_NOTICE: {
        std::unique_ptr<MessageRecord> record = posted->TakeRecord();
        auto* notice = dynamic_cast<PanelNotice*>(record.get());
        const unsigned kind = unsigned(posted->wParam());
        // A fill needs no entries from the record because it reads them from the controller. The
        // other kinds are skipped when the record is not a PanelNotice.
        if (kind == PVNM_FILL)
            FillFromController();
        else if (notice && kind == PVNM_ITEM_ADDED)
            OnItemAdded(notice->m_aEntries, notice->m_bList);
        else if (notice && kind == PVNM_ITEM_UPDATED)
            for (Focusable* entry : std::as_const(notice->m_aEntries))
                OnItemUpdated(entry);
        else if (notice && kind == PVNM_ITEM_DELETED)
            for (Focusable* entry : std::as_const(notice->m_aEntries))
                OnItemDeleted(entry);
        TellInfoLine();
        return true;
    }
    case WM_PLAYLIST_VIDEO_FRAME:
        m_pVideoFrame->FrameTaken();
        // Repaints the picture's rectangle alone, so that a new video frame does not redraw the
        // rows.
        update(m_rcPicture);
        return true;
    case WM_PLAYER_GRAPH_EVENT:
        if (PlayerEngine* engine = PlayerEngine::GetEngine())
            engine->HandleGraphEvents();
        return true;
    case WM_COMMAND:
        OnCommand(int(posted->wParam()));
        return true;
    case WM_DD_DRAGOVER:
    case WM_DD_DRAGDROP: {
        const auto* drag = reinterpret_cast<const _struct_DRAGDROPINFO*>(posted->lParam());
        const auto* source = drag ? dynamic_cast<const IIPanel*>(drag->m_pSource.data()) : nullptr;
        // A drag that comes from no panel gets -1, which CanAcceptDrop refuses.
        const int sourcePanelID = source ? source->GetIPanelID() : -1;
        if (posted->message() == WM_DD_DRAGOVER) {
            // The answer to a drag-over goes back to the sender as the message's result.
            SetSentMessageResult(e, CanAcceptDrop(sourcePanelID) ? 1 : 0);
            return true;
        }
        OnDragDrop(
            sourcePanelID, QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier));
        return true;
    }
    default:
        TakeNetworkAnswer(posted->message(), posted->lParam());
        return true;
    }
}

LRESULT PlayListCtrl::SendPanelMessage(unsigned message, WPARAM wParam, LPARAM lParam)
{
    // The panel takes its lock itself, and only around its rows: the handlers call the
    // engine and the controller, which must never wait behind it.
    return OnSendPanelMessage(message, wParam, lParam);
}

LRESULT PlayListCtrl::OnSendPanelMessage(unsigned message, WPARAM, LPARAM lParam)
{
    if (message != PVNM_FILL && message != PVNM_ITEM_ADDED && message != PVNM_ITEM_UPDATED
        && message != PVNM_ITEM_DELETED)
        return 0;
    const auto* note = reinterpret_cast<const PANELVIEWMESSAGE*>(lParam);
    bool list = false;
    const QList<Focusable*> entries = EntriesOf(note, &list);
    // From another thread the entries are copied and reserved while the sender's message still
    // exists, and are handled later in event(). On the GUI thread the handlers run at once, before
    // the sender goes on.
    if (!IsGuiThread()) {
        PostWindowMessage(
            this, WM_PLAYLIST_NOTICE, message, 0, std::make_unique<PanelNotice>(entries, list));
        return 0;
    }
    switch (message) {
    case PVNM_FILL:
        FillFromController();
        break;
    case PVNM_ITEM_ADDED:
        OnItemAdded(entries, list);
        break;
    case PVNM_ITEM_UPDATED:
        for (Focusable* entry : entries)
            OnItemUpdated(entry);
        break;
    case PVNM_ITEM_DELETED:
        for (Focusable* entry : entries)
            OnItemDeleted(entry);
        break;
    default:
        break;
    }
    TellInfoLine();
    return 0;
}

// ---- Rows ----

void PlayListCtrl::AddRowLocked(Focusable* entry, bool readAll)
{
    // The caller holds the panel lock and has checked that the entry has no row yet. With readAll,
    // used by the fill, the rating and the saved order are read as well; an entry that was just
    // added keeps the row's defaults for them.
    RegisterFocusable(entry, nullptr, 0);
    auto* row = new PlayListRow;
    row->m_bUnplayed = entry->GetFocusableStatus() & ENTRY_STATUS_UNPLAYED;
    row->m_sTitle = Doubled(entry->GetFieldString(ENTRY_TITLE, 0));
    row->m_pEntry = entry;
    row->SetDuration(std::max(0, entry->GetFieldInt(ENTRY_DURATION)));
    if (readAll) {
        row->m_dRating = entry->GetFieldDouble(ENTRY_RATING);
        row->m_nOrder = std::max(0, entry->GetFieldInt(ENTRY_ORDER));
    }
    // An entry that failed earlier starts without a status text but still counts as failed for
    // AreAllItemsFailed.
    if (entry->GetFocusableStatus() & ENTRY_STATUS_ERROR) {
        row->m_nStatus = 0;
        row->m_bFailed = true;
    }
    m_aRows.append(row);
    m_mRows.insert(entry, row);
    // The row's own reservation. DetachRowLocked hands it to its caller, and SaveOrder releases it
    // for the rows that are left.
    entry->Reserve();
    // The first row gets the focus so that next and previous have a starting point while nothing
    // plays. The base class is called directly because this class's override also scrolls, takes
    // the lock and may change the current row.
    if (m_aRows.size() == 1)
        IPanel::SetFocusedFocusable(entry);
}

// Returns -1 for null and for an entry without a row, so callers may pass an entry that has been
// removed meanwhile. The caller holds the lock.
int PlayListCtrl::RowIndexLocked(Focusable* entry) const
{
    if (!entry)
        return -1;
    PlayListRow* row = m_mRows.value(entry);
    return row ? int(m_aRows.indexOf(row)) : -1;
}

// Null outside the list. The entry is not reserved, so a caller that unlocks the panel has to hold
// it first.
Focusable* PlayListCtrl::EntryAtLocked(int index) const
{
    return index >= 0 && index < m_aRows.size() ? m_aRows[index]->m_pEntry : nullptr;
}

void PlayListCtrl::FillFromController()
{
    ResourceController* controller = GetPanelResourceCtrl();
    if (!controller)
        return;
    // The entries are reserved under the controller's lock, so they survive the gap before the
    // panel lock is taken. The two locks are never held together here, which rules out a deadlock
    // between them.
    controller->LockResource();
    QList<Focusable*> entries = controller->GetFocusables();
    for (Focusable* entry : std::as_const(entries))
        entry->Reserve();
    controller->UnLockResource();
    LockPanel();
    // Entries that already have a row are passed over, so a repeated fill adds no duplicates.
    for (Focusable* entry : std::as_const(entries)) {
        if (!m_mRows.contains(entry))
            AddRowLocked(entry, true);
    }
    if (m_aRows.size() > 1) {
        // The stable sort keeps rows with equal numbers in their present sequence, such as rows
        // without a saved order, which all have 0.
        std::stable_sort(m_aRows.begin(), m_aRows.end(),
            [](const PlayListRow* a, const PlayListRow* b) { return a->m_nOrder < b->m_nOrder; });
    }
    if (!m_aRows.isEmpty())
        IPanel::SetFocusedFocusable(m_aRows.first()->m_pEntry);
    UnLockPanel();
    for (Focusable* entry : std::as_const(entries))
        entry->Release(nullptr);
    update();
    ReapplyButtons();
    // Completes a SelectFirstItem that came before the rows did. The request is dropped if a
    // current row has been set in the meantime.
    if (m_bSelectFirstPending) {
        m_bSelectFirstPending = false;
        if (!m_pCurrent && GetRowCount() > 0)
            SetCurrentRow(0);
    }
}

// Adds rows and picks at most one entry to play. An entry qualifies if it carries the play bit, if
// the list was empty and the first added item is to be played, or if the player is idle and added
// items are to be played then. In a list the first entry that meets any of these wins, even when a
// later one carries the play bit.
void PlayListCtrl::OnItemAdded(const QList<Focusable*>& entries, bool list)
{
    PlayerEngine* engine = PlayerEngine::GetEngine();
    const bool idle = engine && !engine->IsPlaying() && !engine->IsPaused();
    const bool playWhenIdle = IsOn(Setting::PlayAddedWhenPlayerIsStopped);
    const bool playFirstAdded = IsOn(Setting::PlayFirstAddedInPlaylist);
    const bool keep = IsOn(Setting::NotClearPlaylistAtPlay);
    Focusable* candidate = nullptr;
    // Read before ClearPlaylist can run; otherwise a list emptied here would look as if it had
    // been empty before.
    const bool empty = GetRowCount() == 0;
    if (!list && !entries.isEmpty()) {
        Focusable* entry = entries.first();
        if (entry->GetFocusableStatus() & ENTRY_STATUS_PLAY) {
            candidate = entry;
            // Clearing happens before the new rows are added, so they are not cleared with the old
            // ones. For a single entry only the play bit causes it, while for a list any chosen
            // entry does.
            if (!keep)
                ClearPlaylist();
            // The play bit is a request and is removed once seen, so that a later notice about the
            // same entry does not start it again.
            entry->ReSetFocusableStatus(0, ENTRY_STATUS_PLAY);
        } else if (playFirstAdded && empty) {
            candidate = entry;
        }
        if (!candidate && idle && playWhenIdle)
            candidate = entry;
    } else {
        for (Focusable* entry : entries) {
            if (entry->GetFocusableStatus() & ENTRY_STATUS_PLAY) {
                if (!candidate)
                    candidate = entry;
                entry->ReSetFocusableStatus(0, ENTRY_STATUS_PLAY);
            } else if (!candidate && playFirstAdded && empty) {
                candidate = entry;
            }
            if (!candidate && idle && playWhenIdle)
                candidate = entry;
        }
        if (candidate && !keep)
            ClearPlaylist();
    }
    LockPanel();
    for (Focusable* entry : entries) {
        if (!m_mRows.contains(entry))
            AddRowLocked(entry, false);
    }
    const int count = int(m_aRows.size());
    UnLockPanel();
    // The information line announces additions only when nothing was chosen to play. One entry is
    // named with its duration, several are counted.
    if (!candidate) {
        QString notice;
        if (entries.size() > 1) {
            notice = QStringLiteral("%1 new items added to the playlist").arg(entries.size());
        } else if (entries.size() == 1) {
            Focusable* entry = entries.first();
            notice = QStringLiteral("New in Playlist : ") + entry->GetFieldString(ENTRY_TITLE, 0);
            const QString duration = Utility::Int2Duration(entry->GetFieldInt(ENTRY_DURATION));
            if (!duration.isEmpty())
                notice += QStringLiteral(" (") + duration + u')';
        }
        if (!notice.isEmpty())
            if (LumvioPositionSeekerWnd* bar = LumvioPositionSeekerWnd::GetPositionSeeker())
                bar->SetNotice(notice);
    }
    ReapplyButtons();
    m_nDurationWidth = -1;
    update();
    if (candidate && engine) {
        engine->PlayItem(candidate);
    } else if (count == 1) {
        // The only row of the list becomes the current one when playback is not being started.
        SetCurrentRow(0);
    }
}

void PlayListCtrl::OnItemUpdated(Focusable* entry)
{
    if (!entry)
        return;
    LockPanel();
    PlayListRow* row = m_mRows.value(entry);
    if (row) {
        const int status = entry->GetFocusableStatus();
        row->m_bUnplayed = status & ENTRY_STATUS_UNPLAYED;
        // The error bit marks the row as failed, but its absence does not clear the mark;
        // SetItemStatus does that when the item plays.
        if (status & ENTRY_STATUS_ERROR) {
            row->m_nStatus = PLAYLIST_STATUS_FAILED;
            row->m_bFailed = true;
        }
        row->m_dRating = entry->GetFieldDouble(ENTRY_RATING);
        row->m_sTitle = Doubled(entry->GetFieldString(ENTRY_TITLE, 0));
        row->SetDuration(std::max(0, entry->GetFieldInt(ENTRY_DURATION)));
    }
    UnLockPanel();
    // The row pointer is only tested here, not followed: the lock is released and another thread
    // may have deleted the row.
    if (!row)
        return;
    m_nDurationWidth = -1;
    update();
}

// Removes and deletes the row under the caller's lock. The row's reservation passes to the caller
// through released, to be dropped after unlocking. Without a row it returns -1 and sets released
// to null, so two removals of the same entry cannot release it twice.
int PlayListCtrl::DetachRowLocked(Focusable* entry, bool* wasCurrent, Focusable** released)
{
    *wasCurrent = false;
    *released = nullptr;
    PlayListRow* row = entry ? m_mRows.value(entry) : nullptr;
    if (!row)
        return -1;
    const int index = int(m_aRows.indexOf(row));
    m_aRows.removeAt(index);
    m_mRows.remove(entry);
    if (row == m_pCurrent) {
        m_pCurrent = nullptr;
        *wasCurrent = true;
    }
    // The anchor and the pressed row are plain pointers into the list and would dangle after the
    // delete.
    if (m_pAnchor == row)
        m_pAnchor = nullptr;
    if (m_pPressed == row)
        m_pPressed = nullptr;
    DeRegisterFocusable(entry, nullptr);
    *released = row->m_pEntry;
    delete row;
    const int count = int(m_aRows.size());
    // Scrolls back so that no blank line stays at the bottom. With 30 rows, 10 on a page and the
    // first visible one at 20, removing a row leaves 29, and the view starts at 19.
    if (count < m_nFirstVisible + m_nRowsPerPage)
        m_nFirstVisible = std::max(0, count - m_nRowsPerPage);
    return index;
}

void PlayListCtrl::OnItemDeleted(Focusable* entry)
{
    bool wasCurrent = false;
    Focusable* released = nullptr;
    LockPanel();
    const int index = DetachRowLocked(entry, &wasCurrent, &released);
    // Detaching the current row has already cleared m_pCurrent, so this is false both when that
    // row was removed and when there was none. In either case the neighbour becomes current.
    const bool hadCurrent = m_pCurrent != nullptr;
    UnLockPanel();
    if (index >= 0) {
        if (wasCurrent) {
            PlayerEngine* engine = PlayerEngine::GetEngine();
            if (engine && (engine->IsPlaying() || engine->IsPaused()))
                engine->Stop(1);
            SetCurrentRow(-1);
        }
        // Released only after the engine was stopped, because this may be the last reservation on
        // an entry it was playing.
        released->Release(nullptr);
        MoveToNeighbourAfterRemoval(index, hadCurrent);
    }
    LockPanel();
    const bool empty = m_aRows.isEmpty();
    if (empty)
        IPanel::SetFocusedFocusable(nullptr);
    UnLockPanel();
}

void PlayListCtrl::MoveToNeighbourAfterRemoval(int index, bool hadCurrent)
{
    LockPanel();
    const int count = int(m_aRows.size());
    // The row that moved up into the gap, or the new last row. Removing index 4 of five rows
    // leaves four and gives 3; an empty list gives -1.
    int neighbour = index < count ? index : (index > 0 && count > 0 ? index - 1 : -1);
    if (neighbour >= count)
        neighbour = count - 1;
    // While another row is current only the selection and focus move, so playback is not
    // disturbed. Without a current row the neighbour becomes it, after the unlock, because
    // SetCurrentRow takes the lock itself.
    if (neighbour >= 0 && hadCurrent)
        SelectRowLocked(neighbour);
    UnLockPanel();
    if (neighbour >= 0 && !hadCurrent)
        SetCurrentRow(neighbour);
    m_nDurationWidth = -1;
    update();
}

// Leaves the other rows selected; a caller that wants a single selection clears them first. An
// index outside the list removes the focus.
void PlayListCtrl::SelectRowLocked(int index)
{
    if (index < 0 || index >= m_aRows.size()) {
        IPanel::SetFocusedFocusable(nullptr);
        return;
    }
    m_aRows[index]->m_bSelected = true;
    IPanel::SetFocusedFocusable(m_aRows[index]->m_pEntry);
}

// Any index outside the list, -1 by custom, means no current row. The desk-bar strip, the
// information area and the buttons follow after the unlock, and the entry is held for them because
// its row may be removed in between.
void PlayListCtrl::SetCurrentRow(int index)
{
    LockPanel();
    PlayListRow* row = index >= 0 && index < m_aRows.size() ? m_aRows[index] : nullptr;
    Focusable* entry = row ? Held(row->m_pEntry) : nullptr;
    const int status = row ? row->m_nStatus : 0;
    const bool changed = row != m_pCurrent;
    m_pCurrent = row;
    if (row)
        SelectRowLocked(index);
    UnLockPanel();
    NotifyDeskbar(entry, status);
    if (!entry)
        SetInfoItem(nullptr);
    else if (changed)
        SetInfoItem(entry);
    m_nInfoOffset = 0;
    // A pending play count belonged to the row that was current before.
    m_tCountPlayed.stop();
    ReapplyButtons();
    update();
    if (entry)
        entry->Release(nullptr);
}

void PlayListCtrl::ReapplyButtons()
{
    LumvioFrameManager::SetPlayerButtonsState(PLAYER_BUTTONS_LAST);
    TellInfoLine();
}

void PlayListCtrl::TellInfoLine()
{
    // The position bar's line shows the current row and whether the list is empty.
    if (LumvioPositionSeekerWnd* bar = LumvioPositionSeekerWnd::GetPositionSeeker())
        bar->InfoMayHaveChanged();
}

// ---- The engine's queries (any thread) ----

Focusable* PlayListCtrl::GetCurrentItem()
{
    // The return value is built before the guard unlocks, so the entry is reserved while its row
    // is sure to exist. The caller releases it, as with the other methods that return an item.
    const PanelLocker guard(this);
    return Held(m_pCurrent ? m_pCurrent->m_pEntry : nullptr);
}

Focusable* PlayListCtrl::GetFirstItem()
{
    LockPanel();
    Focusable* entry = Held(EntryAtLocked(0));
    UnLockPanel();
    return entry;
}

Focusable* PlayListCtrl::GetLastItem()
{
    LockPanel();
    Focusable* entry = Held(EntryAtLocked(int(m_aRows.size()) - 1));
    UnLockPanel();
    return entry;
}

// The row that next and previous count from: the current row while something plays, else the
// focused one. It is -1 when that row does not exist. The caller holds the lock.
int PlayListCtrl::ReferenceRowLocked(bool playing) const
{
    if (playing)
        return m_pCurrent ? int(m_aRows.indexOf(m_pCurrent)) : -1;
    return RowIndexLocked(GetFocusedFocusable());
}

Focusable* PlayListCtrl::GetNextItem(int wrap)
{
    // The engine and the settings are read before the panel lock is taken, so the engine never has
    // to wait behind it.
    PlayerEngine* engine = PlayerEngine::GetEngine();
    const bool playing = engine && engine->IsPlaying();
    const bool shuffle = IsOn(Setting::ShufflePlaylist);
    LockPanel();
    const int count = int(m_aRows.size());
    Focusable* next = nullptr;
    if (shuffle && count > 0) {
        // The draw covers every row, so the same item can come up again.
        next = EntryAtLocked(QRandomGenerator::global()->bounded(count));
    } else if (!shuffle) {
        const int reference = ReferenceRowLocked(playing);
        // With three rows and the reference at index 2, wrap gives row 0 and no wrap gives null.
        // Without a reference row there is no next item.
        if (reference >= 0)
            next = reference + 1 < count ? EntryAtLocked(reference + 1)
                                         : (wrap ? EntryAtLocked(0) : nullptr);
    }
    next = Held(next);
    UnLockPanel();
    return next;
}

Focusable* PlayListCtrl::GetPreviousItem()
{
    PlayerEngine* engine = PlayerEngine::GetEngine();
    const bool playing = engine && engine->IsPlaying();
    const bool shuffle = IsOn(Setting::ShufflePlaylist);
    LockPanel();
    const int count = int(m_aRows.size());
    Focusable* previous = nullptr;
    if (shuffle && count > 0) {
        previous = EntryAtLocked(QRandomGenerator::global()->bounded(count));
    } else if (!shuffle) {
        const int reference = ReferenceRowLocked(playing);
        // Going back from the first row leads to the last one, with no setting or argument to
        // prevent it, unlike GetNextItem.
        if (reference >= 0)
            previous = EntryAtLocked(reference > 0 ? reference - 1 : count - 1);
    }
    previous = Held(previous);
    UnLockPanel();
    return previous;
}

// An empty list also gives true, because no row contradicts it.
bool PlayListCtrl::AreAllItemsFailed()
{
    const PanelLocker guard(this);
    return std::all_of(
        m_aRows.cbegin(), m_aRows.cend(), [](const PlayListRow* row) { return row->m_bFailed; });
}

int PlayListCtrl::GetRowCount()
{
    const PanelLocker guard(this);
    return int(m_aRows.size());
}

void PlayListCtrl::RemoveItem(Focusable* entry)
{
    // The row goes at once, so that the engine's next query no longer finds it; the
    // controller's answer then finds no row.
    bool wasCurrent = false;
    Focusable* released = nullptr;
    LockPanel();
    const int index = DetachRowLocked(entry, &wasCurrent, &released);
    const bool hadCurrent = m_pCurrent != nullptr;
    UnLockPanel();
    if (index < 0)
        return;
    // Told with the lock released, since the controller answers with a notice that enters this
    // panel again.
    if (ResourceController* controller = GetPanelResourceCtrl())
        controller->DeleteFocusable(released, 1);
    // The work carries the index and not the entry, so it needs no hold. Rows may have changed by
    // then; MoveToNeighbourAfterRemoval checks the index against the present count.
    RunOnGuiThread(
        [this, index, wasCurrent, hadCurrent] {
            if (wasCurrent)
                SetCurrentRow(-1);
            MoveToNeighbourAfterRemoval(index, hadCurrent && !wasCurrent);
            LockPanel();
            if (m_aRows.isEmpty())
                IPanel::SetFocusedFocusable(nullptr);
            UnLockPanel();
        },
        nullptr);
    released->Release(nullptr);
}

void PlayListCtrl::SetItemStatus(Focusable* entry, int status)
{
    bool started = false;
    int duration = 0;
    int index = -1;
    bool cleared = false;
    LockPanel();
    if (entry) {
        // The row the engine reports becomes the only selected one, even when no row is found for
        // the entry and the selection ends up empty.
        for (PlayListRow* row : std::as_const(m_aRows))
            row->m_bSelected = false;
        index = RowIndexLocked(entry);
        if (index >= 0) {
            PlayListRow* row = m_aRows[index];
            // Only one row shows a status at a time, so the row that was current loses its own.
            if (m_pCurrent && m_pCurrent != row)
                m_pCurrent->m_nStatus = 0;
            row->m_nStatus = status;
            m_pCurrent = row;
            row->m_bSelected = true;
            if (status == PLAYLIST_STATUS_PLAYING) {
                row->m_bFailed = false;
                row->m_bUnplayed = false;
                started = true;
                duration = row->m_nDuration;
            } else if (status > PLAYLIST_STATUS_STREAMING) {
                // Statuses numbered above streaming count as failures. The mark stays until the
                // row plays and is what AreAllItemsFailed looks at.
                row->m_bFailed = true;
            }
        }
    } else if (m_pCurrent) {
        // No entry means that nothing is loaded any more; the current row is then cleared on the
        // GUI thread.
        cleared = true;
    }
    if (status == PLAYLIST_STATUS_STOPPED) {
        m_nElapsedSeconds = 0;
        m_nElapsedMinutes = 0;
    } else if (status == PLAYLIST_STATUS_CONNECTING) {
        m_nElapsedSeconds = 0;
        m_nElapsedMinutes = 0;
        // The new medium's duration is not known while connecting, so the old one must not remain.
        // A stop keeps the duration and resets only the elapsed time.
        m_nDuration = 0;
    }
    UnLockPanel();
    // The window's part follows on the GUI thread, in the order the engine reported.
    RunOnGuiThread(
        [this, entry, index, status, started, duration, cleared] {
            if (cleared) {
                SetCurrentRow(-1);
            } else if (index >= 0) {
                LockPanel();
                // The row may have moved or gone since the index was taken, so it is looked up
                // again. The pointer itself stays valid because the work reserves the entry.
                const int now = RowIndexLocked(entry);
                UnLockPanel();
                if (now >= 0) {
                    if (entry != m_pInfoEntry)
                        SetInfoItem(entry);
                    // Stopped for any status; OnItemStarted starts it again when the item plays.
                    m_tCountPlayed.stop();
                    NotifyDeskbar(entry, status);
                    if (started)
                        OnItemStarted(entry, duration);
                }
            }
            if (status == PLAYLIST_STATUS_STOPPED)
                m_tStopped.start(Scaled(STOPPED_SHOWN_MS, s_dTimerScale));
            ReapplyButtons();
            update();
        },
        entry);
}

void PlayListCtrl::OnStoppedShown()
{
    LockPanel();
    // Checked again because another status may have replaced the stopped one while the timer ran.
    if (m_pCurrent && m_pCurrent->m_nStatus == PLAYLIST_STATUS_STOPPED)
        m_pCurrent->m_nStatus = 0;
    UnLockPanel();
    update(m_rcStatus);
}

void PlayListCtrl::OnItemStarted(Focusable* entry, int duration)
{
    m_bPlayCounted = false;
    // The first argument is the status to set and the second the status to remove, so the entry
    // becomes read and is no longer unplayed.
    entry->ReSetFocusableStatus(ENTRY_STATUS_READ, ENTRY_STATUS_UNPLAYED);
    entry->SaveFocusable();
    if (PodcastItem* episode
        = PodcastItem::GetPodcastItem_wGUID(entry->GetFieldString(ENTRY_EPISODEKEY, 0))) {
        UseHold hold(episode);
        if (episode->GetFocusableStatus() & EPISODE_STATUS_UNREAD)
            PostCtrl::UpdateFocusables(episode, nullptr, 0, EPISODE_STATUS_UNREAD);
    }
    // Uses the duration already known to the row. If the medium reports its own later, SetDuration
    // starts the timers again with it.
    StartCountTimers(duration, false);
    update();
}

// Sets when a play counts: after 15 seconds, or near the end of something shorter. From a stored
// duration, 8 seconds gives 8000 ms and 40 gives 15000. From the medium's own duration, 8 gives
// 7999 and 1 gives 600, so the count comes before the end. Without a positive duration no count
// timer runs, and OnItemFinished counts instead.
void PlayListCtrl::StartCountTimers(int duration, bool afterDuration)
{
    m_tCountPlayed.stop();
    m_tPlayedMinute.stop();
    int delay = -1;
    if (afterDuration && duration > 0)
        delay = duration == 1 ? 600 : (duration > 15 ? COUNT_PLAYED_MAX_MS : duration * 1000 - 1);
    else if (!afterDuration && duration >= 1)
        delay = std::min(duration, 15) * 1000;
    if (delay > 0)
        m_tCountPlayed.start(Scaled(delay, s_dTimerScale));
    // A medium under a minute never completes one, so the repeating minute timer is not started
    // for it.
    if (duration > 59)
        m_tPlayedMinute.start(Scaled(PLAYED_MINUTE_MS, s_dTimerScale));
}

void PlayListCtrl::SetDuration(int seconds)
{
    LockPanel();
    Focusable* entry = m_pCurrent ? Held(m_pCurrent->m_pEntry) : nullptr;
    if (entry) {
        m_nDuration = seconds;
        // The row changes at once for any thread that asks; the entry and its episode are saved on
        // the GUI thread.
        m_pCurrent->SetDuration(std::max(0, seconds));
    }
    UnLockPanel();
    if (!entry)
        return;
    RunOnGuiThread(
        [this, entry, seconds] {
            entry->SetValueInt(ENTRY_DURATION, seconds, 1);
            entry->SaveFocusable();
            entry->BroadCastUpdate(0, PVNM_ITEM_UPDATED);
            if (seconds > 0)
                StartCountTimers(seconds, true);
            PodcastItem* episode
                = PodcastItem::GetPodcastItem_wGUID(entry->GetFieldString(ENTRY_EPISODEKEY, 0));
            if (!episode)
                return;
            UseHold hold(episode);
            // The episode is saved and announced only if its duration differs, which spares a
            // write each time the item is played.
            if (episode->GetFieldInt(EPISODE_DURATION) != seconds) {
                episode->SetValueInt(EPISODE_DURATION, seconds, 1);
                episode->SaveFocusable();
                episode->BroadCastUpdate(0, PVNM_ITEM_UPDATED);
            }
        },
        entry);
    // Drops this method's own reservation. Posted work has taken another by now, and work run
    // directly has finished.
    entry->Release(nullptr);
}

void PlayListCtrl::SetPlayTime(int seconds, int minutes)
{
    LockPanel();
    m_nElapsedSeconds = seconds;
    m_nElapsedMinutes = minutes;
    UnLockPanel();
    // Runs with each report of the play position, so only the status line is repainted, not the
    // rows.
    RunOnGuiThread([this, seconds, minutes] {
        if (CLumvioDeskbarContentWnd* strip = CLumvioDeskbarContentWnd::GetDeskbarContent())
            strip->SetPlayPosition(seconds, minutes);
        update(m_rcStatus);
    });
}

// Null unless the current row is marked as playing, so a paused or stopped item is not counted.
// The caller releases the result.
Focusable* PlayListCtrl::HeldPlayingEntry()
{
    LockPanel();
    Focusable* entry = m_pCurrent && m_pCurrent->m_nStatus == PLAYLIST_STATUS_PLAYING
        ? Held(m_pCurrent->m_pEntry)
        : nullptr;
    UnLockPanel();
    return entry;
}

void PlayListCtrl::OnCountPlayed()
{
    m_tCountPlayed.stop();
    // A duration that came after the count restarts the timer: a play counts once.
    if (m_bPlayCounted)
        return;
    Focusable* entry = HeldPlayingEntry();
    if (!entry)
        return;
    CountPlayed(entry);
    entry->Release(nullptr);
}

void PlayListCtrl::OnItemFinished()
{
    // Taken before the engine's stopped status reaches the row; the count itself runs on
    // the window's thread, where its timer lives.
    Focusable* entry = HeldPlayingEntry();
    if (!entry)
        return;
    RunOnGuiThread(
        [this, entry] {
            // A medium shorter than the count's wait, or whose duration never came,
            // ends before the timer counted it.
            // Only while the entry is still the current one: a play begun since has a
            // count of its own.
            LockPanel();
            const bool current = m_pCurrent && m_pCurrent->m_pEntry == entry;
            UnLockPanel();
            if (current && !m_bPlayCounted) {
                m_tCountPlayed.stop();
                CountPlayed(entry);
            }
        },
        entry);
    entry->Release(nullptr);
}

void PlayListCtrl::CountPlayed(Focusable* entry)
{
    // Set before the episode is looked up, so that a play without an episode is not tried again.
    m_bPlayCounted = true;
    // The episode is held while it is counted: the store may let it go meanwhile.
    if (PodcastItem* episode
        = PodcastItem::GetPodcastItem_wGUID(entry->GetFieldString(ENTRY_EPISODEKEY, 0))) {
        RecordHold hold(episode);
        UseHold use(episode);
        episode->SetValueDate(EPISODE_PLAYED_DATE, OleDateTime::GetCurrentTime(), 1);
        // A missing count may read as negative; it is raised to 0 first, so the first play gives
        // 1.
        episode->SetValueInt(
            EPISODE_PLAY_COUNT, std::max(0, episode->GetFieldInt(EPISODE_PLAY_COUNT)) + 1, 1);
        episode->SaveFocusable();
        LumvioStatistics::AddLastAction(LASTACTION_PLAYED, episode);
    }
}

// The timer keeps running while the item is paused, so the status is checked and a minute is added
// only if the item plays at that moment.
void PlayListCtrl::OnPlayedMinute()
{
    LockPanel();
    const bool playing = m_pCurrent && m_pCurrent->m_nStatus == PLAYLIST_STATUS_PLAYING;
    UnLockPanel();
    if (playing)
        LumvioStatistics::UpdateStat(STAT_PLAYED, 1);
}

int PlayListCtrl::GetElapsedSeconds()
{
    const PanelLocker guard(this);
    return m_nElapsedSeconds;
}

int PlayListCtrl::GetElapsedMinutes()
{
    const PanelLocker guard(this);
    return m_nElapsedMinutes;
}

int PlayListCtrl::GetCurrentDuration()
{
    const PanelLocker guard(this);
    return m_nDuration;
}

// ---- Queries of the bars (GUI thread) ----

bool PlayListCtrl::IsPlaylistEmpty()
{
    return GetRowCount() == 0;
}

// Takes no lock itself; both callers hold it. A title with 185 seconds reads "Title (3:05)".
QString PlayListCtrl::ItemText(int index) const
{
    if (index < 0 || index >= m_aRows.size())
        return QString();
    const PlayListRow* row = m_aRows[index];
    return row->m_sTitle + QStringLiteral(" (") + row->GetDurationText() + u')';
}

QString PlayListCtrl::GetCurrentItemText()
{
    const PanelLocker guard(this);
    return m_pCurrent ? ItemText(int(m_aRows.indexOf(m_pCurrent))) : QString();
}

QString PlayListCtrl::GetNextItemText()
{
    PlayerEngine* engine = PlayerEngine::GetEngine();
    // With shuffle on there is no next item to name, because GetNextItem draws it when asked.
    if (!engine || IsOn(Setting::ShufflePlaylist))
        return QString();
    const bool loop = IsOn(Setting::LoopPlaylist);
    const bool playing = engine->IsPlaying();
    const PanelLocker guard(this);
    const int count = int(m_aRows.size());
    // With one row and looping on, the next item would be the current one again, so nothing is
    // announced.
    if (loop && count == 1)
        return QString();
    const int reference = ReferenceRowLocked(playing);
    if (reference < 0)
        return QString();
    if (reference + 1 < count)
        return ItemText(reference + 1);
    return loop ? ItemText(0) : QString();
}

double PlayListCtrl::GetCurrentItemRating()
{
    const PanelLocker guard(this);
    // A negative rating counts as none and is given as 0.
    return m_pCurrent ? std::max(0.0, m_pCurrent->m_dRating) : 0.0;
}

bool PlayListCtrl::IsCurrentItemRateable()
{
    // Rating needs an item that plays or is paused and has an enclosure, the same field
    // RateCurrent requires.
    const PanelLocker guard(this);
    return m_pCurrent
        && (m_pCurrent->m_nStatus == PLAYLIST_STATUS_PLAYING
            || m_pCurrent->m_nStatus == PLAYLIST_STATUS_PAUSED)
        && !m_pCurrent->m_pEntry->GetFieldString(ENTRY_ENCLOSURE, 0).isEmpty();
}

// The entries are not reserved; a pointer is good only as long as its row exists.
QList<Focusable*> PlayListCtrl::GetRowEntries()
{
    const PanelLocker guard(this);
    QList<Focusable*> entries;
    for (const PlayListRow* row : std::as_const(m_aRows))
        entries.append(row->m_pEntry);
    return entries;
}

QList<int> PlayListCtrl::GetSelectedRows()
{
    const PanelLocker guard(this);
    QList<int> selected;
    for (int i = 0; i < m_aRows.size(); ++i) {
        if (m_aRows[i]->m_bSelected)
            selected.append(i);
    }
    return selected;
}

// The copies can be read without the lock, but the entries they point to are not reserved.
QList<PlayListRow> PlayListCtrl::GetRowCopies()
{
    const PanelLocker guard(this);
    QList<PlayListRow> rows;
    for (const PlayListRow* row : std::as_const(m_aRows))
        rows.append(*row);
    return rows;
}

int PlayListCtrl::GetCurrentRowIndex()
{
    const PanelLocker guard(this);
    return m_pCurrent ? int(m_aRows.indexOf(m_pCurrent)) : -1;
}

// Tells a missing row, -1, from a row without a status, 0.
int PlayListCtrl::GetRowStatus(int index)
{
    const PanelLocker guard(this);
    return index >= 0 && index < m_aRows.size() ? m_aRows[index]->m_nStatus : -1;
}

QStringList PlayListCtrl::GetInfoTexts() const
{
    QStringList texts;
    for (const QString& text : m_aInfo)
        texts.append(text);
    return texts;
}

void PlayListCtrl::NotifyDeskbar(Focusable* entry, int status)
{
    if (CLumvioDeskbarContentWnd* strip = CLumvioDeskbarContentWnd::GetDeskbarContent())
        strip->SetPlayingFocusable(entry, status);
}

// ---- Focus and selection ----

void PlayListCtrl::ScrollIntoViewLocked(int index)
{
    // Scrolls no further than needed: with 10 rows on a page starting at 0, index 12 moves the
    // start to 3, so rows 3 to 12 show. Before the page size is known the view can only move up.
    if (index < m_nFirstVisible)
        m_nFirstVisible = index;
    else if (index + 1 > m_nFirstVisible + m_nRowsPerPage && m_nRowsPerPage > 0)
        m_nFirstVisible = index - m_nRowsPerPage + 1;
}

void PlayListCtrl::SetFocusedFocusable(Focusable* record)
{
    PlayerEngine* engine = PlayerEngine::GetEngine();
    const bool idle = engine && !engine->IsPlaying() && !engine->IsPaused();
    LockPanel();
    const int index = RowIndexLocked(record);
    // A record without a row scrolls to the end of the list.
    ScrollIntoViewLocked(index >= 0 ? index : int(m_aRows.size()));
    // Compared before the focus is replaced below; afterwards the two would always be equal.
    const bool fillInfo = record != GetFocusedFocusable();
    // Focus makes a row current only while the player is idle, so moving through the list does not
    // disturb what plays.
    const bool makeCurrent = index >= 0 && idle && m_aRows[index] != m_pCurrent;
    IPanel::SetFocusedFocusable(record);
    UnLockPanel();
    // The focus and the scroll position are guarded by the lock and may change on any thread; the
    // information area and the current row belong to the GUI thread.
    if (!IsGuiThread())
        return;
    if (fillInfo && record)
        SetInfoItem(record);
    if (makeCurrent)
        SetCurrentRow(index);
}

void PlayListCtrl::SelectFirstItem()
{
    // The rows come with the controller's fill, which may not have arrived yet: the
    // first row is made current then.
    if (GetRowCount() > 0) {
        m_bSelectFirstPending = false;
        SetCurrentRow(0);
    } else {
        m_bSelectFirstPending = true;
    }
}

void PlayListCtrl::SelectNextItem()
{
    // The argument 1 wraps from the last row to the first. The hold takes over the reservation
    // that GetNextItem made.
    EntryHold next(GetNextItem(1));
    LockPanel();
    for (PlayListRow* row : std::as_const(m_aRows))
        row->m_bSelected = false;
    const int index = RowIndexLocked(next);
    // With no next item the index is -1, which removes the focus and leaves no row selected.
    SelectRowLocked(index);
    ScrollIntoViewLocked(std::max(index, 0));
    UnLockPanel();
    update();
}

void PlayListCtrl::SelectPreviousItem()
{
    EntryHold previous(GetPreviousItem());
    LockPanel();
    for (PlayListRow* row : std::as_const(m_aRows))
        row->m_bSelected = false;
    const int index = RowIndexLocked(previous);
    SelectRowLocked(index);
    ScrollIntoViewLocked(std::max(index, 0));
    UnLockPanel();
    update();
}

// ---- Commands ----

void PlayListCtrl::OnCommand(int id)
{
    PlayerEngine* engine = PlayerEngine::GetEngine();
    const bool hasCurrent = GetCurrentRowIndex() >= 0;
    switch (id) {
    case ID_PLAYLIST_REMOVE:
        RemoveSelected();
        break;
    case ID_PLAYLIST_PAUSE:
        // PlayPause switches both ways, so it is called only while something plays; a second pause
        // command does not resume.
        if (engine && hasCurrent && engine->IsPlaying())
            engine->PlayPause();
        break;
    case ID_PLAYLIST_PLAY: {
        LockPanel();
        Focusable* focused = GetFocusedFocusable();
        // The focused record need not have a row any more, so it is played only if the list still
        // contains it.
        focused = RowIndexLocked(focused) >= 0 ? Held(focused) : nullptr;
        UnLockPanel();
        const EntryHold hold(focused);
        if (engine && focused)
            engine->PlayItem(focused);
        break;
    }
    case ID_PLAYLIST_STOP:
        if (engine && hasCurrent && (engine->IsPlaying() || engine->IsPaused()))
            engine->Stop(1);
        break;
    case ID_PLAYLIST_MOVE_UP:
        MoveSelectedUp();
        break;
    case ID_PLAYLIST_MOVE_DOWN:
        MoveSelectedDown();
        break;
    case ID_PLAYLIST_CLEAR:
        ClearPlaylist();
        break;
    case ID_PLAYLIST_CONTINUOUS:
        Preferences::SetCurrentPreferencesBoolValue(
            Setting::LoopPlaylist, !IsOn(Setting::LoopPlaylist));
        break;
    case ID_PLAYLIST_SHUFFLE:
        Preferences::SetCurrentPreferencesBoolValue(
            Setting::ShufflePlaylist, !IsOn(Setting::ShufflePlaylist));
        break;
    case ID_PLAYLIST_PREVIOUS:
        // While something plays or is paused the engine changes the item; otherwise only the
        // selection moves.
        if (engine && (engine->IsPlaying() || engine->IsPaused()))
            engine->PlayPrevious();
        else
            SelectPreviousItem();
        break;
    case ID_PLAYLIST_NEXT:
        if (engine && (engine->IsPlaying() || engine->IsPaused()))
            engine->PlayNext();
        else
            SelectNextItem();
        break;
    case ID_PLAYLIST_TOGGLE_LIST:
        ToggleListBesideVideo();
        break;
    case ID_PLAYLIST_THEATRE:
        ToggleTheaterMode();
        break;
    case ID_PLAYLIST_HIDE_INFO:
        ToggleInfoArea();
        break;
    case ID_PLAYLIST_SELECT_ALL: {
        LockPanel();
        for (PlayListRow* row : std::as_const(m_aRows))
            row->m_bSelected = true;
        UnLockPanel();
        update();
        break;
    }
    case ID_PLAYLIST_INVERT: {
        LockPanel();
        int first = -1;
        for (int i = 0; i < m_aRows.size(); ++i) {
            m_aRows[i]->m_bSelected = !m_aRows[i]->m_bSelected;
            if (first < 0 && m_aRows[i]->m_bSelected)
                first = i;
        }
        if (first >= 0)
            SelectRowLocked(first);
        // Without a current row the desk-bar strip shows the first row that is now selected. The
        // entry is held because the strip is told after the unlock.
        Focusable* shown = first >= 0 && !m_pCurrent ? Held(m_aRows[first]->m_pEntry) : nullptr;
        UnLockPanel();
        if (shown)
            NotifyDeskbar(shown, 0);
        if (shown)
            shown->Release(nullptr);
        update();
        break;
    }
    default:
        // The five rating commands are consecutive, from 19011 for one star to 19015 for five.
        if (id >= ID_PLAYLIST_RATE_1 && id <= ID_PLAYLIST_RATE_5)
            RateSelected(id);
        break;
    }
}

void PlayListCtrl::RemoveRow(Focusable* entry, bool isCurrent)
{
    // Removing the current row puts the buttons into the stopped state; any other row leaves them
    // as they were. The row itself goes with the controller's notice or is detached by the caller.
    LumvioFrameManager::SetPlayerButtonsState(
        isCurrent ? PLAYER_BUTTONS_STOPPED : PLAYER_BUTTONS_LAST);
    if (ResourceController* controller = GetPanelResourceCtrl())
        controller->DeleteFocusable(entry, 1);
}

void PlayListCtrl::ClearPlaylist()
{
    PlayerEngine* engine = PlayerEngine::GetEngine();
    // Takes the first row afresh in each pass, because the lock is released in between and the
    // controller's notices may have removed rows.
    for (;;) {
        LockPanel();
        Focusable* entry = m_aRows.isEmpty() ? nullptr : Held(m_aRows.first()->m_pEntry);
        const bool current = entry && m_aRows.first() == m_pCurrent;
        UnLockPanel();
        if (!entry)
            break;
        if (current) {
            // A stream that is still connecting is closed too, or it could begin to play after its
            // row was gone.
            if (engine
                && (engine->IsPlaying() || engine->IsPaused() || engine->IsConnectingStream()))
                engine->CloseCurrent(0);
            SetCurrentRow(-1);
        }
        RemoveRow(entry, current);
        // A row the controller kept is dropped here, so that clearing ends.
        bool wasCurrent = false;
        Focusable* released = nullptr;
        LockPanel();
        DetachRowLocked(entry, &wasCurrent, &released);
        UnLockPanel();
        // Drops the row's reservation if the row was still there; the line after it drops the one
        // this pass took.
        if (released)
            released->Release(nullptr);
        entry->Release(nullptr);
    }
    SetCurrentRow(-1);
    LockPanel();
    IPanel::SetFocusedFocusable(nullptr);
    UnLockPanel();
}

void PlayListCtrl::RemoveSelected()
{
    PlayerEngine* engine = PlayerEngine::GetEngine();
    // The rows are collected with their entries held, then handled without the lock, because
    // stopping the engine and deleting through the controller both change the list.
    QList<QPair<Focusable*, bool>> collected;
    LockPanel();
    for (PlayListRow* row : std::as_const(m_aRows)) {
        if (row->m_bSelected)
            collected.append({ Held(row->m_pEntry), row == m_pCurrent });
    }
    UnLockPanel();
    for (const auto& [entry, current] : std::as_const(collected)) {
        // Playback of a selected current row ends before any row is removed, so the engine is not
        // left playing a deleted entry.
        if (current) {
            if (engine && (engine->IsPlaying() || engine->IsPaused()))
                engine->Stop(1);
            SetCurrentRow(-1);
        }
    }
    for (const auto& [entry, current] : std::as_const(collected)) {
        RemoveRow(entry, current);
        entry->Release(nullptr);
    }
    if (GetRowCount() == 0)
        SetCurrentRow(-1);
}

void PlayListCtrl::MoveSelectedUp()
{
    LockPanel();
    // Working from the top moves each selected row up by one and keeps a block together: A, b, c
    // with b and c selected becomes b, c, A. A selected row at the top stays, and so does a block
    // that starts there. SaveOrder writes the new order to the entries.
    for (int i = 1; i < m_aRows.size(); ++i) {
        if (m_aRows[i]->m_bSelected && !m_aRows[i - 1]->m_bSelected)
            m_aRows.swapItemsAt(i, i - 1);
    }
    UnLockPanel();
    update();
}

void PlayListCtrl::MoveSelectedDown()
{
    LockPanel();
    // Runs from the bottom up; in the other direction one selected row would be carried all the
    // way to the end in a single call.
    for (int i = int(m_aRows.size()) - 2; i >= 0; --i) {
        if (m_aRows[i]->m_bSelected && !m_aRows[i + 1]->m_bSelected)
            m_aRows.swapItemsAt(i, i + 1);
    }
    UnLockPanel();
    update();
}

void PlayListCtrl::RateSelected(int command)
{
    QList<QPair<Focusable*, bool>> rated;
    LockPanel();
    for (PlayListRow* row : std::as_const(m_aRows)) {
        // Rows without an enclosure cannot be rated and are left out.
        if (row->m_bSelected && !row->m_pEntry->GetFieldString(ENTRY_ENCLOSURE, 0).isEmpty())
            rated.append({ Held(row->m_pEntry), row == m_pCurrent });
    }
    UnLockPanel();
    for (const auto& [entry, current] : std::as_const(rated)) {
        // The current row goes through RateCurrent, which also updates the rating kept in the row,
        // so the stars follow at once.
        if (current)
            RateCurrent(command);
        else {
            PodcastItem* episode
                = PodcastItem::GetPodcastItem_wGUID(entry->GetFieldString(ENTRY_EPISODEKEY, 0));
            UseHold hold(episode);
            PANELVIEWMESSAGE message;
            // Translates the panel's command into the episode command: 19013 becomes 29129 + 2 =
            // 29131. If no episode is found, the entry itself is rated.
            message.m_nCommand = CMD_RATE_EPISODE_1 + (command - ID_PLAYLIST_RATE_1);
            message.m_pFocusable = episode ? static_cast<Focusable*>(episode) : entry;
            GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
        }
        entry->Release(nullptr);
    }
}

void PlayListCtrl::RateCurrent(int command)
{
    LockPanel();
    Focusable* entry = nullptr;
    if (m_pCurrent && !m_pCurrent->m_pEntry->GetFieldString(ENTRY_ENCLOSURE, 0).isEmpty()) {
        // ID_PLAYLIST_CLEAR is the number just before the first rating command, so the difference
        // is the number of stars: 19013 - 19010 = 3.
        m_pCurrent->m_dRating = command - ID_PLAYLIST_CLEAR;
        entry = Held(m_pCurrent->m_pEntry);
    }
    UnLockPanel();
    if (!entry)
        return;
    PodcastItem* episode
        = PodcastItem::GetPodcastItem_wGUID(entry->GetFieldString(ENTRY_EPISODEKEY, 0));
    UseHold hold(episode);
    PANELVIEWMESSAGE message;
    message.m_nCommand = CMD_RATE_EPISODE_1 + (command - ID_PLAYLIST_RATE_1);
    message.m_pFocusable = episode ? static_cast<Focusable*>(episode) : entry;
    GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
    entry->Release(nullptr);
    update();
}

bool PlayListCtrl::CanAcceptDrop(int sourcePanelID)
{
    return sourcePanelID == EPISODE_LIST_PANEL_ID;
}

// Plays the dragged episodes, or adds them when Ctrl is held. Returns 1 once the command was sent
// and 0 if the source is wrong or no selected episode has an enclosure.
int PlayListCtrl::OnDragDrop(int sourcePanelID, bool ctrlHeld)
{
    if (!CanAcceptDrop(sourcePanelID))
        return 0;
    auto* source = dynamic_cast<CLumvioEpisodeListCtrl*>(
        GlobalResourceCtrl::GetPanel(EPISODE_LIST_PANEL_ID));
    if (!source)
        return 0;
    PANELVIEWMESSAGE message;
    message.m_nCommand = ctrlHeld ? CMD_PLAYLIST_ADD_SELECTION : CMD_PLAYLIST_PLAY_SELECTION;
    QList<Focusable*> selected;
    source->GetSelectedFocusables(&selected);
    for (Focusable* record : std::as_const(selected)) {
        if (!record->GetFieldString(EPISODE_ENCLOSURE, 0).isEmpty()) {
            record->Reserve();
            message.m_aSelection.append(record);
        }
    }
    if (message.m_aSelection.isEmpty()) {
        LumMessageBox(QString::fromLatin1(NOTHING_TO_PLAY_TEXT), QStringLiteral("Lumvio"),
            MB_OK | MB_ICONWARNING);
        return 0;
    }
    // A separate copy, so that exactly the records reserved above are released, whatever the
    // command does with its message.
    const QList<Focusable*> held = message.m_aSelection;
    GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
    for (Focusable* record : held)
        record->Release(nullptr);
    return 1;
}

void PlayListCtrl::ToggleInfoArea()
{
    m_bHideInfo = !m_bHideInfo;
    Preferences::SetCurrentPreferencesBoolValue(Setting::HidePlayingInfo, m_bHideInfo);
    update();
}

// ---- The order, at the end ----

void PlayListCtrl::SaveOrder()
{
    LockPanel();
    // The list is emptied under the lock and saved without it, so a late query finds no rows
    // instead of half-deleted ones.
    const QList<PlayListRow*> rows = std::exchange(m_aRows, {});
    m_mRows.clear();
    m_pCurrent = nullptr;
    UnLockPanel();
    for (int i = 0; i < rows.size(); ++i) {
        Focusable* entry = rows[i]->m_pEntry;
        // The position becomes the number FillFromController sorts by, so the next fill restores
        // this order.
        entry->SetValueInt(ENTRY_ORDER, i, 1);
        entry->SaveFocusable();
        DeRegisterFocusable(entry, nullptr);
        // Ends the reservation that AddRowLocked took, after the entry has been saved.
        entry->Release(nullptr);
        delete rows[i];
    }
}

void PlayListCtrl::ClearPanel(int full, int unused)
{
    IPanel::ClearPanel(full, unused);
}
