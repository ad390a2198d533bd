/*
 * Checks the hover card that a list makes for itself: what starts its delay, what lets it show,
 * and what hides it and makes it forget its item. The tests reach the card through the list and
 * drive it with ShowItemTooltip, mouse and focus events, and the removal of rows. For the card to
 * appear, the hover delay must run out while it has a title and the pointer is over the list.
 * Showing and focus changes depend on the event loop, so the tests wait for a condition before
 * they check.
 */
#include "ListTestSupport.h"
#include "tabs/LumvioEpisodeTooltip.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QLineEdit>
#include <QTest>

namespace {

class ListTooltip : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pRow = h.Add(QStringLiteral("a"), 40);
        h.Add(QStringLiteral("b"), 40);
        h.Show();
        // Shortened so that the tests need not sit out the usual half second.
        Tip()->m_nHoverDelay = 10;
    }
    LumvioEpisodeTooltip* Tip() { return h.m_pList->GetTooltip(); }
    Focusable* Record() { return h.RecordOf(m_pRow); }
    // Rests the pointer on the row until the card shows.
    bool ShowCard()
    {
        // The real pointer has to be moved as well, because the card stays hidden when the pointer
        // is not over its owner.
        const QPoint at = m_pRow->m_rcItem.center();
        QCursor::setPos(h.m_pList->mapToGlobal(at));
        // Each call reports a spot 20 pixels further right: 80 left of the centre first, then 60,
        // and the centre itself on the fifth call. That always leaves the nine-pixel box of the
        // previous anchor, so the delay starts afresh.
        h.m_pList->ShowItemTooltip(Record(), at.x() - 100 + 20 * ++m_nShown, at.y());
        // Hiding the card empties its title, so it is set again for every showing, before the
        // delay can end.
        Tip()->m_sTitle = QStringLiteral("Episode");
        return WaitFor([this] { return Tip()->IsTooltipShown() != 0; });
    }

    ListHarness h { QSize(300, 200) };
    TestRow* m_pRow = nullptr;
    int m_nShown = 0;
};

TEST_F(ListTooltip, CreatedByTheList_HoverDelay500BesidePointerCentred)
{
    // A list of its own, as the fixture's card has already had its delay changed.
    ListHarness fresh;
    LumvioEpisodeTooltip* tip = fresh.m_pList->GetTooltip();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->m_nHoverDelay, 500);
    EXPECT_EQ(tip->m_bBesidePointer, 1);
    EXPECT_EQ(tip->m_bCentreVertically, 1);
    EXPECT_FALSE(tip->isVisible());
    EXPECT_TRUE(tip->windowFlags() & Qt::ToolTip);
    EXPECT_TRUE(tip->testAttribute(Qt::WA_ShowWithoutActivating));

    // A delay of 0 switches marking as read off; 750 switches it on and is stored.
    fresh.m_pList->SetTooltipReadDelay(0);
    EXPECT_EQ(tip->m_bMarkRead, 0);
    fresh.m_pList->SetTooltipReadDelay(750);
    EXPECT_EQ(tip->m_bMarkRead, 1);
    EXPECT_EQ(tip->m_nReadDelay, 750);
}

TEST_F(ListTooltip, OnlyLeavingTheNinePixelBox_RestartsTheHoverDelay)
{
    h.m_pList->ShowItemTooltip(Record(), 100, 100);
    EXPECT_EQ(Tip()->GetTrackedItem(), Record());
    EXPECT_EQ(Tip()->GetRecord(), Record());
    ASSERT_TRUE(Tip()->IsHoverTimerRunning());
    // Without a title the card does not show when the delay ends.
    ASSERT_TRUE(WaitFor([this] { return !Tip()->IsHoverTimerRunning(); }));
    EXPECT_FALSE(Tip()->IsTooltipShown());

    const QPoint anchor = Tip()->GetAnchor();
    // The limit is counted on each axis by itself and includes 9, so (9, 9) is still inside
    // although it is further away in a straight line. None of these moves may shift the anchor, or
    // small steps could add up unnoticed.
    for (QPoint near : { QPoint(9, 9), QPoint(-9, 0), QPoint(4, -7) }) {
        h.m_pList->ShowItemTooltip(Record(), 100 + near.x(), 100 + near.y());
        EXPECT_FALSE(Tip()->IsHoverTimerRunning()) << near.x() << "," << near.y();
        EXPECT_EQ(Tip()->GetAnchor(), anchor);
    }
    // Ten pixels to the right is one too many: the delay starts again from a new anchor.
    h.m_pList->ShowItemTooltip(Record(), 110, 100);
    EXPECT_TRUE(Tip()->IsHoverTimerRunning());
    EXPECT_NE(Tip()->GetAnchor(), anchor);

    h.m_pList->ShowItemTooltip(nullptr, 0, 0);
    EXPECT_FALSE(Tip()->IsHoverTimerRunning());
    EXPECT_FALSE(Tip()->IsReadTimerRunning());
    EXPECT_EQ(Tip()->GetTrackedItem(), nullptr);
}

