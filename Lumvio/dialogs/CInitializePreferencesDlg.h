#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;

// The most used settings on one page: start with the desktop session, minimise into the
// tray, rename downloaded files after their posts' titles, iPod support and immediate
// iPod updates, and the base download folder, which it can move with its content.
class CInitializePreferencesDlg : public QDialog {
    Q_OBJECT
public:
    enum : int {
        IDD = 193,
        IDC_RUN_AT_STARTUP = 1114,
        IDC_MINIMIZE_INTO_TRAY = 1134,
        IDC_RENAME_EPISODES = 1135,
        IDC_IPOD_SUPPORT = 1136,
        IDC_DOWNLOAD_FOLDER = 1137,
        IDC_BROWSE = 1138,
        IDC_OPEN = 1139,
        IDC_IPOD_UPDATE_AT_ONCE = 1154,
    };
    // The autostart entry's name.
    static constexpr char StartupEntryName[] = "Lumvio Start-Up";
    // The statistic of the download controller that counts the running downloads.
    static constexpr int RunningDownloadsStatistic = 1;

    explicit CInitializePreferencesDlg(QWidget* parent = nullptr);
    int DoModal();

protected:
    void accept() override;

private:
    void OnInitDialog();
    void OnBrowse();
    void OnOpenFolder();
    void OnFolderChanged();
    void OnIPodSupport();
    void OnOK();
    // False, with the user told, when the folder may not change now; Yes/No may keep the
    // old one.
    bool MoveBaseFolder(const QString& folder);
    // Registers or removes the autostart entry; false, with the user told, when the
    // entry is not as asked.
    bool UpdateAutostart(bool run);
    QCheckBox* AddCheckBox(int id, const QString& text, const QRect& units);

    QLineEdit* m_pFolder = nullptr;
    QCheckBox* m_pRunAtStartUp = nullptr;
    QCheckBox* m_pMinimizeIntoTray = nullptr;
    QCheckBox* m_pRenameEpisodes = nullptr;
    QCheckBox* m_pIPodSupport = nullptr;
    QCheckBox* m_pIPodUpdate = nullptr;
    QPushButton* m_pOpen = nullptr;
    QPushButton* m_pOK = nullptr;
};
