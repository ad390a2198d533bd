/*
 * Switches the frame between its view modes and keeps a window placement for each mode that has a
 * name. A switch saves the old placement, changes m_nViewMode, restores or computes the new
 * placement, then shows either the main frame or the desk bar and lays everything out again.
 * Stored rectangles may refer to a screen that is gone, so they pass through OntoScreen or
 * NormalizeDeskbar before use. The static entry points go through s_pFrameManager and do nothing
 * while it is null. The maximized state belongs to Full mode and is parked in m_bWasMaximized
 * while another mode is active.
 */
#include "shell/LumvioFrameManager.h"

#include "controls/CImageButton.h"
#include "controls/RavlinManager.h"
#include "database/RelationIds.h"
#include "dialogs/CDeskbarModeIntroDlg.h"
#include "framework/Preferences.h"
#include "platform/ProfileStore.h"
#include "player/IPlayListCtrl.h"
#include "player/PlayerEngine.h"
#include "player/widgets/LumvioPositionSeekerWnd.h"
#include "shell/CLumvioDeskbarWnd.h"
#include "shell/CMainFrame.h"
#include "shell/CPopupNotifierWnd.h"
#include "shell/ShellConstants.h"
#include "tabs/CLumvioTabSwitcher.h"
#include "tabs/CLumvioTodayTab.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

// While this list is not empty, GetScreens returns it in place of the real screens.
QList<ScreenArea> g_aTestScreens;

// The height is fixed. A bar narrower than the minimum gets the default width, not the minimum:
// see NormalizeDeskbar.
constexpr int DeskbarHeight = 26;
constexpr int DeskbarWidth = 500;
constexpr int DeskbarMinWidth = 300;

QString WindowPositions()
{
    return QLatin1String(ProfileStore::WindowPositionsSection);
}

// The distance between two rectangles, 0 when they meet.
int Distance(const QRect& a, const QRect& b)
{
    // At most one term of each max is positive. If a ends at x = 1919 and b starts at 2019 in the
    // same rows, the result is 100; diagonal gaps add both axes.
    const int dx = std::max({ 0, b.left() - a.right(), a.left() - b.right() });
    const int dy = std::max({ 0, b.top() - a.bottom(), a.top() - b.bottom() });
    return dx + dy;
}

} // namespace

// The primary screen comes first and the list is never empty; callers rely on both when they take
// first().
QList<ScreenArea> LumvioFrameManager::GetScreens()
{
    if (!g_aTestScreens.isEmpty())
        return g_aTestScreens;
    QList<ScreenArea> screens;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        screens.append({ primary->geometry(), primary->availableGeometry() });
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary)
            screens.append({ screen->geometry(), screen->availableGeometry() });
    }
    if (screens.isEmpty())
        screens.append({ QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 768) });
    return screens;
}

void LumvioFrameManager::SetScreensForTesting(const QList<ScreenArea>& screens)
{
    g_aTestScreens = screens;
}

// Picks the screen that shares the largest area with the rectangle, or the nearest one when none
// overlaps. The result is a copy, because best points into a local list.
ScreenArea LumvioFrameManager::ScreenOf(const QRect& rect)
{
    const QList<ScreenArea> screens = GetScreens();
    const ScreenArea* best = &screens.first();
    // Below any real area, so the first screen is always taken as the starting candidate.
    qint64 bestArea = -1;
    int bestDistance = INT_MAX;
    for (const ScreenArea& screen : screens) {
        const QRect common = screen.m_rcScreen.intersected(rect);
        const qint64 area = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        const int distance = Distance(screen.m_rcScreen, rect);
        // Distance counts only while no screen overlaps, and a tie keeps the earlier screen. With
        // screens 1920 and 1280 wide side by side, a window from x = 1800 and 400 wide shares 120
        // columns with the first and 280 with the second, so the second wins.
        if (area > bestArea || (area == 0 && bestArea == 0 && distance < bestDistance)) {
            best = &screen;
            bestArea = area;
            bestDistance = distance;
        }
    }
    return *best;
}

