/*
 * Shows the subscription tree and keeps its rows in step with the records of two controllers.
 * Notifications enter through OnSendPanelMessage; on the GUI thread they are applied at once, from
 * other threads they are posted and unpacked in event(), and both ways end in ApplyNotification
 * with the panel locked. That fills the tree or adds, updates and deletes rows, which are found by
 * record or GUID. In the other direction, window messages about selection, expansion, clicks and
 * commands arrive in OnWindowMessage, and a selection goes on to the child panel through
 * UpdateChildPanel.
 */
#include "tabs/SubscriptionsTreeListCtrl.h"

#include "controller/ControllerCommands.h"
#include "controller/MainResourcesCtrl.h"
#include "controller/MakerService.h"
#include "controls/RowItem.h"
#include "database/RelationIds.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "items/BinItem.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "posts/PostCtrl.h"
#include "resources/LumvioSkin.h"
#include "shell/CDragDropManager.h"
#include "shell/LumvioFrameManager.h"
#include "tabs/CLumvioEpisodeListCtrl.h"
#include "tabs/EpisodeListConstants.h"
#include "tabs/PanelNotice.h"
#include "tabs/SubscriptionsConstants.h"
#include "tabs/TabsConstants.h"

#include <QKeyEvent>
#include <QSet>
#include <QTimer>

#include <atomic>

namespace {

// Set by the constructor and cleared by the destructor. It is atomic, so it can be read while
// another thread changes it.
std::atomic<SubscriptionsTreeListCtrl*> s_pTree { nullptr };
SubscriptionsTreeListCtrl::ViewModeSource s_pViewModeSource
    = &LumvioFrameManager::GetCurrentViewMode;

constexpr unsigned TreeStyle = TLS_NO_DBLCLK_EXPAND | TLS_NO_HEADER | TLS_NO_SORT_SHADE;
constexpr int TreeColumnFormat = 0x100;
constexpr unsigned TreeImageBitmap = 5003;
constexpr int TreeImageWidth = 16;

// Has to name the same messages as the switch in ApplyNotification; one missing here is dropped
// before it gets there.
bool IsTreeNotice(unsigned message)
{
    return message == PVNM_FILL || message == PVNM_NODE_DELETED || message == PVNM_NODE_ADDED
        || message == PVNM_NODE_UPDATED;
}

TreeItem* AsNode(Focusable* record)
{
    // A dynamic_cast of null gives null, so callers may pass a null record and need only check the
    // result.
    return dynamic_cast<TreeItem*>(record);
}

bool IsTreeNode(Focusable* record)
{
    return record && record->GetFocusableRelation() == RELATION_TREEITEM;
}

bool IsPlaylistNode(Focusable* record)
{
    return record && record->GetFocusableRelation() == RELATION_PLAYLIST;
}

// Gives -1 for null and for records that are not tree items, so callers can compare types without
// a check of their own.
int TreeTypeOf(Focusable* record)
{
    TreeItem* node = AsNode(record);
    return node ? node->GetTreeItemType() : -1;
}

bool IsSmartPlaylist(Focusable* record)
{
    return IsPlaylistNode(record) && record->GetFieldBool(PLAYLIST_SMART) != 0;
}

// Gives back one reference per record, for the lists GetFocusables_wFilter has filled.
void ReleaseAll(const QList<Focusable*>& records)
{
    for (Focusable* record : records)
        record->Release(nullptr);
}

} // namespace

SubscriptionsTreeListCtrl::SubscriptionsTreeListCtrl(QWidget* parent)
    : FocusableTreeListCtrl(parent)
{
    s_pTree = this;
    m_bCumulativeInsertion = 1;
    // Stays until the first fill ends and replaces it, so that an unfilled tree does not claim to
    // be empty.
    m_sEmptyText = QStringLiteral("Loading ...");
    m_pDragHoverTimer = new QTimer(this);
    m_pDragHoverTimer->setSingleShot(true);
    m_pDragHoverTimer->setInterval(DragHoverMs);
    connect(m_pDragHoverTimer, &QTimer::timeout, this, [this] { OnDragHoverTimer(); });
}

