/*
 * Turns the mouse, wheel and key events of the list into selection, expanding, check box toggles,
 * sorting, column moves and resizes, scrolling and notifications. Qt's event handlers unpack each
 * event and pass it to an On... method; presses on rows end in CheckHitTest. A press only records
 * what began (a thumb drag, a pressed or resized column, a pending row), moves read that state,
 * and the release completes or clears it. Hit tests rely on rectangles stored by the last paint.
 * Notification handlers are foreign code that may destroy the control, so a QPointer is checked
 * before members are touched again.
 */
#include "controls/RowItem.h"
#include "controls/TreeListCtrl.h"
#include "controls/TreeListCtrlGeometry.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>

using namespace TreeListGeometry;

// --- Hit tests ---

RowItem* TreeListCtrl::GetRowFromPoint(QPoint point)
{
    // Only the top-level rows are walked; the row to use is the one CheckHitPoint returns, not the
    // one it was called on. The check box result is dropped here.
    for (RowItem* row : std::as_const(m_aRows)) {
        int onCheckBox = 0;
        if (RowItem* hit = row->CheckHitPoint(point, m_dwStyle, onCheckBox, 0))
            return hit;
    }
    return nullptr;
}

int TreeListCtrl::IsClickedOnRow(QPoint point)
{
    return GetRowFromPoint(point) ? 1 : 0;
}

int TreeListCtrl::IsFocusedAreaPressed(QPoint point)
{
    RowItem* row = GetRowFromPoint(point);
    return row && row->IsFocusedAreaPressed(point) ? 1 : 0;
}

// --- Painted order ---

RowItem* TreeListCtrl::GetPreviousRow(RowItem* row)
{
    if (!row)
        return nullptr;
    // Rows without a parent have m_aRows as their sibling list. A row missing from its list ends
    // the search with null.
    const QList<RowItem*>& siblings = row->m_pParent ? row->m_pParent->m_aChildren : m_aRows;
    const qsizetype at = siblings.indexOf(row);
    if (at < 0)
        return nullptr;
    // A first child is preceded by its parent; the first top-level row has no parent, so null
    // comes back.
    if (at == 0)
        return row->m_pParent;
    RowItem* previous = siblings.at(at - 1);
    // The row painted just above is the deepest last descendant of the previous sibling. With A
    // expanded over B and C, and D after A, the row before D is C; with A collapsed it is A.
    while (previous->m_bExpanded && !previous->m_aChildren.isEmpty())
        previous = previous->m_aChildren.last();
    return previous;
}

RowItem* TreeListCtrl::GetNextRow(RowItem* row)
{
    if (!row)
        return nullptr;
    if (row->m_bExpanded && !row->m_aChildren.isEmpty())
        return row->m_aChildren.first();
    // Without shown children, the next row is the next sibling of the row or of its nearest
    // ancestor that has one. With A over B and C, then D, the row after C is D: C is last in A, so
    // the climb goes to A and takes A's next sibling.
    for (RowItem* up = row; up; up = up->m_pParent) {
        const QList<RowItem*>& siblings = up->m_pParent ? up->m_pParent->m_aChildren : m_aRows;
        const qsizetype at = siblings.indexOf(up);
        if (at < 0)
            return nullptr;
        if (at + 1 < siblings.size())
            return siblings.at(at + 1);
    }
    return nullptr;
}

// --- Mouse ---

void TreeListCtrl::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(point);
    else if (event->button() == Qt::RightButton)
        OnRButtonDown(point);
    event->accept();
}

void TreeListCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonUp(event->position().toPoint());
    event->accept();
}

void TreeListCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    // Qt sends a double click in place of the second press, so a quick second right click has to
    // be treated as a press here or it would be lost.
    if (event->button() == Qt::LeftButton)
        OnLButtonDblClk(point);
    else if (event->button() == Qt::RightButton)
        OnRButtonDown(point);
    event->accept();
}

void TreeListCtrl::mouseMoveEvent(QMouseEvent* event)
{
    OnMouseMove(event->position().toPoint());
    event->accept();
}

void TreeListCtrl::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    OnMouseLeave();
}

