/*
 * Drives the frame manager with mouse events and compares what it paints with its skin bitmaps.
 * The pointer tests press, move and release on a Full mode frame, then look at the state flags,
 * the frame's geometry and the stored tab order. The paint tests take a picture of the surface and
 * compare it pixel by pixel with pieces of the bitmaps, leaving out each piece's transparent
 * colour. Coordinates assume the 800 by 600 client that CreateFrame sets up, so they have to
 * change together with the layout.
 */
#include "FrameManagerFixture.h"

#include "controls/DrawingTools.h"
#include "controls/RavlinManager.h"
#include "database/RelationIds.h"
#include "framework/Preferences.h"
#include "tabs/CLumvioTabSwitcher.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

namespace {

// Converted to the same format as the shots, which have opaque pixels, so that colours can be
// compared directly.
QImage Skin(unsigned id)
{
    return QImage(QStringLiteral(":/bitmaps/%1.png").arg(id)).convertToFormat(QImage::Format_RGB32);
}

// Pixels of a skin piece that are not its transparent colour show where it was drawn.
int PieceMismatches(
    const QImage& shot, QPoint at, const QImage& skin, const QRect& piece, QRgb transparent)
{
    int mismatches = 0;
    for (int y = 0; y < piece.height(); ++y) {
        for (int x = 0; x < piece.width(); ++x) {
            // The alpha byte is forced on both sides, so only the colours decide. The piece must
            // lie within both pictures, as QImage::pixel() does no clipping.
            const QRgb source = skin.pixel(piece.left() + x, piece.top() + y) | 0xFF000000;
            if ((source & 0xFFFFFF) == (transparent & 0xFFFFFF))
                continue;
            if ((shot.pixel(at.x() + x, at.y() + y) | 0xFF000000) != source)
                ++mismatches;
        }
    }
    return mismatches;
}

// A Full mode frame standing at (100, 100), with helpers that play one left-button drag: Press,
// then MoveBy as often as needed, then Release.
class FrameManagerPointer : public FrameManagerTest {
protected:
    LumvioFrameManager* m_pManager = nullptr;

    void SetUp() override
    {
        // The base class has to start the player engine before a frame is created.
        FrameManagerTest::SetUp();
        m_pManager = CreateFrame(VIEWMODE_FULL);
        m_frame->move(100, 100);
    }

    // The last press in screen coordinates. It is kept because the frame moves during a drag, and
    // the same local point would then mean another place on the screen.
    QPoint m_ptPress;

