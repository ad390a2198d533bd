/*
 * Keeps a list of rows, at most two levels deep, and the bookkeeping that painting and input rely
 * on: a key map, the selection, the focus, row offsets and column widths. Rows enter through
 * AddRow or AppendRows and leave through RemoveRowByKey or ClearRows; these change the arrays
 * under m_csRows and release rows after letting go of it. While m_bRowTopsValid holds, m_aRowTops
 * has one entry per top row plus the total height, and insertions, removals and sorts adjust it
 * instead of measuring again. Column widths and the total height are brought up to date last, once
 * the arrays are settled.
 */
#include "tabs/CLumvioListCtrl.h"

#include "platform/GuiThread.h"
#include "platform/SentMessage.h"
#include "platform/ThreadMessage.h"
#include "tabs/CLumvioListItem.h"
#include "tabs/LumvioEpisodeTooltip.h"
#include "utilities/Prefetch.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>

namespace {
// The key map's first room, as much as its smallest table holds anyway.
constexpr qsizetype MinKeyRoom = 64;
}

CLumvioListCtrl::CLumvioListCtrl(QWidget* parent)
    : QWidget(parent)
    , m_sEmptyText(QString::fromLatin1(LUMLIST_DEFAULT_EMPTY_TEXT))
{
    // Qt no longer clears the background before a paint, so the paint code has to cover the whole
    // area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves would arrive only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    m_HeaderFont.SetFontInfo(QStringLiteral("Tahoma"), 7, 1, 0, 0, 0xFFFFFF);
    m_EmptyFont.SetFontInfo(QStringLiteral("Tahoma"), 8, 0, 0, 0, 0xFFFFFF);
    m_LoadingFont.SetFontInfo(QStringLiteral("Tahoma"), 10, 1, 0, 0, 0xFFFFFF);

    m_pDwellTimer = new QTimer(this);
    m_pDwellTimer->setSingleShot(true);
    m_pDwellTimer->setInterval(LUMLIST_DWELL_MS);
    connect(m_pDwellTimer, &QTimer::timeout, this, [this] { OnTimer(0); });

    InstallMouseHook();
    m_pTooltip = LumvioEpisodeTooltip::CreateTooltip(0, 0, 1, this);
    m_pTooltip->m_nHoverDelay = LUMLIST_TOOLTIP_HOVER_MS;
    m_pTooltip->m_bBesidePointer = 1;
    m_pTooltip->m_bCentreVertically = 1;
    LoadHeaderArt();
}

CLumvioListCtrl::~CLumvioListCtrl()
{
    // The application-wide filter goes first, so that no event is passed to a list already being
    // taken apart.
    RemoveMouseHook();
    qDeleteAll(m_aColumns);
    m_aColumns.clear();
    // Owners clear the rows first; rows left over are not leaked either.
    ClearRows();
}

QPointer<QObject> CLumvioListCtrl::GetCWnd()
{
    return QPointer<QObject>(this);
}

// The message goes to the parent widget if m_bNotifyParent is set and there is one, else to the
// list itself. The answer is cut down to 1 or 0.
LRESULT CLumvioListCtrl::SendListNotify(unsigned message, WPARAM wParam, LPARAM lParam)
{
    QObject* target = (m_bNotifyParent && parentWidget()) ? parentWidget() : this;
    return SendWindowMessage(target, message, wParam, lParam) ? 1 : 0;
}

// The result of OnWindowMessage is stored on the event, where the sender can read it. Such events
// end here, whatever the answer.
bool CLumvioListCtrl::event(QEvent* event)
{
    if (event->type() == ThreadMessageEvent::EventType()) {
        auto* message = static_cast<ThreadMessageEvent*>(event);
        SetSentMessageResult(
            event, OnWindowMessage(message->message(), message->wParam(), message->lParam()));
        return true;
    }
    return QWidget::event(event);
}

LRESULT CLumvioListCtrl::OnWindowMessage(unsigned, WPARAM, LPARAM)
{
    return 0;
}

Focusable* CLumvioListCtrl::FocusableOf(CLumvioListItem* row) const
{
    return row ? GetFocusable(row) : nullptr;
}

void CLumvioListCtrl::SetDwellDelay(int milliseconds)
{
    m_pDwellTimer->setInterval(milliseconds);
}

// --- Rows ---

qsizetype CLumvioListCtrl::InsertSorted(
    QList<CLumvioListItem*>& target, CLumvioListItem* row, bool ascending, int sortKey)
{
    // The rows are in order: the first row that sorts with or after the new one is found
    // by halving.
    auto at = std::partition_point(target.begin(), target.end(), [&](CLumvioListItem* k) {
        const int compared = k->CompareItem(row, sortKey);
        return ascending ? compared < 0 : compared > 0;
    });
    // A row goes in front of its equals: 5 into 2, 5, 5, 9 lands at index 1. The array must
    // already be in order by the same key and direction, or the halving finds an arbitrary place.
    const qsizetype index = at - target.begin();
    target.insert(index, row);
    return index;
}

