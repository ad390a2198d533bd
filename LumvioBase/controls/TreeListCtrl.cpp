/*
 * Keeps the columns, row tree, selection, timers and notifications of a multi-column tree list.
 * The list owns its columns and rows; m_pCurrentRow, m_pFocusRow, m_pPendingRow,
 * m_pLastSelectedRow and m_aPaintedRows only borrow rows, so they are cleared before a row is
 * deleted. Changes to the tree keep m_nVirtualHeight, a count of shown rows and not of pixels, in
 * step and invalidate the row layout. Notifications go to the list itself and then, if
 * m_bNotifyParent is set, to its parent. A receiver may destroy the list during that call, which
 * is why QPointer guards appear around it.
 */
#include "controls/TreeListCtrl.h"

#include "controls/ColumnItem.h"
#include "controls/RowItem.h"
#include "controls/TreeListCtrlGeometry.h"
#include "platform/ControlId.h"
#include "platform/SentMessage.h"
#include "platform/ThreadMessage.h"
#include "utilities/Utility.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

using namespace TreeListGeometry;

namespace {
FontCtrl MakeFont(int size, int bold)
{
    FontCtrl font;
    font.SetFontInfo(
        QString::fromLatin1(TREELIST_FONT_FACE), size, bold, 0, 0, TREELIST_FONT_COLOUR);
    return font;
}
}

QList<QPixmap> TreeListCtrl::m_DefaultImageList;
QSize TreeListCtrl::m_szDefaultImage;
int TreeListCtrl::m_bDefaultImageListLoaded = 0;
FontCtrl TreeListCtrl::m_ProgressBarFont = MakeFont(TREELIST_PROGRESS_FONT_SIZE, 0);

TreeListCtrl* TreeListCtrl::CreateObject()
{
    return new TreeListCtrl;
}

TreeListCtrl::TreeListCtrl(QWidget* parent)
    : QWidget(parent)
    , m_NormalFont(MakeFont(TREELIST_FONT_SIZE, 0))
    , m_BoldFont(MakeFont(TREELIST_FONT_SIZE, 1))
    , m_sEmptyText(QString::fromLatin1(TREELIST_EMPTY_TEXT))
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Qt does not erase the background under this attribute, so painting has to cover the whole
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent);

    m_pDwellTimer = new QTimer(this);
    m_pDwellTimer->setSingleShot(true);
    connect(m_pDwellTimer, &QTimer::timeout, this, [this] { OnTimer(TREELIST_TIMER_DWELL); });
    m_pKillFocusTimer = new QTimer(this);
    connect(
        m_pKillFocusTimer, &QTimer::timeout, this, [this] { OnTimer(TREELIST_TIMER_KILLFOCUS); });

    // With own set to 0 this fills the image list shared by all lists, and returns at once if an
    // earlier list has loaded it.
    SetListImage(TREELIST_DEFAULT_BITMAP, TREELIST_DEFAULT_IMAGE_WIDTH, 0);
    UpdateLayout();
}

TreeListCtrl::~TreeListCtrl()
{
    RemoveMouseHook();
    // The borrowed pointers go first, so that nothing refers to a row while the rows are being
    // deleted.
    m_pCurrentRow = m_pFocusRow = m_pPendingRow = m_pLastSelectedRow = nullptr;
    m_aPaintedRows.clear();
    m_aRowLayout.clear();
    qDeleteAll(m_aRows);
    m_aRows.clear();
    qDeleteAll(m_aColumns);
    m_aColumns.clear();
}

void TreeListCtrl::ReleaseSharedResources()
{
    m_DefaultImageList.clear();
    m_bDefaultImageListLoaded = 0;
    m_ProgressBarFont = FontCtrl(m_ProgressBarFont);
}

