/*
 * Turns pointer, wheel, key and focus events into changes of the list's selection, expansion and
 * scroll position, and tells the owner of them through SendListNotify. Clicks, arrow keys and
 * hovering meet in SelectRow, which reads the modifiers from m_Modifiers, so the press and key
 * handlers fill that member before the call and empty it after. A left press on a row already
 * selected is only noted there as pending, and OnLButtonUp settles it. The focused row, the
 * selection array and the rows' selected flags describe one state and have to change together.
 * Where a row's expansion changes, heights must be measured again before the scroll position is
 * clamped to them.
 */
#include "tabs/CLumvioListCtrl.h"

#include "tabs/CLumvioListItem.h"
#include "tabs/LumvioEpisodeTooltip.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

// --- Selection ---

void CLumvioListCtrl::RestartDwellTimer()
{
    // Starting a running QTimer begins its delay anew, so moving quickly over several rows reports
    // just the one where the focus comes to rest.
    m_pDwellTimer->start();
}

// A left press with Ctrl or Shift edits the selection and returns early; other calls replace the
// selection, open the context menu or leave a pending press. A null row stands for empty space and
// clears the selection.
void CLumvioListCtrl::SelectRow(CLumvioListItem* row, int x, int y, bool rightButton, bool noScroll)
{
    // A new selection call drops an earlier press that still waits for its release, so that
    // release cannot undo what is chosen here.
    m_pPendingRow = nullptr;
    m_ptPending = QPoint(-1, -1);
    const bool ctrl = m_Modifiers & Qt::ControlModifier;
    const bool shift = m_Modifiers & Qt::ShiftModifier;

    if (row && !rightButton && (ctrl || shift)) {
        // Ctrl is tested first, so Ctrl and Shift together toggle one row and do not select a
        // range.
        if (ctrl) {
            if (row->m_bSelected) {
                m_aSelection.removeOne(row);
                row->m_bSelected = false;
                // The focus must not stay on a row that has left the selection. Taking a row out
                // sends no message of its own, except the one with a null record below when the
                // selection becomes empty.
                if (m_pFocusedRow == row)
                    m_pFocusedRow = nullptr;
                update();
            } else {
                m_aSelection.append(row);
                m_pFocusedRow = row;
                row->m_bSelected = true;
                update();
                SendListNotify(WM_LUMLIST_SELCHANGE, 0, LPARAM(FocusableOf(row)));
            }
        } else {
            // The anchor is taken from the focus once and then kept until a call without Ctrl or
            // Shift clears it. With the focus on row 2, Shift on row 5 selects 2 to 5, and Shift
            // on row 1 after that selects 1 to 2, although the focus had moved to 5.
            if (!m_pAnchorRow)
                m_pAnchorRow = m_pFocusedRow;
            // Both ends are looked up among the top-level rows. A child gives -1, and the
            // selection then stays as it is.
            const qsizetype clicked = m_aRows.indexOf(row);
            const qsizetype anchor = m_pAnchorRow ? m_aRows.indexOf(m_pAnchorRow) : -1;
            if (clicked >= 0 && anchor >= 0) {
                ClearSelectionFlags();
                for (qsizetype i = std::min(clicked, anchor); i <= std::max(clicked, anchor); ++i) {
                    m_aRows.at(i)->m_bSelected = true;
                    m_aSelection.append(m_aRows.at(i));
                }
                update();
                m_pFocusedRow = row;
                SendListNotify(WM_LUMLIST_SELCHANGE, 0, LPARAM(FocusableOf(row)));
            }
        }
        if (m_aSelection.isEmpty())
            SendListNotify(WM_LUMLIST_SELCHANGE, 0, 0);
        return;
    }

    m_pAnchorRow = nullptr;
    QPoint point(x, y);
    // A right press inside the selection keeps all of it, so that the menu can act on several
    // rows. The message carries the focused row's record, which need not be that of the row under
    // the pointer.
    if (rightButton && row && row->m_bSelected) {
        // The message carries the address of a local point: the receiver has to copy it before
        // returning.
        SendListNotify(WM_LUMLIST_CONTEXTMENU, WPARAM(&point), LPARAM(FocusableOf(m_pFocusedRow)));
        return;
    }
    m_pDwellTimer->stop();
    // Narrowing a multiple selection to this row waits for the button's release. Until then the
    // selection stays whole, and a release too far from the press leaves it so.
    if (!rightButton && row && row->m_bSelected) {
        m_pPendingRow = row;
        m_ptPending = point;
        RestartDwellTimer();
        return;
    }
    // Choosing the focused row again changes nothing and sends no message, unless several rows are
    // selected and have to shrink to this one.
    if (row != m_pFocusedRow || m_aSelection.size() > 1) {
        ClearSelectionFlags();
        if (m_pFocusedRow)
            m_pFocusedRow->m_bSelected = false;
        m_pFocusedRow = row;
        if (row) {
            row->m_bSelected = true;
            m_aSelection.append(row);
            if (!noScroll)
                ScrollRowIntoView(row);
        }
        update();
        SendListNotify(WM_LUMLIST_SELCHANGE, 0, LPARAM(FocusableOf(m_pFocusedRow)));
        // The timer is restarted also after the focus was cleared; OnTimer then finds no focused
        // row and sends nothing.
        RestartDwellTimer();
    }
    if (rightButton)
        SendListNotify(WM_LUMLIST_CONTEXTMENU, WPARAM(&point), LPARAM(FocusableOf(m_pFocusedRow)));
}

