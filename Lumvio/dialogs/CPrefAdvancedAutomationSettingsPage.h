#pragma once

#include "dialogs/PreferencesPage.h"

// "Automation": opens the dialogs that set the commands for new and for downloaded
// episodes by file type; those dialogs write the current settings themselves.
class CPrefAdvancedAutomationSettingsPage : public PreferencesPage {
    Q_OBJECT
public:
    CPrefAdvancedAutomationSettingsPage();

protected:
    void OnEdit(int controlID) override;
};
