#pragma once

#include "LumvioBaseExport.h"

#include <QImage>
#include <QRect>
#include <memory>

class QPainter;

// Off-screen painting of a rectangle in logical units (the target's clip box when none is
// given): optionally starting from the target's own pixels, and copied back to the target
// when destroyed only when asked for. Over a printer the drawing goes straight to it.
class LUMVIOBASE_EXPORT CRavlinMemDC {
public:
    CRavlinMemDC(QPainter* target, const QRect* rect, int copyBack, int copyFromTarget);
    virtual ~CRavlinMemDC();
    CRavlinMemDC(const CRavlinMemDC&) = delete;
    CRavlinMemDC& operator=(const CRavlinMemDC&) = delete;

    QPainter* GetPainter() const { return m_pDC; }
    QPainter* operator->() const { return m_pDC; }
    operator QPainter*() const { return m_pDC; }
    int IsOffScreen() const { return m_bMemDC; }
    const QRect& GetRect() const { return m_rect; }
    // The off-screen picture; null over a printer.
    const QImage& GetBitmap() const { return m_bitmap; }

private:
    QImage m_bitmap;
    std::unique_ptr<QPainter> m_pPainter;
    QPainter* m_pDC = nullptr;
    QPainter* m_pTarget = nullptr;
    QRect m_rect;
    int m_bMemDC = 0;
    int m_bCopyBack = 0;
};
