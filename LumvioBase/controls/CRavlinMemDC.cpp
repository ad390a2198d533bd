#include "controls/CRavlinMemDC.h"

#include "controls/DrawingTools.h"
#include "controls/MemDCSupport.h"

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
    m_bitmap = QImage(m_rect.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    m_bitmap.fill(Qt::transparent);
    if (copyFromTarget) {
        const QImage under = MemDCSupport::ReadPixels(target, m_rect);
        if (!under.isNull()) {
            QPainter copy(&m_bitmap);
            copy.setCompositionMode(QPainter::CompositionMode_Source);
            copy.drawImage(0, 0, under);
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
