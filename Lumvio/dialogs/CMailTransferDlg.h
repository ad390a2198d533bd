#pragma once

#include <QDialog>
#include <QString>

class FocusableTreeListCtrl;
class QCheckBox;
class QLabel;
class QPushButton;
class TreeItem;

// Picks the folder or podcast that selected items are moved, copied or saved into, or
// the folder a folder is moved under; a folder can be made on the spot.
class CMailTransferDlg : public QDialog {
    Q_OBJECT
public:
    enum : int {
        IDD = 1032,
        IDC_NEW_FOLDER = 1076,
        IDC_INFO = 1077,
        IDC_FOLDER_LIST = 1078,
        IDC_SHOW_SUBSCRIPTIONS = 1084,
    };
    enum : int { MODE_MOVE = 0, MODE_COPY = 1, MODE_SAVE = 2, MODE_MOVE_FOLDER = 3 };

    explicit CMailTransferDlg(QWidget* parent = nullptr);

    int DoModal();
    void accept() override;
    // The command the launcher sends after OK with the target's id (-1 for none in the
    // folder move): move or copy into a bin, the message's own follow-up for saving, or
    // re-parenting the folder.
    int GetTransferCommand(int followUp) const;

    FocusableTreeListCtrl* m_ctrlFolderList = nullptr;
    TreeItem* m_pTarget = nullptr;
    int m_nMode = MODE_MOVE;
    TreeItem* m_pMovedItem = nullptr;
    QPushButton* m_ctrlOKButton = nullptr;
    QString m_sInfoText;
    int m_bShowSubscriptions = 0;

protected:
    bool event(QEvent* e) override;

private:
    void OnInitDialog();
    void FillList();
    void UpdateOK();
    void OnNewFolder();
    // False when the target is the moved folder or stands below it.
    bool CanMoveUnder(TreeItem* target) const;

    QLabel* m_pInfo = nullptr;
    QCheckBox* m_pShowSubscriptions = nullptr;
};