// Registers the row under its key and puts it among the top rows, among the parent's children or,
// if the parent is not itself a top row, among the unshown rows. A row that held the key before is
// taken out, and its place, focus and selection pass on where they can.
void CLumvioListCtrl::AddRow(
    CLumvioListItem* row, const QString& key, CLumvioListItem* parent, bool append)
{
    Q_ASSERT(IsGuiThread());
    if (!row)
        return;
    CLumvioListItem* replaced = nullptr;
    bool columnsShown = false;
    // Becomes -1 below when the total cannot be derived from the old one and has to be measured
    // again.
    int newTotal = m_nTotalHeight;
    {
        RecursiveLockGuard lock(m_csRows);
        // The key map grows fourfold at a time: a fill row by row moves its keys fewer times.
        if (m_mKeys.size() >= m_mKeys.capacity())
            m_mKeys.reserve(std::max(m_mKeys.size() * 4, MinKeyRoom));
        // A new key is registered by the same look-up that finds it free.
        CLumvioListItem*& slot = m_mKeys[key];
        replaced = slot;
        if (!replaced)
            slot = row;
        Q_ASSERT(replaced != row);
        if (replaced == row)
            return;
        // The wanted parent is leaving with the replaced row, as that row itself or as its child,
        // so the new row becomes a top row.
        if (replaced && parent && IsInSubtree(parent, replaced))
            parent = nullptr;

        QList<CLumvioListItem*>* target = nullptr;
        const bool shown = !parent || m_aRows.contains(parent);
        if (!parent)
            target = &m_aRows;
        else if (shown)
            target = &parent->m_aChildren;

        // One row per key: the old row leaves and the new one takes its place.
        qsizetype replacedAt = -1;
        bool replacedFocused = false;
        bool replacedSelected = false;
        if (replaced) {
            QList<CLumvioListItem*>* from = nullptr;
            replacedAt = DetachRow(replaced, &from);
            // An index in another array says nothing about a place in this one.
            if (from != target)
                replacedAt = -1;
            DropKeys(replaced);
            // Read before ForgetSubtree, which clears the selection flags of the rows it forgets.
            replacedSelected = replaced->m_bSelected;
            replacedFocused = ForgetSubtree(replaced);
            replaced->m_bSelected = false;
        }

        // DropKeys has just removed the key, so slot no longer refers to a valid entry and the row
        // is registered afresh.
        if (replaced)
            m_mKeys.insert(key, row);
        row->m_sListKey = key;
        row->m_pList = this;
        row->SetParentRow(shown ? parent : nullptr);

        // Measured before the child goes in, so that the total can grow by the difference: a
        // parent going from 40 to 60 adds 20.
        const int parentBefore = (parent && shown) ? parent->GetItemHeight(true) : 0;
        if (!target) {
            m_aUnshownRows.append(row);
        } else {
            // In append order a replacement takes the old row's index and a new row goes to the
            // end. In a sorted list the old index does not count, since the new row may sort
            // elsewhere.
            const bool inOrder = m_nSortOrder == LUMLIST_ORDER_APPEND || append;
            qsizetype at = inOrder && replacedAt < 0 ? target->size() : replacedAt;
            if (inOrder && replacedAt >= 0)
                target->insert(replacedAt, row);
            else if (inOrder)
                target->append(row);
            else
                at = InsertSorted(
                    *target, row, m_nSortOrder == LUMLIST_ORDER_ASCENDING, m_nSortKey);
            // A new child changes its parent's height and so the offsets below it; these are left
            // to be rebuilt.
            if (target == &m_aRows)
                InsertRowTop(at, row);
            else
                m_bRowTopsValid = false;
            if (m_nSortOrder != LUMLIST_ORDER_APPEND || append)
                columnsShown = ShowColumnsWithText(row);
        }
        // The focus passes to the new row even if it was on a child of the replaced one.
        if (replacedFocused)
            m_pFocusedRow = row;
        if (replacedSelected && target) {
            row->m_bSelected = true;
            m_aSelection.append(row);
        }

        // The total grows by the new row alone, so that filling a list stays linear.
        if (replaced || m_bHeightOutdated)
            newTotal = -1;
        else if (target == &m_aRows)
            newTotal = m_nTotalHeight + row->GetItemHeight(true) + LUMLIST_ROW_GAP;
        else if (target)
            newTotal = m_nTotalHeight - parentBefore + parent->GetItemHeight(true);
    }
    // The release may destroy the row, so it waits until no pointer, key or array refers to it and
    // the lock is free.
    if (replaced)
        replaced->Release();
    if (columnsShown)
        RecalcColumnWidths();
    if (newTotal < 0)
        RecalcTotalHeight(false);
    else
        ApplyTotalHeight(newTotal);
}

