#pragma once

#include "LumvioCtrlExport.h"
#include "framework/Focusable.h"

class ABrixDB;
class CLumvioMenu;

// One outline of a dynamic OPML list (record kind 51): a feed the list names, which the
// user can subscribe to, mark read or unread, or delete like a post.
class LUMVIOCTRL_EXPORT OutlineItem : public Focusable {
public:
    explicit OutlineItem(ABrixDB* database = nullptr);
    ~OutlineItem() override;

    // Nothing to open: 1.
    int OpenFocusable() override;
    // The context menu at the point; 0 when the panel has no window.
    int OpenFocusableProperties(QPoint point, IIPanel* panel, int flag, int ignored) override;
    int GetFocusableImage() override;
    int IsPostFocusable() override;
    QString GetFocusableTitle() override;
    Focusable* CreateCopyFocusable(int full) override;

    void BuildContextMenu(CLumvioMenu* menu);
};