// Changes the scroll position without asking for a repaint, which is left to the callers. A row
// that is not shown, such as a child of a collapsed row, leaves the view alone.
void CLumvioListCtrl::ScrollRowIntoView(CLumvioListItem* row)
{
    const int offset = GetRowOffset(row);
    if (offset < 0)
        return;
    // The row's top in the content is its offset plus the gap above the first row.
    const int top = offset + LUMLIST_ROW_GAP;
    // For example, with a gap of 4, an offset of 300, a height of 50 and an area of 200, the row
    // spans 304 to 354. From position 0 the view moves to 154, which puts the row's bottom on the
    // lower edge; from position 400 it moves up to 300, which leaves the gap visible above the
    // row.
    const int bottom = top + row->GetItemHeight(false);
    const int area = m_rcRows.height();
    int position = m_nScrollPos;
    if (top - position < 0)
        position = offset;
    else if (bottom - position > area)
        position = bottom - area;
    m_nScrollPos = std::clamp(position, 0, MaxScrollPosition());
}

CLumvioListItem* CLumvioListCtrl::HitTestRow(int x, int y)
{
    RecursiveLockGuard lock(m_csRows);
    for (CLumvioListItem* row : std::as_const(m_aRows)) {
        if (CLumvioListItem* hit = row->HitTestItem(x, y))
            return hit;
    }
    return nullptr;
}

// Adds up the current heights row by row and does not use the stored row tops, so it is right even
// while those are outdated, at a cost that grows with the list. With a gap of 4, an expanded first
// row of 40 and children of 20 each, the second child is at 44 + 24 = 68.
int CLumvioListCtrl::GetRowOffset(CLumvioListItem* row)
{
    int offset = 0;
    for (CLumvioListItem* top : std::as_const(m_aRows)) {
        if (top == row)
            return offset;
        offset += top->GetItemHeight(false) + LUMLIST_ROW_GAP;
        if (!top->m_bExpanded)
            continue;
        for (CLumvioListItem* child : std::as_const(top->m_aChildren)) {
            if (child == row)
                return offset;
            offset += child->GetItemHeight(false) + LUMLIST_ROW_GAP;
        }
    }
    return -1;
}

void CLumvioListCtrl::OnTimer(int)
{
    // Stopping here gives one message for each restart, however long the row keeps the focus.
    m_pDwellTimer->stop();
    if (m_pFocusedRow && m_bHasFocus)
        SendListNotify(WM_LUMLIST_DWELL, 0, LPARAM(FocusableOf(m_pFocusedRow)));
}

// --- Pointer ---

void CLumvioListCtrl::mousePressEvent(QMouseEvent* event)
{
    // SelectRow takes Ctrl and Shift from here. They are cleared after the press, so that later
    // calls from outside an event act as plain ones.
    m_Modifiers = event->modifiers();
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(event->position().toPoint());
    else if (event->button() == Qt::RightButton)
        OnRButtonDown(event->position().toPoint());
    m_Modifiers = Qt::NoModifier;
}

void CLumvioListCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonUp(event->position().toPoint());
}

void CLumvioListCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt delivers the second press of a quick pair as a double click. For other buttons it is
    // handled as a normal press, so a fast second right click still opens the menu.
    if (event->button() == Qt::LeftButton)
        OnLButtonDblClk(event->position().toPoint());
    else
        mousePressEvent(event);
}

void CLumvioListCtrl::mouseMoveEvent(QMouseEvent* event)
{
    // The modifiers are not stored here, so selection by hovering acts as a plain one even while
    // Ctrl or Shift is held.
    OnMouseMove(event->position().toPoint());
}

void CLumvioListCtrl::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    OnMouseLeave();
}

void CLumvioListCtrl::wheelEvent(QWheelEvent* event)
{
    OnMouseWheel(event->angleDelta().y());
    // Accepted even when the list cannot scroll further, so that the wheel does not go on to
    // scroll a parent widget.
    event->accept();
}

bool CLumvioListCtrl::IsInHeader(QPoint point) const
{
    return !m_aColumns.isEmpty() && point.y() < LUMLIST_HEADER_HEIGHT;
}

void CLumvioListCtrl::OnLButtonDown(QPoint point)
{
    if (m_pTooltip)
        m_pTooltip->HideTooltip();
    if (IsInHeader(point))
        return;
    if (IsScrollBarShown() && m_rcThumb.contains(point)) {
        setFocus(Qt::MouseFocusReason);
        // The drag is followed in screen coordinates, the same that OnMouseMove compares with,
        // since the pointer may leave the list while the button is down.
        m_ptLastDrag = mapToGlobal(point);
        m_bThumbDragging = true;
        update();
        return;
    }
    if (m_rcRows.contains(point)) {
        CLumvioListItem* row = HitTestRow(point.x(), point.y());
        // Kept so that the release reaches the row that was pressed, wherever the pointer is by
        // then.
        m_pPressedRow = row;
        // An answer of 0 from the row lets the press expand or collapse it; another value keeps
        // the expansion as it is. This comes before SelectRow, which scrolls the row into view by
        // the heights after the change.
        if (row && row->OnItemLButtonDown(point.x(), point.y()) == 0 && !row->m_aChildren.isEmpty())
            ToggleExpansionOnPress(row);
        SelectRow(row, point.x(), point.y(), false, false);
    }
    setFocus(Qt::MouseFocusReason);
}

void CLumvioListCtrl::ToggleExpansionOnPress(CLumvioListItem* row)
{
    // Where the row was drawn, measured from where the first row starts unscrolled.
    const int top = row->m_rcItem.top() - (m_rcRows.top() + LUMLIST_ROW_GAP);
    row->m_bExpanded = !row->m_bExpanded;
    int position = m_nScrollPos;
    if (m_bSingleExpansion) {
        int collapsedBy = 0;
        bool clickedFirst = false;
        bool collapsed = false;
        // Finds the other expanded row and whether it lies above the clicked one: only then does
        // its collapse pull the clicked row up.
        for (CLumvioListItem* other : std::as_const(m_aRows)) {
            if (other == row) {
                clickedFirst = true;
                continue;
            }
            if (!other->m_bExpanded)
                continue;
            // The difference is the space the children take, read while the row is still expanded.
            collapsedBy = other->GetItemHeight(true) - other->GetItemHeight(false);
            other->m_bExpanded = false;
            collapsed = true;
            break;
        }
        // Brings the clicked row to the top of the view. At position 100 a row drawn at 60 lies at
        // 160 in the content; when a row above it shrinks by 90, its new place is 100 + 60 - 90 =
        // 70.
        if (collapsed && !clickedFirst)
            position += top - collapsedBy;
        else if (position + row->GetItemHeight(true) + top > m_rcRows.height())
            position += top;
    }
    // Without single expansion the view stays where it is: those lists show rows
    // without children.
    m_nScrollPos = position;
    // The position may now lie past the end of the shortened content. The clamp needs the new
    // total height, so measuring comes first.
    RecalcTotalHeight(true);
    ClampScrollPosition();
    update();
}

