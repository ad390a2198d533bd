#pragma once

#include "shell/CTabHeaderPainter.h"
#include "tabs/ITabSwitcherHost.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <array>

#include "player/widgets/PlayListCtrl.h"

// The main window's "Player" tab: it hosts the playlist panel, starts the player engine
// with it and ends the engine before the panel goes, paints the band above the panel for
// the view mode, and in Deskbar mode with the video panel shown moves the main window
// when the user drags it. One tab exists; GetPlayerTab reaches it.
class CLumvioPlayerTab : public QWidget, public CTabHeaderPainter, public IShownTab {
    Q_OBJECT
public:
    explicit CLumvioPlayerTab(QWidget* parent, int windowId);
    ~CLumvioPlayerTab() override;

    static CLumvioPlayerTab* GetPlayerTab() { return s_pInstance; }

    void LoadColours() override;
    void SetShownTab(int) override { }
    PlayListCtrl* GetPlayList() const { return m_pPlayList; }
    // The band's height in a view mode: 0 in Column mode, 12 in Player mode, else 19.
    static int BandHeight(int mode);
    QColor BandColour(int mode, int row) const;

public slots:
    // The theatre shows or hides its controls: the panel covers the tab while they hide.
    void UpdateVideoLayout();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void PlacePanel();

    static inline CLumvioPlayerTab* s_pInstance = nullptr;

    QPointer<PlayListCtrl> m_pPlayList;
    bool m_bEngineStarted = false;
    QRect m_rcPanel;
    bool m_bDragging = false;
    QPoint m_ptLast;
    std::array<QColor, 19> m_aFullColours {};
    std::array<QColor, 12> m_aPlayerColours {};
};
