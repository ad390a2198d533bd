/*
 * Runs the top-level window through start-up, minimising, restoring and closing, and serves the
 * tray icon's menu. Requests from the tray menu, the desktop and later starts mostly arrive as
 * posted messages, which event() hands to OnClose(), OnSysCommand(), OnCommand() or
 * OnRestoreMainWindow(). Those methods share a set of flags that record where the window has gone,
 * and each leaves them in the state that the next one reads. Create() must run first, because it
 * makes the frame manager that lays out the view modes. m_bInSysCommand marks the window's own
 * state changes, and m_bDestroyed turns late requests away after the final close.
 */
#include "shell/CMainFrame.h"

#include "controller/CLumvioMenu.h"
#include "controller/ControllerCommands.h"
#include "controls/RavlinManager.h"
#include "database/RelationIds.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "platform/ThreadMessage.h"
#include "platform/WindowHints.h"
#include "player/IPlayListCtrl.h"
#include "player/PlayerEngine.h"
#include "resources/LumvioResources.h"
#include "shell/CDragDropManager.h"
#include "shell/CMainApp.h"
#include "shell/LumvioFrameManager.h"
#include "shell/ShellConstants.h"
#include "utilities/Utility.h"

#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>

namespace {

// Negative means the desktop is asked; 0 and positive values are a forced answer, which
// IsTrayAvailable() returns without asking.
int g_nTrayAvailability = -1;
// Neither tab is owned here. A tab has to withdraw with null before it dies, or the next tray menu
// would call into a deleted object.
ITrayDownloadsTab* g_pDownloadsTab = nullptr;
ITrayTodayTab* g_pTodayTab = nullptr;

// One line of the tray menu: the command it sends, its label, and whether a separator follows it.
struct TrayEntry {
    int m_nId;
    const char* m_pText;
    bool m_bSeparatorAfter;
};

// The order here is the order on screen, since FillTrayMenu() walks the table from top to bottom.
// Checks and greying are not kept here; they are worked out at each opening and joined by id.
constexpr TrayEntry TrayEntries[] = {
    { ID_TRAY_OPEN, "Open Lumvio", true },
    { ID_TRAY_CHECK_ALL, "Check all Subscriptions", false },
    { ID_TRAY_CANCEL_CHECKS, "Cancel All Checks", false },
    { ID_TRAY_SUSPEND_AUTO_CHECK, "Suspend Auto-Check", true },
    { ID_TRAY_PAUSE_DOWNLOADS, "Pause All Downloads", false },
    { ID_TRAY_RESUME_DOWNLOADS, "Resume All Downloads", false },
    { ID_TRAY_CANCEL_DOWNLOADS, "Cancel All Downloads", true },
    { ID_TRAY_CLEAR_PLAYLIST, "Clear Playlist", false },
    { ID_TRAY_PLAY, "Play", false },
    { ID_TRAY_PAUSE, "Pause", false },
    { ID_TRAY_STOP, "Stop", false },
    { ID_TRAY_PREVIOUS_TRACK, "Go to Previous Track", false },
    { ID_TRAY_NEXT_TRACK, "Go to Next Track", true },
    { ID_TRAY_DISABLE_NOTIFIER, "Disable Popup Notifier", false },
    { ID_TRAY_NOTIFIER_SLEEP, "Put Popup Notifier into Sleep Mode", true },
    { ID_TRAY_EXIT, "Exit Lumvio", false },
};

QString ExitMarkPath()
{
    return GlobalResourceCtrl::GetGlobalLumPath() + u'/' + QLatin1String(EXIT_MARK_FILE);
}

int BoolSetting(int setting)
{
    return Preferences::GetCurrentPreferencesBoolValue(setting);
}

// Any nonzero value becomes 0 and 0 becomes 1, so the stored value is 0 or 1 after a flip.
void FlipBoolSetting(int setting)
{
    Preferences::SetCurrentPreferencesBoolValue(setting, BoolSetting(setting) ? 0 : 1);
}

// Without a screen a 1024 by 768 area at the origin is assumed, so that callers can still centre a
// window.
QRect PrimaryScreenRect()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

} // namespace