SubscriptionsTreeListCtrl::~SubscriptionsTreeListCtrl()
{
    // Comes first, so that no other thread posts to the tree while it is being taken apart.
    StopPostingFromOtherThreads();
    SubscriptionsTreeListCtrl* self = this;
    // Clears the pointer only if it still names this tree. When a newer tree has already taken its
    // place, that one stays registered.
    s_pTree.compare_exchange_strong(self, nullptr);
    GlobalResourceCtrl::DeRegisterPanel(this, RCID_ITUNES);
    LockPanel();
    ClearPanel(1, 1);
    UnLockPanel();
    GlobalResourceCtrl::DeRegisterPanel(this, -1);
}

SubscriptionsTreeListCtrl* SubscriptionsTreeListCtrl::GetSubscriptionsTree()
{
    return s_pTree;
}

// Returns the former source so that a caller can put it back later. Null brings back the frame
// manager's view mode.
SubscriptionsTreeListCtrl::ViewModeSource SubscriptionsTreeListCtrl::SetViewModeSource(
    ViewModeSource source)
{
    ViewModeSource previous = s_pViewModeSource;
    s_pViewModeSource = source ? source : &LumvioFrameManager::GetCurrentViewMode;
    return previous;
}

int SubscriptionsTreeListCtrl::Create(QWidget* parent, int id)
{
    m_dwStyle = TreeStyle;
    InsertHeaderColumn(0, 0, QString(), TreeColumnFormat, -1, -1, -1);
    setParent(parent);
    setObjectName(QString::number(id));
    LoadLumvioSkin();
    SetListImage(TreeImageBitmap, TreeImageWidth, 1);
    show();

    SetIPanelID(PANELID_SUBSCRIPTIONS_TREE);
    // Set up before the panel is registered, because from then on controllers can send it
    // notifications from their own threads.
    PostFromOtherThreads();
    GlobalResourceCtrl::RegisterPanel(this, -1, 1);
    SetResourceControllerID(RCID_SUBSCRIPTIONS);
    GlobalResourceCtrl::RegisterPanel(this, RCID_SUBSCRIPTIONS, 1);
    GlobalResourceCtrl::RegisterPanel(this, RCID_ITUNES, 1);
    // Rows are dragged within the tree, and episodes dropped on it.
    if (CDragDropManager* dragDrop = CDragDropManager::GetDragDropManager())
        dragDrop->AddWindow(this, DRAGDROP_SOURCE | DRAGDROP_TARGET);
    return 1;
}

// --- Rows ---

int SubscriptionsTreeListCtrl::RowSortKey(Focusable* record, const QString& caption)
{
    // Playlists are sorted with an empty caption, so among them only the rank for smart or
    // ordinary counts and not the name. The other nodes are sorted by rank and caption.
    if (IsPlaylistNode(record))
        return SortKey(IsSmartPlaylist(record) ? SortRankSmartPlaylist : SortRankPlaylist, {});
    return SortKey(TreeNodeSortRank(record), caption);
}

// Writes a record's caption, image, sort key and bold state into a row, and makes the row when
// none is given. A null record leaves the row as it is.
RowItem* SubscriptionsTreeListCtrl::ConvertFocusable2RowItem(Focusable* record, RowItem* row)
{
    ResetTotalWidth();
    if (!row)
        row = CreateRow();
    if (!record)
        return row;
    TreeItem* node = AsNode(record);
    // The record's status decides whether the row is open; OnTreeExpand carries the user's changes
    // the other way. The layout is recalculated only on a real change. Resource items keep the
    // state of their row.
    if (node && !node->IsResourceItem()) {
        const int expanded = (record->GetFocusableStatus() & TREE_STATUS_EXPANDED) ? 1 : 0;
        if (row->m_bExpanded != expanded) {
            row->m_bExpanded = expanded;
            InvalidateRowLayout();
            RecalculateVirtualHeight();
        }
    }
    QString caption = node ? node->GetTreeCaption() : record->GetFocusableTitle();
    // The key is taken before the ampersands are doubled, so "News & Views" is sorted by its real
    // text although the row holds "News && Views".
    const int key = RowSortKey(record, caption);
    caption.replace(QLatin1Char('&'), QLatin1String("&&"));
    row->SetTextColumn(0, caption, record->GetFocusableImage(), 0, key);
    row->m_bBold = record->IsBoldFocusable() ? 1 : 0;
    return row;
}

