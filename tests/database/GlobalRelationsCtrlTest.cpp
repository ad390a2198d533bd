/*
 * Checks the registry of relation kinds against tables written out by hand: which kinds a new
 * registry holds, every listed field of its built-in tables, how kinds are added, replaced and
 * removed, and the text file that describes them. Constructing a GlobalRelationsCtrl makes it the
 * one the static functions use, and destroying it clears that pointer, so each test that needs a
 * registry builds its own on the stack before any static lookup. The freeze switch is static too
 * and needs no registry. The expected tables come first, then the helpers, then the tests that
 * walk them.
 */
#include "database/GlobalRelationsCtrl.h"
#include "database/FieldInfo.h"
#include "database/RGDBTemplate.h"
#include "database/Relation.h"
#include "database/RelationIds.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <memory>

namespace {
// One expected field. The table test compares each member with the FieldInfo found at iPosition,
// so a changed size, default or name fails even where the kind of the field stays the same.
struct FieldRow {
    int iPosition;
    int iKind;
    // Zero is a legal size: position 3 of kind 8 is declared with it and is written to the
    // description file as "3 0 0".
    int iSize;
    int bIndexable;
    int bCData;
    // Defaults are compared as text for numeric fields too, so "0.000000" and "0" count as
    // different defaults.
    const char* sDefault;
    const char* sName;
};

// The rows of one kind in ascending position. Positions may be skipped, but the last row must hold
// the highest one, because the expected field count is taken from it. A skipped position is a hole
// and must have no field.
struct KindTable {
    int iRelation;
    std::vector<FieldRow> aRows;
};

// Positions 0 to 15, alike in RSS and Atom posts.
const std::vector<FieldRow> kPostRows = {
    { 0, FIELD_STRING, 100, 0, 0, "", "guid" },
    { 1, FIELD_INT, 7, 0, 0, "0", "" },
    { 2, FIELD_DATE, 30, 0, 0, "", "recdate" },
    { 3, FIELD_DATE, 30, 0, 0, "", "pubdate" },
    { 4, FIELD_STRING, 50, 1, 1, "", "title" },
    { 5, FIELD_STRING, 5, 0, 1, "", "" },
    { 6, FIELD_STRING, 5, 0, 1, "", "" },
    { 7, FIELD_STRING, 500, 1, 1, "", "desc" },
    { 8, FIELD_STRING, 100, 1, 1, "", "sourcechannel" },
    { 9, FIELD_INT, 10, 0, 0, "0", "" },
    { 10, FIELD_STRING, 100, 0, 0, "", "link" },
    { 11, FIELD_STRING, 300, 1, 1, "", "encodedcontent" },
    { 12, FIELD_STRING, 50, 0, 0, "", "commentlink" },
    { 13, FIELD_STRING, 150, 0, 0, "", "trackback" },
    { 14, FIELD_DATE, 30, 0, 0, "", "" },
    { 15, FIELD_STRING, 50, 0, 0, "", "enclosure" },
};

// Puts a post kind's own rows behind the shared ones. They must start at 16 and ascend, so that
// the last row still gives the field count: 16 + 1 = 17 for kind 4, and 19 + 1 = 20 for kind 11.
std::vector<FieldRow> WithPostRows(std::vector<FieldRow> aOwnRows)
{
    // Works on a copy, as both post kinds start from the same shared rows. kPostRows has to stay
    // defined above kBuiltInTables: both are filled at start-up in the order they stand in, and
    // this function runs while the second is being filled.
    std::vector<FieldRow> aRows = kPostRows;
    aRows.insert(aRows.end(), aOwnRows.begin(), aOwnRows.end());
    return aRows;
}

// The built-in field tables, row by row, as every stored file expects them.
const KindTable kBuiltInTables[] = {
    { 29,
        {
            { 0, FIELD_STRING, 10, 0, 0, "", "" },
            { 1, FIELD_INT, 7, 0, 0, "0", "" },
            { 2, FIELD_DATE, 30, 0, 0, "", "" },
            { 3, FIELD_DATE, 30, 0, 0, "", "" },
            { 4, FIELD_STRING, 100, 0, 0, "", "" },
            { 5, FIELD_STRING, 100, 0, 0, "", "" },
            { 6, FIELD_INT, 7, 0, 0, "0", "" },
            { 7, FIELD_INT, 7, 0, 0, "0", "" },
            { 8, FIELD_LONG, 7, 0, 0, "0", "" },
            { 9, FIELD_STRING, 50, 0, 0, "", "" },
            { 10, FIELD_INT, 7, 0, 0, "0", "" },
            { 11, FIELD_STRING, 100, 0, 0, "", "" },
            { 12, FIELD_STRING, 10, 0, 0, "", "" },
            { 13, FIELD_DOUBLE, 10, 0, 0, "0.000000", "" },
            { 14, FIELD_INT, 7, 0, 0, "0", "" },
            { 15, FIELD_INT, 7, 0, 0, "0", "" },
            { 16, FIELD_STRING, 100, 0, 0, "", "" },
            { 17, FIELD_STRING, 100, 0, 0, "", "" },
            { 18, FIELD_INT, 4, 0, 0, "5000", "" },
            { 19, FIELD_INT, 4, 0, 0, "-1", "" },
        } },
    { 2,
        {
            { 0, FIELD_STRING, 10, 0, 0, "", "" },
            { 1, FIELD_INT, 7, 0, 0, "0", "" },
            { 2, FIELD_DATE, 30, 0, 0, "", "" },
            { 3, FIELD_DATE, 30, 0, 0, "", "" },
            { 4, FIELD_INT, 10, 0, 0, "-1", "" },
            { 5, FIELD_INT, 10, 0, 0, "-1", "" },
            { 6, FIELD_STRING, 10, 0, 0, "", "" },
            { 7, FIELD_STRING, 30, 0, 0, "", "" },
            { 8, FIELD_STRING, 100, 0, 0, "", "" },
            { 9, FIELD_INT, 10, 0, 0, "0", "" },
            { 10, FIELD_STRING, 100, 0, 0, "", "" },
            { 11, FIELD_STRING, 100, 0, 0, "", "" },
            { 12, FIELD_STRING, 40, 0, 0, "", "" },
            { 13, FIELD_INT, 10, 0, 0, "10", "" },
            { 14, FIELD_STRING, 30, 0, 0, "", "" },
            { 15, FIELD_STRING, 30, 0, 0, "", "" },
            { 16, FIELD_STRING, 30, 0, 0, "", "" },
            { 17, FIELD_DATE, 30, 0, 0, "", "" },
            { 18, FIELD_STRING, 7, 0, 0, "", "" },
            { 19, FIELD_INT, 7, 0, 0, "0", "" },
            { 20, FIELD_STRING, 10, 0, 0, "", "" },
        } },
    { 22,
        {
            { 0, FIELD_STRING, 10, 0, 0, "", "" },
            { 1, FIELD_INT, 7, 0, 0, "0", "" },
            { 2, FIELD_DATE, 30, 0, 0, "", "" },
            { 3, FIELD_DATE, 30, 0, 0, "", "" },
            { 4, FIELD_INT, 10, 0, 0, "-1", "" },
            { 5, FIELD_STRING, 30, 0, 0, "", "Caption" },
            { 6, FIELD_INT, 10, 0, 0, "-1", "UnreadCount" },
            { 7, FIELD_INT, 10, 0, 0, "-1", "" },
        } },
    { 3,
        {
            { 0, FIELD_STRING, 10, 0, 0, "", "guid" },
            { 1, FIELD_INT, 7, 0, 0, "0", "" },
            { 4, FIELD_STRING, 50, 1, 1, "", "title" },
            { 5, FIELD_STRING, 100, 1, 1, "", "desc" },
            { 6, FIELD_STRING, 100, 0, 0, "", "link" },
            { 7, FIELD_STRING, 100, 0, 0, "", "feedaddress" },
            { 8, FIELD_DATE, 30, 0, 0, "", "regdate" },
            { 9, FIELD_STRING, 50, 1, 1, "", "managingdirector" },
            { 10, FIELD_DATE, 30, 0, 0, "", "channelpubdate" },
            { 11, FIELD_STRING, 50, 1, 0, "", "webmaster" },
            { 12, FIELD_STRING, 50, 1, 0, "", "publisher" },
            { 13, FIELD_STRING, 50, 1, 0, "", "creator" },
            { 14, FIELD_STRING, 50, 1, 0, "", "generatoragent" },
            { 15, FIELD_STRING, 50, 1, 0, "", "errorreportsto" },
            { 16, FIELD_STRING, 15, 1, 0, "", "language" },
            { 17, FIELD_DATE, 30, 0, 0, "", "lastbuilddate" },
            { 18, FIELD_STRING, 5000, 0, 0, "", "" },
            { 19, FIELD_STRING, 30, 0, 0, "", "" },
            { 20, FIELD_INT, 7, 0, 0, "0", "totalretrivedpostcount" },
            { 21, FIELD_INT, 7, 0, 0, "0", "readload" },
            { 22, FIELD_DATE, 30, 0, 0, "", "firstpubdate" },
            { 23, FIELD_STRING, 10, 0, 0, "|", "" },
            { 24, FIELD_STRING, 20, 0, 0, "|", "" },
            { 25, FIELD_INT, 7, 0, 0, "5", "ttl" },
        } },
    { 4,
        WithPostRows({
            { 16, FIELD_STRING, 10, 0, 0, "", "tags" },
        }) },
    { 11,
        WithPostRows({
            { 16, FIELD_DATE, 30, 0, 0, "", "issued" },
            { 17, FIELD_DATE, 30, 0, 0, "", "modified" },
            { 18, FIELD_STRING, 20, 0, 0, "", "contributor" },
            { 19, FIELD_STRING, 10, 0, 0, "", "tags" },
        }) },
    { 8,
        {
            { 0, FIELD_STRING, 100, 0, 0, "", "" },
            { 1, FIELD_INT, 7, 0, 0, "-1", "" },
            { 2, FIELD_INT, 7, 0, 0, "-1", "" },
            { 3, FIELD_INT, 0, 0, 0, "0", "" },
        } },
    { 16,
        {
            { 0, FIELD_STRING, 30, 0, 1, "", "guid" },
            { 1, FIELD_INT, 7, 0, 0, "0", "" },
            { 3, FIELD_DATE, 30, 0, 0, "", "lastmotifdate" },
            { 4, FIELD_STRING, 100, 1, 1, "", "helptitle" },
            { 5, FIELD_STRING, 30, 0, 0, "", "" },
            { 6, FIELD_STRING, 100, 1, 1, "", "helpcontent" },
            { 7, FIELD_STRING, 30, 0, 0, "", "" },
            { 8, FIELD_STRING, 100, 1, 0, "", "" },
        } },
    { 17,
        {
            { 0, FIELD_STRING, 30, 0, 1, "", "guid" },
            { 1, FIELD_INT, 7, 0, 0, "0", "" },
            { 3, FIELD_DATE, 30, 0, 0, "", "lastmotifdate" },
            { 4, FIELD_STRING, 100, 1, 1, "", "helptitle" },
            { 5, FIELD_STRING, 200, 1, 1, "", "helpcontent" },
            { 6, FIELD_STRING, 30, 0, 0, "", "" },
            { 7, FIELD_STRING, 100, 1, 1, "", "helpnotes" },
            { 8, FIELD_STRING, 30, 0, 0, "", "" },
            { 9, FIELD_STRING, 30, 0, 0, "", "" },
            { 10, FIELD_STRING, 100, 1, 0, "", "" },
            { 11, FIELD_STRING, 100, 1, 1, "", "helpexample" },
            { 12, FIELD_STRING, 20, 0, 0, "", "" },
            { 13, FIELD_STRING, 100, 1, 1, "", "shortdesc" },
        } },
    { 24,
        {
            { 0, FIELD_STRING, 100, 0, 1, "", "guid" },
            { 1, FIELD_INT, 7, 0, 0, "0", "" },
            { 4, FIELD_STRING, 50, 1, 1, "", "tiptitle" },
            { 5, FIELD_STRING, 150, 1, 1, "", "tipcontent" },
            { 6, FIELD_STRING, 10, 0, 1, "", "pointedhelpguid" },
        } },
};

// The caption and edit style expected on one field. Fields without a row here are not checked for
// either, so a new editable field needs its own row to be covered.
struct EditRow {
    int iRelation;
    int iPosition;
    const char* sCaption;
    int iStyle;
};

// The order of these rows does not matter, since each is looked up by kind and position. Each row
// must name a field that exists in a built-in table, because the test uses the looked-up field
// without checking it for null.
const EditRow kEditProperties[] = {
    { 16, 4, "Section Title", 1 },
    { 16, 6, "Section Desc", 2 },
    { 16, 7, "Related Help Topics", 5 },
    { 16, 8, "Search Meta Tags", 1 },
    { 17, 4, "Title", 1 },
    { 17, 5, "Content", 2 },
    { 17, 8, "Related Help Topics", 5 },
    { 17, 7, "Additional Notes", 2 },
    { 17, 10, "Search Meta Tags", 1 },
    { 17, 11, "Example", 2 },
    { 17, 13, "Short Desc", 2 },
    { 24, 4, "Title", 1 },
    { 24, 5, "Content", 2 },
    { 24, 6, "Pointed Help Section", 5 },
};

// A field task list that records what it is asked to read.
struct FakeTaskRecord {
    // Position to task. The map keeps its keys sorted, so a test can compare them with an
    // ascending list whatever order the fields were visited in. A position defined twice keeps
    // only the later task.
    QMap<int, int> mTasks;
    void DefineFieldTaskType(int iPosition, int iTask) { mTasks.insert(iPosition, iTask); }
};

// Builds a small relation for the tests that add kinds. The caller owns the result until a
// registry accepts it.
Relation* NamedRelation(int iRelation, const char* sName)
{
    auto* p = new Relation(QString::fromLatin1(sName));
    // AddRelation is given no number of its own, so the relation has to carry its number before it
    // is added.
    p->m_iRelationID = iRelation;
    p->AddFieldInt(0, 7, 0, QString());
    return p;
}
}

