/*
 * Turns the window size and the current view mode into rectangles for the tab area, caption and
 * mode buttons, tab strip, transport buttons and bars, and moves the buttons there. A resize event
 * leads to OnSize, which works through these groups in order and sets the bar backgrounds last.
 * The order matters, because later steps read member rectangles that earlier ones wrote: the bars
 * start from the right edge of the Next button, and the backgrounds from the bars' rows. The
 * formulas depend on m_nViewMode, so a mode change needs a new OnSize even when the size stays the
 * same.
 */
#include "shell/LumvioFrameManager.h"

#include "controls/CImageButton.h"
#include "player/IPlayListCtrl.h"
#include "player/PlayerConstants.h"
#include "player/PlayerEngine.h"
#include "player/widgets/LumvioPositionSeekerWnd.h"
#include "player/widgets/LumvioVolumeSeekerWnd.h"
#include "shell/ShellConstants.h"
#include "tabs/CLumvioTabSwitcher.h"

#include <QResizeEvent>

namespace {

// A rectangle from its four edges (right and bottom exclusive).
QRect Edges(int left, int top, int right, int bottom)
{
    // QRect's two-point constructor takes inclusive corners, hence the minus one: edges 5 and 83
    // give a width of 78 and a right() of 82. For the same reason the code below writes right() +
    // 1 wherever it needs an exclusive edge.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// Full-mode tab widths by order digit (0 Home, 1 Player, 2 Subscriptions, 3 Downloads).
constexpr std::array<int, 4> TabWidths { 88, 105, 120, 100 };

} // namespace

// Without an engine or a play list there is no video area. The tab area, the bars and the
// backgrounds in Player mode all depend on this answer, so it must not change in the middle of a
// layout.
bool LumvioFrameManager::IsVideoAreaShown() const
{
    PlayerEngine* engine = PlayerEngine::GetEngine();
    IPlayListCtrl* playList = engine ? engine->GetPlayListCtrl() : nullptr;
    return playList && playList->IsVideoAreaShown();
}

void LumvioFrameManager::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    OnSize(e->size().width(), e->size().height());
}

// A null child is skipped, so the layout can run before a button exists. Moving also shows the
// widget, which is why OnSize does not call this for the buttons that Theater mode hides.
void LumvioFrameManager::MoveChild(QWidget* child, const QRect& rect)
{
    if (!child)
        return;
    child->setGeometry(rect);
    child->show();
}

// The rectangles are copied into the list, so a list taken before a layout keeps the old
// positions. The widget pointers may be null.
QList<std::pair<QWidget*, QRect>> LumvioFrameManager::TransportControls() const
{
    return { { m_pPreviousButton, m_rcPrevious }, { m_pStopButton, m_rcStop },
        { m_pPlayButton, m_rcPlay }, { m_pNextButton, m_rcNext },
        { m_pPositionBar, m_rcPositionBar }, { m_pVolumeBar, m_rcVolumeBar } };
}

void LumvioFrameManager::OnSize(int cx, int cy)
{
    m_rcClient = QRect(0, 0, cx, cy);
    switch (m_nViewMode) {
    case VIEWMODE_FULL:
    case VIEWMODE_THEATER:
        m_rcTabArea = Edges(2, FRAME_TOP_BAND, cx - 2, cy - FRAME_BOTTOM_BAND);
        break;
    case VIEWMODE_COLUMN:
        m_rcTabArea = Edges(2, FRAME_TOP_BAND, cx - 2, cy - FRAME_PANE_BAND);
        break;
    case VIEWMODE_PLAYER:
        m_rcTabArea = Edges(2, FRAME_PLAYER_TOP, cx - 2,
            cy - (IsVideoAreaShown() ? FRAME_VIDEO_BAND : FRAME_PANE_BAND));
        break;
    // Desk bar mode has no tab area of its own, so the last rectangle stays.
    default:
        break;
    }
    m_rcGrip = Edges(cx - 17, cy - 17, cx - 1, cy - 1);

    // Caption buttons right to left, then the mode buttons right to left.
    m_rcClose = Edges(cx - 21, 7, cx - 5, 23);
    // Each button is placed from its right neighbour, 16 wide with a gap of 3. With cx = 800 Close
    // starts at 779, Maximize at 760, Minimize at 741 and the main menu at 722.
    QRect* previous = &m_rcClose;
    for (QRect* rect : { &m_rcMaximize, &m_rcMinimize, &m_rcMainMenu }) {
        *rect = Edges(previous->left() - 19, 7, previous->left() - 3, 23);
        previous = rect;
    }
    // In Player mode the mode buttons continue the caption row to the left of the main menu;
    // otherwise they form a second row below it.
    if (m_nViewMode == VIEWMODE_PLAYER)
        m_rcFullMode = Edges(m_rcMainMenu.left() - 21, 7, m_rcMainMenu.left() - 5, 22);
    else
        m_rcFullMode = Edges(cx - 22, 25, cx - 6, 40);
    previous = &m_rcFullMode;
    for (QRect* rect : { &m_rcColumnMode, &m_rcPlayerMode, &m_rcDeskbarMode }) {
        *rect = Edges(previous->left() - 18, previous->top(), previous->left() - 2,
            previous->top() + previous->height());
        previous = rect;
    }
    const std::pair<CImageButton*, QRect*> captionButtons[]
        = { { m_pCloseButton, &m_rcClose }, { m_pMaximizeButton, &m_rcMaximize },
              { m_pMinimizeButton, &m_rcMinimize }, { m_pMainMenuButton, &m_rcMainMenu },
              { m_pFullButton, &m_rcFullMode }, { m_pColumnButton, &m_rcColumnMode },
              { m_pPlayerButton, &m_rcPlayerMode }, { m_pDeskbarButton, &m_rcDeskbarMode } };
    for (const auto& [button, rect] : captionButtons) {
        // Emptying the rectangle as well leaves no area behind for a button that is hidden.
        if (m_nViewMode == VIEWMODE_THEATER) {
            *rect = QRect();
            if (button)
                button->hide();
        } else {
            MoveChild(button, *rect);
        }
    }

    LayoutTabStrip();
    if (m_pTabSwitcher)
        m_pTabSwitcher->OnSize(cx, cy);
    LayoutTransport(cx, cy);
    LayoutBars(cx, cy);

    if (m_bHideControls)
        HideControls();
    else
        ShowControls();
    SetBarBackgrounds();
}

