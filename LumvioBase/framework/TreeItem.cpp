/*
 * Gives tree nodes their common behaviour on top of a record's fields. Caption and type go through
 * a lookup that picks the field for the record kind, and changes are written back through the base
 * setters. The numeric id lives both in a member and in the GUID ("R<controller>_G<id>"), and the
 * id and GUID setters work together to keep the two in step. Updates are passed to the owning
 * controller, which may be null. Much of the rest is neutral answers for subclasses to override.
 */
#include "framework/TreeItem.h"

#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/ResourceController.h"

#include <algorithm>
#include <iterator>

// The controller is held as a plain pointer and is not deleted here, so it has to outlive the node
// or be replaced through SetOriginatedRC.
TreeItem::TreeItem(ResourceController* owner, int relation)
    : Focusable(relation, nullptr)
    , m_pOriginatedRC(owner)
{
}

TreeItem::~TreeItem() = default;

int TreeItem::CaptionField()
{
    return GetFocusableRelation() == RELATION_FOLDER ? int(FOLDER_CAPTION) : int(TREENODE_CAPTION);
}

// -1 means the record kind has no type field: GetTreeItemType then answers -1 and SetTreeItemType
// writes nothing.
int TreeItem::TypeField()
{
    switch (GetFocusableRelation()) {
    case RELATION_TREENODE:
    case RELATION_TREEITEM:
        return TREENODE_TYPE;
    case RELATION_FOLDER:
        return FOLDER_TYPE;
    default:
        return -1;
    }
}

int TreeItem::GetFocusableImage()
{
    return GetTreeItemTypeIcon();
}

int TreeItem::IsBoldFocusable()
{
    return GetFocusableStatus() & FOCUSABLE_STATUS_TREE_NEW ? 1 : 0;
}

void TreeItem::PreSaving() { }

int TreeItem::PreLoading()
{
    return 1;
}

void TreeItem::PerformMaintenance(int) { }

void TreeItem::SetGUID(const QString& guid)
{
    // While the id is unknown the GUID is stored as given, and GetFocusableID can later take the
    // id from it.
    if (m_iFocusableID < 0) {
        Focusable::SetGUID(guid);
        return;
    }
    int controllerID = -1;
    int recordID = -1;
    // A GUID without both numbers is dropped and the old one stays. Otherwise only its controller
    // number is used: with id 12, "R5_G99" is stored as "R5_G12".
    if (ScanGUIDNumbers(guid, &controllerID, &recordID) < 2)
        return;
    Focusable::SetGUID(QStringLiteral("R%1_G%2").arg(controllerID).arg(m_iFocusableID));
}

int TreeItem::GetFocusableID()
{
    // The id is read from the GUID on first need and then kept, which also pins it: from then on
    // SetGUID no longer takes the id of a new GUID. If none can be read, the member stays negative
    // and the next call tries again.
    if (m_iFocusableID < 0) {
        int controllerID = -1;
        int recordID = -1;
        if (ScanGUIDNumbers(GetGUID(), &controllerID, &recordID) == 2 && recordID != -1)
            m_iFocusableID = recordID;
    }
    return m_iFocusableID;
}

void TreeItem::SetFocusableID(int id)
{
    // The member has to change before SetGUID is called, because SetGUID writes the member's id
    // into the GUID. With the old value still there, "R5_G12" would stay as it is when the id
    // becomes 40.
    m_iFocusableID = id;
    int controllerID = -1;
    int recordID = -1;
    if (ScanGUIDNumbers(GetGUID(), &controllerID, &recordID) == 2 && recordID != -1)
        SetGUID(QStringLiteral("R%1_G%2").arg(controllerID).arg(id));
}

int TreeItem::GetParentFocusableID()
{
    switch (GetFocusableRelation()) {
    case RELATION_TREENODE:
    case RELATION_FOLDER:
    case RELATION_TREEITEM:
        return GetFieldInt(TREENODE_PARENTID);
    default:
        return -1;
    }
}

void TreeItem::SetParentFocusableID(int id)
{
    SetValueInt(TREENODE_PARENTID, id, 1);
}

QString TreeItem::GetFocusableTitle()
{
    return GetTreeItemCaption();
}

QString TreeItem::GetTreeItemCaption()
{
    return GetFieldString(CaptionField(), 0);
}

QString TreeItem::GetTreeCaption()
{
    return GetTreeItemCaption();
}

