/*
 * Exercises loading a post store from disk and the lookups and listings that work on the loaded
 * records. Most tests write a store file first, then build the channel or bin whose number names
 * that file, and check what its store reports. Some damage the file's bytes in between, and some
 * drop the channel and load again to see what the first load wrote back. Records handed to the
 * file writer are freed, so loaded ones are found again by GUID, whereas records inserted into a
 * live store are compared by pointer.
 */
#include "PostsTestSupport.h"

#include "database/ABrixDB.h"
#include "database/DBTaskItem.h"
#include "framework/ContentFilter.h"
#include "framework/FocusableLink.h"
#include "items/OutlineItem.h"

#include <QFileInfo>

namespace {
// Writes the records into the store file "<name>.kdb" of the folder, every field.
void WriteStore(const QString& folder, const QString& name, const QList<Focusable*>& records)
{
    // The database object lives only for this call, so it is destroyed before a test reads the
    // file's bytes or loads a store from it.
    ABrixDB database(folder, name, 20, 1);
    DBTaskItem all;
    all.m_bAllFields = 1;
    // A failed assertion returns from this helper alone; Store still frees the records and the
    // calling test carries on.
    for (Focusable* record : records)
        ASSERT_EQ(database.writeFocusableSlot(record, nullptr, &all), 1);
}
}

class PostLoad : public PostsTest {
protected:
    // Writes the records into the store file and frees them.
    void Store(const QString& name, QList<Focusable*> records)
    {
        // The records are deleted right after the write, so a caller must not touch its pointers
        // once Store returns.
        WriteStore(m_dir.path(), name, records);
        qDeleteAll(records);
    }
    // Makes a bare record of the given relation with just a GUID and a status, for kinds that
    // NewEpisode does not build.
    static Focusable* Record(int relation, const QString& guid, int status)
    {
        auto* record = new Focusable(relation, nullptr);
        record->SetGUID(guid);
        record->SetValueInt(FIELD_STATUS, status, 1);
        return record;
    }
};

TEST_F(PostLoad, EveryKindOfRecord_StatusRepairs_DuplicateCountedOnce)
{
    auto* outline = new OutlineItem(nullptr);
    outline->SetGUID(QStringLiteral("outline-1"));
    outline->SetValueInt(FIELD_STATUS, FOCUSABLE_STATUS_UNREAD, 1);
    Store(QStringLiteral("C21"),
        { NewEpisode(QStringLiteral("e1"), FOCUSABLE_STATUS_UNREAD | FOCUSABLE_STATUS_DOWNLOADING),
            NewEpisode(QStringLiteral("e2"),
                FOCUSABLE_STATUS_READ | EPISODE_STATUS_NEW | EPISODE_STATUS_WEB_PAGE),
            NewEpisode(QStringLiteral("dup"), FOCUSABLE_STATUS_UNREAD),
            NewEpisode(QStringLiteral("dup"), FOCUSABLE_STATUS_UNREAD, QStringLiteral("second")),
            outline,
            Record(RELATION_ITUNESTRACK, QStringLiteral("track"), FOCUSABLE_STATUS_READ) });

    ChannelItem* channel = MakeChannel(21);
    PostCtrl* store = channel->GetPostCtrl(0);
    Focusable* e1 = store->CheckFocusable(QStringLiteral("e1"), 0);
    ASSERT_NE(e1, nullptr);
    EXPECT_NE(dynamic_cast<PodcastItem*>(e1), nullptr);
    // The load turns the downloading state into stopped and leaves the unread bit alone.
    EXPECT_EQ(e1->GetFocusableStatus(), FOCUSABLE_STATUS_UNREAD | FOCUSABLE_STATUS_STOPPED);
    // Here the new and web page bits are stripped, which leaves plain read.
    EXPECT_EQ(store->CheckFocusable(QStringLiteral("e2"), 0)->GetFocusableStatus(),
        FOCUSABLE_STATUS_READ);
    EXPECT_NE(
        dynamic_cast<OutlineItem*>(store->CheckFocusable(QStringLiteral("outline-1"), 0)), nullptr);
    Focusable* track = store->CheckFocusable(QStringLiteral("track"), 0);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->GetFocusableRelation(), RELATION_ITUNESTRACK);
    EXPECT_EQ(store->GetTotalPostCount(), 5) << "the second \"dup\" is dropped";
    // PostExist goes by the post's own GUID, "feed-dup" for the first record, while CheckFocusable
    // goes by the record's GUID. Of two records with the same GUID the first in the file wins, so
    // "second" finds nothing.
    EXPECT_EQ(store->PostExist(QStringLiteral("feed-dup")), store->CheckFocusable("dup", 0));
    EXPECT_EQ(store->PostExist(QStringLiteral("second")), nullptr);
    EXPECT_EQ(store->PostExist(QStringLiteral("outline-1")), store->CheckFocusable("outline-1", 0))
        << "an outline is found by its own GUID";
    EXPECT_EQ(channel->GetUnreadPostCount(), 3) << "e1, the kept dup and the outline";
    ASSERT_FALSE(m_pParent->m_aReports.isEmpty());
    EXPECT_EQ(m_pParent->m_aReports.last().m_iChangeKind, 0x100);
    EXPECT_EQ(m_pParent->m_aReports.last().m_iStore, store->GetResourceControllerID());

    // The repairs were written: a second load reads them back.
    Drop(channel);
    // The channel is dropped and the store files forgotten before the channel is made again, so
    // that the statuses below come from the file and not from objects of the first load.
    ForgetStoreFiles();
    ChannelItem* again = MakeChannel(21);
    PostCtrl* reloaded = again->GetPostCtrl(0);
    EXPECT_EQ(reloaded->CheckFocusable(QStringLiteral("e1"), 0)->GetFocusableStatus(),
        FOCUSABLE_STATUS_UNREAD | FOCUSABLE_STATUS_STOPPED);
    EXPECT_EQ(reloaded->CheckFocusable(QStringLiteral("e2"), 0)->GetFocusableStatus(),
        FOCUSABLE_STATUS_READ);
}

