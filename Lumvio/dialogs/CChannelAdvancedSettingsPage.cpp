/*
 * Lets the user edit a feed's tag rules on a working copy and apply them to files already
 * downloaded. The rules dialog changes the copy, OnPrefApply writes the copy back, and only then
 * may the command that re-tags episodes be offered. That command can also be sent at once from its
 * own button, without applying the page.
 */
#include "dialogs/CChannelAdvancedSettingsPage.h"

#include "controller/ControllerCommands.h"
#include "controls/SettingsManager.h"
#include "database/RelationIds.h"
#include "dialogs/CID3OverwriteRulesDlg.h"
#include "dialogs/ItemPagesConstants.h"
#include "dialogs/SettingsPageCalls.h"
#include "items/BinItem.h"
#include "platform/MessageBox.h"

CChannelAdvancedSettingsPage::CChannelAdvancedSettingsPage()
    : TreeItemSettingsPage(IDD_CHANNEL_ADVANCED, QStringLiteral("Advanced"))
{
    AddText(QStringLiteral("Lumvio can automatically overwrite ID3 tags of downloaded MP3 file. "
                           "This automated refinement helps you identify that file better while "
                           "listening to it with your portable media player"),
        Units(10, 10, 280, 34));
    AddButton(
        IDC_ADV_CUSTOMIZE, QStringLiteral("&Customize Overwrite Rules"), Units(10, 50, 130, 14));
    AddButton(IDC_ADV_APPLY_RULES, QStringLiteral("&Apply Rules on Downloaded Files"),
        Units(150, 50, 140, 14));
    AddSeparator(Units(10, 74, 280, 1));
}

void CChannelAdvancedSettingsPage::OnEdit(int controlID)
{
    if (controlID == IDC_ADV_CUSTOMIZE)
        EditRules();
    else if (controlID == IDC_ADV_APPLY_RULES)
        OfferToApplyRules();
}

void CChannelAdvancedSettingsPage::EditRules()
{
    if (!m_pCopy)
        return;
    // Taken before the dialog gets the copy, because the dialog edits that same object and the old
    // text is needed for the comparison.
    const QString before = m_pCopy->GetFieldString(TREEITEM_MP3RULES, 0);
    CID3OverwriteRulesDlg dialog(this);
    dialog.SetItem(m_pCopy);
    if (dialog.DoModal() != QDialog::Accepted)
        return;
    if (m_pCopy->GetFieldString(TREEITEM_MP3RULES, 0) != before) {
        m_bRulesChanged = dialog.IsChanged();
        m_bModified = 1;
    }
    // Passing the flag rather than true or false keeps an earlier unapplied change marked when
    // this visit to the dialog altered nothing.
    SetChanged(m_bModified == 1);
}

void CChannelAdvancedSettingsPage::OfferToApplyRules()
{
    const int answer = LumMessageBox(
        QStringLiteral("Would you like Lumvio to overwrite tags of existing downloaded episodes?"),
        QStringLiteral("Lumvio"), MB_YESNO | MB_ICONQUESTION);
    if (answer == IDYES)
        SettingsPageCalls::Get()->SendRecordCommand(
            CMD_SUBS_APPLY_TAG_RULES, m_pItem, QString(), m_pSettingsManager);
}

int CChannelAdvancedSettingsPage::OnPrefApply()
{
    if (m_bModified != 1)
        return 1;
    m_bModified = 0;
    // Must come before the offer below: the command is sent for m_pItem, which has to hold the new
    // rules by then.
    WriteCopyToItem(false);
    if (m_bRulesChanged) {
        // Cleared before asking, so either answer settles the matter and the next apply does not
        // ask again.
        m_bRulesChanged = 0;
        OfferToApplyRules();
    }
    return 1;
}
