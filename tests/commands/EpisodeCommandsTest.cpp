/*
 * Sends episode commands through Run and reads the outcome from the places they leave traces: the
 * posts each store holds, the episodes' status bits, the questions asked, the activity list and
 * the media paths the server was asked for. Answers to questions and the picker's choice must be
 * queued before Run, because the command asks for them while it is running. Downloads arrive
 * later, so a test either waits in Requested or pumps events for a fixed time before it checks
 * that nothing came.
 */
#include "downloadrequests/DownloadRequestsSupport.h"

#include "controller/ControllerCommands.h"
#include "controller/ControllerConstants.h"
#include "items/BinItem.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "items/PodcastItem.h"
#include "posts/PostCtrl.h"

#include <QDesktopServices>
#include <QUrl>

#include <algorithm>

namespace {

// QDesktopServices calls a URL handler by its method name, so this needs Q_OBJECT and an invokable
// Open, and the .moc include at the end because the class is declared in a .cpp.
class PageCatcher : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void Open(const QUrl& url) { m_opened.append(url.toString()); }
    QStringList m_opened;
};

// The episode commands on a real tree with its post stores, the real download controller
// and activity list, a scripted server for the feeds and the media, and the stand-ins for
// the dialogs and message boxes.
class EpisodeCommandsTest : public DownloadRequestsTest {
protected:
    // Turns the trash on, as the delete tests look for the deleted posts in the trash bin.
    void BeforeStart() override { SetBool(Setting::TrashBinActivity, 1); }

    ChannelItem* ShowWith(
        const QStringList& guids, const QString& path = QStringLiteral("/feed.xml"))
    {
        // A guid "a" becomes the title "Episode a" and the media path "/m/a.mp3", which is what
        // the download tests expect from Requested. A second channel in one test needs a path of
        // its own, as with "/two.xml".
        QList<Item> items;
        for (const QString& guid : guids)
            items.append({ guid, QStringLiteral("Episode ") + guid,
                QStringLiteral("/m/") + guid + QStringLiteral(".mp3") });
        return AddChannel(items, 0, path, path.mid(1));
    }

    // The feed GUIDs the node's store holds, sorted.
    QStringList Held(TreeItem* node)
    {
        // A node without a store gives an empty list, the same as a node whose store is empty.
        QList<Focusable*> posts;
        if (PostCtrl* store = node->GetPostCtrl(0))
            store->GetFocusables_wFilter(&posts, nullptr);
        QStringList guids;
        for (Focusable* post : std::as_const(posts)) {
            guids.append(post->GetFieldString(PODCAST_POSTGUID, 0));
            // The GUID is copied out first, since the post may not outlive this release of the
            // reference the list held.
            post->Release(nullptr);
        }
        // Sorted so that the expected lists do not depend on the order in which the store returns
        // its posts.
        std::sort(guids.begin(), guids.end());
        return guids;
    }

    void SetStatus(Focusable* episode, int set, int clear)
    {
        // The first mask is set and the second cleared, so SetStatus(a, 0, EPISODE_STATUS_NEW)
        // only takes the new mark away. Saving afterwards makes the stored record agree with the
        // one in memory.
        episode->ReSetFocusableStatus(set, clear);
        episode->SaveFocusable();
    }

    // The media paths asked for from the server, sorted, once the count is reached.
    QStringList Requested(qsizetype count)
    {
        // A timeout is not reported here; it shows up as a list that is too short when the caller
        // compares it. Waiting for "at least" the count lets surplus paths that have already
        // arrived fail the comparison too.
        PumpUntil([&] { return MediaTargets().size() >= count; }, 5000);
        QStringList paths;
        for (const QByteArray& target : MediaTargets())
            paths.append(QString::fromUtf8(target));
        std::sort(paths.begin(), paths.end());
        paths.removeDuplicates();
        return paths;
    }

