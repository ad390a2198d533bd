/*
 * Checks a tooltip that waits for a hover time, shows itself if the pointer is still over its
 * owner, and sizes itself from its lines. The first test walks one tooltip through showing,
 * changing items, a pointer that leaves and closing. The second creates one in manual mode,
 * without a timer, and compares its size and place with font metrics.
 */
#include "Controls2Support.h"

#include "controls/CRavlinTooltip.h"

#include <QCursor>
#include <QFontMetrics>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace Controls2;

namespace {

class Tooltip : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window.setGeometry(100, 100, 300, 200);
        m_owner = new QWidget(&m_window);
        // The owner covers just the left half of the window, so the point (250, 20) used later is
        // inside the window but off the owner.
        m_owner->setGeometry(0, 0, 150, 200);
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }

    QWidget m_window;
    QWidget* m_owner = nullptr;
};

TEST_F(Tooltip, ShownAfterTheHoverTime_OnlyWhileThePointerRestsOverItsOwner)
{
    QCursor::setPos(m_owner->mapToGlobal(QPoint(20, 20)));
    QPointer<CRavlinTooltip> tip
        = CRavlinTooltip::CreateRavlinTooltip(QPoint(120, 130), 0, m_owner);
    tip->AddTooltipLine(QStringLiteral("Morning Show"));
    EXPECT_FALSE(tip->isVisible());
    EXPECT_NE(tip->m_nTimerID, 0);
    QTRY_VERIFY_WITH_TIMEOUT(tip->isVisible(), 10000);
    EXPECT_EQ(tip->m_nTimerID, 0);
    EXPECT_EQ(tip->IsTooltipSet(), 1);
    EXPECT_EQ(tip->pos(), QPoint(120, 130));
    EXPECT_EQ(tip->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(tip->hasFocus());
    EXPECT_EQ(Render(tip).pixel(1, 1), Rgb(TOOLTIP_CLR_BACKGROUND));

    int item = 0;
    // The item counts by its address. A new one hides the tooltip and drops its lines, so after
    // the next AddTooltipLine the count is 1 and not 2.
    EXPECT_EQ(tip->ResetTooltip(&item), 1);
    EXPECT_FALSE(tip->isVisible());
    EXPECT_EQ(tip->IsTooltipSet(), 0);
    tip->AddTooltipLine(QStringLiteral("Episode 12"));
    EXPECT_EQ(tip->ResetTooltip(&item), 0) << "the same item again changes nothing";
    EXPECT_EQ(tip->m_aLines.size(), 1);
    // The pointer has left the owner: the timer ends without showing it.
    QCursor::setPos(m_window.mapToGlobal(QPoint(250, 20)));
    QTRY_COMPARE_WITH_TIMEOUT(tip->m_nTimerID, 0, 10000);
    EXPECT_FALSE(tip->isVisible());

    EXPECT_EQ(tip->ResetTooltip(nullptr), 1);
    EXPECT_TRUE(tip->m_aLines.isEmpty());
    EXPECT_EQ(tip->m_pCurrentItem, nullptr);
    tip->close();
    // Closing also deletes the tooltip, possibly not until events run, so the null pointer is
    // waited for.
    QTRY_VERIFY(tip.isNull());
}

TEST_F(Tooltip, Size_EmptyLineAddsRoomBelow_NearTheRightEdgeMovedInside)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    CRavlinTooltip* tip = CRavlinTooltip::CreateRavlinTooltip(
        QPoint(screen.right() - 5, screen.top() + 10), 1, m_owner);
    EXPECT_EQ(tip->m_nTimerID, 0) << "manual: no timer";
    tip->AddTooltipLine(QStringLiteral("First"));
    tip->AddTooltipLine(QString());
    tip->AddTooltipLine(QStringLiteral("Second line"));
    tip->CalcDimensions();
    const QFontMetrics metrics(*tip->m_Font.GetFont());
    const int h = metrics.height();
    // Each of the three lines takes the font height plus 2, the empty one included, and the frame
    // adds 6: a font height of 15 gives 3 × 17 + 6 = 57.
    EXPECT_EQ(tip->height(), 3 * (h + 2) + 6);
    EXPECT_EQ(tip->width(), metrics.horizontalAdvance(QStringLiteral("Second line")) + 6);
    // QRect::right() is the last column inside the screen, so adding 1 gives its edge; the tooltip
    // ends 10 pixels before that.
    EXPECT_EQ(tip->x(), screen.right() + 1 - tip->width() - 10);
    EXPECT_EQ(tip->y(), screen.top() + 10);
    delete tip;
}

}
