#pragma once

#include "LumvioBaseExport.h"

#include <QRect>

class QFont;

// Dialog units of a dialog template, turned into pixels by the dialog's font as the
// platform's dialog templates are: a horizontal unit is a quarter of the font's average
// character width, a vertical unit an eighth of its height.
class LUMVIOBASE_EXPORT DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    QRect Rect(int x, int y, int cx, int cy) const { return QRect(X(x), Y(y), X(cx), Y(cy)); }
    int X(int units) const { return units * m_nBaseX / 4; }
    int Y(int units) const { return units * m_nBaseY / 8; }

private:
    int m_nBaseX;
    int m_nBaseY;
};
