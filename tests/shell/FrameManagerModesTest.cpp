/*
 * Checks what a switch of view mode does to the window: where it goes, which placement is stored
 * and read, which tab and buttons are current, and how maximising fits in. Placements pass through
 * the profile store as 44-byte records under a name for each mode, and Store and Stored let a test
 * plant or inspect them without the frame manager. A planted placement or setting has to be in
 * place before the switch that reads it. Tests that depend on screen geometry install TwoScreens
 * first, and the fixture's TearDown removes it.
 */
#include "FrameManagerFixture.h"

#include "controls/CImageButton.h"
#include "controls/RavlinManager.h"
#include "database/RelationIds.h"
#include "framework/Preferences.h"
#include "platform/ProfileStore.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QtEndian>

namespace {

// Gives the raw bytes kept under a mode's placement name, empty when nothing was stored. Tests use
// the emptiness to prove that nothing was written.
QByteArray Stored(const QString& name)
{
    return ProfileStore::GetProfileBinary(
        QLatin1String(ProfileStore::WindowPositionsSection), name);
}

// Plants a placement as if the mode had been left earlier with its window at this rectangle.
void Store(const QString& name, const QRect& rect)
{
    WindowPlacement placement;
    placement.m_nShowCmd = SW_SHOWNORMAL;
    placement.m_rcNormalPosition = rect;
    ProfileStore::WriteProfileBinary(
        QLatin1String(ProfileStore::WindowPositionsSection), name, placement.ToBytes());
}

// Two screens side by side, the second taller, each with a desktop bar at its bottom.
const QList<ScreenArea> TwoScreens { { QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 740) },
    { QRect(1024, 0, 1280, 1024), QRect(1024, 0, 1280, 1000) } };

// Full, Column and Player mode have defaults worked out from the screen's size. On 1024 by 768,
// Full mode is 950 by 650 and centred: (1024 - 950) / 2 = 37 and (768 - 650) / 2 = 59. On 900 by
// 640 it shrinks to 800 by 600. Column mode is centred vertically and ends 30 px short of the
// right edge, at 994.
TEST(FrameManagerPlacement, DefaultsByScreenSize)
{
    struct Case {
        int m_nMode;
        QSize m_screen;
        QRect m_rcNormal; // empty: no default
    };
    const Case cases[] = {
        { VIEWMODE_FULL, { 1024, 768 }, Ltrb(37, 59, 987, 709) },
        { VIEWMODE_FULL, { 900, 640 }, Ltrb(50, 20, 850, 620) },
        { VIEWMODE_COLUMN, { 1024, 768 }, Ltrb(764, 164, 994, 604) },
        { VIEWMODE_PLAYER, { 1024, 768 }, Ltrb(402, 234, 622, 534) },
        { VIEWMODE_DESKBAR, { 1024, 768 }, QRect() },
        { VIEWMODE_THEATER, { 1024, 768 }, QRect() },
    };
    for (const Case& c : cases) {
        const std::optional<WindowPlacement> placement
            = LumvioFrameManager::GetDefaultPlacement(c.m_nMode, c.m_screen);
        // A null rectangle in the table means that no placement may come back, and such cases have
        // nothing further to compare.
        ASSERT_EQ(placement.has_value(), !c.m_rcNormal.isNull()) << c.m_nMode;
        if (!placement)
            continue;
        EXPECT_EQ(placement->m_rcNormalPosition, c.m_rcNormal) << c.m_nMode;
        EXPECT_EQ(placement->m_nShowCmd, SW_RESTORE);
        EXPECT_EQ(placement->m_ptMaxPosition, QPoint(600, 100));
    }
}

// The record is eleven 32-bit integers, the first being its own size. The normal rectangle fills
// the last four, so its left edge is at byte 28 and its bottom at byte 40. The bottom is stored
// exclusive, 580 where QRect::bottom() would say 579. Negative coordinates have to survive, as a
// screen may lie left of or above the main one.
TEST(FrameManagerPlacement, FortyFourLittleEndianBytes)
{
    WindowPlacement placement;
    placement.m_nShowCmd = SW_SHOWNORMAL;
    placement.m_rcNormalPosition = Ltrb(-1500, -20, -700, 580);
    const QByteArray bytes = placement.ToBytes();
    ASSERT_EQ(bytes.size(), 44);
    EXPECT_EQ(qFromLittleEndian<qint32>(bytes.constData()), 44);
    EXPECT_EQ(qFromLittleEndian<qint32>(bytes.constData() + 28), -1500);
    EXPECT_EQ(qFromLittleEndian<qint32>(bytes.constData() + 40), 580);
    const std::optional<WindowPlacement> back = WindowPlacement::FromBytes(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->m_rcNormalPosition, placement.m_rcNormalPosition);
    // A record one byte short is refused rather than read in part.
    EXPECT_FALSE(WindowPlacement::FromBytes(bytes.left(43)));
}

