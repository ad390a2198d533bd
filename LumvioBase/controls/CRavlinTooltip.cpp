/*
 * Gathers lines of text for an item, waits on a hover timer, then sizes, places and shows a
 * frameless window that paints them. ResetTooltip starts the cycle for a new item and the caller
 * adds the lines before the timer fires; the timer handler shows nothing without lines or with the
 * pointer elsewhere. The timer and paint handlers share m_bDimensionsSet, so whichever runs first
 * measures the text and the other reuses the result.
 */
#include "controls/CRavlinTooltip.h"

#include "controls/ButtonSupport.h"
#include "controls/ControlsConstants.h"
#include "controls/DrawingTools.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimerEvent>

namespace {

// A point on no screen, such as a gap between monitors, falls back to the primary screen; with no
// screen at all the rectangle is empty.
QRect ScreenGeometryAt(QPoint point)
{
    QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

} // namespace

CRavlinTooltip::CRavlinTooltip(QPoint position, int manual, QWidget* owner)
    : QWidget(owner,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
            | Qt::WindowDoesNotAcceptFocus)
    , m_bManual(manual)
    , m_ptPosition(position)
    , m_pOwner(owner)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    // close() destroys the object, so a pointer to it must not be used afterwards; hide() keeps it
    // for the next item.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus);
}

CRavlinTooltip::~CRavlinTooltip() = default;

CRavlinTooltip* CRavlinTooltip::CreateRavlinTooltip(QPoint position, int manual, QWidget* owner)
{
    auto* tooltip = new CRavlinTooltip(position, manual, owner);
    tooltip->setGeometry(0, 0, TOOLTIP_INITIAL_WIDTH, TOOLTIP_INITIAL_HEIGHT);
    tooltip->OnCreate();
    tooltip->hide();
    return tooltip;
}

int CRavlinTooltip::OnCreate()
{
    hide();
    m_Font.SetFontInfo(QString::fromLatin1(TOOLTIP_FONT_FACE), BUTTON_FONT_POINTS, 0, 0, 0,
        ButtonSupport::SystemColor(this, QPalette::ButtonText));
    m_Font.CreateFontW(this);
    if (!m_bManual)
        StartHoverTimer();
    return 0;
}

void CRavlinTooltip::StartHoverTimer()
{
    // Killing the old timer first keeps a single one alive and makes the wait start again from
    // zero.
    KillHoverTimer();
    m_nTimerID = startTimer(TOOLTIP_HOVER_MS);
}

void CRavlinTooltip::KillHoverTimer()
{
    if (m_nTimerID)
        killTimer(m_nTimerID);
    m_nTimerID = 0;
}

void CRavlinTooltip::AddTooltipLine(const QString& text)
{
    // This does not clear m_bDimensionsSet, so a line added after measuring changes the window
    // size only once CalcDimensions is called again.
    m_aLines.append(text);
    m_bTooltipSet = 1;
}

int CRavlinTooltip::ResetTooltip(const void* item)
{
    // The early return leaves a running timer and a visible tooltip alone, so repeated calls for
    // one item do not keep postponing it.
    if (item && item == m_pCurrentItem)
        return 0;
    hide();
    m_aLines.clear();
    m_bTooltipSet = 0;
    m_pCurrentItem = item;
    if (!item)
        return 1;
    m_bDimensionsSet = 0;
    StartHoverTimer();
    return 1;
}

void CRavlinTooltip::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_nTimerID) {
        QWidget::timerEvent(event);
        return;
    }
    // Qt timers repeat until killed; this makes the hover wait fire once.
    KillHoverTimer();
    if (m_aLines.isEmpty() || !m_pOwner)
        return;
    // Only while the pointer rests over the owner (or a part of it).
    QWidget* under = QApplication::widgetAt(QCursor::pos());
    if (!under || (under != m_pOwner && !m_pOwner->isAncestorOf(under)))
        return;
    m_bTooltipSet = 1;
    if (!m_bDimensionsSet) {
        CalcDimensions();
        m_bDimensionsSet = 1;
    }
    show();
}

void CRavlinTooltip::CalcDimensions()
{
    if (!m_Font.GetFont())
        m_Font.CreateFontW(this);
    const QFontMetrics metrics(*m_Font.GetFont());
    int width = -1;
    int height = 0;
    int tallest = 0;
    for (const QString& line : std::as_const(m_aLines)) {
        if (line.isEmpty()) {
            height += tallest + TOOLTIP_LINE_GAP;
            continue;
        }
        const int lineHeight = metrics.height();
        height += lineHeight + TOOLTIP_LINE_GAP;
        width = qMax(width, metrics.horizontalAdvance(line));
        tallest = qMax(tallest, lineHeight);
    }
    width += TOOLTIP_PADDING;
    height += TOOLTIP_PADDING;
    const QRect screen = ScreenGeometryAt(m_ptPosition);
    int x = m_ptPosition.x();
    int y = m_ptPosition.y();
    if (x + width > DrawingTools::Right(screen))
        x = DrawingTools::Right(screen) - width - TOOLTIP_SCREEN_MARGIN_X;
    // Moves the box up by twice its height: with the screen bottom at 1080, a height of 40 and y
    // at 1060, the new y is 1000 less the margin.
    if (y + height > DrawingTools::Bottom(screen))
        y = DrawingTools::Bottom(screen) - 2 * height - TOOLTIP_SCREEN_MARGIN_Y;
    setGeometry(x, y, qMax(1, width), qMax(1, height));
}

void CRavlinTooltip::paintEvent(QPaintEvent*)
{
    if (!m_Font.GetFont())
        m_Font.CreateFontW(this);
    // Covers a window shown by other means than the hover timer, which would still have its
    // initial size.
    if (!m_bDimensionsSet) {
        CalcDimensions();
        m_bDimensionsSet = 1;
    }
    QPainter dc(this);
    dc.fillRect(rect(), DrawingTools::ColorFromRef(TOOLTIP_CLR_BACKGROUND));
    dc.setFont(*m_Font.GetFont());
    dc.setPen(DrawingTools::ColorFromRef(m_Font.m_clrText));
    const QFontMetrics metrics(*m_Font.GetFont());
    int top = 0;
    for (const QString& line : std::as_const(m_aLines)) {
        if (line.isEmpty())
            continue;
        top += TOOLTIP_LINE_GAP;
        const QRect lineRect(TOOLTIP_TEXT_LEFT, top, width() - TOOLTIP_TEXT_LEFT, metrics.height());
        dc.drawText(lineRect, Qt::AlignLeft | Qt::AlignVCenter,
            metrics.elidedText(line, Qt::ElideRight, lineRect.width()));
        top += metrics.height();
    }
}
