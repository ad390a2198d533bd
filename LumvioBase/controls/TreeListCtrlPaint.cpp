/*
 * Lays out, scrolls, sorts and paints a tree list with Qt. A paint recomputes the rectangles,
 * draws the rows that meet the window from a flattened list of the tree, then lays the header and
 * the scroll bars over them. The scroll methods change clamped pixel offsets and ask for a
 * repaint; they draw nothing themselves. Whether a bar is shown is decided while painting, and the
 * scroll limits read those flags, so the limits follow the last paint. The limits also rest on the
 * rectangles of the last UpdateLayout.
 */
#include "controls/RowItem.h"
#include "controls/TreeListCtrl.h"
#include "controls/TreeListCtrlGeometry.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <utility>

using namespace TreeListGeometry;

// --- Layout ---

void TreeListCtrl::UpdateLayout()
{
    const int cx = width();
    const int cy = height();
    const int rowsTop = (m_dwStyle & TLS_NO_HEADER) ? 0 : TREELIST_HEADER_HEIGHT;
    // One pixel smaller than the widget on each side; OnPaint grows it by one again to get the
    // area it fills.
    m_rcClient = MakeRect(1, 1, cx - 1, cy - 1);
    if (m_dwStyle & TLS_NO_HEADER)
        m_rcHeader = QRect();
    else
        m_rcHeader
            = MakeRect(0, 0, qMax(m_nTotalWidth, m_rcClient.width()), TREELIST_HEADER_HEIGHT);
    // The full area below the header, with no room taken off for the scroll bars. Code that needs
    // the uncovered part has to subtract a bar itself, as RowsViewHeight does.
    m_rcRows = MakeRect(0, rowsTop, cx, cy);
    m_rcVScrollBar = MakeRect(cx - TREELIST_VSCROLL_WIDTH, rowsTop, cx, cy);
    m_rcHScrollBar = MakeRect(0, cy - TREELIST_HSCROLL_HEIGHT, cx, cy);
}

void TreeListCtrl::OnSize(int, int cy, int oldHeight)
{
    UpdateLayout();
    m_rcBackground = m_rcClient;
    // When the window grows taller, the offset drops by the growth, so the new space shows rows
    // from above instead of a gap below. With an offset of 50, growing from 300 to 330 gives 20.
    // Qt reports an old height of -1 when there was no earlier size, and that case is left out.
    if (m_nVScrollOffset > 0 && oldHeight >= 0 && cy > oldHeight)
        m_nVScrollOffset = qMax(0, m_nVScrollOffset - (cy - oldHeight));
    update();
}

void TreeListCtrl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    OnSize(event->size().width(), event->size().height(), event->oldSize().height());
}

void TreeListCtrl::UpdateListHeaderRect()
{
    UpdateLayout();
    update();
}

// Reads the rectangle left by the last UpdateLayout, so a change of style or size shows here after
// the next layout.
int TreeListCtrl::HeaderBottom() const
{
    return Bottom(m_rcHeader);
}

// --- The painted order ---

void TreeListCtrl::EnsureRowLayout()
{
    // The flattened list is kept until something clears this flag; any change to the rows, their
    // order or their expansion has to clear it.
    if (m_bRowLayoutValid)
        return;
    m_aRowLayout.clear();
    // The virtual height counts rows, not pixels. It serves as a capacity hint here, and append
    // still grows the list if the count is too low.
    m_aRowLayout.reserve(m_nVirtualHeight);
    // Depth first over the shown rows, the way they are painted.
    QList<std::pair<const QList<RowItem*>*, qsizetype>> stack;
    stack.append({ &m_aRows, 0 });
    while (!stack.isEmpty()) {
        // These are references into the stack, so next++ moves the stored position on. The append
        // of the children below may reallocate the stack, so neither name may be used after it.
        auto& [siblings, next] = stack.last();
        if (next >= siblings->size()) {
            stack.removeLast();
            continue;
        }
        RowItem* row = siblings->at(next++);
        // next already points past this row. With three siblings, the row at 2 leaves next at 3,
        // equal to the size, and is marked as last.
        row->m_bLastSibling = next == siblings->size() ? 1 : 0;
        row->m_nVisibleIndex = int(m_aRowLayout.size());
        m_aRowLayout.append(row);
        // Pushing the children now makes them come out before the next sibling. Children of a
        // collapsed row are not visited and keep whatever index they had before.
        if (row->m_bExpanded && !row->m_aChildren.isEmpty())
            stack.append({ &row->m_aChildren, 0 });
    }
    m_bRowLayoutValid = true;
}