void CLumvioListCtrl::OnLButtonUp(QPoint point)
{
    // The press, and the pending row below, are taken and cleared in one step, so a second release
    // finds nothing left to settle.
    if (CLumvioListItem* pressed = std::exchange(m_pPressedRow, nullptr))
        pressed->OnItemLButtonUp(point.x(), point.y());
    if (m_bThumbDragging) {
        m_bThumbDragging = false;
        update();
    }
    CLumvioListItem* pending = std::exchange(m_pPendingRow, nullptr);
    const QPoint pressedAt = std::exchange(m_ptPending, QPoint(-1, -1));
    if (!pending || std::abs(point.x() - pressedAt.x()) >= LUMLIST_PENDING_SLOP
        || std::abs(point.y() - pressedAt.y()) >= LUMLIST_PENDING_SLOP)
        return;
    // Settles the press that SelectRow put off. With A, B and C selected and the focus on C, a
    // click on B leaves B alone and reports it; a click on C leaves C alone without a message,
    // because the focus did not move.
    ClearSelectionFlags();
    CLumvioListItem* previous = m_pFocusedRow;
    if (previous)
        previous->m_bSelected = false;
    m_pFocusedRow = pending;
    pending->m_bSelected = true;
    m_aSelection.append(pending);
    if (pending != previous) {
        SendListNotify(WM_LUMLIST_SELCHANGE, 0, LPARAM(FocusableOf(pending)));
        RestartDwellTimer();
    }
    update();
}

void CLumvioListCtrl::OnLButtonDblClk(QPoint point)
{
    setFocus(Qt::MouseFocusReason);
    // Looks at the rectangles of top-level rows, so a double click on a child's own area does not
    // count unless its parent's rectangle contains it.
    for (CLumvioListItem* row : std::as_const(m_aRows)) {
        if (!row->m_rcItem.contains(point))
            continue;
        // The first press of the pair came through OnLButtonDown and may have toggled the row
        // already; this then turns it back.
        row->m_bExpanded = !row->m_bExpanded;
        MarkHeightsOutdated();
        update();
        SendListNotify(WM_LUMLIST_DBLCLK, 0, LPARAM(FocusableOf(row)));
        return;
    }
}

void CLumvioListCtrl::OnRButtonDown(QPoint point)
{
    setFocus(Qt::MouseFocusReason);
    if (m_pTooltip)
        m_pTooltip->HideTooltip();
    if (IsInHeader(point)) {
        SendListNotify(WM_LUMLIST_HEADERRCLICK, WPARAM(&point), 0);
        return;
    }
    if (IsScrollBarShown() && m_rcScrollBar.contains(point))
        return;
    // A right press below the last row passes null: the selection is cleared and the menu message
    // is still sent.
    SelectRow(HitTestRow(point.x(), point.y()), point.x(), point.y(), true, false);
}

void CLumvioListCtrl::OnMouseMove(QPoint point)
{
    const QPoint global = mapToGlobal(point);
    if (m_pTooltip && m_pTooltip->IsTooltipShown()
        && !m_pTooltip->IsNearAnchor(global.x(), global.y())) {
        m_pTooltip->SetItem(nullptr, 0);
        m_pTooltip->TrackItem(nullptr, 0, 0);
    }

    if (m_bThumbDragging) {
        const int area = m_rcRows.height();
        const int top = mapToGlobal(m_rcScrollBar.topLeft()).y();
        const int bottom = top + m_rcScrollBar.height();
        int position = m_nScrollPos;
        // Within 6 pixels of either end of the track the view goes right to that end, so rounding
        // in the steps between cannot leave it short. The clamp below bounds the result.
        if (global.y() <= top + 6) {
            position = 0;
        } else if (global.y() > bottom - 6) {
            position = m_nTotalHeight - m_rcScrollBar.height();
        } else if (area > LUMLIST_THUMB_MARGIN) {
            // The thumb moves (A - 18) / T as fast as the content: one pixel of it is
            // T / (A - 18) pixels of rows.
            const qint64 dy = global.y() - m_ptLastDrag.y();
            m_ptLastDrag = global;
            // With a total of 2000 and an area of 218, moving the pointer 3 pixels scrolls 3 *
            // 2000 / 200 = 30. The product is taken in 64 bits, as a long list could overflow an
            // int.
            position += int(dy * m_nTotalHeight / (area - LUMLIST_THUMB_MARGIN));
        }
        const int old = m_nScrollPos;
        m_nScrollPos = std::clamp(position, 0, MaxScrollPosition());
        if (m_nScrollPos != old)
            update();
    } else if (m_bHasFocus) {
        // Rows follow the pointer only while the list has the focus and no thumb is dragged.
        CLumvioListItem* row = HitTestRow(point.x(), point.y());
        if (row)
            row->OnItemMouseMove(point.x(), point.y());
        if (row != m_pHoverRow) {
            if (m_pHoverRow)
                m_pHoverRow->OnItemMouseLeave(point.x(), point.y());
            // Stored before SelectRow, whose message runs at once, so that a handler finds the new
            // hover row in place.
            m_pHoverRow = row;
            if (m_bSelectOnHover)
                SelectRow(row, point.x(), point.y(), false, true);
        }
        if (!row && m_pTooltip)
            m_pTooltip->HideTooltip();
    }

    const bool overThumb = m_rcThumb.contains(point);
    if (m_bThumbHot != overThumb) {
        m_bThumbHot = overThumb;
        update(m_rcScrollBar);
    }
}

