/*
 * Lays out and paints the part of a cell that precedes its content: tree lines, expand button and
 * check box. Draw works from the row's depth, answers the width it used and stores the rectangles
 * of the button and the check box as it paints them. GetIndent derives the leading space from
 * depth and format without painting.
 */
#include "controls/ColumnItem.h"

#include "controls/RowItem.h"
#include "controls/TreeListCtrl.h"
#include "controls/TreeListCtrlGeometry.h"

using namespace TreeListGeometry;

namespace {
void DrawImage(
    QPainter* painter, const QList<QPixmap>& images, int index, int x, int y, int width, int height)
{
    // An index outside the list draws nothing; a width below the image's own shows its left part,
    // unscaled.
    if (index < 0 || index >= images.size() || width <= 0 || height <= 0)
        return;
    painter->drawPixmap(QPoint(x, y), images.at(index), QRect(0, 0, width, height));
}
}

ColumnItem::ColumnItem(RowItem* row)
    : m_pRow(row)
{
}

ColumnItem::~ColumnItem() = default;

int ColumnItem::Compare(ColumnItem*)
{
    return 1;
}

int ColumnItem::GetIndent(TreeListCtrl* control, int treeColumn) const
{
    // Depth counts from 1: at depth 3 a tree column gets three indents, another column two child
    // indents.
    const int depth = m_pRow ? m_pRow->m_nDepth : 1;
    int indent = 0;
    if (treeColumn)
        indent = depth * control->m_nIndent;
    else if (depth > 1)
        indent = (depth - 1) * control->m_nChildIndent;
    if (m_nFormat & TLCF_CHECKBOX)
        indent += TreeListCtrl::m_szDefaultImage.width() + TREELIST_FOCUS_SLACK;
    return indent;
}

int ColumnItem::Draw(
    QPainter* painter, TreeListCtrl* control, QRect cell, unsigned format, int, int, int)
{
    RowItem* row = m_pRow;
    if (!row)
        return 0;
    const int left = cell.x();
    const int top = cell.y();
    const int bottom = Bottom(cell);
    const int indent = control->m_nIndent;
    const int depth = row->m_nDepth;
    const QSize image = TreeListCtrl::m_szDefaultImage;
    const int imageWidth = qMin(cell.width(), image.width());
    int consumed = 0;

    if (format & TLCF_TREE_COLUMN) {
        const int x = left + (depth - 1) * indent;
        const int centreX = x + 2 + image.width() / 2;
        const int centreY = top + cell.height() / 2;
        if (format & TLCF_TREE_LINES) {
            // Starts in the parent's column and steps one indent left per ancestor: at depth 3
            // with an indent of 16, left + 16, then left. An ancestor with siblings still to
            // follow needs its line carried through this row.
            int levelX = left + (depth - 2) * indent;
            for (const RowItem* up = row->m_pParent; up; up = up->m_pParent, levelX -= indent) {
                if (!up->m_bLastSibling)
                    VLine(
                        painter, levelX + indent / 2 + 1, top, bottom, TREELIST_CLR_ANCESTOR_LINE);
            }
            // For a last sibling the line stops at the middle, where the branch to the right
            // starts.
            VLine(painter, centreX, top, row->m_bLastSibling ? centreY : bottom,
                TREELIST_CLR_CONNECTOR);
            HLine(painter, centreY, centreX, x + 2 + imageWidth, TREELIST_CLR_CONNECTOR);
        }
        if (!row->m_aChildren.isEmpty()) {
            DrawImage(painter, TreeListCtrl::m_DefaultImageList,
                row->m_bExpanded ? TREELIST_IMAGE_EXPANDED : TREELIST_IMAGE_COLLAPSED, x + 2,
                top + 1, imageWidth, image.height());
            // The stored rectangle spans the full indent and cell height, not just the image.
            row->m_rcExpandButton = MakeRect(x, top, x + indent, bottom);
        }
        consumed = depth * indent;
    }
    if (m_nFormat & TLCF_CHECKBOX) {
        int x = left;
        if (format & TLCF_TREE_COLUMN)
            x += (depth - 1) * indent + indent;
        else
            x += (depth - 1) * control->m_nChildIndent;
        // A box both checked and disabled adds 1 and the disabled step to the first check box
        // image.
        const int index = TREELIST_IMAGE_CHECKBOX + (m_bChecked ? 1 : 0)
            + (m_bCheckDisabled ? TREELIST_IMAGE_CHECKBOX_DISABLED_STEP : 0);
        DrawImage(painter, TreeListCtrl::m_DefaultImageList, index, x + 2, top, imageWidth,
            image.height());
        m_rcCheckBox = MakeRect(x, top, x + indent, bottom);
        consumed += indent;
    }
    return consumed;
}
