#pragma once

#include "dialogs/PreferencesPage.h"

class QCheckBox;

// "Synch": automatic synchronisation, synchronisation at start-up and the extraction of
// new episodes' durations.
class CPrefSynchSettings : public PreferencesPage {
    Q_OBJECT
public:
    CPrefSynchSettings();

    int OnInitDialog() override;
    int OnPrefApply() override;

protected:
    void OnEdit(int controlID) override;

private:
    QCheckBox* m_pSuspend = nullptr;
    QCheckBox* m_pAtStartUp = nullptr;
    QCheckBox* m_pExtractDuration = nullptr;
};