// Takes the row out of whichever array holds it, and returns its index there with the array in
// from; -1 and null mean that none did. The caller holds m_csRows, and still has the keys, the
// pointers and the release to see to.
qsizetype CLumvioListCtrl::DetachRow(CLumvioListItem* row, QList<CLumvioListItem*>** from)
{
    *from = nullptr;
    QList<CLumvioListItem*>* arrays[] = { &m_aRows, nullptr, &m_aUnshownRows };
    if (CLumvioListItem* parent = row->GetParentRow())
        arrays[1] = &parent->m_aChildren;
    for (QList<CLumvioListItem*>* array : arrays) {
        if (!array)
            continue;
        const qsizetype at = array->indexOf(row);
        if (at < 0)
            continue;
        array->removeAt(at);
        *from = array;
        if (array == &m_aRows && m_bRowTopsValid) {
            // The rows below move up by the row's height.
            const int step = m_aRowTops[size_t(at) + 1] - m_aRowTops[size_t(at)];
            // The same test as in InsertRowTop, where a row counts as flat if its height is at
            // most the gap; the step has one more gap in it. The two must agree or the count
            // drifts.
            if (step <= 2 * LUMLIST_ROW_GAP)
                --m_nFlatRows;
            // Offsets 0, 20, 50, 90 without the row at index 1 (step 30) become 0, 50, 90 and then
            // 0, 20, 60; the last entry remains the total.
            m_aRowTops.erase(m_aRowTops.begin() + at);
            for (auto top = m_aRowTops.begin() + at; top != m_aRowTops.end(); ++top)
                *top -= step;
        } else if (array != &m_aUnshownRows) {
            // A removed child shortens its parent, which shifts the rows below. Unshown rows take
            // up no height and leave the offsets valid.
            m_bRowTopsValid = false;
        }
        if (array == &m_aRows)
            DrawnRowRemoved(at);
        return at;
    }
    return -1;
}

qsizetype CLumvioListCtrl::IndexOfTopRow(CLumvioListItem* row) const
{
    // Keys and clicks mostly concern a row in view or next to it.
    const qsizetype end = std::min(m_nDrawnEnd + 1, m_aRows.size());
    for (qsizetype k = std::max<qsizetype>(0, m_nDrawnFirst - 1); k < end; ++k) {
        if (m_aRows.at(k) == row)
            return k;
    }
    return m_aRows.indexOf(row);
}

void CLumvioListCtrl::DropKeys(CLumvioListItem* row)
{
    auto drop = [this](CLumvioListItem* item) {
        const QString key = std::exchange(item->m_sListKey, QString());
        // The key may meanwhile belong to another row, whose entry has to stay.
        if (m_mKeys.value(key) == item)
            m_mKeys.remove(key);
    };
    drop(row);
    for (CLumvioListItem* child : std::as_const(row->m_aChildren))
        drop(child);
}

bool CLumvioListCtrl::IsInSubtree(CLumvioListItem* row, CLumvioListItem* root)
{
    // Looks one level up and no further, which is enough because rows nest only two deep. A null
    // row is in no subtree.
    return row && (row == root || row->GetParentRow() == root);
}

// Clears the list's pointers to the row and its children and takes them out of the selection.
// Returns whether the focus was among them, so that AddRow can hand it on. This has to run while
// the row is still alive.
bool CLumvioListCtrl::ForgetSubtree(CLumvioListItem* row)
{
    const bool focused = IsInSubtree(m_pFocusedRow, row);
    for (CLumvioListItem** pointer :
        { &m_pFocusedRow, &m_pAnchorRow, &m_pPendingRow, &m_pPressedRow, &m_pHoverRow }) {
        if (IsInSubtree(*pointer, row))
            *pointer = nullptr;
    }
    if (!m_pPendingRow)
        m_ptPending = QPoint(-1, -1);
    m_aSelection.removeIf([row](CLumvioListItem* selected) {
        if (!IsInSubtree(selected, row))
            return false;
        selected->m_bSelected = false;
        return true;
    });
    return focused;
}

