/*
 * Takes over and compares double fields by their number alone, clearing the text when a different
 * number comes in, with objects drawn from a pool that the static cache calls create and destroy.
 */
#include "database/DoubleItem.h"

#include "database/ItemPool.h"

DoubleItem::DoubleItem(const QString& sText)
    : Item(FIELD_DOUBLE, sText)
{
}

DoubleItem::~DoubleItem() = default;

Item* DoubleItem::CreateCopyItem()
{
    return new DoubleItem(*this);
}

void DoubleItem::SetItem(Item* pFrom)
{
    auto* pSource = dynamic_cast<DoubleItem*>(pFrom);
    if (!pSource || !pSource->IsDouble() || pSource->m_dValue == m_dValue)
        return;
    m_sItem.clear();
    m_dValue = pSource->m_dValue;
    m_bChanged = 1;
}

// Needs m_dValue filled in first: items just built from "1.5" and "2.5" both still hold 0.0 and
// count as the same.
int DoubleItem::IsSame(Item* pOther)
{
    auto* pSource = dynamic_cast<DoubleItem*>(pOther);
    return pSource && IsDouble() && pSource->IsDouble() && pSource->m_dValue == m_dValue;
}

void* DoubleItem::operator new(std::size_t nSize) noexcept
{
    return ItemPool<DoubleItem>::Allocate(nSize);
}

void DoubleItem::operator delete(void* pObject) noexcept
{
    ItemPool<DoubleItem>::Free(pObject);
}

void DoubleItem::InitializeDoubleItemCache()
{
    ItemPool<DoubleItem>::Create();
}

void DoubleItem::ReleaseDoubleItemCache()
{
    ItemPool<DoubleItem>::Destroy();
}
