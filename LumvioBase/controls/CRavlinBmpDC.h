#pragma once

#include "LumvioBaseExport.h"

#include <QImage>
#include <QRect>
#include <memory>

class QPainter;

// Painting on a given picture, which stays the caller's; or, given rectangles, on a work
// copy of part of it: the destination's size (the source's when the destination is
// missing or empty), filled from the source part (the whole picture when missing or
// empty), with the destination's top-left corner at the copy's (0, 0).
class LUMVIOBASE_EXPORT CRavlinBmpDC {
public:
    CRavlinBmpDC(QPainter* target, QImage* bitmap);
    CRavlinBmpDC(QPainter* target, QImage* bitmap, const QRect* destination, const QRect* source);
    virtual ~CRavlinBmpDC();
    CRavlinBmpDC(const CRavlinBmpDC&) = delete;
    CRavlinBmpDC& operator=(const CRavlinBmpDC&) = delete;

    QPainter* GetPainter() const { return m_pPainter.get(); }
    QPainter* operator->() const { return m_pPainter.get(); }
    operator QPainter*() const { return m_pPainter.get(); }
    // The picture painted on: the caller's, or the work copy.
    const QImage* GetBitmap() const { return m_pBitmap; }

private:
    QImage m_work;
    QImage* m_pBitmap = nullptr;
    std::unique_ptr<QPainter> m_pPainter;
};
