/*
 * Checks how the drag manager turns the mouse events of registered windows into a drag and into
 * messages to those windows. A test presses on the source and moves; once the move is long enough
 * the manager asks the source, and unless the answer is 0 it sends drag-overs to the window under
 * the pointer and sets the cursor to match. The drag ends with a drop on a target or with abort
 * messages. DragWindow plays all the parts: it records what it gets and gives the answers a test
 * has set, so messages, points and states can be compared.
 */
#include "ShellTestSupport.h"

#include "platform/SentMessage.h"
#include "platform/ThreadMessage.h"
#include "shell/CDragDropManager.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A window that keeps the drag messages it gets (with the record's point) and its own
// mouse events, and answers the drag start and the drag-over as the test says.
class DragWindow : public QWidget {
public:
    explicit DragWindow(QWidget* parent = nullptr)
        : QWidget(parent)
    {
    }

    // An answer of 0 refuses: the source then starts no drag, and the target shows the no-drop
    // cursor.
    LRESULT m_nEnterAnswer = 1;
    LRESULT m_nOverAnswer = 1;
    QList<unsigned> m_aMessages;
    QList<QPoint> m_aPoints;
    int m_nPresses = 0;
    int m_nMoves = 0;
    int m_nReleases = 0;

    int Count(unsigned message) const { return int(m_aMessages.count(message)); }

protected:
    // Takes the manager's messages before QWidget sees them. The point is copied out of the record
    // while the message is being handled, and a message without a record adds none, so the two
    // lists need not have the same length. Enter and over are the messages that get an answer.
    bool event(QEvent* e) override
    {
        if (e->type() != ThreadMessageEvent::EventType())
            return QWidget::event(e);
        auto* message = static_cast<ThreadMessageEvent*>(e);
        m_aMessages.append(message->message());
        if (const auto* info = reinterpret_cast<const _struct_DRAGDROPINFO*>(message->lParam()))
            m_aPoints.append(info->m_ptPoint);
        if (message->message() == WM_DD_DRAGENTER)
            SetSentMessageResult(e, m_nEnterAnswer);
        else if (message->message() == WM_DD_DRAGOVER)
            SetSentMessageResult(e, m_nOverAnswer);
        return true;
    }
    // The base handlers are not called, since they would ignore the event and Qt would then offer
    // it to the parent window as well.
    void mousePressEvent(QMouseEvent*) override { ++m_nPresses; }
    void mouseMoveEvent(QMouseEvent*) override { ++m_nMoves; }
    void mouseReleaseEvent(QMouseEvent*) override { ++m_nReleases; }
};

// A main window holding a drag source, a drop target and a window that is neither, side
// by side, with a manager of the test's own. Mouse events go to the source as the press's
// implicit grab sends them, at points in its coordinates.
class DragDropManagerTest : public ::testing::Test {
protected:
    // The children leave gaps of 50 pixels and lie at x 0, 200 and 400 of the main window. The
    // third window is deliberately not registered, and neither is the main window, which the
    // manager knows just from Initialize.
    void SetUp() override
    {
        m_pMain = std::make_unique<DragWindow>();
        m_pMain->setGeometry(100, 100, 460, 200);
        m_pSource = new DragWindow(m_pMain.get());
        m_pSource->setGeometry(0, 0, 150, 200);
        m_pTarget = new DragWindow(m_pMain.get());
        m_pTarget->setGeometry(200, 0, 150, 200);
        m_pOther = new DragWindow(m_pMain.get());
        m_pOther->setGeometry(400, 0, 60, 200);
        m_pMain->show();
        m_pManager = std::make_unique<CDragDropManager>();
        m_pManager->Initialize(m_pMain.get());
        m_pManager->AddWindow(m_pSource, DRAGDROP_SOURCE);
        m_pManager->AddWindow(m_pTarget, DRAGDROP_TARGET);
        m_nDistance = QGuiApplication::styleHints()->startDragDistance();
    }

    // The release keeps a button left down by one test from reaching into the next; it is skipped
    // when the test has deleted the source. The manager goes before the windows it was given.
    void TearDown() override
    {
        if (m_pSource)
            QTest::mouseRelease(m_pSource, Qt::LeftButton, {}, m_ptPress);
        m_pManager.reset();
        m_pMain.reset();
    }

