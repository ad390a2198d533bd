#pragma once

#include "controls/TextColumnItem.h"
#include "platform/OleDateTime.h"

// A cell showing a date; its text is formatted from the date on first drawing and kept.
class LUMVIOBASE_EXPORT DateColumnItem : public TextColumnItem {
public:
    explicit DateColumnItem(RowItem* row = nullptr);

    // An invalid date sorts before a valid one; a cell of another kind compares equal.
    int Compare(ColumnItem* other) override;
    int Draw(QPainter* painter, TreeListCtrl* control, QRect cell, unsigned format, int selected,
        int multiColumn, int firstColumn) override;

    OleDateTime m_Date;
};
