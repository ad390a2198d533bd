/*
 * Checks where the frame manager puts its tabs, buttons and bars in an 800 by 600 client, and
 * which of them it hides. The tests first set the playlist's video flag or the stored settings,
 * then let CreateFrame build a frame, switch its mode and resize it, and finally compare
 * rectangles. Expected values are literal pixels, so a deliberate layout change has to be carried
 * into the tables here. A later CreateFrame replaces m_frame, so a manager pointer taken from the
 * frame before must not be used again.
 */
#include "FrameManagerFixture.h"

#include "controls/CImageButton.h"
#include "controls/DrawingTools.h"
#include "database/RelationIds.h"

namespace {

// An absent or hidden button gives a null rectangle, so a match with a real rectangle also proves
// that the button is visible, and an absent one fails the comparison instead of crashing the test.
QRect ButtonRect(LumvioFrameManager* manager, int id)
{
    CImageButton* button = manager->GetButton(id);
    return button && button->isVisible() ? button->geometry() : QRect();
}

struct ModeLayout {
    const char* m_pName;
    int m_nMode;
    bool m_bVideo;
    QRect m_rcTabArea;
    QRect m_rcFullButton;
    QRect m_rcPlay;
    QRect m_rcPosition;
    QRect m_rcVolume;
};

class FrameManagerModeLayout : public FrameManagerTest,
                               public ::testing::WithParamInterface<ModeLayout> { };

TEST_P(FrameManagerModeLayout, ControlsOfAn800By600Client)
{
    const ModeLayout& c = GetParam();
    // The flag has to be set before the frame is laid out: the tab area in Player mode ends at 556
    // with video and at 539 without.
    m_playList.m_bVideo = c.m_bVideo;
    LumvioFrameManager* manager = CreateFrame(c.m_nMode);
    // The expected rectangles hold for this size only, so another size ends the test here.
    ASSERT_EQ(manager->size(), QSize(800, 600));

    EXPECT_EQ(manager->GetTabAreaRect(), c.m_rcTabArea);
    EXPECT_EQ(manager->GetGripRect(), Ltrb(783, 583, 799, 599));
    // Caption buttons right to left, then the mode buttons 18 px apart.
    EXPECT_EQ(ButtonRect(manager, ID_FRAME_CLOSE), Ltrb(779, 7, 795, 23));
    EXPECT_EQ(ButtonRect(manager, ID_FRAME_MAXIMIZE), Ltrb(760, 7, 776, 23));
    EXPECT_EQ(ButtonRect(manager, ID_FRAME_MINIMIZE), Ltrb(741, 7, 757, 23));
    EXPECT_EQ(ButtonRect(manager, ID_FRAME_MAIN_MENU), Ltrb(722, 7, 738, 23));
    const QRect full = ButtonRect(manager, ID_FRAME_MODE_FULL);
    EXPECT_EQ(full, c.m_rcFullButton);
    EXPECT_EQ(ButtonRect(manager, ID_FRAME_MODE_DESKBAR), full.translated(-54, 0));

    EXPECT_EQ(ButtonRect(manager, ID_FRAME_PLAY), c.m_rcPlay);
    EXPECT_EQ(ButtonRect(manager, ID_FRAME_PREVIOUS).left(), 6);
    // QRect::right() is the last column inside the rectangle, so one more is the first free
    // column. In Full mode Play covers 68 to 107 and Next starts at 108.
    EXPECT_EQ(ButtonRect(manager, ID_FRAME_NEXT).left(), c.m_rcPlay.right() + 1);
    EXPECT_EQ(manager->GetPositionBar()->geometry(), c.m_rcPosition);
    EXPECT_EQ(manager->GetVolumeBar()->geometry(), c.m_rcVolume);
}

// The tab area's bottom gives the height of the band below it: 600 - 549 = 51 rows in Full mode,
// 61 in Column and plain Player mode, 44 in Player mode with video. The last argument supplies the
// test name's suffix, which must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Modes, FrameManagerModeLayout,
    ::testing::Values(
        ModeLayout { "Full", VIEWMODE_FULL, false, Ltrb(2, 47, 798, 549), Ltrb(778, 25, 794, 40),
            Ltrb(68, 556, 108, 596), Ltrb(154, 555, 645, 595), Ltrb(670, 555, 780, 595) },
        ModeLayout { "Column", VIEWMODE_COLUMN, false, Ltrb(2, 47, 798, 539),
            Ltrb(778, 25, 794, 40), Ltrb(65, 560, 100, 595), Ltrb(5, 542, 795, 557),
            Ltrb(134, 565, 204, 585) },
        ModeLayout { "Player", VIEWMODE_PLAYER, false, Ltrb(2, 30, 798, 539), Ltrb(701, 7, 717, 22),
            Ltrb(65, 560, 100, 595), Ltrb(5, 542, 795, 557), Ltrb(134, 568, 204, 588) },
        ModeLayout { "PlayerWithVideo", VIEWMODE_PLAYER, true, Ltrb(2, 30, 798, 556),
            Ltrb(701, 7, 717, 22), Ltrb(65, 560, 100, 595), Ltrb(138, 558, 710, 597),
            Ltrb(720, 568, 790, 588) }),
    [](const ::testing::TestParamInfo<ModeLayout>& info) { return info.param.m_pName; });