// Gives the row's place in painted order, or -1 for null or for a row that is not shown.
int TreeListCtrl::GetVisibleIndex(RowItem* row)
{
    if (!row || !IsShown(row))
        return -1;
    EnsureRowLayout();
    const int index = row->m_nVisibleIndex;
    // A row left out of the last flattening still carries an old index, so the index counts only
    // if the list holds this very row there.
    if (index < 0 || index >= m_aRowLayout.size() || m_aRowLayout.at(index) != row)
        return -1;
    return index;
}

// --- Scrolling ---

int TreeListCtrl::ContentHeight() const
{
    // While the horizontal bar is shown, the content gets extra height so that the last row can be
    // scrolled clear of it.
    return m_nVirtualHeight * m_nRowHeight + (m_bHScrollBar ? TREELIST_BAR_ALLOWANCE : 0);
}

int TreeListCtrl::RowsViewHeight() const
{
    return m_rcRows.height() - (m_bHScrollBar ? TREELIST_HSCROLL_HEIGHT : 0);
}

int TreeListCtrl::MaxVScrollOffset() const
{
    // Compares with the full row area because ContentHeight already makes room for the horizontal
    // bar; using RowsViewHeight here would count the bar twice. The result is 0 when everything
    // fits.
    return qMax(0, ContentHeight() - m_rcRows.height());
}

void TreeListCtrl::SetVScrollOffset(int offset)
{
    // The limit depends on m_rcRows, so callers that may run after a size change refresh the
    // layout first. An offset that stays the same after clamping causes no repaint.
    offset = qBound(0, offset, MaxVScrollOffset());
    if (offset == m_nVScrollOffset)
        return;
    m_nVScrollOffset = offset;
    update();
}

void TreeListCtrl::SetHScrollOffset(int offset)
{
    // Same scheme as the content height: the vertical bar adds width so that the last column can
    // be moved out from under it.
    const int contentWidth = m_nTotalWidth + (m_bVScrollBar ? TREELIST_BAR_ALLOWANCE : 0);
    offset = qBound(0, offset, qMax(0, contentWidth - m_rcRows.width()));
    if (offset == m_nHScrollOffset)
        return;
    m_nHScrollOffset = offset;
    update();
}

// Scrolls by the least amount that shows the whole row at this place in painted order. With rows
// of 20, a view of 100 and an offset of 0, position 7 spans 140 to 160 and moves the offset to 60.
// A position of -1, as GetVisibleIndex gives for a row that is not shown, does nothing.
void TreeListCtrl::MakeRowVisible(int position)
{
    UpdateLayout();
    const int view = RowsViewHeight();
    if (position < 0 || view <= 0)
        return;
    const int top = position * m_nRowHeight;
    const int bottom = top + m_nRowHeight;
    int offset = m_nVScrollOffset;
    if (top < offset)
        offset = top;
    else if (bottom > offset + view)
        offset = bottom - view;
    SetVScrollOffset(offset);
}

void TreeListCtrl::GoUp(int steps)
{
    // The flag is set by painting, so these steps have no effect until a paint has found the
    // content too tall.
    if (!m_bVScrollBar)
        return;
    SetVScrollOffset(m_nVScrollOffset - TREELIST_SCROLL_STEP * steps);
}

