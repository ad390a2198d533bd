#pragma once

#include "common/ScriptedHttpServer.h"
#include "controller/ControllerCommands.h"
#include "controller/ControllerTestSupport.h"
#include "controller/MainResourcesCtrl.h"
#include "database/RelationIds.h"
#include "download/ComRequest.h"
#include "download/CommunicationCtrl.h"
#include "download/DownloadConstants.h"
#include "items/BinItem.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "posts/PostCtrl.h"

#include <QMutex>
#include <QStringList>

// One item of a served feed; empty parts are left out of the document.
struct FeedItem {
    QString m_sGUID;
    QString m_sTitle;
    QString m_sDescription;
    QString m_sLink;
    QString m_sEnclosure;
    QString m_sLength = QStringLiteral("1000");
    QString m_sDate;
};

// The subscriptions controller with the real download controller and HTTP workers,
// fetching feeds from a scripted server on 127.0.0.1 whose answers the test changes
// between refreshes. The new-episode commands go to a recorder.
class FeedRefreshTest : public ControllerTest {
protected:
    using Request = ScriptedHttpServer::Request;
    using Response = ScriptedHttpServer::Response;

    void SetUp() override
    {
        ControllerTest::SetUp();
        m_server.SetHandler([this](const Request& request) {
            QMutexLocker locker(&m_answerLock);
            return m_fnAnswer ? m_fnAnswer(request) : Response(404);
        });
        ASSERT_TRUE(m_server.Start());
        GlobalResourceCtrl::DeRegisterResourceCtrl(m_pDownloads);
        m_pActions = new CommandRecorder(
            RCID_PLAYLIST, { CMD_PLAYLIST_ADD, CMD_PLAYLIST_EXTRACT_DURATIONS });
        GlobalResourceCtrl::RegisterResourceCtrl(m_pActions);
        // Asked before the subscriptions controller, which would carry the downloads out.
        m_pEpisodeActions = new CommandRecorder(
            RCID_SEARCH, { CMD_SUBS_DOWNLOAD, CMD_SUBS_ADD_TO_DOWNLOAD_LIST });
        GlobalResourceCtrl::RegisterResourceCtrl(m_pEpisodeActions);
        // New channels start without actions; tests set the options they need.
        SetBool(Setting::AutoStartNewDownload, 0);
        SetBool(Setting::AutoAddIntoDownloadList, 0);
        SetBool(Setting::AutoAddIntoPlaylist, 0);
        SetBool(Setting::AddIntoPlaylistAtDownloadFinish, 0);
        SetBool(Setting::AutoReplaceFileNameWithPostTitle, 0);
        SetBool(Setting::DownloadLatestEpisodeOnlyAtDetection, 0);
        SetBool(Setting::AddLatestEpisodeToDownloadListAtDetection, 0);
        SetBool(Setting::AddLatestEpisodeToPlaylistAtDetection, 0);
        SetBool(Setting::AutoSynchAtStartup, 0);
        // The Trash Bin is made at start when it is switched on; tests switch it off
        // where they need it so.
        SetBool(Setting::TrashBinActivity, 1);
        CommunicationCtrl::Start();
        ASSERT_NE(CommunicationCtrl::GetInstance(), nullptr);
        StartController();
    }

    void TearDown() override
    {
        StopController();
        if (CommunicationCtrl* downloads = CommunicationCtrl::GetInstance()) {
            QPointer<QThread> thread = downloads->GetQThread();
            downloads->CloseResourceCtrl();
            EXPECT_TRUE(PumpUntil([&thread] { return thread.isNull(); }));
        }
        for (CommandRecorder* recorder : { m_pActions, m_pEpisodeActions }) {
            GlobalResourceCtrl::DeRegisterResourceCtrl(recorder);
            recorder->Release();
        }
        m_server.Stop();
        ControllerTest::TearDown();
    }

    void Answer(std::function<Response(const Request&)> answer)
    {
        QMutexLocker locker(&m_answerLock);
        m_fnAnswer = std::move(answer);
    }
    void Serve(const QList<FeedItem>& items, const QByteArray& lastModified = {})
    {
        const QByteArray body = Rss(items);
        Answer([body, lastModified](const Request&) {
            Response response(200);
            response.Header("Content-Type", "application/rss+xml");
            if (!lastModified.isEmpty())
                response.Header("Last-Modified", lastModified);
            response.m_aBody = body;
            return response;
        });
    }
    static QByteArray Rss(const QList<FeedItem>& items, const QString& channelTitle = "Show");

