/*
 * Checks what becomes of posts that leave their store or change their type: deletion with a copy
 * in the Trash Bin, copies in bins, moves, the closing of a whole channel, and the conversion of
 * feed posts into episodes. The fixture makes the Trash Bin before each of its tests, so that a
 * deletion elsewhere has a place for its copy. Tests that care about the disk drop their stores,
 * make them again under the same numbers and look the posts up there. The conversion tests need no
 * store; they hand over a post and own the episode they get back.
 */
#include "PostsTestSupport.h"

#include "controller/ControllerCommands.h"
#include "framework/FocusableLink.h"
#include "framework/PeriodicUpdateManager.h"
#include "posts/PostConstants.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QPointer>
#include <QThread>

namespace {
// Holds an escaped space and a plus sign, both of which would change if the address were decoded
// or encoded on the way. The move test compares it with the text in the commands.
const QString Enclosure = QStringLiteral("http://host/a%20b.mp3?sig=x+y");

// An episode whose file operations are seen rather than done, and whose copies are too.
class SeenEpisode : public PodcastItem {
public:
    // Makes the copy of the same class, so that the record a move leaves in the target store can
    // still count its calls. The new record belongs to the caller.
    Focusable* CreateCopyFocusable(int full) override
    {
        auto* copy = new SeenEpisode;
        copy->CopyFocusable(this, full);
        return copy;
    }
    // Counts the request and leaves the disk alone.
    void MoveFinishedDownload() override { ++m_nMoves; }
    int m_nMoves = 0;
};

// The status and the saved file are the caller's choice, so despite its name this also builds
// posts that are merely in the download list or in neither state.
SeenEpisode* NewDownloaded(const QString& guid, int status, const QString& savedFile)
{
    auto* episode = new SeenEpisode;
    episode->SetGUID(guid);
    episode->SetValueStr(PODCAST_POSTGUID, QStringLiteral("feed-") + guid, 1);
    episode->SetValueStr(PODCAST_TITLE, QStringLiteral("Title ") + guid, 1);
    episode->SetValueStr(PODCAST_ENCLOSURE, Enclosure, 1);
    episode->SetValueStr(PODCAST_SAVEDFILE, savedFile, 1);
    episode->SetValueInt(FIELD_STATUS, status, 1);
    episode->SetFullyLoaded(1);
    return episode;
}

// A null filter lets all records through. They come back held, so a caller has to pass the list to
// ReleaseAll once it is done with the records.
QList<Focusable*> AllOf(PostCtrl* store)
{
    QList<Focusable*> records;
    store->GetFocusables_wFilter(&records, nullptr);
    return records;
}

void ReleaseAll(const QList<Focusable*>& records)
{
    for (Focusable* record : records)
        record->Release(nullptr);
}
}

// Starts each test with the Trash Bin made and its preference switched on, since most deletions
// below are judged by the copy they leave there.
class PostOperations : public PostsTest {
protected:
    void SetUp() override
    {
        PostsTest::SetUp();
        Preferences::SetCurrentPreferencesBoolValue(Setting::TrashBinActivity, 1);
        m_pTrash = MakeBin(BIN_TRASH, QStringLiteral("Trash Bin"));
    }
    PostCtrl* Trash() { return m_pTrash->GetPostCtrl(0); }

    BinItem* m_pTrash = nullptr;
};

