/*
 * Covers what a fill does beyond listing rows: the box that reports a channel's feed error, and
 * the check that takes the downloaded status from episodes whose file is gone. The box tests set
 * the error state, fill, paint, and click the rectangles the painting worked out. The check tests
 * put files and records in place under m_dir, fill, and then process events, because the check is
 * posted and has not run when the fill returns. What the check may conclude depends on the folder:
 * a missing folder, or an empty one outside Downloads, proves nothing.
 */
#include "EpisodeListSupport.h"
#include "controller/MainResourcesCtrl.h"
#include "framework/FocusableLink.h"
#include "items/BinItem.h"
#include "items/ItemConstants.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Kept outside the fixture because RecordOpen is a plain function with no access to it. SetUp
// empties it, so addresses do not carry over from one test to the next.
QStringList g_opened;
// Notes the address in place of opening it, and returns true as an opener that succeeded would.
bool RecordOpen(const QString& url)
{
    g_opened.append(url);
    return true;
}

// Replaces the link opener for the length of each test and shows the window with the list.
class EpisodeListNotice : public EpisodeListTest {
protected:
    void SetUp() override
    {
        EpisodeListTest::SetUp();
        g_opened.clear();
        // The opener is set for the class, not for one list, so the previous one is kept and put
        // back in TearDown. Otherwise later tests would go on recording.
        m_previous = CLumvioEpisodeListCtrl::SetLinkOpener(RecordOpen);
        m_owner.show();
    }
    void TearDown() override
    {
        CLumvioEpisodeListCtrl::SetLinkOpener(m_previous);
        EpisodeListTest::TearDown();
    }
    void ShowState(int state)
    {
        // The second argument names the bits to clear, here all the others, so the channel ends up
        // in exactly this state. After state 1, asking for 2 gives 2 and not 3.
        m_pChannel->SetChannelErrorState(state, ~0 & ~state);
        Fill(Store());
        // The rectangles of the box are worked out while painting, so without this the checks and
        // clicks would use old ones.
        Paint();
    }
    CLumvioEpisodeListCtrl::LinkOpener m_previous = nullptr;
};

TEST_F(EpisodeListNotice, States_ShowTheBoxAndTheLinkOnlyForHtml)
{
    struct Case {
        int nState;
        bool bBox;
        bool bLink;
    };
    // The states follow each other on the same list. 6 is 4 + 2, so the link needs 4 alone and not
    // just its bit. 0 comes last and shows that the rectangles are emptied again.
    for (const Case c : { Case { 1, true, false }, Case { 2, true, false }, Case { 4, true, true },
             Case { 6, true, false }, Case { 0, false, false } }) {
        ShowState(c.nState);
        EXPECT_EQ(m_pList->m_nFeedErrorState, c.nState);
        EXPECT_EQ(!m_pList->m_rcClose.isEmpty(), c.bBox) << c.nState;
        EXPECT_EQ(!m_pList->m_rcHtmlLink.isEmpty(), c.bLink) << c.nState;
    }
}

// Puts each address into the list and clicks the same link. Just the https one may reach the
// opener.
TEST_F(EpisodeListNotice, HtmlLink_OpensOnlyWebAddresses)
{
    ShowState(FEED_ERROR_HTML);
    // The fill takes the address from the channel. The loop below then overwrites it in the list
    // only.
    EXPECT_EQ(m_pList->m_sFeedAddress, m_pChannel->GetChannelFeedAddress());
    for (const QString& address : { QStringLiteral("https://feeds.example/page"),
             QStringLiteral("file:///etc/passwd"), QStringLiteral("javascript:alert(1)") }) {
        m_pList->m_sFeedAddress = address;
        const QPoint link = m_pList->m_rcHtmlLink.center();
        QTest::mouseClick(m_pList, Qt::LeftButton, Qt::NoModifier, link);
    }
    // Three clicks leave one entry, so the file and javascript addresses were dropped before the
    // opener was called.
    EXPECT_EQ(g_opened, QStringList { QStringLiteral("https://feeds.example/page") });
}

// The click must clear the state in the channel as well as in the list, or the next fill would
// bring the box back.
TEST_F(EpisodeListNotice, Close_ClearsTheChannelsErrorState)
{
    ShowState(FEED_ERROR_NOT_FOUND);
    ASSERT_FALSE(m_pList->m_rcClose.isEmpty());
    QTest::mouseClick(m_pList, Qt::LeftButton, Qt::NoModifier, m_pList->m_rcClose.center());
    EXPECT_EQ(m_pList->m_nFeedErrorState, 0);
    EXPECT_EQ(m_pChannel->GetChannelErrorState(), 0);
    // The rectangle goes with the next painting, not with the click.
    Paint();
    EXPECT_TRUE(m_pList->m_rcClose.isEmpty());
}

