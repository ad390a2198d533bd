/*
 * Hosts five sibling tab widgets and decides which is visible and where it sits. SelectTab hides
 * the old tab, has LayoutTab place and show the new one, then records the index; OnSize stores the
 * client size that layouts work from. The player widget is shared: it is a tab of its own and also
 * the lower pane of the Today tab. That pane's height lives in the settings, where 0 means hidden,
 * so layout, toggle and drag each read it afresh and write it back when they change it.
 */
#include "tabs/CLumvioTabSwitcher.h"

#include "database/RelationIds.h"
#include "framework/Preferences.h"
#include "home/CLumvioHomeTab.h"
#include "tabs/CLumvioDownloadsTab.h"
#include "tabs/CLumvioPlayerTab.h"
#include "tabs/CLumvioSubscriptionsTab.h"
#include "tabs/CLumvioTodayTab.h"
#include "tabs/ITabSwitcherHost.h"
#include "tabs/TabsConstants.h"

#include <algorithm>

namespace {
int PaneSetting()
{
    return Preferences::GetCurrentPreferencesIntValue(Setting::PlayerHeight);
}

void SetPaneSetting(int height)
{
    Preferences::SetCurrentPreferencesIntValue(Setting::PlayerHeight, height);
}
}

CLumvioTabSwitcher::CLumvioTabSwitcher(QWidget* parent, ITabSwitcherHost* host)
    : m_pParent(parent)
    , m_pHost(host)
{
    s_pInstance = this;
    m_bPaneShown = PaneSetting() > 0;
    CreateTabs();
}

CLumvioTabSwitcher::~CLumvioTabSwitcher()
{
    // Another switcher may have taken the pointer over, so it is cleared only while it still names
    // this one.
    if (s_pInstance == this)
        s_pInstance = nullptr;
    // A tab the parent window has already destroyed reads as null through its QPointer, and
    // deleting null does nothing.
    for (QPointer<QWidget>* tab :
        { &m_pPlayerTab, &m_pSubscriptionsTab, &m_pDownloadsTab, &m_pHomeTab, &m_pTodayTab })
        delete tab->data();
}

void CLumvioTabSwitcher::CreateTabs()
{
    m_pPlayerTab = new CLumvioPlayerTab(m_pParent, IDW_PLAYER_TAB);
    m_pSubscriptionsTab = new CLumvioSubscriptionsTab(m_pParent);
    m_pDownloadsTab = new CLumvioDownloadsTab(m_pParent);
    m_pTodayTab = new CLumvioTodayTab(m_pParent);
    m_pHomeTab = new CLumvioHomeTab(m_pParent);
    // Shown with an empty rectangle, a tab covers nothing until LayoutTab first places it.
    for (QWidget* tab :
        { m_pPlayerTab, m_pSubscriptionsTab, m_pDownloadsTab, m_pTodayTab, m_pHomeTab }) {
        tab->setGeometry(0, 0, 0, 0);
        tab->show();
    }
}

void CLumvioTabSwitcher::ClearTabs()
{
    if (auto* subscriptions = qobject_cast<CLumvioSubscriptionsTab*>(m_pSubscriptionsTab.data()))
        subscriptions->ClearPanels();
}

QWidget* CLumvioTabSwitcher::GetTab(int index) const
{
    switch (index) {
    case TAB_HOME:
        return m_pHomeTab;
    case TAB_PLAYER:
        return m_pPlayerTab;
    case TAB_SUBSCRIPTIONS:
        return m_pSubscriptionsTab;
    case TAB_DOWNLOADS:
        return m_pDownloadsTab;
    case TAB_TODAY:
        return m_pTodayTab;
    default:
        return nullptr;
    }
}

// The other tabs keep their old geometry here and take the new size when SelectTab lays them out.
void CLumvioTabSwitcher::OnSize(int cx, int cy)
{
    m_nWidth = cx;
    m_nHeight = cy;
    LayoutTab(m_nCurrentTab);
}

