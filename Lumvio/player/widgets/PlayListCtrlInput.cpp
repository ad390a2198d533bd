/*
 * Turns mouse, wheel, keyboard and context-menu input on the panel into row selection, row
 * dragging, scrolling, link opening, menu commands and theatre switches. A press hit-tests the
 * areas in a fixed order and records what was grabbed in m_eDrag or m_nPressedLink; moves act on
 * that record, and the release finishes and clears it. Row data is read and changed under the
 * panel lock, which is released before the engine, the desk bar or a menu is called. View mode 4
 * is the theatre: its idle timer is restarted by mouse moves, and hiding or showing the controls
 * passes through ToggleTheaterControls.
 */
#include "player/widgets/PlayListCtrl.h"

#include "controller/CLumvioMenu.h"
#include "controller/MainResourcesCtrl.h"
#include "database/RelationIds.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "items/ChannelItem.h"
#include "platform/SafeShell.h"
#include "player/PlayerEngine.h"
#include "player/widgets/CLumvioDeskbarContentWnd.h"
#include "player/widgets/PlayListConstants.h"
#include "shell/LumvioFrameManager.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWheelEvent>

#include <algorithm>

using namespace PlayListConstants;

namespace {

// Turns each doubled "&" back into one, so "a=1&&b=2" becomes "a=1&b=2". The info texts pass
// through here before they serve as an address, a folder, a podcast title to look up or status
// text.
QString Undoubled(QString text)
{
    return text.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

} // namespace

// The caller holds the panel lock, since the rows and their rectangles are read here. The search
// runs from the last row to the first, so where rectangles overlap the later row wins; -1 means
// that no row is at the point.
int PlayListCtrl::RowAt(const QPoint& point) const
{
    for (int i = int(m_aRows.size()) - 1; i >= 0; --i) {
        if (m_aRows[i]->m_rcRow.contains(point))
            return i;
    }
    return -1;
}

// The idle timer runs in theatre mode only; it starts when the panel gains the focus and stops in
// focusOutEvent when the focus goes.
void PlayListCtrl::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    if (ViewMode() == 4)
        m_tTheatreIdle.start(int(THEATRE_IDLE_MS * s_dTimerScale));
}

void PlayListCtrl::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    m_tTheatreIdle.stop();
}

// Applies a press to the selection and, without Shift, arms a row drag. An index of -1 (a press
// below the rows) does nothing without Shift; with Shift it stands for the last row.
void PlayListCtrl::PressRow(int index, Qt::KeyboardModifiers modifiers, const QPoint& point)
{
    Focusable* shown = nullptr;
    LockPanel();
    const int count = int(m_aRows.size());
    if (modifiers & Qt::ShiftModifier) {
        // Without an anchor from an earlier Shift press, the first selected row becomes the
        // anchor. If nothing is selected, the target serves as its own anchor below and the
        // selection stays as it is.
        if (!m_pAnchor) {
            for (PlayListRow* row : std::as_const(m_aRows)) {
                if (row->m_bSelected) {
                    m_pAnchor = row;
                    break;
                }
            }
        }
        const int target = index >= 0 ? index : count - 1;
        const int anchor = m_pAnchor ? int(m_aRows.indexOf(m_pAnchor)) : target;
        // The range replaces the old selection: with 10 rows, the anchor at 2 and a press on 6,
        // rows 2 to 6 end up selected and the others do not. The anchor is kept, so a following
        // Shift press on 4 gives rows 2 to 4.
        if (target != anchor && target >= 0) {
            const int first = std::min(anchor, target);
            const int last = std::max(anchor, target);
            for (int i = 0; i < count; ++i)
                m_aRows[i]->m_bSelected = i >= first && i <= last;
            SelectRowLocked(target);
            // A range press must not go on as a drag of a row pressed earlier.
            m_pPressed = nullptr;
            m_eDrag = Drag::None;
        }
    } else if (index >= 0) {
        // Forgetting the anchor makes the next Shift press choose it anew from the rows selected
        // then.
        m_pAnchor = nullptr;
        if (!(modifiers & Qt::ControlModifier)) {
            for (PlayListRow* row : std::as_const(m_aRows))
                row->m_bSelected = false;
        }
        SelectRowLocked(index);
        // The desk-bar strip follows the pressed row only while there is no current row; otherwise
        // the press leaves the strip alone.
        if (!m_pCurrent)
            shown = m_aRows[index]->m_pEntry;
        // Reserved under the lock, because the row and its hold on the entry may go once the lock
        // is released. The matching Release follows the notification.
        if (shown)
            shown->Reserve();
        // The row is remembered by pointer and not by index, since its index changes while it is
        // dragged.
        m_pPressed = m_aRows[index];
        m_ptPress = point;
        m_bRowDragging = false;
        m_eDrag = Drag::Row;
    }
    UnLockPanel();
    if (shown)
        NotifyDeskbar(shown, 0);
    if (shown)
        shown->Release(nullptr);
    update();
}