// A rectangle that is even partly on a screen stays as it is; one fully outside moves into the
// nearest work area. On a work area 1920 wide, an 800 wide window at x = 3000 lands at 1120. The
// inner max keeps the upper limit from falling below the lower one when the window is larger than
// the work area, which std::clamp requires.
QRect LumvioFrameManager::OntoScreen(const QRect& rect)
{
    const ScreenArea screen = ScreenOf(rect);
    if (screen.m_rcScreen.intersects(rect))
        return rect;
    const QRect work = screen.m_rcWork;
    QRect moved = rect;
    moved.moveLeft(std::clamp(
        rect.left(), work.left(), std::max(work.left(), work.right() + 1 - rect.width())));
    moved.moveTop(std::clamp(
        rect.top(), work.top(), std::max(work.top(), work.bottom() + 1 - rect.height())));
    return moved;
}

ScreenArea LumvioFrameManager::FrameScreen() const
{
    return ScreenOf(m_pMainFrame ? m_pMainFrame->geometry() : geometry());
}

// A work area as tall as the screen loses one row, for example 1080 becomes 1079. A maximized
// frame therefore never equals the whole screen, which ToggleMaximize tests for separately.
QRect LumvioFrameManager::MaximizedRect(const ScreenArea& screen)
{
    QRect rect = screen.m_rcWork;
    if (rect.height() == screen.m_rcScreen.height())
        rect.setHeight(rect.height() - 1);
    return rect;
}

// These names are the keys under which placements are stored, so changing one loses the saved
// position. Player mode has two keys, since its size differs with the video panel. Theater mode
// has none, so nothing is saved or restored for it.
QString LumvioFrameManager::PlacementName(int mode)
{
    switch (mode) {
    case VIEWMODE_FULL:
        return QStringLiteral("FullMode");
    case VIEWMODE_COLUMN:
        return QStringLiteral("ColumnMode");
    case VIEWMODE_PLAYER:
        return Preferences::GetCurrentPreferencesBoolValue(Setting::PlayPanelVisible)
            ? QStringLiteral("PlayerModeWVideoPanel")
            : QStringLiteral("PlayerMode");
    case VIEWMODE_DESKBAR:
        return QStringLiteral("DeskbarMode");
    default:
        return QString();
    }
}

QString LumvioFrameManager::GetViewModeName()
{
    LumvioFrameManager* self = s_pFrameManager;
    return self ? PlacementName(self->m_nViewMode) : QString();
}

std::optional<WindowPlacement> LumvioFrameManager::GetSavedPlacement(int mode)
{
    const QString name = PlacementName(mode);
    if (name.isEmpty())
        return std::nullopt;
    return WindowPlacement::FromBytes(ProfileStore::GetProfileBinary(WindowPositions(), name));
}

// The other overload computes from a screen at the origin; this one shifts the result to where the
// primary screen really lies.
std::optional<WindowPlacement> LumvioFrameManager::GetDefaultPlacement(int mode)
{
    const ScreenArea primary = GetScreens().first();
    std::optional<WindowPlacement> placement = GetDefaultPlacement(mode, primary.m_rcScreen.size());
    if (placement)
        placement->m_rcNormalPosition.translate(primary.m_rcScreen.topLeft());
    return placement;
}

// On 1920 by 1080, Full mode gives 950 by 650 at (485, 215), Column mode 230 by 440 at (1660, 320)
// and Player mode 220 by 300 at (850, 390). The desk bar and Theater mode have no default here.
std::optional<WindowPlacement> LumvioFrameManager::GetDefaultPlacement(
    int mode, const QSize& screen)
{
    const int sx = screen.width();
    const int sy = screen.height();
    WindowPlacement placement;
    placement.m_nShowCmd = SW_RESTORE;
    placement.m_ptMinPosition = QPoint(600, 100);
    placement.m_ptMaxPosition = QPoint(600, 100);
    switch (mode) {
    case VIEWMODE_FULL: {
        const int width = sx > 950 ? 950 : 800;
        const int height = sy > 650 ? 650 : 600;
        placement.m_rcNormalPosition = QRect((sx - width) / 2, (sy - height) / 2, width, height);
        return placement;
    }
    case VIEWMODE_COLUMN:
        placement.m_rcNormalPosition = QRect(sx - 260, (sy - 440) / 2, 230, 440);
        return placement;
    case VIEWMODE_PLAYER:
        placement.m_rcNormalPosition = QRect((sx - 220) / 2, (sy - 300) / 2, 220, 300);
        return placement;
    default:
        return std::nullopt;
    }
}