void CLumvioTabSwitcher::SelectTab(int index, bool force)
{
    // The current index starts at 0, so a first selection of tab 0 needs force to be laid out by
    // this call.
    if (index == m_nCurrentTab && !force)
        return;
    // Hiding comes first because Player and Today share the player widget: hidden after the
    // layout, the pane just placed would vanish.
    HideTab(m_nCurrentTab);
    LayoutTab(index);
    m_nCurrentTab = index;
    if (m_pParent && m_pHost)
        m_pParent->update(m_pHost->GetTabHeaderRect());
}

void CLumvioTabSwitcher::SetDownloadsShown(bool shown)
{
    if (auto* downloads = dynamic_cast<IShownTab*>(m_pDownloadsTab.data()))
        downloads->SetShownTab(shown ? 1 : 0);
}

void CLumvioTabSwitcher::HideTab(int index)
{
    switch (index) {
    case TAB_HOME:
    case TAB_PLAYER:
    case TAB_SUBSCRIPTIONS:
        if (QWidget* tab = GetTab(index))
            tab->hide();
        break;
    case TAB_DOWNLOADS:
        SetDownloadsShown(false);
        if (m_pDownloadsTab)
            m_pDownloadsTab->hide();
        break;
    case TAB_TODAY:
        if (m_pTodayTab)
            m_pTodayTab->hide();
        if (m_pPlayerTab)
            m_pPlayerTab->hide();
        break;
    default:
        break;
    }
}

void CLumvioTabSwitcher::Place(QWidget* tab, int x, int y, int width, int height)
{
    if (!tab)
        return;
    tab->setGeometry(x, y, std::max(0, width), std::max(0, height));
    tab->show();
}

void CLumvioTabSwitcher::LayoutTab(int index)
{
    const int mode = m_pHost ? m_pHost->GetViewMode() : VIEWMODE_FULL;
    const int W = m_nWidth;
    const int H = m_nHeight;
    // Theatre mode matches no branch: the controls stay as they are, and the player's height below
    // depends on whether they are hidden.
    if (m_pHost) {
        if (mode == VIEWMODE_FULL || mode == VIEWMODE_PLAYER)
            m_pHost->ShowControls();
        else if (mode == VIEWMODE_COLUMN && PaneSetting() != 0)
            m_pHost->ShowControls();
        else if (mode == VIEWMODE_COLUMN)
            m_pHost->HideControls();
    }

    switch (index) {
    case TAB_HOME:
    case TAB_SUBSCRIPTIONS:
    case TAB_DOWNLOADS:
        Place(GetTab(index), TAB_LEFT, TAB_TOP, W - TAB_SIDE_MARGINS, H - TAB_BOTTOM_MARGIN);
        break;
    case TAB_PLAYER:
        if (mode == VIEWMODE_PLAYER) {
            const bool panel
                = Preferences::GetCurrentPreferencesBoolValue(Setting::PlayPanelVisible);
            Place(m_pPlayerTab, TAB_LEFT, TAB_PLAYER_MODE_TOP, W - TAB_SIDE_MARGINS,
                H - (panel ? TAB_PLAYER_MODE_MARGIN_PANEL : TAB_PLAYER_MODE_MARGIN));
        } else if (mode == VIEWMODE_THEATRE) {
            const bool hidden = m_pHost && m_pHost->AreControlsHidden();
            Place(m_pPlayerTab, 0, 0, W, hidden ? H : H - TAB_THEATRE_CONTROLS);
        } else {
            Place(m_pPlayerTab, TAB_LEFT, TAB_TOP, W - TAB_SIDE_MARGINS, H - TAB_BOTTOM_MARGIN);
        }
        break;
    case TAB_TODAY: {
        int pane = PaneSetting();
        // A negative stored height is replaced and written back, so later reads get the repaired
        // one.
        if (pane < 0) {
            pane = TAB_PANE_REPAIRED;
            SetPaneSetting(pane);
        }
        if (pane == 0) {
            Place(m_pTodayTab, TAB_LEFT, TAB_TOP, W - TAB_SIDE_MARGINS, H - TAB_TOP);
            if (m_pPlayerTab)
                m_pPlayerTab->hide();
            break;
        }
        // A pane stored taller than the window allows is laid out as tall as fits, so the
        // Today tab and the tab strip above it stay whole; the stored height is kept for
        // a larger window.
        pane = std::min(pane, std::max(0, H - TAB_PANE_TODAY_MARGIN));
        // The cap above keeps this height from going negative once H reaches the margin: if the
        // margin were 100, H 500 and a stored height of 450 give a pane of 400 and a Today tab of
        // 0.
        Place(
            m_pTodayTab, TAB_LEFT, TAB_TOP, W - TAB_SIDE_MARGINS, H - TAB_PANE_TODAY_MARGIN - pane);
        if (m_pTodayTab)
            m_pTodayTab->update();
        Place(m_pPlayerTab, TAB_LEFT, H - TAB_PANE_STRIP - pane, W - TAB_SIDE_MARGINS, pane);
        if (m_pPlayerTab)
            m_pPlayerTab->update();
        break;
    }
    default:
        break;
    }
    // Reached for each index, so laying out another tab also tells Downloads that it is no longer
    // shown.
    SetDownloadsShown(index == TAB_DOWNLOADS);
}

