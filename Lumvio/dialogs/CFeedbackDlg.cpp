/*
 * Collects a feedback text and an email address and posts them to the service, staying open until
 * the answer is in. OnSend builds a request and queues it with m_pDownloads; the result comes back
 * as a thread message through event and ends in OnRequestDone, which closes the dialog or unlocks
 * it for another try. m_bSending marks the time in between: it blocks a second send and turns a
 * close into a request to cancel. The mode chooses the texts, the fields of the post body and when
 * Send is available.
 */
#include "dialogs/CFeedbackDlg.h"

#include "controller/MakerService.h"
#include "download/ComRequest.h"
#include "download/CommunicationCtrl.h"
#include "download/DownloadConstants.h"
#include "download/DownloadCtrlConstants.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "platform/DialogUnits.h"
#include "platform/MessageBox.h"
#include "platform/ThreadMessage.h"
#include "utilities/LumtekHTMLCtrl.h"
#include "utilities/Utility.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>

namespace {

// Accepts 200 to 299. The 0 that OnRequestDone uses for a missing request is therefore a failure.
bool IsDelivered(int status)
{
    return status >= 200 && status < 300;
}

} // namespace

CFeedbackDlg::CFeedbackDlg(QWidget* parent)
    : QDialog(parent, DialogUnits::FixedDialogFrame())
{
    m_pDownloads = dynamic_cast<CommunicationCtrl*>(
        GlobalResourceCtrl::GetResourceController(RCID_DOWNLOADS));
    if (!m_pDownloads) {
        // The uninstall survey runs before the platform has started one.
        CommunicationCtrl::Start();
        // The pointer may still be null after this; OnTextChanged then keeps Send disabled and
        // OnSend returns early.
        m_pDownloads = CommunicationCtrl::GetInstance();
    }

    const DialogUnits units(font());
    units.SetUpDialog(this, IDD, QStringLiteral("Lumvio Feedback"), 306, 244);
    m_pIntroduction = units.AddStatic(this, QString(), { 7, 7, 292, 28 });
    m_pIntroduction->setObjectName(QString::number(IDC_INTRODUCTION));
    m_pIntroduction->setWordWrap(true);
    m_pIntroduction->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* group
        = new QGroupBox(QStringLiteral("Would you like to give a feedback on Lumvio?"), this);
    group->setGeometry(units.Rect(7, 38, 292, 176));
    units.AddStatic(
        this, QStringLiteral("Enter your feedback to make Lumvio better :"), { 15, 52, 276, 8 });
    m_pFeedback = new QPlainTextEdit(this);
    m_pFeedback->setObjectName(QString::number(IDC_FEEDBACK_TEXT));
    m_pFeedback->setGeometry(units.Rect(15, 63, 276, 100));
    // Tab moves on to the next control instead of being typed into the text.
    m_pFeedback->setTabChangesFocus(true);
    m_pEmailLabel = units.AddStatic(this,
        QStringLiteral("Type your email address below to get Lumvio related news :"),
        { 15, 172, 276, 8 });
    m_pEmailLabel->setObjectName(QString::number(IDC_EMAIL_LABEL));
    m_pEmail = new QLineEdit(this);
    m_pEmail->setObjectName(QString::number(IDC_EMAIL));
    m_pEmail->setGeometry(units.Rect(15, 184, 276, 13));
    m_pStatus = units.AddStatic(this, QString(), { 7, 224, 180, 16 });
    m_pStatus->setObjectName(QString::number(IDC_STATUS));
    m_pStatus->setWordWrap(true);
    m_pSend = units.AddButton(this, IDOK, QStringLiteral("Send"), { 195, 222, 50, 14 });
    m_pNoThanks
        = units.AddButton(this, IDCANCEL, QStringLiteral("No, Thanks"), { 249, 222, 50, 14 });
    connect(m_pFeedback, &QPlainTextEdit::textChanged, this, &CFeedbackDlg::OnTextChanged);
    connect(m_pEmail, &QLineEdit::textChanged, this, &CFeedbackDlg::OnTextChanged);
    // Fills in the texts for the initial mode; SetMode runs the same method again for another one.
    OnInitDialog();
}

