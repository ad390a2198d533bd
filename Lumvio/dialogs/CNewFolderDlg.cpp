/*
 * Lets the user name a folder and choose its parent, then writes both into the BinItem the caller
 * supplied. The caller sets m_pNewFolder and m_pParentFolder before DoModal, which fills the list
 * and the name field. While the dialog runs, name edits and selection messages from the list steer
 * the OK button. Only accept changes the folder, so Cancel leaves it as it was.
 */
#include "dialogs/CNewFolderDlg.h"

#include "controls/FocusableTreeListCtrl.h"
#include "controls/TreeListCtrlConstants.h"
#include "dialogs/FolderPickerList.h"
#include "framework/TreeItem.h"
#include "items/BinItem.h"
#include "items/ItemConstants.h"
#include "platform/DialogUnits.h"
#include "platform/MessageBox.h"
#include "platform/ThreadMessage.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CNewFolderDlg::CNewFolderDlg(QWidget* parent)
    : QDialog(parent, DialogUnits::FixedDialogFrame())
{
    const DialogUnits units(font());
    units.SetUpDialog(this, IDD, QStringLiteral("Add a New Folder"), 220, 210);
    auto* nameLabel = units.AddStatic(this, QStringLiteral("New Folder &Name:"), { 7, 9, 70, 8 });
    m_pName = new QLineEdit(this);
    m_pName->setObjectName(QString::number(IDC_FOLDER_NAME));
    m_pName->setGeometry(units.Rect(80, 7, 133, 13));
    nameLabel->setBuddy(m_pName);
    units.AddStatic(this, QStringLiteral("Select one of the existing folders to place under:"),
        { 7, 27, 206, 8 });
    auto* placeholder = units.AddStatic(this, QString(), { 7, 38, 206, 130 });
    placeholder->setObjectName(QString::number(IDC_FOLDER_LIST));
    m_pShowSubscriptions
        = new QCheckBox(QStringLiteral("&Show subscriptions along with folders"), this);
    m_pShowSubscriptions->setObjectName(QString::number(IDC_SHOW_SUBSCRIPTIONS));
    m_pShowSubscriptions->setGeometry(units.Rect(7, 172, 206, 10));
    m_ctrlOKButton = units.AddButton(this, IDOK, QStringLiteral("OK"), { 109, 189, 50, 14 });
    units.AddButton(this, IDCANCEL, QStringLiteral("Cancel"), { 163, 189, 50, 14 });
    m_ctrlFolderList = FolderPickerList::Create(this, IDC_FOLDER_LIST, false);

    connect(m_pName, &QLineEdit::textChanged, this,
        [this](const QString& text) { m_ctrlOKButton->setEnabled(!text.isEmpty()); });
    // Refilling selects m_pParentFolder again, so a different folder picked before the toggle is
    // lost. OK is then worked out anew, because the selected row may have changed.
    connect(m_pShowSubscriptions, &QCheckBox::toggled, this, [this](bool on) {
        m_bShowSubscriptions = on ? 1 : 0;
        FillList();
        UpdateOK();
    });
}

int CNewFolderDlg::DoModal()
{
    // A changed check state already fills the list through the toggled handler, but an unchanged
    // one emits no signal, so FillList is still called explicitly below.
    m_pShowSubscriptions->setChecked(m_bShowSubscriptions != 0);
    FillList();
    m_pName->setText(m_sFolderName);
    // This has to follow setText, whose textChanged signal enables OK for a preset name. A preset
    // name can still be accepted without typing once a selection change runs UpdateOK.
    m_ctrlOKButton->setEnabled(false);
    m_pName->setFocus();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CNewFolderDlg::FillList()
{
    FolderPickerList::Fill(m_ctrlFolderList, m_bShowSubscriptions != 0);
    m_ctrlFolderList->SetSelectedFocusable(m_pParentFolder);
}

void CNewFolderDlg::UpdateOK()
{
    // A folder cannot stand under a podcast.
    if (FolderPickerList::SelectedType(m_ctrlFolderList) == TREETYPE_CHANNEL)
        m_ctrlOKButton->setEnabled(false);
    else
        m_ctrlOKButton->setEnabled(!m_pName->text().isEmpty());
}

bool CNewFolderDlg::event(QEvent* e)
{
    // Other events must reach QDialog or the window stops working. Thread messages end here
    // whatever their number, though only a selection change has an effect.
    if (e->type() != ThreadMessageEvent::EventType())
        return QDialog::event(e);
    auto* message = static_cast<ThreadMessageEvent*>(e);
    if (message->message() == WM_TREELIST_SELCHANGE)
        UpdateOK();
    return true;
}

void CNewFolderDlg::accept()
{
    // accept is public and can be called without a click on the button, so the button's state is
    // tested again.
    if (!m_ctrlOKButton->isEnabled())
        return;
    m_sFolderName = m_pName->text();
    if (m_pNewFolder) {
        Focusable* selected = m_ctrlFolderList->GetSelectedFocusable();
        // With nothing selected the parent id is -1, meaning no parent folder.
        m_pNewFolder->SetParentFocusableID(selected ? selected->GetFocusableID() : -1);
        m_pNewFolder->SetTreeItemCaption(m_sFolderName);
    }
    QDialog::accept();
}
