/*
 * Shows the proxy and connection limits held in the edited preferences and writes them back when
 * the sheet is applied. OnInitDialog fills the controls from m_pEdited, OnEdit compares them with
 * m_pEdited after a user action, and OnPrefApply stores them. Both of the latter go through
 * ValuesToStore, so what counts as a change is worked out from the same values that an apply
 * writes. No on/off flags are stored: an empty server, an empty user name or a limit of 0 stands
 * for an unticked box. The three methods do nothing with the settings while m_pEdited is null.
 */
#include "dialogs/CPrefConnectionSettings.h"

#include "database/RelationIds.h"
#include "dialogs/SettingsPageCalls.h"
#include "dialogs/SettingsPagesConstants.h"
#include "framework/Preferences.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace {
// Shown in the port box when no proxy server is stored, so that a user who turns the proxy on
// starts from a usable number.
constexpr int DefaultProxyPort = 8080;
constexpr int MaxLimit = 1000;
constexpr int MaxPort = 65535;
constexpr int MaxSpeed = 1000000;
} // namespace

CPrefConnectionSettings::CPrefConnectionSettings()
    : PreferencesPage(IDD_PREF_CONNECTION, QStringLiteral("Connection"))
{
    AddGroup(QString(), QRect(10, 10, 480, 175));
    m_pUseProxy = AddCheck(
        IDC_CON_USE_PROXY, QStringLiteral("Connect through proxy"), QRect(25, 20, 300, 22));
    AddText(QStringLiteral("Proxy Server"), QRect(45, 50, 100, 22));
    m_pServer = AddEdit(IDC_CON_PROXY_SERVER, QRect(150, 50, 200, 24));
    AddText(QStringLiteral("Port"), QRect(360, 50, 40, 22));
    m_pPort = AddNumber(IDC_CON_PROXY_PORT, 0, MaxPort, QRect(400, 50, 80, 24));
    m_pAuth = AddCheck(IDC_CON_PROXY_AUTH, QStringLiteral("Proxy server requires authentication"),
        QRect(45, 85, 400, 22));
    AddText(QStringLiteral("Username"), QRect(65, 115, 80, 22));
    m_pUser = AddEdit(IDC_CON_PROXY_USER, QRect(150, 115, 200, 24));
    AddText(QStringLiteral("Password"), QRect(65, 148, 80, 22));
    m_pPassword = AddEdit(IDC_CON_PROXY_PASSWORD, QRect(150, 148, 200, 24));
    // The password is shown masked and cannot be copied out of the box.
    m_pPassword->setEchoMode(QLineEdit::Password);
    m_pPassword->setContextMenuPolicy(Qt::NoContextMenu);

    AddText(QStringLiteral("Based on your internet connection speed, you may need to adjust the "
                           "maximum number of connections happening at the same time"),
        QRect(15, 195, 470, 40));
    AddGroup(QString(), QRect(10, 240, 480, 120));
    m_pSynchLimitOn = AddCheck(
        IDC_CON_SYNCH_LIMIT_ON, QStringLiteral("Allow maximum"), QRect(25, 255, 130, 22));
    m_pSynchLimit = AddNumber(IDC_CON_SYNCH_LIMIT, 0, MaxLimit, QRect(160, 255, 70, 24));
    AddText(QStringLiteral("running synchronizations at the same time"), QRect(240, 255, 240, 22));
    m_pDownloadLimitOn = AddCheck(
        IDC_CON_DOWNLOAD_LIMIT_ON, QStringLiteral("Allow maximum"), QRect(25, 288, 130, 22));
    m_pDownloadLimit = AddNumber(IDC_CON_DOWNLOAD_LIMIT, 0, MaxLimit, QRect(160, 288, 70, 24));
    AddText(QStringLiteral("running downloads at the same time"), QRect(240, 288, 240, 22));
    m_pSpeedOn = AddCheck(IDC_CON_SPEED_LIMIT_ON,
        QStringLiteral("Make sure that total download speed does not exceed"),
        QRect(25, 321, 330, 22));
    m_pSpeed = AddNumber(IDC_CON_SPEED_LIMIT, 0, MaxSpeed, QRect(360, 321, 70, 24));
    m_pSpeedUnit = AddText(QStringLiteral("KBs/sec"), QRect(435, 321, 50, 22), IDC_CON_SPEED_UNIT);
}

