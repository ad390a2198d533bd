/*
 * Checks how a font description turns into a QFont for a given device. SetFontInfo stores the
 * description and drops the font made before, CreateFontW then builds one from the device's
 * resolution, and GetFont gives null until that has happened. The devices are small images with a
 * chosen resolution, so the results do not depend on the screen.
 */
#include "controls/FontCtrl.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>

namespace {
// An image whose vertical resolution is the given number of dots per inch.
QImage DeviceAt(int dpi)
{
    QImage image(4, 4, QImage::Format_RGB32);
    // Qt keeps the resolution in dots per metre and an inch is 0.0254 m: 96 dpi becomes 3780.
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    return image;
}

TEST(FontCtrl, CreateFont_PixelSizeFromTheDevicesResolution)
{
    // Pixels are size * dpi / 72, rounded to the nearest: 8 * 120 / 72 = 13.3 gives 13, 8 * 96 /
    // 72 = 10.7 gives 11, and 7 * 96 / 72 = 9.3 gives 9.
    const struct {
        int size;
        int dpi;
        int pixels;
    } cases[] = { { 8, 120, 13 }, { 8, 96, 11 }, { 7, 96, 9 }, { 72, 72, 72 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " pt at " << c.dpi << " dpi");
        FontCtrl font;
        font.SetFontInfo(QStringLiteral("Arial"), c.size, 0, 0, 0, 0);
        QImage device = DeviceAt(c.dpi);
        font.CreateFontW(&device);
        ASSERT_NE(font.GetFont(), nullptr);
        EXPECT_EQ(font.GetFont()->pixelSize(), c.pixels);
    }
}

TEST(FontCtrl, CreateFont_FlagsAndRegularWeight)
{
    FontCtrl font;
    font.SetFontInfo(QStringLiteral("Arial"), 8, 0, 1, 1, 0xFFFFFF);
    QImage device = DeviceAt(96);
    font.CreateFontW(nullptr);
    EXPECT_EQ(font.GetFont(), nullptr) << "no device, no font";
    font.CreateFontW(&device);
    ASSERT_NE(font.GetFont(), nullptr);
    EXPECT_EQ(font.GetFont()->weight(), QFont::Normal);
    EXPECT_TRUE(font.GetFont()->italic());
    EXPECT_TRUE(font.GetFont()->underline());
    EXPECT_EQ(font.GetFont()->family(), QStringLiteral("Arial"));

    font.SetFontInfo(QStringLiteral("Arial"), 8, 1, 0, 0, 0xFFFFFF);
    // After each new description CreateFontW has to run again before the font can be used.
    EXPECT_EQ(font.GetFont(), nullptr) << "a new description drops the font";
    font.CreateFontW(&device);
    EXPECT_EQ(font.GetFont()->weight(), QFont::Bold);
    EXPECT_FALSE(font.GetFont()->italic());
}

TEST(FontCtrl, SetFontInfo_SizeOutsideOneTo72OrNullFace_ChangesNothing)
{
    FontCtrl font;
    font.SetFontInfo(QStringLiteral("Arial"), 8, 1, 0, 0, 0x123456);
    QImage device = DeviceAt(96);
    font.CreateFontW(&device);
    // Kept to compare addresses: a refused call must neither drop the font nor replace it.
    const QFont* made = font.GetFont();

    // 0 and 73 lie just outside the accepted range; 72, its upper end, is accepted further down.
    for (int size : { 0, 73, -1 }) {
        font.SetFontInfo(QStringLiteral("Courier"), size, 0, 0, 0, 0);
        EXPECT_EQ(font.m_nSize, 8) << size;
        EXPECT_EQ(font.m_sFaceName, QStringLiteral("Arial")) << size;
        EXPECT_EQ(font.GetFont(), made) << "the font stays for size " << size;
    }
    font.SetFontInfo(QString(), 10, 0, 0, 0, 0);
    EXPECT_EQ(font.m_nSize, 8) << "a null face";

    font.SetFontInfo(QStringLiteral("Courier"), 72, 0, 0, 0, 0);
    EXPECT_EQ(font.m_nSize, 72);
    EXPECT_EQ(font.m_sFaceName, QStringLiteral("Courier"));
    EXPECT_EQ(font.m_clrText, 0u);
}

TEST(FontCtrl, Copy_TakesTheDescriptionAndMakesItsOwnFont)
{
    FontCtrl font;
    font.SetFontInfo(QStringLiteral("Arial"), 9, 1, 1, 0, 0xFF);
    QImage device = DeviceAt(96);
    font.CreateFontW(&device);

    // The copy gets size, flags, face and colour but no font, so it needs its own CreateFontW
    // call. Assignment behaves the same way.
    FontCtrl copy(font);
    EXPECT_EQ(copy.GetFont(), nullptr);
    EXPECT_EQ(copy.m_nSize, 9);
    EXPECT_EQ(copy.m_bBold, 1);
    EXPECT_EQ(copy.m_bItalic, 1);
    EXPECT_EQ(copy.m_clrText, 0xFFu);
    FontCtrl assigned;
    assigned = font;
    EXPECT_EQ(assigned.GetFont(), nullptr);
    EXPECT_EQ(assigned.m_sFaceName, QStringLiteral("Arial"));
    EXPECT_NE(font.GetFont(), nullptr) << "the source keeps its own";
}
}
