#pragma once

#include <QDialog>
#include <QString>

class CommunicationCtrl;
class ComRequest;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Asks for a message and an optional e-mail address and sends them, with the system's
// and the program's version, to the feedback page of the maker's service as one form
// POST. Three occasions: the uninstall survey, the report of a run that ended abnormally
// and plain feedback; they differ in texts, one form key each and when Send is enabled.
// The request goes through the download engine; the dialog closes once it is delivered
// and stays, with what was typed, when it failed.
class CFeedbackDlg : public QDialog {
    Q_OBJECT
public:
    enum Mode { UninstallSurvey, AbnormalTermination, Feedback };
    enum : int {
        IDD = 131,
        IDC_FEEDBACK_TEXT = 1001,
        IDC_EMAIL = 1002,
        IDC_STATUS = 1003,
        IDC_EMAIL_LABEL = 1072,
        IDC_INTRODUCTION = 1142,
    };
    static constexpr char ProgramVersion[] = "1.0";

    explicit CFeedbackDlg(QWidget* parent = nullptr);
    ~CFeedbackDlg() override;

    // Chosen before the dialog runs; the uninstall survey by default.
    void SetMode(Mode mode);
    Mode GetMode() const { return m_nMode; }
    // IDOK once the request was delivered, IDCANCEL when declined.
    int DoModal();

    // The form body: e-mail, message (line breaks and tabs as blanks), system, the mode's
    // key, version; every value URL-encoded.
    static QByteArray BuildRequestBody(
        const QString& email, const QString& message, const QString& os, Mode mode);
    // The feedback page's address: https on the maker's host (http only on the loopback
    // address); empty when there is none to send to.
    static QString FeedbackAddress();

    bool IsSending() const { return m_bSending; }
    QString GetStatusText() const;

protected:
    bool event(QEvent* e) override;
    // Send is the default button; Escape and the second button decline or stop sending.
    void accept() override;
    void reject() override;

private:
    void OnInitDialog();
    void OnSend();
    void OnNoThanks();
    void OnTextChanged();
    void OnRequestDone(ComRequest* request);
    void SetStatus(const QString& text);
    void EnableEditing(bool enable);

    CommunicationCtrl* m_pDownloads = nullptr;
    Mode m_nMode = UninstallSurvey;
    int m_bSending = 0;
    int m_bCancelAsked = 0;
    QString m_sRequestAddress;
    QString m_sAddress;
    QLabel* m_pIntroduction = nullptr;
    QPlainTextEdit* m_pFeedback = nullptr;
    QLineEdit* m_pEmail = nullptr;
    QLabel* m_pEmailLabel = nullptr;
    QLabel* m_pStatus = nullptr;
    QPushButton* m_pSend = nullptr;
    QPushButton* m_pNoThanks = nullptr;
};