// A kind missing from the registry and a kind too many both fail here, as every number from -1 to
// 99 is asked for and compared with the set.
TEST(GlobalRelationsCtrl, Construction_RegistersExactlyTheBaseKinds)
{
    GlobalRelationsCtrl registry;
    EXPECT_EQ(GlobalRelationsCtrl::GetGlobalRelationsCtrl(), &registry);
    // Number 28 belongs to the base kinds although kBuiltInTables has no rows for it, so its
    // fields are not compared one by one.
    const QSet<int> builtIn { 2, 3, 4, 8, 11, 16, 17, 22, 24, 28, 29 };
    for (int i = -1; i < 100; ++i)
        EXPECT_EQ(registry.GetRelation(i) != nullptr, builtIn.contains(i)) << i;
    // Episodes are not a base kind. Their lookup must give null until someone adds the kind, which
    // the next steps do.
    EXPECT_EQ(GlobalRelationsCtrl::GetRGDBTemplate(RELATION_EPISODE), nullptr);

    auto* pEpisode = NamedRelation(RELATION_EPISODE, "episode");
    // Flag 0 is enough because the number is still free. From here the registry owns the relation,
    // so the test does not delete it.
    EXPECT_EQ(registry.AddRelation(pEpisode, 0), 1);
    EXPECT_EQ(GlobalRelationsCtrl::GetRGDBTemplate(RELATION_EPISODE), pEpisode->GetRGDBTemplate());

    // The two post kinds share the name "post", so a name does not identify a kind; only the
    // number does. Kinds 2, 8, 28 and 29 have an empty name.
    const QMap<int, QString> names { { 3, "channel" }, { 4, "post" }, { 11, "post" },
        { 16, "helpsection" }, { 17, "helptopic" }, { 22, "folder" }, { 24, "tip" }, { 2, "" },
        { 8, "" }, { 28, "" }, { 29, "" } };
    for (auto it = names.begin(); it != names.end(); ++it) {
        EXPECT_EQ(registry.GetRelation(it.key())->m_sName, it.value()) << it.key();
        EXPECT_EQ(registry.GetRelation(it.key())->GetRelationID(), it.key());
    }
    EXPECT_EQ(registry.GetRelation(16)->m_sTitle, QStringLiteral("Help Section"));
    EXPECT_EQ(registry.GetRelation(17)->m_sTitle, QStringLiteral("Help Topic"));
    EXPECT_EQ(registry.GetRelation(24)->m_sTitle, QString());
}

