// The subscriptions tree's answers to in-process drag and drop: rows moved between
// folders or dropped on the Trash Bin, and episodes from the episode list moved, deleted
// or copied into an iPod playlist.

#include "controller/ControllerCommands.h"
#include "controller/MainResourcesCtrl.h"
#include "controls/RowItem.h"
#include "database/RelationIds.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "items/BinItem.h"
#include "items/ItemConstants.h"
#include "platform/MessageBox.h"
#include "shell/CDragDropManager.h"
#include "tabs/CLumvioEpisodeListCtrl.h"
#include "tabs/SubscriptionsConstants.h"
#include "tabs/SubscriptionsTreeListCtrl.h"

#include <QTimer>

namespace {

bool IsPlaylist(Focusable* record)
{
    return record && record->GetFocusableRelation() == RELATION_PLAYLIST;
}

bool IsSmart(Focusable* record)
{
    return IsPlaylist(record) && record->GetFieldBool(PLAYLIST_SMART) != 0;
}

int IdOf(Focusable* record)
{
    return record ? record->GetFocusableID() : -1;
}

int TypeOf(Focusable* record)
{
    auto* node = dynamic_cast<TreeItem*>(record);
    return node ? node->GetTreeItemType() : -1;
}

// Ancestors of the tree are found by id; a broken chain of parents ends the walk.
constexpr int MaxTreeDepth = 256;

// The first folder met from the record up through its parents, the record included.
Focusable* FolderAtOrAbove(Focusable* record)
{
    Focusable* current = record;
    for (int depth = 0; current && depth < MaxTreeDepth; ++depth) {
        if (TypeOf(current) == TREETYPE_BIN)
            return current;
        current = MainResourcesCtrl::GetBin_wID(current->GetParentFocusableID());
    }
    return nullptr;
}

// Whether the record is the target or one of its ancestors.
bool IsAtOrAbove(Focusable* record, Focusable* target)
{
    Focusable* current = target;
    for (int depth = 0; current && depth < MaxTreeDepth; ++depth) {
        if (current == record
            || (current->GetFocusableRelation() == record->GetFocusableRelation()
                && IdOf(current) == IdOf(record)))
            return true;
        current = MainResourcesCtrl::GetBin_wID(current->GetParentFocusableID());
    }
    return false;
}

bool IsClosedBin(int id)
{
    return id == BINID_DOWNLOADED || id == BINID_RATED || id == BINID_MY_IPOD;
}

} // namespace

Focusable* SubscriptionsTreeListCtrl::RecordAt(QPoint point)
{
    return GetFocusable(GetRowFromPoint(point));
}

int SubscriptionsTreeListCtrl::OnDragEnter(QPoint point)
{
    // A press on the scroll bars or the header drags nothing.
    if (m_bVThumbDrag || m_bHThumbDrag || m_bResizingColumn)
        return 0;
    if (!IsClickedOnRow(point))
        return 0;
    // The press has just selected the row, and its text's area is known once the row is
    // drawn selected: a quick hand moves before that drawing comes.
    if (!IsFocusedAreaPressed(point))
        repaint();
    return IsFocusedAreaPressed(point) ? 1 : 0;
}

int SubscriptionsTreeListCtrl::OnDragOver(QObject* source, QPoint point)
{
    if (!hasFocus())
        setFocus(Qt::OtherFocusReason);
    m_pDragHover = nullptr;
    m_pDragHoverTimer->stop();

    if (source == this) {
        Focusable* dragged = GetSelectedFocusable();
        if (!dragged || IsPlaylist(dragged) || IdOf(dragged) == BINID_MY_IPOD)
            return 0;
        Focusable* under = RecordAt(point);
        if (!under || !under->IsTreeItemFocusable()) {
            // A drop there moves the rows to the top level.
            SetOnFocusFocusable(nullptr);
            return 1;
        }
        Focusable* target = FolderAtOrAbove(under);
        m_pDragHover = target;
        SetOnFocusFocusable(target);
        m_pDragHoverTimer->start();
        if (!target)
            return 1;
        const int targetID = IdOf(target);
        const int draggedID = IdOf(dragged);
        const bool refused = (targetID == BINID_TRASH && draggedID == BINID_DOWNLOADED)
            || draggedID == BINID_RATED || IsClosedBin(targetID) || IsPlaylist(target);
        return refused ? 0 : 1;
    }

    CLumvioEpisodeListCtrl* list = GetEpisodeList();
    if (list) {
        BinItem* owner = list->GetOwnerItem();
        if (owner && TypeOf(owner) != TREETYPE_BIN && !owner->IsResourceItem())
            return 0;
    }
    Focusable* target = RecordAt(point);
    if (!target)
        return 0;
    m_pDragHover = target;
    SetOnFocusFocusable(target);
    m_pDragHoverTimer->start();
    auto* node = dynamic_cast<TreeItem*>(target);
    if (IsClosedBin(IdOf(target)) || !node
        || (TypeOf(target) != TREETYPE_BIN && !node->IsResourceItem()))
        return 0;
    if (!IsPlaylist(target))
        return 1;
    if (IsSmart(target))
        return 0;
    return list && list->m_bDragHasEnclosure ? 1 : 0;
}

