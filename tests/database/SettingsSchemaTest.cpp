/*
 * Pins down the settings record: which positions exist, and the kind, size, name and default text
 * of each. The schema list, the relation's field table and the values built from the default texts
 * are compared with one another, and then with numbers written out here. Each test creates a
 * GlobalRelationsCtrl first and reads the settings relation while it is alive. Adding or removing
 * a setting means changing the totals, the expected positions and the counts per kind together.
 */
#include "database/SettingsSchema.h"
#include "database/BoolItem.h"
#include "database/DoubleItem.h"
#include "database/FieldInfo.h"
#include "database/GlobalRelationsCtrl.h"
#include "database/IntItem.h"
#include "database/LongItem.h"
#include "database/RGDBTemplate.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QSet>
#include <memory>

namespace {
// What a fresh settings record holds: one value per declared position, made from the
// field's default text.
std::map<int, std::unique_ptr<Item>> FreshSettingsValues()
{
    std::map<int, std::unique_ptr<Item>> values;
    // The lookup is static and its result is used without a null check, so the settings relation
    // must be registered by now. Both callers hold a registry while they call this.
    const RGDBTemplate* pTable = GlobalRelationsCtrl::GetRGDBTemplate(RELATION_SETTINGS);
    for (int i = 0; i < pTable->GetFieldCount(); ++i) {
        // Holes get no entry, so the size of the map equals the number of declared fields and not
        // the length of the table.
        if (const FieldInfo* pField = pTable->GetField(i))
            values[i].reset(Item::CreateTypedItem(pField->m_iType, pField->m_sDefaultValue));
    }
    return values;
}
}

TEST(SettingsSchema, FreshSettings_CarryEveryDefault)
{
    GlobalRelationsCtrl registry;
    const Relation* pRelation = registry.GetRelation(RELATION_SETTINGS);
    const RGDBTemplate* pTable = pRelation->GetRGDBTemplate();
    auto values = FreshSettingsValues();

    // Compared before the loop because the loop walks the schema only: a field present in the
    // table but absent from the schema would show up just in these totals.
    ASSERT_EQ(SettingsSchema::Fields().size(), 134u);
    ASSERT_EQ(values.size(), 134u);
    int iLast = -1;
    for (const SettingsSchemaField& setting : SettingsSchema::Fields()) {
        const auto where = testing::Message() << setting.sName << " (" << setting.iPosition << ")";
        // Positions must rise strictly, which rules out duplicates as well as wrong order.
        // Starting from -1 would still allow position 0.
        EXPECT_GT(setting.iPosition, iLast) << where;
        iLast = setting.iPosition;

        const FieldInfo* pField = pTable->GetField(setting.iPosition);
        ASSERT_NE(pField, nullptr) << where;
        EXPECT_EQ(pField->m_iType, setting.iKind) << where;
        EXPECT_EQ(pField->m_iSize, setting.iSize) << where;
        EXPECT_EQ(pField->m_sDefaultValue, QString::fromLatin1(setting.sDefault)) << where;
        EXPECT_EQ(pRelation->GetFieldDecorationName(setting.iPosition),
            QString::fromLatin1(setting.sName))
            << where;
        EXPECT_EQ(pField->m_bIndexable, 0) << where;
        EXPECT_EQ(pField->m_bCData, 0) << where;
        EXPECT_EQ(pField->m_sEditCaption, QString()) << where;

        // Indexing the map adds a null entry for a missing position, so the check that follows
        // catches it before the pointer is used.
        Item* pValue = values[setting.iPosition].get();
        ASSERT_NE(pValue, nullptr) << where;
        EXPECT_EQ(pValue->GetItemTypeID(), setting.iKind) << where;
        const QString sDefault = QString::fromLatin1(setting.sDefault);
        // The static casts rest on the kind matching the class of the item. Strings, dates and
        // doubles have no parsed value compared here; their text is checked after the switch.
        switch (setting.iKind) {
        case FIELD_INT:
            EXPECT_EQ(static_cast<IntItem*>(pValue)->GetInt(), sDefault.toInt()) << where;
            break;
        case FIELD_LONG:
            EXPECT_EQ(static_cast<LongItem*>(pValue)->GetLong(), sDefault.toLong()) << where;
            break;
        case FIELD_BOOL:
            EXPECT_EQ(static_cast<BoolItem*>(pValue)->GetBool(), sDefault.toInt()) << where;
            break;
        default:
            break;
        }
        // Read after the typed getter, so this also shows that parsing a default leaves its text
        // as declared.
        EXPECT_EQ(pValue->GetItemString(), sDefault) << where;
    }
}

