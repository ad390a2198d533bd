#pragma once

#include "LumvioCtrlExport.h"
#include "framework/Focusable.h"

class ABrixDB;

// One track of a mirrored playlist (record kind 53), kept in memory by the playlist node's
// store and never saved; its GUID is the track's id in the library.
class LUMVIOCTRL_EXPORT ITunesTrackItem : public Focusable {
public:
    explicit ITunesTrackItem(ABrixDB* database = nullptr);
    ~ITunesTrackItem() override;

    // The track menu: "Edit", "Reset Play Count", "Delete"; greyed for a smart
    // playlist's track. 0 when the panel has no window.
    int OpenFocusableProperties(QPoint point, IIPanel* panel, int flag, int ignored) override;
    QString GetFocusableTitle() override;
};
