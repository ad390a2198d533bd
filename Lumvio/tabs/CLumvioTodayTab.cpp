/*
 * Lists new posts in one group per source, with finished downloads in a group of their own, and
 * keeps a status line of new items or running checks. Notices from the controllers enter at
 * OnSendPanelMessage, cross to the GUI thread if needed, and end in ApplyNotification, which adds,
 * updates or removes single rows; SynchronizeItems rebuilds the whole list when its row count no
 * longer matches the statistics. The row, group, count and link tables describe the same rows, so
 * adding, removing and clearing must change them together. Several tables own a reference to their
 * records, and whatever takes an entry out has to release it.
 */
#include "tabs/CLumvioTodayTab.h"

#include "controller/MainResourcesCtrl.h"
#include "controls/CImageButton.h"
#include "database/RelationIds.h"
#include "framework/BackgroundWork.h"
#include "framework/FocusableLink.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "items/BinItem.h"
#include "items/ItemConstants.h"
#include "platform/GuiThread.h"
#include "posts/PostCtrl.h"
#include "tabs/CLumvioListCtrl.h"
#include "tabs/CTodayEntryItem.h"
#include "tabs/CTodayGroupItem.h"
#include "tabs/PanelNotice.h"
#include "tabs/SubscriptionsConstants.h"
#include "tabs/TabsConstants.h"
#include "utilities/LumtekDateTime.h"

#include <QTimer>

#include <atomic>

namespace {

// The static entry points read this and do nothing while no tab exists.
std::atomic<CLumvioTodayTab*> s_pTodayTab { nullptr };

constexpr int ListId = 10002;
constexpr int CheckTimerMs = 500;
constexpr const char* DownloadsKey = "Downloads";
constexpr const char* DownloadsTitle = "Finished Downloads";
constexpr const char* EmptyText = "No new item to list";
constexpr int StatisticPosts = 1;
constexpr int StatisticAudios = 2;
constexpr int StatisticVideos = 3;
constexpr int DownloadStatisticChecks = 2;
constexpr int DownloadStatisticQueuedChecks = 4;
constexpr int StatusHighlightedOut = FOCUSABLE_STATUS_DOWNLOADED;

// Filters notices before a record list is built or anything is posted, so messages the tab has no
// use for cost no trip between threads.
bool IsTodayNotice(unsigned message)
{
    switch (message) {
    case PVNM_FILL:
    case PVNM_REFRESH:
    case PVNM_NODE_DELETED:
    case PVNM_NODE_ADDED:
    case PVNM_ITEM_DELETED:
    case PVNM_ITEM_UPDATED:
    case PVNM_ITEM_ADDED:
        return true;
    default:
        return false;
    }
}

bool HasEnclosure(Focusable* record)
{
    return !record->GetFieldString(PODCAST_ENCLOSURE, 0).isEmpty();
}

// A subscription that can hold new items: channels, virtual channels, bulk channels,
// word watchdogs and the user's own folders.
bool IsNewsSource(Focusable* record)
{
    auto* node = dynamic_cast<TreeItem*>(record);
    if (!node || !record->IsTreeItemFocusable())
        return false;
    const int type = node->GetTreeItemType();
    if (type == TREETYPE_BIN)
        return !MainResourcesCtrl::IsBuildInBin(record->GetFocusableID());
    return type == TREETYPE_CHANNEL || type == TREETYPE_VIRTUAL_CHANNEL
        || type == TREETYPE_BULK_CHANNEL || type == TREETYPE_WATCHDOG;
}

// The hold lasts for the read; a controller that is not there counts as 0.
int Statistic(int controllerID, int key)
{
    const GlobalResourceCtrl::ControllerHold controller(controllerID);
    return controller ? controller->GetIntStatistic(key) : 0;
}

} // namespace