void TreeListCtrl::wheelEvent(QWheelEvent* event)
{
    OnMouseWheel(event->angleDelta().y());
    event->accept();
}

void TreeListCtrl::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Delete:
        OnKeyDown(event->key());
        event->accept();
        return;
    // Other keys go to the base class, which leaves them unaccepted so that the parent can have
    // them.
    default:
        QWidget::keyPressEvent(event);
    }
}

void TreeListCtrl::OnLButtonDown(QPoint point)
{
    m_nPressedColumn = -1;
    setFocus(Qt::MouseFocusReason);
    // The thumbs are tested before header and rows, and a hit returns at once, so grabbing a thumb
    // never changes the selection. The start point is kept in global coordinates because
    // OnMouseMove measures the drag in them.
    if (m_bVScrollBar && m_rcVThumb.contains(point)) {
        m_ptThumbDrag = mapToGlobal(point);
        m_bVThumbDrag = 1;
        SetMouseHook();
        return;
    }
    if (m_bHScrollBar && m_rcHThumb.contains(point)) {
        m_ptThumbDrag = mapToGlobal(point);
        m_bHThumbDrag = 1;
        SetMouseHook();
        return;
    }
    if (point.y() < HeaderBottom()) {
        for (int index = 0; index < m_aColumns.size(); ++index) {
            _struct_HEADERCOLUMN* column = m_aColumns.at(index);
            if (column->m_bHidden)
                continue;
            const int right = Right(column->m_rcRect);
            // The last three pixels of a column and the pixel at its outer right edge start a
            // resize: with the edge at 100, x from 97 to 100. The hot flag marks which column
            // OnMouseMove has to resize.
            if (point.x() >= right - TREELIST_RESIZE_ZONE && point.x() <= right) {
                m_bResizingColumn = 1;
                column->m_bHot = 1;
                update();
                return;
            }
            if (column->m_rcRect.contains(point)) {
                m_nPressedColumn = index;
                // Nothing is sorted or moved yet; OnLButtonUp decides by where the button is
                // released.
                m_ptHeaderPress = m_ptHeaderDrag = point;
                update(m_rcHeader);
            }
        }
    }
    CheckHitTest(point, 0, 0);
}

void TreeListCtrl::OnLButtonDblClk(QPoint point)
{
    CheckHitTest(point, 1, 0);
}

void TreeListCtrl::CheckHitTest(QPoint point, int doubleClick, int rightClick)
{
    setFocus(Qt::MouseFocusReason);
    m_ptMultiPress = QPoint(-1, -1);
    QPointer<TreeListCtrl> self(this);
    const bool ctrl = IsCtrlDown();

    RowItem* under = nullptr;
    for (RowItem* row : std::as_const(m_aRows)) {
        if ((under = row->SimpleHitCheck(point)))
            break;
    }
    // A plain press on a row that is already part of a multiple selection changes nothing yet. The
    // point is remembered, and OnLButtonUp reduces the selection if the mouse has hardly moved. A
    // press on an unselected row ends the multiple selection at once; the current row is spared
    // here and deselected further down.
    if (under && !ctrl && !rightClick && m_bMultiSelect) {
        if (under->m_bSelected) {
            m_ptMultiPress = point;
            return;
        }
        DeselectAll(m_pCurrentRow);
        m_bMultiSelect = 0;
    }

    // Expand buttons first; check boxes toggle and the walk goes on.
    for (qsizetype i = 0; i < m_aRows.size(); ++i) {
        int onCheckBox = 0;
        RowItem* row = m_aRows.at(i)->CheckHitPoint(point, m_dwStyle, onCheckBox, 1);
        if (row) {
            ExpandRowCounted(row, !row->m_bExpanded);
            // Expanding changes which rows show, and a one-column list takes its width from its
            // content, so the width must be measured again.
            ResetTotalWidth();
            Notify(WM_TREELIST_EXPAND, row, -1, TREELIST_STATE_EXPAND, 0, nullptr);
            if (self)
                update();
            return;
        }
        if (!onCheckBox)
            continue;
        // There is no return after a toggle: the second walk below still selects the row whose
        // check box was clicked.
        RowItem* toggled = m_aRows.at(i)->ToggleCheckBox(point, m_dwStyle);
        Notify(WM_TREELIST_ROWACTION, toggled, -1, TREELIST_STATE_CHECKBOX, 0, nullptr);
        if (!self)
            return;
        update();
    }

    for (qsizetype i = 0; i < m_aRows.size(); ++i) {
        int onCheckBox = 0;
        RowItem* row = m_aRows.at(i)->CheckHitPoint(point, m_dwStyle, onCheckBox, 0);
        if (!row)
            continue;
        if (doubleClick && !onCheckBox && !(m_dwStyle & TLS_NO_DBLCLK_EXPAND))
            ExpandRowCounted(row, !row->m_bExpanded);
        // On the row that is already current, a plain single click does nothing more, unless
        // TLS_HOVER_SELECT is set.
        if (row == m_pCurrentRow) {
            if (doubleClick)
                SelectRow(row, 0, 1, 0, rightClick, 0);
            else if (m_dwStyle & TLS_HOVER_SELECT)
                SelectRow(row, 0, 0, 1, rightClick, 0);
            else if (ctrl)
                SelectRow(row, 0, 0, 0, 0, 0);
            return;
        }
        if (!ctrl && m_pCurrentRow) {
            // A right click keeps a selection of several rows, so that a command can apply to all
            // of them; with one row selected, the selection moves to the clicked row.
            if (!rightClick || SelectedRowCount() == 1)
                m_pCurrentRow->m_bSelected = 0;
        }
        SelectRow(row, 0, doubleClick, 0, rightClick, 0);
        return;
    }

    // No row was hit, so the list is left without a current row. OnRButtonDown then reports a null
    // row.
    if (m_pCurrentRow) {
        m_pCurrentRow->m_bSelected = 0;
        update();
    }
    m_pCurrentRow = nullptr;
}