CFeedbackDlg::~CFeedbackDlg() = default;

void CFeedbackDlg::SetMode(Mode mode)
{
    m_nMode = mode;
    OnInitDialog();
}

int CFeedbackDlg::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

QString CFeedbackDlg::GetStatusText() const
{
    return m_pStatus->text();
}

QString CFeedbackDlg::FeedbackAddress()
{
    return MakerService().GetFeedbackAddress();
}

// Builds a form body whose values are URL-encoded one by one, so an "&" in the text cannot split a
// field. The mode decides the extra fields: the uninstall survey gets neither, normal feedback
// gets uninstall=no, and an abnormal termination gets both uninstall=no and crashreport=yes.
QByteArray CFeedbackDlg::BuildRequestBody(
    const QString& email, const QString& message, const QString& os, Mode mode)
{
    QString oneLine = message;
    // Each line break or tab becomes one space, so a Windows line end, which is two characters,
    // leaves two spaces.
    for (const QChar c : { QChar(u'\n'), QChar(u'\r'), QChar(u'\t') })
        oneLine.replace(c, u' ');
    QString body = QStringLiteral("email=") + LumtekHTMLCtrl::UrlEncode(email)
        + QStringLiteral("&msg=") + LumtekHTMLCtrl::UrlEncode(oneLine) + QStringLiteral("&os=")
        + LumtekHTMLCtrl::UrlEncode(os);
    if (mode != UninstallSurvey)
        body += QStringLiteral("&uninstall=no");
    if (mode == AbnormalTermination)
        body += QStringLiteral("&crashreport=yes");
    body += QStringLiteral("&version=") + QLatin1String(ProgramVersion);
    return body.toUtf8();
}

void CFeedbackDlg::OnInitDialog()
{
    // Read before the status text and OnTextChanged below, as both depend on whether it is empty.
    m_sAddress = FeedbackAddress();
    const QString host = QUrl(MakerService().GetHostAddress()).host();
    if (m_nMode == UninstallSurvey) {
        setWindowTitle(QStringLiteral("Lumvio Feedback"));
        m_pIntroduction->setText(
            QStringLiteral("We are sorry to see that you are uninstalling Lumvio. Are you using "
                           "the latest version of Lumvio? ")
            + QStringLiteral("Check latest Lumvio at ") + host
            + QStringLiteral(" for better performance and more features. "));
        m_pEmailLabel->setText(
            QStringLiteral("Type your email address below to get Lumvio related news :"));
        m_pNoThanks->setText(QStringLiteral("No, Thanks"));
    } else {
        m_pEmailLabel->setText(
            QStringLiteral("Type your email address if you like to get a reply :"));
        m_pNoThanks->setText(QStringLiteral("Cancel"));
        if (m_nMode == AbnormalTermination) {
            m_pIntroduction->setText(QStringLiteral(
                "Seems that last time you run Lumvio, it was terminated abnormally. Would you "
                "like to report it?"));
            setWindowTitle(QStringLiteral("Like to report abnormal termination of Lumvio?"));
        } else {
            m_pIntroduction->setText(QStringLiteral(
                "We are developing Lumvio to make it useful for you and to accomplish that we "
                "like to know what kind of features you need to have. "));
            setWindowTitle(QStringLiteral("Lumvio Feedback"));
        }
    }
    SetStatus(m_sAddress.isEmpty()
            ? QStringLiteral("Feedback cannot be sent: no secure address of the Lumvio service "
                             "is set.")
            : QString());
    OnTextChanged();
}

void CFeedbackDlg::SetStatus(const QString& text)
{
    m_pStatus->setText(text);
}

void CFeedbackDlg::OnTextChanged()
{
    // Send stays disabled while a request is under way, whatever changes in the fields.
    if (m_bSending)
        return;
    const bool hasText = !m_pFeedback->toPlainText().isEmpty();
    const bool hasEmail = !m_pEmail->text().isEmpty();
    // The survey can be sent with an email address alone; the other modes need a text. Typing only
    // an address therefore enables Send in the survey and nowhere else.
    const bool ready = m_nMode == UninstallSurvey ? hasText || hasEmail : hasText;
    m_pSend->setEnabled(ready && !m_sAddress.isEmpty() && m_pDownloads);
}

