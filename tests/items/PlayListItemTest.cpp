/*
 * Checks how a playlist node sits in the subscription tree and how its fields steer image and
 * menu. The first test fills one node and loads its store with the tree controller; the second
 * builds a fresh node for each row of a table. No node here has a parent pointer, so the place
 * under the iPod bin comes from the item itself.
 */
#include "ItemsTestSupport.h"

#include "database/RelationIds.h"
#include "framework/FrameworkConstants.h"
#include "items/ItemConstants.h"
#include "items/PlayListItem.h"
#include "posts/PostCtrl.h"

using PlayLists = ItemsTest;

TEST_F(PlayLists, NodeUnderMyIPod_AlwaysAPlainBin_TracksInMemory)
{
    RecordingController* tree = AddController(RCID_SUBSCRIPTIONS);
    PlayListItem playlist(nullptr, RELATION_PLAYLIST);
    playlist.SetGUID(QStringLiteral("R23_G3"));
    playlist.SetValueStr(PLAYLIST_TITLE, QStringLiteral("Commute"), 1);
    playlist.SetValueInt(PLAYLIST_PLAYLISTID, 2, 1);
    EXPECT_EQ(playlist.GetParentFocusableID(), BIN_MY_IPOD);
    EXPECT_EQ(playlist.GetTreeItemType(), TREETYPE_BIN);
    EXPECT_EQ(playlist.GetFieldInt(PLAYLIST_PLAYLISTID), 2) << "the library id is kept";
    EXPECT_EQ(playlist.GetFocusableTitle(), "Commute");
    EXPECT_EQ(playlist.IsTreeItemFocusable(), 1);
    EXPECT_EQ(playlist.IsResourceItem(), 0);

    PostCtrl* store = playlist.GetPostCtrl(0);
    // The store is fetched before Load, and the same pointer is checked afterwards: it must have
    // no database and only list its records.
    playlist.Load(tree);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->m_bHasDatabase, 0);
    EXPECT_EQ(store->m_bListOnly, 1);
}

TEST_F(PlayLists, ImageAndMenu_BySmartAndFlagFields)
{
    // Smart or the flag alone gives image 19, but only smart greys Delete. The last argument greys
    // Open and Properties for both kinds; a smart list has Properties grey in any case.
    const struct {
        const char* name;
        bool smart;
        bool flag;
        int last;
        int image;
        QStringList rows;
    } cases[] = {
        { "plain", false, false, 0, 17,
            { "Open|29834", "-", "New Playlist|29223", "Delete Playlist|29991", "-",
                "Properties      |29209" } },
        { "flag only", false, true, 0, 19,
            { "Open|29834", "-", "New Playlist|29223", "Delete Playlist|29991", "-",
                "Properties      |29209" } },
        { "smart", true, false, 0, 19,
            { "Open|29834", "-", "New Playlist|29223", "Delete Playlist|29991 (grey)", "-",
                "Properties      |29209 (grey)" } },
        { "smart, last set", true, false, 1, 19,
            { "Open|29834 (grey)", "-", "New Playlist|29223", "Delete Playlist|29991 (grey)", "-",
                "Properties      |29209 (grey)" } },
        { "plain, last set", false, false, 1, 17,
            { "Open|29834 (grey)", "-", "New Playlist|29223", "Delete Playlist|29991", "-",
                "Properties      |29209 (grey)" } },
    };
    for (const auto& c : cases) {
        // A new item per row, so no field is carried over from the row before.
        PlayListItem playlist(nullptr, RELATION_PLAYLIST);
        playlist.SetValueBOOL(PLAYLIST_SMART, c.smart, 1);
        playlist.SetValueBOOL(PLAYLIST_FIELD8, c.flag, 1);
        EXPECT_EQ(playlist.GetFocusableImage(), c.image) << c.name;
        CLumvioMenu menu;
        playlist.BuildContextMenu(&menu, c.last);
        EXPECT_EQ(MenuRows(&menu), c.rows) << c.name;
    }
}
