/*
 * Lets the user pick a folder or podcast as the target of a move, copy, save or folder move.
 * OnInitDialog sets texts and layout by m_nMode and fills the list; UpdateOK then follows the
 * selection and decides whether OK is enabled. accept only records the choice in m_pTarget, after
 * CanMoveUnder has ruled out moving a folder into its own branch. The transfer itself is left to
 * the caller, who gets the command for it from GetTransferCommand.
 */
#include "dialogs/CMailTransferDlg.h"

#include "controller/ControllerCommands.h"
#include "controller/MainResourcesCtrl.h"
#include "controls/FocusableTreeListCtrl.h"
#include "controls/TreeListCtrlConstants.h"
#include "database/RelationIds.h"
#include "dialogs/CNewFolderSmallDlg.h"
#include "dialogs/FolderPickerList.h"
#include "items/BinItem.h"
#include "items/ItemConstants.h"
#include "platform/DialogUnits.h"
#include "platform/MessageBox.h"
#include "platform/ThreadMessage.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace {

struct ModeTexts {
    const char* info;
    const char* caption;
};

// Indexed by the mode, so the rows must stay in the order of the mode values, with the row for
// MODE_MOVE_FOLDER last.
constexpr ModeTexts Modes[] = {
    { "Select the folder or podcast to move item(s) into :", "Move into ..." },
    { "Select the folder or podcast to copy item(s) into :", "Copy into ..." },
    { "Select the folder or podcast to save item(s) into :", "First select the place to save ..." },
    { "Select the folder to move under :", "First select the folder to move under ..." },
};

// The walk up the tree stops at these: the top, "My Podcasts" and two built-in bins.
constexpr int WalkEndParents[] = { -1, 1 };
// Compared with the ID of the item the walk has reached, whereas WalkEndParents is compared with
// its parent's ID.
constexpr int WalkEndIDs[] = { 4, 3 };
// A deeper walk can only be a damaged tree.
constexpr int MaxDepth = 256;
// Commands the launcher sends after OK.
constexpr int CMD_MOVE_INTO_BIN = 29109;
constexpr int CMD_COPY_INTO_BIN = 29110;
constexpr int CMD_MOVE_FOLDER_UNDER = 29140;
// The check row's height, dropped where the check is not offered.
constexpr int CheckRowPixels = 20;

} // namespace

CMailTransferDlg::CMailTransferDlg(QWidget* parent)
    : QDialog(parent, DialogUnits::FixedDialogFrame())
{
    const DialogUnits units(font());
    units.SetUpDialog(this, IDD, QString(), 220, 200);
    m_pInfo = units.AddStatic(this, QString(), { 7, 7, 206, 8 });
    m_pInfo->setObjectName(QString::number(IDC_INFO));
    auto* placeholder = units.AddStatic(this, QString(), { 7, 18, 206, 140 });
    placeholder->setObjectName(QString::number(IDC_FOLDER_LIST));
    m_pShowSubscriptions
        = new QCheckBox(QStringLiteral("&Show subscriptions along with folders"), this);
    m_pShowSubscriptions->setObjectName(QString::number(IDC_SHOW_SUBSCRIPTIONS));
    m_pShowSubscriptions->setGeometry(units.Rect(7, 162, 206, 10));
    auto* newFolder = new QPushButton(QStringLiteral("&New Folder"), this);
    newFolder->setObjectName(QString::number(IDC_NEW_FOLDER));
    newFolder->setGeometry(units.Rect(7, 179, 60, 14));
    // Otherwise the button would become the default while it has the focus, and Enter would ask
    // for a new folder instead of confirming.
    newFolder->setAutoDefault(false);
    m_ctrlOKButton = units.AddButton(this, IDOK, QStringLiteral("OK"), { 109, 179, 50, 14 });
    units.AddButton(this, IDCANCEL, QStringLiteral("Cancel"), { 163, 179, 50, 14 });
    m_ctrlFolderList = FolderPickerList::Create(this, IDC_FOLDER_LIST, true);

    connect(newFolder, &QPushButton::clicked, this, [this] { OnNewFolder(); });
    connect(m_pShowSubscriptions, &QCheckBox::toggled, this, [this](bool on) {
        m_bShowSubscriptions = on ? 1 : 0;
        // Refilling drops the selection, so OK has to be evaluated again.
        FillList();
        UpdateOK();
    });
}

int CMailTransferDlg::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CMailTransferDlg::OnInitDialog()
{
    // The clamp protects the table lookup; the tests further down use m_nMode itself.
    const int mode = qBound(0, m_nMode, int(MODE_MOVE_FOLDER));
    m_sInfoText = QString::fromLatin1(Modes[mode].info);
    m_pInfo->setText(m_sInfoText);
    setWindowTitle(QString::fromLatin1(Modes[mode].caption));
    if (m_nMode == MODE_MOVE_FOLDER) {
        m_bShowSubscriptions = 0;
        m_pShowSubscriptions->setChecked(false);
    } else {
        // Items go into podcasts as well as folders: both are always listed.
        m_bShowSubscriptions = 1;
        m_pShowSubscriptions->hide();
        setFixedHeight(height() - CheckRowPixels);
        // Closes the gap left by the hidden check box: the window loses 20 pixels in height and
        // the three buttons move up by the same amount. Two of them have no member and are found
        // by their control ID as object name.
        for (QWidget* below :
            { static_cast<QWidget*>(m_ctrlOKButton), findChild<QWidget*>(QString::number(IDCANCEL)),
                findChild<QWidget*>(QString::number(IDC_NEW_FOLDER)) })
            if (below)
                below->move(below->x(), below->y() - CheckRowPixels);
    }
    FillList();
    UpdateOK();
    raise();
    activateWindow();
}

