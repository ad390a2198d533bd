/*
 * Turns records into rows and keeps rows, records and panel references in step. A fill gathers
 * records, maps them by GUID, inserts each below its parent's row and then gives its own
 * references back, so the GUID map must be corrected before that release. Later refreshes and
 * deletions look for the record object first and then for another object with the same GUID. Calls
 * that can run foreign code are often followed by a QPointer test, because the control may be gone
 * when they return.
 */
#include "controls/FocusableTreeListCtrl.h"

#include "controls/RowItem.h"
#include "database/RelationIds.h"
#include "framework/ContentFilter.h"
#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/ResourceController.h"
#include "framework/TreeItem.h"
#include "utilities/LumtekHTMLCtrl.h"

#include <QPointer>

namespace {
// Ids below this bound, other than the three named next, rank as fixed bins.
constexpr int FixedBinIdBound = 10;
constexpr int FixedBinMyPodcasts = 1;
constexpr int FixedBinExceptionA = 3;
constexpr int FixedBinExceptionB = 4;
constexpr int TreeTypeChannel = 1;
constexpr int TreeTypeVirtualChannel = 3;
constexpr int TreeTypeBulkChannel = 4;
constexpr int TreeTypeWatchdog = 6;
constexpr int TreeTypeBin = 16;
constexpr int StatusNewContent = 0x2000;
constexpr int StatusStopped = 0x800;
// The code units of a caption's first letter stay below this, whatever its script.
constexpr int SortKeyRankStride = 65536;
}

int FocusableTreeListCtrl::TreeNodeSortRank(Focusable* record)
{
    // Asking for the record kind first keeps ids of other kinds from being taken for bin ids.
    if (!record || record->GetFocusableRelation() != RELATION_TREEITEM)
        return -1;
    const int id = record->GetFocusableID();
    auto* node = dynamic_cast<TreeItem*>(record);
    const int type = node ? node->GetTreeItemType() : -1;
    // This test comes before the type: id 5 is a fixed bin whatever its type, while 1, 3, 4 and
    // ids from 10 up go on to the switch. Negative ids count as fixed bins too.
    if (id < FixedBinIdBound && id != FixedBinMyPodcasts && id != FixedBinExceptionA
        && id != FixedBinExceptionB)
        return SortRankFixedBin;
    switch (type) {
    case TreeTypeBin:
        return SortRankBin;
    case TreeTypeChannel: {
        const int status = record->GetFocusableStatus();
        // New content wins over stopped: a status with both bits, 0x2800, gives
        // SortRankNewChannel.
        if (status & StatusNewContent)
            return SortRankNewChannel;
        return status & StatusStopped ? SortRankStoppedChannel : SortRankChannel;
    }
    case TreeTypeVirtualChannel:
        return SortRankVirtualChannel;
    case TreeTypeWatchdog:
        return SortRankWatchdog;
    case TreeTypeBulkChannel:
        return SortRankBulkChannel;
    default:
        return SortRankOther;
    }
}

int FocusableTreeListCtrl::SortKey(int rank, const QString& caption)
{
    if (rank < 0)
        return -1;
    // Rank 2 with the caption "News" gives 2 * 65536 + 110 = 131182. An empty caption counts as
    // letter 0 and so gets the lowest key of its rank.
    const int letter = caption.isEmpty() ? 0 : caption.at(0).toLower().unicode();
    return rank * SortKeyRankStride + letter;
}

FocusableTreeListCtrl* FocusableTreeListCtrl::CreateObject()
{
    return new FocusableTreeListCtrl;
}

FocusableTreeListCtrl::FocusableTreeListCtrl(QWidget* parent)
    : TreeListCtrl(parent)
{
}

FocusableTreeListCtrl::~FocusableTreeListCtrl()
{
    // A virtual call in a destructor runs this class's own ClearPanel, while the maps and both
    // base classes still exist.
    ClearPanel(1, 1);
}

QPointer<QObject> FocusableTreeListCtrl::GetCWnd()
{
    return QPointer<QObject>(this);
}

// --- Filling ---