void TreeListCtrl::GoDown(int steps)
{
    if (!m_bVScrollBar)
        return;
    SetVScrollOffset(m_nVScrollOffset + TREELIST_SCROLL_STEP * steps);
}

// The unit depends on the bar: vertical positions count rows, horizontal ones count pixels.
// Vertical position 5 with rows of 20 becomes offset 100.
void TreeListCtrl::ScrollWindow(int bar, int position)
{
    if (bar == TLSB_VERT)
        SetVScrollOffset(position * m_nRowHeight);
    else
        SetHScrollOffset(position);
}

void TreeListCtrl::OnVScroll(int code, int position)
{
    UpdateLayout();
    // A page is at least one row, so paging still moves when the view is lower than a row.
    const int page = qMax(m_nRowHeight, RowsViewHeight());
    switch (code) {
    case TLSB_LINEUP:
        SetVScrollOffset(m_nVScrollOffset - m_nRowHeight);
        break;
    case TLSB_LINEDOWN:
        SetVScrollOffset(m_nVScrollOffset + m_nRowHeight);
        break;
    case TLSB_PAGEUP:
        SetVScrollOffset(m_nVScrollOffset - page);
        break;
    case TLSB_PAGEDOWN:
        SetVScrollOffset(m_nVScrollOffset + page);
        break;
    case TLSB_THUMBPOSITION:
    case TLSB_THUMBTRACK:
        ScrollWindow(TLSB_VERT, position);
        break;
    case TLSB_TOP:
        SetVScrollOffset(0);
        break;
    case TLSB_BOTTOM:
        SetVScrollOffset(MaxVScrollOffset());
        break;
    default:
        break;
    }
}

void TreeListCtrl::OnHScroll(int code, int position)
{
    UpdateLayout();
    const int page = qMax(1, m_rcRows.width());
    switch (code) {
    case TLSB_LINEUP:
        SetHScrollOffset(m_nHScrollOffset - TREELIST_SCROLL_STEP);
        break;
    case TLSB_LINEDOWN:
        SetHScrollOffset(m_nHScrollOffset + TREELIST_SCROLL_STEP);
        break;
    case TLSB_PAGEUP:
        SetHScrollOffset(m_nHScrollOffset - page);
        break;
    case TLSB_PAGEDOWN:
        SetHScrollOffset(m_nHScrollOffset + page);
        break;
    case TLSB_THUMBPOSITION:
    case TLSB_THUMBTRACK:
        SetHScrollOffset(position);
        break;
    case TLSB_TOP:
        SetHScrollOffset(0);
        break;
    case TLSB_BOTTOM:
        // Serves as a large value that the clamp in SetHScrollOffset cuts down to the rightmost
        // offset.
        SetHScrollOffset(m_nTotalWidth);
        break;
    default:
        break;
    }
}

int TreeListCtrl::GetScrollPosition(int bar) const
{
    // The reverse of ScrollWindow, rounded down: offset 110 with rows of 20 gives 5. Setting that
    // position again lands on 100, so reading and writing back can lose part of a row.
    if (bar == TLSB_VERT)
        return m_nRowHeight > 0 ? m_nVScrollOffset / m_nRowHeight : 0;
    return m_nHScrollOffset;
}

int TreeListCtrl::GetScrollTrackPosition(int bar) const
{
    // Thumb tracking moves the content at once, so the track position and the scroll position are
    // the same.
    return GetScrollPosition(bar);
}

// A nonzero redraw forces a repaint even if the offset did not change. Passing 0 does not hold
// back the repaint that a changed offset asks for.
void TreeListCtrl::SetScrollPosition(int bar, int position, int redraw)
{
    ScrollWindow(bar, position);
    if (redraw)
        update();
}

