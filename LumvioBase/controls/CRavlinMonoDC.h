#pragma once

#include "LumvioBaseExport.h"

#include <QBitmap>
#include <QRect>
#include <memory>

class QPainter;

// A one-bit mask surface of the rectangle (the target's clip box when none is given),
// in the target's logical coordinates; it lives as long as this object.
class LUMVIOBASE_EXPORT CRavlinMonoDC {
public:
    CRavlinMonoDC(QPainter* target, const QRect* rect);
    virtual ~CRavlinMonoDC();
    CRavlinMonoDC(const CRavlinMonoDC&) = delete;
    CRavlinMonoDC& operator=(const CRavlinMonoDC&) = delete;

    QPainter* GetPainter() const { return m_pPainter.get(); }
    QPainter* operator->() const { return m_pPainter.get(); }
    operator QPainter*() const { return m_pPainter.get(); }
    const QRect& GetRect() const { return m_rect; }
    const QBitmap& GetBitmap() const { return m_mask; }

private:
    QBitmap m_mask;
    std::unique_ptr<QPainter> m_pPainter;
    QRect m_rect;
};
