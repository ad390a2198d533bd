/*
 * Checks how a post store answers inserts, status updates and deletions. The tests fill a store
 * through Insert or InsertMsg, act on it through the static PostCtrl calls or its own methods, and
 * then compare the places that must agree: the lookup maps, the list of new posts, the owner's
 * unread count, the notes a watching panel got and the counters in m_Services. Those counters are
 * arrays by kind: here a post without an enclosure moves the first element, an mp3 post the second
 * and an mp4 post the third. Where only a later change matters, they are zeroed after the insert.
 */
#include "PostsTestSupport.h"

#include "controller/ControllerCommands.h"
#include "framework/FocusableLink.h"

#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <atomic>

namespace {
// The two addresses differ in nothing but the extension, which is enough to put a post under the
// second or the third counter.
const QString Audio = QStringLiteral("http://host/show.mp3");
const QString Video = QStringLiteral("http://host/show.mp4");
// A post of a feed arrives unread and new.
constexpr int Fresh = FOCUSABLE_STATUS_UNREAD | EPISODE_STATUS_NEW;
// New and unread are separate flags. A post that is new but read raises the new counter and leaves
// the unread counter alone, so a test can tell the two apart.
constexpr int FreshRead = FOCUSABLE_STATUS_READ | EPISODE_STATUS_NEW;

// An episode whose file operations are seen rather than done.
class SeenEpisode : public PodcastItem {
public:
    // Notes the arguments and reports success without touching the disk.
    int DeletePodcastFile(int force, int quiet) override
    {
        m_aDeletes.append({ force, quiet });
        return 1;
    }
    // One pair of force and quiet for each call, in call order; an empty list means the store did
    // not ask this record to delete its file.
    QList<std::pair<int, int>> m_aDeletes;
};

// Fills the record by hand, because the tests need the overriding class. The GUID and the feed's
// GUID are kept different on purpose ("e" and "feed-e"), so a lookup by the wrong one fails.
SeenEpisode* NewSeenEpisode(const QString& guid, int status, const QString& savedFile)
{
    auto* episode = new SeenEpisode;
    episode->SetGUID(guid);
    episode->SetValueStr(PODCAST_POSTGUID, QStringLiteral("feed-") + guid, 1);
    episode->SetValueStr(PODCAST_ENCLOSURE, Audio, 1);
    episode->SetValueStr(PODCAST_SAVEDFILE, savedFile, 1);
    episode->SetValueInt(FIELD_STATUS, status, 1);
    episode->SetFullyLoaded(1);
    return episode;
}
}

using PostMessages = PostsTest;

// Both posts go in with one call, so the panel must get a single PVNM_ITEM_ADDED note with two
// records rather than one note for each post.
TEST_F(PostMessages, Insert_NewPostsJoinTheHighlights_CopiesDoNot)
{
    ChannelItem* channel = MakeChannel(21);
    PostCtrl* store = channel->GetPostCtrl(0);
    RecordingPanel* panel = Watch(store);
    Insert(store,
        { NewEpisode(QStringLiteral("a"), Fresh, QString(), Audio),
            NewEpisode(QStringLiteral("b"), FreshRead, QString(), Video) });
    EXPECT_EQ(store->GetPostCountInHighlights(), 2);
    ASSERT_EQ(panel->Of(PVNM_ITEM_ADDED).size(), 1);
    EXPECT_EQ(panel->Of(PVNM_ITEM_ADDED)[0].m_nKind, PVNK_ADDED);
    EXPECT_EQ(panel->Of(PVNM_ITEM_ADDED)[0].m_aRecords.size(), 2);
    EXPECT_EQ(m_Services.m_aNew, (std::array<int, 3> { 0, 1, 1 }));
    // Only the unread post raises the unread counter.
    EXPECT_EQ(m_Services.m_aUnread, (std::array<int, 3> { 0, 1, 0 }));
    EXPECT_EQ(channel->GetUnreadPostCount(), 1);

    // This post comes without EPISODE_STATUS_NEW and with 0x80. The panel then gets
    // PVNM_ITEM_INSERTED instead of another PVNM_ITEM_ADDED, and the new posts stay at two, but
    // the post is unread, so the audio counter and the channel's count both go from 1 to 2.
    Insert(store, { NewEpisode(QStringLiteral("c"), FOCUSABLE_STATUS_UNREAD, QString(), Audio) },
        0x80);
    EXPECT_EQ(store->GetPostCountInHighlights(), 2);
    ASSERT_EQ(panel->Of(PVNM_ITEM_INSERTED).size(), 1);
    EXPECT_EQ(panel->Of(PVNM_ITEM_ADDED).size(), 1);
    EXPECT_EQ(m_Services.m_aNew, (std::array<int, 3> { 0, 1, 1 })) << "a copy is not new";
    EXPECT_EQ(m_Services.m_aUnread, (std::array<int, 3> { 0, 2, 0 }));
    EXPECT_EQ(channel->GetUnreadPostCount(), 2);

    QList<Focusable*> fresh;
    // With 1 as the second argument the call takes the posts out of the list: the count falls to 0
    // and the new flag is cleared. The records come back held for the caller, so each one is
    // released after its check.
    channel->GetPostsInHighlights(&fresh, 1);
    EXPECT_EQ(fresh.size(), 2);
    EXPECT_EQ(store->GetPostCountInHighlights(), 0);
    for (Focusable* record : std::as_const(fresh)) {
        EXPECT_FALSE(record->GetFocusableStatus() & EPISODE_STATUS_NEW);
        record->Release(nullptr);
    }
}

