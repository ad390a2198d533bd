/*
 * Checks the field table of a relation: how declarations place fields at numbered positions, and
 * what is answered for positions that nobody declared. The first test fills an RGDBTemplate
 * directly, the second goes through the AddField methods of Relation, which create the table on
 * first use and choose size, default text and edit style by kind. In both, the table is as long as
 * its highest position plus one, and gaps are holes that give neutral answers.
 */
#include "database/Relation.h"
#include "database/FieldInfo.h"
#include "database/RGDBTemplate.h"
#include "database/RelationIds.h"

#include <gtest/gtest.h>

TEST(RGDBTemplate, UndeclaredPositions_AreHolesWithNeutralAnswers)
{
    RGDBTemplate table(7);
    table.AddField(0, 10, FIELD_STRING, QString(), QString(), 0, 0);
    table.AddField(1, 7, FIELD_INT, QStringLiteral("0"), QString(), 0, 0);
    // Declaring position 4 stretches the table to five entries, leaving 2 and 3 as holes.
    table.AddField(4, 50, FIELD_STRING, QString(), QStringLiteral("title"), 1, 1);

    EXPECT_EQ(table.m_iRelationID, 7);
    EXPECT_EQ(table.GetFieldCount(), 5);
    EXPECT_EQ(table.GetField(2), nullptr);
    EXPECT_EQ(table.GetFieldType(3), -1);
    EXPECT_EQ(table.GetFieldID(4), 4);
    EXPECT_EQ(table.IsFieldIndexable(4), 1);
    EXPECT_EQ(table.GetFieldSize(7), 0);
    // Covers a negative position, the first one past the end and one far outside. None may read
    // beyond the table: pointers come back null, ids and types -1, sizes and flags 0.
    for (int iOutside : { -1, 5, 1000 }) {
        EXPECT_EQ(table.GetField(iOutside), nullptr);
        EXPECT_EQ(table.GetFieldID(iOutside), -1);
        EXPECT_EQ(table.GetFieldType(iOutside), -1);
        EXPECT_EQ(table.GetFieldSize(iOutside), 0);
        EXPECT_EQ(table.IsFieldIndexable(iOutside), 0);
    }

    // Edit properties for a hole or an outside position are dropped; they neither create a field
    // nor lengthen the table, so the count stays 5.
    table.SetFieldEditProperties(2, QStringLiteral("Hole"), EDITSTYLE_LONGTEXT);
    table.SetFieldEditProperties(9, QStringLiteral("Outside"), EDITSTYLE_LONGTEXT);
    EXPECT_EQ(table.GetFieldCount(), 5);
    table.SetFieldEditProperties(4, QStringLiteral("Title"), EDITSTYLE_LONGTEXT);
    EXPECT_EQ(table.GetField(4)->m_sEditCaption, QStringLiteral("Title"));
    EXPECT_EQ(table.GetField(4)->m_iEditStyle, EDITSTYLE_LONGTEXT);
}

TEST(Relation, FieldDeclarations_SetSizeKindDefaultAndEditStyle)
{
    Relation relation(QStringLiteral("sample"));
    relation.m_iRelationID = 42;
    // There is no table until the first field is declared, so callers must expect null here. The
    // id is set before that, and the new table carries it.
    EXPECT_EQ(relation.GetRGDBTemplate(), nullptr);

    relation.AddFieldBool(8, 1, QStringLiteral("flag"));
    // Position 300 comes early, and the lower positions declared after it must still land in their
    // own places. The count becomes 301.
    relation.AddFieldDouble(300, 0.5, QStringLiteral("ratio"));
    relation.AddFieldDate(2, QString());
    relation.AddFieldInt(9, 7, -1, QString());
    relation.AddFieldLong(10, 7, 123456, QString());
    relation.AddFieldString(4, 100, 1, QStringLiteral("d"), QStringLiteral("s"), 1);

    const RGDBTemplate* pTable = relation.GetRGDBTemplate();
    ASSERT_NE(pTable, nullptr);
    EXPECT_EQ(pTable->m_iRelationID, 42);
    EXPECT_EQ(pTable->GetFieldCount(), 301);

    // Bool, double and date have fixed sizes of 1, 10 and 30, while int, long and string take
    // theirs from the call. Defaults are kept as text, a double with six decimals: 0.5 becomes
    // "0.500000".
    struct Case {
        int iPosition, iSize, iKind;
        const char* sDefault;
        int iEditStyle, bCData, bIndexable;
    } cases[] = {
        { 8, 1, FIELD_BOOL, "1", EDITSTYLE_PLAIN, 0, 0 },
        { 300, 10, FIELD_DOUBLE, "0.500000", EDITSTYLE_NUMBER, 0, 0 },
        { 2, 30, FIELD_DATE, "", EDITSTYLE_DATE, 0, 0 },
        { 9, 7, FIELD_INT, "-1", EDITSTYLE_NUMBER, 0, 0 },
        { 10, 7, FIELD_LONG, "123456", EDITSTYLE_PLAIN, 0, 0 },
        { 4, 100, FIELD_STRING, "d", EDITSTYLE_TEXT, 1, 1 },
    };
    for (const Case& c : cases) {
        const FieldInfo* pField = pTable->GetField(c.iPosition);
        ASSERT_NE(pField, nullptr) << c.iPosition;
        EXPECT_EQ(pField->m_iFieldID, c.iPosition);
        EXPECT_EQ(pField->m_iSize, c.iSize) << c.iPosition;
        EXPECT_EQ(pField->m_iType, c.iKind) << c.iPosition;
        EXPECT_EQ(pField->m_sDefaultValue, QString::fromLatin1(c.sDefault)) << c.iPosition;
        EXPECT_EQ(pField->m_iEditStyle, c.iEditStyle) << c.iPosition;
        EXPECT_EQ(pField->m_bCData, c.bCData) << c.iPosition;
        EXPECT_EQ(pField->m_bIndexable, c.bIndexable) << c.iPosition;
    }
    EXPECT_EQ(relation.GetFieldDecorationName(300), QStringLiteral("ratio"));
    EXPECT_EQ(relation.GetFieldDefaultValueName(300), QStringLiteral("0.500000"));
    // Before the start, in a hole and just past the end, both names are empty strings.
    for (int iNone : { -1, 3, 301 }) {
        EXPECT_EQ(relation.GetFieldDecorationName(iNone), QString());
        EXPECT_EQ(relation.GetFieldDefaultValueName(iNone), QString());
    }
}
