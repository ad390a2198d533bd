#pragma once

#include "dialogs/PreferencesPage.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;

// "Connection": the proxy and the limits of simultaneous synchronisations and
// downloads, which the download controller applies at once.
class CPrefConnectionSettings : public PreferencesPage {
    Q_OBJECT
public:
    CPrefConnectionSettings();

    int OnInitDialog() override;
    int OnPrefApply() override;

protected:
    void OnEdit(int controlID) override;

private:
    // The values an apply stores, from the controls.
    struct Values {
        QString m_sServer;
        int m_nPort = 0;
        QString m_sUser;
        QString m_sPassword;
        int m_nSynchLimit = 0;
        int m_nDownloadLimit = 0;
        int m_nSpeed = 0;
    };
    Values ValuesToStore() const;
    void EnableControls();

    QCheckBox* m_pUseProxy = nullptr;
    QLineEdit* m_pServer = nullptr;
    QSpinBox* m_pPort = nullptr;
    QCheckBox* m_pAuth = nullptr;
    QLineEdit* m_pUser = nullptr;
    QLineEdit* m_pPassword = nullptr;
    QCheckBox* m_pSynchLimitOn = nullptr;
    QSpinBox* m_pSynchLimit = nullptr;
    QCheckBox* m_pDownloadLimitOn = nullptr;
    QSpinBox* m_pDownloadLimit = nullptr;
    QCheckBox* m_pSpeedOn = nullptr;
    QSpinBox* m_pSpeed = nullptr;
    QWidget* m_pSpeedUnit = nullptr;
};
