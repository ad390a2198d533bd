#pragma once

#include "dialogs/PreferencesPage.h"

class QCheckBox;
class QComboBox;

// "Display": the start-up visual mode and tab, the system tray, and the Today tab's
// action buttons.
class CPrefDisplaySettings : public PreferencesPage {
    Q_OBJECT
public:
    CPrefDisplaySettings();

    int OnInitDialog() override;
    int OnPrefApply() override;

protected:
    void OnEdit(int controlID) override;

private:
    int ButtonsToStore() const;
    int StartModeToStore() const;
    int StartTabToStore() const;
    void EnableControls();

    QCheckBox* m_pStartModeOn = nullptr;
    QComboBox* m_pStartMode = nullptr;
    QCheckBox* m_pStartTabOn = nullptr;
    QComboBox* m_pStartTab = nullptr;
    QCheckBox* m_pTray = nullptr;
    QCheckBox* m_pMinimizeAtClose = nullptr;
    QCheckBox* m_pButtonsOn = nullptr;
    QComboBox* m_pButtons = nullptr;
};