    // An episode that belongs to no store, as the home page lists them.
    PodcastItem* Standalone(const QString& name)
    {
        // The name serves as both GUID and title, so Held shows it directly. The enclosure lies
        // under /free/ while ShowWith uses /m/, which tells the two kinds of episode apart in the
        // requested paths.
        auto* episode = new PodcastItem(nullptr);
        episode->SetFullyLoaded(1);
        episode->SetValueStr(PODCAST_POSTGUID, name, 1);
        episode->SetValueStr(PODCAST_TITLE, name, 1);
        episode->SetValueStr(PODCAST_ENCLOSURE, m_server.Url(QStringLiteral("/free/") + name), 1);
        episode->ReSetFocusableStatus(FOCUSABLE_STATUS_UNREAD, 0);
        return episode;
    }
};

TEST_F(EpisodeCommandsTest, Answers_MissingOrWrongInputsChangeNothing)
{
    ChannelItem* channel = ShowWith({ "a", "b" });
    PodcastItem* a = Episode("a");
    ASSERT_TRUE(a);
    const int status = Status(a);
    m_panel.Clear();

    const int codes[] = { CMD_SUBS_MOVE_RECORDS_INTO, CMD_SUBS_COPY_RECORDS_INTO,
        CMD_SUBS_MARK_ALL_READ, CMD_SUBS_MARK_ALL_UNREAD, CMD_SUBS_CLEAR_TRASH,
        CMD_SUBS_OPEN_POST_PAGE, CMD_SUBS_TOGGLE_READ, CMD_SUBS_DOWNLOAD,
        CMD_SUBS_ADD_TO_DOWNLOAD_LIST, CMD_SUBS_REMOVE_FROM_DOWNLOAD_LIST, CMD_SUBS_DELETE_RECORDS,
        CMD_SUBS_DELETE_DOWNLOADED_FILE, CMD_SUBS_DELETE_READ, CMD_SUBS_DOWNLOAD_INTO,
        CMD_SUBS_LIST_INTO, CMD_SUBS_MARK_READ, CMD_SUBS_MARK_UNREAD, CMD_SUBS_DOWNLOAD_NEW,
        CMD_SUBS_INSERT_RECORDS_INTO, CMD_SUBS_ADD_NEW_TO_DOWNLOAD_LIST };
    // Nothing named: taken, and only the two questions that need no record are asked
    // (and not answered Yes).
    for (int code : codes)
        EXPECT_EQ(Run(code), 1) << code;
    // CMD_SUBS_CLEAR_TRASH stands before CMD_SUBS_DELETE_READ in the list above, and that fixes
    // which question is asked[0] and which is asked[1].
    const auto asked = m_pBoxes->AskedBoxes();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].text, "Are you sure you want to clean the trashbin?");
    EXPECT_EQ(
        asked[1].text, "Are you sure you want to delete all read and played items inside Lumvio?");

    // A bin id that names nothing, and a tree item where an episode belongs.
    for (int code : { CMD_SUBS_MOVE_RECORDS_INTO, CMD_SUBS_COPY_RECORDS_INTO,
             CMD_SUBS_DOWNLOAD_INTO, CMD_SUBS_LIST_INTO, CMD_SUBS_INSERT_RECORDS_INTO })
        EXPECT_EQ(Run(code, a, { a }, 42), 1) << code;
    for (int code : { CMD_SUBS_REMOVE_FROM_DOWNLOAD_LIST, CMD_SUBS_OPEN_POST_PAGE,
             CMD_SUBS_MARK_READ, CMD_SUBS_DELETE_DOWNLOADED_FILE })
        EXPECT_EQ(Run(code, channel), 1) << code;

    // Still the two questions from the first loop: neither an unknown bin id nor a channel in an
    // episode's place leads to a question.
    EXPECT_EQ(m_pBoxes->AskedBoxes().size(), 2);
    EXPECT_EQ(Held(channel), QStringList({ "a", "b" }));
    EXPECT_EQ(Status(a), status);
    EXPECT_TRUE(m_pDialogs->Commands().isEmpty());
    EXPECT_EQ(MainResourcesCtrl::GetChannelList(0).size(), 1);
    // The condition is never true, so this pumps events for the full 100 ms. A download started by
    // mistake gets the time to reach the server before the next line looks for it.
    PumpUntil([] { return false; }, 100);
    EXPECT_TRUE(MediaTargets().isEmpty());
}

