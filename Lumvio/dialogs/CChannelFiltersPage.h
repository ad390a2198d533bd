#pragma once

#include "dialogs/TreeItemSettingsPage.h"

class QCheckBox;

// "Filters": whether the post sweeper may touch the bin's posts, and whether posts
// without an enclosure are dropped; two option bits of the working copy.
class CChannelFiltersPage : public TreeItemSettingsPage {
    Q_OBJECT
public:
    CChannelFiltersPage();

    int OnInitDialog() override;
    int OnPrefApply() override;

protected:
    void OnEdit(int controlID) override;

private:
    // Field 13 of the copy with the two bits as the boxes give them.
    int BitsFromControls() const;

    QCheckBox* m_pNoSweeper = nullptr;
    QCheckBox* m_pExcludeTextOnly = nullptr;
};
