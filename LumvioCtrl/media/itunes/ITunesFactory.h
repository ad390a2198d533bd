#pragma once

#include "LumvioCtrlExport.h"

#include <functional>
#include <memory>

class IiTunes;
class MountedVolumeProvider;

// Where the iTunes controller gets its application: by default the first mounted iPod whose
// database reads (GpodITunes), or null when there is none. Tests replace the creator (with
// a MemoryITunes, say) or only the volume provider the default looks through.
class LUMVIOCTRL_EXPORT ITunesFactory {
public:
    using Creator = std::function<std::shared_ptr<IiTunes>()>;

    // The application, or null; made on the calling thread, which then owns it.
    static std::shared_ptr<IiTunes> CreateITunes();

    // An empty creator brings the default back.
    static void SetCreator(Creator creator);
    // A null provider brings the system's mounted volumes back.
    static void SetVolumeProvider(std::shared_ptr<MountedVolumeProvider> pProvider);
    static std::shared_ptr<MountedVolumeProvider> VolumeProvider();
};