TEST_F(EpisodeCommandsTest, ReadMarks_RecordSelectionAndWholeNodes)
{
    ChannelItem* channel = ShowWith({ "a", "b", "c" });
    PodcastItem* a = Episode("a");
    PodcastItem* b = Episode("b");
    PodcastItem* c = Episode("c");
    ASSERT_TRUE(a && b && c);
    // Both bits are masked, so a post counts as read only with READ set and UNREAD clear. With
    // both or neither set, this and the unread check are both false and the test fails either way.
    const auto read = [this](Focusable* post) {
        return (Status(post) & (FOCUSABLE_STATUS_READ | FOCUSABLE_STATUS_UNREAD))
            == FOCUSABLE_STATUS_READ;
    };
    const auto unread = [this](Focusable* post) {
        return (Status(post) & (FOCUSABLE_STATUS_READ | FOCUSABLE_STATUS_UNREAD))
            == FOCUSABLE_STATUS_UNREAD;
    };
    // Starts from a mixed state, b read and a and c unread, so that the toggle has to work in both
    // directions.
    PostCtrl::UpdateFocusables(b, nullptr, FOCUSABLE_STATUS_READ, FOCUSABLE_STATUS_UNREAD);
    ASSERT_TRUE(unread(a) && read(b) && unread(c));

    // The unread record turns read, and the two selected posts swap.
    EXPECT_EQ(Run(CMD_SUBS_TOGGLE_READ, a, { b, c }), 1);
    EXPECT_TRUE(read(a) && unread(b) && read(c));

    // A record already read leaves the work to the selection's unread posts.
    EXPECT_EQ(Run(CMD_SUBS_MARK_READ, a, { b, c }), 1);
    EXPECT_TRUE(read(a) && read(b) && read(c));
    // Here the record c is itself read and can change, so the selected a and b stay read. In the
    // call before, a had nothing to change and the selection was worked through instead.
    EXPECT_EQ(Run(CMD_SUBS_MARK_UNREAD, c, { a, b }), 1);
    EXPECT_TRUE(read(a) && read(b) && unread(c));

    EXPECT_EQ(Run(CMD_SUBS_MARK_ALL_UNREAD, channel), 1);
    EXPECT_TRUE(unread(a) && unread(b) && unread(c));
    EXPECT_EQ(channel->GetUnreadPostCount(), 3);
    // The channel comes in the selection this time, with no record; the call for unread named it
    // as the record. Both ways must reach the whole node.
    EXPECT_EQ(Run(CMD_SUBS_MARK_ALL_READ, nullptr, { channel }), 1);
    EXPECT_TRUE(read(a) && read(b) && read(c));
    EXPECT_EQ(channel->GetUnreadPostCount(), 0);
}

TEST_F(EpisodeCommandsTest, NewPosts_OfEveryChannelMarkedRead)
{
    ChannelItem* one = ShowWith({ "a", "b" });
    ChannelItem* two = ShowWith({ "c" }, QStringLiteral("/two.xml"));
    ASSERT_EQ(one->GetNewlyInsertedUnreadPostCount(), 2);
    ASSERT_EQ(two->GetNewlyInsertedUnreadPostCount(), 1);
    // Adds up the three kinds, so the test does not depend on which of them an .mp3 episode is
    // counted under.
    const auto newCount = [this] {
        return m_pController->GetIntStatistic(STATCODE_NEW_OTHER)
            + m_pController->GetIntStatistic(STATCODE_NEW_AUDIO)
            + m_pController->GetIntStatistic(STATCODE_NEW_VIDEO);
    };
    ASSERT_EQ(newCount(), 3);

    // Names no node, so it has to reach the posts of both channels.
    EXPECT_EQ(Run(CMD_SUBS_MARK_NEW_POSTS_READ), 1);
    EXPECT_EQ(one->GetUnreadPostCount() + two->GetUnreadPostCount(), 0);
    EXPECT_EQ(one->GetNewlyInsertedUnreadPostCount() + two->GetNewlyInsertedUnreadPostCount(), 0);
    // The Home page's counts of new items follow: none is new any more.
    EXPECT_EQ(newCount(), 0);
}