CMainFrame::CMainFrame(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    LumvioResources::Initialize();
    setWindowIcon(LumvioResources::AppIcon());
    // Hiding or closing this window must not end Qt's loop by itself, because it is often hidden
    // while the program lives on in the tray or as a desk bar. The end is announced by Closed().
    setAttribute(Qt::WA_QuitOnClose, false);
    // The four corners, each bevelled at itself.
    m_FramePainter.DefineFramePoints(
        QPoint(0, 0), RavlinWnd::TopLeft, RavlinWnd::TopLeft, FRAME_BEVEL);
    m_FramePainter.DefineFramePoints(
        QPoint(0, 0), RavlinWnd::BottomLeft, RavlinWnd::BottomLeft, FRAME_BEVEL);
    m_FramePainter.DefineFramePoints(
        QPoint(0, 0), RavlinWnd::BottomRight, RavlinWnd::BottomRight, FRAME_BEVEL);
    m_FramePainter.DefineFramePoints(
        QPoint(0, 0), RavlinWnd::TopRight, RavlinWnd::TopRight, FRAME_BEVEL);
}

// The tray menu was made without a parent and QSystemTrayIcon does not own its context menu, so it
// is deleted here; deleting null is harmless when no icon was ever made. The main window pointer
// is cleared only if it still names this window.
CMainFrame::~CMainFrame()
{
    if (RavlinManager::GetMainWnd() == this)
        RavlinManager::SetMainWnd(nullptr);
    delete m_pTrayMenu;
}

// Builds the frame manager, then takes one of three ways: into the tray, minimised because the
// wanted tray is missing, or open in the mode that StartUpViewMode() gives.
int CMainFrame::Create()
{
    m_pFrameManager = new LumvioFrameManager(this);
    m_pFrameManager->setGeometry(rect());
    m_pFrameManager->show();
    RavlinManager::SetMainWnd(this);

    const QString sound
        = Preferences::GetCurrentPreferencesStringValue(Setting::NotifSoundAtStartUp);
    if (!sound.isEmpty())
        Utility::PlaySoundFile(sound);

    const int startUpMode = Preferences::GetCurrentPreferencesIntValue(Setting::StartUpVisualMode);
    if (startUpMode == STARTUP_SYSTEM_TRAY && IsTrayAvailable()) {
        // Marks that no view mode has been set up yet. The first OnRestoreMainWindow() sees the
        // flag and does the work that is skipped here, including MakeFrameless().
        m_bStartedInTray = 1;
        m_bTrayIcon = 1;
        RavlinManager::SetRavlinMinimized(1);
        NotifyTrayIcon(true);
        setGeometry(0, 0, 0, 0);
        hide();
    } else {
        MakeFrameless();
        if (startUpMode == STARTUP_SYSTEM_TRAY) {
            // Without a tray the start in the tray becomes a minimised window in Full mode.
            m_pFrameManager->SwitchViewMode(VIEWMODE_FULL, 1, 0);
            // Keeps changeEvent() from taking this minimising for one made by the desktop.
            m_bInSysCommand = 1;
            showMinimized();
            m_bInSysCommand = 0;
        } else {
            m_pFrameManager->SwitchViewMode(
                StartUpViewMode(
                    startUpMode, Preferences::GetCurrentPreferencesIntValue(Setting::LastUsedMode)),
                1, 0);
        }
        // A result of -1 leaves the frame manager's own choice of tab alone.
        const int tab = StartUpTab(Preferences::GetCurrentPreferencesIntValue(Setting::StartUpTab));
        if (tab >= 0)
            m_pFrameManager->SelectTab(tab);
    }

    // After a start in the tray this does nothing, as m_bFirstSize is still 1; otherwise it shapes
    // the window for the last size that resizeEvent() stored.
    UpdateWindowShape();

    setWindowTitle(QLatin1String(TRAY_TIP));
    if (CDragDropManager* dragDrop = CDragDropManager::GetDragDropManager())
        dragDrop->Initialize(this);
    return 0;
}

void CMainFrame::MakeFrameless()
{
    // The window is frameless from the start; what is left is to let sizes shape it.
    m_bStyleChange = 1;
    // From here on UpdateWindowShape() works. It has to be cleared before the first
    // SwitchViewMode(), or the sizes set by that call would leave the window without its bevelled
    // corners.
    m_bFirstSize = 0;
    m_bStyleChange = 0;
}

// Only the player mode depends on the play panel: 320 by 240 with it, 220 by 240 without. Modes
// not named here, such as the theater mode, get 220 by 250.
QSize CMainFrame::MinimumTrackSize(int viewMode, bool playPanelVisible)
{
    switch (viewMode) {
    case VIEWMODE_FULL:
        return { 650, 350 };
    case VIEWMODE_COLUMN:
        return { 214, 300 };
    case VIEWMODE_PLAYER:
        return playPanelVisible ? QSize(320, 240) : QSize(220, 240);
    case VIEWMODE_DESKBAR:
        return { 120, 88 };
    default:
        return { 220, 250 };
    }
}

