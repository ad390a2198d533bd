#pragma once

// What the player needs of the position bar; called from the engine's, the instances'
// and the GUI thread, so an implementation posts its drawing to its own window.
class IPositionSeeker {
public:
    virtual ~IPositionSeeker() = default;
    virtual void RestartInfoRotation() = 0;
    // Position in percent of the duration.
    virtual void SetPosition(double percent) = 0;
    virtual void SetSeekEnabled(int enabled) = 0;
};