TEST(GlobalRelationsCtrl, WithoutRegistry_StaticLookupsGiveNull)
{
    {
        // The registry lives only for this inner block. Its end must reset the global pointer, or
        // the lookups below would reach a destroyed object.
        GlobalRelationsCtrl registry;
    }
    EXPECT_EQ(GlobalRelationsCtrl::GetGlobalRelationsCtrl(), nullptr);
    EXPECT_EQ(GlobalRelationsCtrl::GetRGDBTemplate(RELATION_SETTINGS), nullptr);
    EXPECT_EQ(GlobalRelationsCtrl::UpdateRelationDist(QStringLiteral("/nonexistent/x")), 0);
}

TEST(GlobalRelationsCtrl, BuiltInFieldTables_MatchEveryRow)
{
    GlobalRelationsCtrl registry;
    for (const KindTable& table : kBuiltInTables) {
        const RGDBTemplate* pTable = GlobalRelationsCtrl::GetRGDBTemplate(table.iRelation);
        // Stops the test at a missing table, since the lines below read through the pointer.
        ASSERT_NE(pTable, nullptr) << table.iRelation;
        EXPECT_EQ(pTable->m_iRelationID, table.iRelation);
        // The count covers holes as well. The channel has 24 rows but its last position is 25, so
        // 26 is expected.
        EXPECT_EQ(pTable->GetFieldCount(), table.aRows.back().iPosition + 1) << table.iRelation;
        QSet<int> declared;
        for (const FieldRow& row : table.aRows) {
            declared.insert(row.iPosition);
            const FieldInfo* pField = pTable->GetField(row.iPosition);
            // Built once for each row and attached to every check, so a failure names the kind and
            // position and not just two differing values.
            const auto where = testing::Message()
                << "kind " << table.iRelation << " position " << row.iPosition;
            ASSERT_NE(pField, nullptr) << where;
            EXPECT_EQ(pField->m_iFieldID, row.iPosition) << where;
            EXPECT_EQ(pField->m_iType, row.iKind) << where;
            EXPECT_EQ(pField->m_iSize, row.iSize) << where;
            EXPECT_EQ(pField->m_bIndexable, row.bIndexable) << where;
            EXPECT_EQ(pField->m_bCData, row.bCData) << where;
            EXPECT_EQ(pField->m_sDefaultValue, QString::fromLatin1(row.sDefault)) << where;
            EXPECT_EQ(pField->m_sDecorationName, QString::fromLatin1(row.sName)) << where;
        }
        // Walks the positions no row has claimed. Without this pass an extra field inside a gap,
        // such as position 2 of kind 16, would go unnoticed because the count stays the same.
        for (int i = 0; i < pTable->GetFieldCount(); ++i) {
            if (!declared.contains(i)) {
                EXPECT_EQ(pTable->GetField(i), nullptr) << table.iRelation << " hole " << i;
            }
        }
    }
    for (const EditRow& row : kEditProperties) {
        const FieldInfo* pField
            = GlobalRelationsCtrl::GetRGDBTemplate(row.iRelation)->GetField(row.iPosition);
        EXPECT_EQ(pField->m_sEditCaption, QString::fromLatin1(row.sCaption))
            << row.iRelation << ":" << row.iPosition;
        EXPECT_EQ(pField->m_iEditStyle, row.iStyle) << row.iRelation << ":" << row.iPosition;
    }
    // The channel's holes.
    EXPECT_EQ(GlobalRelationsCtrl::GetRGDBTemplate(RELATION_CHANNEL)->GetFieldType(2), -1);
    // For a hole GetFieldType answers -1, a value that no declared kind of field may use if
    // callers are to tell the two apart.
    EXPECT_EQ(GlobalRelationsCtrl::GetRGDBTemplate(RELATION_CHANNEL)->GetFieldType(3), -1);
}

