/*
 * Checks the sliding bars, the manager that lays them out and the toolbar content that can sit in
 * one. The fixture puts a manager on a shown window, and AddBars gives it bars whose contents have
 * a fixed length. A test then passes the manager a rectangle and either arranges the row at once
 * or lets the bars grow by AnimationTick until it answers false. The collapse and drag tests
 * settle first, so they start from the natural sizes. The last test needs no manager and checks a
 * plain button record.
 */
#include "Controls2Support.h"

#include "controls/BarButton.h"
#include "controls/CLumBarButton.h"
#include "controls/CSlidingBar.h"
#include "controls/CSlidingBarManager.h"
#include "controls/ToolBarContentWnd.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace Controls2;

namespace {

// A content of a fixed natural length.
class FixedContent : public CSlidingBarContentWnd {
public:
    explicit FixedContent(int length)
        : m_nLength(length)
    {
    }
    int GetBarContentSize() override { return m_nLength; }
    int m_nLength;
};

class SlidingBars : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window.setGeometry(100, 100, 400, 100);
        m_window.show();
    }

    // Bars whose natural sizes are the given lengths (grip and caption included).
    void AddBars(const QList<int>& sizes)
    {
        // Grip and caption take 20 pixels, so a bar of 50 needs a content of 30. A size below 20
        // would give the content a negative length.
        for (int size : sizes)
            m_bars.append(m_manager.AddSlidingBar(new FixedContent(size - 20)));
    }
    void Settle()
    {
        // Each call is one animation step, and false means that no step was left. The loop has no
        // other way out, so an animation that did not end would hang the test.
        while (m_manager.AnimationTick()) { }
    }

    QWidget m_window;
    // Must be declared after m_window, whose address it takes: members are destroyed in reverse
    // order, so the manager goes before its window.
    CSlidingBarManager m_manager { &m_window };
    QList<CSlidingBar*> m_bars;
};