CLumvioTodayTab::CLumvioTodayTab(QWidget* parent)
    : QWidget(parent)
{
    s_pTodayTab = this;
    setObjectName(QString::number(IDW_TODAY_TAB));
    setMouseTracking(true);
    // The panel id and the posting set-up come before RegisterPanel below, since notices can
    // arrive from then on.
    SetIPanelID(PANELID_TODAY);
    PostFromOtherThreads();
    m_bPaneShown = Preferences::GetCurrentPreferencesIntValue(Setting::PlayerHeight) > 0;
    m_nPerSourceLimit
        = Preferences::GetCurrentPreferencesIntValue(Setting::HTMaxPostCountForEachFeed);

    m_pList = new CLumvioListCtrl(this);
    m_pList->setObjectName(QString::number(ListId));
    m_pList->m_bNotifyParent = true;
    m_pList->m_bSelectOnHover = true;
    m_pList->m_bSingleExpansion = true;
    m_pList->m_nSortOrder = LUMLIST_ORDER_DESCENDING;
    m_pList->m_nSortKey = LUMLIST_SORTKEY_DATE;
    m_pList->m_sEmptyText = QLatin1String(EmptyText);
    // A negative setting becomes 0 before the conversion to unsigned, which would otherwise turn
    // it into a huge delay.
    const int readDelay
        = Preferences::GetCurrentPreferencesIntValue(Setting::HTAutoMarkAsReadTimer);
    m_pList->SetTooltipReadDelay(unsigned(readDelay > 0 ? readDelay : 0));
    m_bRemoveReadItems
        = Preferences::GetCurrentPreferencesBoolValue(Setting::HTRemoveReadItemsImmediately);

    m_pMenuButton = new CImageButton;
    m_pMenuButton->Create(QString(), QRect(), this, IDC_TODAY_MENU_BUTTON);
    m_pMenuButton->SetButtonColors(
        RGBRef(219, 219, 219), RGBRef(187, 206, 245), RGBRef(109, 145, 219), RGBRef(146, 174, 232));
    m_pMenuButton->SetImageButtonContent(
        &CTodayGroupItem::CaptionButtonImages(), QSize(16, 16), 18, 19, -1);
    m_pMenuButton->show();
    // Focus given to the tab, as the tab switcher does, goes to the list.
    setFocusProxy(m_pList);

    // Needs the list to exist, because the first fill adds its rows straight into it.
    UpdatePanel();
    LoadColours();
    if (MainResourcesCtrl::GetInstance())
        GlobalResourceCtrl::RegisterPanel(this, RCID_SUBSCRIPTIONS, 1);
    m_pCheckTimer = new QTimer(this);
    m_pCheckTimer->setInterval(CheckTimerMs);
    connect(m_pCheckTimer, &QTimer::timeout, this, [this] { OnCheckTimer(); });
    // The count is read while checks are queued or run: from a change of the background
    // work (and once now, for checks queued before the tab) until it is back at 0.
    connect(BackgroundWork::Instance(), &BackgroundWork::WorkChanged, this, [this] {
        // Starting a running QTimer begins its interval again, so a stream of changes less than
        // 500 ms apart would keep it from ever firing.
        if (!m_pCheckTimer->isActive())
            m_pCheckTimer->start();
    });
    m_pCheckTimer->start();
    CMainFrame::SetTodayTab(this);
}

CLumvioTodayTab::~CLumvioTodayTab()
{
    // Other threads stop posting first, before the tables and widgets that their notices would
    // reach are taken down.
    StopPostingFromOtherThreads();
    // A failed exchange writes the current pointer into its first argument, so a local copy is
    // passed; the shared pointer is cleared only if it still names this tab.
    CLumvioTodayTab* self = this;
    s_pTodayTab.compare_exchange_strong(self, nullptr);
    CMainFrame::SetTodayTab(nullptr);
    if (CPopupNotifierWnd* notifier = CPopupNotifierWnd::GetNotifier();
        notifier && notifier->GetContent() == this)
        notifier->SetContent(nullptr);
    LockPanel();
    // Unregisters the tab and returns its record references while the list still exists, hence
    // ahead of the deletes below.
    ClearPanel(1, 1);
    UnLockPanel();
    delete m_pMenuButton;
    delete m_pList;
}

CLumvioTodayTab* CLumvioTodayTab::GetTodayTab()
{
    return s_pTodayTab;
}

bool CLumvioTodayTab::IsNotifierShowing()
{
    CPopupNotifierWnd* notifier = CPopupNotifierWnd::GetNotifier();
    return notifier && notifier->IsShowing();
}

// Column mode refills the list if needed, and Player and Deskbar empty it. The 0 passed to
// ClearPanel keeps the controller registrations and the held finished downloads, so a return to
// Column mode can list them again. Other modes leave the rows alone.
void CLumvioTodayTab::OnViewModeChanged(int mode, int)
{
    CLumvioTodayTab* tab = s_pTodayTab;
    if (!tab)
        return;
    tab->LockPanel();
    if (mode == VIEWMODE_COLUMN)
        tab->SynchronizeItems();
    else if (mode == VIEWMODE_PLAYER || mode == VIEWMODE_DESKBAR)
        tab->ClearPanel(1, 0);
    tab->UnLockPanel();
}

void CLumvioTodayTab::ClearTodayPanel()
{
    if (CLumvioTodayTab* tab = s_pTodayTab)
        tab->ClearContent();
}