// On 1920 by 1080 at the origin this gives x = 710 and y = 523 - 140 = 383.
QRect LumvioFrameManager::DeskbarDefault()
{
    const QRect screen = GetScreens().first().m_rcScreen;
    return QRect(screen.left() + (screen.width() - DeskbarWidth) / 2,
        screen.top() + (screen.height() - 33) / 2 - 140, DeskbarWidth, DeskbarHeight);
}

QRect LumvioFrameManager::NormalizeDeskbar(QRect rect)
{
    const QRect screen = ScreenOf(rect).m_rcScreen;
    const int screenRight = screen.left() + screen.width();
    const int screenBottom = screen.top() + screen.height();
    rect.setHeight(DeskbarHeight);
    if (rect.top() + DeskbarHeight < screen.top() + DeskbarHeight)
        rect.moveTop(screen.top());
    // A bar that is too narrow or sticks out sideways is replaced by a centred one of default
    // width; only its top is kept. A bar 250 wide on a 1920 wide screen becomes 500 wide at x =
    // 710.
    if (rect.width() < DeskbarMinWidth || rect.left() + rect.width() > screenRight
        || rect.left() < screen.left())
        rect = QRect(screen.left() + (screen.width() - DeskbarWidth) / 2, rect.top(), DeskbarWidth,
            DeskbarHeight);
    // A bar reaching below the screen goes to the top edge, not to the bottom one.
    if (rect.top() < screen.top() || rect.top() + DeskbarHeight > screenBottom)
        rect.moveTop(screen.top());
    return rect;
}

void LumvioFrameManager::ApplyPlacement(const WindowPlacement& placement)
{
    if (!m_pMainFrame || placement.m_rcNormalPosition.isEmpty())
        return;
    m_pMainFrame->setGeometry(OntoScreen(placement.m_rcNormalPosition));
}

void LumvioFrameManager::SwitchViewMode(int mode, int force, int keepPlacement)
{
    if (LumvioFrameManager* self = s_pFrameManager)
        self->DoSwitchViewMode(mode, force, keepPlacement);
}

