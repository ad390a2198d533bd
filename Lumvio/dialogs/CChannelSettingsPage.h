#pragma once

#include "dialogs/TreeItemSettingsPage.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The feed's "General" page: its caption and feed address, and the way to its listing
// at the directory service.
class CChannelSettingsPage : public TreeItemSettingsPage {
    Q_OBJECT
public:
    CChannelSettingsPage();

    int OnInitDialog() override;
    int OnPrefApply() override;

protected:
    void OnEdit(int controlID) override;

private:
    bool IsFeed() const;
    void ShowDirectoryListing();

    QLabel* m_pCaptionLabel = nullptr;
    QLabel* m_pAddressLabel = nullptr;
    QLineEdit* m_pCaption = nullptr;
    QLineEdit* m_pAddress = nullptr;
    QLabel* m_pDirectoryText = nullptr;
    QPushButton* m_pDirectory = nullptr;
};