// Returns how many whole rows fit and fills in the other end of the range. A height of 205 with
// rows of 20 gives 10. Without fromLast, a negative first is replaced by the scroll position, and
// first 5 gives last 15, one past the final row. With fromLast, last 15 gives first 5, never below
// 0. Null pointers are allowed, and the count is still returned.
int TreeListCtrl::GetVisibleRows(int* first, int* last, int, int fromLast)
{
    const int height = m_rcClient.height() - m_rcHeader.height();
    const int rowHeight = qMax(1, m_nRowHeight);
    int count = height / rowHeight;
    if (height % rowHeight > rowHeight - 1)
        ++count;
    if (!fromLast) {
        if (first && *first < 0)
            *first = GetScrollPosition(TLSB_VERT);
        if (first && last)
            *last = *first + count;
    } else if (first && last) {
        *first = qMax(0, *last - count);
    }
    return count;
}

// --- Sorting ---

void TreeListCtrl::QuickSort(QList<RowItem*>& rows, int column, int low, int high, int ascending)
{
    // Sorts the range low to high in place, both ends included; equal rows may change their order.
    // CompareRows is matched against exactly -1 and 1, so any other result counts as equal.
    // Reordering does not touch the flattened list, so the caller has to see that it is rebuilt.
    while (low < high) {
        // The pivot is held as a row pointer, not as an index, so it stays the same row when the
        // swaps move it.
        RowItem* pivot = rows.at((low + high) / 2);
        int i = low;
        int j = high;
        const int first = ascending ? -1 : 1;
        do {
            // The bounds only matter to cells that do not compare equal to themselves.
            while (i < high && rows.at(i)->CompareRows(pivot, column) == first)
                ++i;
            while (j > low && rows.at(j)->CompareRows(pivot, column) == -first)
                --j;
            if (i <= j) {
                if (i != j)
                    rows.swapItemsAt(i, j);
                // Both ends step on even when they met on one row; otherwise the loop would not
                // end. Values 3, 1, 2 have pivot 1: 3 and 1 swap, i becomes 1 and j becomes 0,
                // which leaves 3, 2 for the next round.
                ++i;
                --j;
            }
        } while (i <= j);
        // The smaller side recursively, the larger in this loop: the depth stays small.
        if (j - low < high - i) {
            if (low < j)
                QuickSort(rows, column, low, j, ascending);
            low = i;
        } else {
            if (i < high)
                QuickSort(rows, column, i, high, ascending);
            high = j;
        }
    }
}

// --- Painting ---

void TreeListCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    OnPaint(painter);
}

void TreeListCtrl::EnsureFonts(QPaintDevice* device)
{
    // The fonts are created from a paint device, so this waits for a paint; later paints find them
    // ready.
    if (!m_NormalFont.IsCreated())
        m_NormalFont.CreateFontW(device);
    if (!m_BoldFont.IsCreated())
        m_BoldFont.CreateFontW(device);
    if (!m_ProgressBarFont.IsCreated())
        m_ProgressBarFont.CreateFontW(device);
}

void TreeListCtrl::DrawBackground(QPainter* painter, QRect rect)
{
    painter->fillRect(rect, QColor(TREELIST_CLR_BACKGROUND));
}

void TreeListCtrl::ResetPaintedRows()
{
    // The list holds plain pointers from the last paint and calls through them here, so a row must
    // leave the list before it is deleted. as_const keeps the loop from detaching the Qt list.
    for (RowItem* row : std::as_const(m_aPaintedRows))
        row->ResetOwnDraw();
    m_aPaintedRows.clear();
}

void TreeListCtrl::DrawBandText(QPainter* painter, const QString& text)
{
    // The raise is taken off before halving, so the band sits above the middle by half of it.
    const int top = (m_rcClient.height() - TREELIST_EMPTY_TEXT_RAISE) / 2;
    const QRect band = MakeRect(m_rcClient.x(), top, Right(m_rcClient), top + m_nRowHeight);
    painter->setPen(QColor(TREELIST_CLR_PLAIN_TEXT));
    DrawLine(painter, band, TLCF_CENTER, text);
}

