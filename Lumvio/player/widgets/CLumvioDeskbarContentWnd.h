#pragma once

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <functional>

class CPopupVolumeAdjustmentWnd;
class Focusable;
class LumvioEpisodeTooltip;

// The now-playing strip of the desk bar: an icon, the position bar's information line
// with its stars, the elapsed or remaining time, a thin seek line and the volume icon.
// The desk-bar window hosts it and sizes it; one strip exists and GetDeskbarContent
// reaches it. GUI thread only.
class CLumvioDeskbarContentWnd : public QWidget {
    Q_OBJECT
public:
    explicit CLumvioDeskbarContentWnd(QWidget* parent = nullptr);
    ~CLumvioDeskbarContentWnd() override;

    static CLumvioDeskbarContentWnd* GetDeskbarContent() { return s_pInstance; }

    void SetPlayingFocusable(Focusable* entry, int status);
    void SetPlayPosition(int seconds, int minutes);
    // Restarts one of the strip's timers as a change would: 101 lays the strip out again
    // 100 ms later (the desk bar skips a track before the player tells the strip).
    void SwitchStripTimer(int timer);
    bool IsStripTimerActive(int timer) const;
    // How the host moves the desk bar while the user drags the strip; without one the
    // strip's own window moves.
    void SetMoveHandler(std::function<void(QPoint delta)> move) { m_fMove = std::move(move); }

    Focusable* GetShownEntry() const { return m_pShown; }
    QString GetTimeText() const;
    double GetPosition() const { return m_dPosition; }
    bool IsShowingRemaining() const { return m_bShowRemaining; }
    QRect GetTimeRect() const { return m_rcTime; }
    QRect GetSeekRect() const { return m_rcSeek; }
    QRect GetVolumeRect() const { return m_rcVolume; }
    QRect GetInfoRect() const { return m_rcInfo; }
    QRect GetStarRect() const { return m_rcStars; }
    QRect GetSeekMarkerRect() const;
    bool IsMoving() const { return m_bMoving; }
    CPopupVolumeAdjustmentWnd* GetPopup() const;
    LumvioEpisodeTooltip* GetTooltip() const;
    static void SetTimerScale(double scale);

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void LayoutStrip();
    void MeasureTimeText();
    void RecomputePosition();
    void HidePopupIfOutside();
    // The episode tooltip follows the pointer over the information line.
    void TrackEpisodeTooltip(QPoint point, QPoint global);
    void HideTooltip();
    void Start(QTimer& timer, int ms);

    static inline CLumvioDeskbarContentWnd* s_pInstance = nullptr;
    static inline double s_dTimerScale = 1.0;

    Focusable* m_pShown = nullptr; // reserved while shown
    // The card of the shown entry's episode, made at the first hover.
    QPointer<LumvioEpisodeTooltip> m_pTooltip;
    int m_nStatus = 0;
    int m_nDuration = 0;
    int m_nHours = 0;
    int m_nMinutes = 0;
    int m_nSeconds = 0;
    double m_dPosition = 0;
    double m_dDragPosition = 0;
    bool m_bSeeking = false;
    QPoint m_ptLast;
    bool m_bShowRemaining = true;
    bool m_bTimePressed = false;
    bool m_bVolumeHot = false;
    bool m_bMoving = false;
    bool m_bMenuOpen = false;
    QSize m_szTime;
    QList<QColor> m_aBackground;
    QRect m_rcIcon, m_rcVolume, m_rcTime, m_rcSeek, m_rcInfo, m_rcStars;
    QTimer m_tRefresh; // 101
    QTimer m_tHover; // 110
    QTimer m_tSeekRest; // 2000
    QPointer<CPopupVolumeAdjustmentWnd> m_pPopup;
    std::function<void(QPoint)> m_fMove;
};
