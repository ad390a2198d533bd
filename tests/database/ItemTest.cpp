/*
 * Checks how typed values are created from a kind code and a text, when the text is turned into a
 * value and back, and how values are compared, assigned and copied. Tests build items through
 * Make, which owns the result, and reach the typed getters through As. Much of the behaviour hangs
 * on the changed flag: while it is clear the original text is kept, and once it is set the text is
 * rebuilt from the value. The item pools must be open, and the last test closes one of them for a
 * while.
 */
#include "database/Item.h"
#include "database/BoolItem.h"
#include "database/DateItem.h"
#include "database/DoubleItem.h"
#include "database/IntItem.h"
#include "database/LongItem.h"
#include "utilities/LumtekDateTime.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
std::unique_ptr<Item> Make(int iKind, const QString& sText)
{
    // CreateTypedItem hands over a raw pointer that the caller must delete, so it is wrapped at
    // once.
    return std::unique_ptr<Item>(Item::CreateTypedItem(iKind, sText));
}

template <class T> T* As(const std::unique_ptr<Item>& p)
{
    // Gives null when the item is of another class. Callers below dereference the result directly,
    // so T has to match the kind passed to Make.
    return dynamic_cast<T*>(p.get());
}
}

TEST(Item, CreateTypedItem_GivesClassAndKindPerCode)
{
    struct Case {
        int iKind;
        int iExpectedKind;
    } cases[] = { { FIELD_INT, FIELD_INT }, { FIELD_DOUBLE, FIELD_DOUBLE },
        { FIELD_DATE, FIELD_DATE }, { FIELD_BOOL, FIELD_BOOL }, { FIELD_STRING, FIELD_STRING },
        { FIELD_LONG, FIELD_LONG }, { 7, FIELD_STRING }, { -3, FIELD_STRING } };
    // The last two cases use codes outside the known kinds: 7 and -3 both fall back to a string
    // item instead of failing.
    for (const Case& c : cases) {
        auto p = Make(c.iKind, QStringLiteral("x"));
        ASSERT_TRUE(p) << c.iKind;
        EXPECT_EQ(p->GetItemTypeID(), c.iExpectedKind) << c.iKind;
        // The order of this array matters: index k is compared with the numeric kind code, so each
        // flag must stand at the position equal to its own FIELD_ value. Exactly one flag may be
        // set per item.
        const int aFlags[] = { p->IsInteger(), p->IsDouble(), p->IsDate(), p->IsBoolean(),
            p->IsString(), p->IsLong() };
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(aFlags[k], k == c.iExpectedKind ? 1 : 0) << c.iKind << " flag " << k;
    }
    EXPECT_EQ(Make(7, QStringLiteral("x"))->GetItemString(), QStringLiteral("x"));
}

TEST(Item, IntAndLongText_ParseLazilyAndKeepTheirText)
{
    // A long holds sizes of files over 4 GiB; an int saturates where the long goes on.
    struct Case {
        QString sText;
        int iValue;
        qint64 nLongValue;
    } cases[] = {
        { QStringLiteral("12abc"), 12, 12 },
        { QString(), -1, -1 },
        { QStringLiteral("  -42"), -42, -42 },
        { QStringLiteral("+7"), 7, 7 },
        { QStringLiteral("abc"), 0, 0 },
        { QStringLiteral("99999999999"), 2147483647, 99999999999LL },
        { QStringLiteral("-2147483649"), -2147483647 - 1, -2147483649LL },
        { QStringLiteral("5368709120"), 2147483647, 5368709120LL },
        { QStringLiteral("9223372036854775807"), 2147483647, 9223372036854775807LL },
        { QStringLiteral("99999999999999999999"), 2147483647, 9223372036854775807LL },
        { QStringLiteral("-99999999999999999999"), -2147483647 - 1, -9223372036854775807LL - 1 },
    };
    // Parsing skips leading blanks, accepts a sign and stops at the first character that is not a
    // digit: "12abc" gives 12 and "abc" gives 0. Values out of range stick to the nearest limit,
    // so "99999999999" is 2147483647 as an int but unchanged as a long.
    for (const Case& c : cases) {
        auto pInt = Make(FIELD_INT, c.sText);
        auto pLong = Make(FIELD_LONG, c.sText);
        // An empty text stands for -1, both as the value and as the text read back.
        const QString sTextForm = c.sText.isEmpty() ? QStringLiteral("-1") : c.sText;
        EXPECT_EQ(As<IntItem>(pInt)->GetInt(), c.iValue) << c.sText.toStdString();
        EXPECT_EQ(As<LongItem>(pLong)->GetLong(), c.nLongValue) << c.sText.toStdString();
        // The text is read after the value on purpose: parsing "12abc" to 12 must not replace the
        // text with "12" while the item counts as unchanged.
        EXPECT_EQ(pInt->GetItemString(), sTextForm) << c.sText.toStdString();
        EXPECT_EQ(pLong->GetItemString(), sTextForm) << c.sText.toStdString();
    }
}

