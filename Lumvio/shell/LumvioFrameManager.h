#pragma once

#include "controls/CRavlinDib.h"
#include "controls/ControlsConstants.h"
#include "framework/IPanel.h"
#include "framework/ResourceController.h"
#include "shell/CLinkDropTarget.h"
#include "shell/CWndEdgeResizer.h"
#include "tabs/ITabSwitcherHost.h"

#include <QByteArray>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class CImageButton;
class CKeyboardShortcutManager;
class KeyboardShortcutHook;
class CPopupNotifierWnd;
class CLumvioMenu;
class Focusable;
class QHelpEvent;
class CLumvioTabSwitcher;
class QTimer;

// A window's placement as the "WindowPositions" values keep it: 44 bytes, eleven
// little-endian 32-bit numbers (length, flags, show command, minimised and maximised
// positions, normal rectangle as left, top, right, bottom).
struct WindowPlacement {
    static constexpr int Size = 44;
    int m_nLength = Size;
    int m_nFlags = 0;
    int m_nShowCmd = 0;
    QPoint m_ptMinPosition;
    QPoint m_ptMaxPosition;
    // The normal rectangle as a geometry (its right and bottom edges are exclusive).
    QRect m_rcNormalPosition;

    QByteArray ToBytes() const;
    // None unless exactly 44 bytes are given.
    static std::optional<WindowPlacement> FromBytes(const QByteArray& bytes);
};

// A screen of the desktop: its whole rectangle and its work area.
struct ScreenArea {
    QRect m_rcScreen;
    QRect m_rcWork;
};