    // A channel on the server's "/feed.xml" (or the one given), added and refreshed once.
    ChannelItem* AddChannel(
        const QString& path = QStringLiteral("/feed.xml"), ChannelItem* channel = nullptr)
    {
        if (!channel)
            channel = new ChannelItem(nullptr, RELATION_TREEITEM);
        channel->SetChannelFeedAddress(m_server.Url(path));
        channel->SetParentFocusableID(-1);
        EXPECT_EQ(m_pController->AddTreeItem(channel), 1);
        WaitDone(channel);
        return channel;
    }
    void WaitDone(ChannelItem* channel)
    {
        EXPECT_TRUE(PumpUntil([&] { return m_pController->GetPendingFeedRequests(channel) == 0; }));
        // The completion that took the count off has run once a call on the thread returns;
        // the channel's save it left behind it (a message) has run once a second returns.
        m_pController->RunOnControllerThread([] {});
        m_pController->RunOnControllerThread([] {});
    }
    // The download controller turns a request away while the worker of the last one on
    // that address is still being let go: the refresh is then asked for again.
    void Refresh(ChannelItem* channel)
    {
        for (int attempt = 0; attempt < 50; ++attempt) {
            const qsizetype before = m_server.Requests().size();
            EXPECT_EQ(m_pController->SyncFeed(channel), 1);
            WaitDone(channel);
            if (m_server.Requests().size() > before)
                return;
            QThread::msleep(20);
        }
        ADD_FAILURE() << "the feed was never fetched";
    }

    // Runs the channel's refresh on the controller's thread over an answer made here,
    // with an activity record, and gives the status text the refresh left in it.
    QString RefreshDirectly(ChannelItem* channel, int status, const QByteArray& body,
        const QString& lastModified = QString())
    {
        auto* request = new ComRequest;
        request->m_nKind = REQUEST_KIND_FEED;
        request->m_sURL = channel->GetChannelFeedAddress();
        request->m_nStatus = status;
        request->m_sResponse = QString::fromUtf8(body);
        request->m_sLastModified = lastModified;
        request->SetResponsibleFocusable(channel);
        Focusable* activity = request->CreateRequestActivityItem(0);
        activity->Reserve();
        // The completion's reference, which the refresh gives back.
        request->Reserve();
        m_pController->RunOnControllerThread(
            [channel, request] { channel->ProcessFeedDownload(request); });
        // The channel's record is saved by the message the refresh left behind it.
        m_pController->RunOnControllerThread([] {});
        const QString text = activity->GetFieldString(ACTIVITY_STATUSTEXT, 0);
        activity->Release(nullptr);
        return text;
    }

    // The feed GUIDs of the bin's or channel's stored episodes, in store order.
    QStringList StoredPostGUIDs(BinItem* channel) { return StoredField(channel, PODCAST_POSTGUID); }
    QStringList TrashedPostGUIDs()
    {
        BinItem* trash = MainResourcesCtrl::GetBin_wID(BIN_TRASH);
        return trash ? StoredPostGUIDs(trash) : QStringList();
    }
    QStringList StoredField(BinItem* channel, int field)
    {
        QStringList values;
        PostCtrl* store = channel->GetPostCtrl(0);
        if (!store)
            return values;
        QList<Focusable*> records;
        store->GetFocusables_wFilter(&records, nullptr);
        for (Focusable* record : std::as_const(records)) {
            values.append(record->GetFieldString(field, 0));
            record->Release(nullptr);
        }
        return values;
    }
    QList<CommandRecorder::Command> Actions(int code)
    {
        QList<CommandRecorder::Command> found;
        for (CommandRecorder* recorder : { m_pEpisodeActions, m_pActions })
            found += recorder->Commands(code);
        return found;
    }

    ScriptedHttpServer m_server;
    QMutex m_answerLock;
    std::function<Response(const Request&)> m_fnAnswer;
    CommandRecorder* m_pActions = nullptr;
    CommandRecorder* m_pEpisodeActions = nullptr;
};
