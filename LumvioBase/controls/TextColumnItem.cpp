/*
 * Stores, compares and paints the text cell of a list row. SetText marks the lower-cased copy
 * stale, and Compare asks SortText for it only when the numeric keys have not settled the order.
 * Draw lays out indent, image, margin and text from left to right, records the selection rectangle
 * in m_rcFocus, hands over to the base class and returns the width the content takes.
 */
#include "controls/TextColumnItem.h"

#include "controls/RowItem.h"
#include "controls/TreeListCtrl.h"
#include "controls/TreeListCtrlGeometry.h"

using namespace TreeListGeometry;

TextColumnItem::TextColumnItem(RowItem* row)
    : ColumnItem(row)
{
    m_nKind = COLUMNITEM_TEXT;
}

void TextColumnItem::SetText(const QString& text)
{
    m_sText = text;
    m_bLowerValid = false;
}

const QString& TextColumnItem::SortText()
{
    // Owners may write m_sText directly; the copy is checked against it.
    if (!m_bLowerValid || m_sLowerText.size() != m_sText.size()) {
        m_sLowerText = m_sText.toLower();
        m_bLowerValid = true;
    }
    return m_sLowerText;
}

int TextColumnItem::Compare(ColumnItem* other)
{
    if (!other)
        return 0;
    const bool otherIsText = other->m_nKind == COLUMNITEM_TEXT;
    // A key of -1 stands for no key. Keys 3 and 7 give -1 at once, while equal keys, or a missing
    // key between two text cells, lead on to the text comparison.
    if (m_nSortKey == -1 || other->m_nSortKey == -1) {
        if (!otherIsText)
            return 0;
    } else if (m_nSortKey != other->m_nSortKey) {
        return m_nSortKey < other->m_nSortKey ? -1 : 1;
    }
    auto* text = dynamic_cast<TextColumnItem*>(other);
    if (!text)
        return 0;
    const int order = SortText().compare(text->SortText(), Qt::CaseSensitive);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int TextColumnItem::Draw(QPainter* painter, TreeListCtrl* control, QRect cell, unsigned format,
    int selected, int multiColumn, int firstColumn)
{
    const bool withImage = m_nImage >= 0;
    const int imageWidth = control->m_szImage.width();
    int textWidth = 0;
    int indent = 0;
    if (cell.width() > 0) {
        // The leading space is part of both the measured width and the drawn text.
        const QString text = QLatin1Char(' ') + m_sText;
        const QFontMetrics metrics = painter->fontMetrics();
        const int lineHeight = metrics.height();
        textWidth = TextWidth(metrics, text);
        indent = GetIndent(control, format & TLCF_TREE_COLUMN);

        int left = cell.x();
        int top = cell.y();
        const int right = Right(cell);
        int bottom = Bottom(cell);
        if (firstColumn)
            left = qMin(left + indent, right);
        // A 20 pixel cell with a 14 pixel line gets a gap of 3, so the text band starts 3 pixels
        // down and is 14 high. A line as tall as the cell or taller keeps the cell's own bounds.
        const int gap = (cell.height() - lineHeight) / 2;
        if (gap > 0) {
            top += gap;
            bottom = top + lineHeight;
        }
        if (withImage) {
            // An index beyond the image list paints nothing, but the text still moves right by the
            // image width.
            if (m_nImage < control->m_ImageList.size())
                painter->drawPixmap(QPoint(left + 2, top - 1), control->m_ImageList.at(m_nImage),
                    QRect(0, 0, qMin(cell.width(), imageWidth), control->m_szImage.height()));
            left += imageWidth + TREELIST_IMAGE_GAP;
        }
        if ((control->m_dwStyle & TLS_TEXT_MARGIN) && left + control->m_nChildIndent < right)
            left += control->m_nChildIndent;

        const QPen saved = painter->pen();
        if (selected) {
            int focusLeft = left;
            int focusRight = right;
            if (multiColumn) {
                focusLeft = firstColumn ? left : cell.x();
            } else {
                focusRight = left + textWidth + TREELIST_FOCUS_SLACK;
            }
            m_rcFocus = MakeRect(focusLeft, top - 1, focusRight, bottom + 1);
            const bool focus = control->m_bHasFocus;
            painter->fillRect(
                m_rcFocus, QColor(focus ? TREELIST_CLR_SELECTION : TREELIST_CLR_SELECTION_NOFOCUS));
            painter->setPen(
                QColor(focus ? TREELIST_CLR_SELECTION_TEXT : TREELIST_CLR_SELECTION_NOFOCUS_TEXT));
        } else {
            m_rcFocus = QRect();
        }
        DrawLine(painter, MakeRect(left, top, right, bottom), int(format), text, textWidth);
        painter->setPen(saved);
    }
    // A cell without width skips the painting above but still reaches the base class; textWidth
    // and indent are then 0 in the result.
    ColumnItem::Draw(painter, control, cell, format, selected, multiColumn, firstColumn);
    if (withImage)
        return textWidth + imageWidth + indent + TREELIST_IMAGE_GAP;
    return textWidth + indent + TREELIST_TEXT_SLACK;
}
