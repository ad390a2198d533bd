#pragma once

#include "LumvioBaseExport.h"

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;

// The modal dialog in which the user gives a login and password for an address whose
// server (401) or proxy (407) asks for one. It only edits its four texts and answers
// IDOK or IDCANCEL; the worker that asked decides what to do with them.
class LUMVIOBASE_EXPORT CAuthenticationDlg : public QDialog {
public:
    // Tests: answers in place of the window, on the GUI thread, with the dialog set up;
    // null shows the window again.
    using Answerer = std::function<int(CAuthenticationDlg& dialog)>;

    explicit CAuthenticationDlg(QWidget* parent = nullptr);

    static void SetAnswerer(Answerer answerer);
    // The workers' login question: shows the dialog on the GUI thread and waits for it.
    // The login and password are taken as the dialog's first values and hold the
    // answers on IDOK.
    static int AskForLogin(
        const QString& caption, const QString& connectionPoint, QString* login, QString* password);

    // Sets up the controls and runs the dialog modally: IDOK or IDCANCEL.
    int DoModal();
    // The caption and the members into the window.
    void OnInitDialog();
    void accept() override;

    QString m_sConnectionPoint;
    QString m_sLogin;
    QString m_sPassword;
    QString m_sCaption;

private:
    QLabel* m_pConnectionPoint = nullptr;
    QLineEdit* m_pLogin = nullptr;
    QLineEdit* m_pPassword = nullptr;
};