void TreeListCtrl::ShadeSortColumn(QPainter* painter)
{
    // Walks the columns in display order, adding up the widths of the shown ones until it meets
    // the sort column. A hidden sort column gets no shade. It runs before the rows are drawn, so
    // their text ends up on top.
    int x = -m_nHScrollOffset;
    for (int position = 0; position < m_aOrderToIndex.size(); ++position) {
        const int column = m_aOrderToIndex.at(position);
        if (column < 0 || column >= m_aColumns.size() || m_aColumns.at(column)->m_bHidden)
            continue;
        const int width = GetColumnWidth(column);
        if (column == m_nSortColumn) {
            painter->fillRect(MakeRect(x, m_rcRows.y(), x + width, Bottom(m_rcBackground)),
                QColor(TREELIST_CLR_SORT_SHADE));
            return;
        }
        x += width;
    }
}

void TreeListCtrl::OnPaint(QPainter& painter)
{
    UpdateLayout();
    m_rcBackground = m_rcClient.adjusted(-1, -1, 1, 1);
    DrawBackground(&painter, m_rcBackground);
    EnsureFonts(painter.device());
    if (const QFont* font = m_NormalFont.GetFont())
        painter.setFont(*font);
    painter.setPen(QColor(TREELIST_CLR_PLAIN_TEXT));
    // Must come before the rows are drawn, since the loop below fills the same list again.
    ResetPaintedRows();

    // An empty list shows the empty text even while loading; the loading text needs at least one
    // row.
    if (m_aRows.isEmpty()) {
        DrawBandText(&painter,
            m_sEmptyText.isEmpty() ? QString::fromLatin1(TREELIST_EMPTY_TEXT) : m_sEmptyText);
    } else if (m_bLoading) {
        DrawBandText(&painter, QString::fromLatin1(TREELIST_LOADING_TEXT));
    } else {
        if (!(m_dwStyle & TLS_NO_SORT_SHADE))
            ShadeSortColumn(&painter);
        // Only the rows inside the window are visited.
        EnsureRowLayout();
        const int rowHeight = qMax(1, m_nRowHeight);
        const int origin = m_rcRows.y() - m_nVScrollOffset;
        const int backgroundBottom = Bottom(m_rcBackground);
        // Starts a little early, and the test in the loop drops rows that end above the window.
        // With rows of 20 starting at 24 and an offset of 200 this gives 7; row 7 ends at -16 and
        // is skipped, row 8 ends at 4 and is drawn.
        const int first = qMax(0, (m_nVScrollOffset - m_rcRows.y()) / rowHeight - 1);
        for (int index = first; index < m_aRowLayout.size(); ++index) {
            const int top = origin + index * rowHeight;
            // Tops grow with the index, so nothing after this row can be in the window.
            if (top > backgroundBottom)
                break;
            if (top + rowHeight < 0)
                continue;
            QRect rect = MakeRect(-m_nHScrollOffset, top, Right(m_rcClient), top + rowHeight);
            RowItem* row = m_aRowLayout.at(index);
            DrawRow(&painter, row, rect);
            m_aPaintedRows.append(row);
        }
    }

    // Drawn after the rows because they may reach up into the header area, which the header then
    // covers.
    if (!(m_dwStyle & TLS_NO_HEADER))
        DrawListHeader(&painter, m_rcHeader, m_nHScrollOffset);
    if (m_bLoading)
        return;
    DrawScrollBar(&painter);
    // DrawScrollBar may just have cleared the flag because everything fits. The rows above were
    // drawn with the old offset, so it is reset and another paint is asked for.
    if (!m_bVScrollBar && m_nVScrollOffset != 0) {
        m_nVScrollOffset = 0;
        update();
    }
    // DrawRow widened the column during this paint, so the layout is redone and the rows are
    // painted again at the new width.
    if (m_bHeaderChanged) {
        m_bHeaderChanged = 0;
        UpdateLayout();
        update();
    }
}

