#include "database/Item.h"

#include "database/BoolItem.h"
#include "database/DateItem.h"
#include "database/DoubleItem.h"
#include "database/IntItem.h"
#include "database/LongItem.h"

#include <climits>

Item::Item(int iKind, const QString& sText)
    : m_sItem(sText)
{
    if (iKind < FIELD_INT || iKind > FIELD_LONG)
        iKind = FIELD_STRING;
    m_aKindFlags[iKind] = 1;
}

Item::Item(const Item& other) = default;
Item& Item::operator=(const Item& other) = default;
Item::~Item() = default;

QString Item::GetItemString()
{
    return m_sItem;
}

Item* Item::CreateCopyItem()
{
    return new Item(*this);
}

void Item::SetItem(Item* pFrom)
{
    if (!pFrom || !pFrom->IsString() || pFrom->m_sItem == m_sItem)
        return;
    m_sItem = pFrom->m_sItem;
    m_bChanged = 1;
}

int Item::IsSame(Item* pOther)
{
    return pOther && IsString() && pOther->IsString() && pOther->m_sItem == m_sItem;
}

Item* Item::CreateTypedItem(int iKind, const QString& sText)
{
    switch (iKind) {
    case FIELD_INT:
        return new IntItem(sText);
    case FIELD_DOUBLE:
        return new DoubleItem(sText);
    case FIELD_DATE:
        return new DateItem(sText);
    case FIELD_BOOL:
        return new BoolItem(sText);
    case FIELD_LONG:
        return new LongItem(sText);
    default:
        return new Item(FIELD_STRING, sText);
    }
}

int Item::GetItemTypeID() const
{
    for (int i = FIELD_INT; i <= FIELD_LONG; ++i) {
        if (m_aKindFlags[i])
            return i;
    }
    return FIELD_STRING;
}

void Item::InitializeItemCache() { }

void Item::ReleaseItemCache() { }

int Item::ParseInt(const QString& sText)
{
    int i = 0;
    const int n = sText.size();
    while (i < n && (sText[i] == u' ' || (sText[i] >= u'\t' && sText[i] <= u'\r')))
        ++i;
    bool bNegative = false;
    if (i < n && (sText[i] == u'-' || sText[i] == u'+')) {
        bNegative = sText[i] == u'-';
        ++i;
    }
    long long nValue = 0;
    for (; i < n && sText[i] >= u'0' && sText[i] <= u'9'; ++i) {
        nValue = nValue * 10 + (sText[i].unicode() - u'0');
        if (nValue > static_cast<long long>(INT_MAX) + 1)
            break;
    }
    if (bNegative)
        nValue = -nValue;
    if (nValue > INT_MAX)
        return INT_MAX;
    if (nValue < INT_MIN)
        return INT_MIN;
    return static_cast<int>(nValue);
}
