#pragma once

#include <QDialog>
#include <QString>

class BinItem;
class FocusableTreeListCtrl;
class QCheckBox;
class QLineEdit;
class QPushButton;
class TreeItem;

// "Add a New Folder": the name and the parent folder of a folder the launcher made. OK
// writes both into the folder; the launcher adds it to the tree.
class CNewFolderDlg : public QDialog {
    Q_OBJECT
public:
    enum : int {
        IDD = 1021,
        IDC_FOLDER_NAME = 1066,
        IDC_FOLDER_LIST = 1067,
        IDC_SHOW_SUBSCRIPTIONS = 1083,
    };

    explicit CNewFolderDlg(QWidget* parent = nullptr);

    int DoModal();
    void accept() override;

    FocusableTreeListCtrl* m_ctrlFolderList = nullptr;
    QString m_sFolderName;
    QPushButton* m_ctrlOKButton = nullptr;
    // Set by the launcher: the folder to fill, and the folder preselected as its parent.
    BinItem* m_pNewFolder = nullptr;
    TreeItem* m_pParentFolder = nullptr;
    int m_bShowSubscriptions = 0;

protected:
    bool event(QEvent* e) override;

private:
    void FillList();
    void UpdateOK();

    QLineEdit* m_pName = nullptr;
    QCheckBox* m_pShowSubscriptions = nullptr;
};
