/*
 * Shows running and stored activities, downloads and feed synchronizations, as rows under a strip
 * of command buttons. A notification can come from a worker thread, so it is copied, posted to the
 * window and sorted on the GUI side into three sets: records to add, to remove and to update. The
 * merge timer then applies the sets to the list in one pass. Records waiting in a set or a posted
 * copy are reserved until it lets them go. Where the panel lock and m_csChange are both taken, the
 * panel lock comes first. Button states follow from a snapshot of the focused record and from
 * download counts.
 */
#include "tabs/CLumvioDownloadsTab.h"

#include "controller/LumvioStatistics.h"
#include "controls/CRavlinMemDC.h"
#include "controls/CRavlinXPButton.h"
#include "database/RelationIds.h"
#include "download/DownloadConstants.h"
#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "framework/ResourceController.h"
#include "platform/GuiThread.h"
#include "tabs/CDownloadListItem.h"
#include "tabs/CLumvioListCtrl.h"
#include "tabs/DownloadsTabConstants.h"
#include "tabs/LumvioEpisodeTooltip.h"
#include "tabs/TabsConstants.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <limits>
#include <utility>

namespace {

// The command id of a button and its caption. A button's index in the table is also its index in
// m_apButtons and m_arcButtons.
struct ButtonEntry {
    int m_nId;
    const char* m_pText;
};

// In creation order; the Options button's id is the no-op id.
constexpr ButtonEntry Buttons[DOWNLOADS_BUTTON_COUNT] = {
    { ID_DOWNLOADS_NEW, "Download New" },
    { ID_DOWNLOADS_RESUME, "Resume" },
    { ID_DOWNLOADS_PAUSE, "Pause" },
    { ID_DOWNLOADS_CANCEL, "Cancel" },
    { ID_DOWNLOADS_RESUMEALL, "Resume All" },
    { ID_DOWNLOADS_PAUSEALL, "Pause All" },
    { ID_DOWNLOADS_CANCELALL, "Cancel All" },
    { 0, "Options" },
};
// Indexes into Buttons, so both must keep the same order: ButtonNew is 0 and ButtonOptions is 7,
// the last of the table.
enum : int {
    ButtonNew,
    ButtonResume,
    ButtonPause,
    ButtonCancel,
    ButtonResumeAll,
    ButtonPauseAll,
    ButtonCancelAll,
    ButtonOptions,
};
// The buttons from left to right, which is also the keyboard's order.
constexpr int PlacedOrder[DOWNLOADS_BUTTON_COUNT] = { ButtonNew, ButtonPause, ButtonResume,
    ButtonCancel, ButtonPauseAll, ButtonResumeAll, ButtonCancelAll, ButtonOptions };

// 2147483647, the largest count the 32-bit field can hold. ReceivedBytes takes a count of exactly
// this value as one that has stopped growing.
constexpr qint64 ReceivedCap = std::numeric_limits<int>::max();

// A set of DOWNLOADS_HIDE_ bits, where 0 hides nothing. It is read from the preferences at each
// call, so a changed filter counts from the next check on, but rows already listed stay until
// something checks them again.
int FilterSetting()
{
    return Preferences::GetCurrentPreferencesIntValue(Setting::TaskTabListingFilter);
}

// The hold can be empty, so test it before use, as ReservedActivities does.
GlobalResourceCtrl::ControllerHold Activities()
{
    return GlobalResourceCtrl::ControllerHold(RCID_ACTIVITIES);
}

int Kind(Focusable* record)
{
    return record->GetFieldInt(ACTIVITY_TYPE);
}

int State(Focusable* record)
{
    return record->GetFieldInt(ACTIVITY_STATE);
}

QString StatusText(Focusable* record)
{
    return record->GetFieldString(ACTIVITY_STATUSTEXT, 0);
}

// The bytes received, in 64 bits: past 2 GiB the stored 32-bit count stops at its cap
// while the engine's percentage goes on.
qint64 ReceivedBytes(Focusable* record)
{
    const qint64 received = record->GetFieldInt(ACTIVITY_BYTES);
    const qint64 total = record->GetFieldLong(ACTIVITY_TOTALSIZE);
    // For a total of 4294967296 bytes at 75 percent a capped count gives 3221225472. The
    // percentage is held to 0-100, so a stray value cannot give a negative count or one above the
    // total. A total within the cap needs no estimate and the stored count stands.
    if (received == ReceivedCap && total > ReceivedCap)
        return total * qBound(0, record->GetFieldInt(ACTIVITY_PERCENT), 100) / 100;
    return received;
}

// Loads the record for a moment; true when a load must be released.
bool HoldLoaded(Focusable* record)
{
    // Loading is tried only when the first call says no. A caller that gets true owes the record
    // one Release once it has read what it needs.
    return record->IsFullyLoaded(1) || record->LoadFocusable(nullptr, 1);
}

void ReleaseSet(QSet<Focusable*>& set)
{
    // The set is emptied before the first Release, so the walk runs over a local copy and nothing
    // a Release sets off can change it.
    const QSet<Focusable*> records = std::exchange(set, {});
    for (Focusable* record : records)
        record->Release(nullptr);
}

// A set holds one reference per record however often the record is queued. The result is false,
// with nothing reserved, when it was already there.
bool InsertReserved(QSet<Focusable*>& set, Focusable* record)
{
    if (set.contains(record))
        return false;
    record->Reserve();
    set.insert(record);
    return true;
}

// The counterpart of InsertReserved: it releases only when the record really was in the set, so
// calling it for a record that was not queued does no harm to the count.
void DropReserved(QSet<Focusable*>& set, Focusable* record)
{
    if (set.remove(record))
        record->Release(nullptr);
}

} // namespace