void CLumvioListCtrl::ForgetHoverSelection()
{
    // Cleared so that coming back to the same row counts as entering it and selects it again.
    m_pHoverRow = nullptr;
    if (!m_pFocusedRow)
        return;
    // The owner gets no selection message for this, unlike a change made through SelectRow.
    m_pFocusedRow->m_bSelected = false;
    m_aSelection.removeOne(m_pFocusedRow);
    update(m_pFocusedRow->m_rcItem.adjusted(0, -2, 0, 2));
    m_pFocusedRow = nullptr;
    m_pAnchorRow = nullptr;
}

void CLumvioListCtrl::OnMouseLeave()
{
    if (m_pTooltip)
        m_pTooltip->HideTooltip();
    if (m_bThumbHot) {
        m_bThumbHot = false;
        update(m_rcScrollBar);
    }
    if (m_bSelectOnHover)
        ForgetHoverSelection();
}

void CLumvioListCtrl::OnMouseWheel(int delta)
{
    if (m_nTotalHeight <= m_rcRows.height())
        return;
    // Touchpads report parts of a notch: they add up to whole notches.
    m_nWheelRemainder += delta;
    // Division rounds toward zero, so both directions work alike. With a notch of 120, three
    // deltas of 50 give no step, no step, then one step with 30 kept; -150 gives -1 and keeps -30.
    // A positive delta scrolls up.
    const int steps = m_nWheelRemainder / LUMLIST_WHEEL_NOTCH;
    m_nWheelRemainder -= steps * LUMLIST_WHEEL_NOTCH;
    if (steps == 0)
        return;
    SetScrollPosition(m_nScrollPos - steps * LUMLIST_WHEEL_STEP);
}

// --- Keys and focus ---

void CLumvioListCtrl::keyPressEvent(QKeyEvent* event)
{
    m_Modifiers = event->modifiers();
    OnKeyDown(event->key(), event->modifiers());
    m_Modifiers = Qt::NoModifier;
    // The base class ignores the key event, so the parent also gets keys that the list has acted
    // on.
    QWidget::keyPressEvent(event);
}

namespace {
// A top-level row's keyboard stops are its children while it is expanded, else itself.
bool StopsAtChildren(const CLumvioListItem* row)
{
    return row->m_bExpanded && !row->m_aChildren.isEmpty();
}
}