TEST(GlobalRelationsCtrl, AddRelation_KeepsOrReplacesByFlag)
{
    GlobalRelationsCtrl registry;
    Relation* pFirst = registry.GetRelation(RELATION_RSSPOST);

    // A refused relation stays with the caller, so the test holds it in a unique_ptr until the
    // registry has taken it.
    auto pSecond = std::unique_ptr<Relation>(NamedRelation(RELATION_RSSPOST, "second"));
    EXPECT_EQ(registry.AddRelation(pSecond.get(), 0), 0);
    EXPECT_EQ(registry.GetRelation(RELATION_RSSPOST), pFirst);

    // The same relation is offered again, now with flag 1, which lets it take the place of the one
    // already registered under its number.
    EXPECT_EQ(registry.AddRelation(pSecond.get(), 1), 1);
    // Ownership has passed to the registry, so the unique_ptr must let go here; otherwise the
    // relation would be deleted by both.
    EXPECT_EQ(registry.GetRelation(RELATION_RSSPOST), pSecond.release());
    EXPECT_EQ(registry.GetRelation(RELATION_RSSPOST)->m_sName, QStringLiteral("second"));
}

TEST(GlobalRelationsCtrl, RemoveRelation_HandsOverOwnership)
{
    GlobalRelationsCtrl registry;
    // A removed relation belongs to the caller, who has to delete it.
    std::unique_ptr<Relation> pTip(registry.RemoveRelation(RELATION_TIP));
    ASSERT_TRUE(pTip);
    EXPECT_EQ(pTip->m_sName, QStringLiteral("tip"));
    EXPECT_EQ(registry.GetRelation(RELATION_TIP), nullptr);
    EXPECT_EQ(GlobalRelationsCtrl::GetRGDBTemplate(RELATION_TIP), nullptr);
    // Removing a kind that is already gone is harmless and gives null.
    EXPECT_EQ(registry.RemoveRelation(RELATION_TIP), nullptr);
}