TEST_F(EpisodeCommandsTest, DownloadNewOfChannels_SkipsListedAndDownloaded)
{
    ShowWith({ "a", "b", "c" });
    SetStatus(Episode("b"), FOCUSABLE_STATUS_IN_DOWNLOADS, 0);
    SetStatus(Episode("c"), FOCUSABLE_STATUS_DOWNLOADED, 0);

    // Of the three, b is already on the download list and c already downloaded, which leaves only
    // a to request.
    EXPECT_EQ(Run(CMD_SUBS_DOWNLOAD_NEW_OF_CHANNELS), 1);
    EXPECT_EQ(Requested(1), QStringList({ "/m/a.mp3" }));
}

TEST_F(EpisodeCommandsTest, Download_NodeRequestsOnlyWhatIsNotDownloaded)
{
    ChannelItem* channel = ShowWith({ "a", "b", "c" });
    SetStatus(Episode("b"), FOCUSABLE_STATUS_DOWNLOADED, 0);

    EXPECT_EQ(Run(CMD_SUBS_DOWNLOAD, channel), 1);
    EXPECT_EQ(Requested(2), QStringList({ "/m/a.mp3", "/m/c.mp3" }));
}

TEST_F(EpisodeCommandsTest, DownloadNew_NodeRequestsOnlyNewPosts)
{
    ChannelItem* channel = ShowWith({ "a", "b", "c" });
    SetStatus(Episode("a"), 0, EPISODE_STATUS_NEW);
    SetStatus(Episode("c"), FOCUSABLE_STATUS_DOWNLOADED, 0);

    // The post a has lost its new mark and c is downloaded although new, so b alone is both new
    // and still to be fetched.
    EXPECT_EQ(Run(CMD_SUBS_DOWNLOAD_NEW, channel), 1);
    EXPECT_EQ(Requested(1), QStringList({ "/m/b.mp3" }));
}

TEST_F(EpisodeCommandsTest, Download_HomePageEpisodesGoToTheBinPickerOnce)
{
    ShowWith({ "a", "b" });
    BinItem* folder = AddFolderItem(QStringLiteral("Saved"));
    // The picker's answer is set up before the command, which goes on to insert into the chosen
    // bin before Run returns.
    m_pDialogs->ChooseBin(folder->GetFocusableID());
    PodcastItem* x = Standalone("x");
    PodcastItem* y = Standalone("y");
    PodcastItem* z = Standalone("z");

    // Stored and storeless episodes alternate in the selection, so the command has to sort them
    // apart and still open one picker for x, y and z rather than one for each.
    EXPECT_EQ(Run(CMD_SUBS_DOWNLOAD, nullptr, { x, Episode("a"), y, Episode("b"), z }), 1);
    const auto picks = m_pDialogs->Commands(CMD_DLG_CHOOSE_BIN);
    ASSERT_EQ(picks.size(), 1);
    EXPECT_EQ(picks[0].m_nFollowUp, CMD_SUBS_INSERT_RECORDS_INTO);
    EXPECT_EQ(picks[0].m_aRecordList, QList<Focusable*>({ x, y, z }));
    // The chosen bin's store took the three; the stored two are downloaded.
    EXPECT_EQ(Held(folder), QStringList({ "x", "y", "z" }));
    EXPECT_EQ(Requested(2), QStringList({ "/m/a.mp3", "/m/b.mp3" }));
}

// Without post ids, the post-listing command inserts its selection into the bin it names.
TEST_F(EpisodeCommandsTest, PostsByIdWithoutIds_InsertsTheSelectionIntoTheBin)
{
    BinItem* folder = AddFolderItem(QStringLiteral("Saved"));
    PodcastItem* x = Standalone("x");
    PodcastItem* y = Standalone("y");

    EXPECT_EQ(Run(CMD_SUBS_SAVE_RECORDS_INTO, nullptr, { x, y }, folder->GetFocusableID()), 1);
    EXPECT_EQ(Held(folder), QStringList({ "x", "y" }));
    // The bin is already named by the id passed to Run, so there is nothing left for the picker to
    // ask.
    EXPECT_TRUE(m_pDialogs->Commands(CMD_DLG_CHOOSE_BIN).isEmpty());
}

