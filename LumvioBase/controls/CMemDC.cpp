#include "controls/CMemDC.h"

#include "controls/DrawingTools.h"
#include "controls/MemDCSupport.h"

#include <QPainter>

CMemDC::CMemDC(QPainter* target, const QRect* rect)
    : m_pTarget(target)
    , m_rect(rect ? *rect : DrawingTools::ClipBox(target))
    , m_bMemDC(target && !MemDCSupport::IsPrinting(target))
{
    if (!target)
        return;
    const QColor background = target->background().color();
    if (!m_bMemDC) {
        m_pDC = target;
        m_pDC->fillRect(m_rect, background);
        return;
    }
    // The off-screen picture has the target's device resolution; its painter maps the
    // same logical coordinates onto it.
    const QTransform toDevice = target->combinedTransform();
    m_rcDevice = toDevice.mapRect(m_rect);
    m_bitmap
        = QImage(m_rcDevice.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    m_bitmap.fill(Qt::transparent);
    m_pPainter = std::make_unique<QPainter>(&m_bitmap);
    m_pPainter->setTransform(
        toDevice * QTransform::fromTranslate(-m_rcDevice.x(), -m_rcDevice.y()));
    m_pPainter->setBackground(target->background());
    m_pDC = m_pPainter.get();
    m_pDC->fillRect(m_rect, background);
}

CMemDC::~CMemDC()
{
    if (!m_bMemDC || !m_pPainter)
        return;
    m_pPainter->end();
    if (m_rcDevice.isEmpty())
        return;
    m_pTarget->save();
    // The picture is in device pixels: what is left of the target's mapping once its own
    // transform is reset (the screen's pixel ratio) is undone too.
    m_pTarget->resetTransform();
    const QTransform left = m_pTarget->combinedTransform();
    if (!left.isIdentity() && left.isInvertible())
        m_pTarget->setWorldTransform(left.inverted());
    m_pTarget->setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_pTarget->drawImage(m_rcDevice.topLeft(), m_bitmap);
    m_pTarget->restore();
}