TEST_F(FrameManagerTest, Modes_SameModeWithoutForceChangesNothing)
{
    LumvioFrameManager* manager = CreateFrame(VIEWMODE_FULL);
    // Forgets what CreateFrame's own switch reported, so that only the switches below are counted.
    m_playList.m_aModes.clear();
    // The second argument forces a switch. With 0 and the mode already current, neither the
    // profile nor the playlist may be touched.
    manager->SwitchViewMode(VIEWMODE_FULL, 0, 0);
    EXPECT_TRUE(Stored(QStringLiteral("FullMode")).isEmpty());
    EXPECT_TRUE(m_playList.m_aModes.isEmpty());

    // Leaving the mode stores where the window stood, read back on return.
    m_frame->setGeometry(100, 80, 700, 500);
    manager->SwitchViewMode(VIEWMODE_PLAYER, 0, 0);
    EXPECT_EQ(m_playList.m_aModes, QList<int>({ VIEWMODE_PLAYER }));
    const std::optional<WindowPlacement> full
        = WindowPlacement::FromBytes(Stored(QStringLiteral("FullMode")));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->m_rcNormalPosition, QRect(100, 80, 700, 500));
    // The new mode is recorded at the switch itself, not when the program ends.
    EXPECT_EQ(Preferences::GetCurrentPreferencesIntValue(Setting::LastUsedMode), VIEWMODE_PLAYER);
    manager->SwitchViewMode(VIEWMODE_FULL, 0, 0);
    EXPECT_EQ(m_frame->geometry(), QRect(100, 80, 700, 500));
}

TEST_F(FrameManagerTest, Modes_PlayerModeNameFollowsTheVideoPanel)
{
    LumvioFrameManager* manager = CreateFrame(VIEWMODE_PLAYER);
    EXPECT_EQ(LumvioFrameManager::GetViewModeName(), QStringLiteral("PlayerMode"));
    // The name follows this stored setting at the time of the call. The playlist's own m_bVideo
    // stays false throughout, and no new frame is needed.
    m_settings.SetBool(Setting::PlayPanelVisible, 1);
    EXPECT_EQ(LumvioFrameManager::GetViewModeName(), QStringLiteral("PlayerModeWVideoPanel"));
    manager->SwitchViewMode(VIEWMODE_THEATER, 1, 0);
    // Theatre mode has no name and so no entry to keep a placement under.
    EXPECT_TRUE(LumvioFrameManager::GetViewModeName().isEmpty());
}

// The stored placement must stay the restored rectangle while the window is maximised. If leaving
// the mode stored the actual geometry, 1024 by 740, there would be no smaller size left to restore
// to.
TEST_F(FrameManagerTest, Modes_MaximisedFullModeKeepsItsPlacement)
{
    LumvioFrameManager::SetScreensForTesting(TwoScreens);
    Store(QStringLiteral("FullMode"), QRect(100, 100, 800, 600));
    LumvioFrameManager* manager = CreateFrame(VIEWMODE_FULL);
    m_frame->setGeometry(100, 100, 800, 600);
    manager->ToggleMaximize();
    ASSERT_TRUE(manager->IsMaximized());
    EXPECT_EQ(m_frame->geometry(), QRect(0, 0, 1024, 740));
    EXPECT_EQ(manager->GetButton(ID_FRAME_MAXIMIZE)->m_nNormalImage, 11);

    manager->SwitchViewMode(VIEWMODE_COLUMN, 0, 0);
    EXPECT_FALSE(manager->IsMaximized());
    const std::optional<WindowPlacement> full
        = WindowPlacement::FromBytes(Stored(QStringLiteral("FullMode")));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->m_rcNormalPosition, QRect(100, 100, 800, 600));
    EXPECT_FALSE(manager->GetButton(ID_FRAME_MAXIMIZE)->isEnabled());
    // Nothing is stored for Column mode, so it gets its default. That is centred on the whole
    // screen height, (768 - 440) / 2 = 164, not on the work area's 740 rows.
    EXPECT_EQ(m_frame->geometry(), Ltrb(764, 164, 994, 604));

    manager->SwitchViewMode(VIEWMODE_FULL, 0, 0);
    EXPECT_TRUE(manager->IsMaximized());
    EXPECT_EQ(m_frame->geometry(), QRect(0, 0, 1024, 740));
    // The fixture's TearDown does not reset this state, so it is cleared here to keep it from
    // reaching later tests.
    RavlinManager::SetRavlinMaximized(0);
}

