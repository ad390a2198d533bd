/*
 * Shares the width of an area among a row of bars and slides them to their new sizes.
 * ArrangeSlidingBars compares the sum of the sizes the bars report with the width at hand and
 * gives out growth or shrinkage through AddMovement. It then settles the row at once or starts a
 * timer that runs AnimationTick until no growth is pending. Both ways walk the bars from
 * m_nCenterOffset rightwards and place them with PlaceBar. RepositionBarManager has to supply the
 * area first, since the width is zero until then.
 */
#include "controls/CSlidingBarManager.h"

#include "controls/CSlidingBar.h"
#include "controls/CSlidingBarContentWnd.h"

#include <QTimerEvent>
#include <QWidget>

CSlidingBarManager::CSlidingBarManager(QWidget* parent)
    : m_pParentWnd(parent)
{
}

CSlidingBarManager::~CSlidingBarManager()
{
    StopAnimation();
    // A bar destroyed elsewhere reads as null through its QPointer, and deleting null does
    // nothing.
    for (const QPointer<CSlidingBar>& bar : std::as_const(m_aBars))
        delete bar.data();
}

// Destroyed bars stay in m_aBars as null entries; they are left out here, so callers need no null
// check.
QList<CSlidingBar*> CSlidingBarManager::GetBars() const
{
    QList<CSlidingBar*> bars;
    for (const QPointer<CSlidingBar>& bar : m_aBars) {
        if (bar)
            bars.append(bar);
    }
    return bars;
}

CSlidingBar* CSlidingBarManager::AddSlidingBar(CSlidingBarContentWnd* content)
{
    auto* bar = new CSlidingBar(m_pParentWnd);
    bar->m_pManager = this;
    bar->show();
    bar->AssignBarContent(content);
    m_aBars.append(bar);
    return bar;
}

void CSlidingBarManager::RepositionBarManager(const QRect& area)
{
    m_rcArea = area;
    m_rcClient = QRect(0, 0, area.width(), area.height());
    for (CSlidingBar* bar : GetBars()) {
        bar->m_rcPlacement.setTop(0);
        // QRect's bottom is inclusive: an area 30 high needs bottom 29 for height() to give 30.
        bar->m_rcPlacement.setBottom(area.height() - 1);
    }
    ArrangeSlidingBars(0);
}

QPoint CSlidingBarManager::AreaOrigin() const
{
    // Bars are windows of their own: the area is placed in global coordinates.
    if (m_pParentWnd)
        return m_pParentWnd->mapToGlobal(m_rcArea.topLeft());
    return m_rcArea.topLeft();
}

void CSlidingBarManager::StopAnimation()
{
    if (m_nTimerId)
        killTimer(m_nTimerId);
    m_nTimerId = 0;
}

