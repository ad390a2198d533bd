/*
 * Paints the splitter's bar and the two expansion buttons on it. paintEvent works from the
 * rectangles and flags kept in the members, which this code only reads, so they must be up to date
 * before a repaint. Painting runs from back to front: bar fill, bar edges, then for a button its
 * fill, border, symbol and dots, with later steps covering earlier pixels. m_bHorizontal chooses
 * the axis along which edges, symbols and dots are laid out.
 */
#include "controls/CMemDC.h"
#include "controls/DrawingTools.h"
#include "controls/PanelSplitter.h"

#include <QPaintEvent>
#include <QPainter>

using DrawingTools::Bottom;
using DrawingTools::ColorFromRef;
using DrawingTools::DrawLine;
using DrawingTools::Right;
using DrawingTools::SetPixel;

void PanelSplitter::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    // Cuts both panel rectangles out of the clip, so nothing drawn below can land on a panel. An
    // empty rectangle removes nothing from the region.
    painter.setClipRegion(QRegion(rect()) - m_rcFirstPanel - m_rcSecondPanel);
    CMemDC dc(&painter);
    if (m_bSplitterHidden)
        return;
    dc->fillRect(m_rcSplitter, ColorFromRef(m_clrSplitterBk));
    if (!m_bFlat) {
        const QColor border = ColorFromRef(m_clrSplitterBorder);
        const int left = m_rcSplitter.x();
        const int top = m_rcSplitter.y();
        const int right = Right(m_rcSplitter);
        const int bottom = Bottom(m_rcSplitter);
        // Only the two long edges that face the panels get a line. Right and bottom are one past
        // the last pixel, hence the - 1.
        if (m_bHorizontal) {
            DrawLine(dc, QPoint(left, top), QPoint(right, top), border);
            DrawLine(dc, QPoint(left, bottom - 1), QPoint(right, bottom - 1), border);
        } else {
            DrawLine(dc, QPoint(left, top), QPoint(left, bottom), border);
            DrawLine(dc, QPoint(right - 1, top), QPoint(right - 1, bottom), border);
        }
    }
    // The buttons lie on the bar, so they have to come after its fill.
    if (m_bExpansionButtons) {
        DrawExpantionsButton(dc, m_rcFirstButton, 0, m_bFirstPanelHidden, 1);
        DrawExpantionsButton(dc, m_rcSecondButton, 0, m_bSecondPanelHidden, 0);
    }
}

void PanelSplitter::DrawExpantionsButton(
    QPainter* dc, const QRect& rect, int unused, int panelHidden, int first)
{
    Q_UNUSED(unused);
    if (!dc || rect.isEmpty())
        return;
    const int left = rect.x();
    const int top = rect.y();
    const int right = Right(rect);
    const int bottom = Bottom(rect);
    dc->fillRect(rect, ColorFromRef(m_clrButtonBk));

    const QColor border = ColorFromRef(m_clrButtonBorder);
    if (m_bFlat) {
        DrawLine(dc, QPoint(right - 1, top), QPoint(right - 1, bottom), border);
        DrawLine(dc, QPoint(left, top), QPoint(left, bottom), border);
    } else {
        DrawLine(dc, QPoint(left + 1, top), QPoint(right - 1, top), border);
        DrawLine(dc, QPoint(right - 1, top + 1), QPoint(right - 1, bottom), border);
        DrawLine(dc, QPoint(right - 2, bottom - 1), QPoint(left, bottom - 1), border);
        DrawLine(dc, QPoint(left, bottom - 1), QPoint(left, top), border);
    }
    // Two lines shade the lower edge from inside the side borders. The second runs along row
    // bottom - 1, over the bottom border of the non-flat style, so it has to be drawn after that
    // border.
    DrawLine(dc, QPoint(left + 1, bottom - 2), QPoint(right - 1, bottom - 2),
        ColorFromRef(m_clrButtonLine1));
    DrawLine(dc, QPoint(left + 1, bottom - 1), QPoint(right - 1, bottom - 1),
        ColorFromRef(m_clrButtonLine2));
    DrawButtonSymbol(dc, rect, panelHidden, first);
    DrawDots(dc, rect);
}

