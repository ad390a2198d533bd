#include "tabs/CLumvioListCtrl.h"

#include "controls/CRavlinMemDC.h"
#include "controls/DrawingTools.h"
#include "resources/LumvioSkin.h"
#include "tabs/CLumvioListItem.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

using DrawingTools::Bottom;
using DrawingTools::RectLTRB;
using DrawingTools::Right;

namespace {
// A one-pixel line of whole logical pixels, so that it stays sharp at any scale.
void HLine(QPainter* dc, int x1, int x2, int y, QRgb colour)
{
    if (x2 > x1)
        dc->fillRect(QRect(x1, y, x2 - x1, 1), QColor(colour));
}

void VLine(QPainter* dc, int x, int y1, int y2, QRgb colour)
{
    if (y2 > y1)
        dc->fillRect(QRect(x, y1, 1, y2 - y1), QColor(colour));
}
}

void CLumvioListCtrl::LoadHeaderArt()
{
    LoadLumvioSkin();
    const QImage art(QStringLiteral(":/bitmaps/%1.png").arg(LUMLIST_HEADER_BITMAP));
    if (art.isNull() || art.width() <= LUMLIST_HEADER_SEPARATOR_X + 1
        || art.height() < LUMLIST_HEADER_HEIGHT)
        return;
    for (int y = 0; y < LUMLIST_HEADER_HEIGHT; ++y)
        m_aHeaderColors[size_t(y)] = art.pixel(LUMLIST_HEADER_BAND_X, y) & RGB_MASK;
    m_bHeaderColors = true;
    // The separator with its magenta made transparent, ready to draw.
    m_HeaderArt = art.copy(LUMLIST_HEADER_SEPARATOR_X, 0, 2, LUMLIST_HEADER_HEIGHT)
                      .convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < m_HeaderArt.height(); ++y) {
        for (int x = 0; x < m_HeaderArt.width(); ++x) {
            if ((m_HeaderArt.pixel(x, y) & RGB_MASK) == LUMLIST_CLR_MAGENTA)
                m_HeaderArt.setPixel(x, y, 0);
        }
    }
}

void CLumvioListCtrl::EnsureFonts(QPaintDevice* device)
{
    for (FontCtrl* font : { &m_HeaderFont, &m_EmptyFont, &m_LoadingFont }) {
        if (!font->IsCreated())
            font->CreateFontW(device);
    }
}

bool CLumvioListCtrl::IsScrollBarShown() const
{
    return m_nTotalHeight > m_rcRows.height();
}

int CLumvioListCtrl::MaxScrollPosition() const
{
    return std::max(0, m_nTotalHeight - m_rcRows.height());
}

void CLumvioListCtrl::ClampScrollPosition()
{
    m_nScrollPos = std::clamp(m_nScrollPos, 0, MaxScrollPosition());
}

void CLumvioListCtrl::SetScrollPosition(int position)
{
    const int old = m_nScrollPos;
    m_nScrollPos = position;
    ClampScrollPosition();
    if (m_nScrollPos != old)
        update();
}

void CLumvioListCtrl::UpdateGeometry()
{
    m_rcClient = rect();
    m_rcRows = m_rcClient;
    m_rcScrollBar
        = RectLTRB(m_rcClient.width() - 11, 0, m_rcClient.width() - 1, m_rcClient.height());
    if (!m_aColumns.isEmpty()) {
        m_rcRows.setTop(m_rcRows.top() + LUMLIST_HEADER_HEIGHT);
        m_rcScrollBar.setTop(m_rcScrollBar.top() + LUMLIST_HEADER_HEIGHT);
    }
}

void CLumvioListCtrl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The first size is no growth.
    OnSize(event->oldSize().isValid() ? event->oldSize().height() : height());
}

void CLumvioListCtrl::OnSize(int oldHeight)
{
    UpdateGeometry();
    // Growing while scrolled keeps the bottom of the content in place.
    const int growth = m_rcClient.height() - oldHeight;
    if (growth > 0 && m_nScrollPos > 0)
        m_nScrollPos = std::max(0, m_nScrollPos - growth);
    RecalcColumnWidths();
}