void FocusableTreeListCtrl::FillPanelView(PANELVIEWMESSAGE* message, ContentFilter* filter)
{
    if (!message)
        return;
    // The list stands for one reference per record, whichever source filled it; releaseAll gives
    // them all back. That includes the records carried by the message, so whoever sends them hands
    // over a reference with each.
    QList<Focusable*> records;
    m_bLoading = 1;
    const auto releaseAll = [&records] {
        for (Focusable* record : std::as_const(records)) {
            if (record)
                record->Release(nullptr);
        }
        records.clear();
    };

    if (message->m_pFocusables || !message->m_aSelection.isEmpty()) {
        const auto take = [&records](Focusable* record) {
            if (!record)
                return;
            // Records handed over in the message may be only partly loaded, so they are completed
            // before rows are made from them.
            if (!record->IsFullyLoaded(1))
                record->LoadFocusable(nullptr, 1);
            records.append(record);
        };
        if (message->m_pFocusables) {
            for (Focusable* record : std::as_const(*message->m_pFocusables))
                take(record);
        }
        for (Focusable* record : std::as_const(message->m_aSelection))
            take(record);
    } else if (message->m_nResourceCtrlID != -1) {
        // The controller is used only inside this block, while the hold lasts. If the hold fails,
        // the list stays empty and the fill goes on without records.
        if (const GlobalResourceCtrl::ControllerHold controller { message->m_nResourceCtrlID }) {
            if (message->m_nOption1 & FOCUSABLE_TREELIST_NEW_ONLY)
                controller->GetNewFocusables_wFilter(&records, filter);
            else
                controller->GetFocusables_wFilter(&records, filter);
        }
        if (m_bFlatList && message->m_nParam != -1) {
            const int parent = message->m_nParam;
            // A flat list with a parent given shows only that parent's direct children. Records
            // dropped here leave the list, so they are released at once; releaseAll would no
            // longer reach them.
            records.removeIf([parent](Focusable* record) {
                if (record && record->GetParentFocusableID() == parent)
                    return false;
                if (record)
                    record->Release(nullptr);
                return true;
            });
        }
        // Checked after fetching: when the global resource is not valid, no row is made, but the
        // references and the loading flag are still put back.
        if (!GlobalResourceCtrl::IsGlobalResourceValid()) {
            releaseAll();
            m_bLoading = 0;
            return;
        }
    } else if (IPanel* filterPanel = GetFilterPanel()) {
        if (ContentFilter* own = GetContentFilter())
            own->SetFilterActivity(0);
        // With neither records nor a controller, the filter is switched off, but only the panel in
        // focus tells the filter panel to reset. The message lives on this stack, so its address
        // is good only during the call.
        if (IsPanelInFocus()) {
            PANELVIEWMESSAGE reset;
            reset.m_nResourceCtrlID = -1;
            reset.m_nCommand = int(PVNM_FILTER_RESET);
            filterPanel->SendPanelMessage(PVNM_FILTER_RESET, 0, reinterpret_cast<LPARAM>(&reset));
        }
    }

    QPointer<FocusableTreeListCtrl> self(this);
    if (!m_bFlatList) {
        // All records are mapped before the first row is made, so a child listed ahead of its
        // parent still finds it. Of two records with the same GUID the later one stays mapped.
        for (Focusable* record : std::as_const(records)) {
            if (record)
                m_mGUID2Focusable.insert(record->GetGUID(), record);
        }
    }
    // An insertion may end in the control's destruction, so each turn tests the pointer before
    // touching a member.
    for (Focusable* record : std::as_const(records)) {
        if (record && self)
            InsertFocusable(record, m_bCumulativeInsertion);
    }
    // This must come before releaseAll: the test reads the GUIDs of records that the release may
    // free.
    if (self)
        KeepShownRecordsMapped(records);
    // Runs even when the control is gone, since it touches only the local list and the references
    // are still owed.
    releaseAll();
    if (!self)
        return;
    FinishCumulativeInsertion();
    if (!self)
        return;
    UpdateChildPanel(GetSelectedFocusable(), nullptr);
    m_bLoading = 0;
    update();
}

void FocusableTreeListCtrl::KeepShownRecordsMapped(const QList<Focusable*>& records)
{
    for (Focusable* record : records) {
        if (!record)
            continue;
        const QString guid = record->GetGUID();
        // The entry belongs to another object with the same GUID, which is dealt with in its own
        // turn.
        if (m_mGUID2Focusable.value(guid, nullptr) != record)
            continue;
        // Going from record to row and back gives the object the row really holds. Without a row
        // the result is null and the entry is removed, as no panel reference keeps that record
        // alive.
        Focusable* shown = GetFocusable(GetViewableItem(record));
        if (shown)
            m_mGUID2Focusable.insert(guid, shown);
        else
            m_mGUID2Focusable.remove(guid);
    }
}