// Keeps one row per GUID. It looks for the record itself first and then for its GUID, so a second
// record object with the same GUID refreshes the existing row instead of adding another.
RowItem* SubscriptionsTreeListCtrl::InsertOrRebuild(Focusable* record)
{
    if (!record)
        return nullptr;
    const QString guid = record->GetGUID();
    RowItem* row = static_cast<RowItem*>(GetViewableItem(record));
    if (!row)
        row = GetRow_withGUID(guid);
    if (row) {
        UpdateFocusableRow(record);
        return row;
    }
    row = InsertFocusableRow(record);
    // Only a row that was really inserted is entered in the GUID map. If the insertion fails, the
    // caller gets null.
    if (row)
        m_mGUID2Focusable.insert(guid, record);
    return row;
}

// --- Notifications ---

LRESULT SubscriptionsTreeListCtrl::OnSendPanelMessage(unsigned message, WPARAM, LPARAM lParam)
{
    if (!IsTreeNotice(message))
        return 0;
    const auto* note = reinterpret_cast<const PANELVIEWMESSAGE*>(lParam);
    const int controllerID = note ? note->m_nResourceCtrlID : -1;
    const QList<Focusable*> records = PanelNotice::RecordsOf(note);
    if (IsGuiThread()) {
        LockPanel();
        // A notification without records, such as a fill, is still applied once, with a null
        // record.
        if (records.isEmpty())
            ApplyNotification(message, controllerID, nullptr);
        for (Focusable* record : records)
            ApplyNotification(message, controllerID, record);
        UnLockPanel();
        return 0;
    }
    // The rows are the GUI thread's: the change is applied there, in arrival order.
    PostWindowMessage(this, WM_SUBSTREE_NOTICE, message, controllerID,
        std::make_unique<PanelNotice>(records, GetPostedNotices()));
    return 0;
}

bool SubscriptionsTreeListCtrl::event(QEvent* event)
{
    // Only the tree's own posted notice is handled here; other events, posted messages with
    // another number among them, go to the base class.
    if (event->type() != ThreadMessageEvent::EventType())
        return FocusableTreeListCtrl::event(event);
    auto* posted = static_cast<ThreadMessageEvent*>(event);
    if (posted->message() != WM_SUBSTREE_NOTICE)
        return FocusableTreeListCtrl::event(event);
    // The record now belongs to this function. It is destroyed on return, after the panel is
    // unlocked, and only then are the reserved records released.
    const std::unique_ptr<MessageRecord> record = posted->TakeRecord();
    auto* notice = dynamic_cast<PanelNotice*>(record.get());
    const unsigned message = unsigned(posted->wParam());
    const int controllerID = int(posted->lParam());
    LockPanel();
    if (!notice || notice->m_aRecords.isEmpty())
        ApplyNotification(message, controllerID, nullptr);
    else {
        for (Focusable* changed : std::as_const(notice->m_aRecords))
            ApplyNotification(message, controllerID, changed);
    }
    UnLockPanel();
    return true;
}

