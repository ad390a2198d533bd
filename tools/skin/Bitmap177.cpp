#include "SkinBitmaps.h"

#include <QRect>
#include <QString>

namespace {
// The labels of the tabs that are not selected, light on the caption band; magenta is
// transparent.
QImage DrawTabLabels()
{
    QImage image = SkinCanvas(266, 19, SkinMagenta);
    constexpr QRgb Text = 0xFFE4E9F0;
    SkinLabel(image, QRect(0, 0, 31, 19), QStringLiteral("Home"), Text, false);
    SkinLabel(image, QRect(31, 0, 61, 19), QStringLiteral("Player"), Text, false);
    SkinLabel(image, QRect(92, 0, 70, 19), QStringLiteral("Subscriptions"), Text, false);
    SkinLabel(image, QRect(206, 0, 59, 19), QStringLiteral("Downloads"), Text, false);
    return image;
}

const SkinBitmapRegistration Registration(177, DrawTabLabels);
}
