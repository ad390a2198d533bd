/*
 * Edits a feed's caption and address on the working copy and opens its directory listing. OnEdit
 * compares both fields with the copy. OnPrefApply checks a changed address first, then updates the
 * copy and writes it to the item. Showing the listing first runs the settings sheet's own OK, so
 * pending edits on the sheet are dealt with before the command is sent.
 */
#include "dialogs/CChannelSettingsPage.h"

#include "controller/MainResourcesCtrl.h"
#include "controller/MakerService.h"
#include "controller/MonitoredAddress.h"
#include "controls/SettingsManager.h"
#include "database/RelationIds.h"
#include "dialogs/ItemPagesConstants.h"
#include "dialogs/SettingsPageCalls.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CChannelSettingsPage::CChannelSettingsPage()
    : TreeItemSettingsPage(IDD_CHANNEL_GENERAL, QStringLiteral("General"))
{
    m_pCaptionLabel
        = AddText(QStringLiteral("&Caption :"), Units(10, 12, 280, 10), IDC_GEN_CAPTION_LABEL);
    m_pCaption = AddEdit(IDC_GEN_CAPTION, Units(10, 24, 280, 14));
    m_pCaptionLabel->setBuddy(m_pCaption);
    m_pAddressLabel = AddText(
        QStringLiteral("&Feed File Address :"), Units(10, 46, 280, 10), IDC_GEN_ADDRESS_LABEL);
    m_pAddress = AddEdit(IDC_GEN_ADDRESS, Units(10, 58, 280, 14));
    m_pAddressLabel->setBuddy(m_pAddress);
    AddSeparator(Units(10, 84, 280, 1));
    const MakerService service;
    m_pDirectoryText = AddText(
        QStringLiteral("You can see how this podcast is listed at %1 and what other listeners "
                       "think of it.")
            .arg(service.GetDirectoryServiceName()),
        Units(10, 94, 280, 20));
    m_pDirectory = AddButton(
        IDC_GEN_DIRECTORY, QStringLiteral("&Show Directory Listing"), Units(10, 118, 110, 14));
    // Without a directory service there is no listing to show.
    if (!service.IsDirectoryAvailable()) {
        m_pDirectoryText->hide();
        m_pDirectory->hide();
    }
}

// Tests the class as well as the type number, because the other methods rely on this result to
// static_cast the copy to ChannelItem. It is also false when there is no copy.
bool CChannelSettingsPage::IsFeed() const
{
    return m_pCopy && m_pCopy->GetTreeItemType() == TREETYPE_CHANNEL
        && dynamic_cast<ChannelItem*>(m_pCopy);
}

int CChannelSettingsPage::OnInitDialog()
{
    TreeItemSettingsPage::OnInitDialog();
    if (!IsFeed())
        return 1;
    auto* copy = static_cast<ChannelItem*>(m_pCopy);
    Exchange([&] {
        m_pCaption->setText(copy->GetFocusableTitle());
        m_pAddress->setText(copy->GetChannelFeedAddress());
        // An item that is not a resource item is labelled as an OPML list, but uses the same two
        // fields.
        if (!copy->IsResourceItem()) {
            m_pCaptionLabel->setText(QStringLiteral("OPML &Title"));
            m_pAddressLabel->setText(QStringLiteral("OPML &Address"));
        }
    });
    return 1;
}

void CChannelSettingsPage::OnEdit(int controlID)
{
    if (controlID == IDC_GEN_DIRECTORY) {
        ShowDirectoryListing();
        return;
    }
    if (!IsFeed())
        return;
    auto* copy = static_cast<ChannelItem*>(m_pCopy);
    SetChanged(m_pCaption->text() != copy->GetFocusableTitle()
        || m_pAddress->text() != copy->GetChannelFeedAddress());
}

int CChannelSettingsPage::OnPrefApply()
{
    if (m_bModified != 1 || !IsFeed())
        return 1;
    auto* copy = static_cast<ChannelItem*>(m_pCopy);
    // A local string, because the check below takes its address and may rewrite it.
    QString address = m_pAddress->text();
    const bool addressChanged = address != copy->GetChannelFeedAddress();
    if (addressChanged) {
        // The address goes through the rules of a new subscription: a "www." address
        // gets its scheme, and what could never be monitored is refused.
        if (!CheckAddressToMonitor(&address))
            return 0;
        ChannelItem* existing = MainResourcesCtrl::DoesPodcastExist(address);
        // Finding the item being edited is no conflict, for instance when the corrected address
        // turns out to be the one it already has.
        if (existing && existing != m_pItem) {
            Warn(QStringLiteral("There is already existing feed with given address!"));
            return 0;
        }
    }
    // Both refusals are behind this point, so a rejected address leaves the caption in the copy
    // unchanged too.
    copy->SetValueStr(TREEITEM_CAPTION, m_pCaption->text(), 1);
    if (addressChanged) {
        copy->SetChannelFeedAddress(address);
        // Shows the address as corrected. If the field kept the typed form, the next edit would
        // compare it with the copy and report a change.
        Exchange([&] { m_pAddress->setText(address); });
    }
    m_bModified = 0;
    WriteCopyToItem(true);
    return 1;
}

void CChannelSettingsPage::ShowDirectoryListing()
{
    if (!m_pSettingsManager)
        return;
    m_pSettingsManager->OnPrefOK();
    // A page that refused keeps the sheet open, and the listing waits.
    if (m_pSettingsManager->result() == 0)
        return;
    // Sent for m_pItem, the item itself, which is why the sheet had to be applied first.
    SettingsPageCalls::Get()->SendRecordCommand(
        CMD_FRAME_DIRECTORY_LISTING, m_pItem, QString(), m_pSettingsManager);
}