// Removes the row registered under the key, then brings the parent and the total height up to
// date. With keepView the scroll position stays and no repaint is asked for here. Returns 1 if a
// row was removed, else 0.
int CLumvioListCtrl::RemoveRowByKey(const QString& key, bool keepView)
{
    Q_ASSERT(IsGuiThread());
    RecursiveLockGuard removal(m_csRemoval);
    m_bRemoving = true;
    // The tooltip stops tracking before the row it may be showing is released.
    if (m_pTooltip)
        m_pTooltip->TrackItem(nullptr, 0, 0);
    CLumvioListItem* row = nullptr;
    CLumvioListItem* parent = nullptr;
    {
        RecursiveLockGuard lock(m_csRows);
        row = m_mKeys.value(key, nullptr);
        // The parent is read while the row is still held: RemoveRow releases it.
        if (row)
            parent = row->GetParentRow();
    }
    int found = 0;
    if (row) {
        found = RemoveRow(row, keepView);
        if (parent)
            parent->UpdateItemContent(0);
        {
            RecursiveLockGuard lock(m_csRows);
            // The row may be gone by now: its pointer is compared, not followed. This also drops
            // the key of a row that RemoveRow found in no array.
            if (m_mKeys.value(key) == row)
                m_mKeys.remove(key);
        }
        if (!parent && m_bRowTopsValid) {
            // The row offsets followed the removal: their total needs no measuring.
            m_bHeightOutdated = false;
            ApplyTotalHeight(m_aRowTops.back());
        } else {
            RecalcTotalHeight(false);
        }
        if (!keepView)
            update();
    }
    m_bRemoving = false;
    return found;
}

// Takes the row out and releases it, but only marks the total height as outdated: RemoveRowByKey
// settles that afterwards. Returns 0 for null or for a row in no array.
int CLumvioListCtrl::RemoveRow(CLumvioListItem* row, bool keepView)
{
    Q_ASSERT(IsGuiThread());
    if (!row)
        return 0;
    QList<CLumvioListItem*>* from = nullptr;
    qsizetype at = -1;
    CLumvioListItem* parent = nullptr;
    {
        RecursiveLockGuard lock(m_csRows);
        parent = row->GetParentRow();
        at = DetachRow(row, &from);
        if (at < 0)
            return 0;
        DropKeys(row);
    }
    // The focus goes on to the row now in the removed one's place, else the one before
    // it; a child hands it to its sibling, else to its parent.
    CLumvioListItem* next = nullptr;
    if (from != &m_aUnshownRows) {
        // The index is the one before removal, so it now names the following row. Without B, A B C
        // gives C; without C, index 2 is past the end and B is taken.
        if (at < from->size())
            next = from->at(at);
        else if (at > 0)
            next = from->at(at - 1);
        else if (from != &m_aRows)
            next = parent;
    }
    if (!keepView) {
        // Scrolls back by the height the row was last drawn with; a row without a rectangle has
        // none and moves nothing.
        m_nScrollPos = std::max(0, m_nScrollPos - row->m_rcItem.height());
        // Has to come before ForgetSubtree, which sets the focused row to null. With keepView the
        // focus is simply dropped.
        if (IsInSubtree(m_pFocusedRow, row))
            SelectRow(next, 0, 0, false, false);
    }
    {
        RecursiveLockGuard lock(m_csRows);
        ForgetSubtree(row);
        row->m_bSelected = false;
        if (from != &m_aRows)
            row->SetParentRow(nullptr);
    }
    row->Release();
    if (from != &m_aUnshownRows)
        m_bHeightOutdated = true;
    return 1;
}

void CLumvioListCtrl::DrawnRowInserted(qsizetype at, CLumvioListItem* row)
{
    // The drawn rows keep their place among the others. A row moved here, or drawn before
    // in another list, has no rectangle until a frame draws it here.
    if (!row->m_rcItem.isNull())
        row->ResetItemRects();
    row->m_bAboveView = at < m_nDrawnFirst;
    // The drawn rows run from m_nDrawnFirst up to, not including, m_nDrawnEnd. With 3 to 8, an
    // insertion at 1 gives 4 to 9, one at 5 gives 3 to 9, and one at 8 changes nothing.
    if (at < m_nDrawnFirst)
        ++m_nDrawnFirst;
    if (at < m_nDrawnEnd)
        ++m_nDrawnEnd;
}

void CLumvioListCtrl::DrawnRowRemoved(qsizetype at)
{
    // The reverse of DrawnRowInserted: with 3 to 8, a removal at 1 gives 2 to 7 and one at 5 gives
    // 3 to 7.
    if (at < m_nDrawnFirst)
        --m_nDrawnFirst;
    if (at < m_nDrawnEnd)
        --m_nDrawnEnd;
}

// Called once the row is in m_aRows at this index. The drawn range is adjusted even while the
// offsets are stale, as it does not depend on them.
void CLumvioListCtrl::InsertRowTop(qsizetype at, CLumvioListItem* row)
{
    DrawnRowInserted(at, row);
    if (!m_bRowTopsValid)
        return;
    const int height = row->GetItemHeight(true);
    if (height <= LUMLIST_ROW_GAP)
        ++m_nFlatRows;
    const int step = height + LUMLIST_ROW_GAP;
    if (size_t(at) + 1 == m_aRowTops.size()) {
        // An appended row starts where the total was: only the total moves.
        m_aRowTops.push_back(m_aRowTops.back() + step);
        return;
    }
    const int top = m_aRowTops[size_t(at)];
    // The new row takes over the offset of the one it pushes down. With 0, 20, 50, a step of 30
    // put in at 1 gives 0, 20, 20, 50 and then 0, 20, 50, 80.
    m_aRowTops.insert(m_aRowTops.begin() + at, top);
    for (auto below = m_aRowTops.begin() + at + 1; below != m_aRowTops.end(); ++below)
        *below += step;
}