void CMainFrame::OnViewModeChanged()
{
    // The pointer is null until Create() has set it, so a mode change reported earlier is passed
    // over.
    if (!m_pFrameManager)
        return;
    setMinimumSize(MinimumTrackSize(
        m_pFrameManager->GetViewMode(), BoolSetting(Setting::PlayPanelVisible) != 0));
    UpdateWindowShape();
}

// The start in the tray has no case here because Create() deals with it beforehand; an unknown
// value falls back to the last used mode.
int CMainFrame::StartUpViewMode(int startUpMode, int lastUsedMode)
{
    switch (startUpMode) {
    case STARTUP_BAR:
        return VIEWMODE_DESKBAR;
    case STARTUP_PLAYER:
        return VIEWMODE_PLAYER;
    case STARTUP_COLUMN:
        return VIEWMODE_COLUMN;
    case STARTUP_FULL:
        return VIEWMODE_FULL;
    default:
        return lastUsedMode;
    }
}

int CMainFrame::StartUpTab(int setting)
{
    if (setting == -1)
        return -1;
    // Only -1 means "no tab". Other values out of range, for instance -2 or 9, select TAB_HOME.
    return setting < TAB_HOME || setting > TAB_LAST ? TAB_HOME : setting;
}

// Half of what the window leaves free goes to each side. The wide width is taken only when the
// screen is strictly wider than it. On a screen lower than DEFAULT_FULL_HEIGHT the top comes out
// negative.
QRect CMainFrame::CentredDefaultRect(const QSize& screen)
{
    const int width
        = screen.width() > DEFAULT_FULL_WIDE_WIDTH ? DEFAULT_FULL_WIDE_WIDTH : DEFAULT_FULL_WIDTH;
    return QRect((screen.width() - width) / 2, (screen.height() - DEFAULT_FULL_HEIGHT) / 2, width,
        DEFAULT_FULL_HEIGHT);
}

void CMainFrame::SetTrayAvailability(int available)
{
    g_nTrayAvailability = available;
}

bool CMainFrame::IsTrayAvailable()
{
    if (g_nTrayAvailability >= 0)
        return g_nTrayAvailability != 0;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

// Both conditions count: with the setting on but no tray, minimising goes to the taskbar, so the
// window stays reachable.
bool CMainFrame::MinimizesIntoTray()
{
    return BoolSetting(Setting::MinimizeIntoSystemTray) && IsTrayAvailable();
}

void CMainFrame::SetDownloadsTab(ITrayDownloadsTab* tab)
{
    g_pDownloadsTab = tab;
}

void CMainFrame::SetTodayTab(ITrayTodayTab* tab)
{
    g_pTodayTab = tab;
}

void CMainFrame::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (!m_bStyleChange && m_pFrameManager)
        m_pFrameManager->setGeometry(rect());
    // Has to be stored before UpdateWindowShape(), which cuts the mask from this rectangle and not
    // from the widget's current one.
    m_rcClient = rect();
    UpdateWindowShape();
}

// Cuts the window to its bevelled outline, or removes the mask in theater mode, where the whole
// rectangle shows. It does nothing before MakeFrameless() has run or while the stored client
// rectangle is empty.
void CMainFrame::UpdateWindowShape()
{
    if (m_bFirstSize || m_bStyleChange || m_rcClient.isEmpty() || !m_pFrameManager)
        return;
    if (m_pFrameManager->GetViewMode() == VIEWMODE_THEATER) {
        clearMask();
        // The next mode's shape is made afresh.
        m_FramePainter.DetachRegion();
    } else if (m_FramePainter.UpdateWndRegion(m_rcClient, 0)) {
        // The mask is replaced only when the painter reports a region to apply; otherwise the
        // present one stays.
        setMask(m_FramePainter.DetachRegion());
    }
    m_pFrameManager->update();
}

// The frame has no use for the keyboard itself, so focus goes on to the frame manager.
void CMainFrame::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    if (m_pFrameManager)
        m_pFrameManager->setFocus();
}

// Takes the messages posted with PostWindowMessage(); other events go to QWidget. A posted message
// counts as handled even when its number is unknown here.
bool CMainFrame::event(QEvent* e)
{
    if (e->type() != ThreadMessageEvent::EventType())
        return QWidget::event(e);
    auto* message = static_cast<ThreadMessageEvent*>(e);
    switch (message->message()) {
    case WM_CLOSE:
        // Only CLOSE_EXPLICIT_EXIT in wParam forces the end; a WM_CLOSE with another value may
        // still turn into a minimise.
        OnClose(message->wParam() == CLOSE_EXPLICIT_EXIT);
        break;
    case WM_SYSCOMMAND:
        OnSysCommand(unsigned(message->wParam()));
        break;
    case WM_COMMAND:
        OnCommand(int(message->wParam()));
        break;
    case WM_RESTORE_MAINWINDOW:
        OnRestoreMainWindow(message->lParam());
        break;
    case WM_POSTED_GUI_COMMAND:
        // The record gives up its command here, and the local pointer keeps it alive during the
        // call and frees it afterwards. If there is no command to take, nothing is run.
        if (std::unique_ptr<PANELVIEWMESSAGE> command
            = PanelMessageRecord::TakeMessage(message->TakeRecord()))
            GlobalResourceCtrl::InterpretGUICommand(command.get(), nullptr);
        break;
    default:
        break;
    }
    return true;
}

