// Drags with the mouse between the real windows, through the program's drag manager: the
// episode list onto the subscriptions tree and into the playlist, and rows within the
// tree.

#include "SubscriptionsSupport.h"
#include "player/widgets/PlayListCtrl.h"
#include "shell/CDragDropManager.h"

#include <QGuiApplication>
#include <QStyleHints>

#include <gtest/gtest.h>

#include <memory>

namespace {

class DragRoads : public SubscriptionsTreeTest {
protected:
    void SetUp() override
    {
        SubscriptionsTreeTest::SetUp();
        SetBool(Setting::WelcomeDone, 1);
        Run(CMD_SUBS_TRASH_ON);
        m_pA = AddFolderItem(QStringLiteral("A"));
        m_pC = AddChannelItem(QStringLiteral("http://feeds.example/c.xml"));
        auto* episode = new PodcastItem;
        episode->SetGUID(QStringLiteral("drag-1"));
        episode->SetValueStr(PODCAST_POSTGUID, QStringLiteral("post-drag-1"), 1);
        episode->SetValueStr(PODCAST_TITLE, QStringLiteral("Dragged"), 1);
        episode->SetValueStr(PODCAST_ENCLOSURE, QStringLiteral("http://media.example/d.mp3"), 1);
        m_pEpisode = InsertEpisode(m_pC->GetPostCtrl(0), episode);
        CreateTree();
        // Within the offscreen screen, so that every window is found under the pointer.
        m_owner.resize(760, 500);
        m_owner.show();
        m_owner.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_owner));
    }
    void TearDown() override
    {
        m_pPlayList.reset();
        SubscriptionsTreeTest::TearDown();
    }

    // The channel's episodes listed and all selected, as a click on the channel would.
    void ListEpisodes()
    {
        PANELVIEWMESSAGE fill;
        fill.m_nResourceCtrlID = m_pC->GetPostCtrl(0)->GetResourceControllerID();
        m_pList->SendPanelMessage(PVNM_FILL, 0, reinterpret_cast<LPARAM>(&fill));
        ASSERT_EQ(m_pList->GetRowCount(), 1);
        QTest::keyClick(m_pList, Qt::Key_A, Qt::ControlModifier);
        // The rows find their places when they are first drawn.
        m_pList->grab();
    }
    // Presses in the source, moves past the drag distance and on to the point in the
    // target window, and releases there; the moves and the release go to the source, which
    // holds the pointer since the press, as the desktop delivers them.
    void Drag(QWidget* source, QPoint press, QWidget* target, QPoint drop)
    {
        QTest::mousePress(source, Qt::LeftButton, {}, press);
        const int distance = QGuiApplication::styleHints()->startDragDistance();
        QTest::mouseMove(source, press + QPoint(distance + 2, 0));
        ASSERT_TRUE(Manager()->IsDragging());
        const QPoint there = source->mapFromGlobal(target->mapToGlobal(drop));
        QTest::mouseMove(source, there);
        QTest::mouseMove(source, there + QPoint(1, 0));
        QTest::mouseRelease(source, Qt::LeftButton, {}, there + QPoint(1, 0));
        EXPECT_EQ(Manager()->GetDragState(), CDragDropManager::STATE_IDLE);
    }
    QPoint EpisodePoint() const { return m_pList->GetRowsArea().topLeft() + QPoint(60, 8); }
    static CDragDropManager* Manager() { return CDragDropManager::GetDragDropManager(); }

    BinItem* m_pA = nullptr;
    ChannelItem* m_pC = nullptr;
    PodcastItem* m_pEpisode = nullptr;
    std::unique_ptr<PlayListCtrl> m_pPlayList;
};

