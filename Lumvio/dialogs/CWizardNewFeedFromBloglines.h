#pragma once

#include "controls/WizardPage.h"

#include <QString>

class QLabel;
class QLineEdit;
class WizardPageFetch;

// First page of the Bloglines import: the account's login. The subscription list is
// fetched over TLS from the Bloglines host set up for this program, and only from it;
// without one nothing is sent. A fetched list belongs to the login that fetched it.
class CWizardNewFeedFromBloglines : public WizardPage {
    Q_OBJECT
public:
    enum : int {
        IDD = 6014,
        IDC_LOGIN = 6083,
        IDC_PASSWORD = 6084,
        IDC_STATUS = 6085,
    };

    explicit CWizardNewFeedFromBloglines(QWidget* parent = nullptr);
    ~CWizardNewFeedFromBloglines() override;

    int OnInitDialog() override;
    int OnWizardNext() override;
    int OnWizardFinish() override { return 1; }
    int OnQueryCancel() override;
    void DoDataExchange(bool saveAndValidate);

    // The subscription list's address on the set-up host; empty without one.
    static QString SubscriptionListAddress();

    QString m_sSubscriptionList;
    int m_bRetrieving = 0;
    QString m_sLogin;
    QString m_sPassword;
    QString m_sStatus;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnLoginChanged();
    void OnFetched(int status, const QString& text);
    void ShowStatus(const QString& text);
    void EnableEntry(bool enable);

    QLineEdit* m_pLogin = nullptr;
    QLineEdit* m_pPassword = nullptr;
    QLabel* m_pStatus = nullptr;
    WizardPageFetch* m_pFetch = nullptr;
    // The login the held list was fetched with.
    QString m_sListLogin;
    QString m_sListPassword;
};