int TreeListCtrl::CreateFromStatic(unsigned id, QWidget* parent)
{
    // The list takes over the place of an existing child widget. Returns 0 and changes nothing if
    // that child is not found or is this list itself.
    QWidget* placeholder = ControlId::FindControl(parent, static_cast<int>(id));
    if (!placeholder || placeholder == this)
        return 0;
    // The geometry must be read before the placeholder is deleted.
    const QRect area(placeholder->mapTo(parent, QPoint(0, 0)), placeholder->size());
    delete placeholder;
    setParent(parent);
    // Notify reads this name back as a number to fill idFrom.
    setObjectName(QString::number(id));
    setGeometry(area);
    // setParent hides a widget, so it has to be shown again.
    show();
    return 1;
}

// --- Columns ---

int TreeListCtrl::InsertHeaderColumn(
    int index, int width, const QString& caption, int format, int value1, int value2, int value3)
{
    // One TLCF_IN_ alignment flag is replaced by its plain counterpart. If several are set, centre
    // wins over right and right over left, and the others stay in the format.
    if (format & TLCF_IN_CENTER)
        format = (format & ~TLCF_IN_CENTER) | TLCF_CENTER;
    else if (format & TLCF_IN_RIGHT)
        format = (format & ~TLCF_IN_RIGHT) | TLCF_RIGHT;
    else if (format & TLCF_IN_LEFT)
        format = (format & ~TLCF_IN_LEFT) | TLCF_LEFT;
    auto* column = new _struct_HEADERCOLUMN;
    column->m_nFormat = format;
    column->m_nWidth = width;
    column->m_nValue1 = value1;
    column->m_nValue2 = value2;
    column->m_nValue3 = value3;
    column->m_sCaption = caption;
    return InsertHeaderColumn(index, column);
}

int TreeListCtrl::InsertHeaderColumn(int index, _struct_HEADERCOLUMN* column)
{
    if (!column)
        return 0;
    // Out of range positions are clamped: with 3 columns, -5 becomes 0 and 10 becomes 3, which
    // appends. The list takes ownership of the column, and the result is 0 in either case.
    index = qBound(0, index, int(m_aColumns.size()));
    m_aColumns.insert(index, column);
    m_aOrderToIndex.insert(qMin(index, int(m_aOrderToIndex.size())), index);
    m_aIndexToOrder.insert(qMin(index, int(m_aIndexToOrder.size())), index);
    m_nTotalWidth += column->m_nWidth;
    UpdateListHeaderRect();
    return 0;
}

void TreeListCtrl::ClearHeaderColumns()
{
    qDeleteAll(m_aColumns);
    m_aColumns.clear();
    m_aOrderToIndex.clear();
    m_aIndexToOrder.clear();
    m_nTotalWidth = 0;
    m_bHeaderChanged = 1;
    UpdateListHeaderRect();
}

int TreeListCtrl::GetColumnWidth(int column) const
{
    if (column < 0 || column >= m_aColumns.size())
        return 0;
    const int width = m_aColumns.at(column)->m_nWidth;
    // A sole column is stretched to the client area: a width of 100 in a client 300 wide is
    // reported as 300, while m_nWidth itself stays 100.
    if (m_aColumns.size() == 1 && width < m_rcClient.width())
        return m_rcClient.width();
    return width;
}

QRect TreeListCtrl::GetColumnRect(int column) const
{
    if (column < 0 || column >= m_aColumns.size())
        return QRect();
    return m_aColumns.at(column)->m_rcRect;
}

void TreeListCtrl::SetListImage(unsigned bitmapId, int imageWidth, int own)
{
    if (!own && m_bDefaultImageListLoaded)
        return;
    const QString path = QString::fromLatin1(TREELIST_BITMAP_PATH).arg(bitmapId);
    QList<QPixmap> images;
    int width = imageWidth;
    int loaded = Utility::GetTrueColorImageList(images, path, width);
    // A failed load at another width is tried once more at the default width. The width of the
    // last attempt becomes the image size, even if that attempt failed too.
    if (!loaded && width != TREELIST_DEFAULT_IMAGE_WIDTH) {
        width = TREELIST_DEFAULT_IMAGE_WIDTH;
        loaded = Utility::GetTrueColorImageList(images, path, width);
    }
    if (own) {
        m_ImageList = images;
        m_szImage = QSize(width, width);
        return;
    }
    m_DefaultImageList = images;
    m_szDefaultImage = QSize(width, width);
    // The flag is raised only on success, so after a failure the next list tries again.
    if (loaded) {
        // The shared images go with the application, before the library's statics.
        static const bool registered = [] {
            qAddPostRoutine(&TreeListCtrl::ReleaseSharedResources);
            return true;
        }();
        Q_UNUSED(registered);
        m_bDefaultImageListLoaded = 1;
    }
}

