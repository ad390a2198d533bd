#pragma once

#include "LumvioCtrlExport.h"

#include <QStringList>

// The root folders of the mounted volumes, in the system's order, where the iPod layer
// looks for a device. Tests put a provider of their own folders in its place
// (ITunesFactory::SetVolumeProvider).
class LUMVIOCTRL_EXPORT MountedVolumeProvider {
public:
    virtual ~MountedVolumeProvider() = default;

    virtual QStringList MountedVolumes() const;
};
