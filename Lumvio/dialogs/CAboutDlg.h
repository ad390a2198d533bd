/*
 * Keeps the version text in one string, which the label shows and callers can read without opening
 * the dialog.
 */
#pragma once

#include <QDialog>
#include <QString>

class QLabel;

// The program's version, with its banner.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { IDD = 100, IDC_VERSION = 1009 };

    explicit CAboutDlg(QWidget* parent = nullptr);
    int DoModal();
    QString GetVersionText() const { return m_sVersion; }

private:
    QString m_sVersion;
    QLabel* m_pVersion = nullptr;
};
