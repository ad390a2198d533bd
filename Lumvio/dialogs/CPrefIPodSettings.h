#pragma once

#include "dialogs/PreferencesPage.h"

class QCheckBox;

// "iPod": iPod support, updating the iPod after every action, and adding downloaded
// episodes to it.
class CPrefIPodSettings : public PreferencesPage {
    Q_OBJECT
public:
    CPrefIPodSettings();

    int OnInitDialog() override;
    int OnPrefApply() override;

protected:
    void OnEdit(int controlID) override;

private:
    void EnableControls();

    QCheckBox* m_pActive = nullptr;
    QCheckBox* m_pUpdate = nullptr;
    QCheckBox* m_pAutoAdd = nullptr;
};