void TreeListCtrl::OnMenuItemSelected(unsigned id)
{
    // Menu ids run on from TREELIST_COLUMN_MENU_FIRST, one for each column index; ids outside the
    // columns are ignored.
    const int index = int(id) - TREELIST_COLUMN_MENU_FIRST;
    if (index < 0 || index >= m_aColumns.size())
        return;
    _struct_HEADERCOLUMN* column = m_aColumns.at(index);
    column->m_bHidden = !column->m_bHidden;
    // The total follows the toggled flag: hiding a column 80 wide takes 80 off, showing it again
    // adds 80.
    m_nTotalWidth += column->m_bHidden ? -column->m_nWidth : column->m_nWidth;
    UpdateListHeaderRect();
    update();
}

void TreeListCtrl::ResetTotalWidth()
{
    // A sole column has no fixed total, since GetColumnWidth may stretch it to the client area.
    if (m_aColumns.size() == 1) {
        m_nTotalWidth = 0;
        return;
    }
    int width = 0;
    for (const _struct_HEADERCOLUMN* column : std::as_const(m_aColumns)) {
        if (!column->m_bHidden)
            width += column->m_nWidth;
    }
    m_nTotalWidth = width;
}

// --- Rows ---

RowItem* TreeListCtrl::CreateRow()
{
    return new RowItem(int(m_aColumns.size()));
}

int TreeListCtrl::VisibleRowsOf(const RowItem* row)
{
    // The row itself counts as 1, and its descendants count only while it is expanded.
    return 1 + (row->m_bExpanded ? row->GetChildrenCount(1, 1, 1) : 0);
}

bool TreeListCtrl::IsShown(const RowItem* row)
{
    // A top-level row counts as shown; for a child the answer depends on its parent.
    return !row->m_pParent || RowItem::IsRowVisible(row->m_pParent);
}

bool TreeListCtrl::IsInSubtree(const RowItem* row, const RowItem* root)
{
    // Climbs the parent links, so a row counts as part of its own subtree. The links must still be
    // intact, which means calling this before any deletion.
    for (; row; row = row->m_pParent) {
        if (row == root)
            return true;
    }
    return false;
}

void TreeListCtrl::AttachChild(RowItem* parent, RowItem* child)
{
    parent->AddChildRow(child, m_nSortColumn, 1, (m_dwStyle & TLS_UNSORTED) ? 0 : 1);
}

// Adds a row at the top level or under a parent. A cumulative insertion skips sorting, scrolling,
// repainting and selection for the single row; FinishCumulativeInsertion makes up for that after
// the last one.
void TreeListCtrl::InsertRow(RowItem* row, RowItem* parent, int cumulative)
{
    if (!row)
        return;
    for (int index = 0; index < m_aColumns.size(); ++index) {
        if (ColumnItem* cell = row->GetColumn(index))
            cell->m_nFormat = m_aColumns.at(index)->m_nFormat;
    }
    if (!parent) {
        qsizetype at = m_aRows.size();
        if (!cumulative && !(m_dwStyle & TLS_UNSORTED)) {
            // In ascending order the row goes before the first one it compares -1 or 0 with:
            // results of 1, 1, -1 place it at index 2. Without such a row it goes to the end.
            const int before = m_bSortAscending ? -1 : 1;
            for (qsizetype i = 0; i < m_aRows.size(); ++i) {
                const int order = row->CompareRows(m_aRows.at(i), m_nSortColumn);
                if (order == 0 || order == before) {
                    at = i;
                    break;
                }
            }
        }
        m_aRows.insert(at, row);
    } else if (!row->m_pParent) {
        // A row that already has a parent is attached, so it is only counted here and not added a
        // second time.
        AttachChild(parent, row);
    }
    InvalidateRowLayout();

    if (IsShown(row)) {
        const int added = VisibleRowsOf(row);
        if (cumulative) {
            m_nVirtualHeight += added;
        } else {
            SetVirtualHeight(m_nVirtualHeight + added);
            update();
            if (!(m_dwStyle & TLS_NO_INSERT_SELECT))
                MakeRowVisible(GetVisibleIndex(row));
        }
    }
    if (!(m_dwStyle & TLS_NO_INSERT_SELECT) && !cumulative)
        SelectRow(row, 0, 0, 0, 0, 0);
}