void CMainFrame::closeEvent(QCloseEvent* e)
{
    // The desktop's close is the close button's: it may only minimise.
    if (m_bDestroyed || OnClose(false))
        e->accept();
    else
        e->ignore();
}

// Either refuses and minimises, or closes for good. A second call after the final close returns
// true at once, so Closed() is emitted only once.
bool CMainFrame::OnClose(bool explicitExit)
{
    if (m_bDestroyed)
        return true;
    if (!explicitExit && !m_bHiddenInTray && BoolSetting(Setting::MinimizeAtClose)) {
        // Posted, not called, so that a close event in progress is refused and finished before the
        // window changes its state.
        PostWindowMessage(this, WM_SYSCOMMAND, SC_MINIMIZE);
        return false;
    }
    // Only a close that ends the run takes the marker away: a later crash still leaves it.
    QFile::remove(ExitMarkPath());
    // Saved while the window is still shown. A window hidden in the tray has no placement worth
    // keeping, so the one saved earlier stands.
    if (!m_bHiddenInTray && m_pFrameManager)
        m_pFrameManager->SaveWindowPlacement();
    if (m_pFrameManager)
        m_pFrameManager->ClearPanel(1, 1);
    if (m_pTrayIcon)
        m_pTrayIcon->hide();
    m_bTrayIcon = 0;
    // Set before hide() and Closed(), so that anything they set off finds the window already
    // closed and leaves it alone.
    m_bDestroyed = true;
    hide();
    emit Closed();
    return true;
}

// Passing true skips the minimise-at-close setting, which would otherwise keep the program
// running.
void CMainFrame::ExitProgram()
{
    RemoveTrayIcon();
    OnClose(true);
}

// Handles minimise, maximise and restore for both the frame and the desk bar. The tray and desk
// bar cases come first, as they replace or prepare the plain window change at the end. Restoring
// with tray minimising on passes the desk bar case by and reaches that plain change.
void CMainFrame::OnSysCommand(unsigned command)
{
    // The bits outside the mask are not part of the command and would make the comparisons below
    // fail.
    const unsigned code = command & SC_COMMAND_MASK;
    const int mode = m_pFrameManager ? m_pFrameManager->GetViewMode() : VIEWMODE_NONE;
    if (code == SC_MINIMIZE && MinimizesIntoTray()) {
        if (mode == VIEWMODE_DESKBAR && m_pFrameManager) {
            m_rcAnimation = m_pFrameManager->GetDeskbarRect();
            m_pFrameManager->HideDeskbar();
        } else {
            m_rcAnimation = frameGeometry();
        }
        // While this is set OnClose() really closes instead of minimising, and leaves the saved
        // placement as it is.
        m_bHiddenInTray = 1;
        m_bTrayIcon = 1;
        NotifyTrayIcon(true);
        RavlinManager::SetRavlinMinimized(1);
        m_bInSysCommand = 1;
        hide();
        m_bInSysCommand = 0;
        // Leaving here keeps the frame from also being minimised to the taskbar by the code at the
        // end.
        return;
    }
    if (code == SC_MINIMIZE && mode == VIEWMODE_DESKBAR && m_pFrameManager) {
        if (BoolSetting(Setting::VideoPanelVisible)) {
            hide();
            m_bHiddenForTaskbar = 1;
        }
        m_rcAnimation = m_pFrameManager->GetDeskbarRect();
        m_pFrameManager->HideDeskbar();
        // Tells the next SC_RESTORE to bring the desk bar back. The code then runs on to
        // showMinimized(), which gives the hidden desk bar a taskbar entry to return from.
        m_bDeskbarMinimized = 1;
    }
    if (code == SC_RESTORE && mode == VIEWMODE_DESKBAR && !MinimizesIntoTray() && m_pFrameManager) {
        if (m_bDeskbarMinimized) {
            RestoreDeskbar();
        } else {
            // The taskbar button toggles the desk bar.
            PostWindowMessage(this, WM_SYSCOMMAND, SC_MINIMIZE);
        }
        m_pFrameManager->UpdatePanel();
        RavlinManager::SetRavlinMaximized(0);
        // The frame is out of sight in this mode: restoring it would show it half laid
        // out for the desk bar.
        return;
    }
    if (code == SC_RESTORE && m_pFrameManager)
        m_pFrameManager->UpdatePanel();
    // Minimising also clears the maximised mark, not only restoring.
    if (code == SC_MAXIMIZE)
        RavlinManager::SetRavlinMaximized(1);
    else if (code == SC_RESTORE || code == SC_MINIMIZE)
        RavlinManager::SetRavlinMaximized(0);
    m_bInSysCommand = 1;
    if (code == SC_MINIMIZE)
        showMinimized();
    else if (code == SC_MAXIMIZE)
        showMaximized();
    else if (code == SC_RESTORE)
        showNormal();
    m_bInSysCommand = 0;
}

