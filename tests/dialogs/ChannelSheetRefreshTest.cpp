#include "ItemPagesTestSupport.h"

#include "dialogs/CChannelSettingsPage.h"
#include "items/ItemConstants.h"

namespace {

using ChannelSheetRefresh = ItemPagesTest;

// A refresh that begins while the user edits the channel's properties is still under way
// after OK, and its end is not undone by a sheet opened while it ran.
TEST_F(ChannelSheetRefresh, RefreshBegunOrEndedWhileOpen_OKLeavesItsStateAlone)
{
    ChannelItem* channel = AddChannelItem(QStringLiteral("http://127.0.0.1/sheet.xml"));
    CompleteFeedRequests();
    ASSERT_EQ(channel->IsUpdateUnderWay(), 0);

    Open(channel);
    ASSERT_EQ(m_pController->SyncFeed(channel), 1);
    ASSERT_EQ(channel->IsUpdateUnderWay(), 1);
    Type(Page<CChannelSettingsPage>(), IDC_GEN_CAPTION, QStringLiteral("Edited while refreshing"));
    EXPECT_EQ(OK(), SETTINGS_RESULT_APPLIED);
    EXPECT_EQ(channel->GetTreeItemCaption(), QStringLiteral("Edited while refreshing"));
    EXPECT_EQ(channel->IsUpdateUnderWay(), 1) << "the refresh under way was marked ended";

    // Opened while it runs, closed after it ended.
    Open(channel);
    CompleteFeedRequests();
    ASSERT_EQ(channel->IsUpdateUnderWay(), 0);
    Type(Page<CChannelSettingsPage>(), IDC_GEN_CAPTION, QStringLiteral("Edited after"));
    EXPECT_EQ(OK(), SETTINGS_RESULT_APPLIED);
    EXPECT_EQ(channel->IsUpdateUnderWay(), 0) << "the ended refresh was marked under way again";
    EXPECT_EQ(m_pController->SyncFeed(channel), 1);
    EXPECT_EQ(channel->IsUpdateUnderWay(), 1);
    CompleteFeedRequests();
}

} // namespace
