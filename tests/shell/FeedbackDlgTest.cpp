/*
 * Checks a feedback dialog on three levels: the form body it builds, the rules that enable its
 * Send button, and a whole send against a scripted local server. The host is read from a profile
 * entry, so a test writes it with SetServiceHost or Serve before it constructs a dialog, then
 * reaches the widgets through Controls. Sending runs asynchronously; tests check the state right
 * after the click and then wait for the dialog to close or to stop sending. TearDown shuts the
 * download controller down before the activity controller.
 */
#include "ShellTestSupport.h"

#include "../common/ScriptedHttpServer.h"
#include "database/RelationIds.h"
#include "dialogs/CFeedbackDlg.h"
#include "download/CommunicationCtrl.h"
#include "framework/ActivityCtrl.h"
#include "framework/FrameworkConstants.h"
#include "framework/Preferences.h"
#include "platform/ControlId.h"
#include "platform/ProfileStore.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

void SetServiceHost(const QString& host)
{
    ProfileStore::WriteProfileString(
        QLatin1String(PROFILE_APP_SECTION), QStringLiteral("ProductWebHost"), host);
}

// Finds the dialog's widgets by control id and borrows them: the dialog owns them and has to
// outlive this struct. The casts are unchecked, so an id that moves to another widget type breaks
// the tests at run time, not at compile time.
struct Controls {
    explicit Controls(CFeedbackDlg& dialog)
        : m_pText(static_cast<QPlainTextEdit*>(
            ControlId::FindControl(&dialog, CFeedbackDlg::IDC_FEEDBACK_TEXT)))
        , m_pEmail(
              static_cast<QLineEdit*>(ControlId::FindControl(&dialog, CFeedbackDlg::IDC_EMAIL)))
        , m_pSend(static_cast<QPushButton*>(ControlId::FindControl(&dialog, 1)))
        , m_pCancel(static_cast<QPushButton*>(ControlId::FindControl(&dialog, 2)))
    {
    }
    QPlainTextEdit* m_pText;
    QLineEdit* m_pEmail;
    // Looked up as id 1, and Cancel as id 2, the values of IDOK and IDCANCEL in Win32.
    QPushButton* m_pSend;
    QPushButton* m_pCancel;
};

struct BodyCase {
    const char* m_pName;
    CFeedbackDlg::Mode m_nMode;
    QString m_sEmail;
    QString m_sMessage;
    // Compared byte for byte, so the order of the keys counts as much as their values.
    QByteArray m_aBody;
};

class FeedbackBodyTest : public ::testing::TestWithParam<BodyCase> { };

TEST_P(FeedbackBodyTest, KeysInOrderValuesEncoded)
{
    // The system name is passed in, which keeps the expected bodies the same on each machine; its
    // blank comes out as "+".
    const BodyCase& c = GetParam();
    EXPECT_EQ(
        CFeedbackDlg::BuildRequestBody(c.m_sEmail, c.m_sMessage, "Linux 6", c.m_nMode), c.m_aBody);
}

// The case name becomes the suffix of the test's name, so gtest needs it unique and made of
// letters, digits and underscores. In the last case "\r\n" counts as two characters and gives
// "++", while the tab gives one "+".
INSTANTIATE_TEST_SUITE_P(Table, FeedbackBodyTest,
    ::testing::Values(
        // The survey carries no "uninstall" key at all.
        BodyCase { "SurveyEmailOnly", CFeedbackDlg::UninstallSurvey, "me@x", "",
            "email=me%40x&msg=&os=Linux+6&version=1.0" },
        BodyCase { "CrashReport", CFeedbackDlg::AbnormalTermination, "", "it broke",
            "email=&msg=it+broke&os=Linux+6&uninstall=no&crashreport=yes&version=1.0" },
        // Line breaks and tabs become blanks; "&" and "=" stay inside their value.
        BodyCase { "LinesTabsAndSeparators", CFeedbackDlg::Feedback, "a&b=c", "one\r\ntwo\tthree",
            "email=a%26b%3Dc&msg=one++two+three&os=Linux+6&uninstall=no&version=1.0" }),
    [](const ::testing::TestParamInfo<BodyCase>& info) { return std::string(info.param.m_pName); });

class FeedbackDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Preferences::SetCurrentPreferencesIntValue(Setting::FreeSpaceThreshold, 0);
        // Not deleted by the fixture: TearDown ends it through CloseResourceCtrl.
        m_pActivities = new ActivityCtrl;
    }
    void TearDown() override
    {
        if (CommunicationCtrl* downloads = CommunicationCtrl::GetInstance()) {
            bool gone = false;
            // Connected before the close, as the thread object may be destroyed at once and the
            // signal would be missed. The wait keeps the next test from starting while this thread
            // still runs.
            QObject::connect(
                downloads->GetQThread(), &QObject::destroyed, [&gone] { gone = true; });
            downloads->CloseResourceCtrl();
            EXPECT_TRUE(WaitFor([&gone] { return gone; }));
        }
        m_pActivities->CloseResourceCtrl();
        SetServiceHost(QString());
    }
    // Starts the server with one fixed answer and points the service host at it, so call it before
    // constructing the dialog. A delay holds back the headers and keeps the request in flight.
    void Serve(int status, int delayMs = 0)
    {
        // Captured by value because the handler runs after Serve has returned.
        m_server.SetHandler([status, delayMs](const ScriptedHttpServer::Request&) {
            ScriptedHttpServer::Response response(status);
            response.m_nDelayBeforeHeadersMs = delayMs;
            response.m_aBody = "thanks";
            return response;
        });
        ASSERT_TRUE(m_server.Start());
        SetServiceHost(m_server.Url(QString()));
    }

    ShellSettings m_settings;
    ActivityCtrl* m_pActivities = nullptr;
    ScriptedHttpServer m_server;
};

