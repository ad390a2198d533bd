#include "tabs/LumvioEpisodeTooltip.h"

#include "tabs/TabsConstants.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QTimer>
#include <cstdlib>

LumvioEpisodeTooltip* LumvioEpisodeTooltip::CreateTooltip(int x, int y, int mode, QWidget* owner)
{
    auto* tooltip = new LumvioEpisodeTooltip(owner, mode);
    tooltip->m_ptPointer = QPoint(x, y);
    return tooltip;
}

LumvioEpisodeTooltip::LumvioEpisodeTooltip(QWidget* owner, int mode)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_nHoverDelay(TOOLTIP_DEFAULT_HOVER_MS)
    , m_nReadDelay(TOOLTIP_DEFAULT_READ_MS)
    , m_pOwner(owner)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, 20, 100);
    m_pHoverTimer = new QTimer(this);
    m_pHoverTimer->setSingleShot(true);
    connect(m_pHoverTimer, &QTimer::timeout, this, [this] { OnTimer(TOOLTIP_TIMER_HOVER); });
    m_pReadTimer = new QTimer(this);
    m_pReadTimer->setSingleShot(true);
    connect(m_pReadTimer, &QTimer::timeout, this, [this] { OnTimer(TOOLTIP_TIMER_READ); });
    if (mode == 0)
        m_pHoverTimer->start(m_nHoverDelay);
}

void LumvioEpisodeTooltip::SetItem(Focusable* record, int)
{
    m_pRecord = record;
    if (record && m_bMarkRead)
        m_pReadTimer->start(m_nReadDelay);
}

int LumvioEpisodeTooltip::IsNearAnchor(int x, int y) const
{
    return std::abs(x - m_ptAnchor.x()) <= TOOLTIP_ANCHOR_BOX
            && std::abs(y - m_ptAnchor.y()) <= TOOLTIP_ANCHOR_BOX
        ? 1
        : 0;
}

void LumvioEpisodeTooltip::TrackItem(Focusable* item, int x, int y)
{
    const bool moved = !IsNearAnchor(x, y);
    if (moved)
        m_ptAnchor = QPoint(x, y);
    m_ptPointer = QPoint(x, y);
    if (!item) {
        HideTooltip();
        return;
    }
    if (item != m_pTrackedItem) {
        hide();
        m_bLaidOut = 0;
        m_bShown = 0;
        m_pTrackedItem = item;
    }
    if (!moved)
        return;
    m_pHoverTimer->stop();
    hide();
    m_pHoverTimer->start(m_nHoverDelay);
}

void LumvioEpisodeTooltip::ClearTexts()
{
    for (QString* text :
        { &m_sTitle, &m_sDescription, &m_sDateLine, &m_sDuration, &m_sSize, &m_sSource, &m_sLink })
        text->clear();
    m_nIcon = -1;
}

int LumvioEpisodeTooltip::HideTooltip()
{
    hide();
    m_pHoverTimer->stop();
    m_pReadTimer->stop();
    m_pTrackedItem = nullptr;
    m_bShown = 0;
    ClearTexts();
    return 1;
}

bool LumvioEpisodeTooltip::IsHoverTimerRunning() const
{
    return m_pHoverTimer->isActive();
}

bool LumvioEpisodeTooltip::IsReadTimerRunning() const
{
    return m_pReadTimer->isActive();
}

bool LumvioEpisodeTooltip::IsPointerOverOwner() const
{
    if (!m_pOwner)
        return false;
    QWidget* under = QApplication::widgetAt(QCursor::pos());
    return under && (under == m_pOwner || m_pOwner->isAncestorOf(under));
}

void LumvioEpisodeTooltip::OnTimer(int id)
{
    if (id == TOOLTIP_TIMER_READ) {
        m_pReadTimer->stop();
        return;
    }
    m_pHoverTimer->stop();
    if (m_sTitle.isEmpty() || !IsPointerOverOwner())
        return;
    // The first paint lays the card out and places it beside the pointer.
    setGeometry(0, 0, 1, 1);
    m_bShown = 1;
    show();
}

void LumvioEpisodeTooltip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const QColor border(64, 64, 64);
    const QRect r = rect();
    painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), border);
    painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), border);
    painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), border);
    painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), border);
}
