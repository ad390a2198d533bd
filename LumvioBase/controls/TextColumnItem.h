#pragma once

#include "controls/ColumnItem.h"

#include <QString>

// A cell showing one line of text, optionally after an image of the control's own list;
// it sorts by its numeric key when both cells have one, else by the lower-cased text.
class LUMVIOBASE_EXPORT TextColumnItem : public ColumnItem {
public:
    explicit TextColumnItem(RowItem* row = nullptr);

    int Compare(ColumnItem* other) override;
    int Draw(QPainter* painter, TreeListCtrl* control, QRect cell, unsigned format, int selected,
        int multiColumn, int firstColumn) override;

    void SetText(const QString& text);
    const QString& GetText() const { return m_sText; }

    QString m_sText;

protected:
    // Text cells compare their texts in lower case, which is kept with the text.
    const QString& SortText();

private:
    QString m_sLowerText;
    bool m_bLowerValid = false;
};
