/*
 * Collects a login and password, fetches that account's subscription list and holds its text for
 * the page that follows. OnInitDialog fills the fields from the encrypted preferences. The first
 * Next starts the fetch and keeps the wizard on this page; OnFetched then saves the login, holds
 * the text and presses Next again, and this time the held list lets the wizard through.
 * m_bRetrieving marks the time between the two, when the fields are locked and a further Next is
 * refused.
 */
#include "dialogs/CWizardNewFeedFromBloglines.h"

#include "controller/MainResourcesCtrl.h"
#include "controls/ControlsConstants.h"
#include "controls/WizardManager.h"
#include "database/RelationIds.h"
#include "dialogs/CWizardLocateOPMLFile.h"
#include "dialogs/WizardPageFetch.h"
#include "framework/Preferences.h"
#include "platform/DialogUnits.h"
#include "utilities/Utility.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

CWizardNewFeedFromBloglines::CWizardNewFeedFromBloglines(QWidget* parent)
    : WizardPage(IDD, parent)
{
}

CWizardNewFeedFromBloglines::~CWizardNewFeedFromBloglines()
{
    // m_pFetch is null until OnInitDialog has run. As a child object it outlives this destructor
    // body, so it is told here to give up while the page's members still exist.
    if (m_pFetch)
        m_pFetch->Abandon();
}

QString CWizardNewFeedFromBloglines::SubscriptionListAddress()
{
    // An empty answer is the sign for no host: OnInitDialog turns it into a status text and
    // OnWizardNext into staying on the page.
    const QString host = MainResourcesCtrl::GetBloglinesHost();
    if (host.isEmpty())
        return QString();
    return QStringLiteral("https://") + host + QStringLiteral("/listsubs");
}

int CWizardNewFeedFromBloglines::OnInitDialog()
{
    const DialogUnits units(font());
    resize(units.X(340), units.Y(185));
    auto* about = units.AddStatic(this,
        QStringLiteral("If you have a Bloglines account, you can synch Lumvio with that account "
                       "and read your subscriptions via Lumvio. Enter your Bloglines login info "
                       "to add subscriptions from your Bloglines account"),
        { 7, 7, 326, 30 });
    about->setWordWrap(true);
    auto* loginLabel = units.AddStatic(this, QStringLiteral("&Login :"), { 7, 47, 50, 8 });
    m_pLogin = new QLineEdit(this);
    m_pLogin->setObjectName(QString::number(IDC_LOGIN));
    m_pLogin->setGeometry(units.Rect(60, 45, 150, 13));
    loginLabel->setBuddy(m_pLogin);
    auto* passwordLabel = units.AddStatic(this, QStringLiteral("&Password :"), { 7, 65, 50, 8 });
    m_pPassword = new QLineEdit(this);
    m_pPassword->setObjectName(QString::number(IDC_PASSWORD));
    m_pPassword->setEchoMode(QLineEdit::Password);
    m_pPassword->setGeometry(units.Rect(60, 63, 150, 13));
    passwordLabel->setBuddy(m_pPassword);
    m_pStatus = units.AddStatic(this, QString(), { 7, 85, 326, 20 });
    m_pStatus->setObjectName(QString::number(IDC_STATUS));
    m_pStatus->setWordWrap(true);

    m_pFetch = new WizardPageFetch(this);
    connect(m_pFetch, &WizardPageFetch::Finished, this,
        [this](int status, const QString& text) { OnFetched(status, text); });
    // textEdited reports typing only, so the setText calls of DoDataExchange do not come back into
    // OnLoginChanged.
    connect(m_pLogin, &QLineEdit::textEdited, this, [this] { OnLoginChanged(); });
    connect(m_pPassword, &QLineEdit::textEdited, this, [this] { OnLoginChanged(); });

    m_sLogin = Utility::DecriptString(
        Preferences::GetCurrentPreferencesStringValue(Setting::BloglinesLogin));
    m_sPassword = Utility::DecriptString(
        Preferences::GetCurrentPreferencesStringValue(Setting::BloglinesPassword));
    if (SubscriptionListAddress().isEmpty())
        m_sStatus = QStringLiteral("No Bloglines service is set up for Lumvio: nothing can be "
                                   "retrieved.");
    DoDataExchange(false);
    ActivateNextButton(!m_sLogin.isEmpty() && !m_sPassword.isEmpty());
    m_pLogin->setFocus();
    return 1;
}

