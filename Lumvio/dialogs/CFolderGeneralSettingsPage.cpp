/*
 * Edits one text, the item's caption or a playlist's name, against the working copy m_pCopy held
 * by the page. OnInitDialog fills the field from the copy, OnEdit compares the two, and
 * OnPrefApply writes the field into the copy and then calls WriteCopyToItem. Without a copy, the
 * three do nothing of their own.
 */
#include "dialogs/CFolderGeneralSettingsPage.h"

#include "database/RelationIds.h"
#include "dialogs/ItemPagesConstants.h"
#include "items/BinItem.h"

#include <QLabel>
#include <QLineEdit>

namespace {

// A playlist keeps its name in field 4.
constexpr int PLAYLIST_NAME_FIELD = 4;

} // namespace

CFolderGeneralSettingsPage::CFolderGeneralSettingsPage()
    : TreeItemSettingsPage(IDD_FOLDER_GENERAL, QStringLiteral("General"))
{
    m_pLabel
        = AddText(QStringLiteral("&Caption :"), Units(10, 12, 280, 10), IDC_FOLDER_CAPTION_LABEL);
    m_pCaption = AddEdit(IDC_FOLDER_CAPTION, Units(10, 24, 280, 14));
    m_pLabel->setBuddy(m_pCaption);
}

int CFolderGeneralSettingsPage::OnInitDialog()
{
    TreeItemSettingsPage::OnInitDialog();
    if (!m_pCopy)
        return 1;
    Exchange([this] {
        m_pCaption->setText(m_pCopy->GetFocusableTitle());
        if (m_pCopy->GetFocusableRelation() == RELATION_PLAYLIST)
            m_pLabel->setText(QStringLiteral("Playlist &Name:"));
    });
    return 1;
}

void CFolderGeneralSettingsPage::OnEdit(int)
{
    // Compared with the copy on every edit, so typing the old caption back reports the page as
    // unchanged again.
    if (m_pCopy)
        SetChanged(m_pCaption->text() != m_pCopy->GetFocusableTitle());
}

int CFolderGeneralSettingsPage::OnPrefApply()
{
    if (m_bModified != 1 || !m_pCopy)
        return 1;
    const int field = m_pCopy->GetFocusableRelation() == RELATION_PLAYLIST ? PLAYLIST_NAME_FIELD
                                                                           : TREEITEM_CAPTION;
    // The copy must hold the new text before WriteCopyToItem runs.
    m_pCopy->SetValueStr(field, m_pCaption->text(), 1);
    WriteCopyToItem(true);
    m_bModified = 0;
    return 1;
}
