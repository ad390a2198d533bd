#pragma once

#include <memory>
#include <vector>

class BinItem;
class Focusable;
class QWidget;
class SettingsManager;
class TreeItemSettingsPage;
class TreeItem;

// The properties sheet of a tree item (GUI command 29209): a working copy of the item,
// the pages its kind shows, and the write-back of the copy into the item. The copy goes
// back when the sheet ends with OK, and also when a page was applied before Cancel, so
// that what Apply did (a moved download folder above all) is never left half done.
class TreeItemPropertiesSheet {
public:
    // Builds nothing when the record is not a tree item.
    explicit TreeItemPropertiesSheet(Focusable* record, QWidget* parent = nullptr);
    ~TreeItemPropertiesSheet();
    TreeItemPropertiesSheet(const TreeItemPropertiesSheet&) = delete;
    TreeItemPropertiesSheet& operator=(const TreeItemPropertiesSheet&) = delete;

    bool IsValid() const { return m_pSheet != nullptr; }
    SettingsManager* GetSheet() const { return m_pSheet.get(); }
    BinItem* GetWorkingCopy() const { return m_pCopy; }
    TreeItem* GetTreeItem() const { return m_pItem; }
    const std::vector<std::unique_ptr<TreeItemSettingsPage>>& GetPages() const { return m_aPages; }

    // Runs the sheet modally and finishes it; the sheet's result (0 when nothing was
    // built).
    int Run();
    // What follows the sheet's end with that result: the write-back and the owner's
    // update.
    void Finish(int result);

    // A fresh working copy of the item, of the kind the sheet edits it as.
    static BinItem* MakeWorkingCopy(TreeItem* item);
    // The item takes the copy's values (a channel also its address and credentials).
    static void CopyBack(TreeItem* item, BinItem* copy);
    // The item's owner (the iTunes controller for a playlist, the subscriptions controller
    // otherwise) saves it and tells the panels.
    static void NotifyOwner(TreeItem* item);
    // The id of the controller that owns the item.
    static int GetOwnerID(TreeItem* item);
    // The item is still the owner's: not deleted and found under its id or GUID. An item
    // without a running owner is nobody else's.
    static bool IsHeldByOwner(TreeItem* item);

private:
    void AddPages();

    TreeItem* m_pItem = nullptr;
    BinItem* m_pCopy = nullptr;
    std::unique_ptr<SettingsManager> m_pSheet;
    std::vector<std::unique_ptr<TreeItemSettingsPage>> m_aPages;
};

// Opens the properties sheet of the record; the sheet's result.
int RunTreeItemProperties(Focusable* record, QWidget* parent = nullptr);