    void Press(QPoint at = { 20, 20 })
    {
        m_ptPress = at;
        QTest::mousePress(m_pSource, Qt::LeftButton, {}, at);
    }
    // Offsets count from the press, not from the last move, so two calls do not add up.
    void MoveBy(int dx, int dy) { QTest::mouseMove(m_pSource, m_ptPress + QPoint(dx, dy)); }
    // To a point of another window, in the source's coordinates.
    void MoveOnto(QWidget* window, QPoint at)
    {
        // The result may lie outside the source: the target starts 200 pixels further right, so
        // its point (10, 10) becomes (210, 10).
        QTest::mouseMove(m_pSource, m_pSource->mapFromGlobal(window->mapToGlobal(at)));
    }
    void ReleaseOn(QWidget* window, QPoint at)
    {
        QTest::mouseRelease(
            m_pSource, Qt::LeftButton, {}, m_pSource->mapFromGlobal(window->mapToGlobal(at)));
    }
    void StartDrag()
    {
        Press();
        MoveBy(m_nDistance + 1, 0);
        ASSERT_TRUE(m_pManager->IsDragging());
    }
    static Qt::CursorShape CursorShape()
    {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        return cursor ? cursor->shape() : Qt::ArrowCursor;
    }

    std::unique_ptr<DragWindow> m_pMain;
    // A QPointer, because a test deletes the source in the middle of a drag and TearDown must be
    // able to tell.
    QPointer<DragWindow> m_pSource;
    DragWindow* m_pTarget = nullptr;
    DragWindow* m_pOther = nullptr;
    std::unique_ptr<CDragDropManager> m_pManager;
    int m_nDistance = 0;
    QPoint m_ptPress;
};

TEST_F(DragDropManagerTest, Click_WithoutMovement_DeliveredAsUsualAndNoDrag)
{
    Press();
    QTest::mouseRelease(m_pSource, Qt::LeftButton, {}, m_ptPress);
    EXPECT_EQ(m_pSource->m_nPresses, 1);
    EXPECT_EQ(m_pSource->m_nReleases, 1);
    EXPECT_TRUE(m_pSource->m_aMessages.isEmpty());
    EXPECT_EQ(m_pManager->GetDragState(), CDragDropManager::STATE_IDLE);
}

// The start distance comes from the platform, so offsets are given relative to it. With a distance
// of 10, one distance less a pixel is 9 and one more is 11. Sideways the exact distance is enough
// to start; downwards it takes one pixel more.
struct DistanceCase {
    const char* m_pName;
    // Offsets in units of the start distance, plus pixels.
    int m_nDistancesX;
    int m_nPixelsX;
    int m_nDistancesY;
    int m_nPixelsY;
    bool m_bStarts;
};

class DragDistanceTest : public DragDropManagerTest,
                         public ::testing::WithParamInterface<DistanceCase> { };