bool SubscriptionsTreeListCtrl::IsDragHoverPending() const
{
    return m_pDragHoverTimer->isActive();
}

void SubscriptionsTreeListCtrl::OnDragHoverTimer()
{
    // Only when the pointer still rests on the row the timer was started for.
    Focusable* onFocus = GetOnFocusFocusable();
    if (m_pDragHover && m_pDragHover == onFocus)
        ExpandFocusable(onFocus);
}

void SubscriptionsTreeListCtrl::OnDragDrop(QObject* source)
{
    Focusable* target = GetOnFocusFocusable();
    SetOnFocusFocusable(nullptr);
    m_pDragHover = nullptr;
    m_pDragHoverTimer->stop();
    if (source == this)
        DropTreeRows(target);
    else
        DropEpisodes(target);
}

void SubscriptionsTreeListCtrl::OnDragAbort()
{
    SetOnFocusFocusable(nullptr);
    m_pDragHover = nullptr;
    m_pDragHoverTimer->stop();
}

void SubscriptionsTreeListCtrl::focusOutEvent(QFocusEvent* event)
{
    FocusableTreeListCtrl::focusOutEvent(event);
    SetOnFocusFocusable(nullptr);
    // A drag does not outlive the tree's focus: a dialog or another program taking it
    // would otherwise leave the manager waiting for a release it never sees.
    if (CDragDropManager* dragDrop = CDragDropManager::GetDragDropManager())
        dragDrop->SetDragState(CDragDropManager::STATE_IDLE);
}

void SubscriptionsTreeListCtrl::DropTreeRows(Focusable* target)
{
    QList<Focusable*> selected;
    GetSelectedFocusables(&selected);
    const int targetID = IdOf(target);
    if (target && (IsClosedBin(targetID) || IsPlaylist(target)))
        return;
    if (target && targetID == BINID_TRASH) {
        DeleteIntoTrash(selected);
        return;
    }
    // Each record stays reserved while the moves before it change the tree.
    for (Focusable* record : std::as_const(selected))
        record->Reserve();
    for (Focusable* record : std::as_const(selected)) {
        if (record == target)
            continue;
        if (target && IsAtOrAbove(record, target)) {
            LumMessageBox(QStringLiteral("You cannot move \"%1\" to designated position!")
                              .arg(record->GetFocusableTitle()),
                QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
            break;
        }
        PANELVIEWMESSAGE move;
        move.m_nCommand = CMD_SUBS_MOVE_TREE_ITEM;
        move.m_nParam = target ? targetID : -1;
        move.m_pFocusable = record;
        GlobalResourceCtrl::InterpretGUICommand(&move, nullptr);
    }
    for (Focusable* record : std::as_const(selected))
        record->Release(nullptr);
}

void SubscriptionsTreeListCtrl::DeleteIntoTrash(const QList<Focusable*>& records)
{
    // As the Delete command does: the user is asked first, and the built-in bins stay.
    QList<Focusable*> doomed;
    for (Focusable* record : records) {
        if (record->GetFocusableRelation() == RELATION_TREEITEM
            && !MainResourcesCtrl::IsBuildInBin(IdOf(record)))
            doomed.append(record);
    }
    if (doomed.isEmpty())
        return;
    PANELVIEWMESSAGE message;
    message.m_nCommand = CMD_SUBS_DELETE_TREE_ITEMS;
    if (doomed.size() == 1)
        message.m_pFocusable = doomed.first();
    else
        message.m_aSelection = doomed;
    GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
}

void SubscriptionsTreeListCtrl::DropEpisodes(Focusable* target)
{
    if (!target)
        return;
    const int targetID = IdOf(target);
    if (targetID == BINID_DOWNLOADED || targetID == BINID_RATED) {
        LumMessageBox(QStringLiteral("You cannot move posts into this folder!"),
            QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
        return;
    }
    if (IsSmart(target))
        return;
    CLumvioEpisodeListCtrl* list = GetEpisodeList();
    if (!list)
        return;
    PANELVIEWMESSAGE message;
    list->GetSelectedFocusables(&message.m_aSelection);
    message.m_nParam = targetID;
    if (targetID == BINID_TRASH)
        message.m_nCommand = CMD_SUBS_DELETE_RECORDS;
    else if (IsPlaylist(target))
        message.m_nCommand = CMD_ITUNES_ADD_EPISODES;
    else
        message.m_nCommand = CMD_SUBS_MOVE_RECORDS_INTO;
    GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
}