TEST(Item, IntText_IsRebuiltOnceChanged)
{
    auto p = Make(FIELD_INT, QStringLiteral("12abc"));
    // The value was never read before this point, so the rebuild has to parse "12abc" first;
    // otherwise the text would come out as "-1" instead of "12".
    p->SetItemChanged(1);
    EXPECT_EQ(p->GetItemString(), QStringLiteral("12"));

    // A value reset to "not parsed" with a text left parses it again when read.
    auto pReset = Make(FIELD_INT, QStringLiteral("30"));
    // -1 doubles as the marker for "not parsed", so setting it does not make the item hold -1
    // while a text is there: the next read parses "30" again.
    As<IntItem>(pReset)->SetInt(-1);
    EXPECT_EQ(As<IntItem>(pReset)->GetInt(), 30);
}

TEST(Item, BoolText_TrueUnlessEmptyOrZero)
{
    struct Case {
        QString sText;
        int bValue;
        QString sTextForm;
    } cases[] = {
        { QStringLiteral("false"), 1, QStringLiteral("false") },
        { QStringLiteral("1"), 1, QStringLiteral("1") },
        { QStringLiteral("0"), 0, QStringLiteral("0") },
        { QStringLiteral("00"), 1, QStringLiteral("00") },
        { QString(), 0, QStringLiteral("0") },
    };
    // The comparison is with the exact text "0", not with a number, which is why "00" and even
    // "false" count as true. An empty text is false and reads back as "0".
    for (const Case& c : cases) {
        auto p = Make(FIELD_BOOL, c.sText);
        EXPECT_EQ(As<BoolItem>(p)->GetBool(), c.bValue) << c.sText.toStdString();
        EXPECT_EQ(p->GetItemString(), c.sTextForm) << c.sText.toStdString();
    }
}

TEST(Item, DoubleText_IsNotParsedHere)
{
    auto p = Make(FIELD_DOUBLE, QStringLiteral("0.5"));
    EXPECT_EQ(p->GetItemString(), QStringLiteral("0.5"));
    // The number stays 0.0 although the text says 0.5. Code that needs the number must convert the
    // text itself or set m_dValue.
    EXPECT_EQ(As<DoubleItem>(p)->m_dValue, 0.0);
}