// A Trash Bin's unread count is really its number of posts: the one post here is read and the
// count is still 1. The counters by kind stay at zero, since they leave the Trash Bin out.
TEST_F(PostMessages, Insert_TrashBinMarksAndCountsEveryPostButNoCounter)
{
    BinItem* trash = MakeBin(BIN_TRASH, QStringLiteral("Trash Bin"));
    PostCtrl* store = trash->GetPostCtrl(0);
    Insert(store, { NewEpisode(QStringLiteral("a"), FOCUSABLE_STATUS_READ, QString(), Audio) });
    Focusable* a = store->CheckFocusable(QStringLiteral("a"), 0);
    ASSERT_NE(a, nullptr);
    // The post went in with the read flag alone, so the trashed flag can only have come from the
    // insert.
    EXPECT_TRUE(a->GetFocusableStatus() & FOCUSABLE_STATUS_TRASHED);
    EXPECT_EQ(trash->GetUnreadPostCount(), 1);
    EXPECT_EQ(store->GetPostCountInHighlights(), 0) << "a built-in bin has no new posts";
    EXPECT_EQ(m_Services.m_aNew, (std::array<int, 3> {}));
    EXPECT_EQ(m_Services.m_aUnread, (std::array<int, 3> {}));
}

namespace {
// A generated GUID: the store's id, the local time to the second and a number below 100000.
QRegularExpression GeneratedGUIDForm(PostCtrl* store)
{
    // The pattern is anchored at both ends, so digits left over from an earlier number would make
    // it fail. Date and time are checked by their digit counts only, which keeps the test
    // independent of the clock; the last group takes one to five digits, as a number below 100000
    // has.
    return QRegularExpression(
        QStringLiteral("^PODCAST_%1_\\d\\d:\\d\\d:\\d{4}:\\d\\d:\\d\\d:\\d\\d_\\d{1,5}$")
            .arg(store->GetResourceControllerID()));
}
}

TEST_F(PostMessages, Insert_WithoutGUID_GetsTwoGeneratedOnes)
{
    PostCtrl* store = MakeChannel(21)->GetPostCtrl(0);
    PodcastItem* episode = NewEpisode(QString(), FOCUSABLE_STATUS_UNREAD);
    // NewEpisode gives a post a feed GUID when the caller passes none, as "feed-same" shows
    // further down. It is emptied here so that the store has to generate both GUIDs.
    episode->SetValueStr(PODCAST_POSTGUID, QString(), 1);
    Insert(store, { episode });
    const QRegularExpression form = GeneratedGUIDForm(store);
    const QString postGuid = episode->GetFieldString(PODCAST_POSTGUID, 0);
    EXPECT_TRUE(form.match(postGuid).hasMatch()) << postGuid.toStdString();
    EXPECT_TRUE(form.match(episode->GetGUID()).hasMatch()) << episode->GetGUID().toStdString();
    EXPECT_NE(postGuid, episode->GetGUID());
    // The generated feed GUID must be in the lookup map as well, so the store has to generate it
    // before it enters the post there.
    EXPECT_EQ(store->PostExist(postGuid), episode);
}

