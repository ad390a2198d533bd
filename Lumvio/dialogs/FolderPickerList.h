#pragma once

#include <QString>

class FocusableTreeListCtrl;
class QWidget;

// The tree list that the folder and transfer dialogs pick a place in: built on the
// placeholder static and filled from the subscriptions controller, never offering the
// trash, downloaded-episodes, rated-episodes or iPod bins.
namespace FolderPickerList {

// Built with the dialogs' settings and put in the placeholder's place; openOnDoubleClick
// keeps a record's opening on double click.
FocusableTreeListCtrl* Create(QWidget* dialog, int placeholderID, bool openOnDoubleClick);
// Refills the list: the whole tree with subscriptions, else the user's folders alone.
void Fill(FocusableTreeListCtrl* list, bool withSubscriptions);
// The selected record's tree item type; 0 without a selection.
int SelectedType(FocusableTreeListCtrl* list);

} // namespace FolderPickerList
