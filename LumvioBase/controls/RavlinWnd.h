#pragma once

#include "LumvioBaseExport.h"
#include "controls/ControlsConstants.h"

#include <QList>
#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <QRecursiveMutex>
#include <QRegion>
#include <QSize>

class QPainter;

// One point of the contour that RavlinWnd::DrawFrame walks: a bundle of border lines may
// start here (toward the next point) and a corner pattern may sit here.
struct LUMVIOBASE_EXPORT __DrawingPoint {
    int x = 0;
    int y = 0;
    int nBorderIndex = -1;
    int nBorderType = 0;
    int nCornerIndex = -1;
};

// The outline and frame of a window without a standard frame. The window defines its
// frame points once (usually its four corners, each with a bevel of 0, 3 or 4 pixels)
// and asks UpdateWndRegion for the region of its new client rectangle on every size
// change, sets it as its mask and detaches it. It can also paint a frame of coloured
// border lines and corner pixel patterns. GUI thread; the lock guards the region and the
// records against the destructor.
class LUMVIOBASE_EXPORT RavlinWnd {
public:
    enum CornerType : int { TopLeft = 1, TopRight = 2, BottomLeft = 3, BottomRight = 4 };
    enum BorderType : int { Downward = 1, Rightward = 2, Upward = 3, Leftward = 4 };

    struct FramePoint {
        int nOffsetX = 0;
        int nOffsetY = 0;
        CornerType nBevelCorner = TopLeft;
        CornerType nAnchorCorner = TopLeft;
        int nBevelSize = 0;
    };
    // Columns of colours, each as long as the corner is high.
    struct Corner {
        QList<QList<COLORREF>> aPattern;
        int nWidth = 0;
        int nHeight = 0;
        int nCornerType = TopLeft;
    };
    // One colour per line of the bundle.
    struct Border {
        QList<COLORREF> aColors;
        int nWidth = 0;
    };

    RavlinWnd();
    ~RavlinWnd();
    RavlinWnd(const RavlinWnd&) = delete;
    RavlinWnd& operator=(const RavlinWnd&) = delete;

    void DefineFramePoints(QPoint offset, CornerType anchor, CornerType bevelCorner, int bevelSize);
    void ResetFramePoints();
    // The region of the outline over the rectangle, or null when it equals the region
    // held (while the caller has not detached it) or the painter is closing.
    QRegion* UpdateWndRegion(QRect rect, int reversed);
    // Hands the region over: the next update starts from a fresh one and so returns one.
    QRegion DetachRegion();
    void GetWndRegion(QRegion* region, const QRect& rect, int reversed);
    // The outline's polygon over the rectangle, any number of points.
    QPolygon BuildFramePolygon(const QRect& rect, int reversed) const;

    int AddCorner(QList<QList<COLORREF>> pattern, QSize size, int cornerType);
    int AddBorder(QList<COLORREF> colors, int width);
    void AddDrawingPoint(QPoint point, int borderIndex, int borderType, int cornerIndex);
    void ResetDrawingPoints();
    void ResetDrawingTools();
    void DrawFrame(QPainter* dc, const QRect& fill, const QRect& hole,
        const QList<__DrawingPoint*>* points, COLORREF background, COLORREF transparent);
    void InitializeColors(double first, double second, COLORREF transparent);

    COLORREF m_clrDefaultBackground = 0;
    COLORREF m_clrDefaultTransparent = 0;

private:
    void DrawBorder(QPainter* dc, const __DrawingPoint& from, const __DrawingPoint& to,
        const Border& border) const;
    void DrawCorner(
        QPainter* dc, const __DrawingPoint& at, const Corner& corner, COLORREF transparent) const;

    QList<Corner*> m_aCorners;
    QList<Border*> m_aBorders;
    QList<__DrawingPoint*> m_aDrawingPoints;
    QList<FramePoint*> m_aFramePoints;
    double m_dFirst = 0;
    double m_dSecond = 0;
    QRegion m_rgnWnd;
    bool m_bRegionMade = false;
    mutable QRecursiveMutex m_csLock;
    int m_bClosing = 0;
    int m_bOpenContour = 0;
};