void CLumvioTodayTab::ResetScrollPosition()
{
    if (m_pList)
        m_pList->SetScrollPosition(0);
}

void CLumvioTodayTab::ResetListToTop()
{
    if (m_pList)
        m_pList->ExpandFirstRow();
}

void CLumvioTodayTab::ClearContent()
{
    LockPanel();
    ClearPanel(1, 0);
    UnLockPanel();
}

CTodayGroupItem* CLumvioTodayTab::GetSourceGroup(int controllerID) const
{
    return m_mSourceGroups.value(controllerID, nullptr);
}

void CLumvioTodayTab::RepaintList()
{
    if (m_pList)
        m_pList->update();
}

// Joins store and GUID, so controller 12 and GUID "abc" give "12:abc", and the same GUID in two
// stores makes two rows.
QString CLumvioTodayTab::RowKey(Focusable* record) const
{
    return QStringLiteral("%1:%2")
        .arg(record->GetOriginedResourceControllerID())
        .arg(record->GetGUID());
}

// --- Notifications ---

LRESULT CLumvioTodayTab::OnSendPanelMessage(unsigned message, WPARAM, LPARAM lParam)
{
    if (!IsTodayNotice(message))
        return 0;
    const auto* note = reinterpret_cast<const PANELVIEWMESSAGE*>(lParam);
    // A notice without a body carries -1, which matches no store.
    const int controllerID = note ? note->m_nResourceCtrlID : -1;
    QList<Focusable*> records = PanelNotice::RecordsOf(note);
    // On the GUI thread the rows have changed by the time this returns; from another thread the
    // change happens later, when event() takes the posted message.
    if (IsGuiThread()) {
        LockPanel();
        ApplyNotification(message, controllerID, records);
        UnLockPanel();
        return 0;
    }
    // The rows are the GUI thread's; the records go along reserved.
    PostWindowMessage(this, WM_TODAY_NOTICE, message, controllerID,
        std::make_unique<PanelNotice>(records, GetPostedNotices()));
    return 0;
}

// Both callers lock the panel around this. Deletions pass cascade 0, so rows of links to the
// record stay, while removal of an item that has been read takes its links' rows along.
void CLumvioTodayTab::ApplyNotification(
    unsigned message, int controllerID, const QList<Focusable*>& records)
{
    switch (message) {
    case PVNM_FILL:
        OnFill(controllerID);
        return;
    case PVNM_REFRESH:
        UpdateStatusText();
        return;
    case PVNM_NODE_DELETED:
        for (Focusable* record : records)
            OnNodeDeleted(record);
        return;
    case PVNM_NODE_ADDED:
        for (Focusable* record : records)
            OnNodeAdded(record);
        return;
    case PVNM_ITEM_DELETED:
        for (Focusable* record : records)
            RemoveTodayItem(record, 0);
        UpdateStatusText();
        RepaintList();
        return;
    case PVNM_ITEM_UPDATED:
        for (Focusable* record : records) {
            if (m_bRemoveReadItems && (record->GetFocusableStatus() & FOCUSABLE_STATUS_READ))
                RemoveTodayItem(record, 1);
            else
                UpdateTodayItem(record);
        }
        UpdateStatusText();
        return;
    case PVNM_ITEM_ADDED: {
        // New posts of a plain folder's store show only through the highlights.
        const GlobalResourceCtrl::ControllerHold held(controllerID);
        auto* store = dynamic_cast<PostCtrl*>(held.Get());
        if (store && store->GetResourceControllerType() == RCTYPE_POST_STORE && store->m_pOwnerItem
            && store->m_pOwnerItem->GetTreeItemType() == TREETYPE_BIN)
            return;
        AddTodayItems(records, 0);
        UpdateStatusText();
        RepaintList();
        return;
    }
    default:
        return;
    }
}