// With rows A, B and C, where B is expanded with children b1 and b2, Down goes from A to b1, b2
// and C, and Up from b1 goes to A. B itself can hold the focus after a click: Down then goes to b1
// and Up to A.
CLumvioListItem* CLumvioListCtrl::AdjacentKeyboardStop(CLumvioListItem* row, bool down) const
{
    // The stop beyond the top-level row at the index, in the direction of the move.
    auto beyond = [&](qsizetype at) -> CLumvioListItem* {
        const qsizetype next = down ? at + 1 : at - 1;
        if (next < 0 || next >= m_aRows.size())
            return nullptr;
        CLumvioListItem* top = m_aRows.at(next);
        if (!StopsAtChildren(top))
            return top;
        return down ? top->m_aChildren.first() : top->m_aChildren.last();
    };
    const qsizetype at = IndexOfTopRow(row);
    if (at >= 0) {
        // An expanded row is no stop: moving from it starts between it and its children.
        if (down && StopsAtChildren(row))
            return row->m_aChildren.first();
        return beyond(at);
    }
    CLumvioListItem* parent = row->GetParentRow();
    // A child whose parent is collapsed is not on display and has no neighbours, so the arrow keys
    // leave it focused.
    if (!parent || !parent->m_bExpanded)
        return nullptr;
    const qsizetype top = IndexOfTopRow(parent);
    const qsizetype child = parent->m_aChildren.indexOf(row);
    if (top < 0 || child < 0)
        return nullptr;
    const qsizetype next = down ? child + 1 : child - 1;
    if (next >= 0 && next < parent->m_aChildren.size())
        return parent->m_aChildren.at(next);
    return beyond(top);
}

void CLumvioListCtrl::OnKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    switch (key) {
    case Qt::Key_Down:
    case Qt::Key_Up: {
        if (!m_pFocusedRow)
            break;
        if (CLumvioListItem* target = AdjacentKeyboardStop(m_pFocusedRow, key == Qt::Key_Down))
            MoveFocusTo(target);
        break;
    }
    case Qt::Key_Home:
        if (!m_aRows.isEmpty())
            MoveFocusTo(m_aRows.first());
        break;
    case Qt::Key_End:
        if (!m_aRows.isEmpty()) {
            // End goes to the last child of an expanded last row, while Home takes the first row
            // itself even when it is expanded.
            CLumvioListItem* last = m_aRows.last();
            if (last->m_bExpanded && !last->m_aChildren.isEmpty())
                last = last->m_aChildren.last();
            MoveFocusTo(last);
        }
        break;
    case Qt::Key_PageDown:
        // Paging moves the view alone; the focus and the selection stay, even out of view.
        SetScrollPosition(m_nScrollPos + m_nPageHeight);
        break;
    case Qt::Key_PageUp:
        SetScrollPosition(m_nScrollPos - m_nPageHeight);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        SendListNotify(WM_LUMLIST_ENTER, 0, LPARAM(FocusableOf(m_pFocusedRow)));
        break;
    case Qt::Key_Delete:
        SendDeleteNotify();
        break;
    case Qt::Key_A:
        if (!(modifiers & Qt::ControlModifier))
            break;
        // Selects the top-level rows without their children. The focused row stays as it was, and
        // no selection message is sent.
        ClearSelectionFlags();
        for (CLumvioListItem* row : std::as_const(m_aRows)) {
            row->m_bSelected = true;
            m_aSelection.append(row);
        }
        update();
        break;
    case Qt::Key_Space:
        JumpToNextTarget();
        break;
    case Qt::Key_Menu:
        SendContextMenuAtFocus();
        break;
    case Qt::Key_F10:
        if (modifiers & Qt::ShiftModifier)
            SendContextMenuAtFocus();
        break;
    default:
        break;
    }
}

void CLumvioListCtrl::MoveFocusTo(CLumvioListItem* row)
{
    // The modifiers of the key still apply: Shift with an arrow extends the range from the anchor,
    // and the focus moves along so that the next arrow continues from there.
    SelectRow(row, 0, 0, false, false);
    // No button release resolves a key's press.
    m_pPendingRow = nullptr;
    m_ptPending = QPoint(-1, -1);
    // A key that lands on a row already selected leaves the selection as it is, but the
    // row is still brought into view.
    if (row->m_bSelected) {
        // SelectRow returns from its Ctrl and Shift branches without scrolling, so a row selected
        // through them is shown from here.
        ScrollRowIntoView(row);
        update();
    }
}

void CLumvioListCtrl::SendDeleteNotify()
{
    QList<Focusable*> records;
    for (CLumvioListItem* row : std::as_const(m_aSelection)) {
        if (Focusable* record = FocusableOf(row))
            records.append(record);
    }
    // The records live in a local list, valid only during the call. Rows without a record are left
    // out, and the message goes out even when none is left.
    SendListNotify(WM_LUMLIST_DELETE, 0, LPARAM(&records));
}

