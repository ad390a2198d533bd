#pragma once

#include "LumvioBaseExport.h"

#include <QImage>
#include <QRect>
#include <memory>

class QPainter;

// Flicker-free painting: drawing goes into an off-screen picture of the rectangle (the
// target's clip box when none is given), filled first with the target's background, and
// reaches the target in one copy when this object is destroyed. Over a printer the
// drawing goes straight to the target.
class LUMVIOBASE_EXPORT CMemDC {
public:
    explicit CMemDC(QPainter* target, const QRect* rect = nullptr);
    virtual ~CMemDC();
    CMemDC(const CMemDC&) = delete;
    CMemDC& operator=(const CMemDC&) = delete;

    QPainter* GetPainter() const { return m_pDC; }
    QPainter* operator->() const { return m_pDC; }
    operator QPainter*() const { return m_pDC; }
    int IsOffScreen() const { return m_bMemDC; }
    const QRect& GetRect() const { return m_rect; }

private:
    QImage m_bitmap;
    std::unique_ptr<QPainter> m_pPainter;
    QPainter* m_pDC = nullptr;
    QPainter* m_pTarget = nullptr;
    QRect m_rect;
    QRect m_rcDevice;
    int m_bMemDC = 0;
};
