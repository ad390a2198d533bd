#pragma once

#include "LumvioCtrlExport.h"
#include "items/BinItem.h"

// The tree node of one playlist of the music library, under the "My iPod" bin (record
// kind 52). The iTunes controller makes, fills and deletes these nodes and never saves
// them; the node's store holds the playlist's tracks in memory.
class LUMVIOCTRL_EXPORT PlayListItem : public BinItem {
public:
    PlayListItem(ResourceController* origin, int relation);
    ~PlayListItem() override;

    // 19 for a smart or flagged playlist, else 17.
    int GetFocusableImage() override;
    int IsTreeItemFocusable() override;
    // Always the "My iPod" bin.
    int GetParentFocusableID() override;
    QString GetFocusableTitle() override;
    // The type of a plain bin, whatever field 5 holds.
    int GetTreeItemType() override;
    int IsResourceItem() override;
    void BuildContextMenu(CLumvioMenu* menu, int last) override;
};
