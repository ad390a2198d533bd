/*
 * Checks what a record works out from its own fields: the number and location text from its GUID,
 * the parent's GUID, the change mark, and the images, boldness and flags that follow from status
 * bits and relation. The table tests make a new record for each row, so no row sees the status or
 * change mark left by another.
 */
#include "RecordsTestSupport.h"

#include "database/RelationIds.h"

#include <gtest/gtest.h>

namespace {
// Lets a test choose the parent's number directly, so the parent GUID can be checked without
// building a tree.
class ParentedRecord : public Focusable {
public:
    ParentedRecord(int relation, int parent)
        : Focusable(relation, nullptr)
        , m_nParent(parent)
    {
    }
    int GetParentFocusableID() override { return m_nParent; }
    int m_nParent;
};

// Blanks before the number are skipped, a minus sign counts, and reading stops at the first
// character that is no digit, so "R7_G12abc" gives 12. Text without the R prefix, the "_G" or a
// number gives -1, the same answer as a written "-1".
TEST(Focusable, GUIDText_RecordNumberReadAsTheCLibraryReadsIt)
{
    const struct {
        const char* guid;
        int id;
    } cases[] = {
        { "R7_G12", 12 },
        { "R55_G3", 3 },
        { "R7_G 42", 42 },
        { "R7_G-1", -1 },
        { "R7_G12abc", 12 },
        { "R7", -1 },
        { "R7_G", -1 },
        { "R7_X5", -1 },
        { "7_G5", -1 },
        { "", -1 },
    };
    for (const auto& c : cases) {
        Focusable record(RELATION_RSSPOST, nullptr);
        record.SetGUID(QString::fromLatin1(c.guid));
        EXPECT_EQ(record.GetFocusableID(), c.id) << c.guid;
    }
}

TEST(Focusable, SetGUID_MarksChangedOnlyForADifferentText)
{
    Focusable record(RELATION_RSSPOST, nullptr);
    record.SetGUID(QStringLiteral("R7_G1"));
    EXPECT_EQ(record.NeedToSave(), 1);
    // Clears the mark set by the first GUID, so the next check shows only what setting the same
    // text does.
    record.FocusableSaved();
    record.SetGUID(QStringLiteral("R7_G1"));
    EXPECT_EQ(record.NeedToSave(), 0);
    record.SetGUID(QStringLiteral("r7_g1"));
    EXPECT_EQ(record.NeedToSave(), 1) << "the comparison is case-sensitive";
}

TEST(Focusable, ParentAndLocatedGUIDTexts)
{
    // The record's relation picks the parent's prefix: R13 for help topics and sections, R7 for a
    // folder. A parent number of -1 means no parent and gives an empty text.
    EXPECT_EQ(ParentedRecord(RELATION_HELPTOPIC, 4).GetParentGUID(), QStringLiteral("R13_G4"));
    EXPECT_EQ(ParentedRecord(RELATION_HELPSECTION, 9).GetParentGUID(), QStringLiteral("R13_G9"));
    EXPECT_EQ(ParentedRecord(RELATION_FOLDER, 4).GetParentGUID(), QStringLiteral("R7_G4"));
    EXPECT_EQ(ParentedRecord(RELATION_HELPTOPIC, -1).GetParentGUID(), QString());

    Focusable record(RELATION_RSSPOST, nullptr);
    record.SetGUID(QStringLiteral("R7_G12"));
    // The text is the store's id, a semicolon and the GUID, with -1 in front as long as no store
    // is set.
    EXPECT_EQ(record.GetAssocGUID(), QStringLiteral("-1;R7_G12"));
    FakeStore store(4);
    record.SetDB(&store);
    EXPECT_EQ(record.GetAssocGUID(), QStringLiteral("4;R7_G12"));
}

// On a post a new flag pushes out the old one: 0x6 with 0x100 set loses 0x4 and becomes 0x102,
// while an episode keeps it and becomes 0x106. Setting 0x1 and clearing 0x2 touches no flag, so
// 0x6 becomes 0x5 with 0x4 still there.
TEST(Focusable, ReSetStatus_PostsKeepOneFlagOtherKindsKeepAll)
{
    const struct {
        int relation;
        int status;
        int set;
        int clear;
        int expected;
    } cases[] = {
        { RELATION_RSSPOST, 0x6, 0x100, 0, 0x102 },
        { RELATION_ATOMPOST, 0x204, 0x400, 0, 0x400 },
        { RELATION_EPISODE, 0x6, 0x100, 0, 0x106 },
        { RELATION_RSSPOST, 0x6, 0x1, 0x2, 0x5 },
        { RELATION_RSSPOST, 0x2, 0x100, 0, 0x102 },
    };
    for (const auto& c : cases) {
        Focusable record(c.relation, nullptr);
        record.SetValueInt(FIELD_STATUS, c.status, 0);
        record.ReSetFocusableStatus(c.set, c.clear);
        EXPECT_EQ(record.GetFocusableStatus(), c.expected) << c.relation << " " << c.status;
        EXPECT_EQ(record.NeedToSave(), 1);
    }
}

// The higher flag bits win over 0x4: 0x104 shows image 13, and 0x4 alone shows 8. No flag gives
// -1. Boldness goes with bit 0x2, whatever the flag.
TEST(Focusable, StatusBits_GiveFlagImageAndBoldness)
{
    const struct {
        int status;
        int image;
        int bold;
    } cases[] = {
        { 0x104, 13, 0 },
        { 0x204, 14, 0 },
        { 0x402, 16, 1 },
        { 0x800, 17, 0 },
        { 0x4, 8, 0 },
        { 0x3, -1, 1 },
    };
    for (const auto& c : cases) {
        Focusable record(RELATION_RSSPOST, nullptr);
        record.SetFocusableStatus(c.status);
        EXPECT_EQ(record.GetFlagImage(), c.image) << c.status;
        EXPECT_EQ(record.IsBoldFocusable(), c.bold) << c.status;
    }
    Focusable unset(RELATION_RSSPOST, nullptr);
    EXPECT_EQ(unset.GetFocusableStatus(), 0) << "no status value: 0";
}

// In the first row status 0x4 comes out as 0x5 and 0x2 is reported as removed; with filter 0x3 the
// same status passes unchanged and nothing is removed.
TEST(Focusable, RemovedStatus_ByFilter)
{
    const struct {
        int filter;
        int status;
        int out;
        int removed;
    } cases[] = {
        { 0x2, 0x4, 0x5, 0x2 },
        { 0x3, 0x4, 0x4, 0x0 },
        { 0x5, 0x2, 0x2, 0x5 },
        { 0x2, 0x2, 0x2, 0x0 },
    };
    for (const auto& c : cases) {
        // Starts at a value no row expects, so a call that failed to write it would show.
        int out = -1;
        int removed = 0;
        Focusable::GetRemovedStatus(c.filter, c.status, out, removed);
        EXPECT_EQ(out, c.out) << c.filter << " " << c.status;
        EXPECT_EQ(removed, c.removed) << c.filter << " " << c.status;
    }
}

TEST(Focusable, KindQuestions_ByRelation)
{
    for (int relation : { RELATION_RSSPOST, RELATION_ATOMPOST }) {
        Focusable post(relation, nullptr);
        EXPECT_EQ(post.IsPostFocusable(), 1);
        EXPECT_EQ(post.GetFocusableImage(), 21);
    }
    for (int relation : { RELATION_TREENODE, RELATION_FOLDER, RELATION_TREEITEM }) {
        Focusable node(relation, nullptr);
        EXPECT_EQ(node.IsTreeItemFocusable(), 1);
        EXPECT_EQ(node.IsPostFocusable(), 0);
        EXPECT_EQ(node.GetFocusableImage(), -1);
    }
}
}
