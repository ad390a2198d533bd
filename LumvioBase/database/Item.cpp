/*
 * Implements the string value, the factory that picks a class for a field kind, and the decimal
 * parsing that the integer values share. SetItem and IsSame here accept only string sources;
 * IntItem and LongItem override them to compare numbers. ParseInt and ParseLong run one scanner
 * and differ only in the bounds they pass.
 */
#include "database/Item.h"

#include "database/BoolItem.h"
#include "database/DateItem.h"
#include "database/DoubleItem.h"
#include "database/IntItem.h"
#include "database/LongItem.h"

#include <climits>
#include <limits>

// The range is tested on the full int before narrowing to qint8, so a large unknown kind ends as
// FIELD_STRING instead of wrapping into another kind.
Item::Item(int iKind, const QString& sText)
    : m_sItem(sText)
    , m_iKind(static_cast<qint8>(iKind < FIELD_INT || iKind > FIELD_LONG ? FIELD_STRING : iKind))
{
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
    return m_iKind;
}

void Item::InitializeItemCache() { }

void Item::ReleaseItemCache() { }

namespace {
// Leading blanks, a sign and the digits that follow, as strtol reads them; the value
// saturates at the given bounds instead of wrapping.
qint64 ParseSaturated(const QString& sText, qint64 nMin, qint64 nMax)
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
    // The lowest negative number is one larger in size than the highest positive one. nMin + 1 is
    // negated because -nMin itself overflows for the qint64 minimum; with INT_MIN this gives
    // 2147483647 + 1 = 2147483648.
    const quint64 nLimit
        = bNegative ? static_cast<quint64>(-(nMin + 1)) + 1 : static_cast<quint64>(nMax);
    quint64 nValue = 0;
    for (; i < n && sText[i] >= u'0' && sText[i] <= u'9'; ++i) {
        nValue = nValue * 10 + (sText[i].unicode() - u'0');
        if (nValue > nLimit) {
            nValue = nLimit;
            break;
        }
    }
    if (!bNegative)
        return static_cast<qint64>(nValue);
    // At the limit nMin is returned directly, since a size of 9223372036854775808 does not fit a
    // qint64 to be negated.
    return nValue == nLimit ? nMin : -static_cast<qint64>(nValue);
}
}

// "3000000000" stops at its tenth digit with 2147483647, and "12px" gives 12; the int bounds make
// the cast lossless.
int Item::ParseInt(const QString& sText)
{
    return static_cast<int>(ParseSaturated(sText, INT_MIN, INT_MAX));
}

qint64 Item::ParseLong(const QString& sText)
{
    return ParseSaturated(
        sText, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
}