// Each case names a kind, a field type and the positions that must be marked. For RSS posts the
// strings are the shared rows without the ints at 1 and 9 and the dates at 2, 3 and 14, plus the
// post's own "tags" at 16.
TEST(GlobalRelationsCtrl, LoadRelationFields_MarksFieldsOfOneKindForReading)
{
    GlobalRelationsCtrl registry;
    struct Case {
        int iRelation;
        int iKind;
        QList<int> aExpected;
    } cases[] = {
        { RELATION_RSSPOST, FIELD_STRING, { 0, 4, 5, 6, 7, 8, 10, 11, 12, 13, 15, 16 } },
        { RELATION_CHANNEL, FIELD_DATE, { 8, 10, 17, 22 } },
        { RELATION_SETTINGS, FIELD_LONG, { 310, 311, 312, 313, 314 } },
        { RELATION_EPISODE, FIELD_STRING, {} },
    };
    for (const Case& c : cases) {
        FakeTaskRecord task;
        registry.LoadRelationFields(c.iRelation, c.iKind, &task);
        EXPECT_EQ(task.mTasks.keys(), c.aExpected) << c.iRelation;
        // The positions alone are not enough: each one must also have been given the read task.
        for (int iTask : task.mTasks)
            EXPECT_EQ(iTask, FIELDTASK_READ);
    }
}