// For rows that changed places but not heights: the offsets are stale, while the total still
// holds. MarkHeightsOutdated is for changed heights and gives up both.
void CLumvioListCtrl::TopRowsChanged()
{
    m_bRowTopsValid = false;
}

// Has to run before a sort, while the drawn indices still name the rows that were drawn.
void CLumvioListCtrl::ForgetDrawnRows()
{
    if (!m_bDrawnRowsKnown)
        return;
    // Only the rows up to the last drawn one may be marked above the view.
    const qsizetype end = std::min(m_nDrawnEnd, m_aRows.size());
    for (qsizetype k = 0; k < end; ++k) {
        CLumvioListItem* row = m_aRows.at(k);
        if (k >= m_nDrawnFirst)
            row->ResetItemRects();
        row->m_bAboveView = false;
    }
    m_nDrawnFirst = m_nDrawnEnd = 0;
}

void CLumvioListCtrl::ReorderRowTops(const std::vector<qsizetype>& order)
{
    // Each row keeps its step (its height with children, and the gap), now in its new place.
    std::vector<int> tops(m_aRowTops.size());
    int top = 0;
    // order gives the former index for each new place. Offsets 0, 20, 50, 90 with the order 2, 0,
    // 1 become 0, 40, 60, 90.
    for (size_t k = 0; k < order.size(); ++k) {
        tops[k] = top;
        const size_t from = size_t(order[k]);
        top += m_aRowTops[from + 1] - m_aRowTops[from];
    }
    tops.back() = top;
    m_aRowTops = std::move(tops);
}

void CLumvioListCtrl::MarkHeightsOutdated()
{
    m_bHeightOutdated = true;
    m_bRowTopsValid = false;
}

// The row comes back reserved, and the caller has to release it. Look-up and Reserve share one
// lock, because a removal drops the key under that lock before it releases the row.
CLumvioListItem* CLumvioListCtrl::FindRow(const QString& key)
{
    RecursiveLockGuard lock(m_csRows);
    CLumvioListItem* row = m_mKeys.value(key, nullptr);
    if (row)
        row->Reserve();
    return row;
}

void CLumvioListCtrl::ClearRows()
{
    // The card's records go with the rows: its read timer must not act on them later.
    if (m_pTooltip)
        m_pTooltip->HideTooltip();
    QList<CLumvioListItem*> released;
    {
        RecursiveLockGuard lock(m_csRows);
        // The selection holds plain pointers to the rows and must be emptied before they are
        // released.
        ClearSelectionFlags();
        released = std::exchange(m_aRows, {});
        released += std::exchange(m_aUnshownRows, {});
        m_pPressedRow = m_pHoverRow = m_pFocusedRow = m_pAnchorRow = m_pPendingRow = nullptr;
        m_ptPending = QPoint(-1, -1);
        m_mKeys.clear();
        // A row that someone else has reserved outlives this call, so its key and its children's
        // keys are cleared here.
        for (qsizetype i = 0; i < released.size(); ++i) {
            PrefetchAhead(released, i);
            CLumvioListItem* row = released.at(i);
            row->m_sListKey.clear();
            for (CLumvioListItem* child : std::as_const(row->m_aChildren))
                child->m_sListKey.clear();
        }
        m_nScrollPos = 0;
        m_nTotalHeight = 0;
        m_bHeightOutdated = false;
        // An empty list still has one offset, the total of 0, which InsertRowTop builds on.
        m_aRowTops.assign(1, 0);
        m_bRowTopsValid = true;
        m_nFlatRows = 0;
        m_nDrawnFirst = m_nDrawnEnd = 0;
        m_bDrawnRowsKnown = true;
    }
    // Rows are freed outside the lock: a subclass's destructor may take locks of its own.
    for (qsizetype i = 0; i < released.size(); ++i) {
        PrefetchAhead(released, i);
        released.at(i)->Release();
    }
    // The emptied table keeps its room for the next fill: a table of thousands of rows
    // given back and made again costs more than walking it.
    released.clear();
    {
        RecursiveLockGuard lock(m_csRows);
        // The lock was free during the releases, so the old table goes back only if no rows have
        // been added since.
        if (m_aRows.isEmpty() && m_aRows.capacity() < released.capacity())
            m_aRows.swap(released);
    }
    update();
}