void TreeItem::SetTreeItemCaption(const QString& caption)
{
    SetValueStr(CaptionField(), caption, 1);
}

QString TreeItem::GetPathToRoot()
{
    return QString();
}

int TreeItem::GetTreeItemType()
{
    const int field = TypeField();
    return field < 0 ? -1 : GetFieldInt(field);
}

void TreeItem::SetTreeItemType(int type)
{
    const int field = TypeField();
    if (field >= 0)
        SetValueInt(field, type, 1);
}

int TreeItem::GetTreeItemStatus()
{
    return GetFocusableStatus();
}

void TreeItem::SetTreeItemStatus(int set, int clear)
{
    const int status = GetFocusableStatus();
    // With status 1, set 6 and clear 2 the result is 5: the bits are joined to 7 first, then 2 is
    // taken out.
    const int next = (status | set) & ~clear;
    if (next != status)
        SetValueInt(FIELD_STATUS, next, 1);
}

int TreeItem::GetTreeItemTypeIcon()
{
    return 0;
}

int TreeItem::GetTreeItemIconIndex()
{
    return 0;
}

int TreeItem::GetTreeItemSelectedIconIndex()
{
    return 0;
}

QString TreeItem::GetTreeItemTypeName()
{
    return QStringLiteral("treeitem");
}

PostCtrl* TreeItem::GetPostCtrl(int)
{
    return nullptr;
}

int TreeItem::IsThisTreeItemDeletable()
{
    return 0;
}

int TreeItem::IsThisTreeItemMovable()
{
    return 0;
}

int TreeItem::IsThisTreeItemLeave()
{
    return 1;
}

int TreeItem::DoesThisTreeItemHaveProperties()
{
    return 0;
}

int TreeItem::IsFolder()
{
    // The stored type decides here, not the record kind, and a subclass that overrides
    // GetTreeItemType changes this answer too.
    const int type = GetTreeItemType();
    return std::find(std::begin(TREEITEM_FOLDER_TYPES), std::end(TREEITEM_FOLDER_TYPES), type)
            != std::end(TREEITEM_FOLDER_TYPES)
        ? 1
        : 0;
}

int TreeItem::IsResourceItem()
{
    return 0;
}

int TreeItem::IsBinItem()
{
    return 0;
}

int TreeItem::BroadCastTreeItemUpdate(_struct_RESCTRLNOTIFMSG* message)
{
    if (!m_pOriginatedRC || !GlobalResourceCtrl::IsGlobalResourceValid())
        return 0;
    // Without a message the panels are told directly that this node was updated, and their answer
    // is returned.
    if (!message) {
        return GlobalResourceCtrl::SendRC2PanelMessage(
            m_pOriginatedRC, PVNM_NODE_UPDATED, PVNK_UPDATED, this);
    }
    // A node that has a post controller puts its id into the caller's message. The base answers
    // -1, which leaves the id the caller filled in.
    const int postCtrlID = GetPostCtrlID();
    if (postCtrlID != -1)
        message->m_nResourceCtrlID = postCtrlID;
    m_pOriginatedRC->OnUpdateResourceCtrl(message);
    return 1;
}

int TreeItem::GetPostCtrlID()
{
    return -1;
}

int TreeItem::GetParentResourceCtrlID()
{
    return m_pOriginatedRC ? m_pOriginatedRC->GetResourceControllerID() : -1;
}

void TreeItem::Load(ResourceController*) { }

void TreeItem::UpdateItem(int)
{
    if (m_pOriginatedRC)
        m_pOriginatedRC->UpdateFocusable(this, 1);
}

void TreeItem::DeleteItem(int) { }

void TreeItem::SetOriginatedRC(ResourceController* controller)
{
    m_pOriginatedRC = controller;
}

void TreeItem::SetTreeItem(TreeItem* other, int marker, int full)
{
    if (!other)
        return;
    CopyFocusable(other, full);
    m_pOriginatedRC = other->m_pOriginatedRC;
    // The id is assigned directly, since SetFocusableID would also rewrite the GUID.
    m_iFocusableID = other->m_iFocusableID;
    m_bIsCopy = marker;
}

void TreeItem::InsertErrorMsg(int, const QString&) { }

int TreeItem::ReleaseError(int)
{
    return 0;
}

void TreeItem::ReleaseAllErrorMsgs() { }