RowItem* FocusableTreeListCtrl::InsertTopLevel(Focusable* record, int cumulative)
{
    return InsertUnder(record, nullptr, cumulative);
}

RowItem* FocusableTreeListCtrl::InsertUnder(Focusable* record, RowItem* parentRow, int cumulative)
{
    const QString guid = record->GetGUID();
    // The row gets its text and sort key before it is inserted, so it already has its key when it
    // takes its place. A null parentRow puts it on the top level.
    RowItem* row = ConvertFocusable2RowItem(record, nullptr);
    InsertRow(row, parentRow, cumulative);
    RegisterFocusable(record, row, 0);
    // A second row with the same GUID replaces the first in this map, which is why ForgetRecord
    // compares the row before removing an entry.
    m_mGUID2Row.insert(guid, row);
    return row;
}

RowItem* FocusableTreeListCtrl::InsertFocusable(Focusable* record, int cumulative)
{
    if (!record)
        return nullptr;
    // A record that already has a row is not inserted again, so the recursion below and repeated
    // fills make no duplicates.
    if (auto* row = static_cast<RowItem*>(GetViewableItem(record)))
        return row;
    const QString guid = record->GetGUID();
    // A record naming itself as parent has its parent ID set to 0. The parent GUID is then read
    // again, because it may have changed with the ID.
    if (record->GetParentGUID() == guid)
        record->SetParentFocusableID(0);
    const QString parentGuid = record->GetParentGUID();
    if (parentGuid.isEmpty() || parentGuid == guid)
        return InsertTopLevel(record, cumulative);

    RowItem* row = nullptr;
    // A flat list never looks for a parent, so each row goes on the top level.
    Focusable* parent = m_bFlatList ? nullptr : m_mGUID2Focusable.value(parentGuid, nullptr);
    // A parent already on the way in closes a cycle of parent GUIDs: the record stays on
    // the top level as it is.
    if (!parent || parent == record || m_sInsertionPath.contains(parent)) {
        row = InsertTopLevel(record, cumulative);
    } else {
        auto* parentRow = static_cast<RowItem*>(GetViewableItem(parent));
        if (!parentRow) {
            // The record already counts as a parent while its own parent has no row. It goes on
            // the top level with parent ID -1 instead of climbing further.
            if (m_mParentFocusables.contains(record)) {
                record->SetParentFocusableID(-1);
                return InsertTopLevel(record, cumulative);
            }
            // If A and B name each other as parent, inserting A puts A on the path; B then finds A
            // there and goes on the top level, and A lands below B. Without the path the two calls
            // would recurse without end.
            m_sInsertionPath.insert(record);
            QPointer<FocusableTreeListCtrl> self(this);
            parentRow = InsertFocusable(parent, cumulative);
            // After the control's destruction not even the path may be touched, so the caller gets
            // null at once.
            if (!self)
                return nullptr;
            m_sInsertionPath.remove(record);
        }
        m_mParentFocusables.insert(parent, 1);
        row = InsertUnder(record, parentRow, cumulative);
        // A single insertion sorts the siblings right away. A cumulative one skips this for each
        // row, and FillPanelView calls FinishCumulativeInsertion once at the end.
        if (parentRow && !cumulative && !(m_dwStyle & TLS_UNSORTED)) {
            parentRow->SortChildrenRows(1, -1);
            InvalidateRowLayout();
        }
    }
    if (!m_bFlatList)
        m_mGUID2Focusable.insert(guid, record);
    return row;
}

RowItem* FocusableTreeListCtrl::InsertFocusableRow(Focusable* record)
{
    if (!record)
        return nullptr;
    // An unknown parent GUID gives null, hence a top-level row. No existing row is looked for, so
    // the record should not have one yet.
    RowItem* parentRow = m_mGUID2Row.value(record->GetParentGUID(), nullptr);
    return InsertUnder(record, parentRow, 0);
}