void TreeListCtrl::DrawRow(QPainter* painter, RowItem* row, QRect& rect)
{
    if (Bottom(rect) < 0 || rect.y() > Bottom(m_rcBackground)) {
        row->ResetOwnDraw();
        return;
    }
    const QFont saved = painter->font();
    const FontCtrl& font = row->m_bBold && !(m_dwStyle & TLS_NO_BOLD) ? m_BoldFont : m_NormalFont;
    if (font.GetFont())
        painter->setFont(*font.GetFont());
    // Turns the sort column into its display position, since the loop below compares positions. A
    // sort column of -1 stays -1 and matches no cell.
    const int sortPosition = m_nSortColumn >= 0 && m_nSortColumn < m_aIndexToOrder.size()
        ? m_aIndexToOrder.at(m_nSortColumn)
        : m_nSortColumn;
    // A focus mark is passed on as a selection, so the cells cannot tell the two apart.
    const int selected = row->m_bSelected || row->m_bFocusMark;
    int x = rect.x();
    for (int position = 0; position < m_aOrderToIndex.size() && x < Right(rect); ++position) {
        const int column = m_aOrderToIndex.at(position);
        if (column < 0 || column >= m_aColumns.size())
            continue;
        _struct_HEADERCOLUMN* header = m_aColumns.at(column);
        if (header->m_bHidden)
            continue;
        const int width = GetColumnWidth(column);
        const QRect cell = MakeRect(x, rect.y(), x + width, Bottom(rect));
        const int needed = row->DrawRowColumn(painter, this, column, cell,
            m_dwStyle | unsigned(header->m_nFormat), selected, position == sortPosition,
            position == 0);
        // A lone column grows to the widest content drawn so far. With a total of 200 and 260
        // needed, both widths become 260; the next paint no longer finds more needed, so the
        // repaints stop.
        if (m_aColumns.size() == 1 && needed > m_nTotalWidth) {
            m_nTotalWidth = needed;
            header->m_nWidth = needed;
            m_bHeaderChanged = 1;
        }
        x += width;
    }
    painter->setFont(saved);
    // Spans the total width from x 0, whatever the horizontal offset; the vertical edges are those
    // of the row as painted.
    row->m_rcRow = MakeRect(0, rect.y(), m_nTotalWidth, Bottom(rect));
}

