#pragma once

// What the player needs of the volume bar; called from the engine's, the instances' and
// the GUI thread, so an implementation posts its drawing to its own window.
class IVolumeSeeker {
public:
    virtual ~IVolumeSeeker() = default;
    // Redraws the bar for a volume of 0-100 and the mute flag.
    virtual void ShowVolume(int volume, int muted) = 0;
};