TEST_F(PostOperations, Update_OnlyTheUnreadChange_OneRecordPerStore)
{
    PostCtrl* first = MakeChannel(21)->GetPostCtrl(0);
    PostCtrl* second = MakeChannel(22)->GetPostCtrl(0);
    PodcastItem* a1 = NewEpisode(QStringLiteral("a1"), FOCUSABLE_STATUS_UNREAD);
    PodcastItem* a2 = NewEpisode(QStringLiteral("a2"), FOCUSABLE_STATUS_READ);
    PodcastItem* a3 = NewEpisode(QStringLiteral("a3"), FOCUSABLE_STATUS_UNREAD);
    PodcastItem* b1 = NewEpisode(QStringLiteral("b1"), FOCUSABLE_STATUS_UNREAD);
    Insert(first, { a1, a2, a3 });
    Insert(second, { b1 });
    RecordingPanel* firstPanel = Watch(first);
    RecordingPanel* secondPanel = Watch(second);
    // The posts of the two stores are mixed and one of them is read already. Each panel must still
    // get one note, with the changed posts of its own store in the order of the selection: a1 and
    // a3 for the first, b1 for the second.
    QList<Focusable*> selection { a1, a2, b1, a3 };
    PostCtrl::UpdateFocusables(nullptr, &selection, FOCUSABLE_STATUS_READ, FOCUSABLE_STATUS_UNREAD);
    ASSERT_EQ(firstPanel->Of(PVNM_ITEM_UPDATED).size(), 1);
    EXPECT_EQ(firstPanel->Of(PVNM_ITEM_UPDATED)[0].m_aRecords, QList<Focusable*>({ a1, a3 }));
    ASSERT_EQ(secondPanel->Of(PVNM_ITEM_UPDATED).size(), 1);
    EXPECT_EQ(secondPanel->Of(PVNM_ITEM_UPDATED)[0].m_aRecords, QList<Focusable*>({ b1 }));
    // An update differs here from a deletion, which takes posts already deleted out of the list it
    // is given, as the next test shows.
    EXPECT_EQ(selection.size(), 4) << "the caller's list is left alone";
    for (Focusable* record : { a1, a2, a3, b1 })
        EXPECT_EQ(record->GetFocusableStatus(), FOCUSABLE_STATUS_READ);
}

TEST_F(PostOperations, Delete_TwiceDeletesOnce_TheTrashCopyIsBareAndMakesNoCopy)
{
    ChannelItem* channel = MakeChannel(21);
    PostCtrl* store = channel->GetPostCtrl(0);
    // All three flags are set, so that the copy's status shows which of them survive the way into
    // the Trash Bin.
    SeenEpisode* episode = NewDownloaded(QStringLiteral("e"),
        FOCUSABLE_STATUS_UNREAD | FOCUSABLE_STATUS_DOWNLOADED | FOCUSABLE_STATUS_IN_DOWNLOADS,
        QStringLiteral("21:e.mp3"));
    Insert(store, { episode });
    // The list that shows the post holds it.
    episode->Reserve();
    QList<Focusable*> selection { episode };
    PostCtrl::DeleteFocusables(nullptr, &selection, 1, 0);
    // The record is deleted by now and alive only through the hold above. The call has to notice
    // this, drop it from the selection and make no second copy; the one post in the Trash Bin
    // proves it.
    PostCtrl::DeleteFocusables(nullptr, &selection, 1, 0);
    EXPECT_TRUE(selection.isEmpty()) << "the second call found the post deleted";
    EXPECT_EQ(store->GetTotalPostCount(), 0);
    EXPECT_EQ(episode->IsEpisodeFileDeletable(), 0) << "the file stays with the deleted post";

    const QList<Focusable*> trashed = AllOf(Trash());
    ASSERT_EQ(trashed.size(), 1);
    Focusable* copy = trashed[0];
    EXPECT_NE(copy, episode);
    EXPECT_EQ(copy->GetGUID(), "e");
    EXPECT_EQ(copy->GetFieldString(PODCAST_TITLE, 0), "Title e");
    EXPECT_TRUE(copy->GetFieldString(PODCAST_SAVEDFILE, 0).isEmpty());
    // Unread is kept and trashed is added. The two download flags are gone along with the saved
    // file, because the file stays with the deleted post.
    EXPECT_EQ(copy->GetFocusableStatus(), FOCUSABLE_STATUS_UNREAD | FOCUSABLE_STATUS_TRASHED);
    EXPECT_EQ(m_pTrash->GetUnreadPostCount(), 1);
    episode->Release(nullptr);

    // The copy is still held through AllOf, so it may be deleted first and released afterwards.
    PostCtrl::DeleteFocusables(copy, nullptr, 1, 0);
    ReleaseAll(trashed);
    EXPECT_EQ(Trash()->GetTotalPostCount(), 0) << "a post of the Trash Bin leaves no copy";
    EXPECT_EQ(m_pTrash->GetUnreadPostCount(), 0);
}

