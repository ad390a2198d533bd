#pragma once

#include "dialogs/TreeItemSettingsPage.h"

// "Advanced": the ID3 tag rules of a feed or folder, and their application to the
// episodes already downloaded.
class CChannelAdvancedSettingsPage : public TreeItemSettingsPage {
    Q_OBJECT
public:
    CChannelAdvancedSettingsPage();

    int OnPrefApply() override;

protected:
    void OnEdit(int controlID) override;

private:
    void EditRules();
    // Asks whether the downloaded episodes are to be re-tagged, and has it done.
    void OfferToApplyRules();

    int m_bRulesChanged = 0;
};
