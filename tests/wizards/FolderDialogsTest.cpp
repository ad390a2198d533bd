/*
 * Drives the folder dialogs as a user would and checks what they leave behind. RunModal shows a
 * dialog and runs the given lambda while it is open; the lambda selects rows, types and clicks,
 * and the fields of the dialog are checked after it closes. The tests work on the same small tree:
 * the folder "Shows" holding the folder "Inner" and one podcast.
 */
#include "controller/ControllerTestSupport.h"

#include "controls/FocusableTreeListCtrl.h"
#include "controls/ModalRun.h"
#include "controls/TreeListCtrlConstants.h"
#include "dialogs/CMailTransferDlg.h"
#include "dialogs/CNewFolderDlg.h"
#include "dialogs/CNewFolderSmallDlg.h"
#include "items/BinItem.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "platform/ControlId.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Sorted because the container's order says nothing about the rows' order on screen.
QList<int> ListedIDs(FocusableTreeListCtrl* list)
{
    QList<int> ids;
    for (Focusable* record : std::as_const(list->m_mGUID2Focusable))
        ids.append(record->GetFocusableID());
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Selects the record as a click would and lets the dialog hear of it.
void Select(QDialog& dialog, FocusableTreeListCtrl* list, Focusable* record)
{
    // A null record clears the selection. The change notice is posted, so it is delivered here at
    // once; otherwise a check of the OK button right after this call would see its old state.
    list->SetSelectedFocusable(record);
    PostWindowMessage(&dialog, WM_TREELIST_SELCHANGE);
    QCoreApplication::sendPostedEvents(&dialog);
}

} // namespace

class FolderDialogsTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        StartController();
        // The folder has to come first, because its ID is the parent of the other two.
        m_pFolder = AddFolderItem(QStringLiteral("Shows"));
        m_pChild = AddFolderItem(QStringLiteral("Inner"), m_pFolder->GetFocusableID());
        m_pChannel = AddChannelItem(
            QStringLiteral("http://feeds.example/a.xml"), m_pFolder->GetFocusableID());
    }
    BinItem* m_pFolder = nullptr;
    BinItem* m_pChild = nullptr;
    ChannelItem* m_pChannel = nullptr;
};

TEST_F(FolderDialogsTest, Transfer_NeverListsHiddenBinsAndMakesAFolderBesideAPodcast)
{
    // The answer for the small name dialog is queued before the run, since the New Folder click
    // inside the lambda opens that dialog and needs a reply without a user.
    ScriptedNewFolderSmallDlg names;
    names.QueueAnswer(IDOK, QStringLiteral("Fresh"));
    CMailTransferDlg dialog;
    dialog.m_nMode = CMailTransferDlg::MODE_COPY;
    EXPECT_EQ(RunModal<CMailTransferDlg>(dialog,
                  [&](CMailTransferDlg& d) {
                      EXPECT_EQ(d.windowTitle(), "Copy into ...");
                      const QList<int> ids = ListedIDs(d.m_ctrlFolderList);
                      for (int hidden : { 2, 5, 6, 8 })
                          EXPECT_FALSE(ids.contains(hidden)) << hidden;
                      // When copying, podcasts are listed and can be the target, and OK stays off
                      // until a row is selected.
                      EXPECT_TRUE(ids.contains(m_pChannel->GetFocusableID()));
                      EXPECT_FALSE(d.m_ctrlOKButton->isEnabled());
                      Select(d, d.m_ctrlFolderList, m_pChannel);
                      EXPECT_TRUE(d.m_ctrlOKButton->isEnabled());
                      static_cast<QPushButton*>(
                          ControlId::FindControl(&d, CMailTransferDlg::IDC_NEW_FOLDER))
                          ->click();
                      d.accept();
                  }),
        IDOK);
    EXPECT_NE(dialog.m_pTarget, nullptr);
    EXPECT_EQ(dialog.GetTransferCommand(0), 29110);
    BinItem* fresh = nullptr;
    for (BinItem* bin : MainResourcesCtrl::GetBinList(0)) {
        if (bin->GetFieldString(TREEITEM_CAPTION, 0) == "Fresh")
            fresh = bin;
    }
    ASSERT_NE(fresh, nullptr);
    // A podcast cannot hold a folder, so the new one goes under the parent of the selected
    // podcast, here "Shows".
    EXPECT_EQ(fresh->GetParentFocusableID(), m_pFolder->GetFocusableID());
}