// Both copies keep the GUID "p", so the Trash Bin receives two posts with one GUID. It must keep
// both of them and be able to empty itself completely.
TEST_F(PostOperations, PostCopiedToTwoBinsDeletedFromBoth_EmptiesFromTheTrashBin)
{
    PostCtrl* channel = MakeChannel(21)->GetPostCtrl(0);
    SeenEpisode* post
        = NewDownloaded(QStringLiteral("p"), FOCUSABLE_STATUS_READ, QStringLiteral("21:p.mp3"));
    Insert(channel, { post });
    BinItem* first = MakeBin(12);
    BinItem* second = MakeBin(13);
    QList<Focusable*> copies;
    // Both calls append to the same list, which is why it holds two copies in the end, the first
    // bin's in front.
    PostCtrl::CopyFocusables(first, post, nullptr, &copies);
    PostCtrl::CopyFocusables(second, post, nullptr, &copies);
    ASSERT_EQ(copies.size(), 2);
    EXPECT_EQ(post->GetFieldString(PODCAST_SAVEDFILE, 0), "21:p.mp3") << "the original keeps it";
    for (Focusable* copy : std::as_const(copies)) {
        EXPECT_EQ(copy->GetGUID(), "p");
        // A copy gets neither the saved file nor the downloaded flag. The file has one owner, the
        // original, so deleting a copy cannot take the file away from it.
        EXPECT_TRUE(copy->GetFieldString(PODCAST_SAVEDFILE, 0).isEmpty());
        EXPECT_FALSE(copy->GetFocusableStatus() & FOCUSABLE_STATUS_DOWNLOADED);
    }

    PostCtrl::DeleteFocusables(copies[0], nullptr, 1, 0);
    PostCtrl::DeleteFocusables(copies[1], nullptr, 1, 0);
    EXPECT_EQ(Trash()->GetTotalPostCount(), 2);

    // "Delete all inside" of the Trash Bin.
    QList<Focusable*> inside = AllOf(Trash());
    PostCtrl::DeleteFocusables(nullptr, &inside, 1, 0);
    EXPECT_EQ(Trash()->GetTotalPostCount(), 0);
    ReleaseAll(inside);
    EXPECT_EQ(channel->GetTotalPostCount(), 1);
}

