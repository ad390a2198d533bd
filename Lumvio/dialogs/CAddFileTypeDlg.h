#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

// Asks for a new file type pattern such as "*.mov". The pattern is stored as the rules
// look it up (lower case); one that could not be stored or never matches is refused.
class CAddFileTypeDlg : public QDialog {
public:
    enum : int { IDD = 169, IDC_FILE_TYPE = 1091 };

    explicit CAddFileTypeDlg(QWidget* parent = nullptr);

    // IDOK only with a usable pattern, then in m_sFileType; else IDCANCEL.
    int DoModal();
    void accept() override;

    QString m_sFileType;

private:
    QLineEdit* m_pFileType = nullptr;
    QPushButton* m_pOK = nullptr;
};