TEST_F(PostLoad, TrashBinCountsEveryPost_AndLoadFixesTheStoredCount)
{
    Store(QStringLiteral("2"),
        { NewEpisode(QStringLiteral("read"), FOCUSABLE_STATUS_READ | FOCUSABLE_STATUS_TRASHED),
            NewEpisode(
                QStringLiteral("unread"), FOCUSABLE_STATUS_UNREAD | FOCUSABLE_STATUS_TRASHED) });
    BinItem* trash = MakeBin(BIN_TRASH, QStringLiteral("Trash Bin"));
    // A wrong count is planted before the load. With one read and one unread post, counting only
    // unread ones would give 1 and leaving the stored count alone would give 7, so 2 proves that
    // the load recounted every post.
    trash->SetUnreadPostCount(7);
    trash->GetPostCtrl(0)->LoadResources(QString());
    EXPECT_EQ(trash->GetUnreadPostCount(), 2);
}

TEST_F(PostLoad, DamagedSlot_IsSkipped)
{
    Store(QStringLiteral("C21"),
        { NewEpisode(QStringLiteral("a"), FOCUSABLE_STATUS_UNREAD),
            NewEpisode(QStringLiteral("b"), FOCUSABLE_STATUS_UNREAD),
            NewEpisode(QStringLiteral("c"), FOCUSABLE_STATUS_UNREAD) });
    const QString path = m_dir.filePath(QStringLiteral("C21.kdb"));
    QByteArray bytes = FileBytes(path);
    // Records are written in order, so the second marker belongs to "b". If either search fails it
    // yields -1, and the assertion below stops the test before any byte is changed.
    const qsizetype first = bytes.indexOf("[50:");
    const qsizetype second = bytes.indexOf("[50:", first + 1);
    ASSERT_GT(second, first);
    // Four bytes replace four, so everything after the damage keeps its offset and "c" can still
    // be found.
    bytes.replace(second, 4, "[50x");
    WriteFile(path, bytes);

    ChannelItem* channel = MakeChannel(21);
    PostCtrl* store = channel->GetPostCtrl(0);
    EXPECT_NE(store->CheckFocusable(QStringLiteral("a"), 0), nullptr);
    EXPECT_EQ(store->CheckFocusable(QStringLiteral("b"), 0), nullptr);
    EXPECT_NE(store->CheckFocusable(QStringLiteral("c"), 0), nullptr);
    EXPECT_EQ(channel->GetUnreadPostCount(), 2);
}

