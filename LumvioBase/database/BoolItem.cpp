/*
 * Keeps a bool field as a number and builds its text on demand. Taking over a different value
 * clears the text and flags a change, so that the next text request writes it anew from the
 * number. Objects live in a pool, which is created and destroyed through the two static cache
 * calls.
 */
#include "database/BoolItem.h"

#include "database/ItemPool.h"

BoolItem::BoolItem(const QString& sText)
    : Item(FIELD_BOOL, sText)
{
    if (!sText.isEmpty())
        m_bValue = sText == u"0" ? 0 : 1;
}

BoolItem::~BoolItem() = default;

QString BoolItem::GetItemString()
{
    // A text already held is returned as it stands until a change is flagged, so "yes" stays
    // "yes".
    if (m_sItem.isEmpty() || m_bChanged)
        m_sItem = m_bValue ? QStringLiteral("1") : QStringLiteral("0");
    return m_sItem;
}

Item* BoolItem::CreateCopyItem()
{
    return new BoolItem(*this);
}

void BoolItem::SetItem(Item* pFrom)
{
    auto* pSource = dynamic_cast<BoolItem*>(pFrom);
    if (!pSource || !pSource->IsBoolean() || pSource->m_bValue == m_bValue)
        return;
    m_sItem.clear();
    m_bValue = pSource->m_bValue;
    m_bChanged = 1;
}

int BoolItem::IsSame(Item* pOther)
{
    auto* pSource = dynamic_cast<BoolItem*>(pOther);
    return pSource && IsBoolean() && pSource->IsBoolean() && pSource->m_bValue == m_bValue;
}

void* BoolItem::operator new(std::size_t nSize) noexcept
{
    return ItemPool<BoolItem>::Allocate(nSize);
}

void BoolItem::operator delete(void* pObject) noexcept
{
    ItemPool<BoolItem>::Free(pObject);
}

void BoolItem::InitializeBoolItemCache()
{
    ItemPool<BoolItem>::Create();
}

void BoolItem::ReleaseBoolItemCache()
{
    ItemPool<BoolItem>::Destroy();
}
