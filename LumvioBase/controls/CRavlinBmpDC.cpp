/*
 * Opens a painter on a picture, either the caller's own or a work copy cut from it, and ends that
 * painter on destruction; without a usable picture no painter exists and GetPainter gives null.
 */
#include "controls/CRavlinBmpDC.h"

#include <QPainter>

CRavlinBmpDC::CRavlinBmpDC(QPainter* target, QImage* bitmap)
    : m_pBitmap(bitmap)
{
    Q_UNUSED(target);
    if (m_pBitmap && !m_pBitmap->isNull())
        m_pPainter = std::make_unique<QPainter>(m_pBitmap);
}

CRavlinBmpDC::CRavlinBmpDC(
    QPainter* target, QImage* bitmap, const QRect* destination, const QRect* source)
{
    Q_UNUSED(target);
    if (!bitmap || bitmap->isNull())
        return;
    const QRect part = source && !source->isEmpty() ? *source : bitmap->rect();
    const QRect place = destination && !destination->isEmpty() ? *destination : part;
    m_work = QImage(place.size(), QImage::Format_ARGB32_Premultiplied);
    if (m_work.isNull())
        return;
    m_work.fill(Qt::black);
    m_pBitmap = &m_work;
    m_pPainter = std::make_unique<QPainter>(m_pBitmap);
    // With a destination at (10, 20), logical (10, 20) lands on the copy's (0, 0).
    m_pPainter->translate(-place.x(), -place.y());
    m_pPainter->drawImage(place.topLeft(), *bitmap, part);
}

CRavlinBmpDC::~CRavlinBmpDC()
{
    if (m_pPainter)
        m_pPainter->end();
}
