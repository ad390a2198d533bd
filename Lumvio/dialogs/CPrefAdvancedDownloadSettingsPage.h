#pragma once

#include "dialogs/PreferencesPage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The advanced "Download" page: the torrent run template, the free-space freeze, empty
// download folders, the default answer when downloaded episodes are deleted, and the
// folder of incomplete downloads, whose change moves the partial files.
class CPrefAdvancedDownloadSettingsPage : public PreferencesPage {
    Q_OBJECT
public:
    CPrefAdvancedDownloadSettingsPage();

    int OnInitDialog() override;
    int OnPrefApply() override;

protected:
    void OnEdit(int controlID) override;

private:
    int ThresholdToStore() const;
    int DeleteAnswerToStore() const;
    QString IncompleteFolderToStore() const;
    void EnableControls();
    void DetectChange();

    QLineEdit* m_pTemplate = nullptr;
    QCheckBox* m_pFreezeOn = nullptr;
    QSpinBox* m_pFreezeMB = nullptr;
    QLineEdit* m_pFreezePath = nullptr;
    QCheckBox* m_pDeleteEmpty = nullptr;
    QCheckBox* m_pDeleteAnswerOn = nullptr;
    QComboBox* m_pDeleteAnswer = nullptr;
    QCheckBox* m_pIncompleteOn = nullptr;
    QLineEdit* m_pIncompleteDir = nullptr;
    QPushButton* m_pIncompleteBrowse = nullptr;
};