// The first area that contains the point takes the press, so the order of the tests matters:
// links, info scroll bar, picture, list scroll bar, splitter, buttons, rows. While the controls
// are hidden, and for buttons other than the left, the press goes to the base class.
void PlayListCtrl::mousePressEvent(QMouseEvent* e)
{
    if (LumvioFrameManager::GetControlsHidden() || e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    setFocus();
    const QPoint point = e->position().toPoint();
    for (int link = 0; link < LINK_COUNT; ++link) {
        if (IsInfoAreaShown() && m_aLinkRects[link].contains(point)) {
            // The link is only remembered here; it opens in mouseReleaseEvent if the button comes
            // up over the same link.
            m_nPressedLink = link;
            update(m_aLinkRects[link]);
            return;
        }
    }
    if (m_bInfoScrollable && m_rcInfoScroll.contains(point)) {
        m_eDrag = Drag::InfoScroll;
        m_ptDrag = point;
        return;
    }
    if (m_rcVideo.contains(point)) {
        LumvioFrameManager* frame = LumvioFrameManager::GetFrameManager();
        // The picture serves as a handle for moving the main window, except in theatre mode and
        // while the window is maximized.
        if (ViewMode() != 4 && !(frame && frame->IsMaximized())) {
            m_eDrag = Drag::Window;
            // Kept in screen coordinates, because the panel moves along with the window and local
            // coordinates would shift under the pointer.
            m_ptDrag = e->globalPosition().toPoint();
        }
        return;
    }
    if (NeedsListScrollBar() && m_rcListScroll.contains(point)) {
        m_eDrag = Drag::ListScroll;
        m_ptDrag = point;
        update(m_rcList);
        return;
    }
    // The splitter is the leftmost three pixels of the list and exists only while both the video
    // and the list have an area.
    if (!m_rcVideo.isEmpty() && !m_rcList.isEmpty() && point.x() >= m_rcList.left()
        && point.x() < m_rcList.left() + 3) {
        setCursor(Qt::SizeHorCursor);
        m_eDrag = Drag::Splitter;
        m_ptDrag = e->globalPosition().toPoint();
        return;
    }
    if (m_rcButtonTheatre.contains(point)) {
        m_nPressedButton = ID_PLAYLIST_THEATRE;
        m_eDrag = Drag::Button;
        return;
    }
    const int mode = ViewMode();
    if (m_rcButtonList.contains(point) && (mode == 2 || mode == 4)) {
        m_nPressedButton = ID_PLAYLIST_TOGGLE_LIST;
        m_eDrag = Drag::Button;
        return;
    }
    // Leaves room at the right edge for the scroll bar: in a panel 300 wide a row can be pressed
    // up to x = 284 with the bar and up to x = 294 without it.
    const int right = width() - (NeedsListScrollBar() ? 15 : 5);
    if (GetRowCount() > 0 && point.x() > m_rcList.left() + ROW_LEFT && point.x() < right
        && m_rcList.contains(point)) {
        // The lock covers only the lookup, as PressRow takes it itself.
        LockPanel();
        const int index = RowAt(point);
        UnLockPanel();
        PressRow(index, e->modifiers(), point);
    }
}

void PlayListCtrl::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint point = e->position().toPoint();
    if (LumvioFrameManager::GetControlsHidden()) {
        // With the controls hidden, moves are dropped until the pointer is more than 5 pixels, on
        // either axis, from where it was when the controls were hidden. A jolt of 3 pixels
        // therefore does not bring them back, while one of 6 does. Both points are screen
        // coordinates.
        const QPoint moved = e->globalPosition().toPoint() - m_ptCursorHidden;
        if (m_bCursorHidden && (std::abs(moved.x()) > 5 || std::abs(moved.y()) > 5))
            ToggleTheaterControls();
        return;
    }
    // Starting a running timer restarts it, so the idle period counts from the last move.
    if (ViewMode() == 4)
        m_tTheatreIdle.start(int(THEATRE_IDLE_MS * s_dTimerScale));
    switch (m_eDrag) {
    case Drag::Window: {
        QWidget* window = this->window();
        const QPoint global = e->globalPosition().toPoint();
        QPoint target = window->pos() + (global - m_ptDrag);
        const QScreen* screen = window->screen();
        const int top = screen ? screen->geometry().top() : 0;
        // Keeps the top edge of the window from going above its screen; the other sides are not
        // limited.
        target.setY(std::max(target.y(), top));
        window->move(target);
        // Taking the new position as the reference makes the next move add only the distance since
        // this one.
        m_ptDrag = global;
        return;
    }
    case Drag::Splitter: {
        const QPoint global = e->globalPosition().toPoint();
        // The list lies to the right of the splitter, so a move to the left widens it: from x =
        // 500 to 480 gives 20 more pixels, within the limits.
        const int grown = m_ptDrag.x() - global.x();
        // The inner max keeps the upper limit from falling below the lower one in a narrow panel,
        // which std::clamp does not allow.
        const int widthNow = std::clamp(m_nListWidth + grown, LIST_WIDTH_MIN,
            std::max(LIST_WIDTH_MIN, width() - VIDEO_WIDTH_MIN));
        if (widthNow != m_nListWidth) {
            // The reference moves only by the width really gained or lost. Once a limit is
            // reached, the pointer must come back to the splitter before the width changes again.
            m_ptDrag.setX(m_ptDrag.x() - (widthNow - m_nListWidth));
            m_nListWidth = widthNow;
            LayoutAreas();
            repaint();
        }
        return;
    }
    case Drag::ListScroll: {
        LockPanel();
        const int count = int(m_aRows.size());
        const int last = std::max(0, count - m_nRowsPerPage);
        const int old = m_nFirstVisible;
        const int track = m_rcListScroll.height() - 19;
        if (point.y() < m_rcListScroll.top()) {
            m_nFirstVisible = 0;
        } else if (point.y() > m_rcListScroll.bottom()) {
            m_nFirstVisible = last;
        } else if (count > 0) {
            // One row takes track / count pixels, at least 1. With a bar 219 high and 50 rows the
            // track is 200 and the step 4, so a move of 10 pixels scrolls 2 rows.
            const int step = std::max(1, track / count);
            const int steps = (point.y() - m_ptDrag.y()) / step;
            if (steps != 0) {
                m_nFirstVisible = std::clamp(m_nFirstVisible + steps, 0, last);
                // Only the pixels used up are taken off; in that example 8 of the 10, and the
                // other 2 count towards the next move.
                m_ptDrag.setY(m_ptDrag.y() + steps * step);
            }
        }
        const bool changed = old != m_nFirstVisible;
        UnLockPanel();
        if (changed)
            update(m_rcList);
        return;
    }
    case Drag::InfoScroll: {
        const int maxOffset = std::max(0, m_nInfoTotal - m_rcPicture.height());
        const int old = m_nInfoOffset;
        if (point.y() < m_rcInfoScroll.top()) {
            m_nInfoOffset = 0;
        } else if (point.y() > m_rcInfoScroll.bottom()) {
            m_nInfoOffset = maxOffset;
        } else if (m_nInfoTotal > 0) {
            // Pixels of bar per pixel of text. With a bar 110 high and a text of 400 the value is
            // 0.25, so a move of 5 pixels scrolls the text by 20. A bar of 10 pixels or less gives
            // no usable step and does not scroll.
            const double step = double(m_rcInfoScroll.height() - 10) / m_nInfoTotal;
            const int steps = step > 0 ? int((point.y() - m_ptDrag.y()) / step) : 0;
            if (steps != 0) {
                m_nInfoOffset = std::clamp(m_nInfoOffset + steps, 0, maxOffset);
                m_ptDrag = point;
            }
        }
        if (old != m_nInfoOffset)
            update(m_rcPicture.adjusted(-1, -1, 1, 1));
        return;
    }
    case Drag::Row: {
        if (!m_pPressed)
            return;
        // Until the pointer has moved vertically by more than the threshold, the press counts as a
        // click and the order stays as it is.
        if (!m_bRowDragging && std::abs(point.y() - m_ptPress.y()) > DRAG_THRESHOLD)
            m_bRowDragging = true;
        if (!m_bRowDragging)
            return;
        LockPanel();
        const int count = int(m_aRows.size());
        // Near the top or bottom edge each move event scrolls the list by one row, so a row can be
        // dragged beyond the visible page.
        if (point.y() < ROW_PITCH && m_nFirstVisible > 0)
            --m_nFirstVisible;
        else if (point.y() > height() - 35 && m_nFirstVisible + m_nRowsPerPage < count)
            ++m_nFirstVisible;
        // The target is counted from the first visible row: at 2.5 row pitches down with row 3 on
        // top it is 2 + 3 = 5. The clamp keeps a pointer outside the panel on the first or last
        // row.
        const int target = std::clamp(point.y() / ROW_PITCH + m_nFirstVisible, 0, count - 1);
        const int from = int(m_aRows.indexOf(m_pPressed));
        if (from >= 0 && from != target)
            m_aRows.move(from, target);
        UnLockPanel();
        update();
        return;
    }
    default:
        break;
    }
    // Links of the info area, and the status text they show.
    int hovered = -1;
    if (IsInfoAreaShown()) {
        for (int link = 0; link < LINK_COUNT; ++link) {
            if (m_aLinkRects[link].contains(point))
                hovered = link;
        }
    }
    // The status text is set only when the hovered link changes. Leaving the links, or entering
    // the podcast link, sets an empty text.
    if (hovered != m_nHoveredLink) {
        m_nHoveredLink = hovered;
        update(m_rcPicture);
        QString status;
        if (hovered == LINK_TITLE)
            status = m_aInfo[INFO_LINK];
        else if (hovered == LINK_ENCLOSURE)
            status = m_aInfo[INFO_ENCLOSURE];
        else if (hovered == LINK_FOLDER)
            status = m_aInfo[INFO_FOLDER];
        LumvioFrameManager::SetStatusText(Undoubled(status));
    }
    const bool overSplitter = !m_rcVideo.isEmpty() && !m_rcList.isEmpty()
        && point.x() >= m_rcList.left() && point.x() < m_rcList.left() + 3;
    const int hotButton = m_rcButtonTheatre.contains(point) ? ID_PLAYLIST_THEATRE
        : m_rcButtonList.contains(point)                    ? ID_PLAYLIST_TOGGLE_LIST
                                                            : 0;
    if (hotButton != m_nHotButton) {
        m_nHotButton = hotButton;
        update(m_rcButtonTheatre);
        update(m_rcButtonList);
    }
    if (hovered >= 0 || m_rcButtonTheatre.contains(point)
        || (m_rcButtonList.contains(point) && ViewMode() == 2))
        setCursor(Qt::PointingHandCursor);
    else if (overSplitter)
        setCursor(Qt::SizeHorCursor);
    else
        setCursor(Qt::ArrowCursor);
    // Hot rows are tracked only while no video area is shown. An index of -1 clears the mark from
    // the rows, and the list is repainted only if a mark really changed.
    if (m_rcVideo.isEmpty()) {
        LockPanel();
        const int index = RowAt(point);
        bool changed = false;
        for (int i = 0; i < m_aRows.size(); ++i) {
            const bool hot = i == index;
            changed |= m_aRows[i]->m_bHot != hot;
            m_aRows[i]->m_bHot = hot;
        }
        UnLockPanel();
        if (changed)
            update(m_rcList);
    }
}