void CWizardNewFeedFromBloglines::DoDataExchange(bool saveAndValidate)
{
    // The controls are made together in OnInitDialog, so testing one stands for all three.
    if (!m_pLogin)
        return;
    if (saveAndValidate) {
        m_sLogin = m_pLogin->text();
        m_sPassword = m_pPassword->text();
    } else {
        m_pLogin->setText(m_sLogin);
        m_pPassword->setText(m_sPassword);
        m_pStatus->setText(m_sStatus);
    }
}

void CWizardNewFeedFromBloglines::ShowStatus(const QString& text)
{
    m_sStatus = text;
    if (m_pStatus)
        m_pStatus->setText(text);
}

void CWizardNewFeedFromBloglines::EnableEntry(bool enable)
{
    m_pLogin->setEnabled(enable);
    m_pPassword->setEnabled(enable);
}

void CWizardNewFeedFromBloglines::OnLoginChanged()
{
    DoDataExchange(true);
    ActivateNextButton(!m_sLogin.isEmpty() && !m_sPassword.isEmpty());
}

int CWizardNewFeedFromBloglines::OnWizardNext()
{
    if (!m_pLogin)
        return WIZARD_NEXT_IN_ORDER;
    if (m_bRetrieving)
        return CWizardLocateOPMLFile::STAY_ON_PAGE;
    DoDataExchange(true);
    // Going back and pressing Next again with the same login reuses the held list; changing one
    // letter of either field makes sameLogin false and fetches anew.
    const bool sameLogin = m_sLogin == m_sListLogin && m_sPassword == m_sListPassword;
    if ((!m_sSubscriptionList.isEmpty() && sameLogin) || m_sLogin.isEmpty()
        || m_sPassword.isEmpty())
        return WIZARD_NEXT_IN_ORDER;
    // A list fetched with another login is not this account's.
    m_sSubscriptionList.clear();
    const QString address = SubscriptionListAddress();
    if (address.isEmpty())
        return CWizardLocateOPMLFile::STAY_ON_PAGE;
    if (!m_pFetch->Start(address, m_sLogin, m_sPassword)) {
        ShowStatus(QStringLiteral("Failed to retrieve subscriptions"));
        return CWizardLocateOPMLFile::STAY_ON_PAGE;
    }
    // Recorded once the fetch has started. The fields are locked until it ends, so this pair is
    // the one that was sent, and OnFetched saves it rather than reading the fields.
    m_sListLogin = m_sLogin;
    m_sListPassword = m_sPassword;
    m_bRetrieving = 1;
    EnableEntry(false);
    ShowStatus(QStringLiteral("Retrieving your subscriptions from the Bloglines service..."));
    ActivateNextButton(0);
    return CWizardLocateOPMLFile::STAY_ON_PAGE;
}

void CWizardNewFeedFromBloglines::OnFetched(int status, const QString& text)
{
    EnableEntry(true);
    // Cleared before the Next at the end, which would otherwise be answered with STAY_ON_PAGE.
    m_bRetrieving = 0;
    if (status != 200) {
        // No list is held now, so no login may stand for one; Next is enabled again for another
        // try.
        m_sListLogin.clear();
        m_sListPassword.clear();
        ShowStatus(QStringLiteral("Failed to retrieve subscriptions"));
        ActivateNextButton(1);
        return;
    }
    ShowStatus(QStringLiteral("Subscriptions have been retrieved"));
    // The login reaches the preferences only after a 200 answer, so a refused one does not replace
    // the pair saved earlier.
    if (!m_sListLogin.isEmpty() && !m_sListPassword.isEmpty()) {
        Preferences::SetCurrentPreferencesStringValue(
            Setting::BloglinesLogin, Utility::EncriptString(m_sListLogin));
        Preferences::SetCurrentPreferencesStringValue(
            Setting::BloglinesPassword, Utility::EncriptString(m_sListPassword));
        if (Preferences* current = Preferences::GetCurrentPreferences())
            current->SavePreferences();
    }
    // Held before Next is pressed, because OnWizardNext looks for the text together with the login
    // that fetched it.
    m_sSubscriptionList = text;
    if (m_pWizardManager)
        m_pWizardManager->OnWizardNext();
}

int CWizardNewFeedFromBloglines::OnQueryCancel()
{
    if (m_bRetrieving) {
        m_pFetch->Cancel();
        m_bRetrieving = 0;
    }
    return 1;
}

void CWizardNewFeedFromBloglines::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        WizardPage::keyPressEvent(event);
        return;
    }
    // Accepted here, so Enter does not travel on to the parent widgets. It then needs the same as
    // the Next button: both fields filled and no fetch running.
    event->accept();
    DoDataExchange(true);
    if (!m_sLogin.isEmpty() && !m_sPassword.isEmpty() && !m_bRetrieving && m_pWizardManager)
        m_pWizardManager->OnWizardNext();
}