void LumvioFrameManager::LayoutTabStrip()
{
    // Cleared first, so GetTabRect gives an empty rectangle for tabs the current mode does not lay
    // out.
    m_rcFullTabs.fill(QRect());
    m_rcColumnTab = QRect();
    if (m_nViewMode == VIEWMODE_FULL) {
        int x = 2;
        // The order digit picks the width, while the tab index picks the slot that is filled. With
        // the order 0, 1, 2, 3 the tabs start at 2, 90, 195 and 315, and the strip ends at 415.
        // Digits must lie in 0 to 3, since TabWidths is indexed unchecked.
        for (const int digit : m_aTabOrder) {
            const int width = TabWidths[size_t(digit)];
            m_rcFullTabs[size_t(TabIndexOfOrderDigit(digit))] = Edges(x, 0, x + width, 47);
            x += width;
        }
        m_rcTabs = Edges(2, 0, x, FRAME_TOP_BAND);
    } else if (m_nViewMode == VIEWMODE_COLUMN) {
        m_rcColumnTab = Edges(5, 0, 83, FRAME_TOP_BAND);
    }
}

QRect LumvioFrameManager::GetTabRect(int tab) const
{
    // The column tab has its own rectangle, so it is handled before the range check on the
    // Full-mode array.
    if (tab == TAB_TODAY)
        return m_rcColumnTab;
    if (tab < 0 || tab >= int(m_rcFullTabs.size()))
        return QRect();
    return m_rcFullTabs[size_t(tab)];
}

void LumvioFrameManager::LayoutTransport(int, int cy)
{
    const bool small = m_nViewMode == VIEWMODE_COLUMN || m_nViewMode == VIEWMODE_PLAYER;
    const int side = small ? 28 : 31;
    const int play = small ? 35 : 40;
    const int top = small ? cy - 36 : cy - 40;
    const int bottom = small ? cy - 8 : cy - 9;
    // The buttons join without gaps. In the small layout they span 6 to 37, 37 to 65, 65 to 100
    // and 100 to 128; in the large one Next ends at 139.
    m_rcPrevious = Edges(6, top, 37, bottom);
    m_rcStop = Edges(m_rcPrevious.right() + 1, top, m_rcPrevious.right() + 1 + side, bottom);
    m_rcPlay = Edges(m_rcStop.right() + 1, small ? cy - 40 : cy - 44, m_rcStop.right() + 1 + play,
        small ? cy - 5 : cy - 4);
    m_rcNext = Edges(m_rcPlay.right() + 1, top, m_rcPlay.right() + 1 + side, bottom);

    const QList<QPixmap>* sides = small ? &m_ilTransport28 : &m_ilTransport31;
    ShowPlayImages();
    if (m_pStopButton)
        m_pStopButton->SetImageButtonContent(sides, { side, side }, 6, 7, 8);
    if (m_pNextButton)
        m_pNextButton->SetImageButtonContent(sides, { side, side }, 3, 4, 5);
    if (m_pPreviousButton)
        m_pPreviousButton->SetImageButtonContent(sides, { side, side }, 0, 1, 2);
}