TEST_P(DragDistanceTest, MoveBeyondTheDistance_AsksTheSource_WithinIt_Swallowed)
{
    const DistanceCase& c = GetParam();
    Press();
    MoveBy(
        c.m_nDistancesX * m_nDistance + c.m_nPixelsX, c.m_nDistancesY * m_nDistance + c.m_nPixelsY);
    EXPECT_EQ(m_pSource->Count(WM_DD_DRAGENTER), c.m_bStarts ? 1 : 0);
    EXPECT_EQ(m_pManager->IsDragging() != 0, c.m_bStarts);
    // The move never reaches the source's own handler: swallowed, or taken by the drag.
    EXPECT_EQ(m_pSource->m_nMoves, 0);
    if (c.m_bStarts) {
        // The source is asked about the point of the press, where the dragged item lies, not about
        // where the pointer has got to.
        EXPECT_EQ(m_pSource->m_aPoints.value(0), m_ptPress);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DragDistanceTest,
    ::testing::Values(DistanceCase { "SidewaysExactly", 1, 0, 0, 0, true },
        DistanceCase { "SidewaysOneShort", 1, -1, 0, 0, false },
        DistanceCase { "BackwardsExactly", -1, 0, 0, 0, true },
        DistanceCase { "DownExactly", 0, 0, 1, 0, false },
        DistanceCase { "DownOneMore", 0, 0, 1, 1, true },
        DistanceCase { "UpOneMore", 0, 0, -1, -1, true }),
    [](const auto& info) { return std::string(info.param.m_pName); });

TEST_F(DragDropManagerTest, SourceRefuses_MouseFreeAtOnce)
{
    m_pSource->m_nEnterAnswer = 0;
    Press();
    MoveBy(m_nDistance + 1, 0);
    EXPECT_EQ(m_pSource->Count(WM_DD_DRAGENTER), 1);
    EXPECT_EQ(m_pManager->GetDragState(), CDragDropManager::STATE_IDLE);
    MoveOnto(m_pTarget, { 10, 10 });
    // The count of 1 is this second move. The one that led to the refusal was swallowed, and from
    // then on moves reach the source as usual.
    EXPECT_EQ(m_pSource->m_nMoves, 1);
    EXPECT_EQ(m_pTarget->Count(WM_DD_DRAGOVER), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(DragDropManagerTest, DropOnTarget_OverAndDropInTargetCoordinates_CursorFollows)
{
    StartDrag();
    // The first move of the drag already looks under the pointer: the source itself.
    EXPECT_EQ(m_pSource->Count(WM_DD_DRAGOVER), 1);
    // The source answers 1 to the drag-over, yet the cursor forbids the drop, because the source
    // is not registered as a target.
    EXPECT_EQ(CursorShape(), Qt::ForbiddenCursor);

    MoveOnto(m_pTarget, { 30, 40 });
    EXPECT_EQ(m_pTarget->m_aMessages, QList<unsigned> { WM_DD_DRAGOVER });
    EXPECT_EQ(m_pTarget->m_aPoints.value(0), QPoint(30, 40));
    EXPECT_EQ(
        m_pManager->GetDragDropInfo().m_pSource.data(), static_cast<QWidget*>(m_pSource.data()));
    EXPECT_EQ(CursorShape(), Qt::BitmapCursor);

    // A target that cannot take this drag answers 0: the no-drop cursor.
    m_pTarget->m_nOverAnswer = 0;
    MoveOnto(m_pTarget, { 31, 40 });
    EXPECT_EQ(CursorShape(), Qt::ForbiddenCursor);
    m_pTarget->m_nOverAnswer = 1;

    MoveOnto(m_pOther, { 5, 5 });
    EXPECT_EQ(CursorShape(), Qt::ForbiddenCursor);

    MoveOnto(m_pTarget, { 50, 60 });
    // Released two pixels from the last move on purpose: the drop must carry the point of the
    // release, not that of the last drag-over.
    ReleaseOn(m_pTarget, { 52, 61 });
    EXPECT_EQ(m_pTarget->m_aMessages.last(), WM_DD_DRAGDROP);
    EXPECT_EQ(m_pTarget->m_aPoints.last(), QPoint(52, 61));
    EXPECT_EQ(m_pSource->Count(WM_DD_DRAGABORT), 0);
    // While dragging, no move or the release reached the source's own handlers.
    EXPECT_EQ(m_pSource->m_nMoves, 0);
    EXPECT_EQ(m_pSource->m_nReleases, 0);
    EXPECT_EQ(m_pManager->GetDragState(), CDragDropManager::STATE_IDLE);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(DragDropManagerTest, ReleaseElsewhere_AbortToEveryRegisteredWindow)
{
    // With the main window a target too, a release over its unregistered child still has to abort
    // and not fall through to the parent. The second round releases 50 pixels outside the main
    // window.
    m_pManager->AddWindow(m_pMain.get(), DRAGDROP_TARGET);
    const QPoint outside = m_pMain->mapToGlobal(QPoint(0, 0)) - QPoint(50, 50);
    for (const QPoint at : { m_pOther->mapToGlobal(QPoint(5, 5)), outside }) {
        // The windows live through both rounds, so their records are emptied to let the counts
        // below stand for one round.
        for (DragWindow* window : { m_pSource.data(), m_pTarget, m_pOther })
            window->m_aMessages.clear();
        StartDrag();
        QTest::mouseMove(m_pSource, m_pSource->mapFromGlobal(at));
        QTest::mouseRelease(m_pSource, Qt::LeftButton, {}, m_pSource->mapFromGlobal(at));
        EXPECT_EQ(m_pSource->Count(WM_DD_DRAGABORT), 1) << at.x();
        EXPECT_EQ(m_pTarget->Count(WM_DD_DRAGABORT), 1) << at.x();
        EXPECT_EQ(m_pTarget->Count(WM_DD_DRAGDROP), 0) << at.x();
        EXPECT_EQ(m_pOther->Count(WM_DD_DRAGABORT), 0) << at.x();
        EXPECT_EQ(m_pManager->GetDragState(), CDragDropManager::STATE_IDLE);
    }
}

// Unlike a release in the wrong place, Escape tells the main window alone, although it is not
// registered; source and target hear nothing.
TEST_F(DragDropManagerTest, Escape_InTheSource_AbortToTheMainWindowOnly)
{
    StartDrag();
    MoveOnto(m_pTarget, { 10, 10 });
    QTest::keyClick(m_pSource, Qt::Key_Escape);
    EXPECT_EQ(m_pMain->Count(WM_DD_DRAGABORT), 1);
    EXPECT_EQ(m_pSource->Count(WM_DD_DRAGABORT), 0);
    EXPECT_EQ(m_pTarget->Count(WM_DD_DRAGABORT), 0);
    EXPECT_EQ(m_pManager->GetDragState(), CDragDropManager::STATE_IDLE);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // The release that follows is an ordinary one.
    ReleaseOn(m_pTarget, { 10, 10 });
    EXPECT_EQ(m_pTarget->Count(WM_DD_DRAGDROP), 0);
    EXPECT_EQ(m_pSource->m_nReleases, 1);
}

TEST_F(DragDropManagerTest, SourceDestroyedMidDrag_DragEndsAndWindowLeavesTheMap)
{
    StartDrag();
    MoveOnto(m_pTarget, { 10, 10 });
    // The address is kept just to look it up in the manager's map afterwards; the window behind it
    // is gone by then.
    const QWidget* gone = m_pSource.data();
    delete m_pSource.data();
    EXPECT_EQ(m_pManager->GetDragState(), CDragDropManager::STATE_IDLE);
    EXPECT_EQ(m_pManager->GetWindowFlags(gone), 0);
    EXPECT_EQ(m_pTarget->Count(WM_DD_DRAGABORT), 1);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // What the pointer does next goes where it is.
    QTest::mouseMove(m_pTarget, { 12, 12 });
    QTest::mouseRelease(m_pTarget, Qt::LeftButton, {}, { 12, 12 });
    EXPECT_EQ(m_pTarget->Count(WM_DD_DRAGDROP), 0);
}

TEST_F(DragDropManagerTest, TargetDestroyedMidDrag_DragAborts)
{
    StartDrag();
    MoveOnto(m_pTarget, { 10, 10 });
    delete m_pTarget;
    // Cleared by hand, since this is a plain pointer and the window has just been deleted.
    m_pTarget = nullptr;
    EXPECT_EQ(m_pManager->GetDragState(), CDragDropManager::STATE_IDLE);
    EXPECT_EQ(m_pSource->Count(WM_DD_DRAGABORT), 1);
    // The release is the source's own again.
    QTest::mouseRelease(m_pSource, Qt::LeftButton, {}, { 230, 10 });
    // The release at (230, 10) falls where the target used to be, but with the drag over it goes
    // to the source's own handler.
    EXPECT_EQ(m_pSource->m_nReleases, 1);
}

// The answer must come back unchanged, 7 and not merely 1. A plain widget sets no result and a
// null window cannot, so both give 0, which the manager reads as a refusal.
TEST_F(DragDropManagerTest, SentMessage_AnswerComesBack_ZeroFromAWindowThatDoesNotKnowIt)
{
    m_pSource->m_nEnterAnswer = 7;
    EXPECT_EQ(SendWindowMessageForResult(m_pSource, WM_DD_DRAGENTER), 7);
    QWidget plain;
    EXPECT_EQ(SendWindowMessageForResult(&plain, WM_DD_DRAGENTER), 0);
    EXPECT_EQ(SendWindowMessageForResult(nullptr, WM_DD_DRAGENTER), 0);
}

} // namespace