TEST_F(SlidingBars, EmptyContent_IsGripAndCaptionLong)
{
    CSlidingBar* bar = m_manager.AddSlidingBar(new CSlidingBarContentWnd);
    EXPECT_EQ(bar->GetBarSize(0), 20);
    EXPECT_EQ(bar->findChild<QWidget*>(QStringLiteral("1000")), bar->m_pContent.data());
    EXPECT_TRUE(bar->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(bar->windowFlags() & Qt::WindowDoesNotAcceptFocus);
}

TEST_F(SlidingBars, ArrangeNow_CentresTheRowOnePixelApart_InGlobalCoordinates)
{
    AddBars({ 50, 60, 70 });
    m_manager.RepositionBarManager(QRect(10, 20, 300, 30));
    // The argument 1 arranges without the animation, so no growth stays pending and the geometry
    // can be read straight away.
    m_manager.ArrangeSlidingBars(1);
    // (300 - (50 + 60 + 70)) / 2 = 60: the gaps are not counted in the centring. The left edges
    // then run 60, 60 + 50 + 1 = 111 and 111 + 60 + 1 = 172.
    EXPECT_EQ(m_manager.m_nCenterOffset, 60);
    const QPoint origin = m_window.mapToGlobal(QPoint(10, 20));
    EXPECT_EQ(m_bars[0]->geometry(), QRect(origin + QPoint(60, 0), QSize(50, 30)));
    EXPECT_EQ(m_bars[1]->geometry(), QRect(origin + QPoint(111, 0), QSize(60, 30)));
    EXPECT_EQ(m_bars[2]->geometry(), QRect(origin + QPoint(172, 0), QSize(70, 30)));
    for (CSlidingBar* bar : m_bars)
        EXPECT_EQ(bar->m_nPendingGrowth, 0);
}

TEST_F(SlidingBars, Animation_StepsOf40Then100ThenTheRest_StopsOnTheFourthTick)
{
    AddBars({ 250 });
    m_manager.RepositionBarManager(QRect(0, 0, 300, 30));
    EXPECT_EQ(m_manager.m_bAnimating, 1);
    EXPECT_EQ(m_bars[0]->m_nPendingGrowth, 250);
    QList<int> sizes;
    // The third step takes the remaining 250 - 140 = 110. The tick that answers false ends the
    // loop before anything is appended, so the list holds three sizes for four ticks.
    while (m_manager.AnimationTick())
        sizes.append(m_bars[0]->m_nCurrentSize);
    EXPECT_EQ(sizes, QList<int>({ 40, 140, 250 }));
    EXPECT_EQ(m_manager.m_bAnimating, 0);
    EXPECT_EQ(m_manager.m_nAnimationStep, 40);

    // The timer drives the same steps.
    AddBars({ 100 });
    m_manager.RepositionBarManager(QRect(0, 0, 400, 30));
    // The macro runs the event loop while it waits, and that is what lets the timer fire; no tick
    // is called by hand here.
    QTRY_COMPARE_WITH_TIMEOUT(m_manager.m_bAnimating, 0, 20000);
    EXPECT_EQ(m_bars[1]->m_nCurrentSize, 100);
}

TEST_F(SlidingBars, CollapseAndExpand_RestoreTheSizeAfterTheAnimation)
{
    AddBars({ 80, 60 });
    m_manager.RepositionBarManager(QRect(0, 0, 300, 30));
    Settle();
    CSlidingBar* bar = m_bars[0];
    ASSERT_EQ(bar->m_nCurrentSize, 80);
    bar->resize(80, 30);
    // The rectangle of the collapse button is read after the bar has been painted at its full 80
    // pixels, and the click aims at its centre.
    Render(bar);
    ASSERT_FALSE(bar->m_rcCollapseButton.isEmpty());
    Click(bar, bar->m_rcCollapseButton.center());
    EXPECT_EQ(bar->m_bCollapsed, 1);
    Settle();
    // A collapsed bar is left with grip and caption, the same 20 pixels as a bar with empty
    // content.
    EXPECT_EQ(bar->m_nCurrentSize, 20);
    EXPECT_EQ(m_bars[1]->m_nCurrentSize, 60) << "the others keep theirs";
    bar->ToggleCollapse();
    EXPECT_EQ(bar->m_bCollapsed, 0);
    Settle();
    EXPECT_EQ(bar->m_nCurrentSize, 80);
}

TEST_F(SlidingBars, Drag_LongDragKeepsTheBarWithinMinimumAndMaximum)
{
    AddBars({ 100 });
    m_manager.RepositionBarManager(QRect(0, 0, 300, 30));
    Settle();
    CSlidingBar* bar = m_bars[0];
    const QPoint start(500, 150);
    bar->StartResize(start);
    bar->Track(start + QPoint(-30, 0));
    EXPECT_EQ(bar->m_nCurrentSize, 70);
    EXPECT_EQ(bar->GetBarStrictSize(), 70);
    bar->Track(start + QPoint(-5000, 0));
    EXPECT_EQ(bar->m_nCurrentSize, 18) << "never below the minimum";
    EXPECT_EQ(bar->width(), 18);
    bar->m_nMaxSize = 150;
    bar->Track(start + QPoint(5000, 0));
    EXPECT_EQ(bar->m_nCurrentSize, 150) << "never beyond the maximum";
    bar->EndResize(start);
    EXPECT_EQ(bar->m_bResizing, 0);
    EXPECT_EQ(bar->m_ptLast, QPoint(-1, -1));

    // Dragging the left grip of an unlocked bar works the other way round.
    bar->m_bLocked = 0;
    Press(bar, QPoint(2, 10));
    EXPECT_EQ(bar->m_bReversed, 1);
    // From x = 2 to x = -8 the left grip moves 10 pixels outwards, which would make the bar 160
    // long.
    SendMouse(bar, QEvent::MouseMove, QPoint(-8, 10), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(bar->m_nCurrentSize, 150) << "held at the maximum";
    // Movement counts from the last point and not from the press: -8 to 12 is 20 pixels inwards,
    // and 150 - 20 = 130. Counted from the press at 2, the result would be 140.
    SendMouse(bar, QEvent::MouseMove, QPoint(12, 10), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(bar->m_nCurrentSize, 130);
    Release(bar, QPoint(12, 10));
}

TEST_F(SlidingBars, AddMovement_AnswersOvershoot_MovingBarOnlyTheAmount)
{
    AddBars({ 100 });
    CSlidingBar* bar = m_bars[0];
    EXPECT_EQ(bar->AddMovement(30, 1), 0);
    EXPECT_EQ(bar->m_nPendingGrowth, 30);
    bar->m_nMaxSize = 120;
    EXPECT_EQ(bar->AddMovement(10, 0), 20) << "natural 100 + 40 exceeds 120";
    EXPECT_EQ(bar->m_nPendingGrowth, 40) << "the pending growth is not clamped";
    // With 1 as the second argument the amount replaces the pending growth, with 0 it is added. So
    // 30 and then 10 gave 40, while -200 stays -200 instead of becoming -160. The answer is 100 -
    // 18 = 82.
    EXPECT_EQ(bar->AddMovement(-200, 1), 82) << "natural - minimum";
    // While a bar is being resized, the amount comes back as a positive number and the pending
    // growth is left alone.
    bar->m_bResizing = 1;
    EXPECT_EQ(bar->AddMovement(-7, 1), 7);
    EXPECT_EQ(bar->m_nPendingGrowth, -200);
}

TEST_F(SlidingBars, ToolBarContent_ButtonsLeftToRight_OneThatDoesNotFitIsHidden)
{
    auto* toolbar = new ToolBarContentWnd;
    toolbar->m_IconImageList = SolidImages({ 0xFF00C000 }, QSize(24, 16));
    toolbar->m_szIcon = QSize(24, 16);
    LumBarButtonSytle style;
    toolbar->m_pButtonStyle = &style;
    MessageCatcher response;
    QList<CLumBarButton*> buttons;
    for (unsigned id : { 19000u, 19001u, 19002u })
        buttons.append(toolbar->AddBarButton(id, 0, QString(), -1, -1, &response, -1));
    CSlidingBar* bar = m_manager.AddSlidingBar(toolbar);
    ASSERT_EQ(buttons[0]->GetButtonSytle(), &style);
    ASSERT_EQ(buttons[0]->GetButtonWidth(), 40);
    EXPECT_EQ(toolbar->GetBarContentSize(), 4 + 3 * 41);
    // The buttons start at 2, 43 and 84. The third would end at 124, beyond the 100 pixels there
    // are, so it is hidden. Their height is 30 less 2 above and 2 below.
    toolbar->resize(100, 30);
    EXPECT_EQ(buttons[0]->geometry(), QRect(2, 2, 40, 26));
    EXPECT_EQ(buttons[1]->geometry(), QRect(43, 2, 40, 26));
    // isVisibleTo asks about the button within the toolbar, so the answer does not depend on
    // whether the bar itself is on screen.
    EXPECT_TRUE(buttons[1]->isVisibleTo(toolbar));
    EXPECT_FALSE(buttons[2]->isVisibleTo(toolbar));
    Click(buttons[1], QPoint(5, 5));
    EXPECT_EQ(response.Count(WM_COMMAND), 1);
    EXPECT_EQ(response.messages[0].wParam, 19001u);
    EXPECT_EQ(bar->m_pContent.data(), toolbar);

    toolbar->SetBarIconDimensions(QSize(16, 16));
    EXPECT_EQ(toolbar->GetValidHeight(), 34);
    toolbar->SetButtonStrictHeight(20);
    EXPECT_EQ(toolbar->m_nButtonPadding, 2 - 5);
}

TEST(BarButtonRecord, DropDownAvailability_EnableOnlyChangesTheOppositeState)
{
    BarButton record;
    EXPECT_FALSE(record.IsDropDownMenuAvailable());
    record.m_bDropDown = 1;
    EXPECT_TRUE(record.IsDropDownMenuAvailable());
    record.m_bDropDown = 0;
    // The flag is 0 again here, so the menu id alone must be enough.
    record.m_nDropDownMenuID = 19120;
    EXPECT_TRUE(record.IsDropDownMenuAvailable());

    QWidget owner;
    record.m_pOwnerWnd = &owner;
    record.EnableButton(1);
    EXPECT_EQ(record.m_bDisabled, 0) << "already enabled";
    record.EnableButton(0);
    EXPECT_EQ(record.m_bDisabled, 1);
    BarButton copy(record);
    EXPECT_EQ(copy.m_bDisabled, 1);
    EXPECT_EQ(copy.m_pOwnerWnd, &owner);
    copy.EnableButton(1);
    EXPECT_EQ(copy.m_bDisabled, 0);
}

}