// The main window's only child: it draws the caption band with the tab strip and the
// caption buttons, the bottom band with the transport buttons and the two bars, hosts the
// tab switcher, switches the view modes and keeps each mode's window placement. It is
// also a panel (53) and a controller (21) answering the frame's GUI commands. The frame
// and the application reach it through the calls below; the player reaches the one
// instance to show its transport buttons' state. GUI thread only, except where a call
// says otherwise.
class LumvioFrameManager : public QWidget,
                           public IPanel,
                           public ResourceController,
                           public ITabSwitcherHost,
                           public ILinkDropOwner {
    Q_OBJECT
public:
    explicit LumvioFrameManager(QWidget* parent = nullptr);
    ~LumvioFrameManager() override;
    LumvioFrameManager(const LumvioFrameManager&) = delete;
    LumvioFrameManager& operator=(const LumvioFrameManager&) = delete;

    // The frame manager while one exists, else null.
    static LumvioFrameManager* GetFrameManager() { return s_pFrameManager; }

    // Shows the transport buttons for a player state: -1 opening, 0 stopped, 1 paused,
    // 2 playing; -2 shows the last state again. Nothing happens without a frame manager.
    static void SetPlayerButtonsState(int state)
    {
        if (LumvioFrameManager* frameManager = s_pFrameManager)
            frameManager->ShowPlayerButtons(state);
    }
    int GetPlayerButtonsState() const { return m_nButtonsState; }

    // The view mode: 0 Full, 1 Column, 2 Player, 3 Deskbar, 4 video theatre.
    int GetViewMode() const override { return m_nViewMode; }
    // The frame manager's view mode, -1 while there is none.
    static int GetCurrentViewMode();
    // Switches to the mode and places and shows the main window for it: at the mode's
    // stored placement, else its default one, unless the placement is to be kept. force
    // applies the current mode again and stores nothing of the old one.
    static void SwitchViewMode(int mode, int force, int keepPlacement);
    // Selects a Full-mode tab that is not the current one; 1 when it did.
    static int SelectTab(int tab);
    int GetCurrentTab() const;
    // The tab that Full mode shows when it returns.
    int GetFullModeTab() const { return m_nFullModeTab; }
    // In Full mode, the next tab of the cycle Home, Player, Subscriptions, Downloads.
    void ShowNextTab();

    // The name a mode's placement is stored under ("FullMode", ...); empty for the theatre.
    static QString PlacementName(int mode);
    // The current mode's name.
    static QString GetViewModeName();
    // Stores the current mode's placement (the desk bar's in Deskbar mode) and the mode.
    static void SaveWindowPlacement();
    // The stored placement of a mode, when there is one.
    static std::optional<WindowPlacement> GetSavedPlacement(int mode);
    // The default placement of modes 0-2 on the primary screen; none for the rest.
    static std::optional<WindowPlacement> GetDefaultPlacement(int mode);
    // The same on a screen of that size.
    static std::optional<WindowPlacement> GetDefaultPlacement(int mode, const QSize& screen);
    // Maximises the main frame over the work area of its screen, or restores it.
    void ToggleMaximize();
    int IsMaximized() const { return m_bMaximized; }
    int IsAlwaysOnTop() const { return m_bAlwaysOnTop; }

    // The desktop's screens, the primary first; tests may set their own (empty: the real).
    static QList<ScreenArea> GetScreens();
    static void SetScreensForTesting(const QList<ScreenArea>& screens);
    // The screen holding most of the rectangle, else the nearest one.
    static ScreenArea ScreenOf(const QRect& rect);
    // The rectangle moved onto the nearest screen when it lies on none.
    static QRect OntoScreen(const QRect& rect);

    // The desk bar's window.
    static void GetDeskbarRect(QRect* out);
    QRect GetDeskbarRect() const;
    static void ShowDeskbar();
    static void HideDeskbar();
    bool IsDeskbarShown() const;
    QWidget* GetDeskbarWnd() const { return m_pDeskbar; }
    CPopupNotifierWnd* GetPopupNotifier() const;

    // The information line of the position bar.
    // showAlways 0 hides texts the status line does not know (hovered links of the views).
    static void SetStatusText(const QString& text, int showAlways = 1);
    QString GetStatusText() const { return m_sStatusText; }

    // The theatre's hiding of the controls; 0 without a frame manager.
    static int GetControlsHidden();
    static void SetControlsHidden(int hide);

    // ITabSwitcherHost.
    void ShowControls() override;
    void HideControls() override;
    int AreControlsHidden() const override { return m_bHideControls; }
    QRect GetTabHeaderRect() const override { return m_rcTabs; }

    // Brings the panels up to date after a restore.
    void UpdatePanel() override;
    // Lets go of what the window holds before it goes (hot keys, playback, the Downloads
    // tab's panel).
    void ClearPanel(int full, int deregister) override;
    void ProcessPVNM(PANELVIEWMESSAGE*) override { }
    bool IsPanelCleared() const { return m_bPanelCleared; }
    QPointer<QObject> GetCWnd() override { return this; }

    void CloseResourceCtrl() override;

    // Offered every command of the main window first; true when it took the command.
    virtual bool OnCmdMsg(int commandId);

    // The keyboard shortcuts and hot keys.
    CKeyboardShortcutManager* GetShortcutManager() const { return m_pShortcuts.get(); }

    // Layout, for the painting and the tests: the rectangles of the last size.
    QRect GetTabAreaRect() const { return m_rcTabArea; }
    QRect GetGripRect() const { return m_rcGrip; }
    // A Full-mode tab's rectangle by tab index (0, 1, 2, 4), or the Column tab's (5).
    QRect GetTabRect(int tab) const;
    // The order of the Full-mode tabs, left to right: 0 Home, 1 Player, 2 Subscriptions,
    // 3 Downloads.
    std::array<int, 4> GetTabOrder() const { return m_aTabOrder; }
    CImageButton* GetButton(int id) const;
    QWidget* GetPositionBar() const { return m_pPositionBar; }
    QWidget* GetVolumeBar() const { return m_pVolumeBar; }
    CLumvioTabSwitcher* GetTabSwitcher() const { return m_pTabSwitcher; }
    // The background rows each bottom-band control was last given.
    const QList<COLORREF>& GetPositionBarBackground() const { return m_aPositionBackground; }
    const QList<COLORREF>& GetVolumeBarBackground() const { return m_aVolumeBackground; }
    int IsMoving() const { return m_bMoving; }
    int IsResizing() const { return m_bResizing; }
    int GetDraggedTab() const { return m_nDraggedTab; }

    // Commands, buttons and main menu (LumvioFrameManagerCommands.cpp,
    // LumvioFrameManagerMenu.cpp).
    // The frame's GUI commands 29830-29842: 1 for those, also when the window one needs
    // is missing; 0 for every other command.
    int InterpretGUICommand(PANELVIEWMESSAGE* message, int* handled) override;
    // A click of a caption, mode or transport button, by its id.
    void OnButtonMessage(int id);
    // Builds and shows the main menu at the screen point, its right edge there when
    // right-aligned; its commands come here whoever opened it.
    void ShowMainMenu(int x, int y, int rightAligned);
    // The main menu's entries, checked and greyed for the moment.
    void FillMainMenu(CLumvioMenu* menu) const;
    void OnMainMenuCommand(int id);
    // The transport buttons for a player state, on the window's thread.
    void UpdatePlayerButtons(int state);
    // The tool tip of a child button by its id; empty for none.
    QString GetToolTipText(int id) const;
    // A skip of the transport: while the player plays or is paused (or, with whileOpening,
    // loads a playlist file or connects a stream) the next or previous item plays; else
    // only the playlist's selection moves. Nothing without a player.
    static void SkipTrack(bool next, bool whileOpening);

protected:
    // The player calls from its own threads: the buttons' drawing is posted to the window.
    virtual void ShowPlayerButtons(int state);

    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

    // Creation (LumvioFrameManager.cpp).
    void OnCreate();
    void LoadSkin();
    void CreateButtons();
    CImageButton* CreateImageButton(int id, const QList<QPixmap>* images, QSize imageSize,
        int normal, int hot, int disabled, bool caption);
    void ReadTabOrder();

    // Layout (LumvioFrameManagerLayout.cpp).
    void OnSize(int cx, int cy);
    void LayoutTabStrip();
    void LayoutTransport(int cx, int cy);
    void LayoutBars(int cx, int cy);
    void SetBarBackgrounds();
    QList<COLORREF> BandRows(const QRect& control) const;
    // The colour of a row of the taller band under the player pane (Column mode, and
    // Player mode without the video area).
    COLORREF PaneBandRow(int row) const;
    static void MoveChild(QWidget* child, const QRect& rect);
    // The four transport buttons and the two bars, each with its laid-out rectangle.
    QList<std::pair<QWidget*, QRect>> TransportControls() const;
    bool IsVideoAreaShown() const;

    // View modes (LumvioFrameManagerModes.cpp).
    void DoSwitchViewMode(int mode, int force, int keepPlacement);
    void DoSaveWindowPlacement();
    void ApplyPlacement(const WindowPlacement& placement);
    void ShowDeskbarPlacement(WindowPlacement placement);
    void SetModeButtonImages(int oldMode, int newMode);
    void SetMaximizeButtonImages();
    void ApplyTopMost(int mode);
    ScreenArea FrameScreen() const;
    // The work area of the frame's screen, one pixel shorter when it is the whole screen
    // high, so the desktop still sees a window that is not full-screen.
    static QRect MaximizedRect(const ScreenArea& screen);
    static QRect DeskbarDefault();
    static QRect NormalizeDeskbar(QRect rect);

    // Painting and the pointer (LumvioFrameManagerPaint.cpp).
    void PaintBands(QPainter& dc);
    void PaintCorners(QPainter& dc);
    void PaintTabs(QPainter& dc);
    void PaintTab(QPainter& dc, int tab, bool leftmost);
    void PaintGrip(QPainter& dc);
    // The tab index under a point, tested Home, Player, Subscriptions, Downloads; -1 none.
    int TabAtPoint(const QPoint& point) const;
    void StoreTabOrder();

    // Commands, buttons and main menu.
    bool OnToolTip(QHelpEvent* e);
    void OpenTreeNode(Focusable* record);
    // Full mode with the Home tab in front, showing the page request as a new page.
    void ShowHomePage(const PANELVIEWMESSAGE& request);
    void OpenLink(const QString& link);
    static void EnableButton(CImageButton* button, bool enable);
    // The play button's pictures for the stored state, in the size of the view mode.
    void ShowPlayImages();
    void SetFrameTopMost(bool topMost);

private:
    static inline std::atomic<LumvioFrameManager*> s_pFrameManager { nullptr };
    std::atomic<int> m_nButtonsState { 0 };

protected:
    QWidget* m_pMainFrame = nullptr;
    CLumvioTabSwitcher* m_pTabSwitcher = nullptr;
    // The keyboard shortcuts, and the application event filter that feeds them every
    // key press while the window exists.
    std::unique_ptr<CKeyboardShortcutManager> m_pShortcuts;
    std::unique_ptr<KeyboardShortcutHook> m_pKeyboardHook;
    // Resizes the main frame from the grip; its edge zones stay empty here.
    CWndEdgeResizer m_EdgeResizer;

    // Caption, mode and transport buttons (children, deleted with the window).
    CImageButton* m_pCloseButton = nullptr;
    CImageButton* m_pMinimizeButton = nullptr;
    CImageButton* m_pMainMenuButton = nullptr;
    CImageButton* m_pMaximizeButton = nullptr;
    CImageButton* m_pDeskbarButton = nullptr;
    CImageButton* m_pPlayerButton = nullptr;
    CImageButton* m_pColumnButton = nullptr;
    CImageButton* m_pFullButton = nullptr;
    CImageButton* m_pPlayButton = nullptr;
    CImageButton* m_pStopButton = nullptr;
    CImageButton* m_pNextButton = nullptr;
    CImageButton* m_pPreviousButton = nullptr;
    // The position bar (1000) and the volume bar (1001) of the bottom band.
    QPointer<QWidget> m_pPositionBar;
    QPointer<QWidget> m_pVolumeBar;
    // Top-level windows: the desk bar of Deskbar mode and the popup notifier.
    QPointer<QWidget> m_pDeskbar;
    QPointer<CPopupNotifierWnd> m_pPopupNotifier;

    // Image lists: 16-px caption and mode buttons (5008), the grip (175), transport in
    // Full mode and the theatre (183: 31 px, 182: 40 px), in Column and Player mode
    // (188: 28 px, 187: 35 px).
    QList<QPixmap> m_ilButtons;
    QList<QPixmap> m_ilGrip;
    QList<QPixmap> m_ilTransport31;
    QList<QPixmap> m_ilPlay40;
    QList<QPixmap> m_ilTransport28;
    QList<QPixmap> m_ilPlay35;
    // Skin pictures: frame corners and the Column tab (174), selected-tab edges (176),
    // unselected and selected tab labels (177, 178).
    CRavlinDib m_dibCorners;
    CRavlinDib m_dibTabEdges;
    CRavlinDib m_dibLabels;
    CRavlinDib m_dibSelectedLabels;
    // Band colours: top (51), bottom (51), video (44), and a 51-row gradient per tab index.
    std::array<COLORREF, 51> m_crTopBand {};
    std::array<COLORREF, 51> m_crBottomBand {};
    std::array<COLORREF, 44> m_crVideoBand {};
    std::array<std::array<COLORREF, 51>, 6> m_crTabGradients {};
    COLORREF m_crCaption = 0x6D5D51;

    int m_nViewMode = 0;
    int m_nFullModeTab = 0;
    std::array<int, 4> m_aTabOrder { 0, 1, 2, 3 };
    int m_nDraggedTab = -1;
    int m_bAlwaysOnTop = 0;
    int m_bMaximized = 0;
    int m_bWasMaximized = 0;
    int m_bMoving = 0;
    int m_bResizing = 0;
    int m_bHideControls = 0;
    int m_bTheatreHiding = 0;
    int m_bVideoPanelVisible = 0;
    int m_bPanelCleared = false;
    QPoint m_ptLastMove;
    QString m_sStatusText;

    QRect m_rcClient;
    QRect m_rcTabArea;
    QRect m_rcGrip;
    QRect m_rcTabs;
    std::array<QRect, 5> m_rcFullTabs {};
    QRect m_rcColumnTab;
    QRect m_rcClose;
    QRect m_rcMinimize;
    QRect m_rcMainMenu;
    QRect m_rcMaximize;
    QRect m_rcDeskbarMode;
    QRect m_rcPlayerMode;
    QRect m_rcColumnMode;
    QRect m_rcFullMode;
    QRect m_rcPlay;
    QRect m_rcStop;
    QRect m_rcNext;
    QRect m_rcPrevious;
    QRect m_rcPositionBar;
    QRect m_rcVolumeBar;
    QList<COLORREF> m_aPositionBackground;
    QList<COLORREF> m_aVolumeBackground;
    QList<COLORREF> m_aPlayBackground;
    QList<COLORREF> m_aStopBackground;

    // Dropped files and links (LumvioFrameManagerDrops.cpp).
public:
    // What dropped text is, as the drop target and OpenDroppedLink see it.
    enum DroppedLinkKind : int {
        // Refused: the no-drop cursor, nothing happens.
        DROPPED_NOTHING = 0,
        // "podcast://", "pcast://" or a page of the maker's service: command 29141.
        DROPPED_FOLLOW_LINK,
        // One line, an http or https address with a host, of a playable type.
        DROPPED_MEDIA_ADDRESS,
        // An absolute path or "file:" address of a regular, playable file.
        DROPPED_MEDIA_FILE,
    };
    // The kind of the text; for a media file, its path.
    static int ClassifyDroppedLink(const QString& text, QString* localPath = nullptr);
    // 1 when the address (its query cut off, compared lower-cased) names a playable type.
    static int IsMediaFileUrl(const QString& address);
    // Opens dropped text: 29141, the media dialog and its commands, or the file road; 1
    // when the text was taken.
    static int OpenDroppedLink(const QString& text);
    // Plays (29901) or, with ctrl, queues (29902) the regular files that are not images;
    // in Full mode the Player tab comes to the front. The number of entries sent.
    static int DropFiles(const QStringList& paths, bool ctrl);
    // Posts WM_DROPPED_LINK with the text (29141's record) to a window that opens it with
    // OpenDroppedLink once the drop has returned.
    static void PostDroppedLinkTo(QObject* window, const QString& text);
    // ILinkDropOwner.
    void PostDroppedLink(const QString& text) override;
    void OnDropFiles(const QStringList& paths, bool ctrl) override;
    CLinkDropTarget* GetLinkDropTarget() const { return m_pLinkDropTarget; }

protected:
    CLinkDropTarget* m_pLinkDropTarget = nullptr;

    // Timers, status line and free-space watchdog (LumvioFrameManagerTimers.cpp).
public:
    // Tests: a factor on the frame timers' periods, and what stands in for pausing all
    // downloads (null: the download controller's).
    static void SetTimerScale(double scale);
    static void SetDownloadPauserForTesting(std::function<void()> pauser);
    // The data folder's mount: at DataSpaceMinimumMB or less every activity freezes,
    // downloads pause and the user is told; with space again the freeze ends.
    void CheckDataDriveSpace();

protected:
    // Made at creation. The status line's pair and the free-space watchdog run from a
    // change of the background work (and once at creation) until that work is done; the
    // settings save runs with the window.
    void StartFrameTimers();
    void OnBackgroundWork();
    // The feed checks and the remote-media checks shown in turn on the status line.
    void OnFeedCheckTimer();
    void OnRemoteMediaTimer();
    void OnFreeSpaceTimer();
    void CheckFreeSpace();
    void OnSaveSettingsTimer();
    // Freezes every activity, pauses the downloads and shows the warning, unless the
    // activities are frozen already.
    void FreezeForSpace(const QString& warning);

    QTimer* m_pFeedCheckTimer = nullptr;
    QTimer* m_pRemoteMediaTimer = nullptr;
    QTimer* m_pFreeSpaceTimer = nullptr;
    QTimer* m_pSaveSettingsTimer = nullptr;
    // What the status line last showed: feed checks running and queued, remote-media
    // checks.
    int m_nShownSynchsRunning = 0;
    int m_nShownSynchsQueued = 0;
    int m_nShownRemoteChecks = 0;
};