void TreeListCtrl::FinishCumulativeInsertion()
{
    // Cumulative rows were appended in the order they came, so sorting has to precede the
    // selection of the first row.
    UpdateRowOrder();
    InvalidateRowLayout();
    if (m_aRows.isEmpty())
        return;
    MakeRowVisible(0);
    SelectRow(m_aRows.first(), 0, 0, 0, 0, 0);
}

void TreeListCtrl::InsertRowItems(const QList<RowItem*>& rows)
{
    // The row's own parent is passed on, so attached children are recognised by InsertRow. Null
    // entries are ignored there.
    for (RowItem* row : rows)
        InsertRow(row, row ? row->m_pParent : nullptr, 0);
    ResetTotalWidth();
    UpdateRowOrder();
    // Rows given with their children attached are counted once, whatever the order.
    RecalculateVirtualHeight();
    if ((m_dwStyle & TLS_NO_INSERT_SELECT) || m_aRows.isEmpty())
        return;
    MakeRowVisible(GetVisibleIndex(m_aRows.last()));
    SelectRow(m_aRows.last(), 0, 0, 0, 0, 0);
}

void TreeListCtrl::ForgetRows(const RowItem* root, bool subtree)
{
    // Without subtree only the row itself is forgotten, which suits a deleted child row whose own
    // children live on under its parent.
    const auto gone
        = [&](RowItem* row) { return row && (row == root || (subtree && IsInSubtree(row, root))); };
    for (RowItem** pointer :
        { &m_pCurrentRow, &m_pFocusRow, &m_pPendingRow, &m_pLastSelectedRow }) {
        if (gone(*pointer))
            *pointer = nullptr;
    }
    m_aPaintedRows.removeIf(gone);
    InvalidateRowLayout();
}

void TreeListCtrl::OnDeletingRow(RowItem*, int) { }

RowItem* TreeListCtrl::RowInPlace(const QList<RowItem*>& rows, qsizetype at, RowItem* none)
{
    // After a removal the next row has moved into the freed index and is chosen. If the last of
    // three rows went, index 2 is past the end and the row at 1 is chosen; an empty list gives the
    // fallback.
    if (at < rows.size())
        return rows.at(at);
    return at > 0 ? rows.at(at - 1) : none;
}

