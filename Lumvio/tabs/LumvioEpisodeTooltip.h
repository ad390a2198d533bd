#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

class Focusable;
class QTimer;

// The hover card of episodes and posts: a frameless tool-tip window that its owner (a
// list, the downloads tab, the desk bar's strip) feeds with the record under the pointer
// and the pointer's screen position. It shows itself, without taking the activation,
// once the pointer has rested within a small box for the hover delay, and only while
// the pointer is still over its owner.
class LumvioEpisodeTooltip : public QWidget {
    Q_OBJECT
public:
    // Creates the card hidden, as a window of the owner that goes with it. Mode 0 starts
    // the hover delay at once.
    static LumvioEpisodeTooltip* CreateTooltip(int x, int y, int mode, QWidget* owner);

    // The record whose details the card shows; null only forgets it. Each record restarts
    // the mark-as-read delay while that is on.
    void SetItem(Focusable* record, int unused);
    // The item under the pointer and the pointer's screen position.
    void TrackItem(Focusable* item, int x, int y);
    int HideTooltip();
    int IsTooltipShown() const { return m_bShown; }
    // 1 when the point lies within 9 pixels of where the pointer came to rest.
    int IsNearAnchor(int x, int y) const;

    bool IsHoverTimerRunning() const;
    bool IsReadTimerRunning() const;
    Focusable* GetTrackedItem() const { return m_pTrackedItem; }
    Focusable* GetRecord() const { return m_pRecord; }
    QPoint GetAnchor() const { return m_ptAnchor; }

    // Set by owners after creation.
    int m_nHoverDelay = 300;
    int m_nReadDelay = 2000;
    int m_bMarkRead = 1;
    int m_bBesidePointer = 0;
    int m_bCentreVertically = 0;

    // What the card shows, filled from its record.
    QString m_sTitle;
    QString m_sDescription;
    QString m_sDateLine;
    QString m_sDuration;
    QString m_sSize;
    QString m_sSource;
    QString m_sLink;
    int m_nIcon = -1;

protected:
    LumvioEpisodeTooltip(QWidget* owner, int mode);
    void paintEvent(QPaintEvent* event) override;
    virtual void OnTimer(int id);
    // True while the pointer is over the owner window.
    virtual bool IsPointerOverOwner() const;

private:
    void ClearTexts();

    int m_bLaidOut = 0;
    int m_bShown = 0;
    QPoint m_ptPointer;
    // Far from any screen point, so that the first position counts as a move.
    QPoint m_ptAnchor { -100000, -100000 };
    Focusable* m_pTrackedItem = nullptr;
    Focusable* m_pRecord = nullptr;
    QPointer<QWidget> m_pOwner;
    QTimer* m_pHoverTimer = nullptr;
    QTimer* m_pReadTimer = nullptr;
};