// A copy of a notification posted to the tab's window. It keeps the copy's record (when
// the tab marked the copy as its own) and the records of its list reserved until it is
// freed, whether the window handled it or went away first.
class CLumvioDownloadsTab::PostedCopy : public PanelMessageRecord {
public:
    explicit PostedCopy(const PANELVIEWMESSAGE& received)
        : PanelMessageRecord(std::make_unique<PANELVIEWMESSAGE>(received))
    {
        PANELVIEWMESSAGE* copy = GetMessage();
        copy->m_bPosted = 1;
        // The marker tells the destructor that the reference on m_pFocusable was taken here. It
        // replaces the follow-up command that came with the notification.
        copy->m_nFollowUpCommand = DOWNLOADS_COPY_MARKER;
        if (copy->m_pFocusable)
            copy->m_pFocusable->Reserve();
        // The sender's list lives only as long as its call: the copy keeps its own.
        if (received.m_pFocusables) {
            m_aRecords = *received.m_pFocusables;
            for (Focusable* record : std::as_const(m_aRecords))
                record->Reserve();
            // The copied structure still points at the sender's list, so the pointer has to be
            // turned to the copy's own one before the sender's call returns.
            copy->m_pFocusables = &m_aRecords;
        }
    }
    ~PostedCopy() override
    {
        PANELVIEWMESSAGE* copy = GetMessage();
        // These are the conditions under which the constructor reserved the record. The list's
        // references are released apart from them, as m_aRecords is filled only where its records
        // were reserved.
        if (copy && copy->m_bPosted && copy->m_pFocusable
            && copy->m_nFollowUpCommand == DOWNLOADS_COPY_MARKER)
            copy->m_pFocusable->Release(nullptr);
        for (Focusable* record : std::as_const(m_aRecords))
            record->Release(nullptr);
    }

private:
    QList<Focusable*> m_aRecords;
};

CLumvioDownloadsTab::CLumvioDownloadsTab(QWidget* parent)
    : QWidget(parent)
{
    m_pDownloadsTab = this;
    setObjectName(QString::number(IDW_DOWNLOADS_TAB));
    // Qt then fills no background before a paint, so the painted header and the list below it have
    // to cover the whole client area between them.
    setAttribute(Qt::WA_OpaquePaintEvent);
    OnCreate();
    CMainFrame::SetDownloadsTab(this);
}

CLumvioDownloadsTab::~CLumvioDownloadsTab()
{
    // Set before anything is taken down: OnSendPanelMessage, the posted copies and the merge all
    // turn back when they see it.
    m_bClosing = true;
    CMainFrame::SetDownloadsTab(nullptr);
    m_pStatisticsTimer->stop();
    m_pMergeTimer->stop();
    GlobalResourceCtrl::DeRegisterPanel(this, RCID_ACTIVITIES);
    {
        // A notifying thread that found the panel before it left finishes first.
        LockPanel();
        RecursiveLockGuard change(m_csChange);
        SetFocusedFocusable(nullptr);
        ClearPanel(1, 1);
        for (QSet<Focusable*>* set : { &m_mToAdd, &m_mToRemove, &m_mToUpdate })
            ReleaseSet(*set);
        UnLockPanel();
    }
    if (m_pDownloadsTab == this)
        m_pDownloadsTab = nullptr;
    // The list is deleted here and not left to the QWidget destructor, which deletes child widgets
    // only after the members of this class are gone.
    delete m_pList;
    m_pList = nullptr;
}

void CLumvioDownloadsTab::OnCreate()
{
    CDownloadListItem::SmallIcons();

    m_pList = new CLumvioListCtrl(this);
    m_pList->setObjectName(QString::number(IDC_DOWNLOADS_LIST));
    m_pList->m_sEmptyText = QString::fromLatin1(DOWNLOADS_EMPTY_TEXT);
    m_pList->m_bNotifyParent = true;
    m_pList->m_nSortOrder = LUMLIST_ORDER_ASCENDING;
    m_pList->m_nSortKey = LUMLIST_SORTKEY_NUMBER;
    m_pList->setGeometry(0, 0, 0, 0);
    m_pList->show();
    m_pTooltip = m_pList->GetTooltip();
    if (m_pTooltip)
        m_pTooltip->m_bBesidePointer = 0;

    // The buttons are made without a size; OnSize places them. Options gets the no-op id because
    // it opens a menu: its click comes back as WM_DOWNLOADS_OPTIONS_MENU, not as a command.
    for (int i = 0; i < DOWNLOADS_BUTTON_COUNT; ++i) {
        auto* button = new CRavlinXPButton(this);
        const int id = i == ButtonOptions ? CRavlinXPButton::NOOPBUTTON : Buttons[i].m_nId;
        button->CreateXPButton(QString::fromLatin1(Buttons[i].m_pText), QRect(), this, id, 0, 0);
        button->setFocusPolicy(Qt::StrongFocus);
        m_apButtons[i] = button;
    }
    m_apButtons[ButtonOptions]->SetDynamicMenuID(WM_DOWNLOADS_OPTIONS_MENU, this, 0);
    // Chains the Tab key through the buttons as they stand on screen, New, Pause, Resume and so
    // on, and from Options into the list. Without it the order would be that of creation, with
    // Resume before Pause.
    QWidget* previous = m_apButtons[PlacedOrder[0]];
    for (int i = 1; i < DOWNLOADS_BUTTON_COUNT; ++i) {
        setTabOrder(previous, m_apButtons[PlacedOrder[i]]);
        previous = m_apButtons[PlacedOrder[i]];
    }
    setTabOrder(previous, m_pList);

    m_bAutoOrderDisabled
        = Preferences::GetCurrentPreferencesBoolValue(Setting::DisableAutoOrderInDownloadTab);
    LoadColours();

    m_pStatisticsTimer = new QTimer(this);
    m_pStatisticsTimer->setInterval(DOWNLOADS_STATISTICS_MS);
    connect(m_pStatisticsTimer, &QTimer::timeout, this,
        [this] { OnTimer(DOWNLOADS_TIMER_STATISTICS); });
    m_pMergeTimer = new QTimer(this);
    m_pMergeTimer->setInterval(DOWNLOADS_MERGE_MS);
    connect(m_pMergeTimer, &QTimer::timeout, this, [this] { OnTimer(DOWNLOADS_TIMER_MERGE); });

    // Registration comes last because notifications can arrive from then on, and they need the
    // list, the buttons and both timers.
    SetResourceControllerID(RCID_ACTIVITIES);
    GlobalResourceCtrl::RegisterPanel(this, RCID_ACTIVITIES, 1);

    // Both timers run only while they have work: the merge timer from the first queued
    // change until its merge, the statistics timer while downloaded bytes wait to be
    // counted, so that an idle tab never wakes the program.
}