// Runs on the GUI thread with the panel locked, whichever way the message came. The record may be
// null: deletion checks for it here, while OnNodeAdded and OnNodeUpdated check for themselves.
void SubscriptionsTreeListCtrl::ApplyNotification(
    unsigned message, int controllerID, Focusable* record)
{
    switch (message) {
    case PVNM_FILL:
        // A fill names its controller. The subscriptions rebuild the whole tree, iTunes only
        // brings its playlists up to date, and any other controller changes nothing.
        if (controllerID == RCID_SUBSCRIPTIONS)
            FillFromSubscriptions();
        else if (controllerID == RCID_ITUNES)
            FillFromITunes();
        break;
    case PVNM_NODE_DELETED:
        if (record) {
            DeleteFocusableRow(record, nullptr);
            update();
        }
        break;
    case PVNM_NODE_ADDED:
        OnNodeAdded(record);
        break;
    case PVNM_NODE_UPDATED:
        OnNodeUpdated(record);
        break;
    default:
        break;
    }
}

// Subscribes the default feed while WelcomeDone is not set. This method does not set it and runs
// on every fill from a loaded controller, so the check for an existing podcast is what prevents
// duplicates.
void SubscriptionsTreeListCtrl::AddDefaultFeed()
{
    MainResourcesCtrl* controller = MainResourcesCtrl::GetInstance();
    if (!controller || Preferences::GetCurrentPreferencesBoolValue(Setting::WelcomeDone))
        return;
    const QString host = MakerService().GetHostAddress();
    // Without the maker's host there is no feed to subscribe.
    if (host.isEmpty())
        return;
    const QString address = host + QLatin1String(DEFAULT_FEED_PATH);
    if (MainResourcesCtrl::DoesPodcastExist(address))
        return;
    auto* channel = new ChannelItem(nullptr, RELATION_TREEITEM);
    channel->SetTreeItemType(TREETYPE_CHANNEL);
    channel->SetParentFocusableID(BINID_MY_PODCASTS);
    channel->SetValueStr(TREEITEM_CAPTION, QLatin1String(DEFAULT_FEED_CAPTION), 1);
    channel->SetChannelFeedAddress(address);
    // Held across the add: a channel it refuses goes with this hold.
    channel->Reserve();
    // The feed is synchronised only if the controller has accepted the channel.
    if (controller->AddTreeItem(channel))
        controller->SyncFeed(channel);
    channel->Release(nullptr);
}

void SubscriptionsTreeListCtrl::FillFromSubscriptions()
{
    ClearPanel(1, 0);
    // Adding the feed or filling the panel can destroy the tree. The guard is checked after each
    // of them, before a member is touched again.
    QPointer<SubscriptionsTreeListCtrl> self(this);
    const GlobalResourceCtrl::ControllerHold subscriptions(RCID_SUBSCRIPTIONS);
    if (subscriptions && subscriptions->GetLoadStatus(0)) {
        AddDefaultFeed();
        if (!self)
            return;
        PANELVIEWMESSAGE fill;
        QList<Focusable*> records;
        subscriptions->GetFocusables_wFilter(&records, nullptr);
        // The playlists join the same list, so one fill builds both kinds of rows.
        if (const GlobalResourceCtrl::ControllerHold itunes { RCID_ITUNES })
            itunes->GetFocusables_wFilter(&records, nullptr);
        fill.m_aSelection = records;
        FillPanelView(&fill, nullptr);
        // Comes before the guard is checked, so that the references are given back even when the
        // tree is gone.
        ReleaseAll(records);
        if (!self)
            return;
        MakeRowVisible(0);
    }
    m_sEmptyText = QStringLiteral("No item to list");
    update();
}

