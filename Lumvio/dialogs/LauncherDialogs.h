#pragma once

#include <QList>
#include <QString>

class BinItem;
class ChannelItem;
class PodcastItem;
class QWidget;
class SettingsManager;
class TreeItem;
class WizardManager;

// The dialogs, sheets and wizards the dialog launcher opens: each call takes what the
// launcher sets the dialog up with and hands back what it reads from it. The default
// opens the program's own windows; tests install a scripted stand-in. Called on the GUI
// thread only; the records stay the caller's.
class LauncherDialogs {
public:
    virtual ~LauncherDialogs() = default;

    // "Add a New Folder" fills the folder (name, parent); a proposed parent may be given.
    // IDOK when the folder is to be added, else IDCANCEL.
    virtual int RunNewFolder(BinItem* folder, TreeItem* proposedParent);
    // The transfer dialog in its mode (CMailTransferDlg::MODE_*); in the folder move the
    // folder being moved. IDOK with the chosen target (null for none), else IDCANCEL.
    virtual int RunTransfer(int mode, TreeItem* movedFolder, QWidget* parent, TreeItem** target);
    // The offered feeds; IDOK with the ticked ones, in list order.
    virtual int RunSubscription(const QList<ChannelItem*>& offered, QList<ChannelItem*>* chosen);
    // The one-name dialog in its mode; IDOK with the name typed.
    virtual int RunNewFolderSmall(int mode, QString* name);
    // The deletion confirmation of the episodes' files; the dialog does the work.
    virtual int RunDeletionConfirmation(const QList<PodcastItem*>& episodes);
    // A settings sheet the launcher built, with its pages: the sheet's modal result.
    virtual int RunSheet(SettingsManager* sheet);
    // A wizard the launcher built, with its pages: the wizard's modal result.
    virtual int RunWizard(WizardManager* wizard);

    // The dialogs in use: the installed ones, else the program's.
    static LauncherDialogs* Get();
    // Installs dialogs (null restores the program's); returns the previous ones.
    static LauncherDialogs* Set(LauncherDialogs* dialogs);
};