bool CLumvioTodayTab::event(QEvent* event)
{
    // Ordinary Qt events go to the base class; a posted thread message ends here and is reported
    // as handled even when no case matches it.
    if (event->type() != ThreadMessageEvent::EventType())
        return QWidget::event(event);
    auto* posted = static_cast<ThreadMessageEvent*>(event);
    switch (posted->message()) {
    case WM_TODAY_NOTICE: {
        // Ownership moves to this scope, which keeps the notice and its records until the rows
        // have been changed.
        const std::unique_ptr<MessageRecord> record = posted->TakeRecord();
        auto* notice = dynamic_cast<PanelNotice*>(record.get());
        LockPanel();
        ApplyNotification(unsigned(posted->wParam()), int(posted->lParam()),
            notice ? notice->m_aRecords : QList<Focusable*>());
        UnLockPanel();
        return true;
    }
    case WM_LUMLIST_CONTEXTMENU: {
        const auto* point = reinterpret_cast<const QPoint*>(posted->wParam());
        OnContextMenu(point ? *point : QPoint(), reinterpret_cast<Focusable*>(posted->lParam()));
        return true;
    }
    case IDC_TODAY_MENU_BUTTON:
        ShowPanelMenu(m_rcMenuButton.bottomRight());
        return true;
    case WM_COMMAND: {
        // The command id is the low 16 bits: 0x10005 gives 5.
        const int id = int(posted->wParam() & 0xFFFF);
        if (id >= IDM_TODAY_FIRST && id <= IDM_TODAY_LAST)
            OnPanelCommand(id);
        else if (id >= GUI_COMMAND_FIRST && id <= GUI_COMMAND_LAST)
            OnGUICommand(id);
        return true;
    }
    default:
        return true;
    }
}

// Registers the tab with the post store of each subscription, once per registration period: the
// flag is reset when ClearPanel unregisters.
void CLumvioTodayTab::OnFill(int controllerID)
{
    if (m_bStoresRegistered || controllerID != RCID_SUBSCRIPTIONS)
        return;
    const GlobalResourceCtrl::ControllerHold subscriptions(RCID_SUBSCRIPTIONS);
    // Leaving before the flag is set lets a later fill try again.
    if (!subscriptions)
        return;
    m_bStoresRegistered = 1;
    QList<Focusable*> records;
    subscriptions->GetFocusables_wFilter(&records, nullptr);
    for (Focusable* record : std::as_const(records)) {
        auto* node = dynamic_cast<TreeItem*>(record);
        if (node && !MainResourcesCtrl::IsBuildInBin(record->GetFocusableID())) {
            if (PostCtrl* store = node->GetPostCtrl(0)) {
                if (store->GetResourceControllerID() >= 0)
                    GlobalResourceCtrl::RegisterPanel(this, store->GetResourceControllerID(), 0);
            }
        }
        // Each record from the controller's list is given back, whether or not its store was
        // registered.
        record->Release(nullptr);
    }
}

void CLumvioTodayTab::OnNodeDeleted(Focusable* record)
{
    if (!record || record->GetFocusableRelation() != RELATION_TREEITEM || !IsNewsSource(record))
        return;
    auto* node = static_cast<TreeItem*>(record);
    const int storeID = node->GetPostCtrlID();
    // The node's rows go by the tab's own tables: its store may be gone already.
    QList<Focusable*> shown;
    for (auto it = m_mRows.cbegin(); it != m_mRows.cend(); ++it) {
        if (storeID >= 0 && it.key()->GetOriginedResourceControllerID() == storeID)
            shown.append(it.key());
    }
    // The rows are collected first and removed here, because RemoveTodayItem takes entries out of
    // m_mRows and would upset the loop above.
    for (Focusable* post : std::as_const(shown))
        RemoveTodayItem(post, 0);
    if (storeID >= 0)
        GlobalResourceCtrl::DeRegisterPanel(this, storeID);
    UpdateStatusText();
    RepaintList();
}

void CLumvioTodayTab::OnNodeAdded(Focusable* record)
{
    // A null record or one that is no TreeItem fails this test, which is what allows the
    // static_cast below.
    if (!IsNewsSource(record))
        return;
    PostCtrl* store = static_cast<TreeItem*>(record)->GetPostCtrl(0);
    if (store && store->GetResourceControllerID() >= 0)
        GlobalResourceCtrl::RegisterPanel(this, store->GetResourceControllerID(), 0);
}

// --- Items ---

int CLumvioTodayTab::IsItemAccepted(Focusable* record)
{
    // 64 bits: the dialog lets the hours go where minutes overflow an int.
    const qint64 hours
        = Preferences::GetCurrentPreferencesIntValue(Setting::HTShowPostNoEarlierThan);
    // A limit of 0 or less turns the age test off.
    if (hours > 0) {
        const qint64 ago
            = LumtekDateTime::GetAgoMinute_COleDateTime(record->GetPublicationDateTime());
        // With a limit of 24 hours, a post 1440 minutes old is still accepted and one of 1441
        // minutes is not.
        if (ago > hours * 60)
            return 0;
    }
    if (Preferences::GetCurrentPreferencesBoolValue(Setting::HTShowOnlyEpisodes)
        && !HasEnclosure(record))
        return 0;
    return 1;
}

