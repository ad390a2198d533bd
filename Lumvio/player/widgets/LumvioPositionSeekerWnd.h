#pragma once

#include "controls/CRavlinDib.h"
#include "controls/ControlsConstants.h"
#include "framework/IPanel.h"
#include "player/IPositionSeeker.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>

class QPainter;

// The now-playing strip of the top bar: the seek bar with the elapsed and remaining
// time, the rotating information line (player state, next item, rating stars, a new
// download, notices) and, in Full mode, the status line of the link under the mouse.
// One bar exists; GetPositionSeeker reaches it. The engine's threads only store values
// and ask for a repaint; everything else runs on the GUI thread.
class LumvioPositionSeekerWnd : public QWidget, public IPanel, public IPositionSeeker {
    Q_OBJECT
public:
    // Information-line modes.
    enum : int {
        INFO_STATE = 0,
        INFO_NEXT = 1,
        INFO_DOWNLOAD = 3,
        INFO_NOTICE = 4,
        INFO_RATE = 5,
        INFO_EMPTY = 6,
    };

    explicit LumvioPositionSeekerWnd(QWidget* parent = nullptr);
    ~LumvioPositionSeekerWnd() override;

    static LumvioPositionSeekerWnd* GetPositionSeeker() { return s_pInstance; }

    // IPositionSeeker: any thread.
    void RestartInfoRotation() override;
    void SetPosition(double percent) override;
    void SetSeekEnabled(int enabled) override;

    void SetRange(int range);
    // What the information line shows may have changed without a restart (the playlist's
    // rows, its current row, seeking switched). A resting line builds its text again and
    // slides the new one in only when it differs. Any thread.
    void InfoMayHaveChanged();
    // The line rests, with no timer running, while nothing plays and it has one text to
    // show: there is nothing to rotate.
    bool IsInfoResting() const { return m_bResting; }
    static void OnViewModeChanged(int mode);
    void SetBackground(const QList<COLORREF>& colours);
    void StepForward(int seconds);
    void StepBackward(int seconds);
    void SetStatusText(const QString& text, int showAlways);
    void SetNotice(const QString& text);
    // Rates the item that plays (the stars rate what is heard, not the selected row).
    static void RateCurrentItem(int rating);
    // Lets go of the download the information line announces.
    void ReleaseShownItem();
    // Draws the information line into the rectangle; the star rectangle is filled in when
    // asked for.
    void DrawInfoLine(QPainter& dc, const QRect& rect, bool deskbar, QRect* starRect);

    // IPanel.
    QPointer<QObject> GetCWnd() override { return this; }
    LRESULT SendPanelMessage(unsigned message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnSendPanelMessage(unsigned message, WPARAM wParam, LPARAM lParam) override;

    // State the desk-bar strip reads and writes on the GUI thread.
    int GetInfoMode() const { return m_nInfoMode; }
    QString GetInfoText() const { return m_sInfoText; }
    int m_nHoveredStars = 0;
    bool m_bStarPressed = false;
    bool m_bThankYou = false;
    bool m_bDeskbarMoving = false;
    void StartThankYou();
    // The desk-bar strip repaints itself with the information line in Deskbar mode.
    void SetDeskbarRepaint(std::function<void()> repaint)
    {
        m_fDeskbarRepaint = std::move(repaint);
    }

    // What the tests look at.
    QString GetStatusText() const { return m_sStatusText; }
    QString GetPendingNotice() const { return m_sPendingNotice; }
    double GetPosition() const { return m_dPosition.load(); }
    double GetPreview() const { return m_dPreview; }
    int IsSeekEnabled() const { return m_bSeekEnabled.load(); }
    QRect GetBarRect() const { return m_rcBar; }
    QRect GetStarRect() const { return m_rcStars; }
    // Chooses the next mode and builds its text at once, as the rotation does.
    void RotateNow();
    // The text of a mode now.
    QString BuildText(int mode);
    // Timer periods, shortened by tests.
    static void SetTimerScale(double scale);
    // The remaining-time and elapsed texts as drawn.
    QString ElapsedText() const;
    QString RemainingText() const;
    bool IsPositionStale() const { return m_bPositionStale.load() != 0; }
    // A timer of the information line's rotation runs.
    bool IsRotating() const
    {
        return m_tSlideOut.isActive() || m_tSlideIn.isActive() || m_tDisplay.isActive()
            || m_tRebuild.isActive() || m_tStarWait.isActive() || m_tDeskbarWait.isActive();
    }

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void Layout();
    int ChooseNextMode();
    void SetInfoText(const QString& text);
    static QString PrepareText(const QString& text);
    void StartTimer(QTimer& timer, int ms);
    void OnSlideOut();
    void OnSlideIn();
    void OnDisplayEnded();
    void OnStarWait();
    // Nothing plays, loads or waits to be announced, and the line shows the player's
    // state: the rotation would show the same text again.
    bool HasOneLineOnly();
    void SeekToPreview();
    QRect ThumbRect() const;
    QRect SeekArea() const;
    int CurrentDuration() const;
    void DrawStars(QPainter& dc, const QRect& stars, int offset);
    // The track under the played part, light while seeking is off.
    void DrawTrack(QPainter& dc) const;
    void RepaintInfo();

    static inline LumvioPositionSeekerWnd* s_pInstance = nullptr;
    static inline double s_dTimerScale = 1.0;

    QRect m_rcBar, m_rcInfo, m_rcStars, m_rcStatus;
    double m_dScale = 5.0;
    double m_dRange = 500.0;
    double m_dPixelsPerUnit = 0.0;
    std::atomic<double> m_dPosition { 0.0 };
    double m_dPreview = 0.0;
    std::atomic<int> m_bSeekEnabled { 0 };
    // Set when seeking is switched on or off, cleared by the next position: no thumb and
    // no played part are drawn meanwhile.
    std::atomic<int> m_bPositionStale { 0 };
    bool m_bDragging = false;
    bool m_bThumbHot = false;
    bool m_bCompact = false;
    bool m_bNoTimePreview = false;
    QPoint m_ptLast;

    int m_nInfoMode = INFO_STATE;
    QString m_sInfoText;
    int m_nOffset = 0;
    bool m_bRefresh = false;
    bool m_bResting = false;
    QString m_sPendingNotice;
    QString m_sShownNotice;
    Focusable* m_pAnnounced = nullptr; // reserved while announced
    QString m_sStatusText;
    QString m_sLastStatusSource;
    std::function<void()> m_fDeskbarRepaint;
    QList<COLORREF> m_aBackground;
    CRavlinDib m_dibStars;

    QTimer m_tRest; // 100
    QTimer m_tSlideOut; // 200
    QTimer m_tSlideIn; // 201
    QTimer m_tDisplay; // 202
    QTimer m_tRebuild; // 203
    QTimer m_tStarWait; // 204
    QTimer m_tThankYou; // 205
    QTimer m_tDeskbarWait; // 206
};