void CLumvioListCtrl::ReserveRows(qsizetype count)
{
    RecursiveLockGuard lock(m_csRows);
    m_aRows.reserve(m_aRows.size() + count);
    m_mKeys.reserve(m_mKeys.size() + count);
}

// Adds the rows at the end as top rows, whatever the sort order, and settles widths and height
// once for the whole batch. Returns the indices of rows whose key was already in use; these are
// not added, and remain the caller's to deal with. Null entries are skipped and not reported.
QList<qsizetype> CLumvioListCtrl::AppendRows(
    const QList<CLumvioListItem*>& rows, const QList<QString>& keys)
{
    Q_ASSERT(IsGuiThread());
    Q_ASSERT(rows.size() == keys.size());
    QList<qsizetype> taken;
    bool columnsShown = false;
    int added = 0;
    {
        RecursiveLockGuard lock(m_csRows);
        m_aRows.reserve(m_aRows.size() + rows.size());
        m_mKeys.reserve(m_mKeys.size() + rows.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            PrefetchAhead(rows, i);
            CLumvioListItem* row = rows.at(i);
            if (!row)
                continue;
            const qsizetype before = m_mKeys.size();
            CLumvioListItem*& slot = m_mKeys[keys.at(i)];
            // The look-up adds an entry only for a new key, so an unchanged size means a taken
            // one. With b already listed, the keys a, b, a return 1 and 2.
            if (m_mKeys.size() == before) {
                taken.append(i);
                continue;
            }
            slot = row;
            row->m_sListKey = keys.at(i);
            row->m_pList = this;
            row->SetParentRow(nullptr);
            m_aRows.append(row);
            InsertRowTop(m_aRows.size() - 1, row);
            // The call comes first in the condition, so that each row gets to show its columns
            // even after an earlier one did.
            columnsShown = ShowColumnsWithText(row) || columnsShown;
            added += row->GetItemHeight(true) + LUMLIST_ROW_GAP;
        }
    }
    if (columnsShown)
        RecalcColumnWidths();
    // With heights outdated the old total is no basis for adding to.
    if (m_bHeightOutdated)
        RecalcTotalHeight(false);
    else
        ApplyTotalHeight(m_nTotalHeight + added);
    return taken;
}

void CLumvioListCtrl::ClearSelectionFlags()
{
    for (CLumvioListItem* row : std::as_const(m_aSelection))
        row->m_bSelected = false;
    m_aSelection.clear();
}

// Moves a top row whose sort value has changed to its new place. A row that is not a top row is
// left alone, without a scroll reset or a repaint.
void CLumvioListCtrl::RepositionRow(CLumvioListItem* row, bool ascending, bool resetScroll)
{
    Q_ASSERT(IsGuiThread());
    bool moved = false;
    {
        RecursiveLockGuard lock(m_csRows);
        if (m_aRows.size() != 1 || m_aRows.first() != row) {
            const qsizetype at = m_aRows.indexOf(row);
            if (at < 0)
                return;
            m_aRows.removeAt(at);
            const qsizetype to = InsertSorted(m_aRows, row, ascending, m_nSortKey);
            // Both indices count the array without the row, so equal ones mean that it went back
            // to where it was.
            moved = to != at;
            if (moved) {
                // The removal is recorded first because the new index counts without the row.
                DrawnRowRemoved(at);
                DrawnRowInserted(to, row);
                TopRowsChanged();
            }
        }
    }
    if (resetScroll)
        m_nScrollPos = 0;
    if (resetScroll || moved)
        update();
}

namespace {
// Sorts the rows by a key that read() takes from each row into a plain array, keeping the
// order of rows with equal keys: no call into a row per comparison. The rows' former
// indices go to order, in their new order, when asked. False, with the rows untouched,
// when a row's class has a CompareItem of its own or a row's key does not order plainly.
template <typename Key, typename Read>
bool SortByPlainKeys(
    QList<CLumvioListItem*>& rows, bool ascending, std::vector<qsizetype>* order, Read read)
{
    struct Keyed {
        Key key;
        qsizetype index;
        CLumvioListItem* row;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(rows.size()));
    for (qsizetype k = 0; k < rows.size(); ++k) {
        CLumvioListItem* row = rows.at(k);
        Key key {};
        // Gives up before anything is written to rows, so the caller can still sort them another
        // way.
        if (!row->UsesBaseCompare() || !read(row, key))
            return false;
        keyed.push_back({ key, k, row });
    }
    // Equal keys fall back on the former index: stable, without a merge buffer.
    if (ascending)
        std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
            return a.key < b.key || (!(b.key < a.key) && a.index < b.index);
        });
    else
        std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
            // Descending order turns the keys around but not the tie-break: 3, 1, 3 from indices
            // 0, 1, 2 ends as 0, 2, 1.
            return b.key < a.key || (!(a.key < b.key) && a.index < b.index);
        });
    CLumvioListItem** out = rows.data();
    for (const Keyed& entry : keyed)
        *out++ = entry.row;
    if (order) {
        order->clear();
        order->reserve(keyed.size());
        for (const Keyed& entry : keyed)
            order->push_back(entry.index);
    }
    return true;
}
}

