/*
 * Draws a tree list cell as a progress bar with its percentage on top, and orders such cells by
 * their value. A cell with text hands the whole drawing to TextColumnItem instead, so the bar
 * appears only while m_sText is empty. The kind set in the constructor is what Compare relies on
 * before it casts another item.
 */
#include "controls/ProgressColumnItem.h"

#include "controls/TreeListCtrl.h"
#include "controls/TreeListCtrlGeometry.h"

using namespace TreeListGeometry;

ProgressColumnItem::ProgressColumnItem(RowItem* row)
    : TextColumnItem(row)
{
    m_nKind = COLUMNITEM_PROGRESS;
}

int ProgressColumnItem::Compare(ColumnItem* other)
{
    // Items of another kind count as equal, which also keeps the cast below valid.
    if (!other || other->m_nKind != COLUMNITEM_PROGRESS)
        return 0;
    // Compares the stored values, not the bounded ones that Draw uses: two values above
    // PROGRESS_MAX look the same but still sort apart.
    const int theirs = static_cast<ProgressColumnItem*>(other)->m_nPercent;
    return m_nPercent < theirs ? -1 : (m_nPercent > theirs ? 1 : 0);
}

int ProgressColumnItem::Draw(QPainter* painter, TreeListCtrl* control, QRect cell, unsigned format,
    int selected, int multiColumn, int firstColumn)
{
    if (!m_sText.isEmpty())
        return TextColumnItem::Draw(painter, control, cell, format, 0, multiColumn, 1);

    const int indent = GetIndent(control, format & TLCF_TREE_COLUMN);
    // An indent wider than the cell stops at its right edge; the margins then make the test below
    // fail and no bar is drawn.
    const int left = qMin(cell.x() + indent, Right(cell)) + PROGRESS_MARGIN_X;
    const int right = Right(cell) - PROGRESS_MARGIN_X;
    const int top = cell.y() + PROGRESS_MARGIN_Y;
    const int bottom = Bottom(cell) - PROGRESS_MARGIN_Y;
    if (right > left && bottom > top) {
        const QRect outer = MakeRect(left, top, right, bottom);
        const QRect inner = outer.adjusted(1, 1, -1, -1);
        // Three nested fills, one pixel smaller each time, leave an outline, an inner frame and
        // the blank area for the bar.
        painter->fillRect(outer, QColor(PROGRESS_CLR_OUTLINE));
        painter->fillRect(inner, QColor(PROGRESS_CLR_INNER));
        const QRect blank = inner.adjusted(1, 1, -1, -1);
        painter->fillRect(blank, QColor(TREELIST_CLR_BACKGROUND));

        const int percent = qBound(0, m_nPercent, PROGRESS_MAX);
        // inner.width() - 2 is the width of the blank area. Multiplying first keeps the precision:
        // 80 pixels at half of PROGRESS_MAX give 40. A small value can round down to 0, and then
        // there is no bar.
        const int width = (inner.width() - 2) * percent / PROGRESS_MAX;
        if (width > 0) {
            const QRect bar(blank.x(), blank.y(), width, blank.height());
            painter->fillRect(bar, QColor(PROGRESS_CLR_BAR));
            HLine(painter, bar.y(), bar.x(), Right(bar), PROGRESS_CLR_BAR_LIGHT);
            HLine(painter, Bottom(bar) - 2, bar.x(), Right(bar), PROGRESS_CLR_BAR_LIGHT);
            HLine(painter, Bottom(bar) - 1, bar.x(), Right(bar), PROGRESS_CLR_BAR_BOTTOM);
        }

        // The painter belongs to the caller, so its font is put back after the label.
        const QFont saved = painter->font();
        if (const QFont* font = TreeListCtrl::m_ProgressBarFont.GetFont())
            painter->setFont(*font);
        DrawLine(
            painter, inner.adjusted(0, 1, 0, 0), TLCF_CENTER, QStringLiteral("%1%").arg(percent));
        painter->setFont(saved);
    }
    ColumnItem::Draw(painter, control, cell, format, selected, multiColumn, firstColumn);
    return indent + PROGRESS_ANSWER;
}