TEST_F(FeedbackDlgTest, SendEnabledByModeRule)
{
    // A host the dialog accepts, so that Send depends on the mode and the fields alone; this test
    // never clicks it.
    SetServiceHost(QStringLiteral("http://127.0.0.1:9"));
    struct Case {
        CFeedbackDlg::Mode m_nMode;
        const char* m_pText;
        const char* m_pEmail;
        bool m_bEnabled;
    };
    // The survey is satisfied by either field. The other two modes need the text, and an e-mail
    // address alone does not enable Send.
    const Case cases[] = {
        { CFeedbackDlg::UninstallSurvey, "", "", false },
        { CFeedbackDlg::UninstallSurvey, "", "me@x", true },
        { CFeedbackDlg::UninstallSurvey, "text", "", true },
        { CFeedbackDlg::AbnormalTermination, "", "me@x", false },
        { CFeedbackDlg::AbnormalTermination, "text", "", true },
        { CFeedbackDlg::Feedback, "", "me@x", false },
        { CFeedbackDlg::Feedback, "text", "me@x", true },
    };
    for (const Case& c : cases) {
        CFeedbackDlg dialog;
        dialog.SetMode(c.m_nMode);
        Controls controls(dialog);
        controls.m_pText->setPlainText(QString::fromUtf8(c.m_pText));
        controls.m_pEmail->setText(QString::fromUtf8(c.m_pEmail));
        EXPECT_EQ(controls.m_pSend->isEnabled(), c.m_bEnabled)
            << c.m_nMode << " '" << c.m_pText << "' '" << c.m_pEmail << "'";
    }
}

TEST_F(FeedbackDlgTest, OnlySecureOrLocalHostIsSentTo)
{
    struct Case {
        const char* m_pHost;
        bool m_bSendable;
    };
    const Case cases[] = {
        { "", false },
        { "http://www.example.com", false },
        { "https://www.example.com", true },
        { "http://127.0.0.1:8080", true },
    };
    for (const Case& c : cases) {
        SetServiceHost(QString::fromUtf8(c.m_pHost));
        CFeedbackDlg dialog;
        dialog.SetMode(CFeedbackDlg::Feedback);
        Controls controls(dialog);
        controls.m_pText->setPlainText("text");
        EXPECT_EQ(controls.m_pSend->isEnabled(), c.m_bSendable) << c.m_pHost;
        // The user is told why nothing can be sent.
        EXPECT_EQ(dialog.GetStatusText().isEmpty(), c.m_bSendable) << c.m_pHost;
    }
}

TEST_F(FeedbackDlgTest, DeliveredFormPostClosesTheDialog)
{
    Serve(200);
    CFeedbackDlg dialog;
    dialog.SetMode(CFeedbackDlg::AbnormalTermination);
    dialog.show();
    Controls controls(dialog);
    controls.m_pText->setPlainText("crashed\tagain");
    controls.m_pEmail->setText("me@x");
    controls.m_pSend->click();
    // No wait since the click: the dialog must enter the sending state, and lock its text, within
    // the click itself.
    EXPECT_TRUE(dialog.IsSending());
    EXPECT_EQ(dialog.GetStatusText(), "Sending ...");
    EXPECT_FALSE(controls.m_pText->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    ASSERT_EQ(m_server.Requests().size(), 1);
    const ScriptedHttpServer::Request request = m_server.Requests().value(0);
    EXPECT_EQ(request.m_aMethod, "POST");
    EXPECT_EQ(request.m_aTarget, "/lumvio_feedback.php");
    EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded");
    // The system name differs between machines, so only the parts before and after its value are
    // compared.
    EXPECT_TRUE(request.m_aBody.startsWith("email=me%40x&msg=crashed+again&os="));
    EXPECT_TRUE(request.m_aBody.endsWith("&uninstall=no&crashreport=yes&version=1.0"));
}

TEST_F(FeedbackDlgTest, FailedSendKeepsDialogAndTextAndSays)
{
    Serve(500);
    CFeedbackDlg dialog;
    dialog.SetMode(CFeedbackDlg::Feedback);
    dialog.show();
    Controls controls(dialog);
    controls.m_pText->setPlainText("my words");
    controls.m_pSend->click();
    // Waits for the end of sending, not for the dialog to close, because a failure has to leave it
    // open.
    ASSERT_TRUE(WaitFor([&] { return !dialog.IsSending(); }));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.GetStatusText().startsWith("Sending failed"));
    EXPECT_TRUE(dialog.GetStatusText().contains("500"));
    EXPECT_EQ(controls.m_pText->toPlainText(), "my words");
    // Text and Send come back to life so that the user can try again with the same words.
    EXPECT_TRUE(controls.m_pText->isEnabled());
    EXPECT_TRUE(controls.m_pSend->isEnabled());
    controls.m_pCancel->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(FeedbackDlgTest, CancelWhileSendingWaitsForTheStoppedRequest)
{
    // The headers are held back for 5000 ms while the wait below ends at 4000 ms, so a dialog that
    // closes in time was closed by the cancel and not by the server's answer.
    Serve(200, 5000);
    CFeedbackDlg dialog;
    dialog.SetMode(CFeedbackDlg::Feedback);
    dialog.show();
    Controls controls(dialog);
    controls.m_pText->setPlainText("slow");
    controls.m_pSend->click();
    // Cancel is clicked only once the server has the request, otherwise the test could stop a send
    // that never left.
    ASSERT_TRUE(WaitFor([this] { return !m_server.Requests().isEmpty(); }));
    controls.m_pCancel->click();
    // Still open until the stopped request is reported back.
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_TRUE(WaitFor([&] { return !dialog.isVisible(); }, 4000));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

} // namespace