// Follows state changes that the desktop made. Those made under m_bInSysCommand have been dealt
// with by their caller, and repeating the steps could minimise or restore twice.
void CMainFrame::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange || m_bInSysCommand || m_bDestroyed)
        return;
    // The desktop minimised or restored the window (its taskbar, a key): the same steps
    // as our own buttons'.
    const auto* change = static_cast<QWindowStateChangeEvent*>(e);
    // Comparing with the old state lets other changes, such as maximising, pass without action.
    const bool wasMinimized = change->oldState() & Qt::WindowMinimized;
    if (isMinimized() && !wasMinimized) {
        // With the tray in use, the desktop's minimise is carried on into the tray; otherwise the
        // window is already where it belongs and only the maximised mark is cleared.
        if (MinimizesIntoTray())
            OnSysCommand(SC_MINIMIZE);
        else
            RavlinManager::SetRavlinMaximized(0);
    } else if (!isMinimized() && wasMinimized && m_pFrameManager) {
        // Shown again after the desk bar has hidden it, the frame would start minimised.
        SetStartsNormal(this);
        // The taskbar entry of a minimised desk bar brings the desk bar back, not the frame;
        // after the desktop has finished its own restore.
        if (m_pFrameManager->GetViewMode() == VIEWMODE_DESKBAR && !MinimizesIntoTray())
            QMetaObject::invokeMethod(
                this, [this] { RestoreDeskbar(); }, Qt::QueuedConnection);
        m_pFrameManager->UpdatePanel();
    }
}

void CMainFrame::RestoreDeskbar()
{
    // The call may have been queued by changeEvent(), and the window can have closed before it
    // runs.
    if (m_bDestroyed || !m_pFrameManager)
        return;
    m_bInSysCommand = 1;
    // The minimised state is dropped before hiding, since a hidden window keeps its state and
    // would come up minimised at the next show.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    hide();
    m_bInSysCommand = 0;
    m_bDeskbarMinimized = 0;
    m_bHiddenForTaskbar = 0;
    m_pFrameManager->SwitchViewMode(VIEWMODE_DESKBAR, 1, 0);
}

void CMainFrame::ShowAndActivate()
{
    m_bInSysCommand = 1;
    // showNormal() is kept for a minimised window, because it would also undo a maximised one;
    // show() leaves that state alone.
    if (isMinimized())
        showNormal();
    else
        show();
    m_bInSysCommand = 0;
    raise();
    activateWindow();
    if (m_pFrameManager)
        m_pFrameManager->setFocus();
}