QPointer<QObject> CLumvioDownloadsTab::GetCWnd()
{
    return QPointer<QObject>(this);
}

// Finds a button by its command id, or Options by its menu message, since its table id is only 0.
// An id that no button has gives null.
CRavlinXPButton* CLumvioDownloadsTab::GetButton(int id) const
{
    for (int i = 0; i < DOWNLOADS_BUTTON_COUNT; ++i) {
        if (Buttons[i].m_nId == id || (id == WM_DOWNLOADS_OPTIONS_MENU && i == ButtonOptions))
            return m_apButtons[i];
    }
    return nullptr;
}

// ---- Window ----

bool CLumvioDownloadsTab::event(QEvent* event)
{
    if (event->type() == ThreadMessageEvent::EventType()) {
        // TakeRecord hands the record over to OnWindowMessage, which owns it by value, so it is
        // freed after the call whichever branch handled the message.
        auto* message = static_cast<ThreadMessageEvent*>(event);
        OnWindowMessage(
            message->message(), message->wParam(), message->lParam(), message->TakeRecord());
        return true;
    }
    return QWidget::event(event);
}

void CLumvioDownloadsTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    OnSize();
}

void CLumvioDownloadsTab::OnSize()
{
    m_rcClient = rect();
    const int width = m_rcClient.width();
    if (m_pList)
        m_pList->setGeometry(0, DOWNLOADS_HEADER_HEIGHT, width,
            qMax(0, m_rcClient.height() - DOWNLOADS_HEADER_HEIGHT));
    // Left is inside the span and right is outside, while the QRect of two points includes both,
    // hence the -1. span(10, 110) covers x from 10 to 109, 100 pixels.
    const auto span = [](int left, int right) {
        return QRect(
            QPoint(left, DOWNLOADS_BUTTON_TOP), QPoint(right - 1, DOWNLOADS_BUTTON_BOTTOM - 1));
    };
    m_arcButtons[ButtonNew] = span(10, 110);
    // Six buttons of 80 pixels with gaps of 10: Pause covers 120-199, Resume 210-289, and Cancel
    // All ends at 649. Options is measured from the right edge instead: in a width of 800 it
    // covers 710-794.
    int left = 120;
    for (int index : { ButtonPause, ButtonResume, ButtonCancel, ButtonPauseAll, ButtonResumeAll,
             ButtonCancelAll }) {
        m_arcButtons[index] = span(left, left + 80);
        left += 90;
    }
    m_arcButtons[ButtonOptions] = span(width - 90, width - 5);
    // The colours are rebuilt before the buttons are given them. The buttons get the address of
    // the tab's own member, so it has to outlive their use of it.
    m_aBackground.clear();
    AddColours(DOWNLOADS_BUTTON_TOP, DOWNLOADS_BUTTON_BOTTOM);
    for (int i = 0; i < DOWNLOADS_BUTTON_COUNT; ++i) {
        if (!m_apButtons[i])
            continue;
        m_apButtons[i]->setGeometry(m_arcButtons[i]);
        m_apButtons[i]->SetBackground(&m_aBackground);
    }
}

void CLumvioDownloadsTab::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect area = event->rect();
    CRavlinMemDC dc(&painter, &area, 1, 0);
    // Only the header is painted here; the list is a child widget and paints itself.
    PaintHeader(dc, 0, 0, width(), DOWNLOADS_HEADER_HEIGHT);
}

void CLumvioDownloadsTab::OnTimer(int id)
{
    if (id == DOWNLOADS_TIMER_STATISTICS)
        FlushStatistics();
    else if (id == DOWNLOADS_TIMER_MERGE)
        MergePendingChanges();
}

void CLumvioDownloadsTab::FlushStatistics()
{
    RecursiveLockGuard guard(m_csStatistics);
    // The timer stops itself one period late: a timeout that finds kilobytes writes them and sets
    // the count to 0, and the next one, if nothing came in between, ends here.
    if (m_nDownloadedKB <= 0) {
        m_pStatisticsTimer->stop();
        return;
    }
    LumvioStatistics::UpdateStat(DOWNLOADS_STAT_KB, int(qMin<qint64>(m_nDownloadedKB, INT_MAX)));
    m_nDownloadedKB = 0;
}

// The kilobytes that wait for the next flush, not a total: the value falls back to 0 each time
// FlushStatistics has written them.
qint64 CLumvioDownloadsTab::GetDownloadedKB()
{
    RecursiveLockGuard guard(m_csStatistics);
    return m_nDownloadedKB;
}

