#pragma once

#include "dialogs/PreferencesPage.h"
#include "platform/DialogUnits.h"

class BinItem;
class QLineEdit;
class TreeItem;

// The common ground of the pages of a tree item's properties sheet: the item and the
// sheet's working copy of it, controls placed in dialog units of the page's font, and
// the write-back that some pages make themselves when they apply.
class TreeItemSettingsPage : public PreferencesPage {
    Q_OBJECT
public:
    TreeItemSettingsPage(unsigned dialogID, const QString& caption);

    // The item shown and its working copy; either may be null for the pages that get
    // only one of them. Set once before the sheet runs.
    void SetTreeItemContext(TreeItem* item, BinItem* copy);
    TreeItem* GetTreeItem() const { return m_pItem; }
    BinItem* GetWorkingCopy() const { return m_pCopy; }

    // The option bits of a record's field 13; a stored -1 means none.
    static int OptionBits(TreeItem* record);

protected:
    // These pages place their controls in dialog units, already pixels of the font in use.
    QRect Place(const QRect& rect) const override { return rect; }
    QRect Units(int x, int y, int cx, int cy) const { return m_units.Rect(x, y, cx, cy); }
    // A line edit that takes digits only (0 to 2147483647).
    QLineEdit* AddDigits(int id, const QRect& rect);
    // A horizontal separator line.
    void AddSeparator(const QRect& rect, int id = -1);
    // When the copy holds unsaved values: the item takes them and is saved; with notify
    // its owner then tells the panels.
    void WriteCopyToItem(bool notify);

    TreeItem* m_pItem = nullptr;
    BinItem* m_pCopy = nullptr;
    DialogUnits m_units;
};
