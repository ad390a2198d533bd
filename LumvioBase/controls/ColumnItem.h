#pragma once

#include "LumvioBaseExport.h"

#include <QRect>

class QPainter;
class RowItem;
class TreeListCtrl;

// One cell of a tree-list row: draws itself into its column, compares itself with the
// cell of another row in the same column (the sort order), and keeps where its check box
// and its highlighted area were last drawn, for hit tests. The base draws the tree parts
// (connecting lines, expand button) and the check box; the kinds add their content.
class LUMVIOBASE_EXPORT ColumnItem {
public:
    explicit ColumnItem(RowItem* row = nullptr);
    virtual ~ColumnItem();
    ColumnItem(const ColumnItem&) = delete;
    ColumnItem& operator=(const ColumnItem&) = delete;

    // -1, 0 or 1; the base answers 1.
    virtual int Compare(ColumnItem* other);
    // Draws into the cell and answers the width its content needs. The format is the
    // control's style word ORed with the column's format.
    virtual int Draw(QPainter* painter, TreeListCtrl* control, QRect cell, unsigned format,
        int selected, int multiColumn, int firstColumn);

    // The space before the content: the tree levels in a tree column, the child indent
    // below the top level elsewhere, and the check box.
    int GetIndent(TreeListCtrl* control, int treeColumn) const;

    int m_nColumn = -1;
    int m_nImage = -1;
    int m_nKind = 0;
    int m_bExtra = 0;
    int m_bChecked = 0;
    int m_bCheckDisabled = 0;
    int m_nFormat = 0;
    int m_nSortKey = -1;
    QRect m_rcCheckBox;
    QRect m_rcFocus;
    RowItem* m_pRow = nullptr;
};
