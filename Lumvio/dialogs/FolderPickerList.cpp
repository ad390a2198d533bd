/*
 * Builds the tree list a dialog picks a place in, fills it and reports what is selected. Create
 * configures the control before putting it over the placeholder, and Fill can then be called again
 * to reload it. Both ways of filling read the subscriptions controller and leave out HiddenBins:
 * one fills the panel and deletes those rows, the other inserts only the bins that pass the check.
 */
#include "dialogs/FolderPickerList.h"

#include "controller/MainResourcesCtrl.h"
#include "controls/FocusableTreeListCtrl.h"
#include "controls/TreeListCtrlConstants.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/ResourceController.h"
#include "framework/TreeItem.h"
#include "items/BinItem.h"
#include "items/ItemConstants.h"

namespace {

// List style: check descendants, header hidden, no sort shade, text margin, edge, no bold.
constexpr quint32 PickerListStyle = 0x25c0;
constexpr int PickerRowHeight = 19;
constexpr unsigned PickerImagesBitmap = 5003;
constexpr int PickerImageWidth = 16;
constexpr int PickerColumnWidth = 200;
// Built-in bins that are never a place to put things: downloaded and rated episodes, the
// trash and the iPod.
constexpr int HiddenBins[] = { 5, 6, 2, 8 };

bool IsHiddenBin(int id)
{
    for (int hidden : HiddenBins) {
        if (id == hidden)
            return true;
    }
    return false;
}

} // namespace

namespace FolderPickerList {

FocusableTreeListCtrl* Create(QWidget* dialog, int placeholderID, bool openOnDoubleClick)
{
    auto* list = new FocusableTreeListCtrl();
    list->m_bNotifyParent = 1;
    list->m_dwStyle |= PickerListStyle;
    list->SetRowHeight(PickerRowHeight);
    list->SetListImage(PickerImagesBitmap, PickerImageWidth, 1);
    list->m_bNoPropertiesMenu = 1;
    // Both flags go together: a double click then selects the row instead of opening the record.
    if (!openOnDoubleClick) {
        list->m_bNoOpenOnDoubleClick = 1;
        list->m_bDoubleClickSelects = 1;
    }
    list->InsertHeaderColumn(0, PickerColumnWidth, QString(), TLCF_TREE_COLUMN, 0, 0, 0);
    list->CreateFromStatic(placeholderID, dialog);
    return list;
}

void Fill(FocusableTreeListCtrl* list, bool withSubscriptions)
{
    // Clearing comes before the controller check, so without a main controller the list ends up
    // empty rather than showing old rows.
    list->ClearPanel(1, 1);
    if (!MainResourcesCtrl::GetInstance())
        return;
    if (withSubscriptions) {
        PANELVIEWMESSAGE message;
        message.m_nResourceCtrlID = RCID_SUBSCRIPTIONS;
        list->FillPanelView(&message, nullptr);
        // The panel fill takes the whole tree, so the hidden bins are removed afterwards; an id
        // without a bin is passed over.
        for (int id : HiddenBins) {
            if (BinItem* bin = MainResourcesCtrl::GetBin_wID(id))
                list->DeleteFocusableRow(bin, nullptr);
        }
        return;
    }
    QList<Focusable*> records;
    if (const GlobalResourceCtrl::ControllerHold tree { RCID_SUBSCRIPTIONS })
        tree->GetFocusables_wFilter(&records, nullptr);
    for (Focusable* record : std::as_const(records)) {
        auto* item = dynamic_cast<TreeItem*>(record);
        if (item && item->GetTreeItemType() == TREETYPE_BIN && !IsHiddenBin(item->GetFocusableID()))
            list->InsertFocusable(item, 0);
        // Each record is released once, also those that are no tree item or were filtered out.
        record->Release(nullptr);
    }
}

int SelectedType(FocusableTreeListCtrl* list)
{
    // The cast gives null both without a selection and for a record that is no tree item, so both
    // cases return 0.
    auto* item = dynamic_cast<TreeItem*>(list->GetSelectedFocusable());
    return item ? item->GetTreeItemType() : 0;
}

} // namespace FolderPickerList