void CLumvioListCtrl::SortRowArray(
    QList<CLumvioListItem*>& rows, int sortKey, bool ascending, std::vector<qsizetype>* order)
{
    // Left empty unless a sort by plain keys succeeds, which is how SortRows tells whether it can
    // carry the offsets over.
    if (order)
        order->clear();
    const qsizetype count = rows.size();
    if (count < 2)
        return;
    if (sortKey == LUMLIST_SORTKEY_DATE
        && SortByPlainKeys<double>(rows, ascending, order,
            [](CLumvioListItem* row, double& key) { return row->GetPlainSortDate(key); }))
        return;
    if (sortKey == LUMLIST_SORTKEY_NUMBER
        && SortByPlainKeys<qint64>(rows, ascending, order, [](CLumvioListItem* row, qint64& key) {
               key = row->m_nSortNumber;
               return true;
           }))
        return;
    // A row moves before another only when it sorts strictly before it, so rows that
    // compare equal keep their order. Every loop is bounded by its run: rows that answer
    // inconsistently end in some order, never outside the array.
    auto before = [sortKey, ascending](CLumvioListItem* a, CLumvioListItem* b) {
        const int compared = a->CompareItem(b, sortKey);
        return ascending ? compared < 0 : compared > 0;
    };
    // The array is detached once here. Short runs are sorted in place, then merged in
    // pairs through a buffer: fewer comparisons (each a call into the row) than halving
    // around a pivot.
    CLumvioListItem** const row = rows.data();
    constexpr qsizetype Run = 8;
    for (qsizetype lo = 0; lo < count; lo += Run) {
        const qsizetype hi = std::min(lo + Run, count);
        for (qsizetype i = lo + 1; i < hi; ++i) {
            CLumvioListItem* moving = row[i];
            qsizetype j = i;
            for (; j > lo && before(moving, row[j - 1]); --j)
                row[j] = row[j - 1];
            row[j] = moving;
        }
    }
    // Up to eight rows make a single run, which is already sorted.
    if (count <= Run)
        return;
    std::vector<CLumvioListItem*> buffer(static_cast<size_t>(count));
    CLumvioListItem** from = row;
    CLumvioListItem** to = buffer.data();
    // Twenty rows make runs of 8, 8 and 4, then 16 and 4, then 20. The rows change between the two
    // arrays on each pass.
    for (qsizetype width = Run; width < count; width *= 2) {
        for (qsizetype lo = 0; lo < count; lo += 2 * width) {
            const qsizetype mid = std::min(lo + width, count);
            const qsizetype hi = std::min(lo + 2 * width, count);
            // Two runs already in order, as after a few inserts, are copied whole.
            if (mid == hi || !before(from[mid], from[mid - 1])) {
                std::copy(from + lo, from + hi, to + lo);
                continue;
            }
            qsizetype i = lo;
            qsizetype j = mid;
            CLumvioListItem** out = to + lo;
            // On a tie the left run goes first, which keeps equal rows in their former order.
            while (i < mid && j < hi)
                *out++ = before(from[j], from[i]) ? from[j++] : from[i++];
            out = std::copy(from + i, from + mid, out);
            std::copy(from + j, from + hi, out);
        }
        std::swap(from, to);
    }
    // After an odd number of passes the result is in the buffer: twelve rows take one pass and are
    // copied back, twenty take two and are already in place.
    if (from != row)
        std::copy(from, from + count, row);
}

// Sorts the top rows by m_nSortKey. It leaves m_nSortOrder as it is, and AddRow goes by that when
// placing a row, so the caller keeps the two in agreement.
void CLumvioListCtrl::SortRows(bool ascending, bool resetScroll)
{
    Q_ASSERT(IsGuiThread());
    {
        RecursiveLockGuard lock(m_csRows);
        if (m_aRows.size() > 1) {
            ForgetDrawnRows();
            std::vector<qsizetype> order;
            // The new order is of use only while the offsets are valid; otherwise, or after a sort
            // through CompareItem, they are marked stale.
            SortRowArray(m_aRows, m_nSortKey, ascending, m_bRowTopsValid ? &order : nullptr);
            if (!order.empty())
                ReorderRowTops(order);
            else
                TopRowsChanged();
        }
    }
    if (resetScroll)
        m_nScrollPos = 0;
    update();
}

void CLumvioListCtrl::SortChildRows(CLumvioListItem* parent, int sortKey, bool ascending)
{
    Q_ASSERT(IsGuiThread());
    if (!parent)
        return;
    {
        RecursiveLockGuard lock(m_csRows);
        // The order of the children does not alter their parent's height, so offsets and total
        // stay valid.
        SortRowArray(parent->m_aChildren, sortKey, ascending);
    }
    update();
}

