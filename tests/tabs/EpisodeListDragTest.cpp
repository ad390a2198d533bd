/*
 * Sends mouse events to the episode list and watches the state of the program's drag manager. A
 * press on a row takes it to pressed, a move past the drag distance to dragging, and a release
 * back to idle, while a press in the header leaves it idle. Both tests fetch the manager from the
 * same static getter and end with a release, so no button stays down.
 */
#include "EpisodeListSupport.h"
#include "shell/CDragDropManager.h"

#include <QGuiApplication>
#include <QStyleHints>

#include <gtest/gtest.h>

namespace {

class EpisodeListDrag : public EpisodeListTest {
protected:
    void SetUp() override
    {
        EpisodeListTest::SetUp();
        m_owner.show();
    }
};

TEST_F(EpisodeListDrag, PressAndMoveOnARow_StartsADragOfTheSelection_ReleaseHereAborts)
{
    CDragDropManager* manager = CDragDropManager::GetDragDropManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->IsDragSource(m_pList));

    Episode(QStringLiteral("With file"), QStringLiteral("http://media.example/a.mp3"));
    Fill(Store());
    ASSERT_EQ(m_pList->GetRowCount(), 1);
    SelectAll();
    const QPoint press = m_pList->GetRowsArea().center();
    QTest::mousePress(m_pList, Qt::LeftButton, {}, press);
    EXPECT_EQ(manager->GetDragState(), CDragDropManager::STATE_PRESSED);
    // The threshold is read from Qt because it can differ by platform; one pixel more passes it.
    const int distance = QGuiApplication::styleHints()->startDragDistance();
    QTest::mouseMove(m_pList, press + QPoint(distance + 1, 0));
    EXPECT_TRUE(manager->IsDragging());

    QTest::mouseRelease(m_pList, Qt::LeftButton, {}, press + QPoint(distance + 1, 0));
    EXPECT_EQ(manager->GetDragState(), CDragDropManager::STATE_IDLE);
}

TEST_F(EpisodeListDrag, PressInTheHeader_NoDrag)
{
    CDragDropManager* manager = CDragDropManager::GetDragDropManager();
    const QPoint press(40, 5);
    QTest::mousePress(m_pList, Qt::LeftButton, {}, press);
    // The move goes 40 pixels down from the header, so where the press fell decides, not where the
    // pointer ends.
    QTest::mouseMove(m_pList, press + QPoint(0, 40));
    EXPECT_EQ(manager->GetDragState(), CDragDropManager::STATE_IDLE);
    QTest::mouseRelease(m_pList, Qt::LeftButton, {}, press + QPoint(0, 40));
}

} // namespace