// Deletes the given row, or the current row for null. A child row hands its children to its
// parent, whereas a top-level row goes together with its subtree. Returns 0 if there is no row or
// it is not in the list it should be in.
int TreeListCtrl::DeleteRow(RowItem* row, int silent)
{
    if (!row)
        row = m_pCurrentRow;
    if (!row)
        return 0;
    QPointer<TreeListCtrl> self(this);

    if (RowItem* parent = row->m_pParent) {
        const qsizetype at = parent->m_aChildren.indexOf(row);
        if (at < 0)
            return 0;
        // Both values are taken before the row is unlinked and forgotten, because IsShown needs
        // the parent link and ForgetRows clears m_pCurrentRow.
        const int shownBefore = IsShown(row) ? VisibleRowsOf(row) : 0;
        const bool wasCurrent = row == m_pCurrentRow;
        parent->RemoveChildRow(row);
        SetVirtualHeight(m_nVirtualHeight - shownBefore);
        if (!silent)
            update();
        ResetTotalWidth();
        ForgetRows(row, false);
        OnDeletingRow(row, 0);
        if (wasCurrent)
            SelectRow(RowInPlace(parent->m_aChildren, at, parent), silent, 0, 0, 0, 1);
        // The children move up to the parent; the rows they show count now.
        const QList<RowItem*> children = std::exchange(row->m_aChildren, {});
        // Under a shown, expanded parent, an expanded row with two leaves took 3 off the height
        // and gets 2 back. A collapsed one took only 1 off and also gets 2 back, so the list grows
        // by one row.
        int shownAfter = 0;
        for (RowItem* child : children) {
            // The link to the old row is cut before the child is attached to its new parent.
            child->m_pParent = nullptr;
            AttachChild(parent, child);
            shownAfter += IsShown(child) ? VisibleRowsOf(child) : 0;
        }
        if (shownAfter)
            SetVirtualHeight(m_nVirtualHeight + shownAfter);
        InvalidateRowLayout();
        delete row;
        return 1;
    }

    const qsizetype at = m_aRows.indexOf(row);
    if (at < 0)
        return 0;
    m_aRows.removeAt(at);
    SetVirtualHeight(m_nVirtualHeight - VisibleRowsOf(row));
    ResetTotalWidth();
    if (!silent)
        update();
    // The selection goes with the subtree, wherever in it it was.
    const bool selectionGone = m_pCurrentRow && IsInSubtree(m_pCurrentRow, row);
    ForgetRows(row, true);
    OnDeletingRow(row, 1);
    // OnDeletingRow may have destroyed the list, so the members are used only if the guard still
    // holds.
    if (selectionGone && self)
        SelectRow(RowInPlace(m_aRows, at, nullptr), silent, 0, 0, 0, 1);
    // The row left m_aRows earlier, so it is deleted here even if the list is gone; no member is
    // touched from here on.
    delete row;
    return 1;
}

void TreeListCtrl::DeleteRowItems(const QList<RowItem*>& rows)
{
    QPointer<TreeListCtrl> self(this);
    for (RowItem* row : rows) {
        if (!row || !self)
            continue;
        // The deletions run silently, so that the selection is announced after the loop instead of
        // for each click-like reselection in between.
        DeleteRow(row, 1);
    }
    if (!self)
        return;
    SelectRow(m_pCurrentRow, 0, 0, 0, 0, 0);
    // Selecting null notifies at once, and the receiver may have destroyed the list. With no
    // current row that notification was also the last one needed.
    if (!self || m_aRows.isEmpty() || !m_pCurrentRow)
        return;
    RestartDwellTimer();
    Notify(WM_TREELIST_SELCHANGE, m_pCurrentRow, -1, TREELIST_STATE_NONE, TREELIST_VALUE_RESELECTED,
        nullptr);
}

int TreeListCtrl::DeleteAllRows()
{
    m_pCurrentRow = m_pFocusRow = m_pPendingRow = m_pLastSelectedRow = nullptr;
    m_aPaintedRows.clear();
    // The rows are moved out first, so OnDeletingRow already finds an empty list, while the row
    // objects stay alive until each has been reported.
    const QList<RowItem*> rows = std::exchange(m_aRows, {});
    for (RowItem* row : rows)
        OnDeletingRow(row, 1);
    qDeleteAll(rows);
    InvalidateRowLayout();
    SetVirtualHeight(0);
    update();
    return 1;
}

void TreeListCtrl::MoveRow(RowItem* row, RowItem* newParent)
{
    // Moving a row into its own subtree would make the parent links a ring.
    if (!row || row == newParent || (newParent && IsInSubtree(newParent, row)))
        return;
    // Counted before unlinking, as the old parent decides whether the row was shown. An expanded
    // row showing two children counts 3; moved under a parent that hides it, it counts 0
    // afterwards and the height drops by 3.
    const int before = IsShown(row) ? VisibleRowsOf(row) : 0;
    if (RowItem* parent = row->m_pParent) {
        if (!parent->RemoveChildRow(row))
            return;
    } else if (!m_aRows.removeOne(row)) {
        return;
    }
    if (newParent) {
        AttachChild(newParent, row);
    } else {
        // A row that becomes top-level goes to the end without being sorted in, and needs its
        // parent link and depth reset.
        row->m_pParent = nullptr;
        row->SetRowDepth(1);
        m_aRows.append(row);
    }
    const int after = IsShown(row) ? VisibleRowsOf(row) : 0;
    InvalidateRowLayout();
    SetVirtualHeight(m_nVirtualHeight - before + after);
    update();
}

