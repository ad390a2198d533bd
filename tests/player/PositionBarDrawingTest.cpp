// The position bar as it is drawn: the track while seeking is off and on, the played
// part only once a position has come, the preview's grey part and line, the preview's time
// readable on the band behind it, the elapsed time's sign, and no information line in the
// compact layouts.

#include "PlayerWidgetsSupport.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

class PositionBarDrawing : public PlayerWidgetsTest {
protected:
    void SetUp() override
    {
        PlayerWidgetsTest::SetUp();
        m_pBar->resize(400, 50);
        m_pBar->SetRange(100);
        m_pBar->show();
    }
    void TearDown() override
    {
        LumvioPositionSeekerWnd::OnViewModeChanged(0);
        PlayerWidgetsTest::TearDown();
    }
    QImage Draw()
    {
        QImage image(m_pBar->size(), QImage::Format_RGB32);
        m_pBar->render(&image);
        if (!qEnvironmentVariableIsEmpty("LUMVIO_SHOTS"))
            image.save(qEnvironmentVariable("LUMVIO_SHOTS")
                + QStringLiteral("/bar-%1.png").arg(++m_nShot));
        return image;
    }
    // A point of the bar's first row, that far along it.
    QRgb BarPixel(const QImage& image, double share, int row = 0) const
    {
        const QRect bar = m_pBar->GetBarRect();
        return image.pixel(bar.left() + int(bar.width() * share), bar.top() + row);
    }
    int m_nShot = 0;
};

TEST_F(PositionBarDrawing, StaleUntilANewPosition_ThenThePlayedPartAndThumb)
{
    EXPECT_GE(qGray(BarPixel(Draw(), 0.5, 2)), 0xDE) << "light track while seeking is off";

    m_pBar->SetSeekEnabled(1);
    EXPECT_TRUE(m_pBar->IsPositionStale());
    QImage stale = Draw();
    EXPECT_LE(qGray(BarPixel(stale, 0.5, 2)), 0x8D) << "dark track while seeking works";
    EXPECT_NE(BarPixel(stale, 0.1), qRgb(0xB5, 0x0B, 0x04)) << "no played part yet";

    m_pBar->SetPosition(50);
    EXPECT_FALSE(m_pBar->IsPositionStale());
    const QImage played = Draw();
    EXPECT_EQ(BarPixel(played, 0.1), qRgb(0xB5, 0x0B, 0x04));
    EXPECT_NE(BarPixel(played, 0.8), qRgb(0xB5, 0x0B, 0x04));
    EXPECT_TRUE(m_pBar->ElapsedText().startsWith(u'+')) << m_pBar->ElapsedText().toStdString();
}

TEST_F(PositionBarDrawing, Preview_GreyPartBeyondThePosition)
{
    m_pBar->SetSeekEnabled(1);
    m_pBar->SetPosition(20);
    const QRect bar = m_pBar->GetBarRect();
    // A press beside the thumb previews there.
    const QPoint press(bar.left() + bar.width() * 6 / 10, bar.center().y());
    QTest::mousePress(m_pBar.get(), Qt::LeftButton, {}, press);
    ASSERT_GT(m_pBar->GetPreview(), 0);
    const QImage image = Draw();
    EXPECT_EQ(BarPixel(image, 0.1), qRgb(0xB5, 0x0B, 0x04));
    EXPECT_EQ(BarPixel(image, 0.4), qRgb(0x5D, 0x5D, 0x5D)) << "the preview's part";
    QTest::mouseRelease(m_pBar.get(), Qt::LeftButton, {}, press);
}

// The preview's time stands out from the band it is drawn on: the top bar's dark band as
// much as a light one.
TEST_F(PositionBarDrawing, PreviewTime_ReadableOnDarkAndLightBands)
{
    AddEntry(QStringLiteral("Long Talk"));
    m_pPanel->SetDuration(600);
    ASSERT_EQ(PlayListCtrl::GetPlayListCtrl()->GetCurrentDuration(), 600);
    m_pBar->SetSeekEnabled(1);
    m_pBar->SetPosition(20);
    const QRect bar = m_pBar->GetBarRect();
    const QPoint press(bar.left() + bar.width() * 6 / 10, bar.center().y());
    QTest::mousePress(m_pBar.get(), Qt::LeftButton, {}, press);
    ASSERT_GT(m_pBar->GetPreview(), 0);
    // The time ends left of the preview's line (the bar's range is 500 units), above the
    // thumb.
    const int line = bar.left() + int(std::floor(m_pBar->GetPreview()) * bar.width() / 500);
    const QRect text(0, 3, line - 2, bar.top() - 9);
    const struct {
        const char* m_pName;
        COLORREF m_band;
    } bands[] = { { "dark", 0x262626 }, { "light", 0xE6E6E6 } };
    for (const auto& band : bands) {
        SCOPED_TRACE(band.m_pName);
        m_pBar->SetBackground(QList<COLORREF>(50, band.m_band));
        const QImage image = Draw();
        const int behind = qGray(image.pixel(text.topLeft()));
        int contrast = 0;
        for (int y = text.top(); y <= text.bottom(); ++y)
            for (int x = text.left(); x <= text.right(); ++x)
                contrast = std::max(contrast, std::abs(qGray(image.pixel(x, y)) - behind));
        EXPECT_GE(contrast, 0x80) << "the time hardly stands out from the band";
    }
    QTest::mouseRelease(m_pBar.get(), Qt::LeftButton, {}, press);
}

TEST_F(PositionBarDrawing, CompactLayout_NoInformationLine)
{
    m_pBar->SetNotice(QStringLiteral("A notice to show"));
    m_pBar->RotateNow();
    ASSERT_FALSE(m_pBar->GetInfoText().isEmpty());
    QTest::qWait(300); // slid in
    const auto inked = [](const QImage& image, int bottom) {
        int count = 0;
        for (int y = 0; y < bottom; ++y) {
            for (int x = 0; x < image.width(); ++x)
                count += qGray(image.pixel(x, y)) > 0x80 ? 1 : 0;
        }
        return count;
    };
    m_pBar->SetBackground(QList<COLORREF>(50, 0x000000));
    const int top = m_pBar->GetBarRect().top() - 2;
    const int full = inked(Draw(), top);
    LumvioPositionSeekerWnd::OnViewModeChanged(2);
    const int compact = inked(Draw(), std::max(0, m_pBar->GetBarRect().top() - 2));
    EXPECT_GT(full, 0);
    EXPECT_EQ(compact, 0);
    EXPECT_TRUE(m_pBar->GetStarRect().isEmpty());
}

} // namespace