void CLumvioListCtrl::RecalcTotalHeight(bool takeLock)
{
    int total = 0;
    {
        std::unique_lock<RecursiveLock> lock(m_csRows, std::defer_lock);
        if (takeLock)
            lock.lock();
        total = MeasureRowTops();
    }
    m_bHeightOutdated = false;
    ApplyTotalHeight(total);
}

int CLumvioListCtrl::MeasureRowTops()
{
    m_aRowTops.resize(size_t(m_aRows.size()) + 1);
    m_nFlatRows = 0;
    int total = 0;
    for (qsizetype k = 0; k < m_aRows.size(); ++k) {
        m_aRowTops[size_t(k)] = total;
        const int height = m_aRows.at(k)->GetItemHeight(true);
        if (height <= LUMLIST_ROW_GAP)
            ++m_nFlatRows;
        total += height + LUMLIST_ROW_GAP;
    }
    m_aRowTops.back() = total;
    m_bRowTopsValid = true;
    return total;
}

void CLumvioListCtrl::ApplyTotalHeight(int total)
{
    if (total == m_nTotalHeight)
        return;
    m_nTotalHeight = total;
    if (total < m_rcRows.height())
        m_nScrollPos = 0;
    else
        m_nScrollPos = std::min(m_nScrollPos, total - m_rcRows.height());
    RecalcColumnWidths();
    RequestFrame();
}

void CLumvioListCtrl::RequestFrame()
{
    if (m_bFrameRequested)
        return;
    // A hidden list gets no frame for the request: it is painted whole when shown.
    m_bFrameRequested = isVisible() && updatesEnabled();
    update();
}

void CLumvioListCtrl::paintEvent(QPaintEvent* event)
{
    m_bFrameRequested = false;
    QPainter painter(this);
    const QRect area = event->rect();
    CRavlinMemDC dc(&painter, &area, 1, 0);
    DrawList(dc);
    DrawOverList(dc);
}

void CLumvioListCtrl::DrawOverList(QPainter*) { }

void CLumvioListCtrl::DrawList(QPainter* dc)
{
    if (m_rcClient != rect())
        UpdateGeometry();
    EnsureFonts(dc->device());
    dc->fillRect(m_rcClient, Qt::white);
    if (!IsScrollBarShown())
        m_nScrollPos = 0;
    if (m_aRows.isEmpty()) {
        m_nPageHeight = 0;
        DrawEmptyText(dc);
    } else {
        DrawRows(dc);
    }
    if (!m_aColumns.isEmpty())
        DrawHeader(dc);
    if (IsScrollBarShown())
        DrawScrollBar(dc);
    else
        m_rcThumb = QRect();
    if (m_bHeightOutdated)
        RecalcTotalHeight(true);
}

void CLumvioListCtrl::DrawEmptyText(QPainter* dc)
{
    const bool loading = m_sEmptyText == QLatin1String(LUMLIST_LOADING_TEXT);
    const FontCtrl& font = loading ? m_LoadingFont : m_EmptyFont;
    if (font.GetFont())
        dc->setFont(*font.GetFont());
    dc->setPen(QColor(loading ? LUMLIST_CLR_LOADING : LUMLIST_CLR_EMPTY));
    const QFontMetricsF metrics(dc->font(), dc->device());
    // Whole pixels rounded up: a box a fraction narrower than the text would wrap it.
    const int cx = int(std::ceil(metrics.horizontalAdvance(m_sEmptyText)));
    const int cy = int(std::ceil(metrics.height()));
    const QPoint centre(
        (m_rcRows.left() + Right(m_rcRows)) / 2, (m_rcRows.top() + Bottom(m_rcRows)) / 2);
    // Two pixels of slack each side: the layout may measure a line a little wider than
    // the metrics do, and a line that fits must not wrap.
    const QRect box = RectLTRB(centre.x() - cx / 2 - 2, centre.y() - cy / 2,
        centre.x() - cx / 2 + cx + 2, centre.y() - cy / 2 + 50);
    dc->drawText(box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_sEmptyText);
}

