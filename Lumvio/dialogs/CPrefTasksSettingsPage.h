#pragma once

#include "dialogs/PreferencesPage.h"

#include <QTime>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimeEdit;

// "Download": when paused downloads resume, what happens by itself to new and to
// downloaded episodes (pushed into every bin and channel), the export folder and the
// renaming of downloaded files.
class CPrefTasksSettingsPage : public PreferencesPage {
    Q_OBJECT
public:
    CPrefTasksSettingsPage();

    int OnInitDialog() override;
    int OnPrefApply() override;
    // Shows again what the advanced sheet's dialogs may have changed in the current
    // settings.
    void ReloadAutomationSettings();

    // The stored form of a daily interval: "%d:%d:%d-%d:%d:%d", never by locale.
    static QString FormatScheduleTime(const QTime& time);
    // One time of the stored form; parts that do not read count 0.
    static QTime ParseScheduleTime(const QString& text);

protected:
    void OnEdit(int controlID) override;

private:
    // The automation flags as the controls give them.
    struct Flags {
        int m_bDownloadAll = 0; // 223
        int m_bDownloadNewest = 0; // 289
        int m_bListAll = 0; // 229
        int m_bListNewest = 0; // 290
        int m_bPlaylistAll = 0; // 230
        int m_bPlaylistNewest = 0; // 291
        bool AnyNewEpisodeFlag() const;
    };
    Flags FlagsFromControls() const;
    int MinutesFromControls() const;
    QString ExportFolderFromControls() const;
    QString ScheduleFromControls() const;
    void EnableControls();
    // Writes each new-episode flag that differs and sets its bit everywhere.
    void ApplyNewEpisodeFlags(const Flags& flags);

    QCheckBox* m_pResumeAtStart = nullptr;
    QSpinBox* m_pResumeMinutes = nullptr;
    QCheckBox* m_pResumeBetween = nullptr;
    QTimeEdit* m_pResumeFrom = nullptr;
    QTimeEdit* m_pResumeTo = nullptr;
    QCheckBox* m_pNewActionOn = nullptr;
    QComboBox* m_pNewAction = nullptr;
    QCheckBox* m_pNewPlaylistOn = nullptr;
    QComboBox* m_pNewPlaylist = nullptr;
    QCheckBox* m_pAddAtFinish = nullptr;
    QCheckBox* m_pRenameToTitle = nullptr;
    QCheckBox* m_pExportOn = nullptr;
    QLineEdit* m_pExportDir = nullptr;
    QPushButton* m_pExportBrowse = nullptr;
};
