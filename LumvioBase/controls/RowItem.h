#pragma once

#include "LumvioBaseExport.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

class ColumnItem;
class OleDateTime;
class QPainter;
class TreeListCtrl;

// A row of the tree-list control: a node of the row tree that owns one cell slot per
// column, its child rows and its display state. Deleting a row deletes its cells and its
// whole subtree. Owners write m_bExpanded and m_bBold directly and read m_pParent.
class LUMVIOBASE_EXPORT RowItem {
public:
    explicit RowItem(int columnCount);
    virtual ~RowItem();
    RowItem(const RowItem&) = delete;
    RowItem& operator=(const RowItem&) = delete;

    // --- Cells (a column beyond the slots is ignored) ---
    // Each setter reuses the cell in the slot when it is of its kind (SetTextColumn also
    // takes the date and progress cells, which are text cells) and leaves any other alone.
    void SetTextColumn(int column, const QString& text, int image, int checked, int sortKey);
    void SetDateColumn(int column, const OleDateTime& date, int image, int checked);
    void SetImageColumn(int column, int image, int checked);
    void SetProgressColumn(int column, int percent, const QString& text);
    // Takes the cell: an extra cell is kept aside, any other goes to its m_nColumn slot.
    void AddColumn(ColumnItem* cell);
    // Takes the cells; the list is emptied.
    void AddColumns(QList<ColumnItem*>* cells);
    void ReSetColumns(QList<ColumnItem*>* cells);
    ColumnItem* GetColumn(int column) const;
    // The text of a plain text cell; empty for other kinds and empty slots.
    QString GetColumnText(int column) const;

    // --- Tree ---
    void AddChildRow(RowItem* child, int column, int ascending, int sorted);
    int RemoveChildRow(RowItem* child);
    void SetRowDepth(int depth);
    // Sets the state (with recursive, in the whole subtree) and answers how many rows
    // appeared or disappeared under the row; 0 when nothing changed.
    int ExpandRow(int expand, int recursive);
    int GetChildrenCount(int includeCollapsed, int deep, int visibleOnly) const;
    int AllChildrenRowsVisible() const;
    // 1 when the row and all its ancestors are expanded, so its children show.
    static int IsRowVisible(const RowItem* row);
    // The rows before and after a row of this subtree in the painted order, within the
    // subtree; null past its ends or for a row outside it.
    RowItem* GetPreviousRow(RowItem* child);
    RowItem* GetNextRow(RowItem* child);
    void ReOrderChilrenRows(int column, int ascending);
    // Sorts the children by column 0, only for a key of -1 and a one-column row.
    void SortChildrenRows(int ascending, int key);
    int CompareRows(const RowItem* other, int column) const;

    // --- Selection and check boxes ---
    void GetSelectedRows(QList<RowItem*>* rows);
    void GetCheckedRows(QList<RowItem*>* rows);
    int IsChecked() const;
    void CheckColumnBox(int column, int state, int recursive);
    void EnableCheckBox(int column, int enable, int children);
    void InvertCheckBoxSelections(int unused);
    RowItem* ToggleCheckBox(QPoint point, quint32 style);
    int ToggleReadUnread();
    void InvalidateRowHeights();

    // --- Hit tests and painting state ---
    RowItem* SimpleHitCheck(QPoint point);
    RowItem* CheckHitPoint(QPoint point, quint32 style, int& onCheckBox, int expandArea);
    int IsFocusedAreaPressed(QPoint point) const;
    // Empties the rectangles of the row and, when expanded, of its descendants.
    void ResetDraw();
    // Empties the rectangles of this row only.
    void ResetOwnDraw();
    int DrawRowColumn(QPainter* painter, TreeListCtrl* control, int column, QRect cell,
        unsigned format, int selected, int sortColumn, int firstDisplayed);

    int m_nReadState = 1;
    QList<ColumnItem*> m_aColumnItems;
    ColumnItem* m_pExtraColumn = nullptr;
    QRect m_rcRow;
    QRect m_rcExpandButton;
    int m_nCachedHeight = -1;
    int m_nCachedTextHeight = -1;
    int m_nVisibleIndex = -1;
    int m_bExpanded = 1;
    int m_bSelected = 0;
    int m_bFocusMark = 0;
    int m_bLastSibling = 0;
    int m_bBold = 0;
    int m_nDepth = 1;
    QList<RowItem*> m_aChildren;
    RowItem* m_pParent = nullptr;

private:
    template <class Cell> Cell* CellForSetter(int column, bool acceptTextKinds);
    ColumnItem* FirstCheckBoxCell() const;
    // The last row shown in this row's subtree.
    RowItem* LastShownDescendant();
    bool Contains(const RowItem* row) const;
};
