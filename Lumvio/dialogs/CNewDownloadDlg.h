#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

// "New Download": the address of one file to download, prefilled from the clipboard,
// and whether to download it now or only list it. The host builds the episode record
// and sends the command that GetCommand names.
class CNewDownloadDlg : public QDialog {
public:
    enum : int {
        IDD = 5028,
        IDC_ADDRESS = 5006,
        IDC_DOWNLOAD_NOW = 1,
        IDC_ADD_TO_LIST = 3,
    };

    explicit CNewDownloadDlg(QWidget* parent = nullptr);

    // IDOK with the address and the choice, or IDCANCEL.
    int DoModal();
    void DoDataExchange(bool saveAndValidate);
    // The address a clipboard text gives: a web address as it is, "www." with "http://"
    // before it; empty for anything else (letter case counts).
    static QString AddressFromClipboardText(const QString& text);
    // The GUI command the host sends after OK: download now or add to the download list.
    int GetCommand() const;

    int m_bDownloadNow = 0;
    QString m_sDownloadAddress;
    QPushButton* m_ctrlAddToListButton = nullptr;
    QPushButton* m_ctrlDownloadNowButton = nullptr;

private:
    void OnInitDialog();
    void OnAddressChanged();
    void Close(int downloadNow);

    QLineEdit* m_pAddress = nullptr;
};