// A feed's posts shown before subscribing stay their sender's: the bin stores episodes
// made from them, and the sender reads and lets go of its own records afterwards.
TEST_F(EpisodeCommandsTest, InsertFeedPosts_TheSendersPostsLiveUntilItReleasesThem)
{
    BinItem* folder = AddFolderItem(QStringLiteral("Saved"));
    QList<Focusable*> posts;
    for (const int kind : { RELATION_RSSPOST, RELATION_ATOMPOST }) {
        auto* post = new Focusable(kind, nullptr);
        post->SetGUID(QStringLiteral("post-%1").arg(kind));
        post->SetValueStr(POST_TITLE, QStringLiteral("Title %1").arg(kind), 1);
        post->SetValueStr(POST_ENCLOSURE, m_server.Url(QStringLiteral("/free/p.mp3")), 1);
        // The test takes its own reference, standing for the sender. Without it a release inside
        // the command could end the post before the checks below read it.
        post->Reserve();
        posts.append(post);
    }

    EXPECT_EQ(Run(CMD_SUBS_INSERT_RECORDS_INTO, nullptr, posts, folder->GetFocusableID()), 1);
    // Held sorts as text, so "post-11" comes before "post-4" although 4 is the smaller number.
    EXPECT_EQ(Held(folder), QStringList({ "post-11", "post-4" }));
    for (Focusable* post : std::as_const(posts)) {
        EXPECT_EQ(post->GetFieldString(POST_TITLE, 0),
            QStringLiteral("Title %1").arg(post->GetFocusableRelation()));
        EXPECT_EQ(post->GetOriginedResourceControllerID(), -1);
        // Release reports through gone whether this was the last reference. A value of 1 shows
        // that the command kept none of its own to the sender's post.
        int gone = 0;
        post->Release(&gone);
        EXPECT_EQ(gone, 1);
    }
}

TEST_F(EpisodeCommandsTest, DownloadList_NewOnesListedThenOneRemoved)
{
    ChannelItem* channel = ShowWith({ "a", "b", "c" });
    PodcastItem* a = Episode("a");
    PodcastItem* b = Episode("b");
    PodcastItem* c = Episode("c");
    SetStatus(a, 0, EPISODE_STATUS_NEW);
    SetStatus(b, FOCUSABLE_STATUS_DOWNLOADED, 0);

    // Only c is both new and not downloaded: a lost its new mark above and b has its media
    // already.
    EXPECT_EQ(Run(CMD_SUBS_ADD_NEW_TO_DOWNLOAD_LIST, channel), 1);
    EXPECT_FALSE(Status(a) & FOCUSABLE_STATUS_IN_DOWNLOADS);
    EXPECT_FALSE(Status(b) & FOCUSABLE_STATUS_IN_DOWNLOADS);
    EXPECT_TRUE(Status(c) & FOCUSABLE_STATUS_IN_DOWNLOADS);
    // Membership is kept in two places, the status bit of the episode and an entry in the activity
    // list, so both are checked when c is added and again when it is removed.
    EXPECT_FALSE(m_pActivities->HasActivityFor(a->GetGUID()));
    ASSERT_TRUE(m_pActivities->HasActivityFor(c->GetGUID()));

    EXPECT_EQ(Run(CMD_SUBS_REMOVE_FROM_DOWNLOAD_LIST, c), 1);
    EXPECT_FALSE(m_pActivities->HasActivityFor(c->GetGUID()));
    EXPECT_FALSE(Status(c) & FOCUSABLE_STATUS_IN_DOWNLOADS);
    // Listing an episode must not start fetching it, so events are pumped for 100 ms before the
    // server's requests are checked.
    PumpUntil([] { return false; }, 100);
    EXPECT_TRUE(MediaTargets().isEmpty());
}

