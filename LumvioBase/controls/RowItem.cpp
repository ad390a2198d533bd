#include "controls/RowItem.h"

#include "controls/DateColumnItem.h"
#include "controls/ImageColumnItem.h"
#include "controls/ProgressColumnItem.h"
#include "controls/TextColumnItem.h"
#include "controls/TreeListCtrl.h"
#include "controls/TreeListCtrlGeometry.h"

#include <QPainter>
#include <cstdlib>
#include <typeinfo>

using namespace TreeListGeometry;

RowItem::RowItem(int columnCount)
    : m_aColumnItems(qMax(0, columnCount), nullptr)
{
}

RowItem::~RowItem()
{
    qDeleteAll(m_aColumnItems);
    delete m_pExtraColumn;
    qDeleteAll(m_aChildren);
}

template <class Cell> Cell* RowItem::CellForSetter(int column, bool acceptTextKinds)
{
    if (column < 0 || column >= m_aColumnItems.size())
        return nullptr;
    ColumnItem*& slot = m_aColumnItems[column];
    if (!slot) {
        slot = new Cell(this);
        slot->m_nColumn = column;
        return static_cast<Cell*>(slot);
    }
    if (acceptTextKinds)
        return dynamic_cast<Cell*>(slot);
    return typeid(*slot) == typeid(Cell) ? static_cast<Cell*>(slot) : nullptr;
}

void RowItem::SetTextColumn(int column, const QString& text, int image, int checked, int sortKey)
{
    auto* cell = CellForSetter<TextColumnItem>(column, true);
    if (!cell)
        return;
    cell->SetText(text);
    cell->m_nImage = image;
    cell->m_bChecked = checked;
    cell->m_nSortKey = sortKey;
}

void RowItem::SetDateColumn(int column, const OleDateTime& date, int image, int checked)
{
    auto* cell = CellForSetter<DateColumnItem>(column, false);
    if (!cell)
        return;
    cell->m_Date = date;
    cell->m_nImage = image;
    cell->m_bChecked = checked;
}

void RowItem::SetImageColumn(int column, int image, int checked)
{
    auto* cell = CellForSetter<ImageColumnItem>(column, false);
    if (!cell)
        return;
    cell->m_nCellImage = image;
    cell->m_bChecked = checked;
}

void RowItem::SetProgressColumn(int column, int percent, const QString& text)
{
    auto* cell = CellForSetter<ProgressColumnItem>(column, false);
    if (!cell)
        return;
    cell->m_nPercent = percent;
    cell->SetText(text);
}

void RowItem::AddColumn(ColumnItem* cell)
{
    if (!cell)
        return;
    cell->m_pRow = this;
    if (cell->m_bExtra) {
        delete m_pExtraColumn;
        m_pExtraColumn = cell;
        return;
    }
    if (cell->m_nColumn < 0 || cell->m_nColumn >= m_aColumnItems.size()) {
        delete cell;
        return;
    }
    delete m_aColumnItems[cell->m_nColumn];
    m_aColumnItems[cell->m_nColumn] = cell;
}

void RowItem::AddColumns(QList<ColumnItem*>* cells)
{
    if (!cells)
        return;
    for (ColumnItem* cell : std::as_const(*cells))
        AddColumn(cell);
    cells->clear();
}

void RowItem::ReSetColumns(QList<ColumnItem*>* cells)
{
    for (ColumnItem*& cell : m_aColumnItems) {
        delete cell;
        cell = nullptr;
    }
    delete m_pExtraColumn;
    m_pExtraColumn = nullptr;
    AddColumns(cells);
}

ColumnItem* RowItem::GetColumn(int column) const
{
    if (column < 0 || column >= m_aColumnItems.size())
        return nullptr;
    return m_aColumnItems.at(column);
}

QString RowItem::GetColumnText(int column) const
{
    const ColumnItem* cell = GetColumn(column);
    if (!cell || cell->m_nKind != COLUMNITEM_TEXT)
        return QString();
    return static_cast<const TextColumnItem*>(cell)->m_sText;
}

void RowItem::AddChildRow(RowItem* child, int column, int ascending, int sorted)
{
    if (!child)
        return;
    child->m_pParent = this;
    child->SetRowDepth(m_nDepth + 1);
    qsizetype at = m_aChildren.size();
    if (sorted) {
        const int before = ascending ? -1 : 1;
        for (qsizetype i = 0; i < m_aChildren.size(); ++i) {
            const int order = child->CompareRows(m_aChildren.at(i), column);
            if (order == 0 || order == before) {
                at = i;
                break;
            }
        }
    }
    m_aChildren.insert(at, child);
}

int RowItem::RemoveChildRow(RowItem* child)
{
    if (!m_aChildren.removeOne(child))
        return 0;
    child->m_pParent = nullptr;
    child->m_nDepth = 0;
    return 1;
}

void RowItem::SetRowDepth(int depth)
{
    m_nDepth = depth;
    for (RowItem* child : std::as_const(m_aChildren))
        child->SetRowDepth(depth + 1);
}