// A hidden panel's button shows a plain double bar; otherwise an arrow points towards the panel
// that the button belongs to: up or left for the first, down or right for the second.
void PanelSplitter::DrawButtonSymbol(QPainter* dc, const QRect& rect, int panelHidden, int first)
{
    const QColor black(Qt::black);
    const int left = rect.x();
    const int top = rect.y();
    const int right = Right(rect);
    const int bottom = Bottom(rect);
    const QPoint c((left + right) / 2, (top + bottom) / 2);
    if (m_bHorizontal) {
        if (panelHidden) {
            const int row = m_bFlat ? top + 1 : top + 3;
            DrawLine(dc, QPoint(c.x() - 3, row), QPoint(c.x() + 3, row), black);
            DrawLine(dc, QPoint(c.x() - 3, row + 1), QPoint(c.x() + 3, row + 1), black);
            return;
        }
        // The arrow is set pixel by pixel in three rows. With c.x() = 50, x0 is 47: the tip is at
        // 46, the middle row covers 45 to 47, and the wide row has 44, 45, 47 and 48, leaving a
        // gap under the tip. Swapping the tip row and the wide row turns the arrow over.
        const int x0 = c.x() - 3;
        const int y0 = top;
        const int wide[] = { x0 - 3, x0 - 2, x0, x0 + 1 };
        const int wideRow = first ? y0 + 3 : y0 + 1;
        const int pointRow = first ? y0 + 1 : y0 + 3;
        SetPixel(dc, x0 - 1, pointRow, black);
        for (int x = x0 - 2; x <= x0; ++x)
            SetPixel(dc, x, y0 + 2, black);
        for (const int x : wide)
            SetPixel(dc, x, wideRow, black);
        return;
    }
    if (panelHidden) {
        DrawLine(dc, QPoint(left + 3, c.y() - 3), QPoint(left + 3, c.y() + 3), black);
        DrawLine(dc, QPoint(left + 4, c.y() - 3), QPoint(left + 4, c.y() + 3), black);
        return;
    }
    // All four lines start next to the tip and spread by three pixels towards the other side, two
    // lines for each arm to make it thicker. Swapping the from and to sides mirrors the arrow.
    const int from = first ? left + 2 : right - 2;
    const int to = first ? right - 1 : left + 1;
    const int rows[4][2] = { { c.y(), c.y() + 3 }, { c.y() + 1, c.y() + 4 },
        { c.y() + 1, c.y() - 2 }, { c.y(), c.y() - 3 } };
    for (const auto& line : rows)
        DrawLine(dc, QPoint(from, line[0]), QPoint(to, line[1]), black);
}

void PanelSplitter::DrawDots(QPainter* dc, const QRect& rect)
{
    // Two groups along the button: across a stacked bar, down a side-by-side one.
    const bool across = m_bHorizontal;
    const int start = across ? rect.x() : rect.y();
    const int end = across ? Right(rect) : Bottom(rect);
    const int centre = (start + end) / 2;
    const int fixed = across ? rect.y() + (m_bFlat ? 1 : 2) : rect.x() + 2;
    // Centres a group within its half of the button. If the span were 20, a button 100 long would
    // give (50 - 20) / 2 = 15, so the groups would begin 15 after the start and 15 after the
    // centre.
    const int indent = ((across ? rect.width() : rect.height()) / 2 - SPLITTER_DOT_GROUP_SPAN) / 2;
    // A group ends early once the next dot would pass its limit.
    auto group = [&](int from, int limit) {
        for (int i = 0, at = from; i < SPLITTER_DOTS_PER_GROUP && at <= limit;
             ++i, at += SPLITTER_DOT_STEP)
            DrawDot(dc, across ? QPoint(at, fixed) : QPoint(fixed, at));
    };
    group(start + indent, centre);
    const int second = centre + indent;
    if (second > 0 && second < end)
        group(second, end);
}

// One dot is a block of two by two pixels in four colours, with the point as its top left pixel.
void PanelSplitter::DrawDot(QPainter* dc, const QPoint& point)
{
    SetPixel(dc, point.x(), point.y(), ColorFromRef(m_clrDot1));
    SetPixel(dc, point.x() + 1, point.y(), ColorFromRef(m_clrDot2));
    SetPixel(dc, point.x(), point.y() + 1, ColorFromRef(m_clrDot3));
    SetPixel(dc, point.x() + 1, point.y() + 1, ColorFromRef(m_clrDot4));
}
