/*
 * Gives the item pages their shared helpers: access to the item and its copy, a few control
 * builders, and an immediate write-back. The sheet owns the copy and sets both pointers through
 * SetTreeItemContext; pages only borrow them.
 */
#include "dialogs/TreeItemSettingsPage.h"

#include "database/RelationIds.h"
#include "dialogs/TreeItemPropertiesSheet.h"
#include "framework/TreeItem.h"
#include "items/BinItem.h"

#include <QFrame>
#include <QIntValidator>
#include <QLineEdit>

TreeItemSettingsPage::TreeItemSettingsPage(unsigned dialogID, const QString& caption)
    : PreferencesPage(dialogID, caption)
    , m_units(font())
{
}

void TreeItemSettingsPage::SetTreeItemContext(TreeItem* item, BinItem* copy)
{
    m_pItem = item;
    m_pCopy = copy;
}

int TreeItemSettingsPage::OptionBits(TreeItem* record)
{
    if (!record)
        return 0;
    const int bits = record->GetFieldInt(TREEITEM_OPTIONS);
    // As a bit mask -1 has all bits set, so returning it raw would switch on every option.
    return bits == -1 ? 0 : bits;
}

QLineEdit* TreeItemSettingsPage::AddDigits(int id, const QRect& rect)
{
    QLineEdit* edit = AddEdit(id, rect);
    // The edit is the validator's parent and deletes it along with itself.
    edit->setValidator(new QIntValidator(0, 2147483647, edit));
    return edit;
}

void TreeItemSettingsPage::AddSeparator(const QRect& rect, int id)
{
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    // The line is always 2 pixels high; the height in rect is ignored.
    line->setGeometry(rect.x(), rect.y(), rect.width(), 2);
    if (id >= 0)
        line->setObjectName(QString::number(id));
}

void TreeItemSettingsPage::WriteCopyToItem(bool notify)
{
    if (!m_pItem || !m_pCopy || !m_pCopy->NeedToSave())
        return;
    // The values must be in the item before it is saved, and the owner is told last so that it
    // sees the new ones.
    TreeItemPropertiesSheet::CopyBack(m_pItem, m_pCopy);
    m_pItem->SaveFocusable();
    if (notify)
        TreeItemPropertiesSheet::NotifyOwner(m_pItem);
}