int RowItem::ExpandRow(int expand, int recursive)
{
    const int before = m_bExpanded ? GetChildrenCount(1, 1, 1) : 0;
    m_bExpanded = expand != 0 ? 1 : 0;
    if (recursive) {
        for (RowItem* child : std::as_const(m_aChildren))
            child->ExpandRow(expand, 1);
    }
    const int after = m_bExpanded ? GetChildrenCount(1, 1, 1) : 0;
    return std::abs(after - before);
}

int RowItem::GetChildrenCount(int includeCollapsed, int deep, int visibleOnly) const
{
    if (m_aChildren.isEmpty())
        return 0;
    if (visibleOnly && !m_bExpanded && !includeCollapsed)
        return 0;
    int count = 0;
    for (const RowItem* child : m_aChildren)
        count += deep ? 1 + child->GetChildrenCount(0, 1, visibleOnly) : 1;
    return count;
}

int RowItem::AllChildrenRowsVisible() const
{
    if (m_aChildren.isEmpty())
        return 1;
    if (!m_bExpanded)
        return 0;
    for (const RowItem* child : m_aChildren) {
        if (!child->AllChildrenRowsVisible())
            return 0;
    }
    return 1;
}

int RowItem::IsRowVisible(const RowItem* row)
{
    for (; row; row = row->m_pParent) {
        if (!row->m_bExpanded)
            return 0;
    }
    return 1;
}

bool RowItem::Contains(const RowItem* row) const
{
    for (const RowItem* up = row ? row->m_pParent : nullptr; up; up = up->m_pParent) {
        if (up == this)
            return true;
    }
    return false;
}

RowItem* RowItem::LastShownDescendant()
{
    RowItem* row = this;
    while (row->m_bExpanded && !row->m_aChildren.isEmpty())
        row = row->m_aChildren.last();
    return row;
}

RowItem* RowItem::GetPreviousRow(RowItem* child)
{
    if (!Contains(child))
        return nullptr;
    const QList<RowItem*>& siblings = child->m_pParent->m_aChildren;
    const qsizetype at = siblings.indexOf(child);
    if (at > 0)
        return siblings.at(at - 1)->LastShownDescendant();
    return child->m_pParent;
}

RowItem* RowItem::GetNextRow(RowItem* child)
{
    if (!Contains(child))
        return nullptr;
    if (child->m_bExpanded && !child->m_aChildren.isEmpty())
        return child->m_aChildren.first();
    for (RowItem* row = child; row != this; row = row->m_pParent) {
        const QList<RowItem*>& siblings = row->m_pParent->m_aChildren;
        const qsizetype at = siblings.indexOf(row);
        if (at >= 0 && at + 1 < siblings.size())
            return siblings.at(at + 1);
    }
    return nullptr;
}

void RowItem::ReOrderChilrenRows(int column, int ascending)
{
    if (m_aChildren.size() > 1)
        TreeListCtrl::QuickSort(m_aChildren, column, 0, int(m_aChildren.size()) - 1, ascending);
    for (RowItem* child : std::as_const(m_aChildren)) {
        if (child->m_aChildren.size() > 1)
            child->ReOrderChilrenRows(column, ascending);
    }
}

void RowItem::SortChildrenRows(int ascending, int key)
{
    if (key != -1 || m_aColumnItems.size() != 1 || m_aChildren.size() < 2)
        return;
    TreeListCtrl::QuickSort(m_aChildren, 0, 0, int(m_aChildren.size()) - 1, ascending);
}

int RowItem::CompareRows(const RowItem* other, int column) const
{
    ColumnItem* mine = GetColumn(column);
    ColumnItem* theirs = other ? other->GetColumn(column) : nullptr;
    if (!mine || !theirs)
        return 0;
    return mine->Compare(theirs);
}

void RowItem::GetSelectedRows(QList<RowItem*>* rows)
{
    if (!rows)
        return;
    if (m_bSelected)
        rows->append(this);
    for (RowItem* child : std::as_const(m_aChildren))
        child->GetSelectedRows(rows);
}

void RowItem::GetCheckedRows(QList<RowItem*>* rows)
{
    if (!rows)
        return;
    if (IsChecked())
        rows->append(this);
    for (RowItem* child : std::as_const(m_aChildren))
        child->GetCheckedRows(rows);
}

ColumnItem* RowItem::FirstCheckBoxCell() const
{
    for (ColumnItem* cell : m_aColumnItems) {
        if (cell && (cell->m_nFormat & TLCF_CHECKBOX))
            return cell;
    }
    return nullptr;
}

int RowItem::IsChecked() const
{
    const ColumnItem* cell = FirstCheckBoxCell();
    return cell ? cell->m_bChecked : 0;
}

void RowItem::CheckColumnBox(int column, int state, int recursive)
{
    if (ColumnItem* cell = GetColumn(column))
        cell->m_bChecked = cell->m_bCheckDisabled ? 0 : state;
    if (!recursive)
        return;
    for (RowItem* child : std::as_const(m_aChildren))
        child->CheckColumnBox(column, state, 1);
}

