#pragma once

#include "dialogs/PreferencesPage.h"

class QCheckBox;
class QLineEdit;

// "General": start with the desktop session, and the base download folder, whose change
// moves the downloaded content.
class CPrefGeneralSettings : public PreferencesPage {
    Q_OBJECT
public:
    CPrefGeneralSettings();

    int OnInitDialog() override;
    int OnPrefApply() override;

protected:
    void OnEdit(int controlID) override;

private:
    void DetectChange();

    QCheckBox* m_pRunAtStartUp = nullptr;
    QLineEdit* m_pDownloadBase = nullptr;
};
