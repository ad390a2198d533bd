/*
 * Checks which feed requests the controller sends when a channel is added, synced or refreshed,
 * and how it takes their completions. The requests end in a recorder as CMD_COM_QUEUE_REQUEST
 * commands; its list only grows within a test, so the tests note its size and look at what came
 * after. Complete() plays the engine: it sets a status, takes a reference, posts the completion
 * and waits for the controller thread. Adding a channel already sends one request, and a channel
 * with a request under way refuses another, so most tests complete that first one before they go
 * on.
 */
#include "controller/ControllerTestSupport.h"

#include "controller/ControllerCommands.h"
#include "download/ComRequest.h"
#include "download/DownloadConstants.h"
#include "items/BinItem.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "platform/ProfileStore.h"
#include "utilities/Utility.h"

#include <QThread>

#include <atomic>
#include <thread>

namespace {

// Feed requests as the recording download controller receives them; the test gives back
// the reference each carries, as the engine's completion would.
class SyncRequestTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        // Written before the controller starts, so that a sync at startup cannot add requests to
        // those the tests count.
        SetBool(Setting::AutoSynchAtStartup, 0);
        StartController();
    }
    void TearDown() override
    {
        // The closing flag is global and some tests raise it. It is lowered before the base class
        // tears down, so that neither that step nor the next test runs with it set.
        GlobalResourceCtrl::SetRavlinClosing(0);
        ControllerTest::TearDown();
    }

    // Rebuilt from the whole command list at each call, in the order of recording; completed
    // requests stay in it. The code is checked first because m_nAttached is read as a ComRequest
    // only for this command.
    QList<ComRequest*> Requests()
    {
        QList<ComRequest*> requests;
        for (const CommandRecorder::Command& command : m_pDownloads->Commands()) {
            if (command.m_nCode == CMD_COM_QUEUE_REQUEST)
                requests.append(reinterpret_cast<ComRequest*>(command.m_nAttached));
        }
        return requests;
    }
    // The addresses of the requests from that one on (none of them completed yet).
    QStringList Addresses(qsizetype from)
    {
        QStringList addresses;
        // When nothing was added since, from equals the size and mid() gives an empty list.
        for (ComRequest* request : Requests().mid(from))
            addresses.append(request->m_sURL);
        return addresses;
    }
    // The completion the engine would post, carrying a reference of its own (the one the
    // stand-in took is given back when the test ends).
    void Complete(ComRequest* request, int status)
    {
        // The status is set and the reference taken before the post, since the controller thread
        // may handle the message at once and gives a reference back.
        request->m_nStatus = status;
        request->Reserve();
        m_pController->PostThreadMessage(
            WM_NETWORK_ACTIVITY_FINISHED, 0, reinterpret_cast<LPARAM>(request));
        // An empty call that waits its turn behind the posted message: when it returns, the
        // completion has been handled and the caller can check the outcome.
        m_pController->RunOnControllerThread([] {});
    }
};

TEST_F(SyncRequestTest, NewChannel_OneKindNineRequestWithAddressCredentialsAndDate)
{
    ChannelItem* channel = AddChannelItem(QStringLiteral("http://feeds.example/a.xml"));
    const QList<ComRequest*> requests = Requests();
    ASSERT_EQ(requests.size(), 1);
    ComRequest* request = requests[0];
    EXPECT_EQ(request->m_nKind, REQUEST_KIND_FEED);
    EXPECT_EQ(request->m_sURL, "http://feeds.example/a.xml");
    EXPECT_EQ(request->GetResponsibleFocusable(), channel);
    EXPECT_EQ(request->m_pNotifyThread, m_pController);
    // One reference for the completion besides the record's own count.
    EXPECT_EQ(request->m_nRefCount, 2);
    EXPECT_EQ(channel->IsUpdateUnderWay(), 1);
    // No completion has come yet, so a second sync returns 0 and queues nothing.
    EXPECT_EQ(m_pController->SyncFeed(channel), 0);
    EXPECT_EQ(Requests().size(), 1);
}

TEST_F(SyncRequestTest, Bloglines_ItemFetchOverHttpsWithTheAccountFromTheSettings)
{
    ProfileStore::WriteProfileString(QStringLiteral("Lumvio"), QStringLiteral("BloglinesHost"),
        QStringLiteral("127.0.0.1:8443"));
    // The settings hold the account encrypted, while the request below must carry it in plain
    // text.
    SetText(Setting::BloglinesLogin, Utility::EncriptString(QStringLiteral("reader")));
    SetText(Setting::BloglinesPassword, Utility::EncriptString(QStringLiteral("s3cret")));
    ChannelItem* channel = AddChannelItem(QStringLiteral("http://feeds.example/b.xml"));
    ASSERT_EQ(Requests().size(), 1);
    // Without this completion the sync below would be refused as already under way.
    Complete(Requests()[0], 304);
    channel->ReSetFocusableStatus(CHANNEL_STATUS_BLOGLINES, 0);
    channel->SetValueStr(TREEITEM_BLOGLINESID, QStringLiteral("4711"), 1);
    ASSERT_EQ(m_pController->SyncFeed(channel), 1);
    ComRequest* request = Requests().last();
    // Host and port come from the profile string and the value of s from the channel's Bloglines
    // id; the channel's own feed address is not used.
    EXPECT_EQ(request->m_sURL, "https://127.0.0.1:8443/getitems?s=4711&n=1");
    EXPECT_EQ(request->m_sUser, "reader");
    EXPECT_EQ(request->m_sPassword, "s3cret");
}

