#include "RecordsTestSupport.h"

#include "database/RelationIds.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/ResourceController.h"

#include <gtest/gtest.h>

namespace {
TEST(TreeItem, ParentTypeAndCaption_ReadFromTheFieldsOfEachKind)
{
    const struct {
        int relation;
        int parentField;
        int typeField;
        int captionField;
    } cases[] = {
        { RELATION_TREENODE, 4, 5, 7 },
        { RELATION_FOLDER, 4, 7, 5 },
        { RELATION_TREEITEM, 4, 5, 7 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relation);
        TreeItem node(nullptr, c.relation);
        node.SetParentFocusableID(3);
        node.SetTreeItemType(13);
        node.SetTreeItemCaption(QStringLiteral("News"));
        EXPECT_EQ(node.GetFieldInt(c.parentField), 3);
        EXPECT_EQ(node.GetFieldInt(c.typeField), 13);
        EXPECT_EQ(node.GetFieldString(c.captionField, 0), QStringLiteral("News"));
        EXPECT_EQ(node.GetParentFocusableID(), 3);
        EXPECT_EQ(node.GetTreeItemType(), 13);
        EXPECT_EQ(node.GetFocusableTitle(), QStringLiteral("News"));
        EXPECT_EQ(node.GetParentGUID(), QStringLiteral("R7_G3"));
        EXPECT_EQ(node.IsFolder(), 1);
    }

    TreeItem other(nullptr, RELATION_CHANNEL);
    other.SetTreeItemType(2);
    other.SetParentFocusableID(3);
    EXPECT_EQ(other.GetTreeItemType(), -1);
    EXPECT_EQ(other.GetParentFocusableID(), -1);
    EXPECT_EQ(other.GetFieldInt(4), 3) << "the parent field is written for every kind";
    EXPECT_EQ(other.GetFieldCount(0), 5) << "no type field for other kinds";
}

TEST(TreeItem, FolderTypes)
{
    for (int type : { 2, 13, 14, 15, 16, 0, -1 }) {
        TreeItem node(nullptr, RELATION_TREEITEM);
        node.SetTreeItemType(type);
        EXPECT_EQ(node.IsFolder(), type == 2 || (type >= 13 && type <= 15) ? 1 : 0) << type;
    }
}

TEST(TreeItem, KnownId_StaysInTheGUID)
{
    TreeItem node(nullptr, RELATION_TREEITEM);
    node.SetGUID(QStringLiteral("R7_G5"));
    EXPECT_EQ(node.GetFocusableID(), 5);
    node.SetFocusableID(8);
    EXPECT_EQ(node.GetGUID(), QStringLiteral("R7_G8"));

    TreeItem cached(nullptr, RELATION_TREEITEM);
    cached.SetFocusableID(12);
    cached.SetGUID(QStringLiteral("R7_G99"));
    EXPECT_EQ(cached.GetGUID(), QStringLiteral("R7_G12"));
    cached.SetGUID(QStringLiteral("no numbers"));
    EXPECT_EQ(cached.GetGUID(), QStringLiteral("R7_G12"));
}

TEST(TreeItem, SetTreeItemStatus_ClearWinsAndEqualStatusWritesNothing)
{
    TreeItem node(nullptr, RELATION_TREEITEM);
    node.SetValueInt(FIELD_STATUS, 0x1, 0);
    node.SetTreeItemStatus(0x2, 0x2);
    EXPECT_EQ(node.GetTreeItemStatus(), 0x1);
    EXPECT_EQ(node.NeedToSave(), 0);
    EXPECT_EQ(node.IsBoldFocusable(), 0);
    node.SetTreeItemStatus(0x80, 0);
    EXPECT_EQ(node.GetTreeItemStatus(), 0x81);
    EXPECT_EQ(node.NeedToSave(), 1);
    EXPECT_EQ(node.IsBoldFocusable(), 1);
}

class TreeOwner : public ResourceController {
public:
    TreeOwner() { SetResourceControllerID(7); }
    void OnUpdateResourceCtrl(_struct_RESCTRLNOTIFMSG* message) override
    {
        m_aUpdates.append(message->m_nResourceCtrlID);
    }
    void UpdateFocusable(Focusable* record, int flags) override
    {
        m_pUpdated = record;
        m_nFlags = flags;
    }
    QList<int> m_aUpdates;
    Focusable* m_pUpdated = nullptr;
    int m_nFlags = 0;
};

class StoreNode : public TreeItem {
public:
    using TreeItem::TreeItem;
    int GetPostCtrlID() override { return 61; }
};

TEST(TreeItem, OwnerGetsUpdatesAndChangeRecords)
{
    TreeItem orphan(nullptr, RELATION_TREEITEM);
    EXPECT_EQ(orphan.BroadCastTreeItemUpdate(nullptr), 0);
    EXPECT_EQ(orphan.GetParentResourceCtrlID(), -1);
    orphan.UpdateItem(0);

    TreeOwner owner;
    StoreNode node(&owner, RELATION_TREEITEM);
    EXPECT_EQ(node.GetParentResourceCtrlID(), 7);
    node.UpdateItem(0);
    EXPECT_EQ(owner.m_pUpdated, &node);
    EXPECT_EQ(owner.m_nFlags, 1);
    _struct_RESCTRLNOTIFMSG change;
    change.m_nResourceCtrlID = 7;
    EXPECT_EQ(node.BroadCastTreeItemUpdate(&change), 0) << "no registry: nothing is passed up";
}

TEST(TreeItem, SetTreeItem_MakesAWorkingCopy)
{
    TreeOwner owner;
    TreeItem original(&owner, RELATION_FOLDER);
    original.SetFocusableID(4);
    original.SetGUID(QStringLiteral("R7_G4"));
    original.SetTreeItemCaption(QStringLiteral("Music"));
    TreeItem copy(nullptr, RELATION_FOLDER);
    copy.SetTreeItem(&original, 1, 0);
    EXPECT_EQ(copy.GetTreeItemCaption(), QStringLiteral("Music"));
    EXPECT_EQ(copy.GetFocusableID(), 4);
    EXPECT_EQ(copy.GetParentResourceCtrlID(), 7);
}
}

