#pragma once

#include "dialogs/TreeItemSettingsPage.h"

class ChannelItem;
class QCheckBox;
class QLabel;
class QLineEdit;

// "Synch": the automatic check period of a feed or dynamic OPML list, and the user name
// and password its address needs.
class CChannelSynchSettingsPage : public TreeItemSettingsPage {
    Q_OBJECT
public:
    CChannelSynchSettingsPage();

    int OnInitDialog() override;
    int OnPrefApply() override;

protected:
    void OnEdit(int controlID) override;

private:
    // The copy as a channel of tree type 1; null for every other kind.
    ChannelItem* Channel() const;
    int MinutesFromControls() const;
    void EnableControls();

    QLabel* m_pText = nullptr;
    QCheckBox* m_pAuto = nullptr;
    QLineEdit* m_pMinutes = nullptr;
    QLabel* m_pTTL = nullptr;
    QCheckBox* m_pAuth = nullptr;
    QLineEdit* m_pUser = nullptr;
    QLineEdit* m_pPassword = nullptr;
};