void CLumvioTabSwitcher::TogglePlayerPane()
{
    if (!m_pHost || m_pHost->GetViewMode() != VIEWMODE_COLUMN)
        return;
    const int pane = PaneSetting();
    // Closing remembers the height in memory only, so a pane that was already closed at start
    // reopens at TAB_PANE_DEFAULT.
    if (pane > 0) {
        m_nRememberedPaneHeight = pane;
        SetPaneSetting(0);
        m_pHost->HideControls();
        m_bPaneShown = false;
    } else {
        if (m_nRememberedPaneHeight == 0)
            m_nRememberedPaneHeight = TAB_PANE_DEFAULT;
        SetPaneSetting(m_nRememberedPaneHeight);
        m_pHost->ShowControls();
        m_bPaneShown = true;
    }
    LayoutTab(TAB_TODAY);
}

// Moving the pointer down shrinks the pane: from a height of 200, a dy of 30 gives 170, and a dy
// of -30 gives 230 if the window has room for it.
void CLumvioTabSwitcher::ResizePlayerPane(int dy)
{
    const int pane = PaneSetting();
    if (pane == 0)
        return;
    // Dragged up, the pane stops where the Today tab would have no height left.
    const int resized = std::min(pane - dy, m_nHeight - TAB_PANE_TODAY_MARGIN);
    // A move that would reach the minimum is dropped, which leaves the last stored height rather
    // than clamping to the minimum.
    if (resized <= TAB_PANE_MIN_DRAG)
        return;
    SetPaneSetting(resized);
    if (m_pTodayTab) {
        m_pTodayTab->setGeometry(TAB_LEFT, TAB_TOP, std::max(0, m_nWidth - TAB_SIDE_MARGINS),
            m_nHeight - TAB_PANE_TODAY_MARGIN - resized);
        m_pTodayTab->update();
    }
    if (m_pPlayerTab)
        m_pPlayerTab->setGeometry(TAB_LEFT, m_nHeight - TAB_PANE_STRIP - resized,
            std::max(0, m_nWidth - TAB_SIDE_MARGINS), resized);
}

void CLumvioTabSwitcher::FocusCurrentTab()
{
    if (m_nCurrentTab == TAB_HOME && m_pHomeTab)
        m_pHomeTab->setFocus();
    else if (m_nCurrentTab == TAB_TODAY && m_pTodayTab)
        m_pTodayTab->setFocus();
}

// "2013" gives 2, 0, 1, 3, and so does "2x13", whose x counts as 0; "2213" repeats a digit and
// "201" is too short, so both give the natural order.
std::array<int, 4> GetFullViewTabOrder(const QString& setting)
{
    const std::array<int, 4> natural { 0, 1, 2, 3 };
    if (setting.size() != 4)
        return natural;
    std::array<int, 4> order {};
    std::array<bool, 4> seen {};
    for (int i = 0; i < 4; ++i) {
        // A character that is not a digit counts as 0.
        const int digit = setting.at(i).isDigit() ? setting.at(i).digitValue() : 0;
        if (digit < 0 || digit > 3 || seen[size_t(digit)])
            return natural;
        seen[size_t(digit)] = true;
        order[size_t(i)] = digit;
    }
    return order;
}

int TabIndexOfOrderDigit(int digit)
{
    return digit == 3 ? TAB_DOWNLOADS : digit;
}
