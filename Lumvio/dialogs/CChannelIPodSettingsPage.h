#pragma once

#include "dialogs/TreeItemSettingsPage.h"

class QCheckBox;
class QComboBox;

// "iPod": the iPod playlist that a feed's downloaded episodes go into.
class CChannelIPodSettingsPage : public TreeItemSettingsPage {
    Q_OBJECT
public:
    CChannelIPodSettingsPage();

    int OnInitDialog() override;
    int OnPrefApply() override;

protected:
    void OnEdit(int controlID) override;

private:
    QCheckBox* m_pOn = nullptr;
    QComboBox* m_pPlaylist = nullptr;
};
