#pragma once

#include "LumvioBaseExport.h"

#include <QFont>
#include <QString>
#include <memory>

class QPaintDevice;

// A font description (face, point size, bold, italic, underline and a text colour for
// the owner) that makes its font on demand for a paint device, so that the point size
// is turned into pixels with that device's vertical resolution. Every owner-drawn
// control keeps one.
class LUMVIOBASE_EXPORT FontCtrl {
public:
    FontCtrl();
    // A copy takes the description only; it makes its own font when first asked.
    FontCtrl(const FontCtrl& other);
    FontCtrl& operator=(const FontCtrl& other);
    virtual ~FontCtrl();

    // Makes the font anew for the device; nothing without a device.
    virtual void CreateFontW(QPaintDevice* device);
    // Ignored unless 0 < size <= 72 and the face is not a null text; otherwise keeps the
    // six values and drops the font, so that the next CreateFontW makes a new one.
    // The colour is 0x00BBGGRR.
    virtual void SetFontInfo(
        const QString& face, int size, int bold, int italic, int underline, quint32 colour);

    // The font made by the last CreateFontW; null before the first and after SetFontInfo.
    const QFont* GetFont() const { return m_pFont.get(); }
    int IsCreated() const { return m_pFont ? 1 : 0; }

    QString m_sFaceName;
    int m_nSize = 0;
    int m_bBold = 0;
    int m_bItalic = 0;
    int m_bUnderline = 0;
    quint32 m_clrText = 0;

private:
    std::unique_ptr<QFont> m_pFont;
};
