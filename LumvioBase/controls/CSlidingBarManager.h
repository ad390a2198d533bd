#pragma once

#include "LumvioBaseExport.h"
#include "controls/ControlsConstants.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>

class CSlidingBar;
class CSlidingBarContentWnd;
class QWidget;

// Lines up sliding bars side by side along an area of a parent window, sharing out the
// area's length among them and animating every change of their sizes.
class LUMVIOBASE_EXPORT CSlidingBarManager : public QObject {
    Q_OBJECT
public:
    explicit CSlidingBarManager(QWidget* parent);
    ~CSlidingBarManager() override;

    // A new bar showing the content, appended to the row.
    CSlidingBar* AddSlidingBar(CSlidingBarContentWnd* content);
    // The area in the parent's coordinates; rearranges with animation.
    void RepositionBarManager(const QRect& area);
    // Shares out the area; with now set places the bars at once, else animates.
    void ArrangeSlidingBars(int now);
    QList<CSlidingBar*> GetBars() const;
    // The area's top-left corner in global coordinates.
    QPoint AreaOrigin() const;
    // One animation step; true while bars still move.
    bool AnimationTick();

    quint16 m_wClassAtom = 0;
    QList<QPointer<CSlidingBar>> m_aBars;
    QRect m_rcClient;
    QRect m_rcArea;
    int m_bHorizontal = 1;
    int m_bAnimating = 0;
    int m_nAnimationStep = SLIDINGBAR_STEP;
    int m_nCenterOffset = 0;
    QPointer<QWidget> m_pParentWnd;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void StopAnimation();
    void PlaceBar(CSlidingBar* bar, int x, int width);

    int m_nTimerId = 0;
};