// The controller id is written even when null is returned, so a caller can use it without a
// source.
BinItem* CLumvioTodayTab::SourceOf(Focusable* record, int* controllerID)
{
    *controllerID = record->GetOriginedResourceControllerID();
    const GlobalResourceCtrl::ControllerHold held(*controllerID);
    auto* store = dynamic_cast<PostCtrl*>(held.Get());
    return store ? store->m_pOwnerItem : nullptr;
}

void CLumvioTodayTab::RequestNotifier()
{
    // Counted even while there is no notifier to show.
    ++m_nNotifierRequests;
    CPopupNotifierWnd* notifier = CPopupNotifierWnd::GetNotifier();
    if (!notifier)
        return;
    // The notifier is made after the tabs: the tab offers itself when it first asks.
    if (notifier->GetContent() != this)
        notifier->SetContent(this);
    notifier->ShowNotifier(0);
}

void CLumvioTodayTab::AddTodayItem(Focusable* record, int quiet)
{
    AddTodayItems({ record }, quiet);
}

void CLumvioTodayTab::AddTodayItems(const QList<Focusable*>& records, int quiet)
{
    // A refresh hands over a channel's new posts in one batch: sorted, counted and cut per
    // post, a group of n new posts cost n sorts and the notifier n requests.
    QList<int> sources;
    QList<Focusable*> added;
    for (Focusable* record : records) {
        // Each record gets its row first; its source is noted once, so sorting and trimming run
        // once per source rather than once per post.
        const int controllerID = AddTodayRow(record);
        if (controllerID < 0)
            continue;
        added.append(record);
        if (!sources.contains(controllerID))
            sources.append(controllerID);
    }
    for (const int controllerID : std::as_const(sources)) {
        CTodayGroupItem* group = m_mSourceGroups.value(controllerID, nullptr);
        if (!group)
            continue;
        // The trimming below takes the last child for the oldest, so the sort has to come first.
        m_pList->SortChildRows(group, LUMLIST_SORTKEY_DATE, false);
        group->UpdateItemContent(0);
        // The source keeps its newest rows up to the limit.
        while (group && m_nPerSourceLimit > 0
            && m_mSourceCounts.value(controllerID) > m_nPerSourceLimit
            && group->m_aChildren.size() > m_nPerSourceLimit) {
            // With a limit of 5 and 7 rows, two are removed. A removal that fails ends the loop,
            // which would otherwise pick the same row for ever.
            auto* oldest = dynamic_cast<CTodayEntryItem*>(group->m_aChildren.last());
            if (!oldest || !oldest->GetRecord() || !RemoveTodayItem(oldest->GetRecord(), 0))
                break;
            // Looked up again because RemoveTodayItem drops a group together with its last row.
            group = m_mSourceGroups.value(controllerID, nullptr);
        }
    }
    if (added.isEmpty())
        return;
    // One request serves the whole batch; refills pass quiet, and sleep mode holds the notifier
    // back.
    if (!quiet && !m_bSleepMode)
        RequestNotifier();
    // A link that kept its row follows its target's changes.
    for (Focusable* record : std::as_const(added)) {
        // Trimming may have removed a row added above, and such a link is not tracked.
        if (!m_mRows.contains(record) || record->GetFocusableRelation() != RELATION_LINK)
            continue;
        auto* link = dynamic_cast<FocusableLink*>(record);
        if (Focusable* target = link ? link->GetLinkedFocusable() : nullptr) {
            // The link table owns this reference until the target's row is removed or the panel is
            // cleared.
            record->Reserve();
            m_mLinks[target].append(record);
        }
    }
}

// Returns the id of the store whose group got the row, or -1 when the record was turned down.
// Sorting, the limit per source and the notifier are left to AddTodayItems, so a direct call would
// leave the group unsorted.
int CLumvioTodayTab::AddTodayRow(Focusable* record)
{
    if (!record || record->GetFocusableRelation() == RELATION_OUTLINE || !IsItemAccepted(record)
        || record->IsFocusableDeleted())
        return -1;
    // A record already shown (a highlight and its notification both) keeps its one row.
    if (m_mRows.contains(record))
        return -1;
    int controllerID = -1;
    BinItem* bin = SourceOf(record, &controllerID);
    if (!bin || MainResourcesCtrl::IsBuildInBin(bin->GetFocusableID()))
        return -1;
    const QString key = RowKey(record);
    // The test above compares record objects, this one the key, so a second object for the same
    // post gets no second row. FindRow's result carries a reference that has to be released.
    if (CLumvioListItem* existing = m_pList->FindRow(key)) {
        existing->Release();
        return -1;
    }
    // Counted once all checks have passed; RemoveTodayItem relies on this number to know when the
    // group is empty.
    m_mSourceCounts[controllerID] += 1;
    CTodayGroupItem* group = m_mSourceGroups.value(controllerID, nullptr);
    if (!group) {
        group = new CTodayGroupItem(bin);
        m_mSourceGroups.insert(controllerID, group);
        m_pList->AddRow(group, bin->GetGUID(), nullptr, false);
    }
    // The enclosure field and the new row are read while the record is loaded. Release is owed
    // only if one of the two calls succeeded, which is what held records.
    const bool held = record->IsFullyLoaded(1) || record->LoadFocusable(nullptr, 1);
    if (HasEnclosure(record))
        ++m_nMediaCount;
    auto* row = new CTodayEntryItem(record);
    m_pList->AddRow(row, key, group, false);
    m_pList->RegisterFocusable(record, row, 0);
    m_mRows.insert(record, row);
    if (held)
        record->Release(nullptr);
    ++m_nRowCount;
    return controllerID;
}