void TreeListCtrl::DrawListHeader(QPainter* painter, QRect header, int offset)
{
    painter->fillRect(header, QColor(TREELIST_CLR_HEADER));
    const int bottom = Bottom(header);
    // Stacks three lines upward from the last pixel row of the header. They start left of the
    // header by the scroll offset.
    for (int line = 0; line < 3; ++line)
        HLine(painter, bottom - 1 - line, header.x() - offset, Right(header),
            TREELIST_CLR_HEADER_LINES[line]);
    const QFont saved = painter->font();
    if (const QFont* font = m_NormalFont.GetFont())
        painter->setFont(*font);
    painter->setPen(QColor(TREELIST_CLR_PLAIN_TEXT));

    int x = header.x() - offset;
    for (int position = 0; position < m_aOrderToIndex.size(); ++position) {
        const int index = m_aOrderToIndex.at(position);
        if (index < 0 || index >= m_aColumns.size() || m_aColumns.at(index)->m_bHidden)
            continue;
        _struct_HEADERCOLUMN* column = m_aColumns.at(index);
        const QRect cell = MakeRect(x, header.y(), x + GetColumnWidth(index), bottom);
        // Keeps the scrolled position of the cell; the drag frame below is built from it. Hidden
        // columns are skipped and keep their old rectangle.
        column->m_rcRect = cell;
        const int right = Right(cell);
        VLine(painter, right - 1, cell.y() + 3, bottom - 3, TREELIST_CLR_HEADER_SEPARATOR_DARK);
        VLine(painter, right - 2, cell.y() + 3, bottom - 3, TREELIST_CLR_HEADER_SEPARATOR_LIGHT);
        // Painted after the separators and the bottom lines so that it covers them, and before the
        // caption so that the text stays visible.
        if (column->m_bHot) {
            painter->fillRect(cell, QColor(TREELIST_CLR_HEADER_HOT));
            for (int line = 0; line < 3; ++line)
                HLine(painter, bottom - 1 - line, cell.x(), right,
                    TREELIST_CLR_HEADER_HOT_LINES[line]);
        }
        DrawLine(painter, cell.adjusted(0, 2, 0, 0), TLCF_CENTER, column->m_sCaption);
        x = right;
    }

    // The frame appears once the pointer has moved sideways by more than the slack, so a plain
    // click on a header shows none. A press at 100 dragged to 130 shifts the frame 30 to the
    // right.
    if (m_nPressedColumn >= 0 && m_nPressedColumn < m_aColumns.size()
        && qAbs(m_ptHeaderDrag.x() - m_ptHeaderPress.x()) > TREELIST_DRAG_FRAME_SLACK) {
        const QRect frame = m_aColumns.at(m_nPressedColumn)
                                ->m_rcRect.translated(m_ptHeaderDrag.x() - m_ptHeaderPress.x(), 0);
        const QColor red(TREELIST_CLR_DRAG_FRAME);
        const int pen = TREELIST_DRAG_FRAME_PEN;
        // Four filled strips keep the frame inside the cell's bounds.
        painter->fillRect(QRect(frame.x(), frame.y(), frame.width(), pen), red);
        painter->fillRect(QRect(frame.x(), Bottom(frame) - pen, frame.width(), pen), red);
        painter->fillRect(QRect(frame.x(), frame.y(), pen, frame.height()), red);
        painter->fillRect(QRect(Right(frame) - pen, frame.y(), pen, frame.height()), red);
    }
    painter->setFont(saved);
}

void TreeListCtrl::DrawScrollBar(QPainter* painter)
{
    const int viewHeight = m_rcRows.height();
    const int viewWidth = m_rcRows.width();
    // ContentHeight depends on the horizontal flag as it was before this call. If that flag turns
    // on below, the extra height is weighed in the repaint that update asks for.
    const bool needVertical = ContentHeight() > viewHeight;
    const bool needHorizontal = m_nTotalWidth > viewWidth;
    if (needVertical && !m_bVScrollBar) {
        m_bVScrollBar = 1;
        update();
    }
    if (needHorizontal && !m_bHScrollBar) {
        m_bHScrollBar = 1;
        update();
    }
    // The vertical flag has to be settled before the horizontal bar is drawn, because that bar's
    // length and content width depend on it.
    if (needVertical)
        DrawVerticalBar(painter, ContentHeight());
    else
        m_bVScrollBar = 0;
    if (needHorizontal)
        DrawHorizontalBar(painter, m_nTotalWidth + (m_bVScrollBar ? TREELIST_BAR_ALLOWANCE : 0));
    else
        m_bHScrollBar = 0;
}