// Each link has its own route: the title through a frame command, the enclosure and folder through
// SafeShell, and the podcast through a lookup by title that does nothing if no channel is found.
void PlayListCtrl::OpenLink(int link)
{
    switch (link) {
    case LINK_TITLE: {
        PANELVIEWMESSAGE message;
        message.m_nCommand = CMD_FRAME_OPEN_LINK;
        message.m_sFirstText = Undoubled(m_aInfo[INFO_LINK]);
        GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
        break;
    }
    case LINK_ENCLOSURE:
        // Only web addresses are opened; a "file:" or "javascript:" address is not.
        SafeShell::OpenLink(Undoubled(m_aInfo[INFO_ENCLOSURE]));
        break;
    case LINK_FOLDER: {
        const QString folder = Undoubled(m_aInfo[INFO_FOLDER]);
        // A folder that is not inside the download folders is ignored without a message.
        if (MainResourcesCtrl::IsInsideDownloadFolders(folder))
            SafeShell::OpenFolder(folder);
        break;
    }
    case LINK_PODCAST:
        if (ChannelItem* channel
            = MainResourcesCtrl::GetPodcastFromTitle(Undoubled(m_aInfo[INFO_PODCAST]))) {
            PANELVIEWMESSAGE message;
            message.m_nCommand = CMD_FRAME_SHOW_PODCAST;
            message.m_pFocusable = channel;
            GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
        }
        break;
    default:
        break;
    }
}