void CSlidingBarManager::ArrangeSlidingBars(int now)
{
    // A running timer has to go before another is started below, or its id would be lost while it
    // kept firing.
    StopAnimation();
    const QList<CSlidingBar*> bars = GetBars();
    const int available = m_rcClient.width();
    int total = 0;
    int still = 0;
    int free = 0;
    int shortBars = 0;
    int shortfall = 0;
    for (CSlidingBar* bar : bars) {
        const int natural = bar->GetBarSize(0);
        total += natural;
        if (bar->IsThisBarMoving())
            continue;
        ++still;
        const int strict = bar->GetBarStrictSize();
        if (strict == -1) {
            ++free;
        } else if (natural < strict) {
            shortfall += strict - natural;
            ++shortBars;
        }
    }

    if (total < available) {
        // The spare width is halved to centre the row: with 300 available and 200 wanted it starts
        // at 50.
        m_nCenterOffset = (available - total) / 2;
        if (shortfall > 0) {
            // A shortfall above zero means shortBars is at least 1, so the division is defined;
            // 100 spare over two short bars gives 50 each.
            const int share = (available - total) / shortBars;
            for (CSlidingBar* bar : bars) {
                const int strict = bar->GetBarStrictSize();
                if (share > 0 && !bar->IsThisBarMoving() && strict != -1
                    && bar->GetBarSize(0) < strict)
                    bar->AddMovement(share, 0);
            }
        }
        if (free > 0) {
            // Each bar moves from its current size to its natural size.
            for (CSlidingBar* bar : bars) {
                const int natural = bar->GetBarSize(0);
                if (!bar->IsThisBarMoving() && natural != bar->m_nCurrentSize)
                    bar->AddMovement(natural - bar->m_nCurrentSize, 1);
            }
        }
    } else {
        m_nCenterOffset = 0;
        int excess = 0;
        QList<CSlidingBar*> above;
        for (CSlidingBar* bar : bars) {
            const int strict = bar->GetBarStrictSize();
            if (strict != -1 && bar->GetBarSize(0) > strict) {
                excess += bar->GetBarSize(0) - strict;
                above.append(bar);
            }
        }
        if (excess > 0) {
            for (CSlidingBar* bar : std::as_const(above)) {
                // If trimming the whole excess still would not make the row fit, the bar is cut
                // back to its strict size. The amount is never positive.
                const int amount = available < total - excess
                    ? bar->GetBarStrictSize() - bar->GetBarSize(0)
                    : -(total - available) / int(above.size());
                bar->AddMovement(amount, 0);
                total += amount;
            }
        }
        // No bar may be still, hence the check before dividing; 340 wanted of 300 with four still
        // bars gives a share of 10.
        if (total > available && still > 0) {
            const int share = (total - available) / still;
            for (CSlidingBar* bar : bars) {
                if (!bar->IsThisBarMoving())
                    bar->AddMovement(-share, 0);
            }
        }
    }

    if (!now) {
        m_bAnimating = 1;
        m_nTimerId = startTimer(SLIDINGBAR_TIMER_MS);
        return;
    }
    int x = m_nCenterOffset;
    for (CSlidingBar* bar : bars) {
        // The pending growth is applied whole: a bar of 80 with 40 pending becomes 120, and the
        // next one starts 121 further right.
        const int width = bar->m_nCurrentSize + bar->m_nPendingGrowth;
        PlaceBar(bar, x, width);
        bar->m_nCurrentSize = width;
        bar->m_nPendingGrowth = 0;
        x += width + SLIDINGBAR_GAP;
    }
}

void CSlidingBarManager::PlaceBar(CSlidingBar* bar, int x, int width)
{
    const QPoint origin = AreaOrigin();
    bar->setGeometry(origin.x() + x, origin.y() + bar->m_rcPlacement.y(), qMax(0, width),
        bar->m_rcPlacement.height());
}

bool CSlidingBarManager::AnimationTick()
{
    int x = m_nCenterOffset;
    bool moved = false;
    for (CSlidingBar* bar : GetBars()) {
        const int pending = bar->m_nPendingGrowth;
        // The step limits the move in both directions: with -100 pending and a step of 40 the bar
        // shrinks by 40, then by the remaining 60 on the next tick, when the step is 100.
        const int move
            = pending > 0 ? qMin(pending, m_nAnimationStep) : -qMin(-pending, m_nAnimationStep);
        if (move != 0)
            moved = true;
        bar->m_nPendingGrowth -= move;
        const int width = bar->m_nCurrentSize + move;
        PlaceBar(bar, x, width);
        bar->show();
        bar->m_nCurrentSize = width;
        x += width + SLIDINGBAR_GAP;
    }
    m_nAnimationStep += SLIDINGBAR_STEP_GROWTH;
    if (moved)
        return true;
    // Reached on the first tick that moves nothing; the step is reset so that the next animation
    // starts slowly again.
    StopAnimation();
    m_bAnimating = 0;
    m_nAnimationStep = SLIDINGBAR_STEP;
    return false;
}

void CSlidingBarManager::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_nTimerId) {
        QObject::timerEvent(event);
        return;
    }
    AnimationTick();
}