// Updates the playlists without clearing the tree, which keeps the other rows and their state.
// Records that are listed get a new or refreshed row, and playlist rows that are no longer listed
// are deleted. With iPod support off or no controller, nothing changes.
void SubscriptionsTreeListCtrl::FillFromITunes()
{
    const GlobalResourceCtrl::ControllerHold itunes(RCID_ITUNES);
    if (!Preferences::GetCurrentPreferencesBoolValue(Setting::IPodSupportActive) || !itunes)
        return;
    QList<Focusable*> records;
    itunes->GetFocusables_wFilter(&records, nullptr);
    QSet<QString> listed;
    for (Focusable* record : std::as_const(records)) {
        listed.insert(record->GetGUID());
        InsertOrRebuild(record);
    }
    // Playlists the controller no longer lists lose their rows.
    QList<Focusable*> gone;
    // The rows to delete are collected first, because deleting one while walking through this map
    // would change it under the iterator. Only playlists are considered, so folders and channels
    // stay.
    const QHash<Focusable*, void*>& shown = GetFocusable2Viewable();
    for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
        if (IsPlaylistNode(it.key()) && !listed.contains(it.key()->GetGUID()))
            gone.append(it.key());
    }
    for (Focusable* record : std::as_const(gone))
        DeleteFocusableRow(record, nullptr);
    ReleaseAll(records);
    if (BinItem* iPod = MainResourcesCtrl::GetBin_wID(BINID_MY_IPOD)) {
        if (RowItem* row = GetRow_withGUID(iPod->GetGUID())) {
            // Rows inserted or renamed above can be out of order, so the bin's children are sorted
            // again.
            row->ReOrderChilrenRows(m_nSortColumn, m_bSortAscending);
            InvalidateRowLayout();
        }
    }
    m_sEmptyText = QStringLiteral("No item to list");
    update();
}

void SubscriptionsTreeListCtrl::OnNodeAdded(Focusable* record)
{
    if (!record)
        return;
    // A node that already has a row is refreshed, so a repeated notification adds nothing.
    RowItem* row = InsertOrRebuild(record);
    if (!row)
        return;
    update();
    const int type = TreeTypeOf(record);
    const bool newSubscription = record->IsTreeItemFocusable()
        && (type == TREETYPE_CHANNEL || type == TREETYPE_BULK_CHANNEL)
        && (record->GetFocusableStatus() & TREE_STATUS_NEW_SUBSCRIPTION);
    if (!newSubscription)
        return;
    // The loading text is set before the row is selected. UpdateChildPanel leaves it alone as long
    // as the record has the new subscription status.
    if (CLumvioEpisodeListCtrl* list = GetEpisodeList())
        list->m_sEmptyText = QLatin1String(LUMLIST_LOADING_TEXT);
    SelectRow(row, 0, 0, 0, 0, 1);
}

void SubscriptionsTreeListCtrl::OnNodeUpdated(Focusable* record)
{
    // Updates are ignored during shutdown. A record without a row is passed over too; only
    // OnNodeAdded and the fills create rows.
    if (GlobalResourceCtrl::IsRavlinClosing() || !record)
        return;
    RowItem* row = GetRow_withGUID(record->GetGUID());
    if (!row)
        return;
    ConvertFocusable2RowItem(record, row);
    MoveToParent(record, row);
    update();
}

// Moves a row when its record has changed parent. A row shown under parent 12 whose record now
// names 15 goes below the row of 15. If 15 has no record or no row, the row stays where it is.
void SubscriptionsTreeListCtrl::MoveToParent(Focusable* record, RowItem* row)
{
    const int parentID = record->GetParentFocusableID();
    Focusable* shownParent = row->m_pParent ? GetFocusable(row->m_pParent) : nullptr;
    // A row without a parent is at the top level, which matches only the parent ID -1.
    const bool misplaced = shownParent ? shownParent->GetFocusableID() != parentID : parentID != -1;
    if (!misplaced)
        return;
    const GlobalResourceCtrl::ControllerHold controller(RCID_SUBSCRIPTIONS);
    Focusable* parent = controller ? controller->GetFocusable_wID(parentID) : nullptr;
    if (parent) {
        RowItem* parentRow = GetRow_withGUID(parent->GetGUID());
        // The second test keeps a record that names itself as parent from being moved below its
        // own row.
        if (parentRow && parentRow != row)
            MoveRow(row, parentRow);
    } else if (parentID == -1) {
        MoveRow(row, nullptr);
    }
}

// --- Selection and the episode list ---