// The switch outlives a test, so this one must leave it at 0. The first check also relies on no
// earlier test in the same process having left it set.
TEST(GlobalRelationsCtrl, FreezeSwitch_StartsClearAndFollowsSetter)
{
    EXPECT_EQ(GlobalRelationsCtrl::IsAllActivitiesFreezed(), 0);
    GlobalRelationsCtrl::FreezeAllActivities(1);
    EXPECT_EQ(GlobalRelationsCtrl::IsAllActivitiesFreezed(), 1);
    GlobalRelationsCtrl::FreezeAllActivities(0);
    EXPECT_EQ(GlobalRelationsCtrl::IsAllActivitiesFreezed(), 0);
}

namespace {
// Reads a whole file as 16-bit characters, low byte first. A file that cannot be opened gives an
// empty string and leaves pRaw untouched. A byte-order mark would not be skipped but would show up
// as the first character, and so fail the comparisons.
QString ReadUtf16LE(const QString& sPath, QByteArray* pRaw = nullptr)
{
    QFile file(sPath);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray aBytes = file.readAll();
    if (pRaw)
        *pRaw = aBytes;
    QString sText;
    // Joins two bytes into one character: 0x31 0x00 becomes 0x0031, "1". The casts to uchar matter
    // where char is signed, as a byte from 0x80 up would otherwise turn negative and spoil the
    // upper half. A single byte left at the end is dropped.
    for (int i = 0; i + 1 < aBytes.size(); i += 2)
        sText += QChar(static_cast<uchar>(aBytes[i]) | (static_cast<uchar>(aBytes[i + 1]) << 8));
    return sText;
}
}

