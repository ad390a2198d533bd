#pragma once

#include "framework/Focusable.h"
#include "platform/Locks.h"

class PostCtrl;
class ResourceController;
struct _struct_RESCTRLNOTIFMSG;

// A node of a controller's tree: folders here, and through subclasses the bins,
// channels, lists and playlists of the subscription tree. It knows its owning
// controller, keeps its numeric id (the id part of its GUID) and reads parent, type and
// caption from the fields its record kind puts them in.
class LUMVIOBASE_EXPORT TreeItem : public Focusable {
public:
    TreeItem(ResourceController* owner, int relation);
    ~TreeItem() override;

    int GetFocusableImage() override;
    // Tree nodes show new content with their own bit.
    int IsBoldFocusable() override;
    void PreSaving() override;
    int PreLoading() override;
    void PerformMaintenance(int key) override;
    // Once the id is known, any GUID given keeps that id.
    void SetGUID(const QString& guid) override;
    int GetFocusableID() override;
    void SetFocusableID(int id) override;
    int GetParentFocusableID() override;
    void SetParentFocusableID(int id) override;
    QString GetFocusableTitle() override;

    virtual QString GetTreeItemCaption();
    virtual QString GetTreeCaption();
    virtual void SetTreeItemCaption(const QString& caption);
    virtual QString GetPathToRoot();
    virtual int GetTreeItemType();
    virtual void SetTreeItemType(int type);
    virtual int GetTreeItemStatus();
    // Clear wins over set; nothing is written when the status stays the same.
    virtual void SetTreeItemStatus(int set, int clear);
    virtual int GetTreeItemTypeIcon();
    virtual int GetTreeItemIconIndex();
    virtual int GetTreeItemSelectedIconIndex();
    virtual QString GetTreeItemTypeName();
    virtual PostCtrl* GetPostCtrl(int create);
    virtual int IsThisTreeItemDeletable();
    virtual int IsThisTreeItemMovable();
    virtual int IsThisTreeItemLeave();
    virtual int DoesThisTreeItemHaveProperties();
    virtual int IsFolder();
    virtual int IsResourceItem();
    virtual int IsBinItem();
    virtual int BroadCastTreeItemUpdate(_struct_RESCTRLNOTIFMSG* message);
    virtual int GetPostCtrlID();
    virtual int GetParentResourceCtrlID();
    virtual void Load(ResourceController* controller);
    virtual void UpdateItem(int flags);
    virtual void DeleteItem(int flags);
    virtual void SetOriginatedRC(ResourceController* controller);

    // This node becomes a working copy of the other.
    void SetTreeItem(TreeItem* other, int marker, int full);

    // A tree node keeps no error messages; these stay for the callers that report them.
    void InsertErrorMsg(int code, const QString& text);
    int ReleaseError(int code);
    void ReleaseAllErrorMsgs();

protected:
    // For subclasses, around long updates of the node; the base never takes it.
    RecursiveLock m_csLock;
    int m_bIsCopy = 0;
    ResourceController* m_pOriginatedRC = nullptr;
    int m_iFocusableID = -1;

private:
    int CaptionField();
    int TypeField();
};