// The base class runs first. Without edited preferences the page stays unfilled, but it still
// returns 1.
int CPrefConnectionSettings::OnInitDialog()
{
    PreferencesPage::OnInitDialog();
    // The speed limit is kept but not offered here.
    m_pSpeedOn->hide();
    m_pSpeed->hide();
    m_pSpeedUnit->hide();
    if (!m_pEdited)
        return 1;
    Exchange([this] {
        const QString server = m_pEdited->GetFieldString(Setting::ProxyServer, 1);
        const QString user = m_pEdited->GetFieldString(Setting::ProxyUsername, 1);
        m_pServer->setText(server);
        // The stored port counts only together with a server. With an empty server and a stored
        // port of 0 the box shows 8080; with a server and a stored 3128 it shows 3128.
        m_pPort->setValue(
            server.isEmpty() ? DefaultProxyPort : m_pEdited->GetFieldInt(Setting::ProxyPort));
        m_pUser->setText(user);
        m_pPassword->setText(m_pEdited->GetFieldString(Setting::ProxyPassword, 1));
        // A limit below 1 means no limit. A stored 5 shows 5 with the box ticked; a stored 0 or -1
        // shows 0 with the box unticked.
        const int synchLimit = m_pEdited->GetFieldInt(Setting::SimSynchLimit);
        const int downloadLimit = m_pEdited->GetFieldInt(Setting::SimDownloadLimit);
        m_pSynchLimit->setValue(qMax(synchLimit, 0));
        m_pSynchLimitOn->setChecked(synchLimit >= 1);
        m_pDownloadLimit->setValue(qMax(downloadLimit, 0));
        m_pDownloadLimitOn->setChecked(downloadLimit >= 1);
        // Loaded, so that an apply keeps the stored limit.
        const int speed = m_pEdited->GetFieldInt(Setting::DownloadSpeedLimit);
        m_pSpeed->setValue(qMax(speed, 0));
        m_pSpeedOn->setChecked(speed > 0);
        // The tick is derived from the server name, the reverse of ValuesToStore, which empties
        // the name when the box is unticked.
        m_pUseProxy->setChecked(!server.isEmpty());
        m_pAuth->setChecked(!server.isEmpty() && !user.isEmpty());
        // Has to come last, because it reads the boxes that were ticked or unticked above.
        EnableControls();
    });
    return 1;
}

// Turns the controls into the form in which the settings are kept: whatever is switched off
// becomes an empty string or 0, whatever its box still shows. OnInitDialog reads those same values
// back as an unticked box.
CPrefConnectionSettings::Values CPrefConnectionSettings::ValuesToStore() const
{
    Values values;
    const bool proxy = m_pUseProxy->isChecked();
    // Authentication counts only while the proxy is on, so a user name and password are not stored
    // without a server to use them for.
    const bool auth = proxy && m_pAuth->isChecked();
    values.m_sServer = proxy ? m_pServer->text() : QString();
    values.m_nPort = proxy ? m_pPort->value() : 0;
    values.m_sUser = auth ? m_pUser->text() : QString();
    values.m_sPassword = auth ? m_pPassword->text() : QString();
    values.m_nSynchLimit = m_pSynchLimitOn->isChecked() ? qMax(m_pSynchLimit->value(), 0) : 0;
    values.m_nDownloadLimit
        = m_pDownloadLimitOn->isChecked() ? qMax(m_pDownloadLimit->value(), 0) : 0;
    // The speed controls are hidden, yet they still carry the value loaded by OnInitDialog, so it
    // passes through here unchanged by the user.
    values.m_nSpeed = m_pSpeedOn->isChecked() ? m_pSpeed->value() : 0;
    return values;
}

