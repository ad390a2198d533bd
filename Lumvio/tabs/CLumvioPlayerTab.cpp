/*
 * Hosts the playlist panel below a painted band and ties the player engine's life to that panel.
 * The constructor makes the panel at once but starts the engine from the event loop, and the
 * destructor ends the engine before it deletes the panel. Band height and panel place follow from
 * the frame's current view mode, which is read afresh at every resize, paint and video layout
 * change. The band's colours are sampled from the header bitmap into two tables, one for Player
 * mode and one for the rest.
 */
#include "tabs/CLumvioPlayerTab.h"

#include "database/RelationIds.h"
#include "framework/Preferences.h"
#include "player/PlayerEngine.h"
#include "player/widgets/LumvioPositionSeekerWnd.h"
#include "player/widgets/LumvioVolumeSeekerWnd.h"
#include "player/widgets/PlayListConstants.h"
#include "player/widgets/PlayListCtrl.h"
#include "resources/LumvioSkin.h"
#include "shell/LumvioFrameManager.h"
#include "tabs/CLumvioTabSwitcher.h"
#include "tabs/TabsConstants.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace {
// The two columns are x positions in the header bitmap; each band row takes its colour from the
// pixel at that x in the same row.
constexpr int FullBandColumn = 6;
constexpr int PlayerBandColumn = 11;
constexpr int ViewModeColumn = 1;
constexpr int ViewModePlayer = 2;
constexpr int ViewModeDeskbar = 3;
}

CLumvioPlayerTab::CLumvioPlayerTab(QWidget* parent, int windowId)
    : QWidget(parent)
{
    s_pInstance = this;
    setObjectName(QString::number(windowId));
    setFocusPolicy(Qt::StrongFocus);
    LoadColours();
    m_pPlayList = new PlayListCtrl(this);
    // The panel has no size until the first resizeEvent places it.
    m_pPlayList->setGeometry(0, 0, 0, 0);
    m_pPlayList->show();
    m_pPlayList->SetPlayerTab(this);
    // The engine starts once the window's messages run, after the frame has made its
    // bars; an engine already running with another panel is not this tab's to end.
    QTimer::singleShot(0, this, [this] {
        PlayerEngine* engine = PlayerEngine::Start(m_pPlayList);
        m_bEngineStarted = engine && engine->GetPlayListCtrl() == m_pPlayList;
        // The bars are handed over only to an engine that runs over this tab's panel. Either bar
        // may be absent, and the engine then goes without it.
        if (!m_bEngineStarted)
            return;
        if (LumvioPositionSeekerWnd* bar = LumvioPositionSeekerWnd::GetPositionSeeker())
            engine->SetPositionBar(bar);
        if (LumvioVolumeSeekerWnd* bar = LumvioVolumeSeekerWnd::GetVolumeSeeker())
            engine->SetVolumeBar(bar);
    });
}

CLumvioPlayerTab::~CLumvioPlayerTab()
{
    // The test keeps the pointer of another tab that has registered itself since.
    if (s_pInstance == this)
        s_pInstance = nullptr;
    // The engine's thread ends first: a late report of it must find the panel alive. The
    // engine running now is this tab's to end when it runs over this tab's panel, or when
    // this tab started it and its panel has gone; one started over another panel (after
    // this tab's had ended) is not.
    if (PlayerEngine* engine = PlayerEngine::GetEngine()) {
        const IPlayListCtrl* panel = engine->GetPlayListCtrl();
        if ((m_pPlayList && panel == m_pPlayList.data()) || (m_bEngineStarted && !panel))
            PlayerEngine::End();
    }
    // The panel may already be gone, in which case the QPointer is null. Otherwise it is emptied
    // while it is still whole, then deleted.
    if (m_pPlayList) {
        m_pPlayList->ClearPanel(1, 1);
        delete m_pPlayList.data();
    }
}