void PlayListCtrl::mouseReleaseEvent(QMouseEvent* e)
{
    if (LumvioFrameManager::GetControlsHidden())
        return;
    const QPoint point = e->position().toPoint();
    if (m_nPressedLink >= 0) {
        // The pressed link is cleared before it is opened, so input handled during the opening no
        // longer finds it pressed.
        const int link = std::exchange(m_nPressedLink, -1);
        if (m_aLinkRects[link].contains(point))
            OpenLink(link);
        update(m_rcPicture);
        return;
    }
    const Drag drag = std::exchange(m_eDrag, Drag::None);
    switch (drag) {
    case Drag::Splitter:
        // The width is stored once, when the splitter is released, and not on each move of the
        // drag.
        Preferences::SetCurrentPreferencesIntValue(Setting::ListWidthWVideo, m_nListWidth);
        update();
        break;
    case Drag::Button:
        // A button acts only if the release is over the one that was pressed; sliding off it
        // cancels the press.
        if (m_nPressedButton == ID_PLAYLIST_THEATRE && m_rcButtonTheatre.contains(point))
            ToggleTheaterMode();
        else if (m_nPressedButton == ID_PLAYLIST_TOGGLE_LIST && m_rcButtonList.contains(point))
            ToggleListBesideVideo();
        m_nPressedButton = 0;
        update();
        break;
    case Drag::Row:
        LockPanel();
        m_pPressed = nullptr;
        m_bRowDragging = false;
        UnLockPanel();
        update();
        break;
    default:
        update();
        break;
    }
}

