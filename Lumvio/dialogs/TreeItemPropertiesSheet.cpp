/*
 * Edits a tree item through a working copy and writes the copy back when the sheet ends. The
 * constructor makes the copy, reserves the item and builds the pages that suit its kind; Run shows
 * the sheet and passes its result to Finish, which copies the values back and has the owning
 * controller update the item. The item, the copy and the pages must all stay alive while the sheet
 * exists, which fixes the order of construction and teardown. The choice of copy class and of
 * pages follows the same tests on the item, so a new kind needs a branch in both.
 */
#include "dialogs/TreeItemPropertiesSheet.h"

#include "controller/MainResourcesCtrl.h"
#include "controls/ControlsConstants.h"
#include "controls/SettingsManager.h"
#include "database/RelationIds.h"
#include "dialogs/CChannelAdvancedSettingsPage.h"
#include "dialogs/CChannelCustomizeSettingsPage.h"
#include "dialogs/CChannelFiltersPage.h"
#include "dialogs/CChannelIPodSettingsPage.h"
#include "dialogs/CChannelSettingsPage.h"
#include "dialogs/CChannelSynchSettingsPage.h"
#include "dialogs/CFolderGeneralSettingsPage.h"
#include "dialogs/CPodcastChannelInfoSettingsPage.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/Preferences.h"
#include "framework/ResourceController.h"
#include "items/BinItem.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "items/OPMLItem.h"
#include "items/PlayListItem.h"
#include "utilities/Utility.h"

namespace {

constexpr int LargeFontsDPI = 120;
// The largest page template, in dialog units.
constexpr int TemplateWidth = 302;
constexpr int TemplateHeight = 260;

// The cast comes first, so an item that is not an OPMLItem is ruled out without asking the
// controller.
bool IsDynamicOPML(TreeItem* item)
{
    return dynamic_cast<OPMLItem*>(item) && MainResourcesCtrl::IsDynamicOPML(item);
}

} // namespace

// Each early return leaves m_pSheet null, which makes IsValid false and turns Run and Finish into
// no-ops.
TreeItemPropertiesSheet::TreeItemPropertiesSheet(Focusable* record, QWidget* parent)
{
    if (!record || !record->IsTreeItemFocusable())
        return;
    m_pItem = dynamic_cast<TreeItem*>(record);
    if (!m_pItem)
        return;
    m_pCopy = MakeWorkingCopy(m_pItem);
    if (!m_pCopy) {
        // The destructor releases whatever m_pItem points to. It is cleared here because the item
        // has not been reserved yet, and a release without a reservation would unbalance the
        // count.
        m_pItem = nullptr;
        return;
    }
    m_pItem->Reserve();
    m_pSheet = std::make_unique<SettingsManager>(parent);
    QSize size = Utility::GetDPI() == LargeFontsDPI ? QSize(590, 540) : QSize(500, 460);
    const DialogUnits units(m_pSheet->font());
    // Takes the larger value in each dimension: if the template measured 450 by 520 pixels in the
    // sheet's font, a base of 500 by 460 would become 500 by 520.
    m_pSheet->SetPageSize(size.expandedTo(QSize(units.X(TemplateWidth), units.Y(TemplateHeight))));
    AddPages();
    QString caption = m_pItem->GetFocusableTitle();
    if (IsDynamicOPML(m_pItem))
        caption += QStringLiteral(" ( Dynamic OPML )");
    m_pSheet->SetManagerCaption(caption);
}

TreeItemPropertiesSheet::~TreeItemPropertiesSheet()
{
    // The sheet lets go of the pages before they go.
    m_pSheet.reset();
    m_aPages.clear();
    // Pages hold a plain pointer to the copy, so it goes after them. The item's reservation is
    // given back last, and only if one was made.
    delete m_pCopy;
    if (m_pItem)
        m_pItem->Release(nullptr);
}

// The caller owns the result. The order of the tests matters: playlists are sorted out first, and
// a dynamic OPML item is caught before the check for an ordinary bin. Null comes back for an item
// that is neither a playlist nor a BinItem.
BinItem* TreeItemPropertiesSheet::MakeWorkingCopy(TreeItem* item)
{
    if (item->GetFocusableRelation() == RELATION_PLAYLIST) {
        auto* copy = new PlayListItem(nullptr, RELATION_PLAYLIST);
        copy->SetBinItem(dynamic_cast<BinItem*>(item), 0, 0);
        return copy;
    }
    auto* bin = dynamic_cast<BinItem*>(item);
    if (!bin)
        return nullptr;
    if (IsDynamicOPML(item)) {
        auto* copy = new OPMLItem(nullptr, RELATION_TREEITEM);
        copy->SetBinItem(bin, 0, 0);
        return copy;
    }
    if (item->GetTreeItemType() == TREETYPE_BIN) {
        auto* copy = new BinItem(nullptr, RELATION_TREEITEM);
        copy->SetBinItem(bin, 0, 0);
        return copy;
    }
    auto* channel = dynamic_cast<ChannelItem*>(item);
    ChannelItem* copy = nullptr;
    // Only a ChannelItem that is also a resource item is copied with its channel values; what
    // remains is edited as an OPMLItem filled from the bin values.
    if (channel && item->IsResourceItem()) {
        copy = new ChannelItem(nullptr, RELATION_TREEITEM);
        copy->SetChannelItem(channel, 0, 0);
    } else {
        copy = new OPMLItem(nullptr, RELATION_TREEITEM);
        copy->SetBinItem(bin, 0, 0);
    }
    if (channel && channel->GetChannelDescription())
        copy->SetChannelDescription(channel->GetChannelDescription());
    return copy;
}