TEST_F(FrameManagerTest, Layout_TheatreHidesCaptionAndModeButtons)
{
    LumvioFrameManager* manager = CreateFrame(VIEWMODE_THEATER);
    for (int id :
        { ID_FRAME_CLOSE, ID_FRAME_MINIMIZE, ID_FRAME_MAIN_MENU, ID_FRAME_MAXIMIZE,
            ID_FRAME_MODE_DESKBAR, ID_FRAME_MODE_PLAYER, ID_FRAME_MODE_COLUMN, ID_FRAME_MODE_FULL })
        EXPECT_FALSE(manager->GetButton(id)->isVisible()) << id;
    EXPECT_TRUE(manager->GetButton(ID_FRAME_PLAY)->isVisible());
}

// Each digit of the stored order names a tab by its place in m_aTabs, from left to right. With
// "3102" Downloads takes 2 to 102, Player 102 to 207, Home 207 to 295 and Subscriptions 295 to
// 415. An order that is too short ("12"), has a digit out of range ("1274") or repeats one
// ("1123") is dropped as a whole in favour of the natural order.
TEST_F(FrameManagerTest, Layout_TabStripFollowsTheStoredOrder)
{
    struct Case {
        const char* m_pOrder;
        std::array<QRect, 4> m_aTabs; // Home, Player, Subscriptions, Downloads
    };
    const std::array<QRect, 4> natural { Ltrb(2, 0, 90, 47), Ltrb(90, 0, 195, 47),
        Ltrb(195, 0, 315, 47), Ltrb(315, 0, 415, 47) };
    const Case cases[] = {
        { "", natural },
        { "3102",
            { Ltrb(207, 0, 295, 47), Ltrb(102, 0, 207, 47), Ltrb(295, 0, 415, 47),
                Ltrb(2, 0, 102, 47) } },
        { "12", natural },
        { "1274", natural },
        { "1123", natural },
    };
    for (const Case& c : cases) {
        m_settings.SetString(Setting::FullViewModeTabOrderIndex, QLatin1String(c.m_pOrder));
        LumvioFrameManager* manager = CreateFrame();
        EXPECT_EQ(manager->GetTabRect(TAB_HOME), c.m_aTabs[0]) << c.m_pOrder;
        EXPECT_EQ(manager->GetTabRect(TAB_PLAYER), c.m_aTabs[1]) << c.m_pOrder;
        EXPECT_EQ(manager->GetTabRect(TAB_SUBSCRIPTIONS), c.m_aTabs[2]) << c.m_pOrder;
        EXPECT_EQ(manager->GetTabRect(TAB_DOWNLOADS), c.m_aTabs[3]) << c.m_pOrder;
        // Reordering keeps the widths, 88 + 105 + 120 + 100 = 413, so the strip ends at 415 in
        // each case.
        EXPECT_EQ(manager->GetTabHeaderRect(), Ltrb(2, 0, 415, 47)) << c.m_pOrder;
    }
}

TEST_F(FrameManagerTest, Layout_ColumnModeHasOneTab)
{
    LumvioFrameManager* manager = CreateFrame(VIEWMODE_COLUMN);
    EXPECT_EQ(manager->GetTabRect(TAB_TODAY), Ltrb(5, 0, 83, 47));
    // A tab that the current mode lacks has an empty rectangle.
    EXPECT_TRUE(manager->GetTabRect(TAB_HOME).isEmpty());
}

