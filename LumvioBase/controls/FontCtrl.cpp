/*
 * Holds a font description and builds a QFont from it only when CreateFontW is called, so after a
 * change of description GetFont returns null until that call is made again.
 */
#include "controls/FontCtrl.h"

#include <QPaintDevice>
#include <QtMath>

namespace {
constexpr int MaxPointSize = 72;
constexpr int PointsPerInch = 72;
}

FontCtrl::FontCtrl() = default;

FontCtrl::FontCtrl(const FontCtrl& other)
    : m_sFaceName(other.m_sFaceName)
    , m_nSize(other.m_nSize)
    , m_bBold(other.m_bBold)
    , m_bItalic(other.m_bItalic)
    , m_bUnderline(other.m_bUnderline)
    , m_clrText(other.m_clrText)
{
}

FontCtrl& FontCtrl::operator=(const FontCtrl& other)
{
    // Assigning an object to itself keeps the font already made.
    if (this == &other)
        return *this;
    m_sFaceName = other.m_sFaceName;
    m_nSize = other.m_nSize;
    m_bBold = other.m_bBold;
    m_bItalic = other.m_bItalic;
    m_bUnderline = other.m_bUnderline;
    m_clrText = other.m_clrText;
    // The old font no longer fits the copied description.
    m_pFont.reset();
    return *this;
}

FontCtrl::~FontCtrl() = default;

void FontCtrl::CreateFontW(QPaintDevice* device)
{
    if (!device)
        return;
    auto font = std::make_unique<QFont>(m_sFaceName);
    // 12 points at 96 dots per inch give 12 * 96 / 72 = 16 pixels. The lower limit of 1 covers the
    // initial size 0, as QFont does not accept a pixel size of 0.
    font->setPixelSize(qMax(1, qRound(double(m_nSize) * device->logicalDpiY() / PointsPerInch)));
    // Not bold is the regular weight: fontconfig would pick a thin face for a light one.
    font->setWeight(m_bBold ? QFont::Bold : QFont::Normal);
    font->setItalic(m_bItalic != 0);
    font->setUnderline(m_bUnderline != 0);
    font->setStyleStrategy(QFont::PreferQuality);
    m_pFont = std::move(font);
}

void FontCtrl::SetFontInfo(
    const QString& face, int size, int bold, int italic, int underline, quint32 colour)
{
    if (size <= 0 || size > MaxPointSize || face.isNull())
        return;
    m_sFaceName = face;
    m_nSize = size;
    m_bBold = bold;
    m_bItalic = italic;
    m_bUnderline = underline;
    m_clrText = colour;
    m_pFont.reset();
}