void CFeedbackDlg::EnableEditing(bool enable)
{
    m_pFeedback->setEnabled(enable);
    m_pEmail->setEnabled(enable);
    // Unlocking does not simply enable Send but applies the usual rule again. m_bSending must
    // already be 0, or OnTextChanged returns at once and Send stays disabled.
    if (enable)
        OnTextChanged();
    else
        m_pSend->setEnabled(false);
}

// Pressing Send must not close the dialog, so the base accept is held back until OnRequestDone has
// seen a successful status.
void CFeedbackDlg::accept()
{
    OnSend();
}

void CFeedbackDlg::OnSend()
{
    // accept can also be called without a click on the button, so the button's state is tested
    // again here.
    if (!m_pDownloads || m_bSending || m_sAddress.isEmpty() || !m_pSend->isEnabled())
        return;
    auto* request = new ComRequest;
    request->m_bNoActivity = 1;
    request->m_sURL = m_sAddress;
    request->m_bPost = 1;
    request->m_aPostBody = BuildRequestBody(
        m_pEmail->text(), m_pFeedback->toPlainText(), Utility::GetOSVersion(), m_nMode);
    // Kept because a later cancel names the request by its address.
    m_sRequestAddress = m_sAddress;
    request->m_nKind = REQUEST_KIND_FEED;
    request->m_pNotifyWnd = this;
    // Holds the request while it is out; OnRequestDone gives this reservation back.
    request->Reserve();

    PANELVIEWMESSAGE command;
    command.m_nCommand = CMD_COM_QUEUE_REQUEST;
    command.m_nAttachedObject = reinterpret_cast<quintptr>(request);
    // The flags and the locked controls are set before the request is handed over, so they are in
    // place whenever the answer arrives.
    m_bSending = 1;
    m_bCancelAsked = 0;
    EnableEditing(false);
    SetStatus(QStringLiteral("Sending ..."));
    m_pDownloads->InterpretGUICommand(&command, nullptr);
}

void CFeedbackDlg::reject()
{
    OnNoThanks();
}

// With nothing under way the dialog closes at once. Otherwise it asks for the request to be
// stopped, and OnRequestDone closes it later.
void CFeedbackDlg::OnNoThanks()
{
    if (!m_bSending) {
        QDialog::reject();
        return;
    }
    // The dialog stays until the stopped request comes back.
    m_bCancelAsked = 1;
    PANELVIEWMESSAGE command;
    command.m_nCommand = CMD_COM_CANCEL;
    command.m_nParam = 1;
    command.m_sFirstText = m_sRequestAddress;
    GlobalResourceCtrl::InterpretGUICommand(&command, nullptr);
}

bool CFeedbackDlg::event(QEvent* e)
{
    // The type test is what makes the cast below valid. Every thread message is then taken as
    // handled, even one with another number, and all other events go to QDialog.
    if (e->type() != ThreadMessageEvent::EventType())
        return QDialog::event(e);
    auto* message = static_cast<ThreadMessageEvent*>(e);
    if (message->message() == WM_NETWORK_ACTIVITY_FINISHED)
        OnRequestDone(reinterpret_cast<ComRequest*>(message->lParam()));
    return true;
}

void CFeedbackDlg::OnRequestDone(ComRequest* request)
{
    // The status is read before Release, after which the request may no longer exist. A null
    // request counts as status 0.
    const int status = request ? request->m_nStatus : 0;
    if (request)
        request->Release();
    // Cleared first, because EnableEditing below relies on it to bring Send back.
    m_bSending = 0;
    // Success is tested before the cancel wish: if the feedback got through although the user
    // asked to stop, the dialog still ends as accepted.
    if (IsDelivered(status)) {
        QDialog::accept();
        return;
    }
    if (m_bCancelAsked) {
        QDialog::reject();
        return;
    }
    // Nothing typed is lost: the user may send again or cancel.
    EnableEditing(true);
    // A status of 500 is shown as a number, while 0 or below is reported as no answer.
    SetStatus(status > 0 ? QStringLiteral("Sending failed (HTTP status %1)").arg(status)
                         : QStringLiteral("Sending failed (no answer from the service)"));
}