// A nonzero force runs the switch even when the mode is already current, and skips saving the
// placement. A nonzero keepPlacement leaves the main frame's geometry alone, except in Theater
// mode, which always covers the screen.
void LumvioFrameManager::DoSwitchViewMode(int mode, int force, int keepPlacement)
{
    if (mode < VIEWMODE_FULL || mode > VIEWMODE_THEATER || (!force && mode == m_nViewMode))
        return;
    SetStatusText(QString());
    // The screen the window is on now, before the new mode's minimum size moves its edges.
    const ScreenArea screen = FrameScreen();
    if (m_pPopupNotifier) {
        if (m_pPopupNotifier->IsShowing())
            m_pPopupNotifier->CloseNotifier();
        else
            m_pPopupNotifier->ResetNotifier();
    }
    // The listeners are told while m_nViewMode still holds the old mode.
    PlayerEngine* engine = PlayerEngine::GetEngine();
    if (IPlayListCtrl* playList = engine ? engine->GetPlayListCtrl() : nullptr)
        playList->OnViewModeChanged(mode, force);
    CLumvioDeskbarWnd::OnViewModeChanged(mode, force);
    CLumvioTodayTab::OnViewModeChanged(mode, force);

    // This must run before m_nViewMode and m_bMaximized change: the placement is filed under the
    // current mode's name, and a maximized Full window must still be recognised so that its size
    // is not stored.
    if (!force && !RavlinManager::IsRavlinMinimized(1))
        DoSaveWindowPlacement();

    const int oldMode = m_nViewMode;
    // Other modes are not maximized, so the state is set aside on leaving Full mode and taken back
    // on return.
    if (oldMode == VIEWMODE_FULL && mode != VIEWMODE_FULL && m_bMaximized) {
        m_bWasMaximized = 1;
        m_bMaximized = 0;
    } else if (mode == VIEWMODE_FULL && m_bWasMaximized) {
        m_bWasMaximized = 0;
        m_bMaximized = 1;
    }

    m_nViewMode = mode;
    LumvioPositionSeekerWnd::OnViewModeChanged(mode);
    Preferences::SetCurrentPreferencesIntValue(Setting::LastUsedMode, mode);
    RavlinManager::SetRavlinInDeskBarMode(mode == VIEWMODE_DESKBAR ? 1 : 0);
    // The new mode's minimum size before its placement, which it may undercut.
    if (auto* mainFrame = qobject_cast<CMainFrame*>(m_pMainFrame))
        mainFrame->OnViewModeChanged();

    // The tab in use is remembered on leaving Full mode and selected again on return, since Column
    // and Player modes force a tab of their own. The desk bar leaves the selection as it is.
    if (m_pTabSwitcher) {
        const int current = m_pTabSwitcher->GetCurrentTab();
        if (mode == VIEWMODE_FULL) {
            m_pTabSwitcher->SelectTab(m_nFullModeTab, false);
        } else if (mode == VIEWMODE_DESKBAR) {
            if (oldMode == VIEWMODE_FULL && !force)
                m_nFullModeTab = current;
        } else {
            if (oldMode == VIEWMODE_FULL)
                m_nFullModeTab = current;
            m_pTabSwitcher->SelectTab(mode == VIEWMODE_COLUMN ? TAB_TODAY : TAB_PLAYER, true);
        }
    }
    SetMaximizeButtonImages();

    const bool minimized = RavlinManager::IsRavlinMinimized(1);
    WindowPlacement deskbar;
    if (mode != VIEWMODE_THEATER && m_pMainFrame) {
        const std::optional<WindowPlacement> stored = GetSavedPlacement(mode);
        if (!stored) {
            if (mode == VIEWMODE_DESKBAR) {
                deskbar.m_rcNormalPosition = DeskbarDefault();
            } else if (const std::optional<WindowPlacement> fallback = GetDefaultPlacement(mode);
                       fallback && !keepPlacement) {
                ApplyPlacement(*fallback);
            }
        } else if (mode == VIEWMODE_DESKBAR) {
            // The frame stays hidden in this mode: only the desk bar takes the placement.
            deskbar = *stored;
        } else {
            WindowPlacement placement = *stored;
            placement.m_nShowCmd = SW_SHOWNORMAL;
            // Uses the screen found at the start, so a maximized window returns on the screen it
            // was on and not on that of the stored rectangle.
            if (mode == VIEWMODE_FULL && m_bMaximized)
                placement.m_rcNormalPosition = MaximizedRect(screen);
            if (!keepPlacement)
                ApplyPlacement(placement);
        }
        if (m_pMainFrame->isMinimized())
            m_pMainFrame->hide();
    }

    if (mode != VIEWMODE_THEATER)
        SetModeButtonImages(oldMode, mode);
    ApplyTopMost(mode);

    switch (mode) {
    case VIEWMODE_DESKBAR:
        if (m_pMainFrame)
            m_pMainFrame->hide();
        if (!minimized && m_pDeskbar) {
            m_pDeskbar->setGeometry(NormalizeDeskbar(deskbar.m_rcNormalPosition));
            m_pDeskbar->show();
            m_pDeskbar->raise();
            m_pDeskbar->activateWindow();
        }
        break;
    case VIEWMODE_THEATER:
        if (m_pMainFrame) {
            // Covers the whole screen, not just the work area. Starting one column to the left and
            // being one wider keeps the right edge in place: on a 1920 wide screen at 0, x = -1
            // and the width is 1921.
            const QRect whole = screen.m_rcScreen;
            m_pMainFrame->show();
            m_pMainFrame->setGeometry(
                QRect(whole.left() - 1, whole.top(), whole.width() + 1, whole.height()));
        }
        break;
    default:
        if (m_pDeskbar)
            m_pDeskbar->hide();
        if (m_pMainFrame) {
            if (m_pMainFrame->isMinimized())
                m_pMainFrame->hide();
            else
                m_pMainFrame->show();
        }
        break;
    }
    // In sight again, the main window lets new items bring the notifier up once more.
    if (m_pPopupNotifier && (mode == VIEWMODE_FULL || mode == VIEWMODE_COLUMN))
        m_pPopupNotifier->SetSuppressed(0);
    // The new mode lays out its own bands, buttons and tab strip, whatever the size.
    OnSize(width(), height());
    update();

    // The introduction is marked as shown once the dialog closes, whatever its result, so it
    // appears a single time.
    if (mode == VIEWMODE_DESKBAR
        && !Preferences::GetCurrentPreferencesBoolValue(Setting::DeskbarIntroduced)) {
        CDeskbarModeIntroDlg dialog;
        dialog.DoModal();
        Preferences::SetCurrentPreferencesBoolValue(Setting::DeskbarIntroduced, 1);
    }
}

