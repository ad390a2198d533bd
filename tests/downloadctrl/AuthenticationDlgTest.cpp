/*
 * Checks the login dialog in two ways: by filling its members and reading the controls directly,
 * and by running it modally while a queued callback plays the user. Both find controls through
 * their numeric ids, and the modal path compares the caller's strings before and after.
 */
#include "download/CAuthenticationDlg.h"
#include "download/DownloadCtrlConstants.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

template <typename T> T* Control(QWidget& dialog, int id)
{
    // Controls are looked up by object name, which is the id in decimal; findChild gives null if
    // the name or the type T does not match.
    return dialog.findChild<T*>(QString::number(id));
}

// Types into the real dialog once it is shown and presses a button.
void TypeAndPress(const QString& login, const QString& password, int button)
{
    // Must be called before the dialog opens, since opening it blocks the caller: the zero timer
    // fires from the dialog's own event loop. Capturing by copy keeps the strings valid after this
    // function has returned.
    QTimer::singleShot(0, [=] {
        auto* dialog = dynamic_cast<CAuthenticationDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        Control<QLineEdit>(*dialog, IDC_AUTH_LOGIN)->setText(login);
        Control<QLineEdit>(*dialog, IDC_AUTH_PASSWORD)->setText(password);
        Control<QPushButton>(*dialog, button)->click();
    });
}

TEST(AuthenticationDlg, Window_HasItsTitleTextsAndControls)
{
    CAuthenticationDlg dialog;
    dialog.m_sConnectionPoint = "http://127.0.0.1/private";
    dialog.m_sLogin = "reader";
    // Called directly, so the dialog is never shown; the members are set first because this step
    // carries them into the controls.
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.windowTitle(), "Authentication Required"); // empty caption member
    QStringList texts;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains("Following connection point needs authentication to be "
                               "connected. Please enter correct login and password information "
                               "to connect. Otherwise cancel the process"));
    EXPECT_TRUE(texts.contains("Connection Point :"));
    EXPECT_TRUE(texts.contains("Login"));
    EXPECT_TRUE(texts.contains("Password"));
    EXPECT_EQ(
        Control<QLabel>(dialog, IDC_AUTH_CONNECTION_POINT)->text(), "http://127.0.0.1/private");
    EXPECT_EQ(Control<QLineEdit>(dialog, IDC_AUTH_LOGIN)->text(), "reader");
    EXPECT_EQ(Control<QLineEdit>(dialog, IDC_AUTH_PASSWORD)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Control<QPushButton>(dialog, IDOK)->text(), "OK");
    EXPECT_TRUE(Control<QPushButton>(dialog, IDOK)->isDefault());
    EXPECT_EQ(Control<QPushButton>(dialog, IDCANCEL)->text(), "Cancel");

    // A caption that is not empty replaces the default title when initialisation runs again.
    dialog.m_sCaption = "Proxy Authentication Required";
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.windowTitle(), "Proxy Authentication Required");
}

TEST(AuthenticationDlg, Ok_ReturnsWhatWasTyped_CancelKeepsTheMembers)
{
    const struct {
        QString login;
        QString password;
        // The rows cover a password containing '|', empty input accepted with OK, and typed text
        // dropped by Cancel.
        int button;
    } cases[] = { { "reader", "se|cret", IDOK }, { "", "", IDOK }, { "typed", "typed", IDCANCEL } };
    for (const auto& c : cases) {
        // "before" differs from every typed value, so an untouched string can be told from an
        // overwritten one, even by empty input.
        QString login = "before";
        QString password = "before";
        TypeAndPress(c.login, c.password, c.button);
        const int answer = CAuthenticationDlg::AskForLogin(
            "Re-enter Authentication Info", "http://127.0.0.1/private", &login, &password);
        EXPECT_EQ(answer, c.button);
        EXPECT_EQ(login, c.button == IDOK ? c.login : "before");
        EXPECT_EQ(password, c.button == IDOK ? c.password : "before");
    }
}

} // namespace
