#pragma once

#include "controls/TextColumnItem.h"

// A cell showing a progress bar with its percentage, or its text when it has one.
class LUMVIOBASE_EXPORT ProgressColumnItem : public TextColumnItem {
public:
    explicit ProgressColumnItem(RowItem* row = nullptr);

    int Compare(ColumnItem* other) override;
    int Draw(QPainter* painter, TreeListCtrl* control, QRect cell, unsigned format, int selected,
        int multiColumn, int firstColumn) override;

    int m_nPercent = 0;
};
