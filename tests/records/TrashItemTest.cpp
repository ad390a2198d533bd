#include "RecordsTestSupport.h"

#include "database/RelationIds.h"
#include "framework/TrashItem.h"
#include "utilities/LumtekDateTime.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
std::unique_ptr<Focusable> StoredPost(ABrixDB* store, const QString& guid)
{
    auto post = std::make_unique<Focusable>(RELATION_RSSPOST, store);
    post->SetGUID(guid);
    post->SetDBSlotIndex(17);
    post->SetValueInt(FIELD_STATUS, 0x2, 0);
    post->SetValueStr(POST_TITLE, QStringLiteral("Episode 1"), 0);
    post->SetValueStr(POST_SOURCECHANNEL, QStringLiteral("The Show"), 0);
    post->SetFocusableDeleted(1);
    return post;
}

TEST(TrashItem, TrashCopy_CarriesSourceGUIDDateAndStoreInItsOwnGUID)
{
    FakeStore store(4);
    auto post = StoredPost(&store, QStringLiteral("R55_G3"));
    const OleDateTime before = OleDateTime::GetCurrentTime();
    TrashItem trash(post.get());

    const OleDateTime trashed = trash.GetTrashedDate();
    EXPECT_LE((trashed - before).GetTotalSeconds(), 60.0);
    const QString date = LumtekDateTime::DateTimeToSimpleString(trashed, 0);
    EXPECT_EQ(trash.Focusable::GetGUID(), QStringLiteral("R55_G3|") + date + QStringLiteral("|4"));
    EXPECT_EQ(trash.GetGUID(), QStringLiteral("R55_G3"));
    EXPECT_EQ(trash.GetRescueDBID(), 4);
    EXPECT_EQ(trash.GetFocusableStatus(), 0x12);
    EXPECT_EQ(trash.IsFocusableDeleted(), 0);
    EXPECT_EQ(trash.GetFocusableRelation(), RELATION_RSSPOST);
    EXPECT_EQ(trash.GetFocusableTitle(), QStringLiteral("Episode 1"));
    EXPECT_EQ(trash.GetSourceTitle(), QStringLiteral("The Show"));
    EXPECT_EQ(trash.GetDB(), nullptr);
    EXPECT_EQ(trash.NeedToSave(), 1);
}

TEST(TrashItem, ReadFromItsStore_DerivesSourceDateAndStoreFromTheGUID)
{
    const struct {
        const char* guid;
        const char* source;
    } cases[] = {
        { "R55_G3|03/05/2007@14:20|4", "R55_G3" },
        { "R55_G3|03/05/07@14:20|4", "R55_G3" },
        { "R55_G3||03/05/2007@14:20||4", "R55_G3" },
        { "a&898989;b|03/05/2007@14:20|4", "a|b" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.guid);
        TrashItem trash;
        trash.SetValue(FIELD_GUID, FIELD_STRING, QString::fromLatin1(c.guid), 0, 0, 0);
        EXPECT_EQ(trash.GetGUID(), QString::fromLatin1(c.source));
        EXPECT_EQ(trash.GetTrashedDate(), OleDateTime(2007, 3, 5, 14, 20, 0));
        EXPECT_EQ(trash.GetRescueDBID(), 4);
    }
    TrashItem empty;
    EXPECT_EQ(empty.GetRescueDBID(), -1);
    EXPECT_EQ(empty.GetGUID(), QString());
}

TEST(TrashItem, SourceGUIDWithBars_EscapedInTheTrashGUIDAndRescuedWhole)
{
    FakeStore store(6);
    auto post = StoredPost(&store, QStringLiteral("http://x/a|b|c"));
    TrashItem trash(post.get());
    const QString own = trash.Focusable::GetGUID();
    EXPECT_TRUE(own.startsWith(QStringLiteral("http://x/a&898989;b&898989;c|")))
        << own.toStdString();
    EXPECT_TRUE(own.endsWith(QStringLiteral("|6")));
    EXPECT_EQ(trash.GetGUID(), QStringLiteral("http://x/a|b|c"));

    TrashItem read;
    read.SetValue(FIELD_GUID, FIELD_STRING, own, 0, 0, 0);
    EXPECT_EQ(read.GetGUID(), QStringLiteral("http://x/a|b|c"));

    std::unique_ptr<Focusable> rescued(trash.RescueTrash());
    ASSERT_NE(rescued, nullptr);
    EXPECT_EQ(rescued->GetGUID(), QStringLiteral("http://x/a|b|c"));
}

TEST(TrashItem, Rescue_RebuildsPostsOnly)
{
    FakeStore store(4);
    auto post = StoredPost(&store, QStringLiteral("R55_G3"));
    TrashItem trash(post.get());
    std::unique_ptr<Focusable> rescued(trash.RescueTrash());
    ASSERT_NE(rescued, nullptr);
    EXPECT_EQ(rescued->GetGUID(), QStringLiteral("R55_G3"));
    EXPECT_EQ(rescued->GetFocusableRelation(), RELATION_RSSPOST);
    EXPECT_EQ(rescued->GetPostTitle(), QStringLiteral("Episode 1"));
    EXPECT_EQ(rescued->GetFocusableStatus(), 0x12);
    EXPECT_EQ(rescued->GetDB(), nullptr);
    EXPECT_EQ(rescued->GetDBSlotIndex(), -1);

    Focusable channel(RELATION_CHANNEL, &store);
    channel.SetGUID(QStringLiteral("R7_G2"));
    channel.SetValueStr(CHANNEL_TITLE, QStringLiteral("Show"), 0);
    TrashItem trashedChannel(&channel);
    EXPECT_EQ(trashedChannel.GetTrashItemTitle(), QStringLiteral("Show"));
    EXPECT_EQ(trashedChannel.GetSourceTitle(), QString());
    EXPECT_EQ(trashedChannel.RescueTrash(), nullptr);
}
}