// Over the video, away from the list and the two buttons, a double click toggles the theatre.
// Elsewhere it makes the row under the pointer current and plays it.
void PlayListCtrl::mouseDoubleClickEvent(QMouseEvent* e)
{
    const QPoint point = e->position().toPoint();
    if (!m_rcList.contains(point) && !m_rcButtonTheatre.contains(point)
        && !m_rcButtonList.contains(point) && IsVideoAreaShownInMode()) {
        ToggleTheaterMode();
        return;
    }
    LockPanel();
    const int index = RowAt(point);
    Focusable* entry = index >= 0 ? m_aRows[index]->m_pEntry : nullptr;
    if (entry) {
        // The entry is reserved while the lock still protects its row, since it is used after the
        // lock is gone.
        entry->Reserve();
        // The row that was current gives up its playing or paused status before another one takes
        // over; a double click on the current row itself leaves its status alone.
        if (m_aRows[index] != m_pCurrent && m_pCurrent)
            m_pCurrent->m_nStatus = 0;
    }
    UnLockPanel();
    if (!entry)
        return;
    const EntryHold hold(entry);
    SetCurrentRow(index);
    if (PlayerEngine* engine = PlayerEngine::GetEngine())
        engine->PlayItem(entry);
    update();
}

// The wheel scrolls the rows if the list needs a scroll bar, and otherwise the info text if that
// can scroll.
void PlayListCtrl::wheelEvent(QWheelEvent* e)
{
    const int delta = e->angleDelta().y();
    LockPanel();
    const int count = int(m_aRows.size());
    const bool rowsScroll = NeedsListScrollBar();
    if (rowsScroll) {
        // One row for each 120 units of the wheel: -240 goes down 2 rows. A smaller delta, such as
        // -40, would round to 0 and counts as 2 rows.
        int rows = std::abs(delta) / 120;
        if (rows == 0)
            rows = 2;
        m_nFirstVisible = std::clamp(
            m_nFirstVisible + (delta < 0 ? rows : -rows), 0, std::max(0, count - m_nRowsPerPage));
    }
    UnLockPanel();
    if (rowsScroll) {
        update(m_rcList);
        return;
    }
    if (!m_bInfoScrollable || m_nInfoTotal <= 0)
        return;
    const double scale = double(m_rcInfoScroll.height() - 10) / m_nInfoTotal;
    // The text moves as far as 10 pixels of the bar stand for: with a bar 110 high and a text of
    // 400 the scale is 0.25 and the step 40.
    const int step = scale > 0 ? int(10 / scale) : 0;
    const int old = m_nInfoOffset;
    m_nInfoOffset = std::clamp(m_nInfoOffset + (delta < 0 ? step : -step), 0,
        std::max(0, m_nInfoTotal - m_rcPicture.height()));
    if (old != m_nInfoOffset)
        update(m_rcPicture);
}

