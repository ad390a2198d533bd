/*
 * Represents one feed named by an OPML list as a post-like record, titled by its text field and
 * shown with a fixed image. Its menu offers to subscribe, mark or delete, and sends those as
 * commands instead of acting here.
 */
#include "items/OutlineItem.h"

#include "controller/CLumvioMenu.h"
#include "controller/ControllerCommands.h"
#include "database/RelationIds.h"
#include "framework/FrameworkConstants.h"
#include "items/ItemConstants.h"

OutlineItem::OutlineItem(ABrixDB* database)
    : Focusable(RELATION_OUTLINE, database)
{
}

OutlineItem::~OutlineItem() = default;

int OutlineItem::OpenFocusable()
{
    return 1;
}

int OutlineItem::GetFocusableImage()
{
    return LISTIMAGE_OUTLINE;
}

int OutlineItem::IsPostFocusable()
{
    return 1;
}

QString OutlineItem::GetFocusableTitle()
{
    return GetFieldString(OUTLINE_TEXT, 0);
}

Focusable* OutlineItem::CreateCopyFocusable(int full)
{
    // The copy starts without a database and belongs to the caller.
    auto* copy = new OutlineItem(nullptr);
    copy->CopyFocusable(this, full);
    return copy;
}

// The menu is filled through the callback, which uses this record, so the record must outlive the
// call.
int OutlineItem::OpenFocusableProperties(QPoint point, IIPanel* panel, int, int)
{
    return CLumvioMenu::ShowForPanel(panel, point,
        CLumvioMenu::TPM_LEFTBUTTON | CLumvioMenu::TPM_RIGHTALIGN,
        [this](CLumvioMenu* menu) { BuildContextMenu(menu); });
}

void OutlineItem::BuildContextMenu(CLumvioMenu* menu)
{
    menu->AppendItem(CMD_SUBS_SUBSCRIBE_OUTLINE, QStringLiteral("Subscribe"));
    menu->AppendSeparator();
    // Only the opposite of the current state is offered.
    if (GetFocusableStatus() & FOCUSABLE_STATUS_READ)
        menu->AppendItem(CMD_SUBS_MARK_UNREAD, QStringLiteral("Mark as UnRead"));
    else
        menu->AppendItem(CMD_SUBS_MARK_READ, QStringLiteral("Mark as Read"));
    menu->AppendItem(CMD_SUBS_DELETE_RECORDS, QStringLiteral("Delete"));
}