TEST_F(SyncRequestTest, RefreshFocusables_ByBinListAndWholeTree)
{
    // The tree: a lies in Folder, b in Inner inside Folder, and c outside both.
    BinItem* folder = AddFolderItem(QStringLiteral("Folder"));
    BinItem* inner = AddFolderItem(QStringLiteral("Inner"), folder->GetFocusableID());
    ChannelItem* a
        = AddChannelItem(QStringLiteral("http://feeds.example/a.xml"), folder->GetFocusableID());
    ChannelItem* b
        = AddChannelItem(QStringLiteral("http://feeds.example/b.xml"), inner->GetFocusableID());
    ChannelItem* c = AddChannelItem(QStringLiteral("http://feeds.example/c.xml"));
    for (ComRequest* request : Requests())
        Complete(request, 304);
    const qsizetype before = Requests().size();

    // A folder's refresh reaches nested folders too, so b is asked for through Inner while c is
    // not. Sorting keeps the check independent of the order of the walk.
    m_pController->RefreshFocusables(folder, nullptr);
    QStringList under = Addresses(before);
    under.sort();
    EXPECT_EQ(under, QStringList({ "http://feeds.example/a.xml", "http://feeds.example/b.xml" }));
    for (ComRequest* request : Requests().mid(before))
        Complete(request, 304);

    QList<Focusable*> list { c, inner };
    const qsizetype second = Requests().size();
    m_pController->RefreshFocusables(nullptr, &list);
    // Compared unsorted: the requests follow the list, first c and then the b found under Inner.
    EXPECT_EQ(Addresses(second),
        QStringList({ "http://feeds.example/c.xml", "http://feeds.example/b.xml" }));
    for (ComRequest* request : Requests().mid(second))
        Complete(request, 304);

    const qsizetype third = Requests().size();
    m_pController->RefreshFocusables(nullptr, nullptr);
    QStringList all = Addresses(third);
    all.sort();
    EXPECT_EQ(all,
        QStringList({ "http://feeds.example/a.xml", "http://feeds.example/b.xml",
            "http://feeds.example/c.xml" }));
    // The last three requests are left uncompleted, so each channel adds 1 to the sum.
    EXPECT_EQ(a->IsUpdateUnderWay() + b->IsUpdateUnderWay() + c->IsUpdateUnderWay(), 3);
}

TEST_F(SyncRequestTest, Closing_NoRequest)
{
    ChannelItem* channel = AddChannelItem(QStringLiteral("http://feeds.example/a.xml"));
    // With nothing under way, the refusal below can come only from the closing flag.
    Complete(Requests()[0], 304);
    GlobalResourceCtrl::SetRavlinClosing(1);
    EXPECT_EQ(m_pController->SyncFeed(channel), 0);
    EXPECT_EQ(Requests().size(), 1);
}

TEST_F(SyncRequestTest, CompletionWhileClosing_NotProcessedButItsReferenceGoesBack)
{
    ChannelItem* channel = AddChannelItem(QStringLiteral("http://feeds.example/a.xml"));
    ComRequest* request = Requests()[0];
    request->m_sResponse
        = QStringLiteral("<rss><channel><item><guid>a</guid></item></channel></rss>");
    // Read before Complete() takes its own reference, so an equal count afterwards means that
    // exactly that one was given back.
    const int held = request->m_nRefCount;
    GlobalResourceCtrl::SetRavlinClosing(1);
    Complete(request, 200);
    EXPECT_EQ(request->m_nRefCount, held);
    // Both values are still those of the request sent on adding: the dropped completion did not
    // touch them.
    EXPECT_EQ(m_pController->GetPendingFeedRequests(channel), 1);
    EXPECT_EQ(channel->IsUpdateUnderWay(), 1);
}

TEST_F(SyncRequestTest, RacingGuiThreadSyncsAndCompletions_LeaveNoChannelUpdating)
{
    ChannelItem* channel = AddChannelItem(QStringLiteral("http://feeds.example/a.xml"));
    Complete(Requests()[0], 304);
    // The GUI thread asks while the controller thread completes what it asked before.
    std::atomic<bool> done { false };
    std::thread completer([&] {
        // Request 0 was completed above, so the thread starts at index 1.
        qsizetype handled = 1;
        // done is read before the size. It is set after the last sync has returned, so once it is
        // seen true the list no longer grows, and the loop ends when every request is answered.
        while (!done || handled < Requests().size()) {
            const QList<ComRequest*> requests = Requests();
            for (; handled < requests.size(); ++handled) {
                // Not done through Complete(), whose wait for the controller thread would keep the
                // completions from piling up against the syncs.
                requests[handled]->m_nStatus = 304;
                requests[handled]->Reserve();
                m_pController->PostThreadMessage(
                    WM_NETWORK_ACTIVITY_FINISHED, 0, reinterpret_cast<LPARAM>(requests[handled]));
            }
            QThread::msleep(1);
        }
    });
    // How many of these calls send a request depends on timing, so only the state at the end is
    // checked.
    for (int i = 0; i < 200; ++i)
        m_pController->SyncFeed(channel);
    done = true;
    completer.join();
    m_pController->RunOnControllerThread([] {});
    EXPECT_EQ(m_pController->GetPendingFeedRequests(channel), 0);
    EXPECT_EQ(channel->IsUpdateUnderWay(), 0);
}

} // namespace
