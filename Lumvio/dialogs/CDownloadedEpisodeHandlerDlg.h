#pragma once

#include "dialogs/EpisodeHandlerDlg.h"

// "Handle Downloaded Episodes": what happens on its own to an episode whose download has
// finished, for all of them or by file type: a copy into a folder, a command, the
// playlist.
class CDownloadedEpisodeHandlerDlg : public EpisodeHandlerDlg {
    Q_OBJECT
public:
    enum : int {
        IDD = 157,
        IDC_EXPORT = 4109,
        IDC_EXPORT_FOLDER = 4115,
        IDC_BROWSE = 1033,
        IDC_RUN_COMMAND = 5029,
        IDC_COMMAND = 5030,
        IDC_COMMANDS_GROUP = 1049,
    };

    explicit CDownloadedEpisodeHandlerDlg(QWidget* parent = nullptr);

protected:
    void StoreShownValues(EpisodeCommandRecord& record) override;
    void ShowAllTypesValues() override;
    void ShowTypeValues(const EpisodeCommandRecord& record) override;
    void UpdateOwnControls() override;
    void WriteAllTypesSettings() override;
    void ClearAllTypesSettings() override;
    bool RadioRefreshes() const override { return true; }

private:
    QString ShownFolder() const;
    void ShowFolder(const QString& folder);
    void OnBrowse();

    QCheckBox* m_pExport = nullptr;
    QLineEdit* m_ctrlExportEdit = nullptr;
    QPushButton* m_ctrlBrowseButton = nullptr;
};
