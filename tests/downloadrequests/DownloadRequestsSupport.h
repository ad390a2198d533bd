#pragma once

#include "common/ServedControllerTest.h"
#include "controller/ControllerCommands.h"
#include "controller/ControllerTestSupport.h"
#include "database/GlobalRelationsCtrl.h"
#include "download/CommunicationCtrl.h"
#include "framework/ActivityCtrl.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "items/PodcastItem.h"
#include "posts/PostCtrl.h"

#include <QDir>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

// The subscriptions controller with the real download controller, HTTP workers and
// activity list, in a temporary LUMVIO_HOME. One channel on the scripted server's
// "/feed.xml" holds the episodes the feed lists; their enclosures point at the server
// too. Media answers stall until the test ends unless a test serves them.
class DownloadRequestsTest : public ServedControllerTest<ControllerTest> {
protected:
    using Request = ScriptedHttpServer::Request;
    using Response = ScriptedHttpServer::Response;

    struct Item {
        QString m_sGUID;
        QString m_sTitle;
        // A path on the server, escapes as the feed writes them.
        QString m_sEnclosure;
    };

    void SetUp() override
    {
        ControllerTest::SetUp();
        for (int setting : { Setting::AutoStartNewDownload, Setting::AutoAddIntoDownloadList,
                 Setting::AutoAddIntoPlaylist, Setting::AddIntoPlaylistAtDownloadFinish,
                 Setting::AutoReplaceFileNameWithPostTitle,
                 Setting::DownloadLatestEpisodeOnlyAtDetection,
                 Setting::AddLatestEpisodeToDownloadListAtDetection,
                 Setting::AddLatestEpisodeToPlaylistAtDetection, Setting::AutoSynchAtStartup })
            SetBool(setting, 0);
        StartServing([release = m_pRelease, feeds = m_pFeeds](const Request& request) {
            if (request.Path().endsWith(".xml")) {
                Response response(200);
                response.Header("Content-Type", "application/rss+xml");
                QMutexLocker locker(&feeds->m_lock);
                response.m_aBody = feeds->m_mFeeds.value(request.Path());
                return response;
            }
            // A body of which the first block comes at once and the rest only when the
            // test ends.
            Response response;
            response.m_nBodyLength = 1 << 20;
            response.m_fBodySource = [release](qint64 offset, char* out, qint64 count) {
                while (offset > 0 && !release->load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                std::fill(out, out + count, 'x');
            };
            return response;
        });
        BeforeStart();
        StartController();
    }
    // Settings the tree reads at start go here.
    virtual void BeforeStart() { }

    void TearDown() override
    {
        // Downloads still running end, and their completions are handled, before the
        // controllers go.
        m_pRelease->store(true);
        StopServing();
        ControllerTest::TearDown();
    }

    // A channel with the items on the feed of that path, fetched once.
    ChannelItem* AddChannel(const QList<Item>& items, int options = 0,
        const QString& path = QStringLiteral("/feed.xml"),
        const QString& title = QStringLiteral("Show"))
    {
        QByteArray feed = "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>"
            + title.toUtf8() + "</title>";
        for (const Item& item : items)
            feed += QStringLiteral("<item><guid>%1</guid><title>%2</title><enclosure url=\"%3\" "
                                   "length=\"1000\" type=\"audio/mpeg\"/></item>")
                        .arg(item.m_sGUID, item.m_sTitle, m_server.Url(item.m_sEnclosure))
                        .toUtf8();
        {
            QMutexLocker locker(&m_pFeeds->m_lock);
            m_pFeeds->m_mFeeds.insert(path.toUtf8(), feed + "</channel></rss>");
        }
        auto* channel = new ChannelItem(nullptr, RELATION_TREEITEM);
        channel->SetChannelFeedAddress(m_server.Url(path));
        channel->SetParentFocusableID(-1);
        EXPECT_EQ(m_pController->AddTreeItem(channel), 1);
        // A new item takes its options from the settings: the test's come after.
        if (options)
            channel->SetValueInt(TREEITEM_OPTIONS, options, 1);
        EXPECT_TRUE(PumpUntil([&] { return m_pController->GetPendingFeedRequests(channel) == 0; }));
        m_pController->RunOnControllerThread([] {});
        m_pChannel = channel;
        return channel;
    }

    // The channel's episode of that feed GUID (the store keeps it alive); the last
    // channel added when none is given.
    PodcastItem* Episode(const QString& guid, ChannelItem* channel = nullptr)
    {
        channel = channel ? channel : m_pChannel;
        PostCtrl* store = channel ? channel->GetPostCtrl(0) : nullptr;
        Focusable* record = store ? store->PostExist(guid) : nullptr;
        return dynamic_cast<PodcastItem*>(record);
    }

    QString Saved(Focusable* episode) { return episode->GetFieldString(PODCAST_SAVEDFILE, 0); }
    int Status(Focusable* episode) { return episode->GetFocusableStatus(); }

    QList<QByteArray> MediaTargets() const
    {
        QList<QByteArray> targets;
        for (const Request& request : m_server.Requests()) {
            if (request.Path() != "/feed.xml")
                targets.append(request.m_aTarget);
        }
        return targets;
    }
    QString IncompleteFolder() const { return MainResourcesCtrl::GetIncompleteFolder(); }

    std::shared_ptr<std::atomic<bool>> m_pRelease = std::make_shared<std::atomic<bool>>(false);
    struct Feeds {
        QMutex m_lock;
        QHash<QByteArray, QByteArray> m_mFeeds;
    };
    std::shared_ptr<Feeds> m_pFeeds = std::make_shared<Feeds>();
    ChannelItem* m_pChannel = nullptr;
};
