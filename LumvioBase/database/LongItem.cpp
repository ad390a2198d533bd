/*
 * Holds a 64-bit field value that is parsed from non-empty text on construction, compared and
 * taken over by number, and written back to text when the text is empty or the value is marked
 * changed.
 */
#include "database/LongItem.h"

#include "database/ItemDecimalText.h"
#include "database/ItemPool.h"

LongItem::LongItem(const QString& sText)
    : Item(FIELD_LONG, sText)
{
    if (!sText.isEmpty())
        m_iValue = ParseLong(sText);
}

LongItem::~LongItem() = default;

QString LongItem::GetItemString()
{
    if (m_sItem.isEmpty() || m_bChanged)
        SetDecimalText(m_sItem, m_iValue);
    return m_sItem;
}

Item* LongItem::CreateCopyItem()
{
    return new LongItem(*this);
}

void LongItem::SetItem(Item* pFrom)
{
    auto* pSource = dynamic_cast<LongItem*>(pFrom);
    if (!pSource || !pSource->IsLong() || pSource->m_iValue == m_iValue)
        return;
    m_sItem.clear();
    m_iValue = pSource->m_iValue;
    m_bChanged = 1;
}

int LongItem::IsSame(Item* pOther)
{
    auto* pSource = dynamic_cast<LongItem*>(pOther);
    return pSource && IsLong() && pSource->IsLong() && pSource->m_iValue == m_iValue;
}

qint64 LongItem::GetLong()
{
    // Text given later through SetItemText is parsed here while the number is still -1. A real
    // "-1" is parsed on each call and gives -1 again.
    if (m_iValue == -1 && !m_sItem.isEmpty())
        m_iValue = ParseLong(m_sItem);
    return m_iValue;
}

void* LongItem::operator new(std::size_t nSize) noexcept
{
    return ItemPool<LongItem>::Allocate(nSize);
}

void LongItem::operator delete(void* pObject) noexcept
{
    ItemPool<LongItem>::Free(pObject);
}

void LongItem::InitializeLongItemCache()
{
    ItemPool<LongItem>::Create();
}

// Every LongItem must be deleted first: the pool frees its blocks without running destructors, and
// a later delete would run one on freed memory.
void LongItem::ReleaseLongItemCache()
{
    ItemPool<LongItem>::Destroy();
}