// A damaged id digit of the second sub-table hides none of the posts it or later
// sub-tables hold.
TEST_F(PostLoad, SubTableIdDamaged_EveryPostLoads)
{
    // Enough posts for the file to need more than one sub-table, which the search below depends
    // on.
    constexpr int Posts = 90;
    QList<Focusable*> episodes;
    for (int i = 0; i < Posts; ++i)
        episodes.append(NewEpisode(QStringLiteral("e%1").arg(i), FOCUSABLE_STATUS_UNREAD));
    Store(QStringLiteral("C21"), episodes);
    const QString path = m_dir.filePath(QStringLiteral("C21.kdb"));
    QByteArray bytes = FileBytes(path);
    // Starting at offset 1000 passes over an earlier sub-table header. A miss gives -1 and fails
    // the assertion.
    const qsizetype second = bytes.indexOf("[1:40:", 1000);
    ASSERT_GT(second, 1000);
    // Overwrites the digit just after the bracket, turning "[1:40:" into "[7:40:" without changing
    // the file's length.
    bytes[second + 1] = '7';
    WriteFile(path, bytes);

    ChannelItem* channel = MakeChannel(21);
    PostCtrl* store = channel->GetPostCtrl(0);
    for (int i = 0; i < Posts; ++i)
        EXPECT_NE(store->CheckFocusable(QStringLiteral("e%1").arg(i), 0), nullptr) << i;
    EXPECT_EQ(store->GetTotalPostCount(), Posts);
    EXPECT_EQ(channel->GetUnreadPostCount(), Posts);
}

TEST_F(PostLoad, Links_ToPresentRecordsResolve_ToVanishedOnesAreDropped)
{
    ChannelItem* channel = MakeChannel(21);
    PostCtrl* channelStore = channel->GetPostCtrl(0);
    PodcastItem* episode = NewEpisode(QStringLiteral("kept"), FOCUSABLE_STATUS_READ);
    // Inserting comes before the link is built, because it gives the episode the database slot
    // that a link needs to name its target. The assertions below check that both the store's id
    // and the slot are set.
    Insert(channelStore, { episode });
    const int databaseID = channelStore->m_iIndexerID;
    ASSERT_GE(databaseID, 0);
    ASSERT_GE(episode->GetDBSlotIndex(), 0);

    auto* present = new FocusableLink(episode, 0);
    auto* vanished = new FocusableLink;
    // This link names a real database but a GUID and a slot, 999, that the channel's store of one
    // record does not have.
    vanished->SetValue_wStr(FIELD_GUID, FIELD_STRING, QStringLiteral("gone"));
    vanished->SetValue_wStr(LINK_TARGETDBID, FIELD_INT, QString::number(databaseID));
    vanished->SetValue_wStr(LINK_TARGETSLOT, FIELD_INT, QStringLiteral("999"));
    Store(QStringLiteral("5"), { present, vanished });

    BinItem* downloaded = MakeBin(BIN_DOWNLOADED_EPISODES, QStringLiteral("Downloaded"));
    PostCtrl* store = downloaded->GetPostCtrl(0);
    ASSERT_EQ(store->m_bListOnly, 1);
    // Two links were written and one is left, since the one without a target is dropped during the
    // load.
    EXPECT_EQ(store->GetTotalPostCount(), 1);
    Focusable* link = store->CheckFocusable(QStringLiteral("kept"), 0);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetFocusableRelation(), RELATION_LINK);
    // The link resolves to the very object the channel's store holds, not to a second copy of the
    // episode.
    EXPECT_EQ(static_cast<FocusableLink*>(link)->GetLinkedFocusable(), episode);
    ASSERT_NE(episode->GetHeaderPossessors(), nullptr);
    EXPECT_TRUE(episode->GetHeaderPossessors()->contains(qint16(store->GetResourceControllerID())))
        << "the bin holds the linked episode";
}

