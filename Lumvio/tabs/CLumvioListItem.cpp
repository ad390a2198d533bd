/*
 * Implements the base list row: sorting, hit testing, hover state, child rows and a lifetime
 * shared between threads and the painter. Reference holders and the painter work on one atomic
 * word, and whichever of Release and SetItemInUse brings it to zero deletes the row. A parent
 * holds one reference to each child and gives it up in its destructor. Layout, rectangle resets
 * and hit tests recurse through the children, while the drawing and most input handlers are
 * neutral defaults for subclasses.
 */
#include "tabs/CLumvioListItem.h"

#include "tabs/CLumvioListCtrl.h"

CLumvioListItem::CLumvioListItem() = default;

CLumvioListItem::~CLumvioListItem()
{
    // A child that another thread still holds outlives this row: it must not point back.
    const QList<CLumvioListItem*> children = std::exchange(m_aChildren, {});
    for (CLumvioListItem* child : children)
        child->SetParentRow(nullptr);
    // Release may delete the child, so the back pointers are cleared in a pass of their own first.
    for (CLumvioListItem* child : children)
        child->Release();
}

int CLumvioListItem::GetItemHeight(bool withChildren)
{
    int height = m_nHeight;
    if (withChildren) {
        for (CLumvioListItem* child : std::as_const(m_aChildren))
            height += child->GetItemHeight(true);
    }
    return height;
}

namespace {
// Needs only operator<, so it serves dates and numbers alike, and it cannot overflow as a
// subtraction could.
template <typename T> int Sign(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}
}

int CLumvioListItem::CompareItem(CLumvioListItem* other, int sortKey)
{
    switch (sortKey) {
    case LUMLIST_SORTKEY_DATE: {
        // Plain values where both rows have one: no call out per comparison.
        double mineValue = 0;
        double theirValue = 0;
        // An invalid date yields -1 and so sorts before any plain value, which is at least 0. A
        // valid date of value -1 would tie with it, so negative values are refused and the full
        // comparison below decides.
        if (GetPlainSortDate(mineValue) && other->GetPlainSortDate(theirValue))
            return Sign(mineValue, theirValue);
        const bool mine = m_dtSort.IsValid();
        const bool theirs = other->m_dtSort.IsValid();
        if (!mine)
            return theirs ? -1 : 0;
        if (!theirs)
            return 1;
        return Sign(m_dtSort, other->m_dtSort);
    }
    case LUMLIST_SORTKEY_TEXT: {
        const int result = m_sSortText.compare(other->m_sSortText, Qt::CaseSensitive);
        return result < 0 ? -1 : (result > 0 ? 1 : 0);
    }
    case LUMLIST_SORTKEY_NUMBER:
        return Sign(m_nSortNumber, other->m_nSortNumber);
    default:
        return 0;
    }
}

bool CLumvioListItem::GetPlainSortDate(double& value) const
{
    if (!m_dtSort.IsValid()) {
        value = -1;
        return true;
    }
    value = m_dtSort.GetValue();
    return value >= 0;
}

void CLumvioListItem::ResetItemRects()
{
    // Collapsed children are reset too, so no old rectangle answers once the row is expanded
    // again.
    for (CLumvioListItem* child : std::as_const(m_aChildren))
        child->ResetItemRects();
    m_rcItem = QRect();
}

CLumvioListItem* CLumvioListItem::HitTestItem(int x, int y)
{
    if (m_bExpanded) {
        for (CLumvioListItem* child : std::as_const(m_aChildren)) {
            if (CLumvioListItem* hit = child->HitTestItem(x, y))
                return hit;
        }
    }
    return m_rcItem.contains(x, y) ? this : nullptr;
}

int CLumvioListItem::DrawItem(QPainter*, QRect, int, const QList<LumListColumn*>&)
{
    return 0;
}

int CLumvioListItem::OnItemAuxPress(int, int)
{
    return 1;
}

int CLumvioListItem::OnItemAuxRelease(int, int)
{
    return 1;
}

int CLumvioListItem::OnItemMouseMove(int x, int y)
{
    const bool inside = m_rcItem.contains(x, y);
    if (m_bHover && !inside) {
        m_bHover = false;
        return 0;
    }
    if (inside) {
        m_bHover = true;
        return 1;
    }
    return 0;
}

int CLumvioListItem::OnItemMouseLeave(int, int)
{
    return 0;
}

int CLumvioListItem::OnItemLButtonDown(int, int)
{
    return 0;
}

int CLumvioListItem::OnItemLButtonUp(int, int)
{
    return 0;
}

void CLumvioListItem::RefreshItemColumns(bool redraw)
{
    // An empty rectangle means the row is not drawn at present, so it has no say in which columns
    // show.
    if (!m_pList || m_rcItem.isEmpty())
        return;
    if (m_pList->ShowColumnsWithText(this))
        m_pList->RecalcColumnWidths();
    if (redraw)
        m_pList->update();
}

QString CLumvioListItem::GetItemColumnText(int)
{
    return QString();
}

int CLumvioListItem::UpdateItemContent(int)
{
    return 0;
}

int CLumvioListItem::IsKeyJumpTarget()
{
    return 0;
}

// With one reference the word is 2, and 3 while painting. A Release meanwhile leaves 1, and
// clearing the mark then finds exactly 1 and deletes the row, so the caller must not touch the row
// afterwards.
void CLumvioListItem::SetItemInUse(bool inUse)
{
    if (inUse) {
        m_nState.fetch_or(InUseMark, std::memory_order_relaxed);
        return;
    }
    // The last reference went while the row was painted: the painter frees it.
    if (m_nState.fetch_and(~InUseMark, std::memory_order_acq_rel) == InUseMark)
        delete this;
}

void CLumvioListItem::Reserve()
{
    m_nState.fetch_add(OneReference, std::memory_order_relaxed);
}

int CLumvioListItem::Release()
{
    quint32 state = m_nState.load(std::memory_order_relaxed);
    // A failed exchange reloads state, so the checks run again on the current value. After the
    // loop state holds the word before the decrement: 2 means the row is freed here, 3 leaves it
    // to the painter.
    do {
        Q_ASSERT(state >= OneReference);
        if (state < OneReference)
            return 0;
    } while (!m_nState.compare_exchange_weak(
        state, state - OneReference, std::memory_order_acq_rel, std::memory_order_relaxed));
    // Only the last reference of a row not being painted frees it here.
    if (state != OneReference)
        return 0;
    delete this;
    return 1;
}

int CLumvioListItem::GetRefCount()
{
    // The division drops the in-use bit: a word of 5 is two references on a row being painted.
    return int(m_nState.load(std::memory_order_acquire) / OneReference);
}

bool CLumvioListItem::IsItemInUse()
{
    return m_nState.load(std::memory_order_acquire) & InUseMark;
}

CLumvioListItem* CLumvioListItem::GetParentRow()
{
    return m_pParent.load(std::memory_order_acquire);
}

void CLumvioListItem::SetParentRow(CLumvioListItem* parent)
{
    m_pParent.store(parent, std::memory_order_release);
}

void CLumvioListItem::AddChildRow(CLumvioListItem* child)
{
    if (!child)
        return;
    child->SetParentRow(this);
    // The list pointer is copied as it stands now, and the child's own children are not updated.
    child->m_pList = m_pList;
    m_aChildren.append(child);
}