// Within one second the generated GUIDs differ only in their last number. With 1000 numbers drawn
// below 100000, about 1000 * 999 / 2 / 100000, or 5, pairs can be expected to be equal, so a store
// that did not draw again would lose or mix up posts here.
TEST_F(PostMessages, Insert_AThousandGUIDLessPostsInASecond_AreAllKept)
{
    PostCtrl* store = MakeChannel(21)->GetPostCtrl(0);
    QList<Focusable*> posts;
    for (int i = 0; i < 1000; ++i) {
        PodcastItem* episode = NewEpisode(QString(), FOCUSABLE_STATUS_UNREAD);
        episode->SetValueStr(PODCAST_POSTGUID, QString(), 1);
        posts.append(episode);
    }
    Insert(store, posts);
    EXPECT_EQ(store->GetTotalPostCount(), 1000);
    // Numbers drawn again (of another length) leave the form whole.
    const QRegularExpression form = GeneratedGUIDForm(store);
    // The set drops duplicates, so 1000 keys at the end mean 1000 different feed GUIDs. That the
    // other GUIDs differ too follows from CheckFocusable returning the very post it was asked for.
    QSet<QString> keys;
    for (Focusable* post : std::as_const(posts)) {
        ASSERT_NE(post, nullptr);
        const QString postGuid = post->GetFieldString(PODCAST_POSTGUID, 0);
        EXPECT_TRUE(form.match(post->GetGUID()).hasMatch()) << post->GetGUID().toStdString();
        EXPECT_NE(postGuid, post->GetGUID());
        keys.insert(postGuid);
        EXPECT_EQ(store->PostExist(postGuid), post);
        EXPECT_EQ(store->CheckFocusable(post->GetGUID(), 0), post);
    }
    EXPECT_EQ(keys.size(), 1000);
}

// The second post has the GUID of the first but a feed GUID of its own. The first alone makes the
// store refuse it, and the refused feed GUID must not be left in the map.
TEST_F(PostMessages, Insert_RefusedRecord_IsNotKeptByTheStore)
{
    PostCtrl* store = MakeChannel(21)->GetPostCtrl(0);
    Insert(store, { NewEpisode(QStringLiteral("same"), FOCUSABLE_STATUS_UNREAD) });
    // The message is built by hand because the test reads its list afterwards: InsertMsg writes
    // null into the slot of a record it refuses.
    _struct_RESCTRLNOTIFMSG again;
    again.m_iChangeKind = 1;
    again.m_aFocusables = { NewEpisode(
        QStringLiteral("same"), FOCUSABLE_STATUS_UNREAD, QStringLiteral("other-feed-guid")) };
    // The call returns 1 even though its only record was refused, so a caller has to look at the
    // slots and not at the result.
    EXPECT_EQ(store->InsertMsg(&again), 1);
    EXPECT_EQ(again.m_aFocusables[0], nullptr) << "nobody held it: it is gone";
    EXPECT_EQ(store->PostExist(QStringLiteral("other-feed-guid")), nullptr);
    // The stored post was given the unread flag alone and still counts as new. An insert into a
    // channel without 0x80 is enough for that.
    EXPECT_EQ(store->GetPostCountInHighlights(), 1);
    EXPECT_EQ(store->GetTotalPostCount(), 1);
}