TEST_F(PostOperations, Move_DownloadedEpisodeTakesItsFileGUIDAndLinksAlong)
{
    m_pParent->m_aAccepts = { CMD_COM_REPLACE_FOCUSABLE, RC_COMMAND_RELINK_ACTIVITY };
    ChannelItem* channel = MakeChannel(21);
    PostCtrl* source = channel->GetPostCtrl(0);
    SeenEpisode* episode = NewDownloaded(QStringLiteral("m"),
        FOCUSABLE_STATUS_READ | FOCUSABLE_STATUS_DOWNLOADED | FOCUSABLE_STATUS_IN_DOWNLOADS,
        QStringLiteral("21:show.mp3"));
    Insert(source, { episode });
    BinItem* downloaded = MakeBin(BIN_DOWNLOADED_EPISODES, QStringLiteral("Downloaded"));
    PostCtrl* links = downloaded->GetPostCtrl(0);
    // A link to the episode in another bin. It has the GUID of its target, so it too is looked up
    // with "m" below.
    Insert(links, { new FocusableLink(episode, 1) }, 0x80);
    ASSERT_EQ(links->GetTotalPostCount(), 1);
    BinItem* target = MakeBin(12);
    PostCtrl* store = target->GetPostCtrl(0);

    PostCtrl::MoveFocusables(target, episode, nullptr);

    EXPECT_EQ(source->CheckFocusable(QStringLiteral("m"), 0), nullptr);
    // The cast gives null both when the post is missing and when the copy is of another class, so
    // the one check after it covers both.
    auto* copy = dynamic_cast<SeenEpisode*>(store->CheckFocusable(QStringLiteral("m"), 0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetFieldString(PODCAST_SAVEDFILE, 0), "21:show.mp3");
    EXPECT_EQ(copy->m_nMoves, 1);
    // The copy is the one in the download list now.
    EXPECT_EQ(copy->GetFocusableStatus(),
        FOCUSABLE_STATUS_READ | FOCUSABLE_STATUS_DOWNLOADED | FOCUSABLE_STATUS_IN_DOWNLOADS);
    EXPECT_EQ(copy->GetFieldString(PODCAST_TITLE, 0), "Title m");

    // The order matters to the checks: first the download is handed to the copy, then the activity
    // is linked anew. Both name the download by its enclosure address, and the first also carries
    // the copy's pointer as a number.
    ASSERT_EQ(m_pParent->m_aCommands.size(), 2);
    const StandInParent::Command& handOver = m_pParent->m_aCommands[0];
    EXPECT_EQ(handOver.m_nCode, CMD_COM_REPLACE_FOCUSABLE);
    EXPECT_EQ(handOver.m_sText, Enclosure) << "the address as stored";
    EXPECT_EQ(handOver.m_nAttached, reinterpret_cast<quintptr>(copy));
    EXPECT_EQ(m_pParent->m_aCommands[1].m_nCode, RC_COMMAND_RELINK_ACTIVITY);
    EXPECT_EQ(m_pParent->m_aCommands[1].m_sText, Enclosure);

    // The source record is deleted in the course of the move. The link has to point at the copy by
    // then, or it would be removed together with its old target.
    Focusable* link = links->CheckFocusable(QStringLiteral("m"), 0);
    ASSERT_NE(link, nullptr) << "the deletion of the moved record did not reach the link";
    EXPECT_EQ(static_cast<FocusableLink*>(link)->GetLinkedFocusable(), copy);

    // The link's file points at the copy too.
    Drop(downloaded);
    Drop(target);
    Drop(channel);
    ForgetStoreFiles();
    // The bin with the moved post is opened and loaded first, so that the link read afterwards can
    // be compared with the very record in that store.
    PostCtrl* reopened = MakeBin(12)->GetPostCtrl(0);
    reopened->LoadResources(QString());
    Focusable* moved = reopened->CheckFocusable(QStringLiteral("m"), 0);
    ASSERT_NE(moved, nullptr);
    PostCtrl* relinked = MakeBin(BIN_DOWNLOADED_EPISODES)->GetPostCtrl(0);
    Focusable* loadedLink = relinked->CheckFocusable(QStringLiteral("m"), 0);
    ASSERT_NE(loadedLink, nullptr);
    EXPECT_EQ(static_cast<FocusableLink*>(loadedLink)->GetLinkedFocusable(), moved);
}

// A move the program's closing overtakes: the post is still on the disk afterwards, where it
// was or where it went.
TEST_F(PostOperations, Move_WhenTheProgramBeginsClosing_ThePostStaysOnTheDisk)
{
    ChannelItem* channel = MakeChannel(21);
    Insert(channel->GetPostCtrl(0), { NewEpisode(QStringLiteral("m"), FOCUSABLE_STATUS_READ) });
    Focusable* episode = channel->GetPostCtrl(0)->CheckFocusable(QStringLiteral("m"), 0);
    ASSERT_NE(episode, nullptr);
    BinItem* target = MakeBin(12);

    // The flag is shared by the whole program, so it is cleared right after the move. Otherwise
    // the dropping and reopening below, and later tests, would run as if the program were closing.
    GlobalResourceCtrl::SetRavlinClosing(1);
    PostCtrl::MoveFocusables(target, episode, nullptr);
    GlobalResourceCtrl::SetRavlinClosing(0);

    Drop(target);
    Drop(channel);
    ForgetStoreFiles();
    // Adds up the finds in both stores, so 1 means that the post was neither lost nor stored
    // twice. In which store it is found is left open.
    int found = 0;
    // The cast gives both list elements the same type, without which the loop over the braces
    // would not compile.
    for (BinItem* reopened : { static_cast<BinItem*>(MakeChannel(21)), MakeBin(12) }) {
        PostCtrl* store = reopened->GetPostCtrl(0);
        store->LoadResources(QString());
        found += store->CheckFocusable(QStringLiteral("m"), 0) ? 1 : 0;
    }
    EXPECT_EQ(found, 1);
}

// Records handed over as the program closes, which the store no longer takes: a new record
// and a link to a stored episode are freed; the episode stays with its store.
TEST_F(PostOperations, HandedOverRecords_NotTakenAsTheProgramCloses_AreFreed)
{
    ChannelItem* channel = MakeChannel(21);
    Insert(channel->GetPostCtrl(0), { NewEpisode(QStringLiteral("e"), FOCUSABLE_STATUS_READ) });
    Focusable* episode = channel->GetPostCtrl(0)->CheckFocusable(QStringLiteral("e"), 0);
    ASSERT_NE(episode, nullptr);
    PostCtrl* target = MakeBin(12)->GetPostCtrl(0);

    _struct_RESCTRLNOTIFMSG insert;
    insert.m_iChangeKind = POSTCHANGE_INSERT;
    insert.m_aFocusables
        = { NewEpisode(QStringLiteral("n"), FOCUSABLE_STATUS_READ), new FocusableLink(episode, 1) };
    GlobalResourceCtrl::SetRavlinClosing(1);
    // The result 0 says that nothing was taken. The records are freed all the same and their slots
    // set to null, so the caller must not use its pointers after this call.
    EXPECT_EQ(target->InsertOrFree(&insert), 0);
    GlobalResourceCtrl::SetRavlinClosing(0);
    EXPECT_EQ(insert.m_aFocusables, QList<Focusable*>({ nullptr, nullptr }));
    EXPECT_EQ(target->GetTotalPostCount(), 0);
    EXPECT_EQ(channel->GetPostCtrl(0)->CheckFocusable(QStringLiteral("e"), 0), episode);
    // Reads from the episode itself, since freeing the link must not free the post it points to.
    EXPECT_EQ(episode->GetGUID(), QStringLiteral("e"));
}

// The store must keep the very same record. A move done as copy and deletion would show here as
// another pointer or as notes to the panel.
TEST_F(PostOperations, Move_IntoItsOwnStoreChangesNothing)
{
    ChannelItem* channel = MakeChannel(21);
    PostCtrl* store = channel->GetPostCtrl(0);
    PodcastItem* episode = NewEpisode(QStringLiteral("e"), FOCUSABLE_STATUS_READ);
    Insert(store, { episode });
    RecordingPanel* panel = Watch(store);
    PostCtrl::MoveFocusables(channel, episode, nullptr);
    EXPECT_EQ(store->CheckFocusable(QStringLiteral("e"), 0), episode);
    EXPECT_EQ(store->GetTotalPostCount(), 1);
    EXPECT_TRUE(panel->m_aNotes.isEmpty());
}

TEST_F(PostOperations, DeletingAChannel_RemovesItsFilesAndLeavesCopiesInTheTrashBin)
{
    // The store has two maintenance items, and the checks further down ask a running scheduler
    // whether both are gone.
    PeriodicUpdateManager::Start();
    // The pointer turns null when the thread object is destroyed, and the loop at the end of the
    // test waits for exactly that.
    QPointer<QThread> schedulerThread = PeriodicUpdateManager::GetCurrentScheduler()->GetQThread();
    m_pParent->m_aAccepts = { CMD_COM_CANCEL };

    ChannelItem* channel = MakeChannel(21);
    PostCtrl* store = channel->GetPostCtrl(0);
    // Noted before the closing, for the check that the store can no longer be found under its
    // number.
    const int storeID = store->GetResourceControllerID();
    // Each post calls for something different. "done" is downloaded and leaves a copy in the Trash
    // Bin; "listed" is in the download list, so it must be cancelled as well; "restored" already
    // has the trashed flag and leaves no copy.
    Insert(store,
        { NewDownloaded(QStringLiteral("done"), FOCUSABLE_STATUS_READ | FOCUSABLE_STATUS_DOWNLOADED,
              QStringLiteral("21:done.mp3")),
            NewDownloaded(QStringLiteral("listed"),
                FOCUSABLE_STATUS_UNREAD | FOCUSABLE_STATUS_IN_DOWNLOADS, QString()),
            NewDownloaded(QStringLiteral("restored"),
                FOCUSABLE_STATUS_READ | FOCUSABLE_STATUS_TRASHED, QString()) });
    // Puts something into the GUID cache and has it written, so that there is a file for the
    // closing to remove. The two assertions below confirm that both files exist beforehand.
    store->DoesGUIDExist(QStringLiteral("feed-done"), 0);
    store->UpdateGUIDCache(0);
    const QString storeFile = m_dir.filePath(QStringLiteral("C21.kdb"));
    ASSERT_TRUE(QFileInfo::exists(storeFile));
    ASSERT_TRUE(QFileInfo::exists(store->GetGUIDCachePath()));

    store->CloseResourceCtrl();

    EXPECT_FALSE(QFileInfo::exists(storeFile));
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("Indeces/C21.gm"))));
    ASSERT_FALSE(m_pParent->m_aCommands.isEmpty());
    EXPECT_EQ(m_pParent->m_aCommands[0].m_nCode, CMD_COM_CANCEL);
    EXPECT_EQ(m_pParent->m_aCommands[0].m_aSelection.size(), 1) << "the listed post only";
    QStringList trashed;
    const QList<Focusable*> copies = AllOf(Trash());
    for (Focusable* copy : copies)
        trashed.append(copy->GetGUID());
    ReleaseAll(copies);
    EXPECT_EQ(trashed, QStringList({ "done", "listed" }));
    EXPECT_EQ(GlobalResourceCtrl::GetResourceController(storeID), nullptr);
    EXPECT_EQ(store->m_pOwnerItem, nullptr);
    // Neither maintenance item holds the store any more: it goes with its owner.
    EXPECT_EQ(PeriodicUpdateManager::RemoveMaintenanceRCItem(store, POSTMAINT_MINUTE), 0);
    EXPECT_EQ(PeriodicUpdateManager::RemoveMaintenanceRCItem(store, POSTMAINT_CALENDAR), 0);
    // The owner is dropped only now, because the checks above still read from the closed store.
    Drop(channel);

    PeriodicUpdateManager* scheduler = PeriodicUpdateManager::GetCurrentScheduler();
    // The scheduler is taken out of the registry before it is closed. It ends on its own thread,
    // so the test cannot expect it to be gone when the last call returns.
    GlobalResourceCtrl::DeRegisterResourceCtrl(scheduler);
    scheduler->StartClosingResourceCtrl();
    scheduler->CloseResourceCtrl();
    // Gives up after 30 seconds instead of hanging. Events are processed meanwhile, because no
    // event loop runs in the test and a deletion posted to this thread would otherwise never
    // happen.
    QDeadlineTimer deadline(30000);
    while (!schedulerThread.isNull() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(schedulerThread.isNull());
}