CLumvioEpisodeListCtrl* SubscriptionsTreeListCtrl::GetEpisodeList() const
{
    // Null when no panel with this ID is registered or when it is of another class, so callers
    // have to check.
    return dynamic_cast<CLumvioEpisodeListCtrl*>(
        GlobalResourceCtrl::GetPanel(PANELID_EPISODE_LIST));
}

// Has the child panel show the contents of the given node. Outside the full view mode, or without
// a child panel, it does nothing.
void SubscriptionsTreeListCtrl::UpdateChildPanel(Focusable* record, ContentFilter*)
{
    if (s_pViewModeSource() != VIEWMODE_FULL)
        return;
    IPanel* child = GetChildPanel(0);
    if (!child || !record)
        return;
    PANELVIEWMESSAGE fill;
    fill.m_pFocusable = record;
    if (IsTreeNode(record) || IsPlaylistNode(record)) {
        // For a new subscription the loading text from OnNodeAdded has to stay, so the default
        // text is set only for other nodes.
        if (!(record->GetFocusableStatus() & TREE_STATUS_NEW_SUBSCRIPTION)) {
            if (CLumvioEpisodeListCtrl* list = GetEpisodeList())
                list->m_sEmptyText = QLatin1String(LUMLIST_DEFAULT_EMPTY_TEXT);
        }
        // The store is opened here when the node has not opened it yet.
        PostCtrl* store = AsNode(record)->GetPostCtrl(0);
        // The store's controller tells the child which posts to load; -1 stands for a node without
        // one.
        fill.m_nResourceCtrlID = store ? store->GetResourceControllerID() : -1;
    }
    if (IsTreeNode(record)) {
        if (RowItem* row = GetRow_withGUID(record->GetGUID()))
            ConvertFocusable2RowItem(record, row);
    }
    // The message lives on this stack frame, so a receiver must copy whatever it needs after the
    // call returns.
    child->SendPanelMessage(PVNM_FILL, 0, reinterpret_cast<LPARAM>(&fill));
}

LRESULT SubscriptionsTreeListCtrl::OnWindowMessage(unsigned message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TREELIST_SELCHANGE:
        return OnTreeSelection(lParam);
    case WM_TREELIST_EXPAND:
        return OnTreeExpand(lParam);
    case WM_TREELIST_RCLICK:
        return OnTreeRightClick(lParam);
    case WM_COMMAND: {
        // The command is in the low 16 bits: 0x171AC gives 0x71AC, which is 29100, the first
        // command let through. Those outside the range are ignored.
        const int command = int(wParam & 0xFFFF);
        if (command >= GUI_COMMAND_FIRST && command <= GUI_COMMAND_LAST)
            OnCommand(command);
        return 0;
    }
    case WM_DD_DRAGENTER:
    case WM_DD_DRAGOVER:
    case WM_DD_DRAGDROP: {
        const auto* drag = reinterpret_cast<const _struct_DRAGDROPINFO*>(lParam);
        if (!drag)
            return 0;
        if (message == WM_DD_DRAGENTER)
            return OnDragEnter(drag->m_ptPoint);
        if (message == WM_DD_DRAGOVER)
            return OnDragOver(drag->m_pSource, drag->m_ptPoint);
        OnDragDrop(drag->m_pSource);
        return 0;
    }
    case WM_DD_DRAGABORT:
        OnDragAbort();
        return 0;
    case WM_TREELIST_ROWACTION:
    case WM_TREELIST_DWELL:
        // Calls TreeListCtrl directly and so passes over the handling in FocusableTreeListCtrl.
        return TreeListCtrl::OnWindowMessage(message, wParam, lParam);
    default:
        // The tree takes no posted copies of panel messages.
        return 0;
    }
}