// A bin treats the two kinds of duplicate differently. A post with a GUID already in use is kept
// under a new one, while a second link to the same post is refused. Of the four records handed in,
// three remain: first, one link and second.
TEST_F(PostMessages, Insert_PlainBin_SecondPostOfOneGUIDIsRekeyed_SecondLinkRefused)
{
    PostCtrl* target = MakeChannel(21)->GetPostCtrl(0);
    Insert(target, { NewEpisode(QStringLiteral("linked"), FOCUSABLE_STATUS_UNREAD) });
    Focusable* linked = target->CheckFocusable(QStringLiteral("linked"), 0);
    ASSERT_NE(linked, nullptr);

    PostCtrl* bin = MakeBin(12)->GetPostCtrl(0);
    PodcastItem* first = NewEpisode(QStringLiteral("same"), FOCUSABLE_STATUS_UNREAD);
    PodcastItem* second = NewEpisode(QStringLiteral("same"), FOCUSABLE_STATUS_UNREAD);
    Insert(bin, { first, new FocusableLink(linked, 1) });
    _struct_RESCTRLNOTIFMSG again;
    again.m_iChangeKind = 1;
    again.m_aFocusables = { second, new FocusableLink(linked, 1) };
    EXPECT_EQ(bin->InsertMsg(&again), 1);

    EXPECT_EQ(again.m_aFocusables[1], nullptr) << "the bin holds that post already";
    EXPECT_EQ(bin->GetTotalPostCount(), 3);
    EXPECT_EQ(first->GetGUID(), QStringLiteral("same"));
    EXPECT_NE(second->GetGUID(), QStringLiteral("same"));
    // Only the GUID is replaced. The feed GUID stays as it was, so in this bin two records share
    // "feed-same", and it cannot tell them apart.
    EXPECT_EQ(second->GetFieldString(PODCAST_POSTGUID, 0), QStringLiteral("feed-same"));
    // Each is found by its own GUID.
    EXPECT_EQ(bin->CheckFocusable(QStringLiteral("same"), 0), first);
    EXPECT_EQ(bin->CheckFocusable(second->GetGUID(), 0), second);
}

// After a refresh the store keeps a post in memory with few fields and reads the others from its
// file when asked. Which posts are cut down depends on who still holds them, so the three here
// differ in their holds.
TEST_F(PostMessages, ReleaseNewPosts_KeepsOnlyWhatTheStoreNeedsAndReadsTheRestBack)
{
    PostCtrl* store = MakeChannel(21)->GetPostCtrl(0);
    // The accented letter makes the reading back depend on the text encoding too, not just on the
    // right length.
    const QString description = QStringLiteral("A description \u00e9 longer than a title.");
    PodcastItem* alone = NewEpisode(QStringLiteral("alone"), Fresh, QString(), Audio);
    alone->SetValueStr(PODCAST_DESC, description, 1);
    PodcastItem* shared = NewEpisode(QStringLiteral("shared"), Fresh, QString(), Video);
    // Refused: its GUID is taken, so the caller's hold is its last.
    PodcastItem* refused = NewEpisode(QStringLiteral("alone"), Fresh, QStringLiteral("other"));
    const QList<Focusable*> posts { alone, shared, refused };
    // The refresh holds its new posts while it stores them; someone else holds one more.
    for (Focusable* post : posts)
        post->Reserve();
    shared->Reserve();
    Insert(store, posts);
    // Gives up the refresh's hold on all three. The store alone holds "alone" now, so its title
    // and description are dropped from memory; "shared" has one more holder and stays loaded; the
    // refused post had no other hold and must not be touched after this line.
    store->ReleaseNewPosts(posts);

    EXPECT_FALSE(alone->IsFullyLoaded(0));
    EXPECT_FALSE(alone->IsFieldActive(PODCAST_TITLE, 0));
    EXPECT_FALSE(alone->IsFieldActive(PODCAST_DESC, 0));
    EXPECT_TRUE(alone->IsFieldActive(FIELD_STATUS, 0));
    EXPECT_EQ(alone->GetFieldString(PODCAST_POSTGUID, 0), QStringLiteral("feed-alone"));
    EXPECT_EQ(store->PostExist(QStringLiteral("feed-alone")), alone);
    EXPECT_EQ(alone->GetFocusableStatus(), Fresh);
    EXPECT_TRUE(shared->IsFullyLoaded(0)) << "still held elsewhere";
    EXPECT_EQ(shared->GetFieldString(PODCAST_ENCLOSURE, 0), Video);
    // Ends the extra hold only. The store keeps its own, so the count stays at two.
    shared->Release(nullptr);
    EXPECT_EQ(store->GetTotalPostCount(), 2);

    // Loading fills the same object again instead of making another, so pointers to the post that
    // others keep stay good.
    Focusable* found = store->LoadPost(QStringLiteral("alone"));
    ASSERT_EQ(found, alone);
    EXPECT_TRUE(alone->IsFullyLoaded(0));
    EXPECT_EQ(alone->GetFieldString(PODCAST_TITLE, 0), QStringLiteral("Title alone"));
    EXPECT_EQ(alone->GetFieldString(PODCAST_DESC, 0), description);
    EXPECT_EQ(alone->GetFieldString(PODCAST_ENCLOSURE, 0), Audio);
}