void LumvioFrameManager::LayoutBars(int cx, int cy)
{
    const int nextRight = m_rcNext.left() + m_rcNext.width();
    switch (m_nViewMode) {
    case VIEWMODE_FULL:
    case VIEWMODE_THEATER:
        // With cx = 800 the position bar runs from 154 to 645 and the volume bar from 670 to 780,
        // so only the position bar grows with the window.
        m_rcPositionBar = Edges(nextRight + 15, cy - 45, cx - 155, cy - 5);
        m_rcVolumeBar = Edges(
            m_rcPositionBar.right() + 1 + 25, cy - 45, m_rcPositionBar.right() + 1 + 135, cy - 5);
        break;
    case VIEWMODE_COLUMN:
        m_rcPositionBar = Edges(5, cy - 58, cx - 5, cy - 43);
        m_rcVolumeBar = Edges(nextRight + 6, cy - 35, nextRight + 76, cy - 15);
        break;
    case VIEWMODE_PLAYER:
        if (IsVideoAreaShown()) {
            // The volume bar comes first here, because the position bar ends 10 pixels to the left
            // of it.
            m_rcVolumeBar = Edges(cx - 80, cy - 32, cx - 10, cy - 12);
            m_rcPositionBar = Edges(nextRight + 10, cy - 42, m_rcVolumeBar.left() - 10, cy - 3);
        } else {
            m_rcPositionBar = Edges(5, cy - 58, cx - 5, cy - 43);
            m_rcVolumeBar = Edges(nextRight + 6, cy - 32, nextRight + 76, cy - 12);
        }
        break;
    default:
        m_rcPositionBar = QRect();
        m_rcVolumeBar = QRect();
        break;
    }
}

QList<COLORREF> LumvioFrameManager::BandRows(const QRect& control) const
{
    QList<COLORREF> rows;
    // The control's top counted from the top of the bottom band: a control 5 rows below the band's
    // top starts at colour 5. An empty control yields an empty list.
    const int first = control.top() - m_rcClient.height() + FRAME_BOTTOM_BAND;
    for (int row = 0; row < control.height(); ++row) {
        // Controls lie within the band; a window smaller than the band clamps them.
        const int index = std::clamp(first + row, 0, FRAME_BOTTOM_BAND - 1);
        rows.append(m_crBottomBand[size_t(index)]);
    }
    return rows;
}

COLORREF LumvioFrameManager::PaneBandRow(int row) const
{
    // The bottom band with ten more rows of its first gradient colour under its top lines,
    // where the position bar lies: the bar sits on the band as in Full mode.
    constexpr int TopLines = 3;
    constexpr int Inserted = FRAME_PANE_BAND - FRAME_BOTTOM_BAND;
    if (row < TopLines)
        return m_crBottomBand[size_t(row)];
    // With ten inserted rows, rows 3 to 12 repeat colour 3; row 13 maps to 3 as well and row 14 to
    // 4, so the gradient goes on without a jump.
    if (row < TopLines + Inserted)
        return m_crBottomBand[size_t(TopLines)];
    return m_crBottomBand[size_t(row - Inserted)];
}

void LumvioFrameManager::SetBarBackgrounds()
{
    if (m_rcClient.isEmpty())
        return;
    const bool paneBand
        = m_nViewMode == VIEWMODE_COLUMN || (m_nViewMode == VIEWMODE_PLAYER && !IsVideoAreaShown());
    if (paneBand) {
        // The position bar lies in the top rows of the taller band and continues it.
        m_aPositionBackground.clear();
        const int first = m_rcPositionBar.top() - m_rcClient.height() + FRAME_PANE_BAND;
        for (int row = 0; row < m_rcPositionBar.height(); ++row)
            m_aPositionBackground.append(
                PaneBandRow(std::clamp(first + row, 0, FRAME_PANE_BAND - 1)));
    } else {
        m_aPositionBackground = BandRows(m_rcPositionBar);
    }
    // BandRows counts from the window's bottom and the taller band only adds rows near its top, so
    // the lower controls need no separate case.
    m_aVolumeBackground = BandRows(m_rcVolumeBar);
    if (auto* bar = qobject_cast<LumvioPositionSeekerWnd*>(m_pPositionBar))
        bar->SetBackground(m_aPositionBackground);
    if (auto* bar = qobject_cast<LumvioVolumeSeekerWnd*>(m_pVolumeBar))
        bar->SetBackground(m_aVolumeBackground);
    m_aStopBackground = BandRows(m_rcStop);
    m_aPlayBackground = BandRows(m_rcPlay);
    // These three share the same top and bottom, so Stop's rows serve them all; Play is taller and
    // has its own.
    for (CImageButton* button : { m_pStopButton, m_pNextButton, m_pPreviousButton }) {
        if (button)
            button->SetBackground(&m_aStopBackground);
    }
    if (m_pPlayButton)
        m_pPlayButton->SetBackground(&m_aPlayBackground);
}
