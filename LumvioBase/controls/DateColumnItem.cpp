/*
 * Gives a text cell a date that decides its sort order and, while the text is empty, what it
 * shows. Compare orders by m_Date, and Draw fills in the text before the text cell paints it.
 */
#include "controls/DateColumnItem.h"

#include "controls/TreeListCtrlConstants.h"
#include "utilities/LumtekDateTime.h"

DateColumnItem::DateColumnItem(RowItem* row)
    : TextColumnItem(row)
{
    m_nKind = COLUMNITEM_DATE;
    m_Date = OleDateTime::Invalid();
}

int DateColumnItem::Compare(ColumnItem* other)
{
    auto* date = other && other->m_nKind == COLUMNITEM_DATE ? static_cast<DateColumnItem*>(other)
                                                            : nullptr;
    if (!date)
        return 0;
    const bool mine = m_Date.GetStatus() == OleDateTime::valid;
    const bool theirs = date->m_Date.GetStatus() == OleDateTime::valid;
    // An invalid date sorts below a valid one, and two invalid ones are equal.
    if (!mine || !theirs)
        return mine == theirs ? 0 : (mine ? 1 : -1);
    if (m_Date < date->m_Date)
        return -1;
    return date->m_Date < m_Date ? 1 : 0;
}

int DateColumnItem::Draw(QPainter* painter, TreeListCtrl* control, QRect cell, unsigned format,
    int selected, int multiColumn, int firstColumn)
{
    // Text already present is kept, so changing m_Date alone does not alter what is drawn.
    if (m_sText.isEmpty() && m_Date.GetStatus() == OleDateTime::valid)
        SetText(LumtekDateTime::DateTimeToSimpleString(m_Date, 0));
    return TextColumnItem::Draw(painter, control, cell, format, selected, multiColumn, firstColumn);
}