void TreeListCtrl::OnLButtonUp(QPoint point)
{
    // The application filter sees a release before the widget does, so MouseHookProc has normally
    // ended the drag already; this branch covers a drag that is still on.
    if (m_bVThumbDrag || m_bHThumbDrag) {
        m_bVThumbDrag = m_bHThumbDrag = 0;
        RemoveMouseHook();
        update();
        return;
    }
    QPointer<TreeListCtrl> self(this);
    // The selection change is reported on release, and only if the mouse is still over the same
    // row. The pointer is cleared before Notify, so a nested release cannot report it twice. A
    // pending state of 0x40 joined with the click bit 0x1 gives 0x41, a double click.
    if (RowItem* pending = m_pPendingRow) {
        const unsigned state = m_nPendingState | TREELIST_STATE_CLICK;
        m_pPendingRow = nullptr;
        if (GetRowFromPoint(point) == pending)
            Notify(WM_TREELIST_SELCHANGE, pending, -1, state, 0, nullptr);
        if (!self)
            return;
    }
    // Both distances must be below 5: a shift of 4 pixels still counts as a click and reduces the
    // selection to the current row, a shift of 5 leaves it as it was.
    if (m_ptMultiPress != QPoint(-1, -1) && m_bMultiSelect
        && qAbs(point.x() - m_ptMultiPress.x()) < TREELIST_MULTI_PRESS_SLACK
        && qAbs(point.y() - m_ptMultiPress.y()) < TREELIST_MULTI_PRESS_SLACK) {
        DeselectAll(m_pCurrentRow);
        m_bMultiSelect = 0;
        update();
    }
    // The upper bound is checked again because the notification above may have changed the
    // columns.
    if (m_nPressedColumn >= 0 && m_nPressedColumn < m_aColumns.size()) {
        int drop = -1;
        for (int index = 0; index < m_aColumns.size(); ++index) {
            const _struct_HEADERCOLUMN* column = m_aColumns.at(index);
            if (index != m_nPressedColumn && !column->m_bHidden
                && column->m_rcRect.contains(point)) {
                drop = index;
                break;
            }
        }
        _struct_HEADERCOLUMN* pressed = m_aColumns.at(m_nPressedColumn);
        if (drop >= 0) {
            // The two columns trade places; those between them stay put. Both lists must change
            // together, as each is the inverse of the other. With three columns in natural order,
            // dropping 0 on 2 turns both lists into 2, 1, 0.
            const int from = m_aIndexToOrder.at(m_nPressedColumn);
            const int to = m_aIndexToOrder.at(drop);
            m_aIndexToOrder[m_nPressedColumn] = to;
            m_aIndexToOrder[drop] = from;
            m_aOrderToIndex[from] = drop;
            m_aOrderToIndex[to] = m_nPressedColumn;
            m_nPressedColumn = drop;
            update();
        } else if (point.y() < HeaderBottom() && pressed->m_rcRect.contains(point)) {
            pressed->m_bHot = 1;
            // Releasing on the pressed column sorts by it. A second click on the sort column flips
            // the direction; a new column keeps the current direction.
            if (m_nSortColumn == m_nPressedColumn)
                m_bSortAscending = !m_bSortAscending;
            else
                m_nSortColumn = m_nPressedColumn;
            UpdateRowOrder();
            update();
        }
    }
    m_nPressedColumn = -1;
    update(m_rcHeader);
    m_ptHeaderPress = m_ptHeaderDrag = QPoint(-1, -1);
    if (m_bResizingColumn)
        setCursor(Qt::ArrowCursor);
    bool hot = false;
    for (_struct_HEADERCOLUMN* column : std::as_const(m_aColumns)) {
        hot = hot || column->m_bHot;
        column->m_bHot = 0;
    }
    m_bResizingColumn = 0;
    if (hot)
        update();
}