// Undoes what AddTodayRow or AddFinishedDownload did for the record and returns 1, or 0 if it had
// no row or the list did not remove it. Failure leaves the tables as they were. With cascade set,
// rows of links to the record go too.
int CLumvioTodayTab::RemoveTodayItem(Focusable* record, int cascade)
{
    CTodayEntryItem* row = record ? m_mRows.value(record, nullptr) : nullptr;
    if (!row)
        return 0;
    const QString guid = record->GetGUID();
    // Comparing the row as well as the GUID tells a finished download from a row in a source group
    // that shares its GUID.
    const bool finished = m_mFinishedRows.value(guid, nullptr) == row;
    // Kept across the removal: the list's panel may hold the last reference.
    record->Reserve();
    if (!m_pList->RemoveRowByKey(RowKey(record), false)) {
        record->Release(nullptr);
        return 0;
    }
    m_pList->DeRegisterFocusable(record, row);
    // Gives back the reference that let the finished download survive a refill, so
    // SynchronizeItems will not bring it back.
    if (m_aHeldFinished.removeOne(record))
        record->Release(nullptr);
    if (finished) {
        if (Focusable* kept = m_mFinishedRecords.take(row))
            kept->Release(nullptr);
        m_mFinishedRows.remove(guid);
        // The last finished row takes its group along, and the cleared pointer makes
        // AddFinishedDownload create a new one next time.
        if (--m_nFinishedCount <= 0) {
            m_nFinishedCount = 0;
            if (m_pDownloadsGroup)
                m_pList->RemoveRow(m_pDownloadsGroup, false);
            m_pDownloadsGroup = nullptr;
        } else if (m_pDownloadsGroup) {
            m_pDownloadsGroup->SetTitle(QLatin1String(DownloadsTitle));
            m_pDownloadsGroup->SetCount(m_nFinishedCount);
        }
    }
    if (HasEnclosure(record))
        m_nMediaCount = qMax(0, m_nMediaCount - 1);
    int controllerID = -1;
    if (SourceOf(record, &controllerID)) {
        // Finished rows were never part of a source's count, or had left it when they moved, so
        // they must not lower it.
        if (!finished) {
            // At a count of 1 the group and its count both go; at 3 the count becomes 2 and the
            // group is redrawn.
            if (m_mSourceCounts.value(controllerID) <= 1) {
                if (CTodayGroupItem* group = m_mSourceGroups.take(controllerID))
                    m_pList->RemoveRow(group, false);
                m_mSourceCounts.remove(controllerID);
            } else {
                m_mSourceCounts[controllerID] -= 1;
                if (CTodayGroupItem* group = m_mSourceGroups.value(controllerID, nullptr))
                    group->UpdateItemContent(1);
            }
        }
        --m_nRowCount;
    }
    m_mRows.remove(record);
    if (record->GetFocusableRelation() != RELATION_LINK && m_mLinks.contains(record)) {
        // Taken out of the table before the loop, so the recursive removal cannot change the list
        // being walked. Each link's reference is released whether or not its row goes.
        const QList<Focusable*> links = m_mLinks.take(record);
        for (Focusable* link : links) {
            if (cascade)
                RemoveTodayItem(link, 0);
            link->Release(nullptr);
        }
    }
    // Balances the Reserve at the start; the record may be gone after this, so nothing may use it
    // below.
    record->Release(nullptr);
    return 1;
}

