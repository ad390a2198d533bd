#include "resources/LumvioResources.h"

#include <QPainter>
#include <QPixmap>

// Outside any namespace, as the resource initialiser asks.
static void InitializeLumvioResources()
{
    Q_INIT_RESOURCE(lumvio);
}

namespace LumvioResources {

void Initialize()
{
    static const bool initialized = [] {
        InitializeLumvioResources();
        return true;
    }();
    (void)initialized;
}

QIcon AppIcon()
{
    Initialize();
    QIcon icon(QStringLiteral(":/lumvio/lumvio.svg"));
    if (!icon.pixmap(32).isNull())
        return icon;
    // Without the image plug-in for vector images, a plain disc of the same colours.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x1f, 0x4c, 0xb8));
    painter.setPen(QColor(0x06, 0x1a, 0x5a));
    painter.drawEllipse(1, 1, 30, 30);
    painter.setBrush(QColor(0xff, 0xd2, 0x3f));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(13, 17, 6, 6);
    return QIcon(pixmap);
}

} // namespace LumvioResources
