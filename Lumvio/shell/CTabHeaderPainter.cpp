/*
 * Paints a header band row by row from a table of skin colours and draws a dotted grip on it.
 * LoadColours fills the table and sets the flag that PaintHeader checks; AddColours copies parts
 * of the same table into the background list.
 */
#include "shell/CTabHeaderPainter.h"

#include "controls/DrawingTools.h"
#include "resources/LumvioSkin.h"

#include <QImage>
#include <QPainter>
#include <algorithm>

namespace {
// One dot group of the grip, 3 x 3 pixels, row by row.
constexpr std::array<std::array<COLORREF, 3>, 3> GripDot { {
    { 0xCECECE, 0xAFAFAF, 0xEBEBEB },
    { 0xABABAB, 0x848484, 0xFFFFFF },
    { 0xE7E7E7, 0xFFFFFF, 0xFFFFFF },
} };
constexpr std::array<int, 4> GripDotTops { 7, 12, 17, 22 };
constexpr COLORREF SeparatorDark = 0xA7A7A7;
constexpr COLORREF SeparatorLight = 0xDBDBDB;
}

int CTabHeaderPainter::AddColours(int first, int end)
{
    // Returning end even past the table lets a caller pass the result on as the next first: -5 and
    // 40 append rows 0 to 30 and return 40.
    if (first >= end)
        return first;
    for (int row = std::max(first, 0); row < std::min(end, HeaderRows); ++row)
        m_aBackground.append(m_aHeaderColours[size_t(row)]);
    return end;
}

void CTabHeaderPainter::LoadColours()
{
    LoadLumvioSkin();
    const QImage skin(QStringLiteral(":/bitmaps/%1.png").arg(HeaderBitmap));
    // A bitmap that is too short is refused as a whole, so the table is not left half filled.
    if (skin.isNull() || skin.height() < HeaderRows)
        return;
    for (int row = 0; row < HeaderRows; ++row)
        m_aHeaderColours[size_t(row)] = DrawingTools::RefFromColor(QColor(skin.pixel(0, row)));
    m_bHeaderColours = true;
}

COLORREF CTabHeaderPainter::GetHeaderColour(int row) const
{
    return row >= 0 && row < HeaderRows ? m_aHeaderColours[size_t(row)] : 0;
}

void CTabHeaderPainter::PaintHeader(QPainter* dc, int left, int top, int right, int bottom) const
{
    // Without colours the band keeps what lies under it; rows past the stored colours
    // are left to the tab.
    if (m_bHeaderColours && right > left) {
        // Colours count from top, not from row 0 of the widget: top 10 and bottom 60 paint rows 10
        // to 40.
        const int last = std::min(bottom, top + HeaderRows);
        for (int y = top; y < last; ++y)
            dc->fillRect(QRect(left, y, right - left, 1),
                DrawingTools::ColorFromRef(m_aHeaderColours[size_t(y - top)]));
    }
    // The grip keeps its fixed place whatever left and top are, and is drawn even without colours.
    DrawGrip(dc, 2, 0, 5, bottom, 0);
}

void CTabHeaderPainter::DrawGrip(QPainter* dc, int x, int top, int, int bottom, int withSeparator)
{
    for (int groupTop : GripDotTops) {
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column)
                DrawingTools::SetPixel(dc, x + column, groupTop + row,
                    DrawingTools::ColorFromRef(GripDot[size_t(row)][size_t(column)]));
        }
    }
    if (!withSeparator || bottom <= top)
        return;
    dc->fillRect(QRect(x - 4, top, 1, bottom - top), DrawingTools::ColorFromRef(SeparatorDark));
    dc->fillRect(QRect(x - 3, top, 1, bottom - top), DrawingTools::ColorFromRef(SeparatorLight));
}