TEST_F(FrameManagerTest, Modes_MaximiseAndRestoreOnTheWindowsOwnScreen)
{
    LumvioFrameManager::SetScreensForTesting(TwoScreens);
    LumvioFrameManager* manager = CreateFrame(VIEWMODE_FULL);
    m_frame->setGeometry(1200, 100, 800, 600);
    manager->ToggleMaximize();
    // The window's left edge at 1200 lies on the second screen, so that screen's work area is
    // filled, 1000 rows and not 1024.
    EXPECT_EQ(m_frame->geometry(), QRect(1024, 0, 1280, 1000));
    // Restoring before any placement was stored goes back to the default, not the work
    // area's size.
    manager->ToggleMaximize();
    EXPECT_FALSE(manager->IsMaximized());
    // This default belongs to the 1024 by 768 screen, so the window leaves the second one.
    EXPECT_EQ(m_frame->geometry(), Ltrb(37, 59, 987, 709));
    RavlinManager::SetRavlinMaximized(0);

    // A screen-sized window counts as maximised: the toggle restores it.
    Store(QStringLiteral("FullMode"), QRect(1100, 50, 700, 500));
    // The whole screen, including the 24 rows of the desktop bar that maximising would leave free.
    m_frame->setGeometry(1024, 0, 1280, 1024);
    manager->ToggleMaximize();
    EXPECT_FALSE(manager->IsMaximized());
    EXPECT_EQ(m_frame->geometry(), QRect(1100, 50, 700, 500));
}

TEST_F(FrameManagerTest, Modes_PlacementOnNoScreenIsMovedOntoOne)
{
    LumvioFrameManager::SetScreensForTesting(TwoScreens);
    Store(QStringLiteral("FullMode"), QRect(5000, 3000, 800, 600));
    Store(QStringLiteral("ColumnMode"), QRect(1500, -200, 230, 440));
    LumvioFrameManager* manager = CreateFrame(VIEWMODE_PLAYER);
    manager->SwitchViewMode(VIEWMODE_FULL, 1, 0);
    // The size is kept and the window is pushed against the second screen's work area: 1024 + 1280
    // - 800 = 1504 and 1000 - 600 = 400.
    EXPECT_EQ(m_frame->geometry(), QRect(1504, 400, 800, 600));
    // Partly on a screen: kept as it is.
    manager->SwitchViewMode(VIEWMODE_COLUMN, 1, 0);
    // From -200 the 440 rows reach down to 240, so part of the window can still be seen.
    EXPECT_EQ(m_frame->geometry(), QRect(1500, -200, 230, 440));
}

TEST_F(FrameManagerTest, Modes_DeskbarPlacementIsNormalised)
{
    LumvioFrameManager::SetScreensForTesting(TwoScreens);
    struct Case {
        const char* m_pName;
        QRect m_rcStored; // null: none stored
        QRect m_rcShown;
    };
    // The case without a stored placement must come first, because each pass leaves one behind.
    // The height becomes 26 whatever was stored. A bar that is too narrow, or that ends past its
    // screen (800 + 300 = 1100 against 1024), gets the width 500 and the left edge (1024 - 500) /
    // 2 = 262 but keeps its top. A top above the screen, or one that puts the bar below it (760 +
    // 26 = 786 against 768), becomes 0.
    const Case cases[] = {
        { "None", QRect(), QRect(262, 227, 500, 26) },
        { "FortyHighAtNegativeTop", QRect(100, -30, 600, 40), QRect(100, 0, 600, 26) },
        { "TooNarrow", QRect(100, 300, 200, 26), QRect(262, 300, 500, 26) },
        { "BeyondTheRight", QRect(800, 300, 300, 26), QRect(262, 300, 500, 26) },
        { "BelowTheScreen", QRect(100, 760, 400, 26), QRect(100, 0, 400, 26) },
        { "SecondScreen", QRect(1100, 900, 600, 26), QRect(1100, 900, 600, 26) },
    };
    for (const Case& c : cases) {
        if (!c.m_rcStored.isNull())
            Store(QStringLiteral("DeskbarMode"), c.m_rcStored);
        LumvioFrameManager* manager = CreateFrame(VIEWMODE_FULL);
        manager->SwitchViewMode(VIEWMODE_DESKBAR, 1, 0);
        // The desk bar is a window apart from the frame, so the frame is hidden while it shows.
        EXPECT_FALSE(m_frame->isVisible()) << c.m_pName;
        EXPECT_TRUE(manager->IsDeskbarShown()) << c.m_pName;
        EXPECT_EQ(manager->GetDeskbarRect(), c.m_rcShown) << c.m_pName;
        // Leaving the mode stores the desk bar's own rectangle.
        manager->SwitchViewMode(VIEWMODE_FULL, 0, 0);
        EXPECT_FALSE(manager->IsDeskbarShown()) << c.m_pName;
        const std::optional<WindowPlacement> stored
            = WindowPlacement::FromBytes(Stored(QStringLiteral("DeskbarMode")));
        ASSERT_TRUE(stored) << c.m_pName;
        EXPECT_EQ(stored->m_rcNormalPosition, c.m_rcShown) << c.m_pName;
    }
}