// Brings the program back. An lParam of RESTORE_INTO_MODE_BASE plus a view mode opens that mode;
// any other value, such as 0, keeps the current one.
void CMainFrame::OnRestoreMainWindow(LPARAM lParam)
{
    if (m_bDestroyed || !m_pFrameManager)
        return;
    // The first restore after a start in the tray opens the Full mode whatever lParam asks, and
    // makes up for the set-up that Create() left out. The flag is cleared so that this happens
    // once.
    if (m_bStartedInTray) {
        m_bStartedInTray = 0;
        MakeFrameless();
        const std::optional<WindowPlacement> saved
            = LumvioFrameManager::GetSavedPlacement(VIEWMODE_FULL);
        m_rcAnimation
            = saved ? saved->m_rcNormalPosition : CentredDefaultRect(PrimaryScreenRect().size());
        m_pFrameManager->SwitchViewMode(VIEWMODE_FULL, 1, 0);
        ShowAndActivate();
        if (m_bTrayIcon) {
            m_bTrayIcon = 0;
            NotifyTrayIcon(false);
            RavlinManager::SetRavlinMinimized(0);
        }
        return;
    }
    // Bringing the program back also ends the Today tab's sleep mode.
    if (g_pTodayTab)
        g_pTodayTab->SetSleepMode(false);
    if (m_bTrayIcon) {
        m_bTrayIcon = 0;
        NotifyTrayIcon(false);
        RavlinManager::SetRavlinMinimized(0);
    }
    // Both bounds are tested, so a number outside the known modes counts as a plain restore. The
    // test relies on the view modes being numbered without foreign values between Full and the
    // desk bar.
    const bool intoMode = lParam >= RESTORE_INTO_MODE_BASE + VIEWMODE_FULL
        && lParam <= RESTORE_INTO_MODE_BASE + VIEWMODE_DESKBAR;
    if (intoMode) {
        const int mode = int(lParam - RESTORE_INTO_MODE_BASE);
        if (const std::optional<WindowPlacement> placement
            = LumvioFrameManager::GetDefaultPlacement(mode))
            m_rcAnimation = placement->m_rcNormalPosition;
        if (mode == VIEWMODE_DESKBAR) {
            // The desk bar stands for the program; the frame stays out of sight.
            RestoreDeskbar();
            m_pFrameManager->UpdatePanel();
        } else {
            m_pFrameManager->SwitchViewMode(mode, 1, 0);
            m_pFrameManager->UpdatePanel();
            ShowAndActivate();
        }
    } else if (m_pFrameManager->GetViewMode() == VIEWMODE_DESKBAR) {
        // A desk bar minimised to the taskbar needs the frame taken away again; one hidden into
        // the tray only has to be shown.
        if (m_bDeskbarMinimized || isMinimized())
            RestoreDeskbar();
        else
            m_pFrameManager->ShowDeskbar();
    } else {
        m_pFrameManager->UpdatePanel();
        ShowAndActivate();
    }
}

void CMainFrame::OnInstanceMessage(const QString& text)
{
    if (text == QLatin1String(RESTORE_MESSAGE))
        OnRestoreMainWindow(0);
    else
        OnCopyData(text);
}

void CMainFrame::OnCopyData(const QString& text)
{
    if (text == QLatin1String(QUIT_MESSAGE)) {
        // Another program asked the program to end: that is no close button.
        PostWindowMessage(this, WM_CLOSE, CLOSE_EXPLICIT_EXIT);
        return;
    }
    // The link is posted as a command that event() runs later, so the sender is not kept waiting
    // while it is followed. The record owns the command until then.
    auto command = std::make_unique<PANELVIEWMESSAGE>();
    command->m_nCommand = CMD_SUBS_FOLLOW_LINK;
    command->m_sFirstText = text;
    PostWindowMessage(this, WM_POSTED_GUI_COMMAND, 0, 0,
        std::make_unique<PanelMessageRecord>(std::move(command)));
}

bool CMainFrame::OnCommand(int commandId)
{
    if (m_pFrameManager && m_pFrameManager->OnCmdMsg(commandId))
        return true;
    switch (commandId) {
    case ID_HIDE_AND_RESET_PLACEMENT:
        HideAndResetPlacement();
        return true;
    case ID_HIDE_INTO_TRAY:
        HideIntoTray();
        return true;
    case ID_REMOVE_TRAY_ICON:
        RemoveTrayIcon();
        return true;
    default:
        break;
    }
    // Relies on the tray ids in these bounds lying together. A command id placed between them
    // would be taken for a tray command and never reach the application.
    if (commandId >= ID_TRAY_OPEN && commandId <= ID_TRAY_NOTIFIER_SLEEP) {
        OnTrayCommand(commandId);
        return true;
    }
    if (CMainApp* app = CMainApp::GetApp())
        return app->OnCommand(commandId);
    return false;
}

void CMainFrame::HideAndResetPlacement()
{
    // The next show places the window afresh: neither minimised nor maximised.
    hide();
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    RavlinManager::SetRavlinMinimized(0);
}

// Unlike minimising through OnSysCommand(), this leaves m_bHiddenInTray as it is; a caller sets
// that with SetHiddenInTray().
void CMainFrame::HideIntoTray()
{
    hide();
    if (!m_bTrayIcon) {
        m_bTrayIcon = 1;
        NotifyTrayIcon(true);
    }
    RavlinManager::SetRavlinMinimized(1);
}

void CMainFrame::RemoveTrayIcon()
{
    if (!m_bTrayIcon)
        return;
    m_bTrayIcon = 0;
    NotifyTrayIcon(false);
}

