#pragma once

#include "controls/CRavlinDib.h"
#include "controls/ControlsConstants.h"
#include "controls/RavlinWnd.h"
#include "platform/Locks.h"
#include "shell/CWndEdgeResizer.h"

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <array>
#include <atomic>

class CImageButton;
class QTimer;

// What the notifier asks of the Today tab it shows: the tab window, and its list's
// resets. Whoever provides the tab hands it over with SetContent.
class INotifierContent {
public:
    virtual ~INotifierContent() = default;
    virtual QWidget* GetContentWidget() = 0;
    // The first group expanded, the list scrolled to the top and repainted.
    virtual void ResetListToTop() = 0;
    // The list's scroll position back to 0, without repainting.
    virtual void ResetScrollPosition() = 0;
    // Clears the tab's panel (ClearPanel with 1, 0).
    virtual void ClearContent() = 0;
};

// The popup notifier: a frameless window above the others that slides up from the
// bottom-right corner of the work area while the main window is out of sight, shows the
// Today tab, stays while the pointer rests on it and slides away again. It never takes
// the keyboard. Its buttons restore the main window into a view mode, open the main menu
// or close it. ShowNotifier may be called on any thread; everything else runs on the GUI
// thread.
class CPopupNotifierWnd : public QWidget {
    Q_OBJECT
public:
    // States.
    enum : int {
        STATE_HALTED = 0,
        STATE_IDLE = 10,
        STATE_SLIDING_UP = 20,
        STATE_SHOWN = 30,
        STATE_SLIDING_DOWN = 40
    };
    // Buttons.
    enum : int {
        IDC_NOTIFIER_PIN = 19100,
        IDC_NOTIFIER_CLOSE = 19101,
        IDC_NOTIFIER_MAIN_MENU = 19102,
        IDC_NOTIFIER_TOP = 19103,
        IDC_NOTIFIER_DESKBAR = 19106,
        IDC_NOTIFIER_PLAYER = 19107,
        IDC_NOTIFIER_COLUMN = 19108,
        IDC_NOTIFIER_FULL = 19109,
    };
    static constexpr int MinimumWidth = 200;
    static constexpr int MinimumHeight = 250;
    // The least width and height a show takes from the settings.
    static constexpr int ShowMinimumWidth = 190;
    static constexpr int ShowMinimumHeight = 200;
    static constexpr int CaptionHeight = 47;

    explicit CPopupNotifierWnd(QWidget* parent = nullptr);
    ~CPopupNotifierWnd() override;
    CPopupNotifierWnd(const CPopupNotifierWnd&) = delete;
    CPopupNotifierWnd& operator=(const CPopupNotifierWnd&) = delete;

    // The notifier while one exists, else null.
    static CPopupNotifierWnd* GetNotifier() { return s_pNotifier; }
    // Tests: a factor on the timers' periods.
    static void SetTimerScale(double scale);

    // The Today tab to show (null: none, the panel area stays empty). Not owned.
    void SetContent(INotifierContent* content);
    INotifierContent* GetContent() const { return m_pContent; }

    // 1 when new items may bring the notifier up: the main window minimised or in the
    // Player or Deskbar mode, the notifier enabled and not suppressed.
    int CanShowNotifier() const;
    // Slides the notifier up (when allowed, or forced) or brings it to the front when it
    // is up already. Any thread: the work is posted to the window.
    void ShowNotifier(int force);
    int IsShowing() const;
    // Hides it, stores its size and gives the Today tab back.
    void CloseNotifier();
    // Stops its timer and makes it idle; it is neither shown nor hidden.
    void ResetNotifier();
    // The main window is being dragged: the notifier stays where it is.
    void HaltNotifier();

    virtual int IsHeld() const { return m_bHeld; }
    virtual void Hold() { m_bHeld = 1; }
    virtual void ReleaseHold() { m_bHeld = 0; }

    void SetSuppressed(int suppressed) { m_bSuppressed = suppressed; }
    int IsSuppressed() const { return m_bSuppressed; }

    // For the painting and the tests.
    int GetState() const { return m_nState; }
    int GetRunningTimer() const { return m_nRunningTimer; }
    int GetTickCounter() const { return m_nTickCounter; }
    QRect GetPanelRect() const { return m_rcPanel; }
    CImageButton* GetButton(int id) const;
    const std::array<COLORREF, 51>& GetCaptionColours() const { return m_crCaption; }

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

    // Plays the notifier's sound; tests record it.
    virtual void PlayNotifierSound(const QString& path);
    // Where the pointer is, in screen coordinates.
    virtual QPoint PointerPosition() const;

private:
    void OnCreate();
    void CreateButtons();
    void LayoutButtons();
    void DoShowNotifier(int force);
    void HostContent();
    void ReadSize();
    void PlaceWindow();
    void StartTimer(int id);
    void StopTimer();
    void OnTimer();
    void OnSlideUpTimer();
    void OnShownTimer();
    void OnSlideDownTimer();
    void OnButton(int id);
    void RestoreMainWindow(int mode);
    void BringToFront();

    static inline std::atomic<CPopupNotifierWnd*> s_pNotifier { nullptr };

    RavlinWnd m_RegionBuilder;
    CWndEdgeResizer m_EdgeResizer;
    QRect m_rcClient;
    QRect m_rcPanel;
    INotifierContent* m_pContent = nullptr;
    QPointer<QWidget> m_pHosted;
    std::array<COLORREF, 51> m_crCaption {};
    CRavlinDib m_dibPicture;
    QList<QPixmap> m_ilButtons;
    QList<CImageButton*> m_aButtons;
    // Guards the start of a show.
    RecursiveLock m_csLock;
    QTimer* m_pTimer = nullptr;
    int m_nRunningTimer = 0;
    std::atomic<int> m_nState { STATE_IDLE };
    int m_nX = 0;
    int m_nCurrentY = 0;
    int m_nBottomY = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nStep = 10;
    int m_nSlideUpPeriod = 30;
    int m_nShownPeriod = 50;
    int m_nSlideDownPeriod = 1;
    int m_nShownTicks = 100;
    int m_nTickCounter = 0;
    int m_bHeld = 0;
    std::atomic<int> m_bSuppressed { 0 };
    int m_bResizing = 0;
};
