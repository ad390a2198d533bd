/*
 * Ties two check boxes to two bits of the item's options field. The boxes are loaded from the
 * working copy, each edit compares the value they would give with the stored one, and applying
 * writes that value into the copy. The other bits of the field pass through untouched.
 */
#include "dialogs/CChannelFiltersPage.h"

#include "database/RelationIds.h"
#include "dialogs/ItemPagesConstants.h"
#include "items/BinItem.h"
#include "items/ItemConstants.h"

#include <QCheckBox>

CChannelFiltersPage::CChannelFiltersPage()
    : TreeItemSettingsPage(IDD_CHANNEL_FILTERS, QStringLiteral("Filters"))
{
    AddText(QStringLiteral("If you want to make sure that post sweeper never touches the posts "
                           "saved inside this bin, you can check the box below."),
        Units(10, 10, 282, 24), IDC_FLT_TEXT_SWEEPER);
    m_pNoSweeper = AddCheck(IDC_FLT_NO_SWEEPER, QStringLiteral("Never run post sweeper inside"),
        Units(10, 38, 282, 12));
    AddSeparator(Units(10, 60, 282, 1), IDC_FLT_SEPARATOR);
    AddText(QStringLiteral("If you just like to see posted episodes but not any other post "
                           "without associated episode, you can make Lumvio filter out those by "
                           "checking the box below."),
        Units(10, 70, 282, 32), IDC_FLT_TEXT_EXCLUDE);
    m_pExcludeTextOnly = AddCheck(IDC_FLT_EXCLUDE_TEXT_ONLY,
        QStringLiteral("Exclude all posts with text-only content"), Units(10, 106, 282, 12));
}

int CChannelFiltersPage::OnInitDialog()
{
    TreeItemSettingsPage::OnInitDialog();
    const int bits = OptionBits(m_pCopy);
    Exchange([&] {
        m_pNoSweeper->setChecked(bits & OPTION_NO_SWEEPER);
        m_pExcludeTextOnly->setChecked(bits & OPTION_EXCLUDE_TEXT_ONLY);
    });
    return 1;
}

int CChannelFiltersPage::BitsFromControls() const
{
    // Returns the whole field, not just the two bits, so the result can be stored as it is. With
    // both boxes unticked, the two bits are cleared and the rest stays.
    int bits = OptionBits(m_pCopy) & ~(OPTION_NO_SWEEPER | OPTION_EXCLUDE_TEXT_ONLY);
    if (m_pNoSweeper->isChecked())
        bits |= OPTION_NO_SWEEPER;
    if (m_pExcludeTextOnly->isChecked())
        bits |= OPTION_EXCLUDE_TEXT_ONLY;
    return bits;
}

void CChannelFiltersPage::OnEdit(int)
{
    // The other bits are equal on both sides, so only the two boxes can make a difference, and
    // ticking a box back clears the changed state.
    if (m_pCopy)
        SetChanged(BitsFromControls() != OptionBits(m_pCopy));
}

int CChannelFiltersPage::OnPrefApply()
{
    // With no edit pending there is nothing to write, and 1 lets the sheet go on.
    if (m_bModified != 1 || !m_pCopy)
        return 1;
    m_pCopy->SetValueInt(TREEITEM_OPTIONS, BitsFromControls(), 1);
    m_bModified = 0;
    return 1;
}