void CMailTransferDlg::FillList()
{
    FolderPickerList::Fill(m_ctrlFolderList, m_bShowSubscriptions != 0);
    m_ctrlFolderList->SetSelectedFocusable(nullptr);
}

void CMailTransferDlg::UpdateOK()
{
    const int type = FolderPickerList::SelectedType(m_ctrlFolderList);
    // Without a moved item, a type of 0 keeps OK disabled. With one, only TREETYPE_CHANNEL does,
    // so OK is also possible for type 0; accept may then record a null target, which CanMoveUnder
    // permits.
    if (!m_pMovedItem)
        m_ctrlOKButton->setEnabled(type != 0 && type != TREETYPE_WATCHDOG);
    else
        m_ctrlOKButton->setEnabled(type != TREETYPE_CHANNEL);
}

bool CMailTransferDlg::event(QEvent* e)
{
    if (e->type() != ThreadMessageEvent::EventType())
        return QDialog::event(e);
    auto* message = static_cast<ThreadMessageEvent*>(e);
    if (message->message() == WM_TREELIST_SELCHANGE)
        UpdateOK();
    // Every thread message is consumed here, including those that are not acted on; other events
    // go to QDialog above.
    return true;
}

void CMailTransferDlg::OnNewFolder()
{
    QString name;
    if (CNewFolderSmallDlg::AskForName(CNewFolderSmallDlg::MODE_FOLDER, &name, this) != IDOK
        || name.isEmpty())
        return;
    MainResourcesCtrl* tree = MainResourcesCtrl::GetInstance();
    if (!tree)
        return;
    // Next to a selected podcast: under its parent.
    auto* parent = dynamic_cast<TreeItem*>(m_ctrlFolderList->GetSelectedFocusable());
    // If the parent bin isn't found, parent becomes null and the new folder gets -1 as its parent
    // ID, which is the top of the tree.
    if (parent && parent->GetTreeItemType() != TREETYPE_BIN)
        parent = MainResourcesCtrl::GetBin_wID(parent->GetParentFocusableID());
    auto* folder = new BinItem(nullptr, RELATION_TREEITEM);
    folder->SetTreeItemType(TREETYPE_BIN);
    folder->SetFullyLoaded(1);
    folder->SetTreeItemCaption(name);
    folder->SetParentFocusableID(parent ? parent->GetFocusableID() : -1);
    // The folder still belongs to this method if the tree refuses it, hence the delete; after a
    // successful call it must not be deleted here.
    if (!tree->AddTreeItem(folder)) {
        delete folder;
        return;
    }
    m_ctrlFolderList->InsertFocusable(folder, 0);
    m_ctrlOKButton->setEnabled(true);
}

// Climbs from the target towards the top and refuses if the moved item turns up, since the branch
// would then hang below itself. Moving 20 under 35, where 35 lies in 28 and 28 in 20: the first
// round sees parent 28 and goes on, the second sees parent 20 and returns false.
bool CMailTransferDlg::CanMoveUnder(TreeItem* target) const
{
    if (!m_pMovedItem || !target || !MainResourcesCtrl::GetInstance())
        return true;
    const int moved = m_pMovedItem->GetFocusableID();
    if (target->GetFocusableID() == moved)
        return false;
    TreeItem* item = target;
    for (int depth = 0; item && depth < MaxDepth; ++depth) {
        const int parent = item->GetParentFocusableID();
        // Tested before the end markers, so a moved item whose own ID is one of them, such as 1,
        // is still recognised.
        if (parent == moved)
            return false;
        for (int end : WalkEndParents) {
            if (parent == end)
                return true;
        }
        for (int end : WalkEndIDs) {
            if (item->GetFocusableID() == end)
                return true;
        }
        item = MainResourcesCtrl::GetBin_wID(parent);
    }
    // Reached when a parent can't be found or the depth limit is hit, without the moved item
    // having been met on the way.
    return true;
}

void CMailTransferDlg::accept()
{
    m_pTarget = dynamic_cast<TreeItem*>(m_ctrlFolderList->GetSelectedFocusable());
    // CanMoveUnder returns false only for a non-null target, so the message below can use
    // m_pTarget without a test of its own. The dialog then stays open for another choice.
    if (m_nMode == MODE_MOVE_FOLDER && !CanMoveUnder(m_pTarget)) {
        LumMessageBox(QStringLiteral("You cannot move that item into selected ")
                + (m_pTarget->GetTreeItemType() == TREETYPE_BIN ? QStringLiteral("folder")
                                                                : QStringLiteral("podcast")),
            QStringLiteral("Lumvio"), MB_OK | MB_ICONQUESTION);
        return;
    }
    QDialog::accept();
}

int CMailTransferDlg::GetTransferCommand(int followUp) const
{
    switch (m_nMode) {
    case MODE_MOVE:
        return CMD_MOVE_INTO_BIN;
    case MODE_COPY:
        return CMD_COPY_INTO_BIN;
    case MODE_SAVE:
        // Saving has no fixed command: the caller supplies the one to be sent once the place is
        // known. The other modes ignore followUp.
        return followUp;
    default:
        return CMD_MOVE_FOLDER_UNDER;
    }
}
