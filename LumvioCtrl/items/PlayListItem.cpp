/*
 * Shows a playlist as a bin node with a fixed place and type in the tree, while its title, image
 * and usable commands come from the playlist's own fields.
 */
#include "items/PlayListItem.h"

#include "controller/CLumvioMenu.h"
#include "controller/ControllerCommands.h"
#include "database/RelationIds.h"
#include "items/ItemConstants.h"

PlayListItem::PlayListItem(ResourceController* origin, int relation)
    : BinItem(origin, relation)
{
}

PlayListItem::~PlayListItem() = default;

int PlayListItem::GetFocusableImage()
{
    // Either field alone gives the locked image, whereas the menu below looks only at
    // PLAYLIST_SMART.
    return GetFieldBool(PLAYLIST_SMART) || GetFieldBool(PLAYLIST_FIELD8) ? TREEIMAGE_LOCKED_PLAYLIST
                                                                         : TREEIMAGE_PLAYLIST;
}

int PlayListItem::IsTreeItemFocusable()
{
    return 1;
}

int PlayListItem::GetParentFocusableID()
{
    return BIN_MY_IPOD;
}

QString PlayListItem::GetFocusableTitle()
{
    return GetFieldString(PLAYLIST_TITLE, 0);
}

int PlayListItem::GetTreeItemType()
{
    return TREETYPE_BIN;
}

int PlayListItem::IsResourceItem()
{
    return 0;
}

// A smart playlist greys Delete Playlist and Properties, and a nonzero last greys Open and
// Properties. New Playlist is usable in every case.
void PlayListItem::BuildContextMenu(CLumvioMenu* menu, int last)
{
    const bool smart = GetFieldBool(PLAYLIST_SMART) != 0;
    menu->AppendItem(CMD_FRAME_OPEN_NODE, QStringLiteral("Open"), last != 0);
    menu->AppendSeparator();
    menu->AppendItem(CMD_DLG_NEW_PLAYLIST, QStringLiteral("New Playlist"));
    menu->AppendItem(CMD_ITUNES_DELETE_PLAYLISTS, QStringLiteral("Delete Playlist"), smart);
    menu->AppendSeparator();
    menu->AppendItem(CMD_DLG_PROPERTIES, QStringLiteral("Properties      "), last != 0 || smart);
}