TEST(GlobalRelationsCtrl, RelationDist_OnlyLinkKind_HasExactBytes)
{
    GlobalRelationsCtrl registry;
    // Takes out every base kind except 8, so the whole file is short enough to compare as one
    // string. The removed relations are owned here and deleted at once.
    for (int iRelation : { 2, 3, 4, 11, 16, 17, 22, 24, 28, 29 })
        delete registry.RemoveRelation(iRelation);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString sPath = dir.filePath(QStringLiteral("RelationDist.lumr"));
    ASSERT_EQ(GlobalRelationsCtrl::UpdateRelationDist(sPath), 1);

    QByteArray aRaw;
    // Each group is position, size and type, taken from the rows of kind 8: position 0 is a string
    // of size 100, written "0 100 4", and position 1 an int of size 7, written "1 7 0".
    EXPECT_EQ(ReadUtf16LE(sPath, &aRaw), QStringLiteral("1|8:0 100 4:1 7 0:2 7 0:3 0 0\n"));
    EXPECT_EQ(aRaw.left(4), QByteArray("1\0|\0", 4)); // low byte first, no byte-order mark
}

TEST(GlobalRelationsCtrl, RelationDist_ReadBackDescribesEveryTable)
{
    GlobalRelationsCtrl registry;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // This function takes the folder and adds the file name itself, while UpdateRelationDist takes
    // the full path.
    GlobalRelationsCtrl::CheckRelationDist(dir.path());
    const QString sPath = dir.path() + QStringLiteral("//RelationDist.lumr");
    const QString sText = ReadUtf16LE(sPath);
    ASSERT_TRUE(sText.startsWith(QLatin1Char('1')));

    // One line per relation: "|number" then ":position size kind" per position.
    const QStringList aLines = sText.mid(1).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One line for each of the eleven base kinds. Together with the set compared after the loop
    // this also rules out a kind written twice, as eleven lines must then give eleven different
    // numbers.
    ASSERT_EQ(aLines.size(), 11);
    QSet<int> seen;
    for (const QString& sLine : aLines) {
        ASSERT_TRUE(sLine.startsWith(QLatin1Char('|'))) << sLine.toStdString();
        const QStringList aParts = sLine.mid(1).split(QLatin1Char(':'));
        const int iRelation = aParts[0].toInt();
        seen.insert(iRelation);
        const RGDBTemplate* pTable = GlobalRelationsCtrl::GetRGDBTemplate(iRelation);
        ASSERT_NE(pTable, nullptr);
        // The first part is the relation's number and the rest are its positions. Holes are
        // written too, so the parts must match the full field count and a reader can count
        // positions by order.
        ASSERT_EQ(aParts.size() - 1, pTable->GetFieldCount()) << iRelation;
        for (int i = 0; i < pTable->GetFieldCount(); ++i) {
            // A hole is written as "0 0 0", with neither its own position nor the -1 that
            // GetFieldType gives for it.
            const QString sExpected = pTable->GetField(i) ? QStringLiteral("%1 %2 %3")
                                                                .arg(i)
                                                                .arg(pTable->GetFieldSize(i))
                                                                .arg(pTable->GetFieldType(i))
                                                          : QStringLiteral("0 0 0");
            EXPECT_EQ(aParts[i + 1], sExpected) << iRelation << ":" << i;
        }
        if (iRelation == RELATION_CHANNEL) {
            // Spelled out by hand for the channel, independent of the getters used above:
            // positions 2 and 3 are holes, so two "0 0 0" groups stand between position 1 and
            // position 4.
            EXPECT_TRUE(sLine.startsWith(QStringLiteral("|3:0 10 4:1 7 0:0 0 0:0 0 0:4 50 4")));
        }
    }
    EXPECT_EQ(seen, (QSet<int> { 2, 3, 4, 8, 11, 16, 17, 22, 24, 28, 29 }));

    // An existing file is left as it is.
    {
        // The block closes the file before the next call, so the four bytes are on disk by then.
        // They are not a valid description, so a rewrite could not go unnoticed.
        QFile file(sPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("kept");
    }
    GlobalRelationsCtrl::CheckRelationDist(dir.path());
    QFile file(sPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("kept"));
}

TEST(GlobalRelationsCtrl, RelationDist_UnwritablePath_GivesZero)
{
    GlobalRelationsCtrl registry;
    QTemporaryDir dir;
    // The folders in this path do not exist and are not created for the caller. The failed write
    // is reported as 0 even though a registry is present.
    EXPECT_EQ(
        GlobalRelationsCtrl::UpdateRelationDist(dir.filePath(QStringLiteral("no/such/x"))), 0);
}
