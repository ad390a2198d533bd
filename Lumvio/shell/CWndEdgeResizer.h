#pragma once

#include <QPoint>
#include <QRect>
#include <array>

class QWidget;

// Resizes a window without a system frame by its edges and corners. Not a window: its
// owner forwards its own pointer events (client coordinates) and lets it claim them. It
// resizes the owner's top-level window when the owner is a child, else the owner itself.
// The drag rides on the press's implicit pointer grab, so it never grabs the pointer.
class CWndEdgeResizer {
public:
    // The zones, in the order a press tests them.
    enum Zone : int {
        ZoneTop,
        ZoneLeft,
        ZoneRight,
        ZoneBottom,
        ZoneTopLeft,
        ZoneTopRight,
        ZoneBottomLeft,
        ZoneBottomRight,
        ZoneCount,
        ZoneNone = -1,
    };
    static constexpr int ZoneThickness = 4;
    static constexpr int DefaultMinimum = 100;

    // Sets the eight zones for a client area of this size (the owner's resize).
    void LayoutZones(int width, int height);

    // 1 when the press is claimed: it lies in a zone (a locked one starts no drag).
    int OnLButtonDown(int x, int y, QWidget* owner);
    // 1 when a drag ended.
    int OnLButtonUp(int x, int y, QWidget* owner);
    // 1 when the move is claimed; the owner then leaves the cursor alone.
    int OnMouseMove(int x, int y, QWidget* owner);

    // Starts a drag of the bottom-right corner from a point in screen coordinates (the
    // owner's own grip).
    void ArmBottomRight(QPoint screenPoint);
    bool IsDragging() const { return m_nDragZone != ZoneNone; }
    int GetDragZone() const { return m_nDragZone; }

    void LockTop(bool locked) { m_bTopLocked = locked; }
    void LockTopLeft(bool locked) { m_bTopLeftLocked = locked; }
    void LockTopRight(bool locked) { m_bTopRightLocked = locked; }
    void SetUseParentFrame(bool use) { m_bUseParentFrame = use; }
    void SetMinimumSize(int width, int height)
    {
        m_nMinWidth = width;
        m_nMinHeight = height;
    }
    // The zone under a client point, locked zones left out; ZoneNone when none.
    int ZoneAt(int x, int y) const;

private:
    bool IsLocked(int zone) const;
    // The zone under the point including locked ones, for the claim of a press.
    bool IsInAnyZone(int x, int y) const;
    QWidget* Target(QWidget* owner) const;
    void SetZoneCursor(int zone, QWidget* owner) const;

    std::array<QRect, ZoneCount> m_aZones {};
    int m_nDragZone = ZoneNone;
    bool m_bTopLocked = false;
    bool m_bTopLeftLocked = false;
    bool m_bTopRightLocked = false;
    bool m_bUseParentFrame = true;
    QPoint m_ptLast;
    int m_nMinHeight = DefaultMinimum;
    int m_nMinWidth = DefaultMinimum;
};