void PlayListCtrl::keyPressEvent(QKeyEvent* e)
{
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        OnCommand(ID_PLAYLIST_PLAY);
        break;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const bool up = e->key() == Qt::Key_Up;
        if (ctrl) {
            OnCommand(up ? ID_PLAYLIST_MOVE_UP : ID_PLAYLIST_MOVE_DOWN);
            break;
        }
        LockPanel();
        // The result is -1 if the focused item is not a row of this list; the arrow keys then do
        // nothing. At the ends the selection stops and does not wrap.
        const int focused = RowIndexLocked(GetFocusedFocusable());
        const int target = focused + (up ? -1 : 1);
        const bool moves = focused >= 0 && target >= 0 && target < m_aRows.size();
        if (moves) {
            for (PlayListRow* row : std::as_const(m_aRows))
                row->m_bSelected = false;
            SelectRowLocked(target);
            ScrollIntoViewLocked(target);
        }
        UnLockPanel();
        update();
        break;
    }
    case Qt::Key_Delete:
        OnCommand(ID_PLAYLIST_REMOVE);
        break;
    case Qt::Key_A:
        if (ctrl)
            OnCommand(ID_PLAYLIST_SELECT_ALL);
        break;
    case Qt::Key_Escape:
        if (ViewMode() == 4)
            ToggleTheaterMode();
        break;
    case Qt::Key_Menu:
        // The -1 tells ShowContextMenu to use the focused row, as no row was clicked.
        ShowContextMenu(mapToGlobal(QPoint(m_rcList.left() + 20, m_rcList.top() + 20)), -1);
        break;
    case Qt::Key_F10:
        if (e->modifiers() & Qt::ShiftModifier)
            ShowContextMenu(mapToGlobal(QPoint(m_rcList.left() + 20, m_rcList.top() + 20)), -1);
        break;
    default:
        break;
    }
    // QWidget ignores the key event, so it travels on to the parent even when a case above has
    // acted on it.
    QWidget::keyPressEvent(e);
}

void PlayListCtrl::contextMenuEvent(QContextMenuEvent* e)
{
    // Menus asked for from the keyboard are shown by keyPressEvent; handling them here as well
    // would open a second one.
    if (e->reason() != QContextMenuEvent::Mouse)
        return;
    LockPanel();
    const int clicked = RowAt(e->pos());
    if (clicked >= 0) {
        // A right click inside a selection of several rows keeps it, so the menu can act on all of
        // them; a click on an unselected row replaces the selection.
        if (!m_aRows[clicked]->m_bSelected) {
            for (PlayListRow* row : std::as_const(m_aRows))
                row->m_bSelected = false;
        }
        SelectRowLocked(clicked);
    }
    UnLockPanel();
    update();
    ShowContextMenu(e->globalPos(), clicked);
}