void CLumvioDownloadsTab::OnWindowMessage(
    unsigned message, WPARAM wParam, LPARAM lParam, std::unique_ptr<MessageRecord> record)
{
    // Messages that carry no panel record, or a record of another type, leave copy null, and the
    // cases that need one test for it.
    auto* posted = dynamic_cast<PanelMessageRecord*>(record.get());
    PANELVIEWMESSAGE* copy = posted ? posted->GetMessage() : nullptr;
    switch (message) {
    case WM_PANEL_MESSAGE_COPY:
        // Handled or not, the copy and its references go with the record.
        if (copy)
            OnPanelMessageCopy(unsigned(wParam), copy);
        return;
    case PVNM_ITEM_UPDATED:
        if (copy)
            OnPostedItemUpdated(copy);
        return;
    case PVNM_FILL: {
        // The same lock order as on the notifying thread, panel first and m_csChange second.
        // Taking them the other way round here could make the two threads wait for each other.
        LockPanel();
        {
            RecursiveLockGuard change(m_csChange);
            OnFill();
        }
        UnLockPanel();
        return;
    }
    case WM_DOWNLOADS_UPDATE_BUTTONS:
        OnUpdateButtons(int(lParam));
        return;
    case WM_LUMLIST_SELCHANGE:
        OnSelChange();
        return;
    case WM_LUMLIST_CONTEXTMENU:
        // wParam carries the address of a point, so the sender has to keep that point alive until
        // the message is handled.
        OnContextMenu(wParam ? *reinterpret_cast<QPoint*>(wParam) : QPoint());
        return;
    case WM_LUMLIST_DBLCLK:
        OnDblClk();
        return;
    case WM_LUMLIST_DELETE:
        OnDeleteKey();
        return;
    case WM_DOWNLOADS_OPTIONS_MENU:
        OnOptionsMenu();
        return;
    // The one case that leaves the switch without returning; the command id in wParam is sorted
    // out below.
    case WM_COMMAND:
        break;
    default:
        return;
    }
    const int id = int(wParam);
    switch (id) {
    case ID_DOWNLOADS_NEW:
        OnNewDownload();
        return;
    case ID_DOWNLOADS_RESUMEALL:
        OnResumeAll();
        return;
    case ID_DOWNLOADS_PAUSEALL:
        OnPauseAll();
        return;
    case ID_DOWNLOADS_CANCELALL:
        OnCancelAll();
        return;
    case ID_DOWNLOADS_RESUME:
        OnResume();
        return;
    case ID_DOWNLOADS_PAUSE:
        OnPause();
        return;
    case ID_DOWNLOADS_CANCEL:
        OnCancel();
        return;
    default:
        break;
    }
    // The ids without a case of their own are told apart by range, tested in this order. The last
    // range has no upper end, so any id from DOWNLOADS_IPOD_NEW_PLAYLIST upwards that the first
    // two do not claim goes to the playlist handler.
    if (id >= ID_DOWNLOADS_FIRST_LOCAL && id <= ID_DOWNLOADS_LAST_LOCAL)
        OnCommandRange(id);
    else if (id >= DOWNLOADS_FIRST_GUI_COMMAND && id <= DOWNLOADS_LAST_GUI_COMMAND)
        OnGUICommand(id);
    else if (id >= DOWNLOADS_IPOD_NEW_PLAYLIST)
        OnIPodPlaylistCommand(id);
}

// ---- Hand-off on the notifying thread ----

LRESULT CLumvioDownloadsTab::OnSendPanelMessage(unsigned message, WPARAM, LPARAM lParam)
{
    // This can run on any notifying thread, so it does little more than decide whether the
    // notification matters and post a copy. Only a fill asked for on the GUI thread is done at
    // once.
    if (GlobalResourceCtrl::IsRavlinClosing() || m_bClosing)
        return 0;
    auto* received = reinterpret_cast<PANELVIEWMESSAGE*>(lParam);
    Focusable* record = received ? received->m_pFocusable : nullptr;
    LRESULT result = 0;
    LockPanel();
    {
        RecursiveLockGuard change(m_csChange);
        switch (message) {
        case PVNM_FILL:
            // Only the GUI thread touches the list: a fill asked for elsewhere is posted.
            if (IsGuiThread())
                result = OnFill();
            else
                PostWindowMessage(GetCWnd(), PVNM_FILL);
            break;
        case PVNM_ITEM_DELETED:
            if (received && !GlobalResourceCtrl::IsRavlinClosing())
                PostCopy(message, *received);
            break;
        case PVNM_ITEM_UPDATED:
            // An update passes when the record has a row or the filter would show it. A row that
            // the filter now hides has to pass too, as OnItemUpdated then queues it for removal.
            if (record && !GlobalResourceCtrl::IsRavlinClosing()
                && (HasRow(record) || IsActivityListed(record)))
                PostCopy(message, *received);
            break;
        case PVNM_ITEM_ADDED:
            if (received && !GlobalResourceCtrl::IsRavlinClosing()
                && (!record || IsActivityListed(record)))
                PostCopy(message, *received);
            break;
        default:
            break;
        }
    }
    UnLockPanel();
    return result;
}

// The notification's own number travels in wParam; OnWindowMessage reads it there and passes it on
// with the copy.
void CLumvioDownloadsTab::PostCopy(unsigned message, const PANELVIEWMESSAGE& received)
{
    // A copy that cannot be posted is freed at once, and its references with it.
    PostWindowMessage(
        GetCWnd(), WM_PANEL_MESSAGE_COPY, message, 0, std::make_unique<PostedCopy>(received));
}

// An update posted straight to the window is tested as in OnSendPanelMessage and then posted again
// as a copy, so that both ways end in OnItemUpdated.
void CLumvioDownloadsTab::OnPostedItemUpdated(PANELVIEWMESSAGE* received)
{
    Focusable* record = received->m_pFocusable;
    if (!record || m_bClosing)
        return;
    RecursiveLockGuard change(m_csChange);
    if (HasRow(record) || IsActivityListed(record))
        PostCopy(PVNM_ITEM_UPDATED, *received);
}