void CLumvioListCtrl::SendContextMenuAtFocus()
{
    if (!m_pFocusedRow)
        return;
    // The menu opens over the focused row, shown first when it lay outside the view.
    ScrollRowIntoView(m_pFocusedRow);
    update();
    // Read after scrolling, since the point depends on the final position. A focused child of a
    // collapsed row has offset -1, which is taken as 0.
    const int offset = std::max(0, GetRowOffset(m_pFocusedRow));
    QPoint point(m_rcRows.left() + 2 + LUMLIST_HEADER_HEIGHT,
        m_rcRows.top() + LUMLIST_ROW_GAP + offset - m_nScrollPos
            + m_pFocusedRow->GetItemHeight(false) / 2);
    SendListNotify(WM_LUMLIST_CONTEXTMENU, WPARAM(&point), LPARAM(FocusableOf(m_pFocusedRow)));
}

void CLumvioListCtrl::ExpandForJump(CLumvioListItem* child)
{
    CLumvioListItem* parent = child->GetParentRow();
    if (!parent || parent->m_bExpanded)
        return;
    // This has to precede the selection: a child of a collapsed row has no offset, so it could not
    // be scrolled to. Measuring again extends the scroll range over the children that appear.
    parent->m_bExpanded = true;
    RecalcTotalHeight(true);
    update();
}

void CLumvioListCtrl::JumpToNextTarget()
{
    if (m_aRows.isEmpty())
        return;
    auto select = [this](CLumvioListItem* target) {
        ExpandForJump(target);
        MoveFocusTo(target);
    };
    CLumvioListItem* focused = m_pFocusedRow;
    if (focused && focused->GetParentRow()) {
        CLumvioListItem* parent = focused->GetParentRow();
        bool passed = false;
        // From a focused child the search covers the later children of its parent and then those
        // of the following rows, collapsed ones included. It ends at the last row without starting
        // over.
        for (qsizetype i = m_aRows.indexOf(parent); i >= 0 && i < m_aRows.size(); ++i) {
            for (CLumvioListItem* child : std::as_const(m_aRows.at(i)->m_aChildren)) {
                if (child == focused) {
                    passed = true;
                    continue;
                }
                if (passed && child->IsKeyJumpTarget())
                    return select(child);
            }
        }
        return;
    }
    if (focused) {
        const qsizetype at = m_aRows.indexOf(focused);
        if (at < 0)
            return;
        for (qsizetype i = at + 1; i < m_aRows.size(); ++i) {
            if (m_aRows.at(i)->IsKeyJumpTarget())
                return select(m_aRows.at(i));
        }
        // Starts over from the top only when the focused row is itself a target. With targets at
        // rows 1 and 3, the focus goes from 1 to 3 and back to 1, but from row 4 it stays.
        if (!focused->IsKeyJumpTarget())
            return;
        for (CLumvioListItem* row : std::as_const(m_aRows)) {
            if (row->IsKeyJumpTarget())
                return select(row);
        }
        return;
    }
    // Without a focus the first row decides the level: if it has children, only children are
    // searched, otherwise only top-level rows.
    if (!m_aRows.first()->m_aChildren.isEmpty()) {
        for (CLumvioListItem* row : std::as_const(m_aRows)) {
            for (CLumvioListItem* child : std::as_const(row->m_aChildren)) {
                if (child->IsKeyJumpTarget())
                    return select(child);
            }
        }
        return;
    }
    for (CLumvioListItem* row : std::as_const(m_aRows)) {
        if (row->IsKeyJumpTarget())
            return select(row);
    }
}

void CLumvioListCtrl::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    OnSetFocus();
}

void CLumvioListCtrl::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    OnKillFocus();
}

void CLumvioListCtrl::OnSetFocus()
{
    m_bHasFocus = true;
    update();
}

void CLumvioListCtrl::OnKillFocus()
{
    if (m_pTooltip)
        m_pTooltip->HideTooltip();
    // Without the focus OnMouseMove stops tracking rows and OnTimer drops a dwell still running.
    // The drag ends here too, because the release may go to another window.
    m_bHasFocus = false;
    m_bThumbDragging = false;
    if (m_bSelectOnHover)
        ForgetHoverSelection();
    update();
}