void TreeListCtrl::DrawVerticalBar(QPainter* painter, int contentHeight)
{
    const QRect bar = m_rcVScrollBar;
    const int left = bar.x();
    const int top = bar.y();
    const int bottom = Bottom(bar);
    const int view = m_rcRows.height();
    const bool active = m_bVThumbHot || m_bVThumbDrag;
    const QRgb rail = active ? TREELIST_CLR_RAIL_HOT : TREELIST_CLR_RAIL;
    painter->fillRect(
        MakeRect(left - 3, top, Right(bar), bottom), QColor(TREELIST_CLR_BAR_BACKGROUND));
    VLine(painter, left + 4, top + 3, bottom - 3, rail);
    VLine(painter, left + 5, top + 3, bottom - 3, rail);
    for (int x : { left + 3, left + 6 }) {
        VLine(painter, x, top + 3, top + 6, rail);
        VLine(painter, x, bottom - 6, bottom - 3, rail);
    }
    if (contentHeight <= 0)
        return;
    const int track = view - TREELIST_THUMB_MARGIN;
    const double ratio = double(track) / contentHeight;
    // The product is formed in 64 bits so that it cannot overflow before the division. With a
    // track of 180, a view of 200 and content of 1000, the length is 36 unless the minimum is
    // larger, and an offset of 500 moves the thumb down by 90.
    const int length = qMax(TREELIST_THUMB_MIN, int(qint64(track) * view / contentHeight));
    const int thumbTop = top + TREELIST_THUMB_OFFSET + int(ratio * m_nVScrollOffset);
    m_rcVThumb = MakeRect(left + 1, thumbTop, left + 1 + TREELIST_THUMB_WIDTH, thumbTop + length);
    painter->fillRect(m_rcVThumb, QColor(active ? TREELIST_CLR_THUMB_HOT : TREELIST_CLR_THUMB));
    VLine(painter, m_rcVThumb.x() - 1, thumbTop, Bottom(m_rcVThumb), TREELIST_CLR_THUMB_LIGHT);
    HLine(painter, thumbTop, m_rcVThumb.x(), Right(m_rcVThumb), TREELIST_CLR_THUMB_LIGHT);
    VLine(painter, Right(m_rcVThumb) - 1, thumbTop, Bottom(m_rcVThumb), rail);
    HLine(painter, Bottom(m_rcVThumb) - 1, m_rcVThumb.x(), Right(m_rcVThumb), rail);
}

void TreeListCtrl::DrawHorizontalBar(QPainter* painter, int contentWidth)
{
    const QRect bar = m_rcHScrollBar;
    const int left = bar.x();
    const int top = bar.y();
    // Stops short of the vertical bar so that the two do not overlap in the corner.
    const int right = Right(bar) - (m_bVScrollBar ? TREELIST_BAR_ALLOWANCE : 0);
    const int view = m_rcRows.width();
    const bool active = m_bHThumbHot || m_bHThumbDrag;
    const QRgb rail = active ? TREELIST_CLR_RAIL_HOT : TREELIST_CLR_RAIL;
    painter->fillRect(
        MakeRect(left, top - 3, right, Bottom(bar)), QColor(TREELIST_CLR_BAR_BACKGROUND));
    HLine(painter, top + 4, left + 3, right - 4, rail);
    HLine(painter, top + 5, left + 3, right - 4, rail);
    for (int y : { top + 3, top + 6 }) {
        HLine(painter, y, left + 3, left + 6, rail);
        HLine(painter, y, right - 7, right - 4, rail);
    }
    if (contentWidth <= 0)
        return;
    const int track = view - TREELIST_THUMB_MARGIN;
    // contentWidth includes the same allowance that SetHScrollOffset uses for its limit, so thumb
    // and offset share one scale.
    const double ratio = double(track) / contentWidth;
    const int length = qMax(TREELIST_THUMB_MIN, int(qint64(track) * view / contentWidth));
    const int thumbLeft = left + TREELIST_THUMB_OFFSET + int(ratio * m_nHScrollOffset);
    m_rcHThumb = MakeRect(thumbLeft, top + 1, thumbLeft + length, top + 1 + TREELIST_THUMB_WIDTH);
    painter->fillRect(m_rcHThumb, QColor(active ? TREELIST_CLR_THUMB_HOT : TREELIST_CLR_THUMB));
    HLine(painter, m_rcHThumb.y() - 1, thumbLeft, Right(m_rcHThumb), TREELIST_CLR_THUMB_LIGHT);
    VLine(painter, thumbLeft, m_rcHThumb.y(), Bottom(m_rcHThumb), TREELIST_CLR_THUMB_LIGHT);
    HLine(painter, Bottom(m_rcHThumb) - 1, thumbLeft, Right(m_rcHThumb), rail);
    VLine(painter, Right(m_rcHThumb) - 1, m_rcHThumb.y(), Bottom(m_rcHThumb), rail);
}