// Only Full mode can be maximized; elsewhere the button shows its normal picture and is disabled.
void LumvioFrameManager::SetMaximizeButtonImages()
{
    if (!m_pMaximizeButton)
        return;
    if (m_nViewMode == VIEWMODE_FULL) {
        m_pMaximizeButton->setEnabled(true);
        if (m_bMaximized)
            m_pMaximizeButton->SetImageButtonContent(&m_ilButtons, { 16, 16 }, 11, -1, -1);
        else
            m_pMaximizeButton->SetImageButtonContent(&m_ilButtons, { 16, 16 }, 10, -1, 20);
    } else {
        m_pMaximizeButton->SetImageButtonContent(&m_ilButtons, { 16, 16 }, 10, -1, 20);
        m_pMaximizeButton->setEnabled(false);
    }
}

void LumvioFrameManager::SetModeButtonImages(int oldMode, int newMode)
{
    const auto button = [this](int mode) -> CImageButton* {
        switch (mode) {
        case VIEWMODE_FULL:
            return m_pFullButton;
        case VIEWMODE_COLUMN:
            return m_pColumnButton;
        case VIEWMODE_PLAYER:
            return m_pPlayerButton;
        case VIEWMODE_DESKBAR:
            return m_pDeskbarButton;
        default:
            return nullptr;
        }
    };
    // Image n is a mode's normal picture and n + 14 its hot one (Deskbar 0, Player 1,
    // Column 2, Full 3).
    const auto normalImage = [](int mode) { return VIEWMODE_DESKBAR - mode; };
    // The old button is reset first, so that a forced switch to the same mode still ends with the
    // current picture. From Column to Player, Column gets images 2 and 16, and Player gets 15 for
    // both.
    if (CImageButton* old = button(oldMode))
        old->SetImageButtonContent(
            &m_ilButtons, { 16, 16 }, normalImage(oldMode), normalImage(oldMode) + 14, -1);
    if (CImageButton* current = button(newMode))
        current->SetImageButtonContent(
            &m_ilButtons, { 16, 16 }, normalImage(newMode) + 14, normalImage(newMode) + 14, -1);
}

// Works only when the setting is on. Column mode goes on top; other modes give that up unless the
// user chose always on top, in which case the flag is left as it is.
void LumvioFrameManager::ApplyTopMost(int mode)
{
    if (!m_pMainFrame || !Preferences::GetCurrentPreferencesBoolValue(Setting::HTAlwaysOnTop))
        return;
    bool onTop;
    if (mode == VIEWMODE_COLUMN)
        onTop = true;
    else if (!m_bAlwaysOnTop)
        onTop = false;
    else
        return;
    SetFrameTopMost(onTop);
}

