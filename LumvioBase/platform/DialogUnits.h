#pragma once

#include "LumvioBaseExport.h"

#include <QRect>
#include <Qt>

class QDialog;
class QFont;
class QLabel;
class QPushButton;
class QString;
class QWidget;

// Dialog units of a dialog template, turned into pixels by the dialog's font as the
// platform's dialog templates are: a horizontal unit is a quarter of the font's average
// character width, a vertical unit an eighth of its height. Also places the template's
// window and its common controls by those units; rectangles are x, y, width, height.
class LUMVIOBASE_EXPORT DialogUnits {
public:
    // A fixed modal frame with caption and system menu.
    static Qt::WindowFlags FixedDialogFrame();

    explicit DialogUnits(const QFont& font);

    QRect Rect(int x, int y, int cx, int cy) const { return QRect(X(x), Y(y), X(cx), Y(cy)); }
    QRect Rect(const QRect& units) const
    {
        return Rect(units.x(), units.y(), units.width(), units.height());
    }
    int X(int units) const { return units * m_nBaseX / 4; }
    int Y(int units) const { return units * m_nBaseY / 8; }

    // Pixel places and sizes chosen for a dialog font of 6 x 13 base units (an 8 point
    // font at 96 DPI), grown in step with a larger font so that their texts still fit;
    // they never shrink below what was chosen.
    int GrowX(int pixels) const { return pixels * qMax(m_nBaseX, ChosenBaseX) / ChosenBaseX; }
    int GrowY(int pixels) const { return pixels * qMax(m_nBaseY, ChosenBaseY) / ChosenBaseY; }
    QSize Grow(const QSize& pixels) const
    {
        return QSize(GrowX(pixels.width()), GrowY(pixels.height()));
    }
    QRect Grow(const QRect& pixels) const
    {
        return QRect(
            GrowX(pixels.x()), GrowY(pixels.y()), GrowX(pixels.width()), GrowY(pixels.height()));
    }

    // The dialog window: its resource id as object name, its caption, modal, fixed size.
    void SetUpDialog(QDialog* dialog, int resourceId, const QString& caption, int cx, int cy) const;
    QLabel* AddStatic(QWidget* parent, const QString& text, const QRect& units) const;
    // The OK (IDOK, the default button, accepts) or Cancel (IDCANCEL, rejects) button.
    QPushButton* AddButton(QDialog* dialog, int id, const QString& text, const QRect& units) const;

private:
    static constexpr int ChosenBaseX = 6;
    static constexpr int ChosenBaseY = 13;

    int m_nBaseX;
    int m_nBaseY;
};