TEST_F(PostLoad, Lookups_ByGUIDPostGUIDEnclosureKeyAndFileName)
{
    BinItem* bin = MakeBin(12);
    PostCtrl* store = bin->GetPostCtrl(0);
    ASSERT_EQ(store->m_bListOnly, 1);
    PodcastItem* plain = NewEpisode(QStringLiteral("plain"), FOCUSABLE_STATUS_UNREAD);
    PodcastItem* raw = NewEpisode(QStringLiteral("raw"), FOCUSABLE_STATUS_UNREAD,
        QStringLiteral("HTTP://Host/Show.MP3|1000|audio/mpeg"));
    // Set before the insert so that the store can pick up the file name as it takes the record.
    // The lookup below uses "Show.mp3", without the "12:" in front.
    raw->SetValueStr(PODCAST_SAVEDFILE, QStringLiteral("12:Show.mp3"), 1);
    Insert(store, { plain, raw });

    EXPECT_EQ(store->CheckFocusable(QStringLiteral("raw"), 0), raw) << "a plain bin scans";
    EXPECT_EQ(store->PostExist(QStringLiteral("feed-plain")), plain);
    EXPECT_EQ(store->m_mPostsByEnclosureKey.value(QStringLiteral("http://host/show.mp3")), raw);
    EXPECT_FALSE(store->m_mPostsByEnclosureKey.contains(QStringLiteral("feed-plain")));
    EXPECT_EQ(store->m_mPostsByEnclosureKey.size(), 1);

    Focusable parsed(RELATION_RSSPOST, nullptr);
    parsed.SetGUID(QStringLiteral("http://host/show.mp3|1000|audio/mpeg"));
    parsed.SetValueStr(POST_ENCLOSURE, parsed.GetGUID(), 1);
    EXPECT_EQ(store->CheckForDuplicate(&parsed), 1) << "by the enclosure, whatever its case";
    parsed.SetGUID(QStringLiteral("feed-plain"));
    // Clearing the enclosure leaves the GUID as the only thing that can match, so this covers the
    // other way to detect a duplicate.
    parsed.SetValueStr(POST_ENCLOSURE, QString(), 1);
    EXPECT_EQ(store->CheckForDuplicate(&parsed), 1);
    parsed.SetGUID(QStringLiteral("unknown"));
    EXPECT_EQ(store->CheckForDuplicate(&parsed), 0);

    EXPECT_EQ(store->IsDownloadedEpisode(QStringLiteral("Show.mp3")), raw);
    // Unlike enclosure keys, file names are matched with their case.
    EXPECT_EQ(store->IsDownloadedEpisode(QStringLiteral("show.mp3")), nullptr);
    store->RegisterDownloadingFileName(QStringLiteral("next.mp3"), plain);
    EXPECT_EQ(store->IsDownloadedEpisode(QStringLiteral("next.mp3")), plain);
    // Takes the record and not the name, yet the name registered for that record no longer finds
    // it afterwards.
    store->DeRegisteredDownloadedFile(plain);
    EXPECT_EQ(store->IsDownloadedEpisode(QStringLiteral("next.mp3")), nullptr);
}

TEST_F(PostLoad, WordWatchdog_StoreWithoutFileStaysUnloaded)
{
    ChannelItem* watchdog = MakeChannel(30, TREETYPE_WATCHDOG);
    PostCtrl* store = watchdog->GetPostCtrl(0);
    EXPECT_EQ(store->m_bHasDatabase, 0);
    EXPECT_EQ(store->m_bSearchable, 0);
    // The lookup finds nothing and must not create a database on the way; the checks after it
    // confirm that no load, indexer or file came of it.
    EXPECT_EQ(store->CheckFocusable(QStringLiteral("x"), 0), nullptr);
    EXPECT_EQ(store->GetLoadStatus(0), 0);
    EXPECT_EQ(store->m_pDB, nullptr);
    EXPECT_EQ(store->GetIndexerID(), -1);
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("C30.kdb"))));
    // Its GUID cache still takes each post once.
    EXPECT_EQ(store->DoesGUIDExist(QStringLiteral("post"), 0), 0);
    // The first call answered 0 and remembered the GUID, so merely asking changes the cache and
    // the same question now gives 1.
    EXPECT_EQ(store->DoesGUIDExist(QStringLiteral("post"), 0), 1);
}