// ---- GUI side ----

void CLumvioDownloadsTab::OnPanelMessageCopy(unsigned message, PANELVIEWMESSAGE* copy)
{
    if (m_bClosing)
        return;
    RecursiveLockGuard change(m_csChange);
    switch (message) {
    case PVNM_ITEM_DELETED:
        OnItemDeleted(copy);
        break;
    case PVNM_ITEM_UPDATED:
        if (!GlobalResourceCtrl::IsRavlinClosing())
            OnItemUpdated(copy);
        break;
    case PVNM_ITEM_ADDED:
        OnItemAdded(copy);
        break;
    default:
        break;
    }
    // A timer that already runs is not started again, since that would begin its interval anew and
    // a steady flow of updates could then put the merge off without end.
    const bool pending = !m_mToAdd.isEmpty() || !m_mToRemove.isEmpty() || !m_mToUpdate.isEmpty();
    if (pending && !m_pMergeTimer->isActive())
        m_pMergeTimer->start();
}

void CLumvioDownloadsTab::OnItemAdded(PANELVIEWMESSAGE* copy)
{
    Focusable* added = copy->m_pFocusable;
    if (!added)
        return;
    // An activity that comes back under a remembered GUID must be taken off the removed list
    // first, or its updates would go on being ignored.
    ForgetRemoved(added);
    // The same episode queued again after a cancellation: the cancelled row goes now; its
    // record stays registered until its own deletion is merged.
    const QString served = added->GetFieldString(ACTIVITY_SERVEDGUID, 0);
    // The search ends at the first registered record that serves the same episode, whether or not
    // its row is taken away.
    for (Focusable* shown : std::as_const(GetFocusables())) {
        if (shown->GetFieldString(ACTIVITY_SERVEDGUID, 0) != served)
            continue;
        if (shown != added && State(shown) == ACTIVITY_STATE_CANCELLED)
            m_pList->RemoveRowByKey(shown->GetGUID(), false);
        break;
    }
    if (!HasRow(added) && IsActivityListed(added) && !added->IsFocusableDeleted())
        InsertReserved(m_mToAdd, added);
}

void CLumvioDownloadsTab::OnItemUpdated(PANELVIEWMESSAGE* copy)
{
    // Sorts by the present filter: a record it shows is queued for an update, one it hides loses
    // its row. A record queued for an update without having a row does no harm, because the merge
    // passes over it.
    const auto sortOne = [this](Focusable* record) {
        if (IsActivityListed(record))
            InsertReserved(m_mToUpdate, record);
        else if (HasRow(record))
            InsertReserved(m_mToRemove, record);
    };
    if (Focusable* record = copy->m_pFocusable) {
        if (IsRemoved(record))
            return;
        record->Reserve();
        // A live record without a row is queued as an addition, which is how a download appears
        // when a change of state brings it past the filter. The merge tests the filter again
        // before it makes the row.
        if (HasRow(record) || record->IsFocusableDeleted()) {
            sortOne(record);
            if (Kind(record) == ACTIVITY_TYPE_DOWNLOAD)
                CountProgress(record);
        } else {
            InsertReserved(m_mToAdd, record);
        }
        record->Release(nullptr);
        return;
    }
    if (!copy->m_pFocusables)
        return;
    for (Focusable* record : std::as_const(*copy->m_pFocusables)) {
        if (IsRemoved(record))
            continue;
        sortOne(record);
    }
}

// Turns growing byte counts into kilobytes for the statistics. The last count taken is kept for
// each record: from 1000000 to 3048000 is a step of 2048000 bytes, which adds 2000 KB if it is
// over the step limit.
void CLumvioDownloadsTab::CountProgress(Focusable* record)
{
    const qint64 bytes = ReceivedBytes(record);
    const auto last = m_mLastByteCount.constFind(record);
    // The first count seen is only a starting point, since its bytes may stem from an earlier run.
    // A count that stands still or falls, as when a download starts over, becomes the new starting
    // point and adds nothing.
    if (last == m_mLastByteCount.constEnd() || bytes - *last <= 0) {
        m_mLastByteCount.insert(record, bytes);
        return;
    }
    const qint64 step = bytes - *last;
    // The kept count stays as it is here, so small steps add up until together they pass the
    // limit.
    if (step <= DOWNLOADS_STAT_STEP_BYTES)
        return;
    {
        RecursiveLockGuard guard(m_csStatistics);
        m_nDownloadedKB += step / 1024;
    }
    if (!m_pStatisticsTimer->isActive())
        m_pStatisticsTimer->start();
    m_mLastByteCount.insert(record, bytes);
}

void CLumvioDownloadsTab::OnItemDeleted(PANELVIEWMESSAGE* copy)
{
    const auto dropOne = [this](Focusable* record, bool withRow) {
        // The record already waits to be removed, perhaps only because the filter hides it.
        // Marking it as deleting makes the merge also bar it from late updates.
        if (m_mToRemove.contains(record)) {
            m_mDeleting.insert(record);
            return;
        }
        // Whatever was still queued for the record is dropped, so the merge cannot list it again.
        // The posted copy holds its own reference, which keeps the record alive through these
        // releases.
        DropReserved(m_mToAdd, record);
        DropReserved(m_mToUpdate, record);
        m_mLastByteCount.remove(record);
        if (withRow) {
            InsertReserved(m_mToRemove, record);
            m_mDeleting.insert(record);
        } else {
            // Without a row it gets none from late updates either, until it is added again.
            RememberRemoved(record);
        }
    };
    if (Focusable* record = copy->m_pFocusable) {
        if (HasRow(record) && IsActivityListed(record))
            dropOne(record, true);
        else if (!HasRow(record))
            dropOne(record, false);
        return;
    }
    if (!copy->m_pFocusables)
        return;
    for (Focusable* record : std::as_const(*copy->m_pFocusables)) {
        if (IsActivityListed(record))
            dropOne(record, HasRow(record));
    }
}