TEST_F(PostMessages, Update_ReadAndUnreadMoveTheCountersOfTheirKind)
{
    ChannelItem* channel = MakeChannel(21);
    PostCtrl* store = channel->GetPostCtrl(0);
    PodcastItem* audio = NewEpisode(QStringLiteral("a"), Fresh, QString(), Audio);
    PodcastItem* text = NewEpisode(QStringLiteral("t"), Fresh);
    Insert(store, { audio, text });
    // Zeroed after the insert, so that the numbers below are the changes made by the updates
    // alone.
    m_Services.m_aUnread = {};
    m_Services.m_aNew = {};
    RecordingPanel* panel = Watch(store);

    // The third argument is the flag to set, the fourth the flag to clear. The new flag is in
    // neither, yet it goes too: reading a post takes it out of the new posts.
    PostCtrl::UpdateFocusables(audio, nullptr, FOCUSABLE_STATUS_READ, FOCUSABLE_STATUS_UNREAD);
    EXPECT_EQ(m_Services.m_aUnread, (std::array<int, 3> { 0, -1, 0 }));
    EXPECT_EQ(m_Services.m_aNew, (std::array<int, 3> { 0, -1, 0 })) << "it left the new posts";
    EXPECT_EQ(channel->GetUnreadPostCount(), 1);
    EXPECT_EQ(m_Services.m_nRead, 0) << "an episode with an enclosure is no read text post";
    EXPECT_EQ(audio->GetFocusableStatus(), FOCUSABLE_STATUS_READ) << "no longer new either";
    ASSERT_EQ(panel->Of(PVNM_ITEM_UPDATED).size(), 1);
    EXPECT_EQ(panel->Of(PVNM_ITEM_UPDATED)[0].m_nKind, PVNK_LIST_UPDATED);

    // Marking read again selects nothing.
    PostCtrl::UpdateFocusables(audio, nullptr, FOCUSABLE_STATUS_READ, FOCUSABLE_STATUS_UNREAD);
    EXPECT_EQ(panel->Of(PVNM_ITEM_UPDATED).size(), 1);

    // Brings the audio counter from -1 back to 0 and the channel's count to 2. The post does not
    // become new again, which is why the last check of this test finds no new posts.
    PostCtrl::UpdateFocusables(audio, nullptr, FOCUSABLE_STATUS_UNREAD, FOCUSABLE_STATUS_READ);
    EXPECT_EQ(m_Services.m_aUnread, (std::array<int, 3> { 0, 0, 0 }));
    EXPECT_EQ(channel->GetUnreadPostCount(), 2);

    QList<Focusable*> both { audio, text };
    // Both posts are unread at this point, so the first two counters each fall by one, to -1 and
    // -1. The read counter counts the text post only.
    PostCtrl::UpdateFocusables(nullptr, &both, FOCUSABLE_STATUS_READ, FOCUSABLE_STATUS_UNREAD);
    EXPECT_EQ(m_Services.m_nRead, 1) << "the text post";
    EXPECT_EQ(channel->GetUnreadPostCount(), 0);
    EXPECT_EQ(m_Services.m_aUnread, (std::array<int, 3> { -1, -1, 0 }));
    EXPECT_EQ(store->GetPostCountInHighlights(), 0);
}

// The Trash Bin counts its posts whatever their read state, so going to read and back must leave
// its count at 1 after both steps.
TEST_F(PostMessages, Update_InTheTrashBin_ChangesNoCount)
{
    BinItem* trash = MakeBin(BIN_TRASH, QStringLiteral("Trash Bin"));
    PostCtrl* store = trash->GetPostCtrl(0);
    PodcastItem* audio = NewEpisode(QStringLiteral("a"), FOCUSABLE_STATUS_UNREAD, QString(), Audio);
    Insert(store, { audio });
    ASSERT_EQ(trash->GetUnreadPostCount(), 1);
    PostCtrl::UpdateFocusables(audio, nullptr, FOCUSABLE_STATUS_READ, FOCUSABLE_STATUS_UNREAD);
    PostCtrl::UpdateFocusables(audio, nullptr, FOCUSABLE_STATUS_UNREAD, FOCUSABLE_STATUS_READ);
    EXPECT_EQ(trash->GetUnreadPostCount(), 1);
    EXPECT_EQ(m_Services.m_aUnread, (std::array<int, 3> {}));
}

