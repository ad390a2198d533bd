/*
 * Gives a track record its title and its context menu, both drawn from the record's own fields.
 */
#include "ITunesTrackItem.h"

#include "controller/CLumvioMenu.h"
#include "controller/ControllerCommands.h"
#include "database/RelationIds.h"

ITunesTrackItem::ITunesTrackItem(ABrixDB* database)
    : Focusable(RELATION_ITUNESTRACK, database)
{
}

ITunesTrackItem::~ITunesTrackItem() = default;

QString ITunesTrackItem::GetFocusableTitle()
{
    return GetFieldString(ITUNESTRACK_TITLE, 0);
}

int ITunesTrackItem::OpenFocusableProperties(QPoint point, IIPanel* panel, int, int)
{
    // A smart playlist fills itself: its tracks are neither edited nor taken out by hand.
    const bool smart = GetFieldBool(ITUNESTRACK_SMART) != 0;
    // The menu is filled by a callback that captures the flag by value, so it needs neither this
    // item nor its fields. The three commands are therefore always greyed or enabled together.
    return CLumvioMenu::ShowForPanel(panel, point,
        CLumvioMenu::TPM_LEFTBUTTON | CLumvioMenu::TPM_LEFTALIGN, [smart](CLumvioMenu* menu) {
            menu->AppendItem(CMD_SUBS_EDIT_ITUNES_TRACK, QStringLiteral("Edit"), smart);
            menu->AppendItem(
                CMD_ITUNES_RESET_PLAY_COUNT, QStringLiteral("Reset Play Count"), smart);
            menu->AppendSeparator();
            menu->AppendItem(CMD_ITUNES_DELETE_TRACKS, QStringLiteral("Delete"), smart);
        });
}