void TreeListCtrl::MoveRowUp(RowItem* row)
{
    const qsizetype at = m_aRows.indexOf(row);
    // Child rows are not found in m_aRows and give -1, so they are left alone like the first row.
    // The swap lasts until the next sort.
    if (at <= 0)
        return;
    m_aRows.swapItemsAt(at, at - 1);
    InvalidateRowLayout();
    update();
}

void TreeListCtrl::MoveRowDown(RowItem* row)
{
    const qsizetype at = m_aRows.indexOf(row);
    // This covers both the last row and a row that is not top-level.
    if (at < 0 || at + 1 >= m_aRows.size())
        return;
    m_aRows.swapItemsAt(at, at + 1);
    InvalidateRowLayout();
    update();
}

void TreeListCtrl::UpdateRowOrder()
{
    if (m_aRows.size() < 2 || (m_dwStyle & TLS_UNSORTED))
        return;
    QuickSort(m_aRows, m_nSortColumn, 0, int(m_aRows.size()) - 1, m_bSortAscending);
    for (RowItem* row : std::as_const(m_aRows)) {
        if (row->m_aChildren.size() > 1)
            row->ReOrderChilrenRows(m_nSortColumn, m_bSortAscending);
    }
    InvalidateRowLayout();
}

void TreeListCtrl::RecalculateVirtualHeight()
{
    // An expanded row showing three leaves and a collapsed row give 4 + 1 = 5.
    int rows = 0;
    for (const RowItem* row : std::as_const(m_aRows))
        rows += VisibleRowsOf(row);
    SetVirtualHeight(rows);
    update();
}

void TreeListCtrl::SetVirtualHeight(int rows)
{
    m_nVirtualHeight = rows;
    InvalidateRowLayout();
    // The offset is in pixels, the height in rows: 20 rows of 18 pixels in a 200 pixel area leave
    // 160 to scroll, so an offset of 300 is cut to 160.
    const int spare = rows * m_nRowHeight - m_rcRows.height();
    if (spare > 0 && m_nVScrollOffset > spare)
        m_nVScrollOffset = spare;
    m_bVScrollBar = 0;
}

void TreeListCtrl::ExpandRowCounted(RowItem* row, int expand)
{
    // Expanding inside a hidden branch changes the row's state but not the height; those rows
    // count once the branch itself is shown.
    const bool shown = IsShown(row);
    const int changed = row->ExpandRow(expand, 0);
    if (!changed || !shown)
        return;
    SetVirtualHeight(m_nVirtualHeight + (expand ? changed : -changed));
}

void TreeListCtrl::ExpandAllRows(int expand, int childrenOnly)
{
    // Reaches the top-level rows and their direct children, not deeper levels. A parent goes
    // before its children, so when it collapses they are already hidden and are not subtracted
    // twice.
    for (RowItem* row : std::as_const(m_aRows)) {
        if (!childrenOnly)
            ExpandRowCounted(row, expand);
        for (RowItem* child : std::as_const(row->m_aChildren))
            ExpandRowCounted(child, expand);
    }
    update();
}

void TreeListCtrl::SetRowHeight(int height)
{
    m_nRowHeight = height;
    InvalidateRowLayout();
    update();
}

void TreeListCtrl::SetPreviewStatus(int status)
{
    if (m_bPreviewStatus == status)
        return;
    m_bPreviewStatus = status;
    update();
}

// --- Selection, focus and check boxes ---

bool TreeListCtrl::IsCtrlDown() const
{
    return QGuiApplication::keyboardModifiers() & Qt::ControlModifier;
}