TEST_F(ListTooltip, ClearedRows_HideTheCardAndStopItsReadTimer)
{
    // Has to be set before the card shows, since the read timer is expected to be running as soon
    // as it does.
    Tip()->m_bMarkRead = 1;
    ASSERT_TRUE(ShowCard());
    ASSERT_TRUE(Tip()->IsReadTimerRunning());
    h.m_pList->ClearRows();
    // The rows' records may be gone now: nothing of the card may still point at them.
    EXPECT_FALSE(Tip()->IsTooltipShown());
    EXPECT_FALSE(Tip()->isVisible());
    EXPECT_FALSE(Tip()->IsReadTimerRunning());
    EXPECT_EQ(Tip()->GetRecord(), nullptr);
    EXPECT_EQ(Tip()->GetTrackedItem(), nullptr);
}

TEST_F(ListTooltip, ShownCard_HiddenByPressesLeaveFocusLossAndLeavingTheAnchorBox)
{
    ASSERT_TRUE(ShowCard());
    EXPECT_TRUE(Tip()->isVisible());
    QTest::mousePress(h.m_pList, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseRelease(h.m_pList, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_FALSE(Tip()->IsTooltipShown());
    EXPECT_FALSE(Tip()->isVisible());
    EXPECT_TRUE(Tip()->m_sTitle.isEmpty());

    ASSERT_TRUE(ShowCard());
    QTest::mouseClick(h.m_pList, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_FALSE(Tip()->IsTooltipShown());

    ASSERT_TRUE(ShowCard());
    // Sent straight to the list, so the result does not hang on where the real pointer is.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(h.m_pList, &leave);
    EXPECT_FALSE(Tip()->IsTooltipShown());

    ASSERT_TRUE(ShowCard());
    QLineEdit other(&h.m_owner);
    other.show();
    other.setFocus();
    ASSERT_TRUE(WaitFor([&] { return other.hasFocus(); }));
    EXPECT_FALSE(Tip()->IsTooltipShown());

    // The list gets the focus back first, because losing it is what hid the card.
    h.m_pList->setFocus();
    ASSERT_TRUE(WaitFor([&] { return h.m_pList->hasFocus(); }));
    ASSERT_TRUE(ShowCard());
    // A move within the box keeps the card; one beyond it hides it.
    const QPoint anchor = Tip()->GetAnchor();
    // The anchor is in screen coordinates, while a mouse event also needs the position within the
    // list.
    const QPoint local = h.m_pList->mapFromGlobal(anchor);
    QMouseEvent near(QEvent::MouseMove, local + QPoint(3, 3), anchor + QPoint(3, 3), Qt::NoButton,
        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(h.m_pList, &near);
    EXPECT_TRUE(Tip()->IsTooltipShown());
    QMouseEvent away(QEvent::MouseMove, local + QPoint(0, 12), anchor + QPoint(0, 12), Qt::NoButton,
        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(h.m_pList, &away);
    EXPECT_FALSE(Tip()->IsTooltipShown());
}

TEST_F(ListTooltip, PointerNotOverTheOwner_CardStaysHidden)
{
    // Far outside the 300 by 200 list. The title is set, so the pointer is the only thing left to
    // keep the card hidden.
    QCursor::setPos(h.m_pList->mapToGlobal(QPoint(2000, 2000)));
    h.m_pList->ShowItemTooltip(Record(), 10, 10);
    Tip()->m_sTitle = QStringLiteral("Episode");
    // Checked only after the delay has ended; before that the card would be hidden anyway.
    ASSERT_TRUE(WaitFor([this] { return !Tip()->IsHoverTimerRunning(); }));
    EXPECT_FALSE(Tip()->IsTooltipShown());
}

TEST_F(ListTooltip, RemovingARow_TakesTheItemFromTheCard)
{
    h.m_pList->ShowItemTooltip(Record(), 100, 100);
    ASSERT_EQ(Tip()->GetTrackedItem(), Record());
    // The card tracks row "a", yet removing "b" clears it too: any removed row makes the card let
    // go of its item.
    h.m_pList->RemoveRowByKey(QStringLiteral("b"), false);
    EXPECT_EQ(Tip()->GetTrackedItem(), nullptr);
    EXPECT_FALSE(Tip()->IsHoverTimerRunning());
}

} // namespace