// A double click opens the download folder, and any other selection makes the record the focused
// one and fills the child panel. Without a record only the keyboard focus is taken.
LRESULT SubscriptionsTreeListCtrl::OnTreeSelection(LPARAM lParam)
{
    const auto* note = reinterpret_cast<const _struct_LUMLISTNOTIFMSG*>(lParam);
    QPointer<SubscriptionsTreeListCtrl> self(this);
    if (Focusable* record = note ? GetFocusable(note->pRow) : nullptr) {
        // The whole dwell value is ruled out before the bit is tested, so a dwell is never taken
        // for a double click.
        if (note->uState != TREELIST_STATE_DWELL
            && (note->uState & TREELIST_STATE_DOUBLECLICK_BIT)) {
            GlobalResourceCtrl::InterpretGUICommand(
                CMD_SUBS_OPEN_DOWNLOAD_FOLDER, record, nullptr, nullptr);
        } else {
            SetFocusedFocusable(record);
            UpdateChildPanel(record, nullptr);
        }
    }
    // The command or the fill may have destroyed the tree, so the guard is tested before the focus
    // is touched.
    if (self && !hasFocus())
        setFocus(Qt::OtherFocusReason);
    return 0;
}

// Records in the node's status whether it is open, so that ConvertFocusable2RowItem can restore it
// later. By now the row has its new state. Resource items are left out there as well.
LRESULT SubscriptionsTreeListCtrl::OnTreeExpand(LPARAM lParam)
{
    const auto* note = reinterpret_cast<const _struct_LUMLISTNOTIFMSG*>(lParam);
    Focusable* record = note ? GetFocusable(note->pRow) : nullptr;
    TreeItem* node = AsNode(record);
    if (!node || node->IsResourceItem())
        return 0;
    if (note->pRow->m_bExpanded)
        record->ReSetFocusableStatus(TREE_STATUS_EXPANDED, 0);
    else
        record->ReSetFocusableStatus(0, TREE_STATUS_EXPANDED);
    return 0;
}

LRESULT SubscriptionsTreeListCtrl::OnTreeRightClick(LPARAM lParam)
{
    const auto* note = reinterpret_cast<const _struct_LUMLISTNOTIFMSG*>(lParam);
    if (Focusable* record = note ? GetFocusable(note->pRow) : nullptr) {
        record->OpenFocusableProperties(
            QPoint(note->hitInfo.x, note->hitInfo.y), this, 1, m_bMultiSelect ? 1 : 0);
    }
    return 0;
}

void SubscriptionsTreeListCtrl::OnCommand(int command)
{
    PANELVIEWMESSAGE message;
    message.m_nCommand = command;
    // With multiple selection the whole list travels with the command, otherwise just the one
    // selected record.
    if (m_bMultiSelect)
        GetSelectedFocusables(&message.m_aSelection);
    else
        message.m_pFocusable = GetSelectedFocusable();
    GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
}

void SubscriptionsTreeListCtrl::keyPressEvent(QKeyEvent* event)
{
    // The Menu key opens the selected row's own menu under the row.
    if (event->key() == Qt::Key_Menu) {
        // The key counts as handled even when no row is selected.
        if (RowItem* row = GetSelectedRow()) {
            if (Focusable* record = GetFocusable(row))
                record->OpenFocusableProperties(row->m_rcRow.bottomLeft(), this, 1, 0);
        }
        return;
    }
    FocusableTreeListCtrl::keyPressEvent(event);
}

// A single row with hidden children is enough to make this expand everything; it collapses only
// when nothing is hidden. With two rows open and one closed, the first call opens the third and
// the next closes all.
void SubscriptionsTreeListCtrl::ToggleExpandAll()
{
    bool allExpanded = true;
    for (RowItem* row : std::as_const(m_aRows)) {
        if (!row->AllChildrenRowsVisible()) {
            allExpanded = false;
            break;
        }
    }
    for (RowItem* row : std::as_const(m_aRows))
        row->ExpandRow(allExpanded ? 0 : 1, 1);
    // The layout is recalculated once after the loop, because ExpandRow has changed many rows by
    // then.
    InvalidateRowLayout();
    RecalculateVirtualHeight();
    update();
}