void CLumvioPlayerTab::LoadColours()
{
    CTabHeaderPainter::LoadColours();
    LoadLumvioSkin();
    const QImage skin(QStringLiteral(":/bitmaps/%1.png").arg(HeaderBitmap));
    if (skin.isNull())
        return;
    // The loop stops at the shorter of table and bitmap, so rows the bitmap lacks keep the colour
    // they had.
    for (int row = 0; row < int(m_aFullColours.size()) && row < skin.height(); ++row)
        m_aFullColours[size_t(row)] = QColor(skin.pixel(FullBandColumn, row));
    for (int row = 0; row < int(m_aPlayerColours.size()) && row < skin.height(); ++row)
        m_aPlayerColours[size_t(row)] = QColor(skin.pixel(PlayerBandColumn, row));
}

int CLumvioPlayerTab::BandHeight(int mode)
{
    // The heights 12 and 19 equal the sizes of the two colour tables. Change them together, or
    // paintEvent asks for rows that have no colour.
    if (mode == ViewModeColumn)
        return 0;
    return mode == ViewModePlayer ? 12 : 19;
}

QColor CLumvioPlayerTab::BandColour(int mode, int row) const
{
    if (mode == ViewModePlayer)
        return row >= 0 && row < int(m_aPlayerColours.size()) ? m_aPlayerColours[size_t(row)]
                                                              : QColor();
    return row >= 0 && row < int(m_aFullColours.size()) ? m_aFullColours[size_t(row)] : QColor();
}

void CLumvioPlayerTab::PlacePanel()
{
    // With a height of 300 and a 19-pixel band the panel gets y 19 and height 281; with a height
    // of 10 it gets height 0, not -9.
    const int top = BandHeight(LumvioFrameManager::GetCurrentViewMode());
    m_rcPanel = QRect(0, top, width(), std::max(0, height() - top));
    if (!m_pPlayList)
        return;
    m_pPlayList->setGeometry(LumvioFrameManager::GetControlsHidden() ? rect() : m_rcPanel);
    m_pPlayList->show();
}

void CLumvioPlayerTab::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    PlacePanel();
}

void CLumvioPlayerTab::paintEvent(QPaintEvent*)
{
    const int mode = LumvioFrameManager::GetCurrentViewMode();
    QPainter dc(this);
    const int rows = BandHeight(mode);
    for (int row = 0; row < rows; ++row)
        dc.fillRect(0, row, width(), 1, BandColour(mode, row));
}

void CLumvioPlayerTab::UpdateVideoLayout()
{
    if (!m_pPlayList)
        return;
    // The switcher may resize the tab, so it goes first. PlacePanel is still called here because
    // no resize event comes when the size stays the same.
    if (CLumvioTabSwitcher* switcher = CLumvioTabSwitcher::Instance())
        switcher->LayoutTab(TAB_PLAYER);
    PlacePanel();
    update();
}

void CLumvioPlayerTab::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton
        || !Preferences::GetCurrentPreferencesBoolValue(Setting::VideoPanelVisible)
        || LumvioFrameManager::GetCurrentViewMode() != ViewModeDeskbar) {
        QWidget::mousePressEvent(e);
        return;
    }
    m_bDragging = true;
    // Screen coordinates are needed, since the window moves under the cursor and local ones would
    // shift with it.
    m_ptLast = e->globalPosition().toPoint();
}

void CLumvioPlayerTab::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_bDragging)
        return;
    const QPoint global = e->globalPosition().toPoint();
    QWidget* window = this->window();
    // From a last point of (500, 300) to (510, 295) the step is (10, -5): a window at (100, 2) is
    // sent to (110, -3), and the limit below makes that (110, 0) on a screen whose top is 0.
    QPoint target = window->pos() + (global - m_ptLast);
    const QScreen* screen = window->screen();
    // The window's top edge stays on its screen; the sideways move goes on.
    target.setY(std::max(target.y(), screen ? screen->geometry().top() : 0));
    window->move(target);
    m_ptLast = global;
}

void CLumvioPlayerTab::mouseReleaseEvent(QMouseEvent*)
{
    m_bDragging = false;
}
