#include "controls/CRavlinMemDC.h"

#include "controls/DrawingTools.h"
#include "controls/MemDCSupport.h"

#include <QPaintEngine>
#include <QPainter>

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
    m_bitmap = QImage((QSizeF(logical) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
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
}