void CLumvioListCtrl::DrawRows(QPainter* dc)
{
    m_nPageHeight = m_rcRows.height();
    int y = m_rcRows.top() + LUMLIST_ROW_GAP - m_nScrollPos;
    const int left = m_rcRows.left() + 2;
    const int right = IsScrollBarShown() ? m_rcScrollBar.left() - 3 : Right(m_rcRows);
    const int bottom = Bottom(m_rcClient);
    // A copy: a row's drawing may ask the list to change its rows.
    const QList<CLumvioListItem*> rows = m_aRows;
    if (!m_bRowTopsValid || m_aRowTops.size() != size_t(rows.size()) + 1)
        MeasureRowTops();
    // Rows no taller than the gap are drawn wherever they are, and after the rows changed
    // in a way the list did not follow, rows drawn before may lie anywhere: then every row
    // is visited, those out of view only measured.
    const bool walk = m_nFlatRows > 0 || !m_bDrawnRowsKnown;
    qsizetype index = 0;
    if (!walk) {
        // The first row whose bottom (the next row's top less the gap) is below the top.
        const auto next
            = std::upper_bound(m_aRowTops.begin() + 1, m_aRowTops.end(), LUMLIST_ROW_GAP - y);
        index = (next - m_aRowTops.begin()) - 1;
        y += m_aRowTops[size_t(index)];
    }
    const qsizetype inView = index;
    const int inViewTop = y;
    qsizetype drawnFirst = -1;
    qsizetype drawnEnd = index;
    for (; index < rows.size(); ++index) {
        CLumvioListItem* row = rows.at(index);
        const int height = row->GetItemHeight(true);
        if (height <= LUMLIST_ROW_GAP || (y + height > 0 && y <= bottom)) {
            if (drawnFirst < 0)
                drawnFirst = index;
            drawnEnd = index + 1;
            row->SetItemInUse(true);
            y += row->DrawItem(dc, RectLTRB(left, y, right, y), int(index), m_aColumns);
            row->SetItemInUse(false);
            continue;
        }
        if (!walk)
            break;
        // Only a row drawn before has rectangles to forget.
        if (!row->m_rcItem.isNull())
            row->ResetItemRects();
        row->m_bAboveView = y + height < 0;
        y += height + LUMLIST_ROW_GAP;
    }
    if (m_aRows.constData() != rows.constData()) {
        // A row's drawing changed the rows: the next frame visits them all.
        m_bDrawnRowsKnown = false;
        return;
    }
    if (drawnFirst < 0)
        drawnFirst = drawnEnd = inView;
    if (!walk)
        ForgetRowsLeftInView(drawnFirst, drawnEnd, inViewTop);
    m_nDrawnFirst = drawnFirst;
    m_nDrawnEnd = drawnEnd;
    m_bDrawnRowsKnown = true;
}

void CLumvioListCtrl::ForgetRowsLeftInView(qsizetype first, qsizetype end, int firstTop)
{
    // Rows before the drawn ones are marked above the view (but the one just before them
    // when its bottom meets the top edge), rows after them not: only the rows the view
    // moved past since the last frame change, and of those only the rows the last frame
    // drew have rectangles.
    const qsizetype lastFirst = std::min(m_nDrawnFirst, m_aRows.size());
    const qsizetype lastEnd = std::min(m_nDrawnEnd, m_aRows.size());
    for (qsizetype k = std::max<qsizetype>(0, std::min(lastFirst, first) - 1); k < first; ++k) {
        CLumvioListItem* row = m_aRows.at(k);
        if (k >= lastFirst && k < lastEnd)
            row->ResetItemRects();
        row->m_bAboveView = k + 1 < first || firstTop - LUMLIST_ROW_GAP < 0;
    }
    for (qsizetype k = end; k < lastEnd; ++k) {
        CLumvioListItem* row = m_aRows.at(k);
        if (k >= lastFirst)
            row->ResetItemRects();
        row->m_bAboveView = false;
    }
}