// Makes each value box follow its check box. Turning the proxy off also unticks authentication, so
// turning the proxy on again does not bring the tick back. The texts stay in their boxes, and
// ValuesToStore leaves them out.
void CPrefConnectionSettings::EnableControls()
{
    m_pSynchLimit->setEnabled(m_pSynchLimitOn->isChecked());
    m_pDownloadLimit->setEnabled(m_pDownloadLimitOn->isChecked());
    m_pSpeed->setEnabled(m_pSpeedOn->isChecked());
    const bool proxy = m_pUseProxy->isChecked();
    if (!proxy)
        m_pAuth->setChecked(false);
    m_pServer->setEnabled(proxy);
    m_pPort->setEnabled(proxy);
    m_pAuth->setEnabled(proxy);
    m_pUser->setEnabled(proxy && m_pAuth->isChecked());
    m_pPassword->setEnabled(proxy && m_pAuth->isChecked());
}

// Compares the whole page with m_pEdited, whichever control was edited, so typing an old value
// back reports the page as unchanged again.
void CPrefConnectionSettings::OnEdit(int)
{
    if (!m_pEdited)
        return;
    Exchange([this] { EnableControls(); });
    const Values values = ValuesToStore();
    // With the proxy off, ValuesToStore gives port 0. The port is therefore compared only while
    // the proxy is on, and a port left in the settings without a server does not count as a
    // change.
    SetChanged(values.m_sServer != m_pEdited->GetFieldString(Setting::ProxyServer, 1)
        || values.m_nSpeed != m_pEdited->GetFieldInt(Setting::DownloadSpeedLimit)
        // Without a proxy the port box only shows the usual port.
        || (m_pUseProxy->isChecked()
            && values.m_nPort != m_pEdited->GetFieldInt(Setting::ProxyPort))
        || values.m_sUser != m_pEdited->GetFieldString(Setting::ProxyUsername, 1)
        || values.m_sPassword != m_pEdited->GetFieldString(Setting::ProxyPassword, 1)
        || values.m_nSynchLimit != m_pEdited->GetFieldInt(Setting::SimSynchLimit)
        || values.m_nDownloadLimit != m_pEdited->GetFieldInt(Setting::SimDownloadLimit));
}

int CPrefConnectionSettings::OnPrefApply()
{
    if (m_bModified != 1 || !m_pEdited)
        return 1;
    const Values values = ValuesToStore();
    m_pEdited->SetValueInt(Setting::DownloadSpeedLimit, values.m_nSpeed, 1);
    m_pEdited->SetValueInt(Setting::SimSynchLimit, values.m_nSynchLimit, 1);
    m_pEdited->SetValueInt(Setting::SimDownloadLimit, values.m_nDownloadLimit, 1);
    m_pEdited->SetValueStr(Setting::ProxyServer, values.m_sServer, 1);
    m_pEdited->SetValueInt(Setting::ProxyPort, values.m_nPort, 1);
    m_pEdited->SetValueStr(Setting::ProxyUsername, values.m_sUser, 1);
    m_pEdited->SetValueStr(Setting::ProxyPassword, values.m_sPassword, 1);
    // Both the commit and the update of running connections are skipped when the edited
    // preferences report nothing to save. The commit comes first, so UpdateConnections is called
    // when the new limits and proxy have already been handed over.
    if (m_pEdited->NeedToSave()) {
        CommitToCurrent({ Setting::DownloadSpeedLimit, Setting::SimSynchLimit,
            Setting::SimDownloadLimit, Setting::ProxyServer, Setting::ProxyPort,
            Setting::ProxyUsername, Setting::ProxyPassword });
        SettingsPageCalls::Get()->UpdateConnections();
    }
    m_bModified = 0;
    return 1;
}