TEST_F(EpisodeCommandsTest, MoveAndCopy_IntoABinButNeverTreeItems)
{
    ChannelItem* channel = ShowWith({ "a", "b" });
    BinItem* folder = AddFolderItem(QStringLiteral("Kept"));
    const int id = folder->GetFocusableID();

    // A copy leaves the source alone, so a is afterwards held by the folder and by the channel;
    // the move below takes b out of the channel.
    EXPECT_EQ(Run(CMD_SUBS_COPY_RECORDS_INTO, Episode("a"), {}, id), 1);
    EXPECT_EQ(Held(folder), QStringList({ "a" }));
    EXPECT_EQ(Held(channel), QStringList({ "a", "b" }));

    // The channel in the selection stays in the tree and out of the bin.
    EXPECT_EQ(Run(CMD_SUBS_MOVE_RECORDS_INTO, channel, { Episode("b"), channel }, id), 1);
    EXPECT_EQ(Held(folder), QStringList({ "a", "b" }));
    EXPECT_EQ(Held(channel), QStringList({ "a" }));
    EXPECT_EQ(MainResourcesCtrl::GetChannelList(0), QList<ChannelItem*>({ channel }));
}

TEST_F(EpisodeCommandsTest, CopyThenDownload_TheCopiesAreRequested)
{
    ChannelItem* channel = ShowWith({ "a" });
    BinItem* folder = AddFolderItem(QStringLiteral("Kept"));

    EXPECT_EQ(Run(CMD_SUBS_DOWNLOAD_INTO, Episode("a"), {}, folder->GetFocusableID()), 1);
    EXPECT_EQ(Held(folder), QStringList({ "a" }));
    EXPECT_EQ(Requested(1), QStringList({ "/m/a.mp3" }));
    // The download belongs to the copy in the folder. The channel's own episode must carry no
    // download marks, though both name the same media path.
    EXPECT_FALSE(
        Status(Episode("a")) & (FOCUSABLE_STATUS_IN_DOWNLOADS | FOCUSABLE_STATUS_DOWNLOADING));
    EXPECT_EQ(Held(channel), QStringList({ "a" }));
}

TEST_F(EpisodeCommandsTest, Delete_NodePostsOrOneEpisodeIntoTheTrash)
{
    ChannelItem* channel = ShowWith({ "a", "b", "c" });
    BinItem* folder = AddFolderItem(QStringLiteral("Folder"));
    BinItem* trash = MainResourcesCtrl::GetBin_wID(BIN_TRASH);
    ASSERT_TRUE(trash);

    EXPECT_EQ(Run(CMD_SUBS_DELETE_RECORDS, Episode("a")), 1);
    EXPECT_EQ(Held(channel), QStringList({ "b", "c" }));
    EXPECT_EQ(Held(trash), QStringList({ "a" }));

    // The tree nodes of the selection are emptied, never deleted themselves.
    EXPECT_EQ(Run(CMD_SUBS_DELETE_RECORDS, channel, { channel, folder }), 1);
    EXPECT_TRUE(Held(channel).isEmpty());
    EXPECT_EQ(Held(trash), QStringList({ "a", "b", "c" }));
    EXPECT_EQ(MainResourcesCtrl::GetChannelList(0), QList<ChannelItem*>({ channel }));
    EXPECT_EQ(m_pController->GetFocusable_wID(folder->GetFocusableID()), folder);
}

TEST_F(EpisodeCommandsTest, DeleteRead_AndCleanTheTrash)
{
    ChannelItem* channel = ShowWith({ "a", "b" });
    BinItem* trash = MainResourcesCtrl::GetBin_wID(BIN_TRASH);
    PostCtrl::UpdateFocusables(
        Episode("b"), nullptr, FOCUSABLE_STATUS_READ, FOCUSABLE_STATUS_UNREAD);

    // Everywhere: asked first, and No keeps everything.
    m_pBoxes->QueueAnswer(IDNO);
    // Without a record the command covers the whole tree, which is why it asks first. Only b is
    // read, so the Yes below moves b to the trash and leaves a.
    EXPECT_EQ(Run(CMD_SUBS_DELETE_READ), 1);
    EXPECT_EQ(Held(channel), QStringList({ "a", "b" }));
    m_pBoxes->QueueAnswer(IDYES);
    EXPECT_EQ(Run(CMD_SUBS_DELETE_READ), 1);
    EXPECT_EQ(Held(channel), QStringList({ "a" }));
    EXPECT_EQ(Held(trash), QStringList({ "b" }));
    EXPECT_EQ(m_pBoxes->AskedBoxes().size(), 2);

    // With the trash switched off the trash is not cleaned and nothing is asked.
    SetBool(Setting::TrashBinActivity, 0);
    EXPECT_EQ(Run(CMD_SUBS_CLEAR_TRASH), 1);
    // The count stays at 2, so the command ended before asking and not because of an answer.
    EXPECT_EQ(m_pBoxes->AskedBoxes().size(), 2);
    EXPECT_EQ(Held(trash), QStringList({ "b" }));
    SetBool(Setting::TrashBinActivity, 1);
    m_pBoxes->QueueAnswer(IDYES);
    EXPECT_EQ(Run(CMD_SUBS_CLEAR_TRASH), 1);
    EXPECT_TRUE(Held(trash).isEmpty());
    // Cleaning removes what the trash holds and leaves the channel's unread post where it is.
    EXPECT_EQ(Held(channel), QStringList({ "a" }));
}

