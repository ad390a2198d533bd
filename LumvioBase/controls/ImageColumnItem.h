#pragma once

#include "controls/ColumnItem.h"

// A cell showing one image of the control's own list, centred.
class LUMVIOBASE_EXPORT ImageColumnItem : public ColumnItem {
public:
    explicit ImageColumnItem(RowItem* row = nullptr);

    int Compare(ColumnItem* other) override;
    int Draw(QPainter* painter, TreeListCtrl* control, QRect cell, unsigned format, int selected,
        int multiColumn, int firstColumn) override;

    int m_nCellImage = -1;
};
