#pragma once

#include "LumvioBaseExport.h"
#include "controls/ControlsConstants.h"
#include "controls/RavlinWnd.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

class CSlidingBarContentWnd;
class CSlidingBarManager;
class QPainter;

// One floating bar of a sliding-bar row: a frameless top-most tool window that holds a
// content window between a left grip and a caption strip with a collapse button. It is
// resized by dragging its grips (always within its minimum and maximum) and collapses
// to its grip and caption.
class LUMVIOBASE_EXPORT CSlidingBar : public QWidget {
    Q_OBJECT
public:
    explicit CSlidingBar(QWidget* owner = nullptr);
    ~CSlidingBar() override;

    // Shows the content as child 1000 of the bar.
    void AssignBarContent(CSlidingBarContentWnd* content);
    // Content length + grip + caption (only grip and caption while collapsed), plus the
    // pending growth when asked.
    int GetBarSize(int withPending) const;
    int GetBarStrictSize() const { return m_nStrictSize; }
    int IsThisBarMoving() const { return m_bResizing || m_bMoving; }
    // Adds to the pending growth (after clearing it with reset); answers how far the
    // request overshoots the maximum or how much the bar can give up before its minimum.
    // A moving bar only answers the amount's size.
    int AddMovement(int amount, int reset);
    void Track(QPoint global);
    void StartResize(QPoint global);
    void EndResize(QPoint global);
    // Collapses an expanded bar to its grip and caption, or expands it to its size before.
    void ToggleCollapse();
    void DrawCaption(QPainter* dc);
    void DrawBorder(QPainter* dc);
    void CalculateFrameWnd();
    virtual void AddSlidingBarButtons() { }

    RavlinWnd m_Frame;
    QPointer<CSlidingBarContentWnd> m_pContent;
    CSlidingBarManager* m_pManager = nullptr;
    int m_bHorizontal = 1;
    QRect m_rcClient;
    QRect m_rcPlacement;
    int m_bLocked = 1;
    int m_bCollapsed = 0;
    int m_bResizing = 0;
    int m_bMoving = 0;
    int m_bReversed = 0;
    QPoint m_ptLast { -1, -1 };
    int m_nCurrentSize = 0;
    int m_nSizeBeforeCollapse = 0;
    int m_nStrictSize = -1;
    int m_nPendingGrowth = 0;
    int m_nMinSize = SLIDINGBAR_MIN_SIZE;
    int m_nMaxSize = -1;
    int m_nGripWidth = SLIDINGBAR_GRIP_WIDTH;
    int m_nCaptionWidth = SLIDINGBAR_CAPTION_WIDTH;
    QRect m_rcCollapseButton;
    QRect m_rcOptions;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool OnLeftGrip(QPoint point) const;
    bool OnRightEdge(QPoint point) const;
};