void TreeListCtrl::RestartDwellTimer()
{
    m_nDwellTimer = TREELIST_TIMER_DWELL;
    // Starting a running timer begins its interval anew, so the dwell notification comes only
    // after a pause in the activity. A negative dwell time counts as 0.
    m_pDwellTimer->start(qMax(0, m_nDwellTime));
}

void TreeListCtrl::KillDwellTimer()
{
    m_pDwellTimer->stop();
    m_nDwellTimer = -1;
}

void TreeListCtrl::DeselectAll(RowItem* except)
{
    QList<RowItem*> selected;
    GetSelectedRows(&selected);
    for (RowItem* row : std::as_const(selected)) {
        if (row != except)
            row->m_bSelected = 0;
    }
}

int TreeListCtrl::SelectedRowCount()
{
    QList<RowItem*> selected;
    GetSelectedRows(&selected);
    return int(selected.size());
}

// Makes a row current and marks it, then notifies at once or records a pending notification. With
// Ctrl down the row's mark is toggled, and the current row stays as it was.
void TreeListCtrl::SelectRow(
    RowItem* row, int silent, int doubleClick, int hover, int exclusive, int notifyNow)
{
    m_pPendingRow = nullptr;
    const bool ctrl = IsCtrlDown();
    if (!ctrl) {
        if (!exclusive) {
            if (m_pCurrentRow)
                m_pCurrentRow->m_bSelected = 0;
        } else if (row && !row->m_bSelected) {
            // DeselectAll clears this mark too; the assignment after the null check sets it again.
            // An exclusive call on a row that is already selected leaves the other selected rows
            // marked.
            row->m_bSelected = 1;
            m_bMultiSelect = 0;
            DeselectAll(nullptr);
        }
        m_pCurrentRow = row;
    } else {
        m_bMultiSelect = 1;
        KillDwellTimer();
    }
    update();
    // Losing the selection is reported even when silent is set.
    if (!row) {
        Notify(WM_TREELIST_SELCHANGE, nullptr, -1, TREELIST_STATE_NONE, TREELIST_VALUE_RESELECTED,
            nullptr);
        return;
    }
    // With Ctrl a selected row loses its mark; in the other cases the row ends up marked.
    row->m_bSelected = ctrl && row->m_bSelected ? 0 : 1;
    m_pLastSelectedRow = row;
    if (silent)
        return;
    RestartDwellTimer();
    if (doubleClick) {
        if (notifyNow) {
            Notify(WM_TREELIST_SELCHANGE, row, -1, TREELIST_STATE_DOUBLECLICK, 0, nullptr);
            return;
        }
        // Without notifyNow the row and state are only stored. The next SelectRow drops them, and
        // ForgetRows does so if the row is deleted.
        m_pPendingRow = row;
        m_nPendingState = TREELIST_STATE_DOUBLECLICK;
        return;
    }
    if (hover) {
        if (!exclusive && !ctrl)
            Notify(WM_TREELIST_SELCHANGE, row, -1, TREELIST_STATE_HOVER, 0, nullptr);
        return;
    }
    // Exclusive and Ctrl selections send no click notification and leave none pending.
    if (exclusive || ctrl)
        return;
    if (notifyNow) {
        Notify(WM_TREELIST_SELCHANGE, row, -1, TREELIST_STATE_CLICK, 0, nullptr);
        return;
    }
    m_pPendingRow = row;
    m_nPendingState = TREELIST_STATE_CLICK;
}

void TreeListCtrl::GetSelectedRows(QList<RowItem*>* rows)
{
    for (RowItem* row : std::as_const(m_aRows))
        row->GetSelectedRows(rows);
}

void TreeListCtrl::GetCheckedRows(QList<RowItem*>* rows)
{
    for (RowItem* row : std::as_const(m_aRows))
        row->GetCheckedRows(rows);
}

void TreeListCtrl::InvertCheckBoxSelections()
{
    for (RowItem* row : std::as_const(m_aRows))
        row->InvertCheckBoxSelections(0);
    update();
}

void TreeListCtrl::SetOnFocusRow(RowItem* row)
{
    if (row == m_pFocusRow)
        return;
    // At most one row carries the mark, so the old one is cleared before the pointer moves on.
    if (m_pFocusRow)
        m_pFocusRow->m_bFocusMark = 0;
    m_pFocusRow = row;
    if (row)
        row->m_bFocusMark = 1;
    update();
}

