#pragma once

#include "controls/CRavlinDib.h"
#include "controls/ControlsConstants.h"
#include "controls/LumBarButtonSytle.h"
#include "controls/RavlinWnd.h"
#include "platform/WinMessages.h"
#include "shell/CLinkDropTarget.h"

#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <array>
#include <memory>

class CImageButton;
class CLumBarButton;
class CLumvioDeskbarContentWnd;
class Focusable;
class PlayerEngine;
class QHelpEvent;

// The slim bar of Deskbar mode: a frameless window above the others, 26 pixels high, that
// the user moves anywhere and widens or narrows from its right grip. It carries close,
// minimise and main-menu buttons, the four transport buttons, the player's now-playing
// strip and the four view-mode buttons, and takes dropped links and files like the main
// window. The frame manager creates it hidden, hands it the player engine and shows,
// places and hides it as the view mode changes. GUI thread only.
class CLumvioDeskbarWnd : public QWidget, public ILinkDropOwner {
    Q_OBJECT
public:
    // Child controls by id.
    enum : int {
        IDW_DESKBAR_STRIP = 1000,
        IDC_DESKBAR_PLAY = 19000,
        IDC_DESKBAR_STOP = 19001,
        IDC_DESKBAR_PREVIOUS = 19002,
        IDC_DESKBAR_NEXT = 19003,
        IDC_DESKBAR_CLOSE = 19100,
        IDC_DESKBAR_MINIMIZE = 19101,
        IDC_DESKBAR_MODE_DESKBAR = 19106,
        IDC_DESKBAR_MODE_PLAYER = 19107,
        IDC_DESKBAR_MODE_COLUMN = 19108,
        IDC_DESKBAR_MODE_FULL = 19109,
        IDC_DESKBAR_MENU = 19110,
    };
    // Messages the bar posts to itself so that the player is called after the button's
    // own click handling has finished.
    enum : unsigned {
        WM_DESKBAR_PLAY_PAUSE = 19005,
        WM_DESKBAR_STOP = 19006,
        WM_DESKBAR_NEXT = 19007,
        WM_DESKBAR_PREVIOUS = 19008,
    };
    static constexpr int BarHeight = 26;
    static constexpr int MinimumWidth = 245;
    // Narrower than this, the bar has no room for the now-playing strip.
    static constexpr int StripMinimumWidth = MinimumWidth + 50;
    // A released move this close to the top or left edge of the work area sticks to it.
    static constexpr int SnapDistance = 7;
    static constexpr int TransportPeriod = 200;

    explicit CLumvioDeskbarWnd(QWidget* parent = nullptr);
    ~CLumvioDeskbarWnd() override;
    CLumvioDeskbarWnd(const CLumvioDeskbarWnd&) = delete;
    CLumvioDeskbarWnd& operator=(const CLumvioDeskbarWnd&) = delete;

    // The desk bar while one exists, else null.
    static CLumvioDeskbarWnd* GetDeskbar() { return s_pDeskbar; }

    // The player the transport buttons show and drive (until one is set, the running
    // one); without an engine, or once it has ended, they do nothing.
    void SetPlayerEngine(PlayerEngine* engine) { m_pEngine = engine; }
    PlayerEngine* GetPlayerEngine() const;

    // Passed on to the now-playing strip.
    void SetNowPlaying(Focusable* record, int state);
    void SetPlayPosition(int seconds, int length);

    // Before the view mode changes: a shown desk bar goes, and the popup volume slider
    // closes unless the pointer is on it.
    static void OnViewModeChanged(int mode, int force);

    // Moves the bar by the distance of the client point from where the move started,
    // never above the top of the work area under the pointer.
    void DragMoveWindow(int x, int y);

    // ILinkDropOwner: a link is posted to the bar and opened as on the main window; files
    // go to the frame manager's dropped-files handling.
    void PostDroppedLink(const QString& text) override;
    void OnDropFiles(const QStringList& paths, bool ctrl) override;

    // The transport buttons for the player's state; the timer calls it every 200 ms
    // while the bar is shown (a hidden bar's buttons are brought up to date as it shows).
    void UpdateTransportButtons();
    bool IsTransportWatched() const { return m_tTransport.isActive(); }

    // For the tests and the painting: the layout of the last resize.
    QWidget* GetControl(int id) const;
    CLumvioDeskbarContentWnd* GetStrip() const;
    QRect GetCentreRect() const { return m_rcCentre; }
    QRect GetLeftGripRect() const { return m_rcLeftGrip; }
    QRect GetRightGripRect() const { return m_rcRightGrip; }
    QRect GetStripRect() const { return m_rcStrip; }
    const std::array<COLORREF, BarHeight>& GetBarColours() const { return m_crBar; }
    const std::array<COLORREF, BarHeight>& GetCentreColours() const { return m_crCentre; }
    CLinkDropTarget* GetLinkDropTarget() const { return m_pDropTarget; }
    bool IsMoving() const { return m_bMoving; }
    bool IsResizing() const { return m_bResizing; }
    // The tool tip of a child control by its id; empty for none.
    static QString GetToolTipText(int id);

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void OnCreate();
    void ReadBackgroundColours();
    void CreateButtons();
    CImageButton* CreateImageButton(int id, int normal, int hot);
    CLumBarButton* CreateBarButton(int id, int normal, int disabled);
    void Layout(int w, int h);
    void OnMessage(unsigned message, WPARAM wParam);
    void OnCommand(int id);
    void OnPlayPause();
    void OnStop();
    void OnNext();
    void OnPrevious();
    void ShowMainMenu();
    bool OnToolTip(QHelpEvent* e);
    // Moves the bar by the offset, its top kept inside the work area under the pointer.
    void MoveBy(QPoint offset, QPoint pointer);
    // Where the bar goes after a move: the top and left edges stick to the work area.
    void SnapToWorkArea(QPoint pointer);
    static void HidePopupVolumeSlider();
    static bool IsWayland();

    static inline CLumvioDeskbarWnd* s_pDeskbar = nullptr;

    RavlinWnd m_RegionBuilder;
    CLinkDropTarget* m_pDropTarget = nullptr;
    CRavlinDib m_dibEndCaps;
    std::array<COLORREF, BarHeight> m_crBar {};
    std::array<COLORREF, BarHeight> m_crCentre {};
    QList<QPixmap> m_ilSmall;
    QList<QPixmap> m_ilTransport;
    QPointer<CLumvioDeskbarContentWnd> m_pStrip;
    QRect m_rcStrip;
    PlayerEngine* m_pEngine = nullptr;
    std::unique_ptr<LumBarButtonSytle> m_pStyle;

    CImageButton* m_pCloseButton = nullptr;
    CImageButton* m_pMinimizeButton = nullptr;
    CImageButton* m_pMenuButton = nullptr;
    CLumBarButton* m_pPlayButton = nullptr;
    CLumBarButton* m_pStopButton = nullptr;
    CLumBarButton* m_pPreviousButton = nullptr;
    CLumBarButton* m_pNextButton = nullptr;
    std::array<CImageButton*, 4> m_aModeButtons {};

    QRect m_rcCentre;
    QRect m_rcLeftGrip;
    QRect m_rcRightGrip;
    QList<COLORREF> m_aLeftButtonBackground;

    bool m_bMoving = false;
    bool m_bResizing = false;
    // A move: the press point in client coordinates; a resize: the last pointer position
    // in screen coordinates.
    QPoint m_ptDragStart;
    QTimer m_tTransport; // 100
};