TEST(Item, DateText_ParsesToDateAndEmptyStaysInvalid)
{
    auto pEmpty = Make(FIELD_DATE, QString());
    EXPECT_EQ(As<DateItem>(pEmpty)->GetDateTime().GetStatus(), OleDateTime::invalid);
    EXPECT_EQ(pEmpty->GetItemString(), QString());

    auto pDate = Make(FIELD_DATE, QStringLiteral("03/14/07@09:26"));
    // The text is month/day/year@hour:minute, and the two-digit year 07 is read as 2007.
    const OleDateTime dt = As<DateItem>(pDate)->GetDateTime();
    ASSERT_TRUE(dt.IsValid());
    EXPECT_EQ(dt.GetYear(), 2007);
    EXPECT_EQ(dt.GetMonth(), 3);
    EXPECT_EQ(dt.GetDay(), 14);
    EXPECT_EQ(dt.GetHour(), 9);
    EXPECT_EQ(dt.GetMinute(), 26);
    EXPECT_EQ(pDate->GetItemString(), QStringLiteral("03/14/07@09:26"));

    // A text given after construction is parsed when the date is first read.
    auto pLater = Make(FIELD_DATE, QString());
    pLater->SetItemText(QStringLiteral("12/31/09@23:59"));
    EXPECT_EQ(As<DateItem>(pLater)->GetDateTime().GetYear(), 2009);

    // A date set while the text is empty gets its text in the short stored form.
    const OleDateTime set(2010, 1, 2, 3, 4, 0);
    // This item was already read as invalid above, so the test also shows that an earlier failed
    // read does not block a date set later.
    As<DateItem>(pEmpty)->SetDateTime(set);
    EXPECT_EQ(pEmpty->GetItemString(), LumtekDateTime::DateTimeToSimpleString(set, 0));
    EXPECT_TRUE(pEmpty->GetItemString().startsWith(QStringLiteral("01/02/")));
}

TEST(Item, SetItem_TakesDifferentValueOfSameKindOnly)
{
    // Same kind, different value: copied, text emptied and rebuilt, changed set.
    auto pTarget = Make(FIELD_LONG, QStringLiteral("5"));
    auto pSource = Make(FIELD_LONG, QStringLiteral("9"));
    EXPECT_FALSE(pTarget->IsSame(pSource.get()));
    // SetItem copies because the kinds match and the values 5 and 9 differ; the text "9" below is
    // then rebuilt from the copied value.
    pTarget->SetItem(pSource.get());
    EXPECT_EQ(As<LongItem>(pTarget)->GetLong(), 9);
    EXPECT_EQ(pTarget->IsItemChanged(), 1);
    EXPECT_EQ(pTarget->GetItemString(), QStringLiteral("9"));
    EXPECT_EQ(pTarget->IsSame(pSource.get()), 1);

    // An equal value, or a value of another kind, leaves everything untouched.
    struct Case {
        int iTargetKind;
        int iSourceKind;
        QString sSource;
    } cases[] = {
        { FIELD_INT, FIELD_INT, QStringLiteral("5") },
        { FIELD_INT, FIELD_LONG, QStringLiteral("9") },
        { FIELD_BOOL, FIELD_INT, QStringLiteral("0") },
        { FIELD_STRING, FIELD_INT, QStringLiteral("x") },
        { FIELD_STRING, FIELD_STRING, QStringLiteral("5") },
        { FIELD_DOUBLE, FIELD_INT, QStringLiteral("2") },
        { FIELD_DATE, FIELD_STRING, QStringLiteral("01/02/10@03:04") },
    };
    // Each target starts from the text "5". The bool target is therefore true and would differ
    // from a source of 0, so it is the kind alone that stops that copy.
    for (const Case& c : cases) {
        auto pT = Make(c.iTargetKind, QStringLiteral("5"));
        auto pS = Make(c.iSourceKind, c.sSource);
        const QString sBefore = pT->GetItemText();
        pT->SetItem(pS.get());
        EXPECT_EQ(pT->IsItemChanged(), 0) << c.iTargetKind << "<-" << c.iSourceKind;
        EXPECT_EQ(pT->GetItemText(), sBefore) << c.iTargetKind << "<-" << c.iSourceKind;
        // Cases with equal kinds are left out here because their values are equal too, so IsSame
        // would give 1 for them.
        if (c.iTargetKind != c.iSourceKind) {
            EXPECT_EQ(pT->IsSame(pS.get()), 0);
        }
    }

    // Strings compare case-sensitively; doubles and bools by value.
    auto pLower = Make(FIELD_STRING, QStringLiteral("abc"));
    auto pUpper = Make(FIELD_STRING, QStringLiteral("ABC"));
    EXPECT_EQ(pLower->IsSame(pUpper.get()), 0);
    pLower->SetItem(pUpper.get());
    EXPECT_EQ(pLower->GetItemString(), QStringLiteral("ABC"));
    EXPECT_EQ(pLower->IsItemChanged(), 1);

    auto pD1 = Make(FIELD_DOUBLE, QString());
    auto pD2 = Make(FIELD_DOUBLE, QStringLiteral("0.25"));
    // Set by hand because the text is not parsed. Without this line both numbers would be 0.0, the
    // items would count as equal and SetItem would copy nothing.
    As<DoubleItem>(pD2)->m_dValue = 0.25;
    pD1->SetItem(pD2.get());
    EXPECT_EQ(As<DoubleItem>(pD1)->m_dValue, 0.25);
    // A double does not rebuild its text from the number: the value is now 0.25, yet the text
    // stays empty.
    EXPECT_EQ(pD1->GetItemString(), QString());
    EXPECT_EQ(pD1->IsSame(pD2.get()), 1);
}

