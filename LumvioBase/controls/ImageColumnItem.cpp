/*
 * Orders and paints a cell that holds an index into the control's image list; a negative index
 * means no image.
 */
#include "controls/ImageColumnItem.h"

#include "controls/TreeListCtrl.h"
#include "controls/TreeListCtrlGeometry.h"

using namespace TreeListGeometry;

ImageColumnItem::ImageColumnItem(RowItem* row)
    : ColumnItem(row)
{
    m_nKind = COLUMNITEM_IMAGE;
}

int ImageColumnItem::Compare(ColumnItem* other)
{
    if (!other || other->m_nKind != COLUMNITEM_IMAGE)
        return 0;
    const int theirs = static_cast<ImageColumnItem*>(other)->m_nCellImage;
    return m_nCellImage < theirs ? -1 : (m_nCellImage > theirs ? 1 : 0);
}

int ImageColumnItem::Draw(QPainter* painter, TreeListCtrl* control, QRect cell, unsigned format,
    int selected, int multiColumn, int firstColumn)
{
    if (m_nCellImage < 0)
        return 0;
    const int indent = GetIndent(control, format & TLCF_TREE_COLUMN);
    const QSize image = control->m_szImage;
    if (cell.width() > 0) {
        // The image is centred in the room right of the indent and cut on its right when too wide:
        // a room of 40 and an image of 16 leave 12 on each side, a room of 10 shows the left 10
        // pixels.
        const int left = qMin(cell.x() + indent, Right(cell));
        const int room = Right(cell) - left;
        const int width = qMin(room, image.width());
        if (width > 0 && m_nCellImage < control->m_ImageList.size()) {
            const int x = left + (room - width) / 2;
            const int y = cell.y() + (cell.height() - image.height()) / 2;
            painter->drawPixmap(QPoint(x, y), control->m_ImageList.at(m_nCellImage),
                QRect(0, 0, width, image.height()));
        }
    }
    ColumnItem::Draw(painter, control, cell, format, selected, multiColumn, firstColumn);
    // The width the cell wants, even when little or nothing of the image was drawn.
    return image.width() + indent + TREELIST_FOCUS_SLACK;
}
