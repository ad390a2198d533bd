/*
 * Keeps an integer field as a number beside its text, and forms the text from the number when the
 * text is empty or the value is marked changed.
 */
#include "database/IntItem.h"

#include "database/ItemDecimalText.h"
#include "database/ItemPool.h"

IntItem::IntItem(const QString& sText)
    : Item(FIELD_INT, sText)
{
    if (!sText.isEmpty())
        m_iValue = ParseInt(sText);
}

IntItem::~IntItem() = default;

QString IntItem::GetItemString()
{
    if (m_sItem.isEmpty() || m_bChanged)
        SetDecimalText(m_sItem, m_iValue);
    return m_sItem;
}

Item* IntItem::CreateCopyItem()
{
    return new IntItem(*this);
}

void IntItem::SetItem(Item* pFrom)
{
    auto* pSource = dynamic_cast<IntItem*>(pFrom);
    if (!pSource || !pSource->IsInteger() || pSource->m_iValue == m_iValue)
        return;
    // The old text has to go: with "7" kept and a new value of -1, GetInt would parse the text
    // again and answer 7.
    m_sItem.clear();
    m_iValue = pSource->m_iValue;
    m_bChanged = 1;
}

int IntItem::IsSame(Item* pOther)
{
    auto* pSource = dynamic_cast<IntItem*>(pOther);
    return pSource && IsInteger() && pSource->IsInteger() && pSource->m_iValue == m_iValue;
}

int IntItem::GetInt()
{
    if (m_iValue == -1 && !m_sItem.isEmpty())
        m_iValue = ParseInt(m_sItem);
    return m_iValue;
}

// Because this is noexcept, a null from the pool makes the new expression give null without
// running the constructor, so CreateCopyItem can return null.
void* IntItem::operator new(std::size_t nSize) noexcept
{
    return ItemPool<IntItem>::Allocate(nSize);
}

void IntItem::operator delete(void* pObject) noexcept
{
    ItemPool<IntItem>::Free(pObject);
}

void IntItem::InitializeIntItemCache()
{
    ItemPool<IntItem>::Create();
}

void IntItem::ReleaseIntItemCache()
{
    ItemPool<IntItem>::Destroy();
}