void RowItem::EnableCheckBox(int column, int enable, int children)
{
    if (!children) {
        if (ColumnItem* cell = GetColumn(column))
            cell->m_bCheckDisabled = enable ? 0 : 1;
        return;
    }
    for (RowItem* child : std::as_const(m_aChildren)) {
        if (ColumnItem* cell = child->GetColumn(column))
            cell->m_bCheckDisabled = enable ? 0 : 1;
    }
}

void RowItem::InvertCheckBoxSelections(int unused)
{
    ColumnItem* cell = FirstCheckBoxCell();
    if (!cell)
        return;
    cell->m_bChecked = cell->m_bCheckDisabled ? 0 : !cell->m_bChecked;
    for (RowItem* child : std::as_const(m_aChildren))
        child->InvertCheckBoxSelections(unused);
}

RowItem* RowItem::ToggleCheckBox(QPoint point, quint32 style)
{
    for (ColumnItem* cell : std::as_const(m_aColumnItems)) {
        if (!cell || !(cell->m_nFormat & TLCF_CHECKBOX) || cell->m_bCheckDisabled
            || !cell->m_rcCheckBox.contains(point))
            continue;
        cell->m_bChecked = !cell->m_bChecked;
        if (style & TLS_CHECK_DESCENDANTS) {
            const int column = int(m_aColumnItems.indexOf(cell));
            for (RowItem* child : std::as_const(m_aChildren))
                child->CheckColumnBox(column, cell->m_bChecked, 1);
        }
        return this;
    }
    if (!m_bExpanded)
        return nullptr;
    for (RowItem* child : std::as_const(m_aChildren)) {
        if (RowItem* row = child->ToggleCheckBox(point, style))
            return row;
    }
    return nullptr;
}

int RowItem::ToggleReadUnread()
{
    if (m_nReadState == 2)
        m_nReadState = 1;
    else
        m_nReadState = (m_nReadState | 2) ^ 1;
    return m_nReadState;
}

void RowItem::InvalidateRowHeights()
{
    m_nCachedHeight = -1;
    m_nCachedTextHeight = -1;
}

RowItem* RowItem::SimpleHitCheck(QPoint point)
{
    if (m_rcRow.contains(point))
        return this;
    if (!m_bExpanded)
        return nullptr;
    for (RowItem* child : std::as_const(m_aChildren)) {
        if (RowItem* row = child->SimpleHitCheck(point))
            return row;
    }
    return nullptr;
}

RowItem* RowItem::CheckHitPoint(QPoint point, quint32 style, int& onCheckBox, int expandArea)
{
    for (const ColumnItem* cell : std::as_const(m_aColumnItems)) {
        if (cell && (cell->m_nFormat & TLCF_CHECKBOX) && !cell->m_bCheckDisabled
            && cell->m_rcCheckBox.contains(point)) {
            onCheckBox = 1;
            return expandArea ? nullptr : this;
        }
    }
    if (expandArea ? m_rcExpandButton.contains(point) : m_rcRow.contains(point))
        return this;
    if (!m_bExpanded)
        return nullptr;
    for (RowItem* child : std::as_const(m_aChildren)) {
        if (RowItem* row = child->CheckHitPoint(point, style, onCheckBox, expandArea))
            return row;
        if (onCheckBox && expandArea)
            return nullptr;
    }
    return nullptr;
}

int RowItem::IsFocusedAreaPressed(QPoint point) const
{
    for (const ColumnItem* cell : m_aColumnItems) {
        if (cell && !cell->m_rcFocus.isEmpty() && cell->m_rcFocus.contains(point))
            return 1;
    }
    return 0;
}

void RowItem::ResetOwnDraw()
{
    m_rcRow = QRect();
    m_rcExpandButton = QRect();
    for (ColumnItem* cell : std::as_const(m_aColumnItems)) {
        if (cell)
            cell->m_rcCheckBox = QRect();
    }
}

void RowItem::ResetDraw()
{
    ResetOwnDraw();
    if (!m_bExpanded)
        return;
    for (RowItem* child : std::as_const(m_aChildren))
        child->ResetDraw();
}

int RowItem::DrawRowColumn(QPainter* painter, TreeListCtrl* control, int column, QRect cell,
    unsigned format, int selected, int sortColumn, int)
{
    ColumnItem* item = GetColumn(column);
    if (!item)
        return cell.width();
    const QPen saved = painter->pen();
    const bool shaded = sortColumn && !(control->m_dwStyle & TLS_NO_SORT_SHADE);
    if (shaded)
        painter->fillRect(cell, QColor(TREELIST_CLR_SORT_SHADE));
    if (!selected && !shaded) {
        painter->fillRect(cell, QColor(TREELIST_CLR_BACKGROUND));
        painter->setPen(QColor(TREELIST_CLR_TEXT));
    }
    const int width = item->Draw(
        painter, control, cell, format, selected, m_aColumnItems.size() > 1, column == 0);
    painter->setPen(saved);
    return width;
}
