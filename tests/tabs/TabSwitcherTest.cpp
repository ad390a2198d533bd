#include "database/RelationIds.h"
#include "framework/Preferences.h"
#include "tabs/CLumvioDownloadsTab.h"
#include "tabs/CLumvioTabSwitcher.h"
#include "tabs/ITabSwitcherHost.h"
#include "tabs/TabsConstants.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

namespace {

// Stands in for the frame manager.
class StandInHost : public ITabSwitcherHost {
public:
    int GetViewMode() const override { return m_nMode; }
    void ShowControls() override { m_bHidden = 0; }
    void HideControls() override { m_bHidden = 1; }
    int AreControlsHidden() const override { return m_bHidden; }
    QRect GetTabHeaderRect() const override
    {
        // Counting these requests lets a test tell whether a layout took place. The member is
        // mutable because the interface makes this method const.
        ++m_nHeaderAsked;
        return QRect(0, 0, 400, 30);
    }

    int m_nMode = VIEWMODE_FULL;
    int m_bHidden = 0;
    mutable int m_nHeaderAsked = 0;
};

// The expected rectangles are written relative to these, so the fixed margins stay readable: H -
// 98 is 47 above the tab plus 51 below it.
constexpr int W = 800;
constexpr int H = 600;

class TabSwitcher : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pSettings = std::make_unique<Preferences>(
            QStringLiteral("LumvioUser"), QString(), RELATION_SETTINGS);
        Preferences::SetGlobalPreferences(m_pSettings.get());
        // Written only after the global preferences are set, because the static accessors work on
        // them. Height 0 means a closed pane, so each test starts without one.
        SetPane(0);
        m_window.resize(W, H);
        // A child widget counts as visible only when its parents are shown, so the visibility
        // checks depend on this call.
        m_window.show();
    }
    void TearDown() override
    {
        // The switcher goes first, while the window, the host and the global preferences it works
        // with still exist.
        m_pSwitcher.reset();
        Preferences::SetGlobalPreferences(nullptr);
    }
    // Kept out of SetUp so that a test can choose the view mode and stored pane height before the
    // switcher is built. OnSize then passes it the window's dimensions.
    void Create()
    {
        m_pSwitcher = std::make_unique<CLumvioTabSwitcher>(&m_window, &m_host);
        m_pSwitcher->OnSize(W, H);
    }
    static void SetPane(int height)
    {
        Preferences::SetCurrentPreferencesIntValue(Setting::PlayerHeight, height);
    }
    static int Pane() { return Preferences::GetCurrentPreferencesIntValue(Setting::PlayerHeight); }
    QWidget* Tab(int index) { return m_pSwitcher->GetTab(index); }
    // Looks a tab up by its object name, which is its window id written as decimal text.
    QWidget* ById(int id) { return m_window.findChild<QWidget*>(QString::number(id)); }
    // The cast is unchecked and holds only for this index, and only after Create.
    bool Downloads() { return static_cast<CLumvioDownloadsTab*>(Tab(TAB_DOWNLOADS))->IsShownTab(); }

    QWidget m_window;
    StandInHost m_host;
    std::unique_ptr<Preferences> m_pSettings;
    std::unique_ptr<CLumvioTabSwitcher> m_pSwitcher;
};

TEST_F(TabSwitcher, CreatesFiveTabsWithTheirWindowIds_OneInstance)
{
    Create();
    EXPECT_EQ(CLumvioTabSwitcher::Instance(), m_pSwitcher.get());
    const std::pair<int, int> tabs[] = { { TAB_HOME, 1108 }, { TAB_PLAYER, 1104 },
        { TAB_SUBSCRIPTIONS, 1105 }, { TAB_DOWNLOADS, 1106 }, { TAB_TODAY, 1107 } };
    for (auto [index, id] : tabs)
        EXPECT_EQ(ById(id), Tab(index)) << id;
    EXPECT_EQ(Tab(TAB_NONE), nullptr);
    m_pSwitcher.reset();
    EXPECT_EQ(CLumvioTabSwitcher::Instance(), nullptr);
    // The tabs are found through the window, so this shows that they go away with the switcher
    // although the window lives on.
    EXPECT_EQ(ById(1104), nullptr);
}