RowItem* FocusableTreeListCtrl::ConvertFocusable2RowItem(Focusable* record, RowItem* row)
{
    // The caption may change below, so the width computed from the earlier rows no longer holds.
    ResetTotalWidth();
    // Insertion passes no row and gets a new one; a refresh passes the existing row, which is
    // rewritten in place.
    if (!row)
        row = CreateRow();
    if (!record)
        return row;
    QString text = LumtekHTMLCtrl::DecodeString(
        LumtekHTMLCtrl::EscapeHTML(record->GetFocusableTitle(), nullptr, 0));
    // Each ampersand is doubled, "Q&A" becoming "Q&&A", as in texts where a single one marks a
    // shortcut letter. The first character stays the same, so the sort key is not affected.
    text.replace(QLatin1Char('&'), QLatin1String("&&"));
    const int key = SortKey(TreeNodeSortRank(record), text);
    row->SetTextColumn(0, text, record->GetFocusableImage(), 0, key);
    row->m_bBold = record->IsBoldFocusable() ? 1 : 0;
    return row;
}

// --- Refreshing and removing ---

int FocusableTreeListCtrl::UpdateFocusableRow(Focusable* record)
{
    if (!record)
        return 0;
    // The record may be a new object for a stored record shown through an older one. In that case
    // the row is handed over to the new object.
    auto* row = static_cast<RowItem*>(GetViewableItem(record));
    if (!row) {
        const QString guid = record->GetGUID();
        QHash<Focusable*, void*>& map = GetFocusable2Viewable();
        // An empty GUID skips the search, since it would match unrelated records that have none
        // either.
        for (auto it = map.cbegin(); !guid.isEmpty() && it != map.cend(); ++it) {
            Focusable* old = it.key();
            if (old == record || old->GetGUID() != guid)
                continue;
            row = static_cast<RowItem*>(it.value());
            if (GetFocusedFocusable() == old)
                SetFocusedFocusable(record);
            if (m_mGUID2Focusable.value(guid, nullptr) == old)
                m_mGUID2Focusable.insert(guid, record);
            if (m_mParentFocusables.remove(old))
                m_mParentFocusables.insert(record, 1);
            // The old object goes last, after focus and maps point to the new one, because giving
            // its reference back may free it.
            DeRegisterFocusable(old, row);
            RegisterFocusable(record, row, 0);
            // Both calls above change the map being walked, so the iterator must not be used
            // again.
            break;
        }
    }
    // The child panel is told even when the record has no row here, as the focused record may be
    // shown there alone.
    if (GetFocusedFocusable() == record) {
        if (IPanel* child = GetChildPanel(0))
            child->SendPanelMessage(PVNM_UPDATE_PANEL, 0, 0);
    }
    if (!row)
        return 0;
    ConvertFocusable2RowItem(record, row);
    if (row == m_pCurrentRow)
        UpdateChildPanel(nullptr, nullptr);
    update();
    return 1;
}

void FocusableTreeListCtrl::ForgetRecord(Focusable* record, const QString& guid, RowItem* row)
{
    // Comparing first protects a different row or object that has taken over the same GUID.
    if (m_mGUID2Row.value(guid, nullptr) == row)
        m_mGUID2Row.remove(guid);
    if (m_mGUID2Focusable.value(guid, nullptr) == record)
        m_mGUID2Focusable.remove(guid);
    m_mParentFocusables.remove(record);
    // The focus is dropped so that the panel does not keep pointing to a record that may be freed
    // next.
    if (GetFocusedFocusable() == record)
        SetFocusedFocusable(nullptr);
}

void FocusableTreeListCtrl::ReleaseRowRecord(RowItem* row)
{
    Focusable* record = GetFocusable(row);
    if (!record)
        return;
    // The GUID first: giving the reference back may free the record.
    const QString guid = record->GetGUID();
    ForgetRecord(record, guid, row);
    DeRegisterFocusable(record, row);
}

void FocusableTreeListCtrl::OnDeletingRow(RowItem* row, int withSubtree)
{
    // While ClearPanel runs, the maps are already empty and IPanel::ClearPanel returns the
    // references, so releasing here would give them back twice.
    if (m_bClearing || !row)
        return;
    ReleaseRowRecord(row);
    if (!withSubtree)
        return;
    // Walks the subtree with a list of its own instead of recursion. A row without a record
    // releases nothing, but its children are still visited.
    QList<RowItem*> pending = row->m_aChildren;
    while (!pending.isEmpty()) {
        RowItem* next = pending.takeLast();
        ReleaseRowRecord(next);
        pending.append(next->m_aChildren);
    }
}