void CLumvioListCtrl::DrawHeader(QPainter* dc)
{
    const int width = Right(m_rcClient);
    if (m_bHeaderColors) {
        for (int i = 0; i < LUMLIST_HEADER_HEIGHT; ++i)
            HLine(dc, 0, width, i, m_aHeaderColors[size_t(i)]);
    }
    if (m_HeaderFont.GetFont())
        dc->setFont(*m_HeaderFont.GetFont());
    dc->setPen(Qt::black);
    const QFontMetricsF metrics(dc->font(), dc->device());
    int x = 0;
    for (qsizetype k = 0; k < m_aColumns.size(); ++k) {
        const LumListColumn* column = m_aColumns.at(k);
        if (column->m_bHidden && k > 1)
            continue;
        const QString caption = GetColumnCaption(int(k));
        // Rounded up, so that a caption that fits is not cut by a fraction of a pixel.
        int cx = int(std::ceil(metrics.horizontalAdvance(caption)));
        const int cy = int(std::ceil(metrics.height()));
        if (column->m_nWidth - 5 < cx)
            cx = column->m_nWidth - 5;
        else if (cx == 0)
            cx = column->m_nWidth;
        const QRect box = RectLTRB(
            x + 5, (LUMLIST_HEADER_HEIGHT - cy) / 2, x + 5 + cx, (LUMLIST_HEADER_HEIGHT + cy) / 2);
        dc->drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
            metrics.elidedText(caption, Qt::ElideRight, qreal(std::max(0, cx))));
        if (column->m_pImageList && column->m_nImage >= 0
            && column->m_nImage < column->m_pImageList->size())
            dc->drawPixmap(QRect(box.left() + (box.width() - 16) / 2 - 4, box.top() - 7, 16, 16),
                column->m_pImageList->at(column->m_nImage));
        if (k > 1) {
            if (!m_HeaderArt.isNull())
                dc->drawImage(QRect(x, 0, 2, LUMLIST_HEADER_HEIGHT), m_HeaderArt);
            if (!m_aRows.isEmpty())
                VLine(dc, x, LUMLIST_HEADER_HEIGHT, Bottom(m_rcClient), LUMLIST_CLR_COLUMN_LINE);
        }
        x += column->m_nWidth;
    }
}

QString CLumvioListCtrl::GetColumnCaption(int column) const
{
    const QString& caption = m_aColumns.at(column)->m_sCaption;
    if (caption != QLatin1String(LUMLIST_PREVIEWS_CAPTION))
        return caption;
    if (!m_aRows.isEmpty())
        return QStringLiteral("Previews - %1 (%2)").arg(m_sTitle).arg(m_aRows.size());
    if (!m_sTitle.isEmpty())
        return QStringLiteral("Previews - %1").arg(m_sTitle);
    return caption;
}

void CLumvioListCtrl::DrawScrollBar(QPainter* dc)
{
    const QRect& sb = m_rcScrollBar;
    const int area = m_rcRows.height();
    const qint64 total = m_nTotalHeight;
    const QRgb track
        = (m_bThumbHot || m_bThumbDragging) ? LUMLIST_CLR_TRACK_HOT : LUMLIST_CLR_TRACK;
    const int top = sb.top();
    const int bottom = Bottom(sb);
    VLine(dc, sb.left() + 4, top + 3, bottom - 3, track);
    VLine(dc, sb.left() + 5, top + 3, bottom - 3, track);
    for (int x : { sb.left() + 3, sb.left() + 6 }) {
        VLine(dc, x, top + 3, top + 6, track);
        VLine(dc, x, bottom - 6, bottom - 3, track);
    }
    // The thumb moves over the track less its 18 pixels of ends; no thumb fits in less.
    if (area <= LUMLIST_THUMB_MARGIN || total <= 0) {
        m_rcThumb = QRect();
        return;
    }
    const qint64 usable = area - LUMLIST_THUMB_MARGIN;
    const int length = int(std::max<qint64>(usable * area / total, LUMLIST_THUMB_MIN));
    const int thumbTop = top + 9 + int(qint64(m_nScrollPos) * usable / total);
    m_rcThumb = RectLTRB(sb.left() + 1, thumbTop, sb.left() + 9, thumbTop + length);
    const int left = m_rcThumb.left();
    const int right = Right(m_rcThumb);
    const int thumbBottom = Bottom(m_rcThumb);
    const bool hot = m_bThumbHot || m_bThumbDragging;
    dc->fillRect(m_rcThumb, QColor(hot ? LUMLIST_CLR_THUMB_HOT : LUMLIST_CLR_THUMB));
    VLine(dc, left - 1, thumbTop, thumbBottom - 1, LUMLIST_CLR_THUMB_EDGE);
    HLine(dc, left - 1, right, thumbTop, LUMLIST_CLR_THUMB_EDGE);
    VLine(dc, right, thumbTop, thumbBottom - 1, track);
    HLine(dc, left - 1, right + 1, thumbBottom - 1, track);
}