TEST(Item, DatesCompare_NullEqualInvalidNever)
{
    auto pA = Make(FIELD_DATE, QString());
    auto pB = Make(FIELD_DATE, QString());
    // Both dates come from empty texts and are invalid, and an invalid date does not even equal
    // another invalid one. Null is a separate state that does compare equal.
    EXPECT_EQ(pA->IsSame(pB.get()), 0);
    As<DateItem>(pA)->SetDateTime(OleDateTime::Null());
    As<DateItem>(pB)->SetDateTime(OleDateTime::Null());
    EXPECT_EQ(pA->IsSame(pB.get()), 1);
    auto pC = Make(FIELD_DATE, QStringLiteral("03/14/07@09:26"));
    auto pD = Make(FIELD_DATE, QString());
    As<DateItem>(pD)->SetDateTime(OleDateTime(2007, 3, 14, 9, 26, 0));
    // The stored text has no seconds, so it matches a date whose seconds are 0.
    EXPECT_EQ(pC->IsSame(pD.get()), 1);
}

TEST(Item, CreateCopyItem_CopiesTextFlagsAndValue)
{
    // The loop relies on the kind codes being consecutive from FIELD_INT to FIELD_LONG.
    for (int iKind = FIELD_INT; iKind <= FIELD_LONG; ++iKind) {
        // A date needs a text that parses: "1" would not serve, and invalid dates never compare as
        // the same, which would break the last check of the loop.
        const QString sText
            = iKind == FIELD_DATE ? QStringLiteral("03/14/07@09:26") : QStringLiteral("1");
        auto p = Make(iKind, sText);
        p->SetItemChanged(1);
        std::unique_ptr<Item> pCopy(p->CreateCopyItem());
        ASSERT_TRUE(pCopy);
        // Dereferencing makes typeid report the class of the object itself, so a copy made as a
        // plain Item would be noticed.
        EXPECT_EQ(typeid(*pCopy), typeid(*p));
        EXPECT_EQ(pCopy->GetItemTypeID(), iKind);
        EXPECT_EQ(pCopy->IsItemChanged(), 1);
        EXPECT_EQ(pCopy->GetItemText(), sText);
        EXPECT_EQ(pCopy->IsSame(p.get()), 1) << iKind;
    }
}

TEST(Item, WithoutPool_TypedValuesAreNotCreated)
{
    // The pool is shared by the whole test run, so it must be opened again before this test ends.
    // The checks in between are EXPECT rather than ASSERT, because an ASSERT that fails would
    // return early and leave later tests without int items.
    IntItem::ReleaseIntItemCache();
    EXPECT_EQ(Item::CreateTypedItem(FIELD_INT, QStringLiteral("1")), nullptr);
    // With the pool closed, the new expression itself yields null instead of throwing, so callers
    // have to test the pointer.
    EXPECT_EQ(new IntItem(QStringLiteral("1")), nullptr);
    std::unique_ptr<Item> pString(Item::CreateTypedItem(FIELD_STRING, QStringLiteral("s")));
    // String items do not depend on the int pool and can still be created.
    EXPECT_TRUE(pString);
    IntItem::InitializeIntItemCache();
    std::unique_ptr<Item> pInt(Item::CreateTypedItem(FIELD_INT, QStringLiteral("1")));
    EXPECT_TRUE(pInt);
}