void CLumvioDownloadsTab::MergePendingChanges()
{
    if (m_bClosing)
        return;
    bool changed = false;
    LockPanel();
    {
        RecursiveLockGuard change(m_csChange);
        // The filter and the rows may have changed since the record was queued, so both are tested
        // again. Without the row test an activity could be listed and counted twice.
        for (Focusable* record : std::as_const(m_mToAdd)) {
            if (IsActivityListed(record) && !HasRow(record)) {
                ListActivity(record);
                changed = true;
            }
        }
        ReleaseSet(m_mToAdd);

        for (Focusable* record : std::as_const(m_mToRemove)) {
            if (IsRemoved(record))
                continue;
            UnlistActivity(record, false);
            // Only a deleted activity is remembered as removed. One that the filter took away must
            // be able to return with a later update.
            if (m_mDeleting.contains(record))
                RememberRemoved(record);
            changed = true;
        }
        ReleaseSet(m_mToRemove);
        m_mDeleting.clear();

        // Updates come last, so a record whose row has just been removed finds none and is passed
        // over. FindRow hands out a reference, which the Release at the end of the loop gives
        // back.
        for (Focusable* record : std::as_const(m_mToUpdate)) {
            if (IsRemoved(record))
                continue;
            CLumvioListItem* row = m_pList->FindRow(record->GetGUID());
            if (!row)
                continue;
            MakeOrUpdateRow(record, static_cast<CDownloadListItem*>(row));
            changed = true;
            row->Release();
        }
        ReleaseSet(m_mToUpdate);
        // All three sets are empty now; the next change that is queued starts the timer again.
        m_pMergeTimer->stop();

        if (changed)
            SetFocusedFocusable(FocusedActivity());
    }
    UnLockPanel();
    // The button request and the repaints wait until both locks are free and are left out when no
    // row changed.
    if (changed) {
        RequestButtonUpdate(0);
        update();
        m_pList->update();
    }
}

// Keeps the last RemovedActivitiesKept GUIDs, in a set for quick lookup and in a list for their
// age. Both must hold the same entries, as the list decides which one leaves the set.
void CLumvioDownloadsTab::RememberRemoved(Focusable* record)
{
    const QString guid = record->GetGUID();
    if (m_mRemoved.contains(guid))
        return;
    m_mRemoved.insert(guid);
    m_aRemovedOrder.append(guid);
    // Late updates come within moments of the removal: the oldest entries go, so that a
    // long session does not keep every activity it ever removed.
    while (m_aRemovedOrder.size() > RemovedActivitiesKept)
        m_mRemoved.remove(m_aRemovedOrder.takeFirst());
}

bool CLumvioDownloadsTab::IsRemoved(Focusable* record) const
{
    return !m_mRemoved.isEmpty() && m_mRemoved.contains(record->GetGUID());
}

void CLumvioDownloadsTab::ForgetRemoved(Focusable* record)
{
    const QString guid = record->GetGUID();
    // The list entry has to go as well: if the same GUID were removed again later, the old entry
    // would push it out of the set too early.
    if (m_mRemoved.remove(guid))
        m_aRemovedOrder.removeOne(guid);
}

// Asks for the registration with the panel, not for the row itself. A cancelled record whose row
// OnItemAdded took away therefore still counts as having one until its removal is merged.
bool CLumvioDownloadsTab::HasRow(Focusable* record) const
{
    return IsFocusableExist(record, 0) != 0;
}

// Row, count and registration belong together: UnlistActivity undoes all three, and HasRow answers
// from the registration made here.
void CLumvioDownloadsTab::ListActivity(Focusable* record)
{
    ForgetRemoved(record);
    CDownloadListItem* row = MakeOrUpdateRow(record, nullptr);
    m_pList->AddRow(row, record->GetGUID(), nullptr, false);
    if (Kind(record) == ACTIVITY_TYPE_FEED)
        ++m_nSynchRows;
    else
        ++m_nDownloadRows;
    RegisterFocusable(record, row, 0);
}

void CLumvioDownloadsTab::UnlistActivity(Focusable* record, bool keepView)
{
    if (Kind(record) == ACTIVITY_TYPE_DOWNLOAD)
        --m_nDownloadRows;
    else
        --m_nSynchRows;
    m_pList->RemoveRowByKey(record->GetGUID(), keepView);
    // The focus is given up before the registration, so that the next button snapshot does not
    // read a record the panel has let go.
    if (GetFocusedFocusable() == record)
        SetFocusedFocusable(nullptr);
    DeRegisterFocusable(record, nullptr);
}

CDownloadListItem* CLumvioDownloadsTab::MakeOrUpdateRow(Focusable* record, CDownloadListItem* row)
{
    if (GlobalResourceCtrl::IsRavlinClosing())
        return row;
    const bool existing = row != nullptr;
    if (!row)
        row = new CDownloadListItem(record);
    // The sort key is kept from before the update to see whether it changed. Only a row that was
    // already listed is moved, and only with automatic order on; a feed's old key or an unchanged
    // one leaves it in place.
    const int oldKey = row->m_nOrderKey;
    row->UpdateItemContent(1);
    if (existing && oldKey != row->m_nOrderKey && oldKey != ACTIVITY_SORTKEY_FEED
        && !m_bAutoOrderDisabled)
        m_pList->RepositionRow(row, true, false);
    return row;
}

