#pragma once

#include "dialogs/PreferencesPage.h"

class QCheckBox;

// "Built-in Bins": switches the Trash Bin, the "Downloaded Episodes" and "Rated
// Episodes" bins on and off, and whether searches look into the Trash Bin.
class CPrefTrashbinSettings : public PreferencesPage {
    Q_OBJECT
public:
    CPrefTrashbinSettings();

    int OnInitDialog() override;
    int OnPrefApply() override;

protected:
    void OnEdit(int controlID) override;

private:
    QCheckBox* m_pTrash = nullptr;
    QCheckBox* m_pSearchTrash = nullptr;
};