void TreeItemPropertiesSheet::AddPages()
{
    // The context is set before the page joins the sheet, so it is there when the sheet first uses
    // the page. The sheet gets a bare pointer, while m_aPages keeps the ownership.
    auto add = [this](std::unique_ptr<TreeItemSettingsPage> page, TreeItem* item, BinItem* copy) {
        page->SetTreeItemContext(item, copy);
        m_pSheet->AddPage(page.get(), page->GetDialogID());
        m_aPages.push_back(std::move(page));
    };
    TreeItem* item = m_pItem;
    BinItem* copy = m_pCopy;
    if (item->GetFocusableRelation() == RELATION_PLAYLIST) {
        add(std::make_unique<CFolderGeneralSettingsPage>(), item, copy);
        return;
    }
    if (IsDynamicOPML(item)) {
        add(std::make_unique<CFolderGeneralSettingsPage>(), item, copy);
        add(std::make_unique<CChannelSynchSettingsPage>(), item, copy);
        return;
    }
    if (item->GetTreeItemType() == TREETYPE_BIN) {
        add(std::make_unique<CFolderGeneralSettingsPage>(), item, copy);
        const int id = item->GetFocusableID();
        // These three built-in bins show the general page alone; other bins also get the customize
        // and advanced pages.
        if (id != BIN_TRASH && id != BIN_DOWNLOADED_EPISODES && id != BIN_RATED_EPISODES) {
            add(std::make_unique<CChannelCustomizeSettingsPage>(), item, copy);
            add(std::make_unique<CChannelAdvancedSettingsPage>(), item, copy);
        }
        return;
    }
    add(std::make_unique<CChannelSettingsPage>(), item, copy);
    // With no copy given, WriteCopyToItem does nothing for this page. The same holds for the
    // filters page below, which gets a copy but no item.
    add(std::make_unique<CPodcastChannelInfoSettingsPage>(), item, nullptr);
    add(std::make_unique<CChannelSynchSettingsPage>(), item, copy);
    add(std::make_unique<CChannelFiltersPage>(), nullptr, copy);
    add(std::make_unique<CChannelCustomizeSettingsPage>(), item, copy);
    // Read once while the sheet is built, so switching iPod support on or off later does not
    // change an open sheet.
    if (Preferences::GetCurrentPreferencesBoolValue(Setting::IPodSupportActive))
        add(std::make_unique<CChannelIPodSettingsPage>(), item, copy);
    add(std::make_unique<CChannelAdvancedSettingsPage>(), item, copy);
}

int TreeItemPropertiesSheet::Run()
{
    if (!m_pSheet)
        return 0;
    const int result = m_pSheet->DoModal();
    Finish(result);
    return result;
}

void TreeItemPropertiesSheet::Finish(int result)
{
    if (!m_pSheet)
        return;
    // An OK that found no changes stops here as well as a cancel, unless some page was applied
    // earlier.
    if (result != SETTINGS_RESULT_APPLIED && !m_pSheet->m_bPageApplied)
        return;
    // The owner may have dropped the item while the sheet was open (the iPod's playlists
    // are reloaded from the device): the sheet's reservation kept it alive, but its edits
    // would go nowhere.
    if (!IsHeldByOwner(m_pItem))
        return;
    CopyBack(m_pItem, m_pCopy);
    NotifyOwner(m_pItem);
}

// The channel write-back needs both sides to be ChannelItems. If either is not, just the bin
// values are copied, and an item that is not a BinItem stays as it is.
void TreeItemPropertiesSheet::CopyBack(TreeItem* item, BinItem* copy)
{
    auto* channel = dynamic_cast<ChannelItem*>(item);
    auto* channelCopy = dynamic_cast<ChannelItem*>(copy);
    if (channel && channelCopy) {
        channel->SetChannelItem(channelCopy, 0, 0);
        return;
    }
    if (auto* bin = dynamic_cast<BinItem*>(item))
        bin->SetBinItem(copy, 0, 0);
}

int TreeItemPropertiesSheet::GetOwnerID(TreeItem* item)
{
    return item->GetFocusableRelation() == RELATION_PLAYLIST ? RCID_ITUNES : RCID_SUBSCRIPTIONS;
}

bool TreeItemPropertiesSheet::IsHeldByOwner(TreeItem* item)
{
    if (item->IsFocusableDeleted())
        return false;
    const GlobalResourceCtrl::ControllerHold owner(GetOwnerID(item));
    // Without a running owner the values are still written into the item; NotifyOwner then finds
    // no controller and does nothing.
    if (!owner)
        return true;
    // Compares object addresses, not just ids: after a reload a new object may carry the same id,
    // say 12, and the old item is then no longer held. A match by id or by GUID is enough.
    return owner->GetFocusable_wID(item->GetFocusableID()) == item
        || owner->CheckFocusable(item->GetGUID(), 0) == item;
}

void TreeItemPropertiesSheet::NotifyOwner(TreeItem* item)
{
    if (const GlobalResourceCtrl::ControllerHold controller { GetOwnerID(item) })
        controller->UpdateFocusable(item, 1);
}

int RunTreeItemProperties(Focusable* record, QWidget* parent)
{
    // The sheet object lives only for this call; its destructor frees the copy and releases the
    // item before the result reaches the caller.
    TreeItemPropertiesSheet sheet(record, parent);
    return sheet.Run();
}