TEST(SettingsSchema, Table_HasTheDeclaredShape)
{
    GlobalRelationsCtrl registry;
    const RGDBTemplate* pTable = GlobalRelationsCtrl::GetRGDBTemplate(RELATION_SETTINGS);
    // The highest position is 341, and the table counts from 0.
    EXPECT_EQ(pTable->GetFieldCount(), 342);

    QSet<int> expected { 4, 8, 26, 42, 85 };
    for (int i = 200; i <= 341; ++i)
        expected.insert(i);
    // These 13 numbers inside 200 to 341 are unused. With the five low positions that leaves 5 +
    // 142 - 13 = 134 fields, the total the schema test expects.
    for (int i : { 206, 207, 208, 209, 217, 226, 262, 272, 273, 274, 275, 276, 277 })
        expected.remove(i);
    QMap<int, int> kindCounts;
    for (int i = 0; i < pTable->GetFieldCount(); ++i) {
        // Compares in both directions: a missing field fails, and so does one declared at a
        // position that should be a hole.
        EXPECT_EQ(pTable->GetField(i) != nullptr, expected.contains(i)) << i;
        if (pTable->GetField(i))
            ++kindCounts[pTable->GetFieldType(i)];
    }
    // The counts add up to the same 134, so a field that changes its kind is noticed even though
    // the total stays equal.
    EXPECT_EQ(kindCounts,
        (QMap<int, int> { { FIELD_BOOL, 56 }, { FIELD_INT, 42 }, { FIELD_STRING, 28 },
            { FIELD_LONG, 5 }, { FIELD_DATE, 2 }, { FIELD_DOUBLE, 1 } }));

    for (int i : { 0, 1, 2, 3, 5, 206, 217, 262, 272 })
        EXPECT_EQ(pTable->GetFieldType(i), -1) << i;
    EXPECT_EQ(pTable->GetFieldType(Setting::PostListViewSizeRatio), FIELD_DOUBLE);
    EXPECT_EQ(pTable->GetFieldType(315), FIELD_DATE);
    EXPECT_EQ(pTable->GetFieldType(239), FIELD_DATE);
    for (int i = 310; i <= 314; ++i)
        EXPECT_EQ(pTable->GetFieldType(i), FIELD_LONG) << i;
}

TEST(SettingsSchema, KnownSettings_HaveTheirNumbersNamesAndDefaults)
{
    GlobalRelationsCtrl registry;
    const Relation* pRelation = registry.GetRelation(RELATION_SETTINGS);
    struct Case {
        int iPosition;
        const char* sName;
        const char* sDefault;
    } cases[] = {
        { 4, "Username", "" },
        { 26, "EnableNotifier", "1" },
        { 201, "ProxyPort", "8080" },
        { 212, "SimDownloadLimit", "2" },
        { 300, "PostListViewSizeRatio", "0.500000" },
        { 304, "StartUpTab", "-1" },
        { 332, "FreeSpaceThreshold", "20" },
        { 333, "FreeSpaceCheckHardDrive", "/" },
        { 328, "HTAutoMarkAsReadTimer", "1000" },
    };
    // Names and defaults are written out here instead of being taken from the schema, so a change
    // made in schema and table alike still fails.
    for (const Case& c : cases) {
        EXPECT_EQ(pRelation->GetFieldDecorationName(c.iPosition), QString::fromLatin1(c.sName));
        EXPECT_EQ(
            pRelation->GetFieldDefaultValueName(c.iPosition), QString::fromLatin1(c.sDefault));
    }
    EXPECT_EQ(pRelation->GetFieldDecorationName(5), QString());
    // Ties the named constants to their numbers, since the rest of the code refers to settings by
    // constant while the table goes by position.
    EXPECT_EQ(Setting::ProxyPort, 201);
    EXPECT_EQ(Setting::FreeSpaceCheckHardDrive, 333);
    EXPECT_EQ(Setting::ShowVideoNotifMsg, 341);

    auto values = FreshSettingsValues();
    auto* pRatio = static_cast<DoubleItem*>(values[Setting::PostListViewSizeRatio].get());
    EXPECT_EQ(pRatio->GetItemString(), QStringLiteral("0.500000"));
    // The number is taken from the text because a double item does not parse its text into
    // m_dValue.
    EXPECT_EQ(pRatio->GetItemString().toDouble(), 0.5);
}
