/*
 * Right-clicks a feed in a shown tree and compares the popup's corner with the pointer position.
 * The menu blocks inside the click, so the code that reads and closes it has to be scheduled
 * beforehand.
 */
#include "SubscriptionsSupport.h"

#include "items/ChannelItem.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using MenuPlacement = SubscriptionsTreeTest;

// A right click on a feed in the subscription tree opens the feed's menu with its top-left
// corner at the pointer.
TEST_F(MenuPlacement, FeedMenuInTheTree_OpensAtThePointer)
{
    SetBool(Setting::WelcomeDone, 1);
    ChannelItem* feed
        = AddChannelItem(QStringLiteral("http://feeds.example/menu.xml"), BINID_MY_PODCASTS);
    feed->SetTreeItemCaption(QStringLiteral("Menu Feed"));
    CreateTree();
    m_owner.move(60, 40);
    m_owner.show();
    // Painting fills in m_rcRow, which the click position is computed from.
    m_pTree->grab();
    RowItem* row = RowOf(feed);
    ASSERT_NE(row, nullptr);
    ASSERT_FALSE(row->m_rcRow.isEmpty());

    // A chooser would answer in place of the popup, leaving no window to measure.
    CLumvioMenu::SetChooser(nullptr);
    const QPoint point = row->m_rcRow.topLeft() + QPoint(30, 4);
    QRect shown;
    // Runs in the menu's own event loop; without the close, the click would not return.
    QTimer::singleShot(50, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            shown = popup->geometry();
            popup->close();
        }
    });
    QTest::mousePress(m_pTree, Qt::RightButton, Qt::NoModifier, point);
    QTest::mouseRelease(m_pTree, Qt::RightButton, Qt::NoModifier, point);
    ASSERT_FALSE(shown.isEmpty()) << "no menu";
    EXPECT_EQ(shown.topLeft(), m_pTree->mapToGlobal(point));
}

} // namespace