// A record without a row still passes through here, because it may have just finished downloading
// or may be the target of links that are shown.
void CLumvioTodayTab::UpdateTodayItem(Focusable* record)
{
    if (CTodayEntryItem* row = m_mRows.value(record, nullptr)) {
        row->UpdateItemContent(1);
        if (CLumvioListItem* parent = row->GetParentRow())
            parent->UpdateItemContent(1);
    }
    if (record->GetFocusableStatus() & StatusHighlightedOut)
        AddFinishedDownload(record, 0);
    if (record->GetFocusableRelation() != RELATION_LINK) {
        // If the record has just moved out of its source group, the cascade has already removed
        // its links and this list is empty.
        const QList<Focusable*> links = m_mLinks.value(record);
        for (Focusable* link : links)
            UpdateTodayItem(link);
    }
}

// Moves a record into the finished group, or adds it there. A normal call requires a saved file
// that starts with "0:", asks for the notifier and adds the record to the held list. A forced
// call, used by the refill, skips all three, as its caller has already put the record back on that
// list.
void CLumvioTodayTab::AddFinishedDownload(Focusable* record, int forced)
{
    if (!forced && !record->GetFieldString(PODCAST_SAVEDFILE, 0).startsWith(QLatin1String("0:")))
        return;
    if (!m_pDownloadsGroup) {
        m_pDownloadsGroup = new CTodayGroupItem(nullptr);
        m_pList->AddRow(m_pDownloadsGroup, QLatin1String(DownloadsKey), nullptr, false);
    }
    const QString guid = record->GetGUID();
    if (m_mFinishedRows.contains(guid))
        return;
    // The old row goes first: a record has one entry in m_mRows, and both rows would use the same
    // key.
    if (m_mRows.contains(record))
        RemoveTodayItem(record, 1);
    if (HasEnclosure(record))
        ++m_nMediaCount;
    ++m_nFinishedCount;
    ++m_nRowCount;
    if (!forced && !m_bSleepMode)
        RequestNotifier();
    m_pDownloadsGroup->SetTitle(QLatin1String(DownloadsTitle));
    m_pDownloadsGroup->SetCount(m_nFinishedCount);
    auto* row = new CTodayEntryItem(record);
    m_mFinishedRows.insert(guid, row);
    // This reference belongs to the row and ends with it. The one taken further down belongs to
    // m_aHeldFinished, which outlives the rows when the panel is cleared without unregistering.
    record->Reserve();
    m_mFinishedRecords.insert(row, record);
    m_pList->AddRow(row, RowKey(record), m_pDownloadsGroup, false);
    RepaintList();
    m_mRows.insert(record, row);
    m_pList->RegisterFocusable(record, row, 0);
    if (!forced) {
        record->Reserve();
        m_aHeldFinished.append(record);
    }
}

// Rebuilds the list only if it is out of step, so repeated calls are cheap. The caller locks the
// panel.
void CLumvioTodayTab::SynchronizeItems()
{
    MainResourcesCtrl* subscriptions = MainResourcesCtrl::GetInstance();
    if (!subscriptions)
        return;
    // One row is expected per new item and per held download: 3 audios, 1 video, 6 posts and 2
    // held downloads make 12.
    const int expected = subscriptions->GetIntStatistic(StatisticAudios)
        + subscriptions->GetIntStatistic(StatisticVideos)
        + subscriptions->GetIntStatistic(StatisticPosts) + int(m_aHeldFinished.size());
    bool deleted = false;
    for (auto it = m_mRows.cbegin(); it != m_mRows.cend() && !deleted; ++it)
        deleted = it.key()->IsFocusableDeleted();
    if (m_mRows.size() == expected && !deleted)
        return;
    // Without unregistering, the held downloads survive for the loop at the end.
    ClearPanel(1, 0);
    QList<Focusable*> records;
    subscriptions->GetFocusables_wFilter(&records, nullptr);
    for (Focusable* record : std::as_const(records)) {
        auto* bin = dynamic_cast<BinItem*>(record);
        if (bin && bin->GetNewlyInsertedUnreadPostCount() > 0) {
            QList<Focusable*> posts;
            // Read only: the posts stay new, so that the next refill (a restore, a switch
            // back to Column mode) lists them again.
            bin->GetPostsInHighlights(&posts, 0);
            // Added quietly, since a refill shows items again rather than announcing them.
            AddTodayItems(posts, 1);
            for (Focusable* post : std::as_const(posts))
                post->Release(nullptr);
        }
        record->Release(nullptr);
    }
    // The member is emptied before the loop, which appends the records that stay to it.
    const QList<Focusable*> held = std::exchange(m_aHeldFinished, {});
    for (Focusable* record : held) {
        if (!record || record->IsFocusableDeleted()) {
            if (record)
                record->Release(nullptr);
            continue;
        }
        // An unread record goes back on the held list with the reference it already had; forced
        // keeps AddFinishedDownload from taking another. A record that has been read is let go.
        if (record->GetFocusableStatus() & FOCUSABLE_STATUS_UNREAD) {
            m_aHeldFinished.append(record);
            AddFinishedDownload(record, 1);
        } else {
            record->Release(nullptr);
        }
    }
    UpdateStatusText();
    RepaintList();
}