// Collects the ids to gray from a snapshot taken under the lock, then builds and shows the menu
// without it. In the set, id 0 stands for the "Rate" submenu, which has no command id of its own.
void PlayListCtrl::ShowContextMenu(const QPoint& global, int clicked)
{
    LockPanel();
    const int count = int(m_aRows.size());
    if (clicked < 0) {
        // The keyboard opens the menu at the focused row.
        clicked = RowIndexLocked(GetFocusedFocusable());
    }
    const int current = m_pCurrent ? int(m_aRows.indexOf(m_pCurrent)) : -1;
    const int status = m_pCurrent ? m_pCurrent->m_nStatus : 0;
    Focusable* focused = GetFocusedFocusable();
    // The row test comes before the read of the enclosure, because an entry is known to be
    // reserved only while it has a row.
    const bool rateable = focused && RowIndexLocked(focused) >= 0
        && !focused->GetFieldString(ENTRY_ENCLOSURE, 0).isEmpty();
    UnLockPanel();
    const bool inVideo = m_rcVideo.contains(mapFromGlobal(global));
    QSet<int> grayed;
    if (count > 0) {
        // Stop and Pause concern the current row, so they are gray for any other row. With row 2
        // of 5 playing, a click on row 0 grays Stop, Pause and Move Up, while a click on row 2
        // grays only Play.
        if (clicked != current && !inVideo) {
            grayed << ID_PLAYLIST_STOP << ID_PLAYLIST_PAUSE;
        } else if (current < 0) {
            grayed << ID_PLAYLIST_PLAY << ID_PLAYLIST_STOP << ID_PLAYLIST_PAUSE;
        } else {
            if (status == PLAYLIST_STATUS_PLAYING)
                grayed << ID_PLAYLIST_PLAY;
            if (status == PLAYLIST_STATUS_PAUSED)
                grayed << ID_PLAYLIST_PAUSE;
            if (status == 0)
                grayed << ID_PLAYLIST_STOP << ID_PLAYLIST_PAUSE;
            if (inVideo)
                grayed << ID_PLAYLIST_MOVE_UP << ID_PLAYLIST_MOVE_DOWN;
            // Over the video the menu belongs to the current row, whatever row was clicked or
            // focused; the tests for the first and last row below then use that row.
            clicked = current;
        }
        if (clicked == 0)
            grayed << ID_PLAYLIST_MOVE_UP;
        if (clicked == count - 1)
            grayed << ID_PLAYLIST_MOVE_DOWN;
        if (clicked < 0)
            grayed << ID_PLAYLIST_REMOVE << ID_PLAYLIST_PLAY << ID_PLAYLIST_PAUSE
                   << ID_PLAYLIST_STOP << ID_PLAYLIST_MOVE_UP << ID_PLAYLIST_MOVE_DOWN << 0;
    } else {
        grayed << ID_PLAYLIST_PLAY << ID_PLAYLIST_PAUSE << ID_PLAYLIST_STOP << ID_PLAYLIST_MOVE_UP
               << ID_PLAYLIST_MOVE_DOWN << ID_PLAYLIST_REMOVE << ID_PLAYLIST_CLEAR
               << ID_PLAYLIST_SELECT_ALL << ID_PLAYLIST_INVERT << 0;
    }
    if (!rateable)
        for (int id = ID_PLAYLIST_RATE_1; id <= ID_PLAYLIST_RATE_5; ++id)
            grayed << id;
    CLumvioMenu menu(this);
    const unsigned item = CLumvioMenu::MF_OWNERDRAW;
    // Gray state comes from the set alone, so a new rule has only to add its id before the items
    // are inserted.
    auto add = [&](int id, const char* text, bool checked = false) {
        menu.InsertMenuW(item | (grayed.contains(id) ? CLumvioMenu::MF_GRAYED : 0u)
                | (checked ? CLumvioMenu::MF_CHECKED : 0u),
            id, QString::fromLatin1(text), -1);
    };
    auto separator = [&] { menu.InsertMenuW(item | CLumvioMenu::MF_SEPARATOR, 0, QString(), -1); };
    add(ID_PLAYLIST_PLAY, "Play");
    add(ID_PLAYLIST_PAUSE, "Pause");
    add(ID_PLAYLIST_STOP, "Stop");
    separator();
    add(ID_PLAYLIST_MOVE_UP, "Move Up");
    add(ID_PLAYLIST_MOVE_DOWN, "Move Down");
    separator();
    add(ID_PLAYLIST_REMOVE, "Remove");
    add(ID_PLAYLIST_CLEAR, "Clear Playlist");
    separator();
    add(ID_PLAYLIST_SELECT_ALL, "Select All");
    add(ID_PLAYLIST_INVERT, "Invert Selection");
    separator();
    const bool withRows = count > 0;
    add(ID_PLAYLIST_CONTINUOUS, "Continuous Play",
        withRows && Preferences::GetCurrentPreferencesBoolValue(Setting::LoopPlaylist));
    add(ID_PLAYLIST_SHUFFLE, "Shuffle Play",
        withRows && Preferences::GetCurrentPreferencesBoolValue(Setting::ShufflePlaylist));
    separator();
    add(ID_PLAYLIST_HIDE_INFO, "Hide Info", m_bHideInfo);
    separator();
    auto* rate = new CLumvioMenu(&menu);
    for (int stars = 5; stars >= 1; --stars) {
        // Relies on the five rating ids following ID_PLAYLIST_CLEAR directly, in order of stars.
        // If they were renumbered, the items would send other commands and miss the graying done
        // by ID_PLAYLIST_RATE_1 to ID_PLAYLIST_RATE_5.
        const int id = ID_PLAYLIST_CLEAR + stars;
        rate->InsertMenuW(item | (grayed.contains(id) ? CLumvioMenu::MF_GRAYED : 0u), id,
            QStringLiteral("Rate with %1 Star").arg(stars), -1);
    }
    menu.InsertMenuW(
        item | CLumvioMenu::MF_POPUP | (grayed.contains(0) ? CLumvioMenu::MF_GRAYED : 0u), rate,
        QStringLiteral("Rate"), -1);
    m_bMenuOpen = true;
    menu.TrackPopupMenu(CLumvioMenu::TPM_RIGHTALIGN, global, QPointer<QObject>(this));
    m_bMenuOpen = false;
    update();
}