// Decides by the filter alone whether an activity should have a row. With only
// DOWNLOADS_HIDE_PAUSED set, a paused download gives false while a queued one and a feed give
// true. A null record is not listed.
bool CLumvioDownloadsTab::IsActivityListed(Focusable* record) const
{
    if (!record)
        return false;
    const int filter = FilterSetting();
    const int kind = Kind(record);
    if (kind == ACTIVITY_TYPE_FEED)
        return !(filter & DOWNLOADS_HIDE_SYNCHS);
    if (kind == ACTIVITY_TYPE_DOWNLOAD && filter != 0) {
        if (filter & DOWNLOADS_HIDE_ALL)
            return false;
        const int state = State(record);
        if (state == ACTIVITY_STATE_PAUSED && (filter & DOWNLOADS_HIDE_PAUSED))
            return false;
        if (state == ACTIVITY_STATE_QUEUED && (filter & DOWNLOADS_HIDE_QUEUED))
            return false;
    }
    return true;
}

QList<Focusable*> CLumvioDownloadsTab::ReservedActivities()
{
    const GlobalResourceCtrl::ControllerHold controller = Activities();
    if (!controller)
        return {};
    // The lock lasts until every record of the copied list is reserved, so none can vanish in
    // between. Callers then work without it and must hand the same list to ReleaseAll.
    ResourceLock lock(controller.Get());
    QList<Focusable*> records = controller->GetFocusables();
    for (Focusable* record : std::as_const(records))
        record->Reserve();
    return records;
}

void CLumvioDownloadsTab::ReleaseAll(const QList<Focusable*>& records)
{
    for (Focusable* record : records)
        record->Release(nullptr);
}

void CLumvioDownloadsTab::ClearPanel(int full, int unused)
{
    LockPanel();
    {
        RecursiveLockGuard change(m_csChange);
        if (m_pList) {
            // The rows are found through the registered records, so they have to go before the
            // base class clears the registrations.
            for (Focusable* record : GetFocusables())
                m_pList->RemoveRowByKey(record->GetGUID(), true);
            m_pList->ClearRows();
        }
        IPanel::ClearPanel(full, unused);
        m_nDownloadRows = 0;
        m_nSynchRows = 0;
    }
    UnLockPanel();
}

int CLumvioDownloadsTab::OnFill()
{
    ClearPanel(1, 1);
    const QList<Focusable*> records = ReservedActivities();
    for (Focusable* record : records) {
        // Activities with no store behind them are left out of a fill.
        if (record->GetFieldInt(ACTIVITY_SERVEDDBID) == -1)
            continue;
        // A download cancelled before the program closed is not shown again.
        if (State(record) == ACTIVITY_STATE_CANCELLED)
            continue;
        if (!IsActivityListed(record) || HasRow(record))
            continue;
        const bool loaded = HoldLoaded(record);
        // The status text is set before ListActivity so that the new row already reads it. A
        // download that is not done becomes paused, except that the "not found" text is kept.
        if (Kind(record) == ACTIVITY_TYPE_DOWNLOAD) {
            // A finished download stays finished; anything else restored waits paused.
            if (State(record) == ACTIVITY_STATE_DONE)
                record->SetValueStr(
                    ACTIVITY_STATUSTEXT, QString::fromLatin1(DOWNLOADS_TEXT_DOWNLOADED), 1);
            else if (StatusText(record) != QLatin1String(DOWNLOADS_TEXT_NOT_FOUND))
                record->SetValueStr(
                    ACTIVITY_STATUSTEXT, QString::fromLatin1(DOWNLOADS_TEXT_PAUSED), 1);
        }
        ListActivity(record);
        if (loaded)
            record->Release(nullptr);
    }
    ReleaseAll(records);
    RequestButtonUpdate(0);
    return 0;
}

void CLumvioDownloadsTab::ShowSynchronizationRows(bool show)
{
    if (show) {
        const QList<Focusable*> records = ReservedActivities();
        // The filter is not asked here; the argument decides. Feeds that already have a row are
        // skipped, so a second call adds nothing.
        for (Focusable* record : records) {
            if (Kind(record) != ACTIVITY_TYPE_FEED || HasRow(record))
                continue;
            const bool loaded = HoldLoaded(record);
            ListActivity(record);
            if (loaded)
                record->Release(nullptr);
        }
        ReleaseAll(records);
    } else {
        // Works on its own copy of the row list, because UnlistActivity takes rows out while the
        // loop runs.
        const QList<CLumvioListItem*> rows = m_pList->GetRows();
        for (CLumvioListItem* row : rows) {
            auto* download = static_cast<CDownloadListItem*>(row);
            if (!download->m_bDownload && download->GetActivity())
                UnlistActivity(download->GetActivity(), false);
        }
    }
    QWidget* main = window();
    if (m_bShown && !(main && main->isMinimized()))
        m_pList->update();
}

// Brings the download rows in line with a changed filter; feed rows are the business of
// ShowSynchronizationRows. Cancelled downloads are not brought back, and the sort comes once at
// the end, not per row.
void CLumvioDownloadsTab::RefilterDownloadRows()
{
    const QList<Focusable*> records = ReservedActivities();
    for (Focusable* record : records) {
        if (Kind(record) != ACTIVITY_TYPE_DOWNLOAD)
            continue;
        const int database = record->GetFieldInt(ACTIVITY_SERVEDDBID);
        // A download of no store (an address the user typed) has none to lose.
        if (database != -1 && !GlobalResourceCtrl::GetPostCtrl(database)) {
            SendCommand(RC_COMMAND_REMOVE_ACTIVITY, record);
            continue;
        }
        const bool loaded = HoldLoaded(record);
        const bool listed = IsActivityListed(record);
        if (listed && !HasRow(record) && State(record) != ACTIVITY_STATE_CANCELLED)
            ListActivity(record);
        else if (!listed && HasRow(record))
            UnlistActivity(record, false);
        if (loaded)
            record->Release(nullptr);
    }
    ReleaseAll(records);
    if (!m_bAutoOrderDisabled)
        m_pList->SortRows(true, true);
}