TEST_F(FrameManagerTest, Modes_TheatreNeitherReadsNorWrites)
{
    LumvioFrameManager::SetScreensForTesting(TwoScreens);
    LumvioFrameManager* manager = CreateFrame(VIEWMODE_PLAYER);
    m_frame->setGeometry(1300, 200, 300, 300);
    manager->SwitchViewMode(VIEWMODE_THEATER, 0, 0);
    // The theatre covers the screen the window is on.
    EXPECT_EQ(m_frame->geometry(), QRect(1023, 0, 1281, 1024));
    EXPECT_EQ(manager->GetCurrentTab(), TAB_PLAYER);
    const QByteArray player = Stored(QStringLiteral("PlayerMode"));
    EXPECT_FALSE(player.isEmpty());
    manager->SwitchViewMode(VIEWMODE_PLAYER, 0, 0);
    // The same bytes after the way back show that leaving the theatre did not store its
    // screen-sized rectangle as Player mode's.
    EXPECT_EQ(Stored(QStringLiteral("PlayerMode")), player);
    EXPECT_EQ(m_frame->geometry(), QRect(1300, 200, 300, 300));
}

TEST_F(FrameManagerTest, Modes_FullModeTabIsRemembered)
{
    LumvioFrameManager* manager = CreateFrame(VIEWMODE_FULL);
    ASSERT_EQ(LumvioFrameManager::SelectTab(TAB_SUBSCRIPTIONS), 1);
    // SelectTab returns 1 when it changes the tab and 0 when it does not, as here where the tab is
    // already current.
    EXPECT_EQ(LumvioFrameManager::SelectTab(TAB_SUBSCRIPTIONS), 0);
    manager->SwitchViewMode(VIEWMODE_COLUMN, 0, 1);
    EXPECT_EQ(manager->GetCurrentTab(), TAB_TODAY);
    // Column mode has no Home tab, so the call is refused and the tab remembered for Full mode
    // stays as it was.
    EXPECT_EQ(LumvioFrameManager::SelectTab(TAB_HOME), 0);
    manager->SwitchViewMode(VIEWMODE_FULL, 0, 1);
    EXPECT_EQ(manager->GetCurrentTab(), TAB_SUBSCRIPTIONS);
    // The mode's button looks pressed: its hot picture in both places.
    EXPECT_EQ(manager->GetButton(ID_FRAME_MODE_FULL)->m_nNormalImage, 17);
    EXPECT_EQ(manager->GetButton(ID_FRAME_MODE_COLUMN)->m_nNormalImage, 2);
    EXPECT_EQ(manager->GetButton(ID_FRAME_MODE_COLUMN)->m_nHotImage, 16);
}

TEST_F(FrameManagerTest, Modes_ColumnModeIsTopMostWhenAsked)
{
    m_settings.SetBool(Setting::HTAlwaysOnTop, 1);
    LumvioFrameManager* manager = CreateFrame(VIEWMODE_FULL);
    manager->SwitchViewMode(VIEWMODE_COLUMN, 0, 1);
    EXPECT_TRUE(m_frame->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Qt hides a window when its flags are changed, so the switch has to show it again, both on
    // setting the flag and on clearing it.
    EXPECT_TRUE(m_frame->isVisible());
    manager->SwitchViewMode(VIEWMODE_PLAYER, 0, 1);
    EXPECT_FALSE(m_frame->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(m_frame->isVisible());
}

TEST_F(FrameManagerTest, Modes_DeskbarIntroductionOnlyOnce)
{
    // The fixture marks the introduction as seen so that other tests do not meet the dialog. This
    // test needs it to appear.
    m_settings.SetBool(Setting::DeskbarIntroduced, 0);
    int shown = 0;
    QTimer closer;
    // The modal dialog holds up SwitchViewMode until it is closed, so the timer has to be running
    // beforehand and closes it from within the dialog's event loop. It keeps firing, so an
    // unwanted second dialog would be counted and closed too, not left hanging.
    QObject::connect(&closer, &QTimer::timeout, [&shown] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ++shown;
            dialog->reject();
        }
    });
    closer.start(20);
    LumvioFrameManager* manager = CreateFrame(VIEWMODE_FULL);
    manager->SwitchViewMode(VIEWMODE_DESKBAR, 0, 1);
    EXPECT_EQ(shown, 1);
    // Rejecting the dialog is enough for it to count as seen.
    EXPECT_TRUE(Preferences::GetCurrentPreferencesBoolValue(Setting::DeskbarIntroduced));
    manager->SwitchViewMode(VIEWMODE_FULL, 0, 1);
    manager->SwitchViewMode(VIEWMODE_DESKBAR, 0, 1);
    EXPECT_EQ(shown, 1);
}

} // namespace
