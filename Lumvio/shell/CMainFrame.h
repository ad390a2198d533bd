#pragma once

#include "controls/RavlinWnd.h"
#include "platform/WinMessages.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

class CAppUserResourcesCtrl;
class CLumvioMenu;
class LumvioFrameManager;
class QSystemTrayIcon;

// What the tray menu asks of the Downloads tab, which registers itself while it exists.
class ITrayDownloadsTab {
public:
    virtual ~ITrayDownloadsTab() = default;
    virtual int CountDownloads() = 0;
    virtual int CountPausedDownloads() = 0;
    virtual int GetSynchCount() = 0;
    // The window that takes the tab's commands.
    virtual QObject* GetCommandWindow() = 0;
};

// What the tray menu and the restore ask of the Today tab: its sleep mode, in which new
// rows do not call up the popup notifier.
class ITrayTodayTab {
public:
    virtual ~ITrayTodayTab() = default;
    virtual bool IsSleepMode() = 0;
    virtual void SetSleepMode(bool sleep) = 0;
};

// The program's top-level window: frameless, shaped with bevelled corners, holding the
// frame manager as its only child. It owns the tray icon and its menu, minimising into
// the tray or to the taskbar, restoring, closing (which may only minimise), the end of
// the session and the texts that later starts hand over.
class CMainFrame : public QWidget {
    Q_OBJECT
public:
    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    // The window's creation: the frame manager, the start-up mode and tab, the shape's
    // corners, icon and title. 0 on success, -1 when the frame manager cannot be made.
    int Create();

    void SetHiddenInTray(int hidden) { m_bHiddenInTray = hidden; }
    int IsHiddenInTray() const { return m_bHiddenInTray; }
    int IsStartedInTray() const { return m_bStartedInTray; }
    int IsTrayIconShown() const { return m_bTrayIcon; }
    int IsDeskbarMinimized() const { return m_bDeskbarMinimized; }
    int IsHiddenForTaskbar() const { return m_bHiddenForTaskbar; }
    void SetUserPlatform(CAppUserResourcesCtrl* platform) { m_pUserPlatform = platform; }
    LumvioFrameManager* GetFrameManager() const { return m_pFrameManager; }
    // True once the window has closed for good.
    bool IsDestroyed() const { return m_bDestroyed; }

    // The minimum size of the window in a view mode.
    static QSize MinimumTrackSize(int viewMode, bool playPanelVisible);
    // The view mode changed: its minimum size and its shape.
    void OnViewModeChanged();
    // The view mode a start-up mode (setting 219) opens in.
    static int StartUpViewMode(int startUpMode, int lastUsedMode);
    // The tab a start-up tab setting selects: -1 none, a value outside 0-4 the first.
    static int StartUpTab(int setting);
    // The rectangle of the first restore after a start in the tray without a saved
    // placement, on a screen of that size.
    static QRect CentredDefaultRect(const QSize& screen);

    // The tray: asked of the desktop, or forced on or off (tests); -1 asks the desktop.
    static void SetTrayAvailability(int available);
    static bool IsTrayAvailable();
    // Minimising into the tray: setting 204 on and a tray to go into.
    static bool MinimizesIntoTray();

    // The Downloads and Today tabs register here while they exist (null withdraws).
    static void SetDownloadsTab(ITrayDownloadsTab* tab);
    static void SetTodayTab(ITrayTodayTab* tab);

    // Closing: the marker goes when the window really closes. With setting 220 on a close
    // that the user did not ask to end the program with only minimises, unless the window
    // hides in the tray. True when the window closed.
    bool OnClose(bool explicitExit);
    // Ends the program: the tray's "Exit Lumvio", "QUITLUMVIO", the end of the session.
    void ExitProgram();
    void OnSysCommand(unsigned command);
    void OnRestoreMainWindow(LPARAM lParam);
    // A text from a later start: the restore request, "QUITLUMVIO", or a link to open.
    void OnInstanceMessage(const QString& text);
    void OnCopyData(const QString& text);
    // Every command goes to the frame manager first, then the frame, then the application.
    bool OnCommand(int commandId);

    void HideAndResetPlacement();
    void HideIntoTray();
    void RemoveTrayIcon();
    // The tray menu with its entries checked and greyed for the moment.
    void FillTrayMenu(CLumvioMenu* menu);
    // A left click on the tray icon.
    void OnTrayLeftClick();

signals:
    // The window closed for good: the message loop ends.
    void Closed();

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    void MakeFrameless();
    void NotifyTrayIcon(bool add);
    void ShowAndActivate();
    // Deskbar mode: the frame goes out of sight, no longer minimised, and the desk bar
    // comes back in its place.
    void RestoreDeskbar();
    void UpdateWindowShape();
    void OnTrayCommand(int commandId);
    static QObject* PlaylistWindow();

    LumvioFrameManager* m_pFrameManager = nullptr;
    RavlinWnd m_FramePainter;
    int m_bFirstSize = 1;
    int m_bTrayIcon = 0;
    QRect m_rcAnimation;
    int m_bHiddenInTray = 0;
    int m_bDeskbarMinimized = 0;
    int m_bStartedInTray = 0;
    int m_bStyleChange = 0;
    QRect m_rcClient;
    int m_bHiddenForTaskbar = 0;
    int m_bTrayMenuOpen = 0;
    // Set while the window changes its own state, so that the change is not taken for
    // the desktop's.
    int m_bInSysCommand = 0;
    bool m_bDestroyed = false;
    CAppUserResourcesCtrl* m_pUserPlatform = nullptr;
    QSystemTrayIcon* m_pTrayIcon = nullptr;
    CLumvioMenu* m_pTrayMenu = nullptr;
};