void LumvioFrameManager::SaveWindowPlacement()
{
    if (LumvioFrameManager* self = s_pFrameManager)
        self->DoSaveWindowPlacement();
}

void LumvioFrameManager::DoSaveWindowPlacement()
{
    // The placement saved earlier must survive, because ToggleMaximize restores it. This return
    // also leaves LastUsedMode unwritten.
    if (m_nViewMode == VIEWMODE_FULL && (m_bMaximized || RavlinManager::IsRavlinMaximized()))
        return;
    QWidget* window
        = m_nViewMode == VIEWMODE_DESKBAR && m_pDeskbar ? m_pDeskbar.data() : m_pMainFrame;
    const QString name = PlacementName(m_nViewMode);
    if (window && !name.isEmpty()) {
        WindowPlacement placement;
        placement.m_nShowCmd = window->isMinimized() ? 2 : SW_SHOWNORMAL;
        // A minimized window's own geometry is not where it will reappear, so the normal one is
        // stored.
        placement.m_rcNormalPosition
            = window->isMinimized() ? window->normalGeometry() : window->geometry();
        // Any rectangle of positive size is a placement, on any screen.
        if (placement.m_rcNormalPosition.width() > 0 && placement.m_rcNormalPosition.height() > 0)
            ProfileStore::WriteProfileBinary(WindowPositions(), name, placement.ToBytes());
    }
    Preferences::SetCurrentPreferencesIntValue(Setting::LastUsedMode, m_nViewMode);
}

void LumvioFrameManager::ToggleMaximize()
{
    if (!m_pMainFrame)
        return;
    const ScreenArea screen = FrameScreen();
    // A frame that covers the screen exactly counts as maximized, so the toggle restores it.
    if (m_pMainFrame->geometry() == screen.m_rcScreen)
        m_bMaximized = 1;
    m_bMaximized = m_bMaximized ? 0 : 1;
    if (m_bMaximized) {
        // DoSaveWindowPlacement checks this state as well as m_bMaximized, so the two must change
        // together.
        RavlinManager::SetRavlinMaximized(1);
        SetMaximizeButtonImages();
        m_pMainFrame->setGeometry(MaximizedRect(screen));
        return;
    }
    RavlinManager::SetRavlinMaximized(0);
    SetMaximizeButtonImages();
    // Before any placement is stored the mode's default stands in, so restoring always
    // leaves the work-area size.
    std::optional<WindowPlacement> placement = GetSavedPlacement(m_nViewMode);
    if (!placement)
        placement = GetDefaultPlacement(m_nViewMode);
    if (placement)
        ApplyPlacement(*placement);
}

// Leaves out untouched when there is no desk bar, so the caller should set it beforehand; the
// member overload returns an empty rectangle instead.
void LumvioFrameManager::GetDeskbarRect(QRect* out)
{
    LumvioFrameManager* self = s_pFrameManager;
    if (self && out && self->m_pDeskbar)
        *out = self->m_pDeskbar->geometry();
}

QRect LumvioFrameManager::GetDeskbarRect() const
{
    return m_pDeskbar ? m_pDeskbar->geometry() : QRect();
}

// Shows the bar where it already is; its position is set by the mode switch.
void LumvioFrameManager::ShowDeskbar()
{
    LumvioFrameManager* self = s_pFrameManager;
    if (self && self->m_pDeskbar)
        self->m_pDeskbar->show();
}

void LumvioFrameManager::HideDeskbar()
{
    LumvioFrameManager* self = s_pFrameManager;
    if (self && self->m_pDeskbar)
        self->m_pDeskbar->hide();
}

bool LumvioFrameManager::IsDeskbarShown() const
{
    return m_pDeskbar && m_pDeskbar->isVisible();
}