TEST_F(PostMessages, Update_IsSavedAndItsFileNameMapped)
{
    ChannelItem* channel = MakeChannel(21);
    PostCtrl* store = channel->GetPostCtrl(0);
    PodcastItem* episode = NewEpisode(QStringLiteral("a"), FOCUSABLE_STATUS_IN_DOWNLOADS);
    Insert(store, { episode });
    // The file name has to be in the record before the update, since it is the change to
    // downloaded that makes the store enter it in its map. The lookup then uses the bare name:
    // "21:show.mp3" is found as "show.mp3".
    episode->SetValueStr(PODCAST_SAVEDFILE, QStringLiteral("21:show.mp3"), 1);
    PostCtrl::UpdateFocusables(
        episode, nullptr, FOCUSABLE_STATUS_DOWNLOADED, FOCUSABLE_STATUS_IN_DOWNLOADS | 0xC00);
    EXPECT_EQ(store->IsDownloadedEpisode(QStringLiteral("show.mp3")), episode);
    // The channel is dropped and made again under the same number, so that the status read below
    // comes from the store's file and not from memory.
    Drop(channel);
    ForgetStoreFiles();
    PostCtrl* reloaded = MakeChannel(21)->GetPostCtrl(0);
    EXPECT_EQ(reloaded->CheckFocusable(QStringLiteral("a"), 0)->GetFocusableStatus(),
        FOCUSABLE_STATUS_DOWNLOADED);
}

TEST_F(PostMessages, Delete_LowersTheOwnersCountAndTheCounterOfItsKind)
{
    ChannelItem* channel = MakeChannel(21);
    PostCtrl* store = channel->GetPostCtrl(0);
    // Cut at the first bar and put in lower case, this feed GUID gives the same address as the
    // enclosure, which is the key expected in the map below.
    PodcastItem* unread = NewEpisode(
        QStringLiteral("u"), Fresh, QStringLiteral("HTTP://Host/Show.MP3|10|audio/mpeg"), Audio);
    PodcastItem* read = NewEpisode(QStringLiteral("r"), FreshRead, QString(), Video);
    Insert(store, { unread, read });
    // Makes sure there is an entry to remove. Without it the check for an empty map after the
    // deletion would prove nothing.
    ASSERT_TRUE(store->m_mPostsByEnclosureKey.contains(QStringLiteral("http://host/show.mp3")));
    m_Services.m_aUnread = {};
    m_Services.m_aNew = {};
    RecordingPanel* panel = Watch(store);

    QList<Focusable*> both { unread, read };
    PostCtrl::DeleteFocusables(nullptr, &both, 0, 0);
    EXPECT_EQ(channel->GetUnreadPostCount(), 0);
    // Only the unread post lowers the unread counter, but both posts were new, so the new counters
    // for audio and video each fall by one.
    EXPECT_EQ(m_Services.m_aUnread, (std::array<int, 3> { 0, -1, 0 }));
    EXPECT_EQ(m_Services.m_aNew, (std::array<int, 3> { 0, -1, -1 }));
    EXPECT_EQ(store->GetTotalPostCount(), 0);
    // The maps hold plain pointers to records, so an entry left behind would lead a later lookup
    // to a deleted post.
    EXPECT_TRUE(store->m_mPostsByEnclosureKey.isEmpty());
    EXPECT_TRUE(store->m_mPostsByPostGUID.isEmpty());
    EXPECT_EQ(store->GetPostCountInHighlights(), 0);
    ASSERT_EQ(panel->Of(PVNM_ITEM_DELETED).size(), 1);
    EXPECT_EQ(panel->Of(PVNM_ITEM_DELETED)[0].m_aRecords.size(), 2);
}

// Here too the Trash Bin counts posts and not unread ones: deleting one of two read posts brings
// the count from 2 to 1.
TEST_F(PostMessages, Delete_AReadPostFromTheTrashBinLowersItsCount)
{
    BinItem* trash = MakeBin(BIN_TRASH, QStringLiteral("Trash Bin"));
    PostCtrl* store = trash->GetPostCtrl(0);
    PodcastItem* read = NewEpisode(QStringLiteral("r"), FOCUSABLE_STATUS_READ);
    PodcastItem* other = NewEpisode(QStringLiteral("o"), FOCUSABLE_STATUS_READ);
    Insert(store, { read, other });
    ASSERT_EQ(trash->GetUnreadPostCount(), 2);
    PostCtrl::DeleteFocusables(read, nullptr, 1, 0);
    EXPECT_EQ(trash->GetUnreadPostCount(), 1);
    EXPECT_EQ(store->GetTotalPostCount(), 1);
}

