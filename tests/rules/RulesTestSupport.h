#pragma once

#include "controller/ControllerTestSupport.h"
#include "items/ChannelItem.h"

// A channel of that feed address at the root of the running controller's tree.
inline ChannelItem* AddChannel(MainResourcesCtrl* controller, const QString& address)
{
    auto* channel = new ChannelItem(nullptr, RELATION_TREEITEM);
    channel->SetChannelFeedAddress(address);
    channel->SetParentFocusableID(-1);
    EXPECT_EQ(controller->AddTreeItem(channel), 1);
    return channel;
}
