#pragma once

#include "framework/ResourceController.h"

#include <QSize>

class BinItem;
class CWizardPodcastSelection;
class WizardManager;
class WizardPage;

// The dialog launcher, controller 9: the one place where a GUI command of the dialog
// range (29200-29228) becomes a modal dialog, settings sheet or wizard, and where its
// answer is carried out: records added to the tree, settings saved, an edited item
// written back, or the command sent on with a new code and target. Its dialogs come
// from LauncherDialogs. Everything runs on the GUI thread: a command from another thread
// is handled there while the sender waits, and declined while the program closes. It
// has no thread and no records; the busy flag keeps a second dialog from opening inside
// the first one's loop.
class DialogLauncherCtrl : public ResourceController {
public:
    // The wizards' header and page panel at a screen density: the large ones at exactly
    // 120 DPI (the sheets size their pages the same way).
    struct WizardSizes {
        QSize m_szHeader;
        QSize m_szPanel;
    };
    // The header background of the wizards' pages.
    static constexpr unsigned IDB_WIZARD_HEADER = 4033;

    DialogLauncherCtrl();
    ~DialogLauncherCtrl() override;

    // Creates the launcher under id 9 and registers it, unless the registry is missing or
    // already holds a controller 9. The launcher registered, or null.
    static DialogLauncherCtrl* Register();

    // 1 when the launcher took the command; 0 lets the dispatch offer it further.
    int InterpretGUICommand(PANELVIEWMESSAGE* message, int* handled) override;
    // Closes, leaves the registry and lets go of its own reference.
    void CloseResourceCtrl() override;

    int IsBusy() const { return m_bBusy; }
    static WizardSizes GetWizardSizes(int dpi);

protected:
    // The command's handling on the GUI thread: 1 taken, 0 declined.
    int HandleCommand(PANELVIEWMESSAGE* message);
    // One row of the command table each; the command was taken.
    void OnNewFolder(PANELVIEWMESSAGE* message);
    // The transfer dialog in the mode; after OK the command goes on as the next one with
    // the target's id, or with -1 when none was chosen and sendWithoutTarget is set.
    void OnTransfer(PANELVIEWMESSAGE* message, int mode, int next, bool sendWithoutTarget);
    void OnSubscribe(PANELVIEWMESSAGE* message);
    void OnPreferences();
    void OnProperties(PANELVIEWMESSAGE* message);
    void OnNewPodcastWizard(int opmlMode);
    void OnImportWizard(PANELVIEWMESSAGE* message, int bloglines);
    void OnNewPlaylist();
    void OnConfirmDeletion(PANELVIEWMESSAGE* message);

    // A wizard with the sizes of the screen density, ready for its pages.
    static void SetUpWizard(WizardManager* wizard);
    static void SetUpWizardPage(WizardPage* page, const QString& header, const QString& caption);
    // The same command record, changed, is offered to the controllers again.
    static void Redispatch(PANELVIEWMESSAGE* message, int command, int param);
    // The folders and feeds the selection page made go into the tree; those not added
    // are freed.
    static void AddImportedItems(CWizardPodcastSelection* selection);

private:
    int m_bBusy = 0;
};