TEST_F(FrameManagerTest, Layout_StartUpTabOutsideTheRangeStartsOnHome)
{
    for (int setting : { -1, 7 }) {
        m_settings.SetInt(Setting::StartUpTab, setting);
        LumvioFrameManager* manager = CreateFrame();
        EXPECT_EQ(manager->GetFullModeTab(), TAB_HOME) << setting;
    }
    m_settings.SetInt(Setting::StartUpTab, TAB_DOWNLOADS);
    EXPECT_EQ(CreateFrame()->GetCurrentTab(), TAB_DOWNLOADS);
}

TEST_F(FrameManagerTest, Layout_PaneHeightZeroHidesTheTransport)
{
    m_settings.SetInt(Setting::PlayerHeight, 0);
    LumvioFrameManager* manager = CreateFrame(VIEWMODE_COLUMN);
    EXPECT_TRUE(manager->AreControlsHidden());
    for (int id : { ID_FRAME_PLAY, ID_FRAME_STOP, ID_FRAME_NEXT, ID_FRAME_PREVIOUS })
        EXPECT_FALSE(manager->GetButton(id)->isVisible()) << id;
    EXPECT_FALSE(manager->GetPositionBar()->isVisible());
    EXPECT_FALSE(manager->GetVolumeBar()->isVisible());

    m_settings.SetInt(Setting::PlayerHeight, 120);
    // The height is changed before a new frame is made, and the pointer is taken afresh because
    // the former frame is destroyed here.
    manager = CreateFrame(VIEWMODE_COLUMN);
    EXPECT_FALSE(manager->AreControlsHidden());
    EXPECT_TRUE(manager->GetButton(ID_FRAME_PLAY)->isVisible());
}

TEST_F(FrameManagerTest, Layout_BarBackgroundsContinueTheBottomBand)
{
    LumvioFrameManager* manager = CreateFrame(VIEWMODE_FULL);
    // The position bar's rows start 45 rows above the bottom: band rows 6 onwards.
    const QList<COLORREF> position = manager->GetPositionBarBackground();
    // One colour for each row of the bar, which runs from 555 to 595. The band begins at 549,
    // hence the offset of 6 in the bitmap.
    ASSERT_EQ(position.size(), 40);
    const QImage skin(QStringLiteral(":/bitmaps/174.png"));
    // A bitmap that did not load has no pixels to read, so the colour check is then left out.
    if (!skin.isNull()) {
        EXPECT_EQ(position.first(), DrawingTools::RefFromColor(QColor::fromRgb(skin.pixel(21, 6))));
    }
}

// Under the player pane (Column mode, Player mode without the video area) the position bar
// lies in the top rows of the taller band: its rows continue what the frame paints beside
// it, with no white band behind it.
TEST_F(FrameManagerTest, Layout_PositionBarContinuesThePaneBand)
{
    for (int mode : { VIEWMODE_COLUMN, VIEWMODE_PLAYER }) {
        SCOPED_TRACE(mode);
        LumvioFrameManager* manager = CreateFrame(mode);
        const QRect bar = manager->GetPositionBar()->geometry();
        const QList<COLORREF> rows = manager->GetPositionBarBackground();
        ASSERT_EQ(rows.size(), bar.height());
        // The picture is indexed with widget coordinates below, which match its pixels only at a
        // device pixel ratio of 1.
        const QImage painted = manager->grab().toImage();
        for (int row = 0; row < rows.size(); ++row) {
            EXPECT_NE(rows[row], COLORREF(0xFFFFFF)) << "row " << row;
            // Beside the bar, between the frame's edge and the bar.
            const QRgb beside = painted.pixel(bar.left() - 1, bar.top() + row) | 0xFF000000;
            EXPECT_EQ(DrawingTools::RefFromColor(QColor::fromRgb(beside)), rows[row])
                << "row " << row;
        }
    }
}

TEST_F(FrameManagerTest, Layout_ShowNextTabSkipsIndexThree)
{
    LumvioFrameManager* manager = CreateFrame();
    QList<int> tabs;
    for (int i = 0; i < 5; ++i) {
        manager->ShowNextTab();
        tabs.append(manager->GetCurrentTab());
    }
    // Starting from Home, the fourth step wraps round to 0 and the fifth shows that the cycle
    // repeats.
    EXPECT_EQ(tabs, QList<int>({ 1, 2, 4, 0, 1 }));
}

} // namespace
