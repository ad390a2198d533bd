#pragma once

#include "dialogs/TreeItemSettingsPage.h"

class QLabel;
class QLineEdit;

// The "General" page of a folder, a bin, a dynamic OPML list or a playlist: its caption
// (a playlist's name).
class CFolderGeneralSettingsPage : public TreeItemSettingsPage {
    Q_OBJECT
public:
    CFolderGeneralSettingsPage();

    int OnInitDialog() override;
    int OnPrefApply() override;

protected:
    void OnEdit(int controlID) override;

private:
    QLabel* m_pLabel = nullptr;
    QLineEdit* m_pCaption = nullptr;
};