TEST_F(EpisodeCommandsTest, DeleteDownloadedFile_LeavesFilesOutsideTheDownloadFolders)
{
    ShowWith({ "a", "b" });
    PodcastItem* a = Episode("a");
    PodcastItem* b = Episode("b");
    // Both episodes claim a downloaded file, one below the download base and one in a folder
    // beside it; the location alone decides which file may go.
    const QString inside = MainResourcesCtrl::GetDownloadBase() + QStringLiteral("/a.mp3");
    const QString outside = m_dir.path() + QStringLiteral("/Mine/b.mp3");
    ASSERT_TRUE(QDir().mkpath(MainResourcesCtrl::GetDownloadBase()));
    ASSERT_TRUE(QDir().mkpath(m_dir.path() + QStringLiteral("/Mine")));
    WriteFileBytes(inside, "a");
    WriteFileBytes(outside, "b");
    for (const auto& [episode, path] : { std::pair { a, inside }, std::pair { b, outside } }) {
        episode->SetValueStr(PODCAST_SAVEDFILE, path, 1);
        SetStatus(episode, FOCUSABLE_STATUS_DOWNLOADED, 0);
    }

    m_pBoxes->QueueAnswer(IDNO);
    // One question covers both selected episodes, so the two runs together ask twice.
    EXPECT_EQ(Run(CMD_SUBS_DELETE_DOWNLOADED_FILE, nullptr, { a, b }), 1);
    EXPECT_TRUE(QFile::exists(inside));
    m_pBoxes->QueueAnswer(IDYES);
    EXPECT_EQ(Run(CMD_SUBS_DELETE_DOWNLOADED_FILE, nullptr, { a, b }), 1);
    EXPECT_FALSE(QFile::exists(inside));
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_EQ(FileBytes(outside), "b");
    // The deleted file also takes the downloaded mark off its episode, which would otherwise point
    // to a file that no longer exists.
    EXPECT_FALSE(Status(a) & FOCUSABLE_STATUS_DOWNLOADED);
    const auto asked = m_pBoxes->AskedBoxes();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(
        asked[1].text, "Are you sure you want to delete the downloaded file of this episode?");
}

TEST_F(EpisodeCommandsTest, OpenPostPage_OnlyWebAndMailLinksReachTheDesktop)
{
    PageCatcher catcher;
    // The schemes that must be refused are caught as well. If such a link were passed on, it would
    // land in the catcher and fail the comparison instead of reaching the desktop.
    const QStringList schemes { "http", "https", "mailto", "file", "javascript" };
    for (const QString& scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &catcher, "Open");
    PodcastItem* post = Standalone("p");

    for (const char* link : { "http://a.example/post", "mailto:host@a.example",
             "javascript:alert(1)", "file:///etc/passwd", "/etc/passwd", "" }) {
        post->SetValueStr(POST_LINK, QString::fromLatin1(link), 1);
        // A refused link is still a command taken, so the answer is 1 for all six; only the
        // catcher shows the difference.
        EXPECT_EQ(Run(CMD_SUBS_OPEN_POST_PAGE, post), 1) << link;
    }
    EXPECT_EQ(catcher.m_opened, QStringList({ "http://a.example/post", "mailto:host@a.example" }));

    // The handlers point to the local catcher, so they are removed before it is destroyed.
    for (const QString& scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
    // No store took this episode over, so the test frees it.
    delete post;
}

} // namespace

#include "EpisodeCommandsTest.moc"