    void Press(QPoint point, Qt::KeyboardModifiers modifiers = {})
    {
        m_ptPress = m_pManager->mapToGlobal(point);
        QTest::mousePress(m_pManager, Qt::LeftButton, modifiers, point);
    }
    // A move with the button held, by a delta from the press's screen point.
    void MoveBy(QPoint, QPoint delta)
    {
        // Deltas count from the press, not from the previous move, so two calls in a row do not
        // add up.
        const QPoint global = m_ptPress + delta;
        // The event carries the left button as held, which a drag needs. The local position is
        // worked out anew for each event, since the frame may have moved under the pointer.
        QMouseEvent move(QEvent::MouseMove, m_pManager->mapFromGlobal(global), global, Qt::NoButton,
            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_pManager, &move);
    }
    void Release(QPoint point) { QTest::mouseRelease(m_pManager, Qt::LeftButton, {}, point); }
};

TEST_F(FrameManagerPointer, TabClickSelectsBelowTheCaptionStrip)
{
    // Player's tab spans 90 to 195. At y 30 the press falls on the tab, while at y 10 the same
    // column would start moving the window.
    Press({ 150, 30 });
    Release({ 150, 30 });
    EXPECT_EQ(m_pManager->GetCurrentTab(), TAB_PLAYER);
    EXPECT_FALSE(m_pManager->IsMoving());
}

TEST_F(FrameManagerPointer, PressInTheTopStripMovesTheWindow_NeverAboveTheScreen)
{
    Press({ 150, 10 });
    EXPECT_TRUE(m_pManager->IsMoving());
    MoveBy({ 150, 10 }, { 40, 30 });
    EXPECT_EQ(m_frame->pos(), QPoint(140, 130));
    MoveBy({ 150, 10 }, { 40, -400 });
    // From 100 the delta of -400 would give -300, so the top is held at 0 while x still follows
    // the pointer.
    EXPECT_EQ(m_frame->pos(), QPoint(140, 0));
    Release({ 150, 10 });
    EXPECT_FALSE(m_pManager->IsMoving());
    // The press was over Player's tab, yet a drag in the strip selects nothing.
    EXPECT_EQ(m_pManager->GetCurrentTab(), TAB_HOME);
}

TEST_F(FrameManagerPointer, CtrlDragReordersTabsAndStoresTheOrder)
{
    struct Case {
        const char* m_pName;
        QPoint m_ptPress;
        int m_nMoveX;
        const char* m_pStored;
    };
    // The pointer ends over the neighbouring tab, and the two change places. Downloads is pressed
    // at 350 and dragged to 300, inside Subscriptions (195 to 315), so "0123" becomes "0132".
    const Case cases[] = {
        { "PlayerPastHome", { 150, 30 }, 50, "1023" },
        { "DownloadsLeft", { 350, 30 }, 300, "0132" },
        { "HomeRight", { 40, 30 }, 120, "1023" },
    };
    for (const Case& c : cases) {
        // Clears the order that the case before stored. The new frame below then starts from the
        // natural one, which the press positions rely on.
        m_settings.SetString(Setting::FullViewModeTabOrderIndex, QString());
        m_pManager = CreateFrame(VIEWMODE_FULL);
        Press(c.m_ptPress, Qt::ControlModifier);
        EXPECT_GE(m_pManager->GetDraggedTab(), 0) << c.m_pName;
        MoveBy(c.m_ptPress, { c.m_nMoveX - c.m_ptPress.x(), 0 });
        Release({ c.m_nMoveX, 30 });
        // -1 means that no tab is being dragged.
        EXPECT_EQ(m_pManager->GetDraggedTab(), -1) << c.m_pName;
        EXPECT_EQ(Preferences::GetCurrentPreferencesStringValue(Setting::FullViewModeTabOrderIndex),
            QLatin1String(c.m_pStored))
            << c.m_pName;
    }
}

TEST_F(FrameManagerPointer, GripResizesTheFrame)
{
    const QPoint grip = m_pManager->GetGripRect().center();
    Press(grip);
    EXPECT_TRUE(m_pManager->IsResizing());
    MoveBy(grip, { 30, 20 });
    EXPECT_EQ(m_frame->size(), QSize(830, 620));
    Release(grip + QPoint(30, 20));
    EXPECT_FALSE(m_pManager->IsResizing());
}

TEST_F(FrameManagerPointer, NothingMovesWhileMaximised)
{
    m_pManager->ToggleMaximize();
    ASSERT_TRUE(m_pManager->IsMaximized());
    const QRect maximised = m_frame->geometry();
    // The grip's place is asked for after maximising, because it has moved with the window's
    // corner.
    for (QPoint point : { QPoint(400, 10), m_pManager->GetGripRect().center() }) {
        Press(point);
        EXPECT_FALSE(m_pManager->IsMoving());
        EXPECT_FALSE(m_pManager->IsResizing());
        MoveBy(point, { 25, 25 });
        Release(point + QPoint(25, 25));
    }
    EXPECT_EQ(m_frame->geometry(), maximised);
    RavlinManager::SetRavlinMaximized(0);
}

TEST_F(FrameManagerPointer, CaptionDoubleClickTogglesMaximise)
{
    QTest::mouseDClick(m_pManager, Qt::LeftButton, {}, QPoint(400, 10));
    EXPECT_TRUE(m_pManager->IsMaximized());
    // The window's place before maximising was stored.
    EXPECT_TRUE(LumvioFrameManager::GetSavedPlacement(VIEWMODE_FULL));
    QTest::mouseDClick(m_pManager, Qt::LeftButton, {}, QPoint(400, 10));
    EXPECT_FALSE(m_pManager->IsMaximized());
    // ToggleMaximize on its own stores no placement. The double click does, which is why the
    // window returns to its former place and not to the default.
    EXPECT_EQ(m_frame->geometry(), QRect(100, 100, 800, 600));
    // Lower down a double click maximises nothing.
    QTest::mouseDClick(m_pManager, Qt::LeftButton, {}, QPoint(400, 300));
    EXPECT_FALSE(m_pManager->IsMaximized());
    RavlinManager::SetRavlinMaximized(0);
}

TEST_F(FrameManagerPointer, ColumnTabPressChangesNoTab)
{
    m_pManager->SwitchViewMode(VIEWMODE_COLUMN, 1, 1);
    Press({ 40, 30 });
    Release({ 40, 30 });
    EXPECT_EQ(m_pManager->GetCurrentTab(), TAB_TODAY);
}

// The painted surface, by mode.
class FrameManagerPaint : public FrameManagerTest {
protected:
    // The video flag is set before the frame is built, as the band's height depends on it. Each
    // call replaces the frame of the call before.
    QImage Shot(int mode, bool video = false)
    {
        m_playList.m_bVideo = video;
        LumvioFrameManager* manager = CreateFrame(mode);
        // The bars paint their own faces over the band: the frame's own surface is looked at.
        manager->GetPositionBar()->hide();
        manager->GetVolumeBar()->hide();
        return manager->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
};

TEST_F(FrameManagerPaint, BandsPerMode)
{
    const QImage corners = Skin(174);
    // Without the bitmap there would be no colours to compare with.
    ASSERT_FALSE(corners.isNull());
    struct Case {
        const char* m_pName;
        int m_nMode;
        bool m_bVideo;
        int m_nBand; // rows of the bottom band
        int m_nColumn; // its colour column in bitmap 174
    };
    const Case cases[] = {
        { "Full", VIEWMODE_FULL, false, 51, 21 },
        { "PlayerWithVideo", VIEWMODE_PLAYER, true, 44, 35 },
        { "Player", VIEWMODE_PLAYER, false, 61, 21 },
    };
    for (const Case& c : cases) {
        const QImage shot = Shot(c.m_nMode, c.m_bVideo);
        // Player mode's tab starts at row 30.
        for (int y = 0; y < 30; ++y)
            EXPECT_EQ(shot.pixel(600, y), corners.pixel(6, y)) << c.m_pName << " top " << y;
        for (int row = 0; row < c.m_nBand; ++row) {
            QRgb expected;
            // The 61-row band is the 51-row one with ten rows put in. Rows 0 to 2 come straight
            // from the bitmap, rows 3 to 12 repeat its row 3, and from row 13 on the bitmap
            // continues at 13 - 10 = 3, ending with row 60 at 50.
            if (c.m_nBand != 61)
                expected = corners.pixel(c.m_nColumn, row);
            else if (row >= 3 && row <= 12)
                expected = corners.pixel(c.m_nColumn, 3); // the band's first colour, not white
            else
                expected = corners.pixel(c.m_nColumn, row < 3 ? row : row - 10);
            EXPECT_EQ(shot.pixel(400, 600 - c.m_nBand + row), expected)
                << c.m_pName << " bottom " << row;
        }
    }
}

TEST_F(FrameManagerPaint, CornersTabsAndGrip)
{
    const QImage shot = Shot(VIEWMODE_FULL);
    const QImage corners = Skin(174);
    const QImage edges = Skin(176);
    // Bevelled corners, white left out, where no tab, button or line covers them.
    const QRgb white = qRgb(255, 255, 255);
    // The pieces are cut to what stays uncovered: two columns here because the tabs begin at x 2,
    // rows 0 to 6 and 41 to 46 on the right because the buttons lie between, and 34 rows at the
    // bottom because the grip starts at 549 + 34 = 583.
    EXPECT_EQ(PieceMismatches(shot, { 0, 0 }, corners, QRect(0, 0, 2, 47), white), 0);
    EXPECT_EQ(PieceMismatches(shot, { 793, 0 }, corners, QRect(7, 0, 7, 7), white), 0);
    EXPECT_EQ(PieceMismatches(shot, { 793, 41 }, corners, QRect(7, 41, 7, 6), white), 0);
    EXPECT_EQ(PieceMismatches(shot, { 797, 549 }, corners, QRect(25, 0, 3, 34), white), 0);
    // The current tab (Home): its gradient, edges and label at y 19.
    for (int y = 0; y < 47; ++y)
        EXPECT_EQ(shot.pixel(10, y), edges.pixel(19, y)) << y;
    EXPECT_EQ(PieceMismatches(shot, { 2, 0 }, edges, QRect(16, 0, 3, 47), qRgb(255, 0, 255)), 0);
    EXPECT_EQ(PieceMismatches(shot, { 88, 0 }, edges, QRect(20, 0, 2, 47), qRgb(255, 0, 255)), 0);
    // Labels are centred in their tab: Home's is 39 wide in 88, so it starts at 2 + 49 / 2 = 26,
    // rounded down. Player's is 61 wide in 105 and starts at 90 + 22 = 112.
    EXPECT_EQ(
        PieceMismatches(shot, { 26, 19 }, Skin(178), QRect(77, 0, 39, 19), qRgb(255, 0, 255)), 0);
    // Another tab (Player): only its label, at y 21.
    EXPECT_EQ(
        PieceMismatches(shot, { 112, 21 }, Skin(177), QRect(31, 0, 61, 19), qRgb(255, 0, 255)), 0);
    // Inside Player's tab but left of its label the caption shows through, so a tab that is not
    // current has no gradient of its own.
    EXPECT_EQ(shot.pixel(100, 5), corners.pixel(6, 5));
    // The grip's picture at its corner.
    const QImage grip = Skin(175);
    // The grip's transparent colour is taken from the bottom left pixel of its own bitmap.
    EXPECT_EQ(PieceMismatches(shot, { 783, 583 }, grip, QRect(0, 0, 16, 16), grip.pixel(0, 15)), 0);
}

TEST_F(FrameManagerPaint, ColumnModeDrawsTheTodayTabPicture)
{
    const QImage shot = Shot(VIEWMODE_COLUMN);
    EXPECT_EQ(
        PieceMismatches(shot, { 9, 0 }, Skin(174), QRect(43, 0, 73, 46), qRgb(255, 0, 255)), 0);
}

TEST_F(FrameManagerPaint, RatioTwoIsRatioOneDoubled)
{
    LumvioFrameManager* manager = CreateFrame(VIEWMODE_FULL);
    QImage single(manager->size(), QImage::Format_RGB32);
    // The flags leave out DrawChildren, so neither buttons nor bars are painted in either picture.
    manager->render(&single, {}, {}, QWidget::DrawWindowBackground);
    QImage doubled(manager->size() * 2, QImage::Format_RGB32);
    // Set before rendering, so that the 1600 by 1200 pixels stand for the same 800 by 600 layout.
    doubled.setDevicePixelRatio(2);
    manager->render(&doubled, {}, {}, QWidget::DrawWindowBackground);
    int mismatches = 0;
    // The bands and the tab strip, left of the buttons.
    for (int y : { 0, 10, 30, 46, 560, 599 }) {
        for (int x = 0; x < 700; ++x) {
            const QRgb one = single.pixel(x, y);
            for (QPoint d : { QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(1, 1) }) {
                // pixel() counts device pixels, so the point (x, y) covers the block of four that
                // starts at (2x, 2y). All four must equal the single pixel, which rules out
                // smoothing when the skin is enlarged.
                if (doubled.pixel(2 * x + d.x(), 2 * y + d.y()) != one)
                    ++mismatches;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