// Makes the icon and its menu at the first use and afterwards only shows or hides them, so the
// connections are made once.
void CMainFrame::NotifyTrayIcon(bool add)
{
    if (!add) {
        if (m_pTrayIcon)
            m_pTrayIcon->hide();
        return;
    }
    // Asks the desktop itself, not IsTrayAvailable(): a forced answer steers the window's states
    // but cannot put an icon into a missing tray.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    if (!m_pTrayIcon) {
        m_pTrayIcon = new QSystemTrayIcon(LumvioResources::AppIcon(), this);
        m_pTrayIcon->setToolTip(QLatin1String(TRAY_TIP));
        m_pTrayMenu = new CLumvioMenu;
        // Filled at each opening, because checks and greying depend on the player, the downloads
        // and the settings of that moment.
        connect(m_pTrayMenu, &QMenu::aboutToShow, this, [this] {
            m_bTrayMenuOpen = 1;
            FillTrayMenu(m_pTrayMenu);
        });
        connect(m_pTrayMenu, &QMenu::aboutToHide, this, [this] { m_bTrayMenuOpen = 0; });
        // Entries without a command id are ignored. The command is posted so that it runs from
        // event(), after the menu's own signal has returned.
        connect(m_pTrayMenu, &QMenu::triggered, this, [this](QAction* action) {
            if (const int id = CLumvioMenu::GetCommandID(action))
                PostWindowMessage(this, WM_COMMAND, WPARAM(id));
        });
        m_pTrayIcon->setContextMenu(m_pTrayMenu);
        connect(m_pTrayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Only a plain click restores the window; the context menu is opened by the tray
                // icon itself.
                if (reason == QSystemTrayIcon::Trigger)
                    OnTrayLeftClick();
            });
    }
    m_pTrayIcon->show();
}

void CMainFrame::OnTrayLeftClick()
{
    // Cleared first, as the window is about to be in use again: while the flag is set, OnClose()
    // neither minimises nor saves the placement.
    m_bHiddenInTray = 0;
    OnRestoreMainWindow(0);
}

QObject* CMainFrame::PlaylistWindow()
{
    PlayerEngine* engine = PlayerEngine::GetEngine();
    IPlayListCtrl* playList = engine ? engine->GetPlayListCtrl() : nullptr;
    return playList ? playList->GetCWnd() : nullptr;
}

// Gathers the state flags by command id first, then builds the menu from the table. An id without
// an entry in the hash gets 0, which means enabled and unchecked.
void CMainFrame::FillTrayMenu(CLumvioMenu* menu)
{
    menu->clear();
    QHash<int, unsigned> flags;
    // The entry reads the other way round from the setting: "Suspend" is checked while automatic
    // checking is off.
    if (!BoolSetting(Setting::AutoSynch))
        flags[ID_TRAY_SUSPEND_AUTO_CHECK] |= CLumvioMenu::MF_CHECKED;

    PlayerEngine* engine = PlayerEngine::GetEngine();
    IPlayListCtrl* playList = engine ? engine->GetPlayListCtrl() : nullptr;
    if (engine && playList) {
        // An empty playlist greys all six entries. With tracks but nothing playing, Play stays
        // open, and a paused player counts as not playing, so Play can resume it.
        QList<int> greyed;
        if (playList->GetRowCount() == 0)
            greyed = { ID_TRAY_CLEAR_PLAYLIST, ID_TRAY_PLAY, ID_TRAY_PAUSE, ID_TRAY_STOP,
                ID_TRAY_NEXT_TRACK, ID_TRAY_PREVIOUS_TRACK };
        else if (!engine->IsPlaying())
            greyed = { ID_TRAY_PAUSE, ID_TRAY_STOP };
        else
            greyed = { ID_TRAY_PLAY };
        for (int id : greyed)
            flags[id] |= CLumvioMenu::MF_GRAYED;
    }

    // With 3 downloads, none paused greys Resume, all 3 paused greys Pause, and 1 paused leaves
    // both open. Without a registered tab the entries stay enabled, but their commands go nowhere.
    if (ITrayDownloadsTab* downloads = g_pDownloadsTab) {
        const int count = downloads->CountDownloads();
        const int paused = downloads->CountPausedDownloads();
        if (count == 0) {
            for (int id :
                { ID_TRAY_PAUSE_DOWNLOADS, ID_TRAY_RESUME_DOWNLOADS, ID_TRAY_CANCEL_DOWNLOADS })
                flags[id] |= CLumvioMenu::MF_GRAYED;
        } else if (paused == 0) {
            flags[ID_TRAY_RESUME_DOWNLOADS] |= CLumvioMenu::MF_GRAYED;
        }
        if (paused == count)
            flags[ID_TRAY_PAUSE_DOWNLOADS] |= CLumvioMenu::MF_GRAYED;
        if (downloads->GetSynchCount() == 0)
            flags[ID_TRAY_CANCEL_CHECKS] |= CLumvioMenu::MF_GRAYED;
    }

    // A notifier that is switched off cannot be put to sleep, so the sleep entry is greyed and its
    // check is not shown.
    if (!BoolSetting(Setting::EnableNotifier)) {
        flags[ID_TRAY_DISABLE_NOTIFIER] |= CLumvioMenu::MF_CHECKED;
        flags[ID_TRAY_NOTIFIER_SLEEP] |= CLumvioMenu::MF_GRAYED;
    } else if (g_pTodayTab && g_pTodayTab->IsSleepMode()) {
        flags[ID_TRAY_NOTIFIER_SLEEP] |= CLumvioMenu::MF_CHECKED;
    }

    for (const TrayEntry& entry : TrayEntries) {
        menu->InsertMenuW(CLumvioMenu::MF_OWNERDRAW | flags.value(entry.m_nId), entry.m_nId,
            QLatin1String(entry.m_pText), -1);
        if (entry.m_bSeparatorAfter)
            menu->InsertMenuW(
                CLumvioMenu::MF_OWNERDRAW | CLumvioMenu::MF_SEPARATOR, 0, QString(), -1);
    }
}

