#pragma once

#include "dialogs/PreferencesPage.h"

// "Playlist": how the playlist starts, keeps and drops its items.
class CPrefPlayListSettings : public PreferencesPage {
    Q_OBJECT
public:
    CPrefPlayListSettings();

    int OnInitDialog() override;
    int OnPrefApply() override;

protected:
    void OnEdit(int controlID) override;
};
