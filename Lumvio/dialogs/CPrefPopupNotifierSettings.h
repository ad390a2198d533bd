#pragma once

#include "dialogs/PreferencesPage.h"

#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// "Notifiers": the popup notifier, and a sound for each of four occasions, edited in
// one box that shows the occasion picked in the list.
class CPrefPopupNotifierSettings : public PreferencesPage {
    Q_OBJECT
public:
    CPrefPopupNotifierSettings();

    int OnInitDialog() override;
    int OnPrefApply() override;

    // The folder the system's sounds are in.
    static QString SystemSoundsFolder();

protected:
    void OnEdit(int controlID) override;

private:
    void DetectChange();
    void SwitchOccasion();
    void TakeChosenFile(const QString& path);
    // The box's path, or none with the sound switched off, into the occasion's slot.
    void StoreShownPath(int occasion);
    void ShowPath(int occasion);
    void EnableControls();

    QCheckBox* m_pEnable = nullptr;
    QComboBox* m_pCase = nullptr;
    QCheckBox* m_pSoundOn = nullptr;
    QLineEdit* m_pSoundFile = nullptr;
    QPushButton* m_pBrowse = nullptr;
    QPushButton* m_pTestPlay = nullptr;
    QPushButton* m_pSystemSounds = nullptr;
    // The sound of each occasion, in list order, and the occasion the box shows.
    QStringList m_aSoundPaths;
    int m_nShownOccasion = 0;
};