// Carries out a tray entry. Conditions that greyed the entry are partly tested again, because the
// command was posted and the player or the tabs may have changed since the menu opened.
void CMainFrame::OnTrayCommand(int commandId)
{
    PlayerEngine* engine = PlayerEngine::GetEngine();
    QObject* playList = PlaylistWindow();
    QObject* downloads = g_pDownloadsTab ? g_pDownloadsTab->GetCommandWindow() : nullptr;
    const auto sendToDownloads = [downloads](int id) {
        if (downloads)
            SendWindowMessage(downloads, WM_COMMAND, WPARAM(id));
    };
    switch (commandId) {
    case ID_TRAY_OPEN:
        OnRestoreMainWindow(0);
        break;
    case ID_TRAY_CHECK_ALL: {
        PANELVIEWMESSAGE command;
        command.m_nCommand = CMD_SUBS_SYNCHRONIZE;
        GlobalResourceCtrl::InterpretGUICommand(&command, nullptr);
        break;
    }
    case ID_TRAY_CANCEL_CHECKS:
        sendToDownloads(ID_DOWNLOADS_CANCEL_CHECKS);
        break;
    case ID_TRAY_SUSPEND_AUTO_CHECK:
        FlipBoolSetting(Setting::AutoSynch);
        break;
    case ID_TRAY_PAUSE_DOWNLOADS:
        sendToDownloads(ID_DOWNLOADS_PAUSE_ALL);
        break;
    case ID_TRAY_RESUME_DOWNLOADS:
        sendToDownloads(ID_DOWNLOADS_RESUME_ALL);
        break;
    case ID_TRAY_CANCEL_DOWNLOADS:
        sendToDownloads(ID_DOWNLOADS_CANCEL_ALL);
        break;
    case ID_TRAY_CLEAR_PLAYLIST:
        if (playList)
            SendWindowMessage(playList, WM_COMMAND, ID_PLAYLIST_CLEAR);
        break;
    case ID_TRAY_PLAY:
        // A paused track goes on where it stopped; only from a full stop is the playlist told to
        // start playing.
        if (playList && engine && !engine->IsPlaying()) {
            if (engine->IsPaused())
                engine->Resume();
            else
                SendWindowMessage(playList, WM_COMMAND, ID_PLAYLIST_PLAY);
        }
        break;
    case ID_TRAY_PAUSE:
    case ID_TRAY_STOP:
        if (playList && engine && engine->IsPlaying())
            SendWindowMessage(playList, WM_COMMAND,
                commandId == ID_TRAY_PAUSE ? ID_PLAYLIST_PAUSE : ID_PLAYLIST_STOP);
        break;
    case ID_TRAY_PREVIOUS_TRACK:
        if (engine)
            engine->PlayPrevious();
        break;
    case ID_TRAY_NEXT_TRACK:
        if (engine)
            engine->PlayNext();
        break;
    case ID_TRAY_DISABLE_NOTIFIER:
        FlipBoolSetting(Setting::EnableNotifier);
        break;
    case ID_TRAY_NOTIFIER_SLEEP:
        // Sleep mode belongs to the Today tab, so there is nothing to switch while that tab is not
        // registered.
        if (g_pTodayTab)
            g_pTodayTab->SetSleepMode(!g_pTodayTab->IsSleepMode());
        break;
    case ID_TRAY_EXIT:
        ExitProgram();
        break;
    default:
        break;
    }
}