TEST_F(DragRoads, TheTreeAndThePlaylistAreRegisteredWithTheirRoles)
{
    m_pPlayList = std::make_unique<PlayListCtrl>();
    EXPECT_EQ(Manager()->GetWindowFlags(m_pTree), DRAGDROP_SOURCE | DRAGDROP_TARGET);
    EXPECT_EQ(Manager()->GetWindowFlags(m_pPlayList.get()), DRAGDROP_TARGET);
    EXPECT_EQ(Manager()->GetWindowFlags(m_pList), DRAGDROP_SOURCE);
}

TEST_F(DragRoads, EpisodeOntoAFolderAndOntoTheTrashBin_TheTreeSendsTheCommand)
{
    struct Case {
        Focusable* m_pTarget;
        int m_nCommand;
    };
    const Case cases[] { { m_pA, CMD_SUBS_MOVE_RECORDS_INTO },
        { MainResourcesCtrl::GetBin_wID(BINID_TRASH), CMD_SUBS_DELETE_RECORDS } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pTarget->GetFocusableTitle().toStdString());
        ListEpisodes();
        const auto before = m_pCommands->Commands(c.m_nCommand).size();
        Drag(m_pList, EpisodePoint(), m_pTree, PointOf(c.m_pTarget));
        const auto sent = m_pCommands->Commands(c.m_nCommand);
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_EQ(sent.last().m_nParam, c.m_pTarget->GetFocusableID());
        ASSERT_EQ(sent.last().m_aSelection.size(), 1);
        EXPECT_EQ(sent.last().m_aSelection.first(), m_pEpisode);
        EXPECT_EQ(m_pTree->GetOnFocusFocusable(), nullptr) << "the highlight ends with the drop";
    }
}

TEST_F(DragRoads, EpisodeIntoThePlaylist_PlaysTheSelection)
{
    m_pPlayList = std::make_unique<PlayListCtrl>();
    m_pPlayList->setParent(&m_owner);
    m_pList->setGeometry(300, 0, 250, 500);
    m_pPlayList->setGeometry(550, 0, 210, 500);
    m_pPlayList->show();
    ListEpisodes();
    Drag(m_pList, EpisodePoint(), m_pPlayList.get(), QPoint(100, 100));
    const auto played = m_pCommands->Commands(CMD_PLAYLIST_PLAY);
    ASSERT_EQ(played.size(), 1);
    ASSERT_EQ(played.first().m_aSelection.size(), 1);
    EXPECT_EQ(played.first().m_aSelection.first(), m_pEpisode);
}

TEST_F(DragRoads, SubscriptionOntoAFolder_MovesUnderIt)
{
    Select(m_pC);
    Drag(m_pTree, PointOf(m_pC), m_pTree, PointOf(m_pA));
    ASSERT_TRUE(PumpUntil([&] { return m_pC->GetParentFocusableID() == m_pA->GetFocusableID(); }));
}

TEST_F(DragRoads, SubscriptionPressedWhileAnotherIsSelected_TheMoveStraightAwayDragsIt)
{
    // The press selects the row; the move comes before the row is drawn selected.
    Select(m_pA);
    const QPoint press = PointOf(m_pC);
    Drag(m_pTree, press, m_pTree, PointOf(m_pA));
    ASSERT_TRUE(PumpUntil([&] { return m_pC->GetParentFocusableID() == m_pA->GetFocusableID(); }));
}

TEST_F(DragRoads, TheTreeLosingTheFocus_EndsADragOfItsRows)
{
    Select(m_pC);
    m_pTree->setFocus();
    const QPoint press = PointOf(m_pC);
    QTest::mousePress(m_pTree, Qt::LeftButton, {}, press);
    QTest::mouseMove(
        m_pTree, press + QPoint(QGuiApplication::styleHints()->startDragDistance() + 2, 0));
    ASSERT_TRUE(Manager()->IsDragging());
    m_pList->setFocus();
    EXPECT_EQ(Manager()->GetDragState(), CDragDropManager::STATE_IDLE);
    QTest::mouseRelease(m_pTree, Qt::LeftButton, {}, press);
}

} // namespace