// ---- Theatre and the list beside the video ----

void PlayListCtrl::ToggleListBesideVideo()
{
    m_bListBesideVideo = !m_bListBesideVideo;
    update();
    LayoutAreas();
    update();
}

// Enters or leaves mode 4. The mode on entry is remembered: entered from mode 1, the next call
// goes back to 1. With nothing remembered (-1) it goes to mode 2.
void PlayListCtrl::ToggleTheaterMode()
{
    if (ViewMode() == 4) {
        if (LumvioFrameManager::GetControlsHidden())
            unsetCursor();
        m_bCursorHidden = false;
        // Both timers stop and the controls come back before the mode is switched, so the normal
        // view does not start with hidden controls.
        m_tTheatreIdle.stop();
        m_tTheatreCursor.stop();
        LumvioFrameManager::SetControlsHidden(0);
        m_bTheatre = false;
        const int mode = m_nRememberedMode >= 0 ? m_nRememberedMode : 2;
        m_nRememberedMode = -1;
        LumvioFrameManager::SwitchViewMode(mode, 0, 0);
        return;
    }
    // The flag is set but the mode is not yet 4, so a switch is still under way; a second call
    // would otherwise overwrite the remembered mode.
    if (m_bTheatre)
        return;
    m_bTheatre = true;
    m_nRememberedMode = ViewMode();
    LumvioFrameManager::SwitchViewMode(4, 0, 0);
    m_tTheatreIdle.start(int(THEATRE_IDLE_MS * s_dTimerScale));
}

void PlayListCtrl::ToggleTheaterControls()
{
    if (ViewMode() != 4)
        return;
    // Until the flag is set again, mouseMoveEvent ignores moves while the controls are hidden, so
    // hiding them is not undone at once.
    m_bCursorHidden = false;
    const bool hide = !LumvioFrameManager::GetControlsHidden();
    LumvioFrameManager::SetControlsHidden(hide ? 1 : 0);
    if (m_pPlayerTab)
        QMetaObject::invokeMethod(m_pPlayerTab, "UpdateVideoLayout", Qt::DirectConnection);
    LayoutAreas();
    if (hide) {
        // The reference point for the 5-pixel test in mouseMoveEvent, in screen coordinates.
        m_ptCursorHidden = QCursor::pos();
        m_tTheatreCursor.start(int(THEATRE_CURSOR_MS * s_dTimerScale));
    } else {
        unsetCursor();
        m_tTheatreIdle.start(int(THEATRE_IDLE_MS * s_dTimerScale));
        m_tTheatreCursor.stop();
    }
    update();
}

// Resets what depends on the view mode and lays the panel out again. Info text scrolling starts
// from the top.
void PlayListCtrl::OnViewModeChanged(int mode, int)
{
    m_nInfoOffset = 0;
    // Clearing the flag for modes other than 4 lets ToggleTheaterMode enter the theatre again when
    // it was left by another route.
    if (mode != 4)
        m_bTheatre = false;
    m_bColumnMode = mode == 1;
    if (Preferences::GetCurrentPreferencesBoolValue(Setting::PlayPanelVisible))
        Preferences::SetCurrentPreferencesBoolValue(Setting::PlayPanelVisible, 0);
    LayoutAreas();
    update();
}