namespace {
// One post and the enclosure it should lead to; an empty enclosure means that none may be found.
struct ConvertCase {
    // Also becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* m_szName;
    QString m_sGUID;
    QString m_sLink;
    QString m_sDescription;
    QString m_sContent;
    QString m_sEnclosure;
};

// GoogleTest prints a parameter with this operator when a case fails. It has to be in the
// namespace of the type to be found.
std::ostream& operator<<(std::ostream& out, const ConvertCase& c)
{
    return out << c.m_szName;
}

class ConvertToEpisode : public ::testing::TestWithParam<ConvertCase> { };

// The fields are tried in the order GUID, link, description, content. In running text an address
// counts only if it names a media file and a terminator such as a space or a quote follows. In
// "DescriptionSkipsPages" p.html is no media file, and s.m4a runs through the full stop to the end
// of the text, so nothing is found; in quotes the same address is taken. A "<" does not end an
// address either. The extension may be in capitals, and the address is returned as written.
const ConvertCase ConvertCases[] = {
    { "GUIDFirst", "http://a/guid.mp3", "http://a/link.mp3", "http://a/desc.mp3 x", "",
        "http://a/guid.mp3" },
    { "LinkSecond", "tag:1", "http://a/link.MP4", "http://a/desc.mp3 x", "", "http://a/link.MP4" },
    { "DescriptionThird", "tag:1", "http://a/page.html", "see http://a/desc.mp3 now", "",
        "http://a/desc.mp3" },
    { "DescriptionEndsAtQuoteOrBracket", "tag:1", "", "<a href=\"http://a/q.ogg\">x</a>", "",
        "http://a/q.ogg" },
    { "DescriptionSkipsPages", "tag:1", "", "http://a/p.html and http://a/s.m4a.", "", "" },
    { "DescriptionSkipsPagesThenTakesMedia", "tag:1", "", "http://a/p.html 'http://a/s.m4a'", "",
        "http://a/s.m4a" },
    { "AddressAtTheVeryEndIsNotTaken", "tag:1", "", "listen http://a/end.mp3", "", "" },
    { "SecureAddresses", "tag:1", "", "get https://a/secure.mp3 here", "", "https://a/secure.mp3" },
    { "EarliestSchemeFirst", "tag:1", "", "https://a/1.mp3 http://a/2.mp3 ", "",
        "https://a/1.mp3" },
    { "ContentLast", "tag:1", "", "no address", "<a href='http://a/c.wma'>", "http://a/c.wma" },
    { "OnlyTheFourTerminatorsEndAnAddress", "tag:1", "", "<p>http://a/c.wma</p>", "", "" },
    { "NothingFound", "tag:1", "http://a/page", "plain text", "more text", "" },
};

TEST_P(ConvertToEpisode, FindsTheEnclosureInOrder)
{
    const ConvertCase& c = GetParam();
    auto* post = new Focusable(RELATION_RSSPOST, nullptr);
    post->SetGUID(c.m_sGUID);
    post->SetValueStr(POST_LINK, c.m_sLink, 1);
    post->SetValueStr(POST_DESC, c.m_sDescription, 1);
    post->SetValueStr(POST_ENCODEDCONTENT, c.m_sContent, 1);
    post->SetValueInt(FIELD_STATUS, FOCUSABLE_STATUS_UNREAD, 1);
    // The episode belongs to the caller, so a unique_ptr frees it. The post is not touched again
    // after the call.
    std::unique_ptr<PodcastItem> episode(PostCtrl::ConvertToPodcastItem(post));
    ASSERT_NE(episode, nullptr);
    EXPECT_EQ(episode->GetFieldString(PODCAST_ENCLOSURE, 0), c.m_sEnclosure);
    EXPECT_EQ(episode->GetGUID(), c.m_sGUID);
    // The post came with the unread flag alone; the conversion keeps it and adds the new flag.
    EXPECT_EQ(episode->GetFocusableStatus(), FOCUSABLE_STATUS_UNREAD | EPISODE_STATUS_NEW);
}

// The last argument names each case after its m_szName, as in
// Posts/ConvertToEpisode.FindsTheEnclosureInOrder/GUIDFirst, instead of giving it a number.
INSTANTIATE_TEST_SUITE_P(Posts, ConvertToEpisode, ::testing::ValuesIn(ConvertCases),
    [](const ::testing::TestParamInfo<ConvertCase>& info) {
        return std::string(info.param.m_szName);
    });

TEST(ConvertToEpisodeKinds, OnlyRSSAndAtomPostsConvert)
{
    // This record lives on the stack, so a post that is refused must be left to its caller and not
    // be freed. A null pointer is refused in the same way.
    Focusable outline(RELATION_OUTLINE, nullptr);
    EXPECT_EQ(PostCtrl::ConvertToPodcastItem(&outline), nullptr);
    EXPECT_EQ(PostCtrl::ConvertToPodcastItem(nullptr), nullptr);
    auto* atom = new Focusable(RELATION_ATOMPOST, nullptr);
    atom->SetGUID(QStringLiteral("urn:x"));
    std::unique_ptr<PodcastItem> episode(PostCtrl::ConvertToPodcastItem(atom));
    ASSERT_NE(episode, nullptr);
    EXPECT_EQ(episode->GetGUID(), "urn:x");
}
}

// The post's own link serves as the base for relative links in the description: "ep2.html" takes
// the place of "ep1.html", and the folder "show" stays. The link is a page and no media file, and
// it must arrive in the episode unchanged.
TEST(ConvertToEpisodeKinds, ShowNotes_RelativeLinksPointIntoThePostsPage)
{
    auto* post = new Focusable(RELATION_RSSPOST, nullptr);
    post->SetGUID(QStringLiteral("tag:2"));
    post->SetValueStr(POST_LINK, QStringLiteral("https://example.com/show/ep1.html"), 1);
    post->SetValueStr(POST_DESC, QStringLiteral("<a href=\"ep2.html\">next</a>"), 1);
    std::unique_ptr<PodcastItem> episode(PostCtrl::ConvertToPodcastItem(post));
    ASSERT_NE(episode, nullptr);
    EXPECT_EQ(episode->GetFieldString(PODCAST_DESC, 0),
        "<a href=\"https://example.com/show/ep2.html\">next</a>");
    EXPECT_EQ(episode->GetFieldString(PODCAST_LINK, 0), "https://example.com/show/ep1.html");
}