int FocusableTreeListCtrl::DeleteFocusableRow(Focusable* record, RowItem** rowOut)
{
    if (!record)
        return 0;
    // Taken first: giving the reference back may free the record.
    const QString guid = record->GetGUID();
    if (auto* row = static_cast<RowItem*>(GetViewableItem(record))) {
        ForgetRecord(record, guid, row);
        // The record leaves the registry before the row is deleted, so that OnDeletingRow has no
        // reference left to give back for it.
        const int freed = DeRegisterFocusable(record, row);
        if (rowOut)
            *rowOut = row;
        else
            DeleteRow(row, 0);
        // If the record was not freed, the search goes on for another object with the same GUID.
        if (freed)
            return 1;
    }
    m_mGUID2Row.remove(guid);
    ResetTotalWidth();
    // Without a GUID no other object can be recognised as the same stored record.
    if (guid.isEmpty())
        return 0;

    // Another object for the same stored record.
    Focusable* other = nullptr;
    RowItem* otherRow = nullptr;
    const QHash<Focusable*, void*>& map = GetFocusable2Viewable();
    // The loop only finds the entry; the map is changed after it, when the iterator is no longer
    // in use.
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.key() != record && it.key()->GetGUID() == guid) {
            other = it.key();
            otherRow = static_cast<RowItem*>(it.value());
            break;
        }
    }
    if (!other)
        return 0;
    ForgetRecord(other, guid, otherRow);
    const int freed = DeRegisterFocusable(other, otherRow);
    if (rowOut)
        *rowOut = otherRow;
    else if (otherRow)
        DeleteRow(otherRow, 0);
    return freed ? 1 : 0;
}

// --- Selection ---

void FocusableTreeListCtrl::AppendRecords(const QList<RowItem*>& rows, QList<Focusable*>* records)
{
    for (RowItem* row : rows) {
        // No reference is added for the caller here.
        if (Focusable* record = GetFocusable(row))
            records->append(record);
    }
}

void FocusableTreeListCtrl::GetSelectedFocusables(QList<Focusable*>* records)
{
    if (!records)
        return;
    QList<RowItem*> rows;
    GetSelectedRows(&rows);
    AppendRecords(rows, records);
}

void FocusableTreeListCtrl::GetCheckedFocusables(QList<Focusable*>* records)
{
    if (!records)
        return;
    QList<RowItem*> rows;
    GetCheckedRows(&rows);
    AppendRecords(rows, records);
}

RowItem* FocusableTreeListCtrl::GetRow_withGUID(const QString& guid)
{
    return m_mGUID2Row.value(guid, nullptr);
}

Focusable* FocusableTreeListCtrl::GetSelectedFocusable()
{
    return GetFocusable(GetSelectedRow());
}

void FocusableTreeListCtrl::SetSelectedFocusable(Focusable* record)
{
    if (!record) {
        // The pending row is cleared along with the current one, so no row remains marked for a
        // later selection.
        if (m_pCurrentRow)
            m_pCurrentRow->m_bSelected = 0;
        m_pCurrentRow = nullptr;
        m_pPendingRow = nullptr;
        update();
        return;
    }
    // Looked up by GUID, so another object for the same stored record also selects the row.
    RowItem* row = GetRow_withGUID(record->GetGUID());
    if (!row)
        return;
    MakeRowVisible(GetVisibleIndex(row));
    QPointer<FocusableTreeListCtrl> self(this);
    // Selecting may destroy the control, hence the test before the notification, which reports the
    // change as a click.
    SelectRow(row, 0, 0, 0, 0, 0);
    if (self)
        Notify(WM_TREELIST_SELCHANGE, row, -1, TREELIST_STATE_CLICK, 0, nullptr);
}

void FocusableTreeListCtrl::SetOnFocusFocusable(Focusable* record)
{
    // A null record, or one without a row, takes the focus mark off the current row.
    SetOnFocusRow(record ? static_cast<RowItem*>(GetViewableItem(record)) : nullptr);
}

Focusable* FocusableTreeListCtrl::GetOnFocusFocusable()
{
    return GetFocusable(m_pFocusRow);
}

