/*
 * Edits the check period and the login of one channel on the page's working copy. OnInitDialog
 * fills the controls from the copy, OnEdit compares them with it to decide whether the page counts
 * as changed, and OnPrefApply checks the period and writes the values back. Channel() is the
 * common gate: where it gives null, the page shows a neutral state and writes nothing.
 * EnableControls derives the enabled state from the two check boxes and the channel's status bits,
 * so it has to run after those boxes are set.
 */
#include "dialogs/CChannelSynchSettingsPage.h"

#include "database/RelationIds.h"
#include "dialogs/ItemPagesConstants.h"
#include "feeds/ChannelDescription.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "platform/SecretBox.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

CChannelSynchSettingsPage::CChannelSynchSettingsPage()
    : TreeItemSettingsPage(IDD_CHANNEL_SYNCH, QStringLiteral("Synch"))
{
    m_pText = AddText(QStringLiteral("You can either check feed file manually for new content or "
                                     "set the period below to let Lumvio to check it "
                                     "automatically."),
        Units(10, 10, 280, 24), IDC_SYN_TEXT);
    m_pAuto = AddCheck(IDC_SYN_AUTO, QStringLiteral("Check this feed file for &update every "),
        Units(10, 40, 170, 12));
    m_pMinutes = AddDigits(IDC_SYN_MINUTES, Units(182, 39, 40, 14));
    m_pMinutes->setAlignment(Qt::AlignCenter);
    AddText(QStringLiteral("minutes"), Units(226, 41, 60, 10));
    m_pTTL = AddText(QString(), Units(10, 58, 280, 12), IDC_SYN_TTL);
    AddSeparator(Units(10, 76, 280, 1));
    AddText(QStringLiteral("In order to access to this feed file, Lumvio may need to have "
                           "authorization information. Enter required information below."),
        Units(10, 84, 280, 24), IDC_SYN_AUTH_TEXT);
    m_pAuth = AddCheck(
        IDC_SYN_AUTH, QStringLiteral("&Authorization is required"), Units(10, 112, 200, 12));
    QLabel* userLabel = AddText(QStringLiteral("User&name"), Units(24, 132, 60, 10));
    m_pUser = AddEdit(IDC_SYN_USER, Units(90, 130, 140, 14));
    userLabel->setBuddy(m_pUser);
    QLabel* passwordLabel = AddText(QStringLiteral("&Password"), Units(24, 152, 60, 10));
    m_pPassword = AddEdit(IDC_SYN_PASSWORD, Units(90, 150, 140, 14));
    m_pPassword->setEchoMode(QLineEdit::Password);
    passwordLabel->setBuddy(m_pPassword);
}

ChannelItem* CChannelSynchSettingsPage::Channel() const
{
    // The type is tested as well as the class, so a ChannelItem with another tree type is turned
    // away too. Callers must be ready for null.
    if (!m_pCopy || m_pCopy->GetTreeItemType() != TREETYPE_CHANNEL)
        return nullptr;
    return dynamic_cast<ChannelItem*>(m_pCopy);
}

int CChannelSynchSettingsPage::OnInitDialog()
{
    TreeItemSettingsPage::OnInitDialog();
    ChannelItem* copy = Channel();
    if (!copy) {
        // With no channel to edit the page still opens, showing 0 minutes. EnableControls copes
        // with the null itself.
        Exchange([this] {
            m_pMinutes->setText(QStringLiteral("0"));
            EnableControls();
        });
        return 1;
    }
    Exchange([&] {
        const int period = copy->GetSyncCycle();
        m_pAuto->setChecked(period > 0);
        // A period of zero or below means that automatic checking is off. The floor is then shown
        // as a starting value: a stored 60 gives a ticked box and 60, a stored 0 an unticked box
        // and the floor, which OnPrefApply accepts if the user just ticks the box.
        m_pMinutes->setText(QString::number(period > 0 ? period : SYNC_CYCLE_FLOOR_MINUTES));
        const QString user = copy->GetChannelUserName();
        // No separate flag says that a login is needed; a non-empty user name stands for it.
        m_pAuth->setChecked(!user.isEmpty());
        if (!user.isEmpty()) {
            m_pUser->setText(user);
            m_pPassword->setText(copy->GetChannelPassword());
        }
        if (copy->IsResourceItem()) {
            ChannelDescription* description = copy->GetChannelDescription();
            // A channel without a description counts as having no TTL, and the hint label stays
            // empty.
            const int ttl = description ? description->GetFieldInt(CHANNEL_TTL) : 0;
            if (ttl > 0)
                m_pTTL->setText(
                    QStringLiteral("(*) Publisher suggests you to check this feed every %1 "
                                   "minutes (TTL)")
                        .arg(ttl));
        } else {
            m_pText->setText(QStringLiteral(
                "Lumvio can check this opml file periodically for newly added items"));
            m_pAuto->setText(QStringLiteral("Check this opml file for &update every "));
        }
        EnableControls();
    });
    return 1;
}

