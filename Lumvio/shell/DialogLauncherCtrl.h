#pragma once

#include "framework/ResourceController.h"

// The dialog launcher, controller 9: the one place where a GUI command of the dialog
// range becomes a modal dialog on the GUI thread. It has no thread and no records; the
// busy flag is set while it handles a command.
class DialogLauncherCtrl : public ResourceController {
public:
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

private:
    int m_bBusy = 0;
};
