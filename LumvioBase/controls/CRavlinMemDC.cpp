#include "controls/CRavlinMemDC.h"

#include "controls/DrawingTools.h"
#include "controls/MemDCSupport.h"

#include <QPaintEngine>
#include <QPainter>
#include <utility>

namespace {
// The picture of the last painting on this thread, kept for the next one of the same
// size: a window repainted again and again then reuses memory that is already mapped,
// rather than faulting in a fresh picture's pages each time. A picture someone still
// shares is copied before it is painted on, as any shared QImage is.
QImage& SpareBitmap()
{
    thread_local QImage spare;
    return spare;
}
}

CRavlinMemDC::CRavlinMemDC(QPainter* target, const QRect* rect, int copyBack, int copyFromTarget)
    : m_pTarget(target)
    , m_rect(rect ? *rect : DrawingTools::ClipBox(target))
    , m_bMemDC(target && !MemDCSupport::IsPrinting(target))
    , m_bCopyBack(copyBack)
{
    if (!target)
        return;
    if (!m_bMemDC) {
        m_pDC = target;
        return;
    }
    // The picture has the pixels of the device underneath (a backing store at a scale
    // factor of 2 has four per logical pixel), so that copying it back loses no detail.
    const QPaintDevice* device
        = target->paintEngine() ? target->paintEngine()->paintDevice() : target->device();
    const qreal ratio = device ? device->devicePixelRatioF() : 1.0;
    const QSize logical = m_rect.size().expandedTo(QSize(1, 1));
    const QSize pixels = (QSizeF(logical) * ratio).toSize();
    QImage& spare = SpareBitmap();
    if (spare.size() == pixels && spare.format() == QImage::Format_ARGB32_Premultiplied)
        m_bitmap = std::exchange(spare, QImage());
    else
        m_bitmap = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_bitmap.setDevicePixelRatio(ratio);
    m_bitmap.fill(Qt::transparent);
    if (copyFromTarget) {
        const QImage under = MemDCSupport::ReadPixels(target, m_rect);
        if (!under.isNull()) {
            QPainter copy(&m_bitmap);
            copy.setCompositionMode(QPainter::CompositionMode_Source);
            copy.drawImage(QRect(QPoint(0, 0), logical), under);
        }
    }
    m_pPainter = std::make_unique<QPainter>(&m_bitmap);
    m_pPainter->translate(-m_rect.x(), -m_rect.y());
    m_pPainter->setBackground(target->background());
    m_pDC = m_pPainter.get();
}

CRavlinMemDC::~CRavlinMemDC()
{
    if (!m_bMemDC || !m_pPainter)
        return;
    m_pPainter->end();
    if (m_bCopyBack && !m_rect.isEmpty())
        m_pTarget->drawImage(m_rect.topLeft(), m_bitmap);
    // A picture of a whole large screen at most; larger ones are rare and go.
    constexpr qsizetype SpareLimit = qsizetype(32) << 20;
    if (m_bitmap.sizeInBytes() <= SpareLimit)
        SpareBitmap() = std::move(m_bitmap);
}
