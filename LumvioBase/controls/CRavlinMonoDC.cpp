/*
 * Clears a one-bit mask and opens a painter on it, shifted by the rectangle's origin.
 */
#include "controls/CRavlinMonoDC.h"

#include "controls/DrawingTools.h"

#include <QPainter>

CRavlinMonoDC::CRavlinMonoDC(QPainter* target, const QRect* rect)
    : m_mask(1, 1)
    , m_rect(rect ? *rect : DrawingTools::ClipBox(target))
{
    // At least 1x1, because a painter cannot open on a null bitmap.
    m_mask = QBitmap(m_rect.size().expandedTo(QSize(1, 1)));
    m_mask.clear();
    m_pPainter = std::make_unique<QPainter>(&m_mask);
    m_pPainter->translate(-m_rect.x(), -m_rect.y());
}

CRavlinMonoDC::~CRavlinMonoDC()
{
    m_pPainter->end();
}