void TreeListCtrl::ClearHotColumns()
{
    for (_struct_HEADERCOLUMN* column : std::as_const(m_aColumns)) {
        if (!column->m_bHot)
            continue;
        column->m_bHot = 0;
        update(column->m_rcRect);
    }
}

void TreeListCtrl::OnMouseMove(QPoint point)
{
    if (m_nPressedColumn >= 0 && !m_bResizingColumn) {
        m_ptHeaderDrag = point;
        update(m_rcHeader);
    }
    if (m_bResizingColumn) {
        for (_struct_HEADERCOLUMN* column : std::as_const(m_aColumns)) {
            if (!column->m_bHot)
                continue;
            // The left edge stays fixed and the width follows the mouse, never below 0. With left
            // 40 and width 100, a mouse at 170 gives width 130 and adds 30 to the total; a mouse
            // at 20 gives width 0.
            const int left = column->m_rcRect.x();
            const int right = qMax(point.x(), left);
            const int width = right - left;
            m_nTotalWidth += width - column->m_nWidth;
            column->m_nWidth = width;
            column->m_rcRect.setWidth(width);
            break;
        }
        UpdateListHeaderRect();
        setCursor(Qt::SizeHorCursor);
        update();
        return;
    }

    if (m_bVThumbDrag) {
        const QPoint global = mapToGlobal(point);
        const QRect bar(mapToGlobal(m_rcVScrollBar.topLeft()), m_rcVScrollBar.size());
        const int content = ContentHeight();
        int offset = m_nVScrollOffset;
        // Within 6 pixels of either end of the bar, or beyond it, the view jumps to that end, so
        // rounding cannot keep the thumb from reaching it.
        if (global.y() < bar.y() + TREELIST_THUMB_SNAP) {
            offset = 0;
        } else if (global.y() > Bottom(bar) - TREELIST_THUMB_SNAP) {
            offset = content - bar.height();
        } else if (content > 0) {
            // Converts thumb pixels to content pixels. With a bar of 218 and content of 1000 the
            // ratio is 200 / 1000 = 0.2, so moving the mouse 10 pixels scrolls 50.
            const double ratio = double(bar.height() - TREELIST_THUMB_MARGIN) / content;
            const int dy = global.y() - m_ptThumbDrag.y();
            if (ratio > 0)
                offset += (dy < 0 ? -1 : 1) * int(qAbs(dy) / ratio);
            // The offset grows step by step, so each move is measured from the previous one.
            m_ptThumbDrag = global;
        }
        // The inner qMax keeps the upper limit at 0 when the content is shorter than the view.
        SetVScrollOffset(qBound(0, offset, qMax(0, content - m_rcRows.height())));
    } else if (m_bHThumbDrag) {
        const QPoint global = mapToGlobal(point);
        const QRect bar(mapToGlobal(m_rcHScrollBar.topLeft()), m_rcHScrollBar.size());
        const int content = m_nTotalWidth + (m_bVScrollBar ? TREELIST_BAR_ALLOWANCE : 0);
        int offset = m_nHScrollOffset;
        if (global.x() < bar.x() + TREELIST_THUMB_SNAP) {
            offset = 0;
        } else if (global.x() > Right(bar) - TREELIST_THUMB_SNAP) {
            offset = content - bar.width();
        } else if (content > 0) {
            const double ratio = double(bar.width() - TREELIST_THUMB_MARGIN) / content;
            const int dx = global.x() - m_ptThumbDrag.x();
            if (ratio > 0)
                offset += (dx < 0 ? -1 : 1) * int(qAbs(dx) / ratio);
            m_ptThumbDrag = global;
        }
        SetHScrollOffset(offset);
    } else if (m_nPressedColumn < 0) {
        if (point.y() < HeaderBottom()) {
            for (int index = 0; index < m_aColumns.size(); ++index) {
                _struct_HEADERCOLUMN* column = m_aColumns.at(index);
                const int right = Right(column->m_rcRect);
                if (column->m_bHidden || point.x() < right - TREELIST_RESIZE_ZONE
                    || point.x() > right)
                    continue;
                column->m_bHot = 1;
                if (index + 1 < m_aColumns.size())
                    m_aColumns.at(index + 1)->m_bHot = 0;
                setCursor(Qt::SizeHorCursor);
                update(m_rcHeader);
                return;
            }
            for (_struct_HEADERCOLUMN* column : std::as_const(m_aColumns)) {
                const int inside = !column->m_bHidden && column->m_rcRect.contains(point) ? 1 : 0;
                if (inside == column->m_bHot)
                    continue;
                column->m_bHot = inside;
                update(column->m_rcRect);
            }
        } else {
            ClearHotColumns();
            // The old current row is deselected here first; SelectRow is then told that the
            // selection comes from hovering.
            if (m_dwStyle & TLS_HOVER_SELECT) {
                RowItem* row = GetRowFromPoint(point);
                if (row && row != m_pCurrentRow) {
                    if (m_pCurrentRow) {
                        m_pCurrentRow->m_bSelected = 0;
                        update();
                    }
                    QPointer<TreeListCtrl> self(this);
                    SelectRow(row, 0, 0, 1, 0, 0);
                    if (!self)
                        return;
                }
            }
        }
        setCursor(Qt::ArrowCursor);
    }

    const int verticalHot = m_bVScrollBar && m_rcVThumb.contains(point) ? 1 : 0;
    if (verticalHot != m_bVThumbHot) {
        m_bVThumbHot = verticalHot;
        update(m_rcVScrollBar);
    }
    const int horizontalHot = m_bHScrollBar && m_rcHThumb.contains(point) ? 1 : 0;
    if (horizontalHot != m_bHThumbHot) {
        m_bHThumbHot = horizontalHot;
        update(m_rcHScrollBar);
    }
}