namespace {
TEST_F(RecordRegistryTest, TreeItemChange_PassedUpWithItsPostStoreId)
{
    TreeOwner owner;
    GlobalResourceCtrl::RegisterResourceCtrl(&owner);
    StoreNode node(&owner, RELATION_TREEITEM);
    _struct_RESCTRLNOTIFMSG change;
    change.m_nResourceCtrlID = 7;
    EXPECT_EQ(node.BroadCastTreeItemUpdate(&change), 1);
    EXPECT_EQ(owner.m_aUpdates, QList<int>({ 61 }));
    GlobalResourceCtrl::DeRegisterResourceCtrl(&owner);
}

class PropertiesCtrl : public ResourceController {
public:
    PropertiesCtrl() { SetResourceControllerID(9); }
    int InterpretGUICommand(PANELVIEWMESSAGE* message, int*) override
    {
        if (message->m_nCommand != 29120)
            return 0;
        m_pRecord = message->m_pFocusable;
        m_nAttached = message->m_nAttachedObject;
        m_ptPoint = message->m_ptPoint;
        return 1;
    }
    Focusable* m_pRecord = nullptr;
    quintptr m_nAttached = 99;
    QPoint m_ptPoint;
};

TEST_F(RecordRegistryTest, OpenProperties_OfAPostIsDispatchedAsACommand)
{
    PropertiesCtrl dialogs;
    GlobalResourceCtrl::RegisterResourceCtrl(&dialogs);
    Focusable post(RELATION_RSSPOST, nullptr);
    EXPECT_EQ(post.OpenFocusableProperties(QPoint(3, 4), nullptr, 0, 0), 1);
    EXPECT_EQ(dialogs.m_pRecord, &post);
    EXPECT_EQ(dialogs.m_nAttached, 1u);
    EXPECT_EQ(dialogs.m_ptPoint, QPoint(3, 4));

    Focusable folder(RELATION_FOLDER, nullptr);
    EXPECT_EQ(folder.OpenFocusableProperties(QPoint(), nullptr, 0, 0), 0);
    EXPECT_EQ(folder.OpenFocusable(), 1);
    GlobalResourceCtrl::DeRegisterResourceCtrl(&dialogs);
}
}