TEST_F(FolderDialogsTest, MoveFolder_UnderItsOwnChildIsRefusedNoRowMeansTopLevel)
{
    CMailTransferDlg dialog;
    dialog.m_nMode = CMailTransferDlg::MODE_MOVE_FOLDER;
    // The dialog needs the moved item to recognise a target that lies inside it.
    dialog.m_pMovedItem = m_pFolder;
    EXPECT_EQ(RunModal<CMailTransferDlg>(dialog,
                  [&](CMailTransferDlg& d) {
                      // Podcast rows are left out in this mode, unlike in copy mode.
                      EXPECT_FALSE(
                          ListedIDs(d.m_ctrlFolderList).contains(m_pChannel->GetFocusableID()));
                      Select(d, d.m_ctrlFolderList, m_pChild);
                      // "Inner" lies within "Shows", so the move would make the folder its own
                      // ancestor. The dialog shows a message and stays open.
                      d.accept();
                      EXPECT_TRUE(d.isVisible());
                      // Having no row selected is a valid choice here: OK stays on, and a null
                      // target stands for the top level.
                      Select(d, d.m_ctrlFolderList, nullptr);
                      EXPECT_TRUE(d.m_ctrlOKButton->isEnabled());
                      d.accept();
                  }),
        IDOK);
    EXPECT_EQ(dialog.m_pTarget, nullptr);
    // One box in all: the refusal asked once and the second accept asked nothing.
    ASSERT_EQ(m_pBoxes->AskedBoxes().size(), 1);
    EXPECT_EQ(m_pBoxes->AskedBoxes()[0].text, "You cannot move that item into selected folder");
}

TEST_F(FolderDialogsTest, NewFolder_APodcastRowDisablesOkUntilTheNameChanges)
{
    BinItem folder(nullptr, RELATION_TREEITEM);
    CNewFolderDlg dialog;
    // The caller supplies the folder object and keeps it; the dialog fills in its caption and
    // parent. That is why it can live on the stack and be read after the run.
    dialog.m_pNewFolder = &folder;
    dialog.m_pParentFolder = m_pFolder;
    EXPECT_EQ(RunModal<CNewFolderDlg>(dialog,
                  [&](CNewFolderDlg& d) {
                      EXPECT_FALSE(d.m_ctrlOKButton->isEnabled());
                      EXPECT_EQ(d.m_ctrlFolderList->GetSelectedFocusable(), m_pFolder);
                      // Podcast rows are shown after this click, and the test needs one to select
                      // below.
                      static_cast<QCheckBox*>(
                          ControlId::FindControl(&d, CNewFolderDlg::IDC_SHOW_SUBSCRIPTIONS))
                          ->click();
                      auto* name = static_cast<QLineEdit*>(
                          ControlId::FindControl(&d, CNewFolderDlg::IDC_FOLDER_NAME));
                      QTest::keyClicks(name, QStringLiteral("New"));
                      Select(d, d.m_ctrlFolderList, m_pChannel);
                      // The name "New" is already there, so it is the podcast row that turns OK
                      // off.
                      EXPECT_FALSE(d.m_ctrlOKButton->isEnabled());
                      QTest::keyClicks(name, QStringLiteral("er"));
                      // Typing looks at the name alone and turns OK on again, although the podcast
                      // row is still selected. A real folder is chosen before the click, so its ID
                      // becomes the parent.
                      EXPECT_TRUE(d.m_ctrlOKButton->isEnabled());
                      Select(d, d.m_ctrlFolderList, m_pChild);
                      d.m_ctrlOKButton->click();
                  }),
        IDOK);
    EXPECT_EQ(folder.GetFieldString(TREEITEM_CAPTION, 0), "Newer");
    EXPECT_EQ(folder.GetParentFocusableID(), m_pChild->GetFocusableID());
}
