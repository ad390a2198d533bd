/*
 * Asks the user for a login and password and hands them back to the calling code. AskForLogin
 * moves the work to the GUI thread, fills the dialog's members and runs DoModal, which copies them
 * into the controls and then waits for an answer. On OK, accept copies the controls back into the
 * members, from which AskForLogin fills the caller's strings. A installed answerer can reply in
 * place of the user.
 */
#include "download/CAuthenticationDlg.h"

#include "controls/RavlinManager.h"

#include "download/DownloadCtrlConstants.h"
#include "platform/DialogUnits.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>

namespace {

// Guards the answerer below, which may be set on one thread while a dialog on another reads it.
QMutex g_AnswererLock;
CAuthenticationDlg::Answerer g_fnAnswerer;

} // namespace

CAuthenticationDlg::CAuthenticationDlg(QWidget* parent)
    : QDialog(parent, DialogUnits::FixedDialogFrame())
{
    const DialogUnits units(font());
    units.SetUpDialog(
        this, IDD_AUTHENTICATION, QStringLiteral("Authentication Required"), 269, 135);

    QLabel* intro = units.AddStatic(this,
        QStringLiteral("Following connection point needs authentication to be connected. Please "
                       "enter correct login and password information to connect. Otherwise "
                       "cancel the process"),
        { 16, 13, 239, 26 });
    intro->setWordWrap(true);
    intro->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    units.AddStatic(this, QStringLiteral("Connection Point :"), { 16, 45, 64, 8 });
    m_pConnectionPoint = units.AddStatic(this, QString(), { 19, 58, 232, 8 });
    m_pConnectionPoint->setObjectName(QString::number(IDC_AUTH_CONNECTION_POINT));
    // The text comes from the caller, so any markup in it is shown as written and not rendered.
    m_pConnectionPoint->setTextFormat(Qt::PlainText);
    units.AddStatic(this, QStringLiteral("Login"), { 50, 76, 20, 8 });
    units.AddStatic(this, QStringLiteral("Password"), { 50, 95, 34, 8 });

    m_pLogin = new QLineEdit(this);
    m_pLogin->setObjectName(QString::number(IDC_AUTH_LOGIN));
    m_pLogin->setGeometry(units.Rect(87, 74, 130, 13));
    m_pPassword = new QLineEdit(this);
    m_pPassword->setObjectName(QString::number(IDC_AUTH_PASSWORD));
    m_pPassword->setGeometry(units.Rect(87, 92, 130, 13));
    m_pPassword->setEchoMode(QLineEdit::Password);

    units.AddButton(this, IDCANCEL, QStringLiteral("Cancel"), { 158, 114, 50, 14 });
    units.AddButton(this, IDOK, QStringLiteral("OK"), { 212, 114, 50, 14 });
}

// Replaces the answerer for all later dialogs; an empty one brings back the real window.
void CAuthenticationDlg::SetAnswerer(Answerer answerer)
{
    QMutexLocker locker(&g_AnswererLock);
    g_fnAnswerer = std::move(answerer);
}

int CAuthenticationDlg::AskForLogin(
    const QString& caption, const QString& connectionPoint, QString* login, QString* password)
{
    int answer = IDCANCEL;
    // The block uses the caller's variables by reference, so this call has to wait until it has
    // finished.
    RunOnGuiThreadAndWait([&] {
        // Without a widget application no window can be shown: the safe answer.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return;
        CAuthenticationDlg dialog(RavlinManager::GetMainWnd());
        dialog.m_sCaption = caption;
        dialog.m_sConnectionPoint = connectionPoint;
        // Login and password may each be null: the field then starts empty and nothing is written
        // back.
        dialog.m_sLogin = login ? *login : QString();
        dialog.m_sPassword = password ? *password : QString();
        answer = dialog.DoModal();
        // Any answer but OK leaves the caller's strings untouched.
        if (answer != IDOK)
            return;
        if (login)
            *login = dialog.m_sLogin;
        if (password)
            *password = dialog.m_sPassword;
    });
    return answer;
}

int CAuthenticationDlg::DoModal()
{
    OnInitDialog();
    Answerer answerer;
    {
        QMutexLocker locker(&g_AnswererLock);
        // The answerer is copied under the lock and called after its release, so it may call
        // SetAnswerer itself without a deadlock.
        answerer = g_fnAnswerer;
    }
    // Any result other than IDOK counts as a cancel.
    if (answerer)
        return answerer(*this) == IDOK ? IDOK : IDCANCEL;
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CAuthenticationDlg::OnInitDialog()
{
    // An empty caption keeps the title set in the constructor.
    if (!m_sCaption.isEmpty())
        setWindowTitle(m_sCaption);
    m_pConnectionPoint->setText(m_sConnectionPoint);
    m_pLogin->setText(m_sLogin);
    m_pPassword->setText(m_sPassword);
    m_pLogin->setFocus();
}

void CAuthenticationDlg::accept()
{
    // The members must be filled before the dialog closes, as AskForLogin reads them and not the
    // controls once DoModal returns.
    m_sConnectionPoint = m_pConnectionPoint->text();
    m_sLogin = m_pLogin->text();
    m_sPassword = m_pPassword->text();
    QDialog::accept();
}