void FocusableTreeListCtrl::ExpandFocusable(Focusable* record)
{
    auto* row = record ? static_cast<RowItem*>(GetViewableItem(record)) : nullptr;
    // A row that is already expanded sends no second notification.
    if (!row || row->m_bExpanded)
        return;
    ExpandRowCounted(row, 1);
    QPointer<FocusableTreeListCtrl> self(this);
    Notify(WM_TREELIST_EXPAND, row, -1, TREELIST_STATE_EXPAND, 0, nullptr);
    if (self)
        update();
}

// --- Panel operations ---

void FocusableTreeListCtrl::ClearPanel(int full, int deregister)
{
    const int id = GetResourceControllerID();
    // The registry is left only if the panel is still registered under a valid id.
    if (id >= 0 && deregister && IsResourceRegistered(id))
        GlobalResourceCtrl::DeRegisterPanel(this, id);
    // The maps hold bare pointers to rows and records, so they are emptied before DeleteAllRows
    // frees the rows.
    m_mGUID2Focusable.clear();
    m_mGUID2Row.clear();
    m_mParentFocusables.clear();
    // The references all go back together below.
    m_bClearing = true;
    DeleteAllRows();
    m_bClearing = false;
    // The second argument is 1 whatever the caller passed; deregister decides only about the
    // registry step above.
    IPanel::ClearPanel(full, 1);
}

void FocusableTreeListCtrl::UpdateChildPanel(Focusable*, ContentFilter*)
{
    QList<IPanel*>* children = GetChildrenPanels();
    if (!children)
        return;
    // Works on a copy, since a child's handler may change the panel list while it is being walked.
    const QList<IPanel*> panels = *children;
    for (IPanel* child : panels) {
        if (!child)
            continue;
        // Each child gets a fresh message on this stack, valid only during the call. It carries
        // the record of the selected row; both parameters are ignored.
        PANELVIEWMESSAGE message;
        message.m_nCommand = FOCUSABLE_TREELIST_CHILD_FILL;
        message.m_pFocusable = GetSelectedFocusable();
        child->SendPanelMessage(PVNM_FILL, 0, reinterpret_cast<LPARAM>(&message));
    }
}

// --- Notifications ---

LRESULT FocusableTreeListCtrl::OnWindowMessage(unsigned message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TREELIST_SELCHANGE:
        return OnSelectionChanged(wParam, lParam);
    case WM_TREELIST_RCLICK:
        return OnRButtonOnItemClicked(wParam, lParam);
    case WM_TREELIST_ROWACTION:
    case WM_TREELIST_DWELL:
    case WM_TREELIST_EXPAND:
        // Row actions, dwelling and expanding need nothing from the panel and keep the base
        // control's handling.
        return TreeListCtrl::OnWindowMessage(message, wParam, lParam);
    default:
        // Panel messages posted to the window.
        return SendPanelMessage(message, wParam, lParam);
    }
}

LRESULT FocusableTreeListCtrl::OnSelectionChanged(WPARAM, LPARAM lParam)
{
    const auto* note = reinterpret_cast<const _struct_LUMLISTNOTIFMSG*>(lParam);
    QPointer<FocusableTreeListCtrl> self(this);
    if (Focusable* record = note ? GetFocusable(note->pRow) : nullptr) {
        // A double click opens the record instead of selecting it. With m_bDoubleClickSelects set
        // it is handled like a single click, and with only m_bNoOpenOnDoubleClick set it does
        // nothing to the record.
        if ((note->uState & TREELIST_STATE_DOUBLECLICK_BIT) && !m_bDoubleClickSelects) {
            if (!m_bNoOpenOnDoubleClick)
                record->OpenFocusable();
        } else {
            SetFocusedFocusable(record);
            UpdateChildPanel(record, nullptr);
        }
    }
    // Opening the record or refilling the children may have destroyed the control, so the pointer
    // is tested before the keyboard focus is taken.
    if (self && !hasFocus())
        setFocus(Qt::OtherFocusReason);
    return 0;
}

LRESULT FocusableTreeListCtrl::OnRButtonOnItemClicked(WPARAM, LPARAM lParam)
{
    if (m_bNoPropertiesMenu)
        return 0;
    const auto* note = reinterpret_cast<const _struct_LUMLISTNOTIFMSG*>(lParam);
    // A click that hit no record opens nothing.
    if (Focusable* record = note ? GetFocusable(note->pRow) : nullptr)
        record->OpenFocusableProperties(QPoint(note->hitInfo.x, note->hitInfo.y), this, 1, 0);
    return 0;
}