void TreeListCtrl::OnMouseLeave()
{
    ClearHotColumns();
}

void TreeListCtrl::OnRButtonDown(QPoint point)
{
    setFocus(Qt::MouseFocusReason);
    if ((m_bVScrollBar && m_rcVScrollBar.contains(point))
        || (m_bHScrollBar && m_rcHScrollBar.contains(point)))
        return;
    if (point.y() < HeaderBottom()) {
        ShowColumnMenu(point);
        return;
    }
    QPointer<TreeListCtrl> self(this);
    CheckHitTest(point, 0, 1);
    if (!self)
        return;
    _struct_HITINFO hit;
    hit.x = point.x();
    hit.y = point.y();
    Notify(WM_TREELIST_RCLICK, m_pCurrentRow, -1, TREELIST_STATE_NONE, 0, &hit);
}

void TreeListCtrl::ShowColumnMenu(QPoint point)
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (int index = 0; index < m_aColumns.size(); ++index) {
        const _struct_HEADERCOLUMN* column = m_aColumns.at(index);
        if (column->m_sCaption.isEmpty())
            continue;
        QAction* action = menu->addAction(column->m_sCaption);
        action->setCheckable(true);
        action->setChecked(!column->m_bHidden);
        // The id is built from the column index, not the menu position, so columns left out for an
        // empty caption do not shift it: column 3 is always 15003.
        const unsigned id = unsigned(TREELIST_COLUMN_MENU_FIRST + index);
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, id] { OnMenuItemSelected(id); });
    }
    // popup returns at once; the menu frees itself when closed, and the choice arrives later
    // through OnMenuItemSelected.
    menu->popup(mapToGlobal(point));
}