void TreeListCtrl::OnSetFocus()
{
    m_bHasFocus = 1;
    RestartDwellTimer();
    update();
}

void TreeListCtrl::OnKillFocus()
{
    m_bHasFocus = 0;
    m_pKillFocusTimer->start(TREELIST_KILLFOCUS_MS);
    update();
}

void TreeListCtrl::OnTimer(unsigned id)
{
    if (id != TREELIST_TIMER_DWELL)
        return;
    // Stopped before notifying, so that a dwell timer restarted by the receiver keeps running.
    KillDwellTimer();
    Notify(WM_TREELIST_DWELL, m_pCurrentRow, -1, TREELIST_STATE_DWELL, TREELIST_VALUE_RESELECTED,
        nullptr);
}

void TreeListCtrl::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    OnSetFocus();
}

void TreeListCtrl::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    OnKillFocus();
}

// --- Notifications ---

void TreeListCtrl::SendNotification(_struct_LUMLISTNOTIFMSG& note)
{
    // Parent and flag are read before the first send, because the members must not be touched if a
    // receiver destroys the list.
    QPointer<TreeListCtrl> self(this);
    QPointer<QWidget> parent = parentWidget();
    const bool toParent = m_bNotifyParent != 0;
    // Only the address travels with the event. sendEvent returns after the handling, so the
    // caller's record outlives both deliveries, but a receiver must not keep the pointer.
    const LPARAM address = reinterpret_cast<LPARAM>(&note);
    ThreadMessageEvent own(note.code, 0, address);
    QCoreApplication::sendEvent(this, &own);
    // A receiver that closed the list leaves its rows gone: the parent hears nothing.
    if (!self || !toParent || !parent)
        return;
    ThreadMessageEvent forwarded(note.code, 0, address);
    QCoreApplication::sendEvent(parent, &forwarded);
}

int TreeListCtrl::Notify(
    unsigned message, RowItem* row, int, unsigned state, qint32 value, _struct_HITINFO* hit)
{
    _struct_LUMLISTNOTIFMSG note;
    note.hwndFrom = this;
    // A name that is not a number gives the id 0.
    note.idFrom = objectName().toUInt();
    note.code = message;
    if (hit) {
        // Only the coordinates are taken from the hit here, whereas the other overload copies the
        // whole record.
        note.hitInfo.x = hit->x;
        note.hitInfo.y = hit->y;
    }
    note.pRow = row;
    note.uState = state;
    note.lValue = value;
    SendNotification(note);
    return 1;
}

int TreeListCtrl::Notify(unsigned message, unsigned value, _struct_HITINFO* hit)
{
    _struct_LUMLISTNOTIFMSG note;
    note.hwndFrom = this;
    note.idFrom = objectName().toUInt();
    note.code = message;
    note.uValue = value;
    if (hit)
        note.hitInfo = *hit;
    SendNotification(note);
    return 1;
}

void TreeListCtrl::NotifyParent(_struct_LUMLISTNOTIFMSG* note)
{
    if (!note)
        return;
    // Goes to this list's own event handler, without the forwarding step of SendNotification.
    ThreadMessageEvent event(note->code, 0, reinterpret_cast<LPARAM>(note));
    QCoreApplication::sendEvent(this, &event);
}

bool TreeListCtrl::event(QEvent* event)
{
    if (event->type() != ThreadMessageEvent::EventType())
        return QWidget::event(event);
    auto* message = static_cast<ThreadMessageEvent*>(event);
    // A posted record lives until the message has been handled.
    const std::unique_ptr<MessageRecord> record = message->TakeRecord();
    // The handler's result is stored in the event, where the sender can read it.
    SetSentMessageResult(
        event, OnWindowMessage(message->message(), message->wParam(), message->lParam()));
    return true;
}

LRESULT TreeListCtrl::OnWindowMessage(unsigned, WPARAM, LPARAM)
{
    return 0;
}
