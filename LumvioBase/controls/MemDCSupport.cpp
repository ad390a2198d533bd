/*
 * Answers two questions about the device behind a painter: whether it prints, and which pixels it
 * holds.
 */
#include "controls/MemDCSupport.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>

namespace MemDCSupport {

bool IsPrinting(QPainter* painter)
{
    const QPaintDevice* device = painter ? painter->device() : nullptr;
    if (!device)
        return false;
    if (device->devType() == QInternal::Printer)
        return true;
    // A PDF target need not be a printer device, so it is also known by its paint engine.
    const QPaintEngine* engine = painter->paintEngine();
    return engine && engine->type() == QPaintEngine::Pdf;
}

QImage ReadPixels(QPainter* painter, const QRect& rect)
{
    QPaintDevice* device = painter ? painter->device() : nullptr;
    if (!device)
        return QImage();
    // The copy works in device coordinates, so the painter's scaling and offset are applied to the
    // rectangle first.
    const QRect deviceRect = painter->combinedTransform().mapRect(rect);
    if (device->devType() == QInternal::Image)
        return static_cast<QImage*>(device)->copy(deviceRect);
    if (device->devType() == QInternal::Pixmap)
        return static_cast<QPixmap*>(device)->copy(deviceRect).toImage();
    return QImage();
}

}