void TreeListCtrl::OnMouseWheel(int delta)
{
    // A notch of 120 makes two steps and -240 scrolls down four. Smaller deltas from fine-grained
    // wheels count as a whole notch.
    const int steps = qMax(1, qAbs(delta) / TREELIST_WHEEL_DELTA);
    if (delta < 0)
        GoDown(TREELIST_WHEEL_STEPS_PER_NOTCH * steps);
    else
        GoUp(TREELIST_WHEEL_STEPS_PER_NOTCH * steps);
}

// --- Keys ---

void TreeListCtrl::SelectAndShow(RowItem* row)
{
    // Scrolling comes first, so the row is not used again after SelectRow, which may run
    // notification handlers.
    MakeRowVisible(GetVisibleIndex(row));
    SelectRow(row, 0, 0, 0, 0, 1);
}

void TreeListCtrl::OnKeyDown(int key)
{
    if (m_nVirtualHeight == 0)
        return;
    switch (key) {
    case Qt::Key_Up:
        // Without a current row both neighbour lookups return null, so Up and Down do nothing
        // until a row is selected.
        if (RowItem* row = GetPreviousRow(m_pCurrentRow))
            SelectAndShow(row);
        break;
    case Qt::Key_Down:
        if (RowItem* row = GetNextRow(m_pCurrentRow))
            SelectAndShow(row);
        break;
    case Qt::Key_Home:
        if (!m_aRows.isEmpty())
            SelectAndShow(m_aRows.first());
        break;
    case Qt::Key_End:
        OnVScroll(TLSB_BOTTOM, 0);
        // Home and End go to the first and last top-level rows, not to a nested row.
        if (!m_aRows.isEmpty())
            SelectAndShow(m_aRows.last());
        break;
    case Qt::Key_Delete:
        // The key only sends a request; removing the row is up to whoever receives the
        // notification. The row may be null.
        Notify(WM_TREELIST_ROWACTION, m_pCurrentRow, -1, TREELIST_STATE_NONE,
            TREELIST_VALUE_DELETE_KEY, nullptr);
        break;
    default:
        break;
    }
}

// --- The mouse hook ---

void TreeListCtrl::SetMouseHook()
{
    // The flag keeps installing and removing paired, so repeated calls to either method have no
    // effect.
    if (m_bMouseHook || !qApp)
        return;
    qApp->installEventFilter(this);
    m_bMouseHook = true;
}

void TreeListCtrl::RemoveMouseHook()
{
    if (!m_bMouseHook)
        return;
    if (qApp)
        qApp->removeEventFilter(this);
    m_bMouseHook = false;
}

bool TreeListCtrl::eventFilter(QObject* watched, QEvent* event)
{
    if (m_bMouseHook && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        MouseHookProc(0, TREELIST_HOOK_LBUTTONUP, 0);
    // The filter only watches: the release still travels on to the widget it was meant for.
    return QWidget::eventFilter(watched, event);
}

LRESULT TreeListCtrl::MouseHookProc(int code, WPARAM wParam, LPARAM)
{
    if (code < 0 || (wParam != TREELIST_HOOK_LBUTTONUP && wParam != TREELIST_HOOK_NCLBUTTONUP))
        return 0;
    if (!m_bVThumbDrag && !m_bHThumbDrag)
        return 0;
    // Ends the drag wherever the button was released, and takes the filter off so that it does not
    // stay on the whole program's events.
    m_bVThumbDrag = m_bHThumbDrag = 0;
    RemoveMouseHook();
    update();
    return 0;
}