void CLumvioListCtrl::ExpandFirstRow()
{
    if (m_aRows.isEmpty())
        return;
    m_aRows.first()->m_bExpanded = true;
    m_nScrollPos = 0;
    // The row's height now includes its children, so both the offsets and the total are out of
    // date.
    MarkHeightsOutdated();
    update();
}

// --- Columns ---

void CLumvioListCtrl::AddColumn(int id, const QString& caption, int width, bool hidden,
    const QList<QPixmap>* imageList, int image)
{
    auto* column = new LumListColumn;
    column->m_nId = id;
    column->m_sCaption = caption;
    column->m_nWidth = width;
    // A width of 0 makes the column flexible: RecalcColumnWidths gives it a share of the free
    // room.
    column->m_nFixedWidth = width;
    column->m_bHidden = hidden;
    // Only the pointer is kept, so the image list has to outlive the column.
    column->m_pImageList = imageList;
    column->m_nImage = image;
    m_aColumns.append(column);
    UpdateGeometry();
}

// Shows each hidden column for which the row has text; no column is hidden again here. True tells
// the caller to recalculate the widths, which it can do once for many rows.
bool CLumvioListCtrl::ShowColumnsWithText(CLumvioListItem* row)
{
    bool shown = false;
    for (qsizetype k = 0; k < m_aColumns.size(); ++k) {
        LumListColumn* column = m_aColumns.at(k);
        if (column->m_bHidden && !row->GetItemColumnText(int(k)).isEmpty()) {
            column->m_bHidden = false;
            shown = true;
        }
    }
    return shown;
}

void CLumvioListCtrl::RecalcColumnWidths()
{
    if (m_aColumns.isEmpty())
        return;
    int fixed = 0;
    int flexible = 0;
    for (const LumListColumn* column : std::as_const(m_aColumns)) {
        if (column->m_bHidden)
            continue;
        if (column->m_nFixedWidth != 0)
            fixed += column->m_nFixedWidth;
        else
            ++flexible;
    }
    if (flexible == 0)
        return;
    int free = m_rcClient.width() - fixed;
    if (IsScrollBarShown())
        free -= LUMLIST_SCROLLBAR_RESERVE;
    const int share = free / flexible;
    bool first = true;
    for (LumListColumn* column : std::as_const(m_aColumns)) {
        if (column->m_bHidden || column->m_nFixedWidth != 0)
            continue;
        // The first flexible column takes the pixels that do not divide evenly: 302 among three
        // gives 102, 100 and 100.
        column->m_nWidth = share + (first ? free % flexible : 0);
        first = false;
    }
}

// --- Tooltip ---

void CLumvioListCtrl::ShowItemTooltip(Focusable* item, int x, int y)
{
    if (!m_pTooltip)
        return;
    if (!item) {
        m_pTooltip->HideTooltip();
        return;
    }
    const QPoint screen = mapToGlobal(QPoint(x, y));
    m_pTooltip->SetItem(item, 0);
    m_pTooltip->TrackItem(item, screen.x(), screen.y());
}

// Zero turns marking as read off and leaves the earlier delay stored.
void CLumvioListCtrl::SetTooltipReadDelay(unsigned milliseconds)
{
    if (!m_pTooltip)
        return;
    m_pTooltip->m_bMarkRead = milliseconds != 0;
    if (milliseconds != 0)
        m_pTooltip->m_nReadDelay = int(milliseconds);
}

// --- The mouse hook ---

void CLumvioListCtrl::InstallMouseHook()
{
    if (m_bMouseHook || !qApp)
        return;
    // The filter sits on the application, so the release that ends a thumb drag is noticed even
    // over another widget.
    qApp->installEventFilter(this);
    m_bMouseHook = true;
}

void CLumvioListCtrl::RemoveMouseHook()
{
    if (!m_bMouseHook)
        return;
    if (qApp)
        qApp->removeEventFilter(this);
    m_bMouseHook = false;
}

// Only watches: the event goes on to its receiver. One release may pass here for several objects,
// but the first ends the drag and the others no longer match.
bool CLumvioListCtrl::eventFilter(QObject* watched, QEvent* event)
{
    if (m_bThumbDragging && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        MouseHookProc(0, LUMLIST_HOOK_LBUTTONUP, 0);
    return QWidget::eventFilter(watched, event);
}

LRESULT CLumvioListCtrl::MouseHookProc(int code, WPARAM message, LPARAM)
{
    if (code >= 0 && (message == LUMLIST_HOOK_LBUTTONUP || message == LUMLIST_HOOK_NCLBUTTONUP)
        && m_bThumbDragging) {
        m_bThumbDragging = false;
        update();
    }
    return 0;
}