// Empties the rows and tables and returns the references they own. With unregister 0 the
// registrations and held downloads remain for a later refill; with 1 they go as well, as when the
// tab is destroyed.
void CLumvioTodayTab::ClearPanel(int resetFocus, int unregister)
{
    if (unregister) {
        // Registrations end before the tables are emptied.
        GlobalResourceCtrl::DeRegisterPanel(this, -1);
        for (Focusable* record : std::as_const(m_aHeldFinished))
            record->Release(nullptr);
        m_aHeldFinished.clear();
    }
    for (Focusable* record : std::as_const(m_mFinishedRecords))
        record->Release(nullptr);
    m_mFinishedRecords.clear();
    if (m_pList) {
        m_pList->ClearPanel(resetFocus, unregister);
        m_pList->ClearRows();
    }
    m_mSourceGroups.clear();
    m_mSourceCounts.clear();
    m_mFinishedRows.clear();
    m_mRows.clear();
    m_nMediaCount = m_nFinishedCount = m_nRowCount = 0;
    // The list has just dropped its rows, this group among them, so the pointer must not outlive
    // them.
    m_pDownloadsGroup = nullptr;
    for (const QList<Focusable*>& links : std::as_const(m_mLinks)) {
        for (Focusable* link : links)
            link->Release(nullptr);
    }
    m_mLinks.clear();
    if (unregister)
        m_bStoresRegistered = 0;
    IPanel::ClearPanel(resetFocus, unregister);
}

void CLumvioTodayTab::UpdatePanel()
{
    // Set before the refill, so new rows start with the current choice; the repaint at the end
    // covers rows that were kept.
    CTodayEntryItem::SetActionButtons(
        Preferences::GetCurrentPreferencesIntValue(Setting::ButtonsAtHover));
    LockPanel();
    SynchronizeItems();
    UnLockPanel();
    // The rows draw the action buttons as now set.
    RepaintList();
}

// Running checks take precedence over the counts of new items. With 2 audios, no video and 1 post
// the text is "New : 2 audios, 1 post"; with nothing new it is empty.
void CLumvioTodayTab::UpdateStatusText()
{
    QString text;
    if (m_nCheckingCount == 1) {
        text = QStringLiteral("Checking 1 subscription");
    } else if (m_nCheckingCount > 1) {
        text = QStringLiteral("Checking %1 subscriptions").arg(m_nCheckingCount);
    } else if (MainResourcesCtrl::GetInstance()) {
        const int audios = Statistic(RCID_SUBSCRIPTIONS, StatisticAudios);
        const int videos = Statistic(RCID_SUBSCRIPTIONS, StatisticVideos);
        const int posts = Statistic(RCID_SUBSCRIPTIONS, StatisticPosts);
        if (audios + videos + posts >= 1) {
            QStringList parts;
            // A count of 0 adds no part, so the joined text has no stray commas.
            const auto part = [&parts](int count, const char* one, const char* many) {
                if (count == 1)
                    parts.append(QLatin1String(one));
                else if (count > 1)
                    parts.append(QString::fromLatin1(many).arg(count));
            };
            part(audios, "1 audio", "%1 audios");
            part(videos, "1 video", "%1 videos");
            part(posts, "1 post", "%1 posts");
            text = QStringLiteral("New : ") + parts.join(QStringLiteral(", "));
        }
    }
    // An unchanged text causes no repaint.
    if (text == m_sStatusText)
        return;
    m_sStatusText = text;
    update(m_rcHeader);
}

void CLumvioTodayTab::OnCheckTimer()
{
    // The two figures are added: 2 and 3 show as "Checking 5 subscriptions".
    const int checking = Statistic(RCID_DOWNLOADS, DownloadStatisticChecks)
        + Statistic(RCID_DOWNLOADS, DownloadStatisticQueuedChecks);
    // Stopping does not end the method: the change to 0 must still reach the status text. The next
    // WorkChanged starts the timer again.
    if (checking == 0)
        m_pCheckTimer->stop();
    // Without the downloads controller the 0 read above means nothing, so the last count stays.
    if (!GlobalResourceCtrl::ControllerHold(RCID_DOWNLOADS) || checking == m_nCheckingCount)
        return;
    m_nCheckingCount = checking;
    UpdateStatusText();
}