TEST_F(PostLoad, FirstRunAfterAnUpdate_ResetsEpisodeFields9And14)
{
    PodcastItem* episode = NewEpisode(QStringLiteral("e"), FOCUSABLE_STATUS_READ);
    episode->SetValueInt(PODCAST_FIELD9, 5, 1);
    episode->SetValueDate(PODCAST_LOCALPUBDATE, OleDateTime(2020, 1, 2, 3, 4, 5), 1);
    Store(QStringLiteral("C21"), { episode });
    // The flag has to be on before the channel loads its store, since the load does the resetting.
    m_Services.m_bFirstUpdateRun = 1;
    ChannelItem* channel = MakeChannel(21);
    channel->GetPostCtrl(0)->LoadResources(QString());
    Drop(channel);
    ForgetStoreFiles();
    // With the flag off again, the cleared fields seen below can be put down to what the first
    // load wrote to the file.
    m_Services.m_bFirstUpdateRun = 0;

    PostCtrl* store = MakeChannel(21)->GetPostCtrl(0);
    Focusable* loaded = store->LoadPost(QStringLiteral("e"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetFieldInt(PODCAST_FIELD9), 0);
    EXPECT_FALSE(loaded->GetFieldDate(PODCAST_LOCALPUBDATE).IsValid());
    // The title shows that the reset touches single fields and leaves the rest of the episode in
    // place.
    EXPECT_EQ(loaded->GetFieldString(PODCAST_TITLE, 0), "Title e");
}

TEST_F(PostLoad, Listings_LoadEveryRecordAndReserveItOnceForTheCaller)
{
    Store(QStringLiteral("C21"),
        { NewEpisode(QStringLiteral("a"), FOCUSABLE_STATUS_UNREAD),
            NewEpisode(QStringLiteral("b"), FOCUSABLE_STATUS_READ) });
    PostCtrl* store = MakeChannel(21)->GetPostCtrl(0);
    QList<Focusable*> all;
    store->GetFocusables_wFilter(&all, nullptr);
    ASSERT_EQ(all.size(), 2);
    // The title is readable straight from the listing, with no separate LoadPost call, and the
    // records come in the order they were stored.
    EXPECT_EQ(all[1]->GetFieldString(PODCAST_TITLE, 0), "Title b");

    ContentFilter filter;
    // The filter looks for the word "a" in episode titles, so "Title a" passes and "Title b" does
    // not.
    filter.AddFilteredStringItem(QStringLiteral("a"), RELATION_EPISODE, PODCAST_TITLE, 1);
    filter.SetMatchWholeWordOnly(1);
    QList<Focusable*> matching;
    store->GetFocusables_wFilter(&matching, &filter);
    ASSERT_EQ(matching.size(), 1);
    EXPECT_EQ(matching[0]->GetGUID(), "a");

    PodcastItem* fresh = NewEpisode(QStringLiteral("fresh"), FOCUSABLE_STATUS_UNREAD);
    Insert(store, { fresh });
    QList<Focusable*> news;
    // New is not the same as unread: "a" is unread too, but it came from the file, so just the
    // freshly inserted post is listed.
    store->GetNewFocusables_wFilter(&news, nullptr);
    EXPECT_EQ(news, QList<Focusable*>({ fresh }));
    // The joined list has four entries, 2 + 1 + 1, with "a" in it twice. Each listing reserved it
    // once, so it is released once per entry.
    for (Focusable* record : all + matching + news)
        record->Release(nullptr);
}
