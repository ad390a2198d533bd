#include "SkinBitmaps.h"

#include <QRect>
#include <QString>

namespace {
// The labels of the selected tab, dark on its light fill; magenta is transparent.
QImage DrawSelectedTabLabels()
{
    QImage image = SkinCanvas(272, 19, SkinMagenta);
    constexpr QRgb Text = 0xFF1E2633;
    SkinLabel(image, QRect(0, 0, 76, 19), QStringLiteral("Player"), Text, true);
    SkinLabel(image, QRect(77, 0, 39, 19), QStringLiteral("Home"), Text, true);
    SkinLabel(image, QRect(116, 0, 87, 19), QStringLiteral("Subscriptions"), Text, true);
    SkinLabel(image, QRect(203, 0, 68, 19), QStringLiteral("Downloads"), Text, true);
    return image;
}

const SkinBitmapRegistration Registration(178, DrawSelectedTabLabels);
}
