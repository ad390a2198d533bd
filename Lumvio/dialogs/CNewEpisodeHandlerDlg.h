#pragma once

#include "dialogs/EpisodeHandlerDlg.h"

// "Handle New Episode": what happens on its own to newly detected episodes, for all of
// them or by file type: start the download or add to the download list, a command, the
// playlist.
class CNewEpisodeHandlerDlg : public EpisodeHandlerDlg {
    Q_OBJECT
public:
    enum : int {
        IDD = 156,
        IDC_ACTION = 4117,
        IDC_AUTO_ACTION = 1012,
        IDC_RUN_COMMAND = 1042,
        IDC_COMMAND = 1041,
        IDC_COMMANDS_GROUP = 1048,
    };
    // The stored actions.
    enum : int { ACTION_NONE = 0, ACTION_DOWNLOAD = 1, ACTION_DOWNLOAD_LIST = 2 };

    explicit CNewEpisodeHandlerDlg(QWidget* parent = nullptr);

protected:
    void StoreShownValues(EpisodeCommandRecord& record) override;
    void ShowAllTypesValues() override;
    void ShowTypeValues(const EpisodeCommandRecord& record) override;
    void UpdateOwnControls() override;
    void WriteAllTypesSettings() override;
    void ClearAllTypesSettings() override;
    bool RadioRefreshes() const override { return false; }

private:
    void ShowAction(int action);

    QCheckBox* m_pAutoAction = nullptr;
    QComboBox* m_ctrlActionCombo = nullptr;
};
