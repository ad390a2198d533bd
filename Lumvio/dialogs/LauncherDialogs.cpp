/*
 * Runs each dialog modally and copies its result out, behind virtual calls that an installed
 * object can replace. Callers reach the object through Get, which falls back to the program's own
 * instance while none is installed. The dialogs built here live on the stack, so results are
 * copied before the method returns; sheets and wizards belong to the caller and are only run.
 */
#include "dialogs/LauncherDialogs.h"

#include "controls/SettingsManager.h"
#include "controls/WizardManager.h"
#include "dialogs/CDeletionConfirmationDlg.h"
#include "dialogs/CMailTransferDlg.h"
#include "dialogs/CNewFolderDlg.h"
#include "dialogs/CNewFolderSmallDlg.h"
#include "dialogs/CPodcastSubscribtionDlg.h"
#include "platform/MessageBox.h"

#include <atomic>

namespace {

LauncherDialogs g_ProgramDialogs;
// Null means that g_ProgramDialogs is in use.
std::atomic<LauncherDialogs*> g_pDialogs { nullptr };

} // namespace

int LauncherDialogs::RunNewFolder(BinItem* folder, TreeItem* proposedParent)
{
    CNewFolderDlg dialog;
    dialog.m_pNewFolder = folder;
    dialog.m_pParentFolder = proposedParent;
    return dialog.DoModal();
}

int LauncherDialogs::RunTransfer(
    int mode, TreeItem* movedFolder, QWidget* parent, TreeItem** target)
{
    CMailTransferDlg dialog(parent);
    dialog.m_nMode = mode;
    dialog.m_pMovedItem = movedFolder;
    // The target is written on every result, and anything but IDOK makes it null, so no old value
    // stays with the caller.
    const int result = dialog.DoModal();
    *target = result == IDOK ? dialog.m_pTarget : nullptr;
    return result;
}

int LauncherDialogs::RunSubscription(
    const QList<ChannelItem*>& offered, QList<ChannelItem*>* chosen)
{
    CPodcastSubscribtionDlg dialog;
    dialog.m_aOfferedItems = offered;
    // A cancelled dialog empties the caller's list, even if feeds were ticked.
    const int result = dialog.DoModal();
    *chosen = result == IDOK ? dialog.m_aChosenItems : QList<ChannelItem*>();
    return result;
}

int LauncherDialogs::RunNewFolderSmall(int mode, QString* name)
{
    return CNewFolderSmallDlg::AskForName(mode, name);
}

int LauncherDialogs::RunDeletionConfirmation(const QList<PodcastItem*>& episodes)
{
    CDeletionConfirmationDlg dialog;
    dialog.SetEpisodes(episodes);
    return dialog.DoModal();
}

int LauncherDialogs::RunSheet(SettingsManager* sheet)
{
    return sheet->DoModal();
}

int LauncherDialogs::RunWizard(WizardManager* wizard)
{
    return wizard->DoModal();
}

LauncherDialogs* LauncherDialogs::Get()
{
    LauncherDialogs* dialogs = g_pDialogs.load();
    return dialogs ? dialogs : &g_ProgramDialogs;
}

LauncherDialogs* LauncherDialogs::Set(LauncherDialogs* dialogs)
{
    // Returns null if the program's dialogs were in use, so passing the result back to Set
    // restores the earlier state. The pointer is not owned: the object must live as long as it is
    // installed.
    return g_pDialogs.exchange(dialogs);
}
