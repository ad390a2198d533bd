/*
 * Keeps a date field as a text and as a date value and derives either from the other. The
 * constructor parses a text that is not empty, and the getters fill in the side that is still
 * missing. Taking over a different date clears the text and flags a change, which makes the next
 * text request format the new date.
 */
#include "database/DateItem.h"

#include "database/ItemPool.h"
#include "utilities/LumtekDateTime.h"

namespace {
// Equal when the status is the same and, for valid dates, the instant; two null dates
// are equal, two invalid ones are not.
bool SameDate(const OleDateTime& a, const OleDateTime& b)
{
    if (a.GetStatus() != b.GetStatus())
        return false;
    if (a.GetStatus() == OleDateTime::valid)
        return a.GetValue() == b.GetValue();
    return a.GetStatus() == OleDateTime::null;
}
}

DateItem::DateItem(const QString& sText)
    : Item(FIELD_DATE, sText)
{
    if (!sText.isEmpty())
        m_dtValue = LumtekDateTime::StringToDateTime(sText, 0);
}

DateItem::~DateItem() = default;

QString DateItem::GetItemString()
{
    // With neither a text nor a date there is nothing to format, and the empty text is returned.
    if ((m_sItem.isEmpty() && m_dtValue.GetStatus() != OleDateTime::invalid) || m_bChanged)
        m_sItem = LumtekDateTime::DateTimeToSimpleString(m_dtValue, 0);
    return m_sItem;
}

Item* DateItem::CreateCopyItem()
{
    return new DateItem(*this);
}

void DateItem::SetItem(Item* pFrom)
{
    auto* pSource = dynamic_cast<DateItem*>(pFrom);
    if (!pSource || !pSource->IsDate() || SameDate(pSource->m_dtValue, m_dtValue))
        return;
    m_sItem.clear();
    m_dtValue = pSource->m_dtValue;
    m_bChanged = 1;
}

// An item with an invalid date is not even the same as itself.
int DateItem::IsSame(Item* pOther)
{
    auto* pSource = dynamic_cast<DateItem*>(pOther);
    return pSource && IsDate() && pSource->IsDate() && SameDate(pSource->m_dtValue, m_dtValue);
}

OleDateTime DateItem::GetDateTime()
{
    // A text that gives an invalid date is parsed again at each call.
    if (m_dtValue.GetStatus() == OleDateTime::invalid && !m_sItem.isEmpty())
        m_dtValue = LumtekDateTime::StringToDateTime(m_sItem, 0);
    return m_dtValue;
}

void* DateItem::operator new(std::size_t nSize) noexcept
{
    return ItemPool<DateItem>::Allocate(nSize);
}

void DateItem::operator delete(void* pObject) noexcept
{
    ItemPool<DateItem>::Free(pObject);
}

void DateItem::InitializeDateItemCache()
{
    ItemPool<DateItem>::Create();
}

void DateItem::ReleaseDateItemCache()
{
    ItemPool<DateItem>::Destroy();
}
