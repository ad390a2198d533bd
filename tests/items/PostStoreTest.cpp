/*
 * Puts episodes into a PostCtrl and checks what the store makes of them, in memory and after a
 * reload from its file. Each test gives an owning item a GUID, asks it for its store, fills a
 * _struct_RESCTRLNOTIFMSG and hands that to InsertMsg. Results are read back both from the
 * message, whose records InsertMsg may complete or replace, and from the store. The first test
 * finds its records again by giving a second owner the same GUID.
 */
#include "ItemsTestSupport.h"

#include "database/RelationIds.h"
#include "framework/FrameworkConstants.h"
#include "items/BinItem.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "items/PodcastItem.h"
#include "posts/PostCtrl.h"

#include <memory>

namespace {
// The GUID doubles as the title and, prefixed, as PODCAST_POSTGUID: "a" gives "feed-a". An empty
// GUID leaves it to the store to make one.
PodcastItem* NewEpisode(const QString& guid, int status)
{
    auto* episode = new PodcastItem(nullptr);
    episode->SetGUID(guid);
    episode->SetValueStr(PODCAST_POSTGUID, QStringLiteral("feed-") + guid, 1);
    episode->SetValueStr(PODCAST_TITLE, guid, 1);
    episode->SetValueInt(FIELD_STATUS, status, 1);
    return episode;
}
}

using PostStore = ItemsTest;

TEST_F(PostStore, InsertedEpisodesComeBackFromTheFile_DownloadingAsStopped)
{
    RecordingController* tree = AddController(RCID_SUBSCRIPTIONS);
    {
        BinItem bin(tree, RELATION_TREEITEM);
        bin.SetGUID(QStringLiteral("R7_G12"));
        bin.SetTreeItemCaption(QStringLiteral("Inbox"));
        _struct_RESCTRLNOTIFMSG insert;
        insert.m_iChangeKind = 1;
        insert.m_aFocusables = { NewEpisode(QStringLiteral("a"),
                                     FOCUSABLE_STATUS_UNREAD | FOCUSABLE_STATUS_DOWNLOADING),
            NewEpisode(QStringLiteral("b"), FOCUSABLE_STATUS_READ | EPISODE_STATUS_NEW),
            NewEpisode(QString(), FOCUSABLE_STATUS_UNREAD) };
        ASSERT_EQ(bin.GetPostCtrl(0)->InsertMsg(&insert), 1);
        // The first and third records are unread, hence 2. The newly inserted count is 3, so it
        // takes in the read record "b" as well.
        EXPECT_EQ(insert.m_iUnreadAdded, 2);
        EXPECT_EQ(bin.GetNewlyInsertedUnreadPostCount(), 3);
        // The record in the message is completed in place: its new GUID carries the store's id,
        // and its source channel is the owner's caption.
        const QString generated = insert.m_aFocusables[2]->GetGUID();
        EXPECT_TRUE(generated.startsWith(QStringLiteral("PODCAST_%1_").arg(bin.GetPostCtrlID())))
            << generated.toStdString();
        EXPECT_EQ(insert.m_aFocusables[2]->GetFieldString(PODCAST_SOURCECHANNEL, 0), "Inbox");
    }
    // The registry keeps the closed store's file object until it is cleared.
    m_pRegistry->ClearDBRegisteries();

    // The same GUID leads to the same stored records, while this fresh owner has inserted nothing
    // itself.
    BinItem bin(tree, RELATION_TREEITEM);
    bin.SetGUID(QStringLiteral("R7_G12"));
    PostCtrl* store = bin.GetPostCtrl(0);
    Focusable* a = store->CheckFocusable(QStringLiteral("a"), 0);
    ASSERT_NE(a, nullptr);
    // Loading has to create a PodcastItem, not a plain Focusable.
    EXPECT_EQ(dynamic_cast<PodcastItem*>(a), a);
    EXPECT_EQ(a->GetFocusableStatus(), FOCUSABLE_STATUS_UNREAD | FOCUSABLE_STATUS_STOPPED);
    Focusable* b = store->CheckFocusable(QStringLiteral("b"), 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetFocusableStatus(), FOCUSABLE_STATUS_READ) << "new is of one run only";
    EXPECT_EQ(store->GetTotalPostCount(), 3);
    EXPECT_EQ(bin.GetUnreadPostCount(), 2) << "the owner's count follows the store";
    EXPECT_EQ(bin.GetNewlyInsertedUnreadPostCount(), 0);

    QList<Focusable*> all;
    bin.GetAllPosts(&all);
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[1]->GetFocusableTitle(), "b") << "listed records are read fully";
    // The list comes with a hold on each record, which the caller gives back here.
    for (Focusable* record : std::as_const(all))
        record->Release(nullptr);
}

TEST_F(PostStore, PostsBecomeEpisodes_ARecordWhoseGUIDIsTakenIsLeftToItsCaller)
{
    ChannelItem channel(nullptr, RELATION_TREEITEM);
    channel.SetGUID(QStringLiteral("R7_G15"));
    PostCtrl* store = channel.GetPostCtrl(0);
    ASSERT_EQ(store->m_bListOnly, 0);
    auto* post = new Focusable(RELATION_RSSPOST, nullptr);
    post->SetGUID(QStringLiteral("http://x/show.mp3"));
    post->SetValueInt(FIELD_STATUS, FOCUSABLE_STATUS_UNREAD, 1);
    // The sender's hold: the post stays its sender's, who lets go of it below.
    post->Reserve();
    _struct_RESCTRLNOTIFMSG insert;
    insert.m_iChangeKind = 1;
    insert.m_aFocusables = { post, NewEpisode(QStringLiteral("dup"), 0) };
    store->InsertMsg(&insert);

    // InsertMsg swaps the plain post in the message for the episode made from it, so the result is
    // read from the message and not from post.
    auto* episode = dynamic_cast<PodcastItem*>(insert.m_aFocusables[0]);
    ASSERT_NE(episode, nullptr);
    EXPECT_EQ(episode->GetFieldString(PODCAST_ENCLOSURE, 0), "http://x/show.mp3")
        << "a media GUID is the enclosure";
    EXPECT_EQ(episode->GetFieldString(PODCAST_POSTGUID, 0), "http://x/show.mp3");
    EXPECT_TRUE(episode->GetGUID().startsWith(QStringLiteral("PODCAST_")));
    EXPECT_EQ(episode->GetFocusableStatus(), FOCUSABLE_STATUS_UNREAD | EPISODE_STATUS_NEW);
    int gone = 0;
    // A gone flag of 1 shows that this was the last hold, so the store kept none on the post.
    post->Release(&gone);
    EXPECT_EQ(gone, 1);

    PodcastItem* twin = NewEpisode(QStringLiteral("dup"), 0);
    twin->Reserve();
    _struct_RESCTRLNOTIFMSG again;
    again.m_iChangeKind = 1;
    again.m_aFocusables = { twin };
    store->InsertMsg(&again);
    // The count stays at 2, the converted post and the first "dup"; a lookup still finds that
    // first record, not the twin.
    EXPECT_EQ(store->GetTotalPostCount(), 2);
    EXPECT_NE(store->CheckFocusable(QStringLiteral("dup"), 0), twin);
    twin->Release(nullptr);

    _struct_RESCTRLNOTIFMSG other;
    // A change kind other than 1 is not handled as an insertion and answers 0.
    other.m_iChangeKind = 2;
    EXPECT_EQ(store->InsertMsg(&other), 0);
}
