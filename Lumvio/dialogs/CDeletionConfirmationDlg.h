#pragma once

#include <QDialog>
#include <QHash>
#include <QList>

class FocusableTreeListCtrl;
class PodcastItem;
class QCheckBox;
class QComboBox;
class RowItem;

// Asked when deleted subscriptions leave episodes with downloaded files: which files to
// delete as well, with an answer that can be remembered. Every listed episode that keeps
// its file is unlinked from it. The episodes stay their store's: the dialog reserves each
// once while it lists them and gives each back once at the end.
class CDeletionConfirmationDlg : public QDialog {
    Q_OBJECT
public:
    enum : int {
        IDD = 170,
        IDC_EPISODE_LIST = 1110,
        IDC_DO_NOT_ASK = 1111,
        IDC_REMEMBER = 1112,
        IDC_INVERT = 1130,
        IDC_CONTINUE = 1,
    };
    // Setting 294: ask, always delete, never delete.
    enum : int { CONFIRM_ASK = 0, CONFIRM_ALWAYS_DELETE = 1, CONFIRM_NEVER_DELETE = 2 };
    enum : int { IMAGE_VIDEO = 0, IMAGE_AUDIO = 1 };

    explicit CDeletionConfirmationDlg(QWidget* parent = nullptr);
    ~CDeletionConfirmationDlg() override;

    // Lists the episodes (reserving each once); call before DoModal.
    void SetEpisodes(const QList<PodcastItem*>& episodes);
    // With a remembered answer the files are handled at once and nothing shows (IDCANCEL);
    // otherwise the user's choice is carried out: IDOK for Continue, else IDCANCEL.
    int DoModal();
    void accept() override;
    void reject() override;

    QList<PodcastItem*> m_aEpisodes;
    QHash<RowItem*, PodcastItem*> m_mRowEpisodes;
    FocusableTreeListCtrl* m_ctrlEpisodeList = nullptr;
    int m_bDoNotAskAgain = 0;
    QComboBox* m_ctrlRememberCombo = nullptr;

private:
    // 1 when the remembered answer was carried out.
    int ApplyRememberedAnswer();
    void FillList();
    void ReleaseEpisodes();

    QCheckBox* m_pDoNotAsk = nullptr;
};