// The downloaded-file check after a fill.
class DownloadedFileCheck : public EpisodeListTest {
protected:
    // Makes only the record, with the downloaded status and the path. A test that wants the file
    // to exist calls Touch as well.
    PodcastItem* Downloaded(const QString& path)
    {
        PodcastItem* episode = Episode(QFileInfo(path).fileName(), QStringLiteral("http://x/e.mp3"),
            FOCUSABLE_STATUS_DOWNLOADED);
        // Episode has stored the record already, so the path is added afterwards and saved again.
        episode->SetValueStr(PODCAST_SAVEDFILE, path, 1);
        episode->SaveFocusable();
        return episode;
    }
    // Creates the missing folders too, so the file's folder exists from then on, even after the
    // file is removed.
    static void Touch(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    static bool IsDownloaded(Focusable* record)
    {
        return record->GetFocusableStatus() & FOCUSABLE_STATUS_DOWNLOADED;
    }
    // Lets the posted check run.
    void RunCheck()
    {
        // Several rounds, so that events posted while one round runs also get their turn.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
};

// kept.mp3 proves that the folder can be read, so the missing gone.mp3 really was deleted. Its
// record loses the downloaded status, and its link leaves the bin.
TEST_F(DownloadedFileCheck, ADeletedFileBesideAnother_IsRepaired)
{
    const QString folder = m_dir.path() + QStringLiteral("/Downloads/Show");
    Touch(folder + QStringLiteral("/kept.mp3"));
    PodcastItem* kept = Downloaded(folder + QStringLiteral("/kept.mp3"));
    PodcastItem* gone = Downloaded(folder + QStringLiteral("/gone.mp3"));
    // Stays null when the bin does not exist, and the checks on the link are then left out.
    PostCtrl* downloadedBin = nullptr;
    if (BinItem* bin = MainResourcesCtrl::GetBin_wID(BIN_DOWNLOADED_EPISODES)) {
        downloadedBin = bin->GetPostCtrl(0);
        _struct_RESCTRLNOTIFMSG insert;
        insert.m_iChangeKind = 1;
        insert.m_aFocusables.append(new FocusableLink(gone, 1));
        downloadedBin->InsertMsg(&insert);
        // The bin finds the link under the GUID of the episode it points to, which is also how its
        // removal is checked below.
        ASSERT_NE(downloadedBin->CheckFocusable(gone->GetGUID(), 0), nullptr);
    }
    Fill(Store());
    ASSERT_TRUE(WaitFor([gone] { return !IsDownloaded(gone); }));
    EXPECT_TRUE(IsDownloaded(kept));
    if (downloadedBin) {
        EXPECT_EQ(downloadedBin->CheckFocusable(gone->GetGUID(), 0), nullptr);
    }
}

// A panel on the "Downloaded Episodes" bin that answers the first link taken out of it by
// showing another subscription in the list, as a click in the tree would while the check
// runs.
class RefillOnRemoval : public IIPanel {
public:
    RefillOnRemoval(CLumvioEpisodeListCtrl* list, PostCtrl* other)
        : m_pList(list)
        , m_pOther(other)
    {
    }
    QPointer<QObject> GetCWnd() override { return &m_window; }
    LRESULT OnSendPanelMessage(unsigned message, WPARAM, LPARAM) override
    {
        // The counter goes up for removals only, because the message is tested first. The first
        // removal sees 0 and goes on to the fill, later ones are counted and ignored.
        if (message != PVNM_ITEM_DELETED || m_nRemoved++ > 0)
            return 0;
        PANELVIEWMESSAGE fill;
        fill.m_nResourceCtrlID = m_pOther->GetResourceControllerID();
        // Sent directly, so the list changes its store while the check is still in the middle of
        // its repair. The message is a local and need only live until the call returns.
        m_pList->SendPanelMessage(PVNM_FILL, 0, reinterpret_cast<LPARAM>(&fill));
        return 0;
    }
    int m_nRemoved = 0;

private:
    CLumvioEpisodeListCtrl* m_pList;
    PostCtrl* m_pOther;
    QObject m_window;
};

// Two files are missing, but the first repair switches the list to another store. The check has to
// notice this and stop, instead of going on with records of a store no longer shown.
TEST_F(DownloadedFileCheck, ANewFill_StopsTheRunningCheck)
{
    BinItem* bin = MainResourcesCtrl::GetBin_wID(BIN_DOWNLOADED_EPISODES);
    ASSERT_NE(bin, nullptr);
    PostCtrl* downloadedBin = bin->GetPostCtrl(0);
    const QString folder = m_dir.path() + QStringLiteral("/Downloads/Show");
    // One file that exists makes the folder count as readable, so both missing ones are open to
    // repair.
    Touch(folder + QStringLiteral("/kept.mp3"));
    Downloaded(folder + QStringLiteral("/kept.mp3"));
    QList<PodcastItem*> gone;
    _struct_RESCTRLNOTIFMSG insert;
    insert.m_iChangeKind = 1;
    for (const char* name : { "/first.mp3", "/second.mp3" }) {
        gone.append(Downloaded(folder + QLatin1String(name)));
        insert.m_aFocusables.append(new FocusableLink(gone.last(), 1));
    }
    downloadedBin->InsertMsg(&insert);

    ChannelItem* other = AddChannelItem(QStringLiteral("http://feeds.example/other.xml"));
    RefillOnRemoval refill(m_pList, other->GetPostCtrl(0));
    // Registered under the bin's id to hear of its removals. The panel is a local, so it has to be
    // taken off again before the test ends.
    GlobalResourceCtrl::RegisterPanel(&refill, downloadedBin->GetResourceControllerID(), 0);
    Fill(Store());
    RunCheck();
    GlobalResourceCtrl::DeRegisterPanel(&refill, downloadedBin->GetResourceControllerID());

    // The first repair made the list show another store: the check ends there, and the
    // second missing file waits for the next time its subscription is shown.
    EXPECT_EQ(refill.m_nRemoved, 1);
    EXPECT_EQ(m_pList->GetResourceControllerID(), other->GetPostCtrl(0)->GetResourceControllerID());
    // Either episode may have been the first, so the sum is checked: one repaired, one still
    // marked as downloaded.
    EXPECT_EQ(int(IsDownloaded(gone[0])) + int(IsDownloaded(gone[1])), 1);

    // With the panel gone nothing interrupts the check, and the episode left over is repaired too.
    Fill(Store());
    RunCheck();
    EXPECT_FALSE(IsDownloaded(gone[0]));
    EXPECT_FALSE(IsDownloaded(gone[1]));
}

TEST_F(DownloadedFileCheck, TheLastFileOfAFolderOfTheBaseDeleted_IsRepaired)
{
    // The user deleted the folder's only file: the folder stays, empty, on the base's own
    // file system.
    const QString folder = m_dir.path() + QStringLiteral("/Downloads/Show");
    Touch(folder + QStringLiteral("/only.mp3"));
    PodcastItem* gone = Downloaded(folder + QStringLiteral("/only.mp3"));
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/only.mp3")));
    Fill(Store());
    RunCheck();
    EXPECT_FALSE(IsDownloaded(gone));
}

// Neither case shows that a file was deleted. An empty folder outside Downloads may be a drive
// that is not mounted, and a missing folder may come back, so both records keep their status.
TEST_F(DownloadedFileCheck, AMissingFolderOrAnEmptyMountPoint_ChangesNothing)
{
    // Empty like the folder in the test above, but not under Downloads, and that makes the
    // difference.
    const QString mountPoint = m_dir.path() + QStringLiteral("/Media");
    QDir().mkpath(mountPoint);
    PodcastItem* unmounted = Downloaded(mountPoint + QStringLiteral("/show.mp3"));
    PodcastItem* noFolder = Downloaded(m_dir.path() + QStringLiteral("/Nowhere/show.mp3"));
    Fill(Store());
    RunCheck();
    EXPECT_TRUE(IsDownloaded(unmounted));
    EXPECT_TRUE(IsDownloaded(noFolder));
}

// The read calls this process made so far (every thread's).
qint64 ReadCalls()
{
    // Linux keeps the count here, on the "syscr:" line. If the file or the line is not there the
    // result is -1, which the caller has to check for.
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        // "syscr:" has 6 characters, so "syscr: 1234" becomes " 1234" and then 1234.
        if (line.startsWith("syscr:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// Only a downloaded episode has a file to look for: the check knows the others by the
// status the store keeps, without reading each record of a long list whole.
TEST_F(DownloadedFileCheck, EpisodesNotDownloaded_AreNotReadFromTheStore)
{
    const QString folder = m_dir.path() + QStringLiteral("/Downloads/Show");
    Touch(folder + QStringLiteral("/only.mp3"));
    PodcastItem* gone = Downloaded(folder + QStringLiteral("/only.mp3"));
    // One downloaded episode among 200 others, so a check that read each record would stand out
    // clearly in the count.
    QList<Focusable*> episodes { gone };
    for (int i = 0; i < 200; ++i)
        episodes.append(Episode(QStringLiteral("E%1").arg(i)));
    // As after a start: the store keeps only what its lists need of each record.
    for (Focusable* episode : std::as_const(episodes))
        episode->Reserve();
    Store()->ReleaseNewPosts(episodes);
    // Makes sure the records really are kept in part only. If they were still loaded whole, the
    // count below would prove nothing.
    ASSERT_FALSE(episodes.last()->IsFullyLoaded(0));
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/only.mp3")));
    Fill(Store());
    // Taken after the fill, so that the fill's own reads are left out.
    const qint64 before = ReadCalls();
    ASSERT_GE(before, 0);
    RunCheck();
    // One read for each of the 200 episodes would already be well over 50. The margin is for the
    // check's other reads and those of other threads.
    EXPECT_LT(ReadCalls() - before, 50);
    EXPECT_FALSE(IsDownloaded(gone));
}

} // namespace