struct PlacementCase {
    const char* name;
    int nMode;
    int nTab;
    bool bPanelSetting;
    int bControlsHidden;
    QRect rcExpected;
};

// Joins the fixture with GoogleTest's parameter interface, so each placement case gets a fresh
// window, host and switcher.
class TabPlacement : public TabSwitcher, public ::testing::WithParamInterface<PlacementCase> { };

TEST_P(TabPlacement, LayoutTab_PlacesTheTabForItsViewMode)
{
    const PlacementCase& c = GetParam();
    m_host.m_nMode = c.nMode;
    m_host.m_bHidden = c.bControlsHidden;
    Preferences::SetCurrentPreferencesBoolValue(Setting::PlayPanelVisible, c.bPanelSetting);
    Create();
    m_pSwitcher->SelectTab(c.nTab, true);
    EXPECT_EQ(Tab(c.nTab)->geometry(), c.rcExpected);
    EXPECT_TRUE(Tab(c.nTab)->isVisible());
    EXPECT_EQ(m_pSwitcher->GetCurrentTab(), c.nTab);
}

// The Player tab changes most with the mode. In mode 2 it starts at 30 and leaves 44 below with
// the panel, 61 without it. In mode 4 it fills the window when the controls are hidden and
// otherwise leaves 51 at the bottom, whereas the Downloads tab keeps its usual frame there.
INSTANTIATE_TEST_SUITE_P(Modes, TabPlacement,
    ::testing::Values(PlacementCase { "HomeFull", 0, 0, false, 0, QRect(2, 47, W - 4, H - 98) },
        PlacementCase { "SubscriptionsColumn", 1, 2, false, 0, QRect(2, 47, W - 4, H - 98) },
        PlacementCase { "DownloadsTheatre", 4, 4, false, 1, QRect(2, 47, W - 4, H - 98) },
        PlacementCase { "PlayerFull", 0, 1, false, 0, QRect(2, 47, W - 4, H - 98) },
        PlacementCase { "PlayerDeskbar", 3, 1, false, 0, QRect(2, 47, W - 4, H - 98) },
        PlacementCase { "PlayerModePanel", 2, 1, true, 0, QRect(2, 30, W - 4, H - 74) },
        PlacementCase { "PlayerModeNoPanel", 2, 1, false, 0, QRect(2, 30, W - 4, H - 91) },
        PlacementCase { "TheatreControlsHidden", 4, 1, false, 1, QRect(0, 0, W, H) },
        PlacementCase { "TheatreControlsShown", 4, 1, false, 0, QRect(0, 0, W, H - 51) }),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

TEST_F(TabSwitcher, ColumnMode_TodayToTheBottomWithoutPane_AboveThePaneWithIt)
{
    m_host.m_nMode = VIEWMODE_COLUMN;
    Create();
    m_pSwitcher->SelectTab(TAB_TODAY, false);
    EXPECT_EQ(Tab(TAB_TODAY)->geometry(), QRect(2, 47, W - 4, H - 47));
    EXPECT_FALSE(Tab(TAB_PLAYER)->isVisible());
    EXPECT_EQ(m_host.m_bHidden, 1);

    SetPane(150);
    // SetPane only writes the setting; the layout has to run for the geometry to follow.
    m_pSwitcher->LayoutTab(TAB_TODAY);
    // The pane ends 61 above the window's bottom. With height 150 it starts at 600 - 61 - 150 =
    // 389, and the Today tab fills 47 to 389, which is 342 or H - 258.
    EXPECT_EQ(Tab(TAB_TODAY)->geometry(), QRect(2, 47, W - 4, H - 258));
    EXPECT_EQ(Tab(TAB_PLAYER)->geometry(), QRect(2, H - 211, W - 4, 150));
    EXPECT_TRUE(Tab(TAB_PLAYER)->isVisible());
    EXPECT_EQ(m_host.m_bHidden, 0);

    // A negative stored height is repaired.
    SetPane(-5);
    m_pSwitcher->LayoutTab(TAB_TODAY);
    EXPECT_EQ(Pane(), 130);
    EXPECT_EQ(Tab(TAB_PLAYER)->geometry(), QRect(2, H - 191, W - 4, 130));
}

// The largest pane that fits is 600 - 47 - 61 = 492, leaving Today a height of 0. Only the layout
// is limited; the stored 900 stays, unlike a negative height, which is overwritten.
TEST_F(TabSwitcher, StoredPaneTallerThanTheWindow_LaidOutToFit_StoredValueKept)
{
    m_host.m_nMode = VIEWMODE_COLUMN;
    SetPane(900);
    Create();
    m_pSwitcher->SelectTab(TAB_TODAY, false);
    EXPECT_EQ(Tab(TAB_TODAY)->geometry(), QRect(2, 47, W - 4, 0));
    EXPECT_EQ(Tab(TAB_PLAYER)->geometry(), QRect(2, 47, W - 4, H - 108));
    EXPECT_EQ(Pane(), 900);
}

TEST_F(TabSwitcher, TogglePane_TwiceRestoresTheHeight_FirstTimeOpensAt100)
{
    m_host.m_nMode = VIEWMODE_COLUMN;
    Create();
    m_pSwitcher->SelectTab(TAB_TODAY, false);
    EXPECT_EQ(m_pSwitcher->IsPlayerPaneShown(), 0);
    m_pSwitcher->TogglePlayerPane();
    EXPECT_EQ(Pane(), 100);
    EXPECT_EQ(m_pSwitcher->IsPlayerPaneShown(), 1);
    // The offset is that of the dragged upper edge: negative moves it up and enlarges the pane, so
    // 100 becomes 160. The later toggles must bring back this height, not the initial 100.
    m_pSwitcher->ResizePlayerPane(-60);
    EXPECT_EQ(Pane(), 160);
    m_pSwitcher->TogglePlayerPane();
    EXPECT_EQ(Pane(), 0);
    EXPECT_EQ(m_host.m_bHidden, 1);
    EXPECT_EQ(Tab(TAB_TODAY)->geometry(), QRect(2, 47, W - 4, H - 47));
    m_pSwitcher->TogglePlayerPane();
    EXPECT_EQ(Pane(), 160);
    EXPECT_EQ(m_host.m_bHidden, 0);
    EXPECT_EQ(Tab(TAB_PLAYER)->geometry(), QRect(2, H - 221, W - 4, 160));

    // Only Column mode has the pane.
    m_host.m_nMode = VIEWMODE_FULL;
    m_pSwitcher->TogglePlayerPane();
    EXPECT_EQ(Pane(), 160);
}

// The two limits act differently. A step that would reach 80 is ignored: 120 - 39 = 81 is taken,
// 81 - 1 is not. A step that is too large upwards is cut to the maximum: 81 + 1000 becomes 492.
TEST_F(TabSwitcher, ResizePane_NeverTo80OrLess_NeverOverTheTabStrip)
{
    m_host.m_nMode = VIEWMODE_COLUMN;
    SetPane(120);
    Create();
    m_pSwitcher->SelectTab(TAB_TODAY, false);
    m_pSwitcher->ResizePlayerPane(39);
    EXPECT_EQ(Pane(), 81);
    m_pSwitcher->ResizePlayerPane(1);
    EXPECT_EQ(Pane(), 81);
    EXPECT_EQ(Tab(TAB_PLAYER)->geometry(), QRect(2, H - 142, W - 4, 81));

    // Dragged far up, the pane stops where the Today tab has no height left.
    m_pSwitcher->ResizePlayerPane(-1000);
    EXPECT_EQ(Pane(), H - 108);
    EXPECT_EQ(Tab(TAB_TODAY)->geometry(), QRect(2, 47, W - 4, 0));
    EXPECT_EQ(Tab(TAB_PLAYER)->geometry(), QRect(2, 47, W - 4, H - 108));

    SetPane(0);
    // A closed pane cannot be opened by dragging; the height stays 0.
    m_pSwitcher->ResizePlayerPane(-50);
    EXPECT_EQ(Pane(), 0);
}

TEST_F(TabSwitcher, SelectTab_SameTabOnlyWithForce_DownloadsKnowsWhenShown)
{
    Create();
    m_pSwitcher->SelectTab(TAB_DOWNLOADS, false);
    EXPECT_TRUE(Downloads());
    const int asked = m_host.m_nHeaderAsked;
    m_pSwitcher->SelectTab(TAB_DOWNLOADS, false);
    // Selecting the current tab again without force must not lay it out, seen from the unchanged
    // number of header requests; with force there is exactly one more.
    EXPECT_EQ(m_host.m_nHeaderAsked, asked);
    m_pSwitcher->SelectTab(TAB_DOWNLOADS, true);
    EXPECT_EQ(m_host.m_nHeaderAsked, asked + 1);
    EXPECT_TRUE(Tab(TAB_DOWNLOADS)->isVisible());

    m_pSwitcher->SelectTab(TAB_HOME, false);
    EXPECT_FALSE(Downloads());
    EXPECT_FALSE(Tab(TAB_DOWNLOADS)->isVisible());
    EXPECT_TRUE(Tab(TAB_HOME)->isVisible());

    // Index 3 shows nothing.
    m_pSwitcher->SelectTab(TAB_NONE, false);
    EXPECT_FALSE(Tab(TAB_HOME)->isVisible());
    EXPECT_EQ(m_pSwitcher->GetCurrentTab(), TAB_NONE);
}

TEST_F(TabSwitcher, FocusCurrentTab_OnlyHomeAndToday)
{
    // A widget has keyboard focus only inside the active window, so without this the final check
    // could not succeed.
    QApplication::setActiveWindow(&m_window);
    Create();
    for (int index : { TAB_SUBSCRIPTIONS, TAB_DOWNLOADS, TAB_PLAYER }) {
        m_pSwitcher->SelectTab(index, false);
        m_pSwitcher->FocusCurrentTab();
        EXPECT_FALSE(Tab(index)->hasFocus()) << index;
    }
    m_pSwitcher->SelectTab(TAB_HOME, false);
    m_pSwitcher->FocusCurrentTab();
    EXPECT_TRUE(Tab(TAB_HOME)->hasFocus());
}

struct OrderCase {
    const char* name;
    const char* setting;
    std::array<int, 4> expected;
};

class TabOrder : public ::testing::TestWithParam<OrderCase> { };

// The setting is used only if its four digits name each of 0 to 3 once; otherwise the whole text
// is dropped for 0, 1, 2, 3, with no partial repair.
TEST_P(TabOrder, OnlyAPermutationOfZeroToThree_ElseTheNaturalOrder)
{
    EXPECT_EQ(GetFullViewTabOrder(QString::fromLatin1(GetParam().setting)), GetParam().expected);
}

// A letter reads as 0. "3x21" thus becomes 3, 0, 2, 1, a valid permutation, while "abcd" becomes
// four zeros and is rejected as repeated.
INSTANTIATE_TEST_SUITE_P(Settings, TabOrder,
    ::testing::Values(OrderCase { "Permutation", "3102", { 3, 1, 0, 2 } },
        OrderCase { "TooShort", "12", { 0, 1, 2, 3 } }, OrderCase { "Empty", "", { 0, 1, 2, 3 } },
        OrderCase { "DigitOutOfRange", "1274", { 0, 1, 2, 3 } },
        OrderCase { "TabTwice", "1122", { 0, 1, 2, 3 } },
        OrderCase { "Letters", "abcd", { 0, 1, 2, 3 } },
        OrderCase { "OneLetterCountsAsZero", "3x21", { 3, 0, 2, 1 } }),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

// Order digits are not tab indexes throughout: index 3 is TAB_NONE, so digit 3 has to be
// translated before it is passed to SelectTab.
TEST(TabOrderDigits, DigitThreeIsTheDownloadsTab)
{
    EXPECT_EQ(TabIndexOfOrderDigit(0), TAB_HOME);
    EXPECT_EQ(TabIndexOfOrderDigit(2), TAB_SUBSCRIPTIONS);
    EXPECT_EQ(TabIndexOfOrderDigit(3), TAB_DOWNLOADS);
}

} // namespace