TEST_F(PostMessages, Delete_DownloadedFilesFollowSetting294)
{
    m_pParent->m_aAccepts = { CMD_DLG_CONFIRM_DELETE_FILES };
    struct Case {
        int m_iSetting;
        QString m_sSaved;
        bool m_bDeleted;
        bool m_bAsked;
        bool m_bCleared;
    };
    // For a saved file with the prefix 21, setting 1 deletes the file, 2 keeps it and empties the
    // field, and 0 asks through the parent. With the prefix 0, or with no saved file, nothing is
    // deleted or asked. The channels run from 21 to 26, so the second and third rows also show
    // that the prefix need not be the channel's own number.
    const Case cases[] = {
        { 1, QStringLiteral("21:a.mp3"), true, false, false },
        { 2, QStringLiteral("21:a.mp3"), false, false, true },
        { 0, QStringLiteral("21:a.mp3"), false, true, false },
        { 0, QStringLiteral("0:a.mp3"), false, false, false },
        { 1, QStringLiteral("0:a.mp3"), false, false, false },
        { 0, QString(), false, false, false },
    };
    int id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_iSetting);
        SCOPED_TRACE(c.m_sSaved.toStdString());
        Preferences::SetCurrentPreferencesIntValue(Setting::AutoConfirmedDeleteFiles, c.m_iSetting);
        m_pParent->m_aCommands.clear();
        // A text that no case uses, so a question that was never asked cannot pass for an empty
        // field.
        QString savedWhenAsked = QStringLiteral("(not asked)");
        // Runs while DeleteFocusables is still at work and reads the field at that moment. It
        // refers to a local variable of this round, so it must be replaced in the next round and
        // removed after the loop.
        m_pParent->m_fnOnCommand = [&savedWhenAsked](PANELVIEWMESSAGE* message) {
            savedWhenAsked = message->m_aSelection.value(0)->GetFieldString(PODCAST_SAVEDFILE, 0);
        };
        PostCtrl* store = MakeChannel(++id)->GetPostCtrl(0);
        SeenEpisode* episode
            = NewSeenEpisode(QStringLiteral("e"), FOCUSABLE_STATUS_DOWNLOADED, c.m_sSaved);
        Insert(store, { episode });
        // Keeps the episode alive past its deletion, because the checks read its list of calls and
        // its saved file; the Release at the end of the round gives the hold back.
        episode->Reserve();
        PostCtrl::DeleteFocusables(episode, nullptr, 0, 0);
        EXPECT_EQ(!episode->m_aDeletes.isEmpty(), c.m_bDeleted);
        if (c.m_bDeleted) {
            EXPECT_EQ(episode->m_aDeletes[0], std::make_pair(1, 1)) << "forced and quiet";
        }
        EXPECT_EQ(!m_pParent->m_aCommands.isEmpty(), c.m_bAsked);
        if (c.m_bAsked) {
            EXPECT_EQ(savedWhenAsked, c.m_sSaved) << "asked before the record goes";
        }
        if (c.m_bCleared) {
            EXPECT_TRUE(episode->GetFieldString(PODCAST_SAVEDFILE, 0).isEmpty());
        }
        EXPECT_EQ(store->GetTotalPostCount(), 0);
        episode->Release(nullptr);
    }
    m_pParent->m_fnOnCommand = nullptr;
}