// Counts over all activities, also those the filter hides, and keeps the result for
// OnUpdateButtons. With five downloads, two paused and one queued, m_nAll is 5 and the other two
// are neither. The result is 1 only when a count differs from the last time.
int CLumvioDownloadsTab::RecountDownloads()
{
    int paused = 0;
    int queued = 0;
    int all = 0;
    const QList<Focusable*> records = ReservedActivities();
    for (Focusable* record : records) {
        if (record->IsFocusableDeleted() || Kind(record) != ACTIVITY_TYPE_DOWNLOAD)
            continue;
        const QString status = StatusText(record);
        // The paused text must match as a whole, while the queued text may be part of a longer
        // status.
        if (status == QLatin1String(DOWNLOADS_TEXT_PAUSED))
            ++paused;
        else if (status.contains(QLatin1String(DOWNLOADS_TEXT_QUEUED)))
            ++queued;
        ++all;
    }
    ReleaseAll(records);
    if (paused == m_nPaused && queued == m_nQueued && all == m_nAll)
        return 0;
    m_nPaused = paused;
    m_nQueued = queued;
    m_nAll = all;
    return 1;
}

// Unlike RecountDownloads, this also counts records marked as deleted and leaves the kept counts
// alone.
int CLumvioDownloadsTab::CountDownloads()
{
    const QList<Focusable*> records = ReservedActivities();
    const auto count = std::count_if(records.begin(), records.end(),
        [](Focusable* record) { return Kind(record) == ACTIVITY_TYPE_DOWNLOAD; });
    ReleaseAll(records);
    return int(count);
}

int CLumvioDownloadsTab::CountPausedDownloads()
{
    const QList<Focusable*> records = ReservedActivities();
    const auto count = std::count_if(records.begin(), records.end(), [](Focusable* record) {
        return Kind(record) == ACTIVITY_TYPE_DOWNLOAD
            && StatusText(record) == QLatin1String(DOWNLOADS_TEXT_PAUSED);
    });
    ReleaseAll(records);
    return int(count);
}

void CLumvioDownloadsTab::RequestButtonUpdate(int singleOnly)
{
    // What the buttons need is copied now, so the handler of the posted message does not have to
    // touch the record, which may be gone by then. A kind of -1 stands for no focused activity.
    if (Focusable* focused = GetFocusedFocusable()) {
        m_nFocusedKind = Kind(focused);
        m_nFocusedState = State(focused);
        m_sFocusedText = StatusText(focused);
    } else {
        m_nFocusedKind = -1;
        m_nFocusedState = 0;
        m_sFocusedText.clear();
    }
    PostWindowMessage(GetCWnd(), WM_DOWNLOADS_UPDATE_BUTTONS, 0, singleOnly);
}

void CLumvioDownloadsTab::EnableButton(CRavlinXPButton* button, bool enable)
{
    // An unchanged state is left alone, which spares the button a needless change.
    if (button && button->isEnabled() != enable)
        button->setEnabled(enable);
}

void CLumvioDownloadsTab::OnUpdateButtons(int singleOnly)
{
    if (!singleOnly) {
        if (m_nDownloadRows == 0) {
            EnableButton(m_apButtons[ButtonResumeAll], false);
            EnableButton(m_apButtons[ButtonPauseAll], false);
            // Without download rows there is nothing to pause or resume, but synchronizations on
            // show can still be cancelled.
            EnableButton(m_apButtons[ButtonCancelAll], m_nSynchRows > 0);
        } else if (RecountDownloads()) {
            EnableButton(m_apButtons[ButtonResumeAll], m_nPaused > 0);
            // Pause All needs at least one download that is not paused: with four downloads and
            // three paused it is on, with all four paused and none queued it is off.
            EnableButton(m_apButtons[ButtonPauseAll], m_nQueued > 0 || m_nAll - m_nPaused > 0);
            EnableButton(m_apButtons[ButtonCancelAll], true);
        }
    }
    bool resume = false;
    bool pause = false;
    bool cancel = false;
    if (m_nFocusedKind == ACTIVITY_TYPE_DOWNLOAD) {
        // The status text is tested before the state, so a paused or queued text decides even when
        // the state says otherwise. A cancelled download leaves all three buttons off, a failed
        // one can be resumed, and any other is taken as running.
        if (m_sFocusedText == QLatin1String(DOWNLOADS_TEXT_PAUSED)) {
            resume = cancel = true;
        } else if (m_sFocusedText.contains(QLatin1String(DOWNLOADS_TEXT_QUEUED))) {
            pause = cancel = true;
        } else if (m_sFocusedText == QLatin1String(DOWNLOADS_TEXT_CANCELLED)) {
        } else if (m_nFocusedState == ACTIVITY_STATE_DONE
            || m_sFocusedText == QLatin1String(DOWNLOADS_TEXT_DOWNLOADED)) {
            // Nothing runs to pause; Cancel takes the entry away.
            cancel = true;
        } else if (m_nFocusedState == ACTIVITY_STATE_FAILED) {
            resume = cancel = true;
        } else {
            pause = cancel = true;
        }
    } else if (m_nFocusedKind != -1) {
        // A focused activity that is not a download can only be cancelled.
        cancel = true;
    }
    EnableButton(m_apButtons[ButtonResume], resume);
    EnableButton(m_apButtons[ButtonPause], pause);
    EnableButton(m_apButtons[ButtonCancel], cancel);
}