void CChannelSynchSettingsPage::EnableControls()
{
    ChannelItem* copy = Channel();
    // A channel with this status bit has its whole login part locked, the check box included. Its
    // period can still be edited.
    const bool bloglines = copy && (copy->GetFocusableStatus() & CHANNEL_STATUS_BLOGLINES);
    m_pUser->setEnabled(m_pAuth->isChecked() && !bloglines);
    m_pPassword->setEnabled(m_pAuth->isChecked() && !bloglines);
    m_pAuth->setEnabled(!bloglines);
    m_pMinutes->setEnabled(m_pAuto->isChecked());
}

int CChannelSynchSettingsPage::MinutesFromControls() const
{
    // QString::toInt gives 0 for empty text and for a number too large for an int, so both are
    // refused by the floor test in OnPrefApply.
    return m_pMinutes->text().toInt();
}

void CChannelSynchSettingsPage::OnEdit(int)
{
    Exchange([this] { EnableControls(); });
    ChannelItem* copy = Channel();
    if (!copy)
        return;
    const int period = copy->GetSyncCycle();
    const QString user = copy->GetChannelUserName();
    const bool autoCheck = m_pAuto->isChecked();
    const bool auth = m_pAuth->isChecked();
    // The state is worked out afresh from the copy on each edit, so undoing an edit counts as
    // unchanged again. With a stored period of 60, typing 30 gives true and typing 60 once more
    // gives false. Minutes are compared only while the box is ticked, and the login fields only
    // while authorization is.
    SetChanged(autoCheck != (period > 0) || (autoCheck && MinutesFromControls() != period)
        || (!user.isEmpty() && !auth)
        || (auth
            && (m_pUser->text() != user || m_pPassword->text() != copy->GetChannelPassword())));
}

int CChannelSynchSettingsPage::OnPrefApply()
{
    ChannelItem* copy = Channel();
    if (m_bModified != 1 || !copy)
        return 1;
    const bool autoCheck = m_pAuto->isChecked();
    // An unticked box skips the floor test, whatever number is left in the disabled field.
    const int minutes = autoCheck ? MinutesFromControls() : 0;
    if (autoCheck && minutes < SYNC_CYCLE_FLOOR_MINUTES) {
        Warn(QStringLiteral(
            "Lumvio is not allowed to automatically synchronize less than every 15 minutes."));
        // The refusal comes before the first write, so the copy keeps its old period and login.
        return 0;
    }
    const bool auth = m_pAuth->isChecked();
    // Without authorization both strings are empty, and writing them below removes a login stored
    // earlier.
    const QString user = auth ? m_pUser->text() : QString();
    const QString password = auth ? m_pPassword->text() : QString();
    // Must be worked out before SetChannelAuthentication is handed the new password, as the old
    // one is needed for the comparison.
    const bool passwordChanged = password != copy->GetChannelPassword();
    copy->SetChannelAuthentication(user, password);
    // Switched off is stored as empty text and not as "0"; a period of 30 is stored as "30".
    copy->SetValueStr(TREEITEM_SYNCCYCLE, autoCheck ? QString::number(minutes) : QString(), 1);
    m_bModified = 0;
    // Without this user's key the password is never written in the clear: it is kept in
    // memory only, and the user is told so.
    if (passwordChanged && !user.isEmpty() && !password.isEmpty()
        && SecretBox::Protect(password).isEmpty())
        Warn(QStringLiteral("Lumvio cannot store this password safely on this computer. It "
                            "is used only until Lumvio closes."));
    return 1;
}