TEST_F(PostMessages, DeletePost_LeavesNothingBehindInTheStore)
{
    ChannelItem* channel = MakeChannel(21);
    PostCtrl* store = channel->GetPostCtrl(0);
    PodcastItem* read = NewEpisode(
        QStringLiteral("r"), FOCUSABLE_STATUS_READ, QStringLiteral("http://X/r.mp3|1|audio/mpeg"));
    read->SetValueStr(PODCAST_SAVEDFILE, QStringLiteral("21:r.mp3"), 1);
    PodcastItem* unread = NewEpisode(QStringLiteral("u"), Fresh);
    Insert(store, { read, unread });
    ASSERT_EQ(store->IsDownloadedEpisode(QStringLiteral("r.mp3")), read);
    ASSERT_EQ(channel->GetUnreadPostCount(), 1);
    RecordingPanel* panel = Watch(store);

    // An unknown GUID gives 0, changes no count and sends no note to the panel.
    EXPECT_EQ(store->DeletePost(QStringLiteral("unknown")), 0);
    EXPECT_EQ(store->GetTotalPostCount(), 2);
    EXPECT_TRUE(panel->m_aNotes.isEmpty());

    EXPECT_EQ(store->DeletePost(QStringLiteral("r")), 1);
    EXPECT_EQ(channel->GetUnreadPostCount(), 1) << "a read post was no unread one";
    ASSERT_EQ(panel->Of(PVNM_ITEM_DELETED).size(), 1);
    // The record is gone: every lookup must come back empty, not with the freed object.
    EXPECT_EQ(store->CheckFocusable(QStringLiteral("r"), 0), nullptr);
    EXPECT_EQ(store->PostExist(QStringLiteral("http://X/r.mp3|1|audio/mpeg")), nullptr);
    EXPECT_TRUE(store->m_mPostsByEnclosureKey.isEmpty());
    EXPECT_EQ(store->IsDownloadedEpisode(QStringLiteral("r.mp3")), nullptr);
    QList<Focusable*> fresh;
    // With 0 as the second argument the posts stay in the list of new ones, unlike the call with 1
    // in the first test. The records still come with a hold that has to be released.
    store->GetPostsInHighlights(&fresh, 0, 0);
    EXPECT_EQ(fresh, QList<Focusable*>({ unread }));
    for (Focusable* record : std::as_const(fresh))
        record->Release(nullptr);

    EXPECT_EQ(store->DeletePost(QStringLiteral("u")), 1);
    EXPECT_EQ(channel->GetUnreadPostCount(), 0);
    EXPECT_EQ(store->GetPostCountInHighlights(), 0);
}

TEST_F(PostMessages, RefreshAndListsOnTwoThreads_ShareTheMapsSafely)
{
    ChannelItem* channel = MakeChannel(21);
    PostCtrl* store = channel->GetPostCtrl(0);
    // Loads the store before the second thread starts, so that both threads meet a store that is
    // already open.
    store->LoadResources(QString());
    constexpr int Batches = 40;
    constexpr int PerBatch = 10;
    std::atomic<bool> done { false };
    std::unique_ptr<QThread> refresh(QThread::create([&] {
        for (int batch = 0; batch < Batches; ++batch) {
            QList<Focusable*> posts;
            for (int i = 0; i < PerBatch; ++i) {
                const QString guid = QStringLiteral("p%1_%2").arg(batch).arg(i);
                // Asks for the feed GUID before the post is stored, so the GUID cache is used and
                // extended while the other thread reads it.
                store->DoesGUIDExist(QStringLiteral("feed-") + guid, 0);
                posts.append(NewEpisode(guid, Fresh));
            }
            Insert(store, posts);
            store->UpdateGUIDCache(1);
        }
        done = true;
    }));
    refresh->start();
    int rounds = 0;
    // The second condition guarantees one round of reading even if the refresh is done before this
    // loop begins.
    while (!done || rounds == 0) {
        ++rounds;
        store->PostExist(QStringLiteral("feed-p0_0"));
        store->CheckFocusable(QStringLiteral("p1_1"), 0);
        store->DoesGUIDExist(QStringLiteral("feed-p2_2"), 0);
        store->GetPostCountInHighlights();
        // Collecting the list is done in rounds 1, 17, 33 and so on. Round 1 is among them, so the
        // list is read at least once however short the run is.
        if (rounds % 16 != 1)
            continue;
        QList<Focusable*> fresh;
        store->GetPostsInHighlights(&fresh, 0, 0);
        for (Focusable* record : std::as_const(fresh))
            record->Release(nullptr);
    }
    // The thread must have ended before the counts are compared, and before the locals it uses by
    // reference and the QThread object go away.
    refresh->wait();
    // 40 batches of 10 make 400. An insert lost between the threads would leave the store, the new
    // posts or the GUID cache below that number.
    EXPECT_EQ(store->GetTotalPostCount(), Batches * PerBatch);
    EXPECT_EQ(store->GetPostCountInHighlights(), Batches * PerBatch);
    EXPECT_EQ(store->m_aGUIDCache.size(), Batches * PerBatch);
}
