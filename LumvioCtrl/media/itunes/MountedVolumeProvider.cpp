/*
 * Lists the root paths of the mounted volumes Qt reports as both valid and ready.
 */
#include "MountedVolumeProvider.h"

#include <QStorageInfo>

QStringList MountedVolumeProvider::MountedVolumes() const
{
    QStringList aRoots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady())
            aRoots.append(volume.rootPath());
    }
    return aRoots;
}
