// The web page link checker with the real download controller and subscriptions
// controller: posts of a channel fetched from a scripted server on 127.0.0.1 have their
// pages checked for media links.
#include "feedrefresh/FeedRefreshSupport.h"

#include "controller/ControllerConstants.h"
#include "items/PodcastItem.h"
#include "posts/WebPageLinkSucker.h"

#include <QHash>

namespace {

using Response = ScriptedHttpServer::Response;

// One post of the served feed: its page and, when it has one, its enclosure.
struct PagePost {
    QString m_sGUID;
    QString m_sLink;
    QString m_sEnclosure = {};
};

Response Html(const QByteArray& body)
{
    Response response(200);
    response.Header("Content-Type", "text/html; charset=utf-8");
    response.m_aBody = body;
    return response;
}

Response Silent()
{
    Response response;
    response.m_bNoAnswer = true;
    return response;
}

// A panel on a post store that runs a function on every update it is told of.
class UpdateWatcher : public IIPanel {
public:
    explicit UpdateWatcher(std::function<void(Focusable*)> onUpdate)
        : m_fnOnUpdate(std::move(onUpdate))
    {
    }
    LRESULT OnSendPanelMessage(unsigned message, WPARAM, LPARAM lParam) override
    {
        const auto* note = reinterpret_cast<PANELVIEWMESSAGE*>(lParam);
        if (message == PVNM_ITEM_UPDATED && note)
            m_fnOnUpdate(note->m_pFocusable);
        if (message == PVNM_CONTROLLER_CLOSING && note)
            GlobalResourceCtrl::DeRegisterPanel(this, note->m_nResourceCtrlID);
        return 0;
    }
    QPointer<QObject> GetCWnd() override { return &m_window; }

private:
    std::function<void(Focusable*)> m_fnOnUpdate;
    QObject m_window;
};

} // namespace

class LinkSuckerTest : public FeedRefreshTest {
protected:
    void SetUp() override
    {
        FeedRefreshTest::SetUp();
        WebPageLinkSucker::SetPageTimeout(500);
        Answer([this](const Request& request) {
            QMutexLocker locker(&m_pagesLock);
            return m_mPages.value(QString::fromUtf8(request.Path()), Response(404));
        });
        m_pSucker = std::make_unique<WebPageLinkSucker>();
        ASSERT_EQ(m_pSucker->Create(nullptr), 1);
    }

    void TearDown() override
    {
        m_pSucker.reset();
        for (Focusable* post : std::as_const(m_aHeld))
            post->Release(nullptr);
        WebPageLinkSucker::SetPageTimeout(LINKSUCKER_PAGE_TIMEOUT_MS);
        FeedRefreshTest::TearDown();
    }

    void Page(const QString& path, const Response& response)
    {
        QMutexLocker locker(&m_pagesLock);
        m_mPages.insert(path, response);
    }

    // A channel on "/feed.xml" serving these posts, refreshed once; the test holds each
    // stored post (Post) until it ends.
    ChannelItem* AddChannelWithPosts(const QList<PagePost>& posts, int options = 0)
    {
        ServeFeed(posts);
        ChannelItem* channel = AddChannel();
        if (options)
            channel->SetValueInt(TREEITEM_OPTIONS, options, 1);
        EXPECT_EQ(HoldPosts(channel), posts.size());
        return channel;
    }
    // "/feed.xml" serves these posts from now on.
    void ServeFeed(const QList<PagePost>& posts)
    {
        QByteArray feed = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Show"
                          "</title><link>http://example.org/</link>";
        for (const PagePost& post : posts) {
            feed += "<item><guid>" + post.m_sGUID.toUtf8() + "</guid><title>Title of "
                + post.m_sGUID.toUtf8() + "</title><link>" + post.m_sLink.toHtmlEscaped().toUtf8()
                + "</link><description>Notes of " + post.m_sGUID.toUtf8()
                + ", long enough to tell apart</description>"
                  "<pubDate>Mon, 02 Jan 2006 10:00:00 GMT</pubDate>";
            if (!post.m_sEnclosure.isEmpty())
                feed += "<enclosure url=\"" + post.m_sEnclosure.toUtf8()
                    + "\" length=\"1000\" type=\"audio/mpeg\"/>";
            feed += "</item>";
        }
        feed += "</channel></rss>";
        Response response(200);
        response.Header("Content-Type", "application/rss+xml");
        response.m_aBody = feed;
        Page(QStringLiteral("/feed.xml"), response);
    }
    // Holds the stored posts of the channel not held yet; answers how many it holds.
    qsizetype HoldPosts(ChannelItem* channel)
    {
        QList<Focusable*> records;
        channel->GetPostCtrl(0)->GetFocusables_wFilter(&records, nullptr);
        for (Focusable* record : std::as_const(records)) {
            if (m_aHeld.contains(record)) {
                record->Release(nullptr);
                continue;
            }
            m_mPosts.insert(record->GetFieldString(PODCAST_POSTGUID, 0), record);
            m_aHeld.append(record);
        }
        return records.size();
    }
    // The post on "/slow.html", whose page never answers, is in work and the named post,
    // whose page has that text, waits behind it.
    void QueueBehindASilentPage(const QString& guid, const QByteArray& page)
    {
        const QString path = "/" + guid + ".html";
        Page("/slow.html", Silent());
        Page(path, Html(page));
        AddChannelWithPosts(
            { { "slow", m_server.Url("/slow.html") }, { guid, m_server.Url(path) } });
        m_pSucker->CheckWebPage(Post("slow"));
        m_pSucker->CheckWebPage(Post(guid));
    }
    Focusable* Post(const QString& guid) const { return m_mPosts.value(guid); }
    QString Enclosure(const QString& guid) const
    {
        return Post(guid)->GetFieldString(PODCAST_ENCLOSURE, 0);
    }
    bool Marked(const QString& guid) const
    {
        return Post(guid)->GetFocusableStatus() & EPISODE_STATUS_WEB_PAGE;
    }
    bool WaitIdle()
    {
        return PumpUntil([this] { return !m_pSucker->IsBusy() && !m_pSucker->GetQueueLength(); });
    }
    int Asked(const QString& path) const
    {
        int count = 0;
        for (const Request& request : m_server.Requests())
            count += request.Path() == path.toUtf8();
        return count;
    }
    int Statistic() { return m_pController->GetIntStatistic(STATCODE_WEB_PAGE_CHECKS); }

    std::unique_ptr<WebPageLinkSucker> m_pSucker;
    QMutex m_pagesLock;
    QHash<QString, Response> m_mPages;
    QHash<QString, Focusable*> m_mPosts;
    QList<Focusable*> m_aHeld;
};

TEST_F(LinkSuckerTest, RelativeHref_BecomesTheEnclosureAndTheChannelRulesRun)
{
    Page("/pages/one.html", Html("<html><body><a href=\"media/one.mp3\">Listen</a></body></html>"));
    AddChannelWithPosts({ { "one", m_server.Url("/pages/one.html") } }, OPTION_DOWNLOAD_ALL);
    ASSERT_TRUE(Actions(CMD_SUBS_DOWNLOAD).isEmpty());

    m_pSucker->CheckWebPage(Post("one"));
    EXPECT_TRUE(Marked("one"));
    EXPECT_EQ(Statistic(), 1);
    ASSERT_TRUE(WaitIdle());

    EXPECT_EQ(Enclosure("one"), m_server.Url("/pages/media/one.mp3"));
    EXPECT_FALSE(Marked("one"));
    const QList<CommandRecorder::Command> downloads = Actions(CMD_SUBS_DOWNLOAD);
    ASSERT_EQ(downloads.size(), 1);
    EXPECT_EQ(downloads[0].m_aSelection, QList<Focusable*> { Post("one") });
    EXPECT_EQ(Statistic(), 1);
    m_pSucker.reset();
    EXPECT_EQ(Statistic(), 0);
}

// The found link is what the episode is from now on: its type follows the new address,
// and a later feed item naming the file by its raw enclosure text is the same post.
TEST_F(LinkSuckerTest, FoundLink_SetsTheEpisodeTypeAndTheStoresMapByEnclosure)
{
    Page("/pages/three.html", Html("<a href=\"three.mp3\">Listen</a>"));
    ChannelItem* channel = AddChannelWithPosts({ { "three", m_server.Url("/pages/three.html") } });
    auto* episode = dynamic_cast<PodcastItem*>(Post("three"));
    ASSERT_NE(episode, nullptr);
    EXPECT_EQ(episode->GetEpisodeType(), EPISODE_TYPE_NONE);

    m_pSucker->CheckWebPage(episode);
    ASSERT_TRUE(WaitIdle());
    const QString found = m_server.Url("/pages/three.mp3");
    ASSERT_EQ(Enclosure("three"), found);
    EXPECT_EQ(episode->GetEpisodeType(), EPISODE_TYPE_AUDIO);
    Focusable again(RELATION_RSSPOST, nullptr);
    again.SetGUID(found + QStringLiteral("|1000|audio/mpeg"));
    again.SetValueStr(POST_ENCLOSURE, again.GetGUID(), 1);
    EXPECT_EQ(channel->GetPostCtrl(0)->CheckForDuplicate(&again), 1);
}

// A page moved by a redirect has its relative links read against where it now is.
TEST_F(LinkSuckerTest, RedirectedPage_RelativeLinkPointsIntoTheNewPlace)
{
    Response moved(301);
    moved.Header("Location", m_server.Url("/new/place/page.html").toUtf8());
    Page("/old/page.html", moved);
    Page("/new/place/page.html", Html("<a href=\"show.mp3\">Listen</a>"));
    AddChannelWithPosts({ { "moved", m_server.Url("/old/page.html") } });

    m_pSucker->CheckWebPage(Post("moved"));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Enclosure("moved"), m_server.Url("/new/place/show.mp3"));
}

// A channel that checks its new text posts for media: each new post without enclosure
// has its page read once, and a link found there is downloaded under the channel's rules.
TEST_F(LinkSuckerTest, ChannelCheckingNewPosts_FindsTheLinkOnce_APageWithoutOneChangesNothing)
{
    Page("/media.html", Html("<a href=\"/media.mp3\">Listen</a>"));
    Page("/plain.html", Html("<p>Only words here.</p>"));
    ChannelItem* channel = AddChannelWithPosts({}, OPTION_CHECK_REMOTE_MEDIA | OPTION_DOWNLOAD_ALL);
    ServeFeed({ { "media", m_server.Url("/media.html") }, { "plain", m_server.Url("/plain.html") },
        { "own", m_server.Url("/own.html"), m_server.Url("/own.mp3") } });
    Refresh(channel);
    ASSERT_EQ(HoldPosts(channel), 3);

    ASSERT_TRUE(
        PumpUntil([this] { return Asked("/plain.html") == 1 && !Enclosure("media").isEmpty(); }));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Enclosure("media"), m_server.Url("/media.mp3"));
    EXPECT_TRUE(Enclosure("plain").isEmpty());
    EXPECT_FALSE(Marked("plain"));
    EXPECT_EQ(Asked("/own.html"), 0);
    bool downloaded = false;
    for (const CommandRecorder::Command& command : Actions(CMD_SUBS_DOWNLOAD))
        downloaded |= command.m_aSelection.contains(Post("media"));
    EXPECT_TRUE(downloaded);

    // Nothing new in the next refresh: no page is read again.
    Refresh(channel);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Asked("/media.html"), 1);
    EXPECT_EQ(Asked("/plain.html"), 1);
}

// The frame's own link is read against the frame's address; an object's quoted value
// is a link too.
TEST_F(LinkSuckerTest, LinkOnlyInAnIframe_IsFoundInTheFrame)
{
    Page("/pages/two.html",
        Html("<p>No media here</p><iframe src=\"frames/player.html\"></iframe>"));
    Page("/pages/frames/player.html",
        Html("<object><param name=\"src\" value=\"Audio/Two.MP3\"></object>"));
    AddChannelWithPosts({ { "two", m_server.Url("/pages/two.html") } });

    m_pSucker->CheckWebPage(Post("two"));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Enclosure("two"), m_server.Url("/pages/frames/Audio/Two.MP3"));
    EXPECT_FALSE(Marked("two"));
}

TEST_F(LinkSuckerTest, Frames_TwoDeepAtMost)
{
    Page("/d0.html", Html("<iframe src=\"/d1.html\"></iframe>"));
    Page("/d1.html", Html("<iframe src=\"/d2.html\"></iframe>"));
    Page("/d2.html", Html("<iframe src=\"/d3.html\"></iframe>"));
    Page("/d3.html", Html("<a href=\"/deep.mp3\">deep</a>"));
    AddChannelWithPosts({ { "deep", m_server.Url("/d0.html") } });

    m_pSucker->CheckWebPage(Post("deep"));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Asked("/d2.html"), 1);
    EXPECT_EQ(Asked("/d3.html"), 0);
    EXPECT_TRUE(Enclosure("deep").isEmpty());
    EXPECT_FALSE(Marked("deep"));
}

// A page that is missing, one that never answers, one on a port nobody serves and a
// link of another scheme each end their post's check; the queue reaches the last post.
TEST_F(LinkSuckerTest, Queue_GoesOnPastEveryFailure)
{
    Page("/missing.html", Response(404));
    Page("/silent.html", Silent());
    Page("/good.html", Html("Get it: http://127.0.0.1/good.ogg"));
    AddChannelWithPosts(
        { { "missing", m_server.Url("/missing.html") }, { "silent", m_server.Url("/silent.html") },
            { "refused", QStringLiteral("http://127.0.0.1:1/refused.html") },
            { "ftp", QStringLiteral("ftp://127.0.0.1/page.html") },
            { "good", m_server.Url("/good.html") } });

    for (const char* guid : { "missing", "silent", "refused", "ftp", "good" })
        m_pSucker->CheckWebPage(Post(guid));
    EXPECT_EQ(Statistic(), 5);
    ASSERT_TRUE(WaitIdle());

    EXPECT_EQ(Enclosure("good"), "http://127.0.0.1/good.ogg");
    for (const char* guid : { "missing", "silent", "refused", "ftp", "good" }) {
        SCOPED_TRACE(guid);
        EXPECT_FALSE(Marked(guid));
        if (QLatin1String(guid) != QLatin1String("good")) {
            EXPECT_TRUE(Enclosure(guid).isEmpty());
        }
    }
    EXPECT_EQ(Asked("/missing.html"), 1);
    EXPECT_EQ(Asked("/silent.html"), 1);
    EXPECT_EQ(Statistic(), 1);
}

// A fetch that the download controller cancels ends its post's check like a failure.
TEST_F(LinkSuckerTest, FetchCancelledByTheEngine_TheQueueGoesOn)
{
    WebPageLinkSucker::SetPageTimeout(LINKSUCKER_PAGE_TIMEOUT_MS);
    Page("/silent.html", Silent());
    Page("/next.html", Html("<a href=\"next.wma\">next</a>"));
    AddChannelWithPosts(
        { { "silent", m_server.Url("/silent.html") }, { "next", m_server.Url("/next.html") } });

    m_pSucker->CheckWebPage(Post("silent"));
    m_pSucker->CheckWebPage(Post("next"));
    ASSERT_TRUE(PumpUntil([this] { return Asked("/silent.html") == 1; }));
    PANELVIEWMESSAGE cancel;
    cancel.m_nCommand = CMD_COM_CANCEL;
    cancel.m_sFirstText = m_server.Url("/silent.html");
    GlobalResourceCtrl::InterpretGUICommand(&cancel, nullptr);
    ASSERT_TRUE(WaitIdle());
    EXPECT_FALSE(Marked("silent"));
    EXPECT_EQ(Enclosure("next"), m_server.Url("/next.wma"));
}

TEST_F(LinkSuckerTest, PostWithAnEnclosure_KeepsIt)
{
    Page("/kept.html", Html("<a href=\"/other.mp3\">other</a>"));
    AddChannelWithPosts({ { "kept", m_server.Url("/kept.html"), "http://127.0.0.1/own.mp3" } },
        OPTION_DOWNLOAD_ALL);
    const qsizetype downloadsBefore = Actions(CMD_SUBS_DOWNLOAD).size();

    m_pSucker->CheckWebPage(Post("kept"));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Enclosure("kept"), "http://127.0.0.1/own.mp3");
    EXPECT_FALSE(Marked("kept"));
    EXPECT_EQ(Actions(CMD_SUBS_DOWNLOAD).size(), downloadsBefore);
}

TEST_F(LinkSuckerTest, PostQueuedTwice_IsCheckedOnce)
{
    QueueBehindASilentPage("twice", "<a href=\"/twice.mp3\">t</a>");
    m_pSucker->CheckWebPage(Post("twice"));
    m_pSucker->CheckWebPage(Post("slow"));
    EXPECT_EQ(m_pSucker->GetQueueLength(), 1);
    EXPECT_EQ(Statistic(), 2);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Asked("/twice.html"), 1);
    EXPECT_EQ(Enclosure("twice"), m_server.Url("/twice.mp3"));
}

// The queue holds its posts: one deleted from its store while it waits is skipped, and
// reading it then is safe even once nobody else holds it.
TEST_F(LinkSuckerTest, PostDeletedWhileQueued_IsSkipped)
{
    QueueBehindASilentPage("gone", "<a href=\"/gone.mp3\">g</a>");
    Focusable* gone = Post("gone");
    PostCtrl::DeleteFocusables(gone, nullptr, 0, 0);
    ASSERT_TRUE(gone->IsFocusableDeleted());
    m_aHeld.removeAll(gone);
    m_mPosts.remove(QStringLiteral("gone"));
    gone->Release(nullptr);

    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Asked("/gone.html"), 0);
}

// A handler of the final broadcast deletes the checker while posts still wait.
TEST_F(LinkSuckerTest, CheckerDeletedByAHandler_LetsItsPostsGo)
{
    Page("/first.html", Html("<a href=\"/first.mp3\">f</a>"));
    Page("/slow.html", Silent());
    ChannelItem* channel = AddChannelWithPosts({ { "first", m_server.Url("/first.html") },
        { "slow", m_server.Url("/slow.html") }, { "waiting", m_server.Url("/slow.html") } });
    PostCtrl* store = channel->GetPostCtrl(0);
    Focusable* first = Post("first");
    UpdateWatcher watcher([&](Focusable* record) {
        if (record == first && !(record->GetFocusableStatus() & EPISODE_STATUS_WEB_PAGE))
            m_pSucker.reset();
    });
    GlobalResourceCtrl::RegisterPanel(&watcher, store->GetResourceControllerID(), 0);

    m_pSucker->CheckWebPage(first);
    m_pSucker->CheckWebPage(Post("slow"));
    m_pSucker->CheckWebPage(Post("waiting"));
    EXPECT_TRUE(PumpUntil([this] { return !m_pSucker; }));
    GlobalResourceCtrl::DeRegisterPanel(&watcher, store->GetResourceControllerID());
    EXPECT_EQ(Enclosure("first"), m_server.Url("/first.mp3"));
    EXPECT_EQ(Statistic(), 0);
    EXPECT_EQ(Asked("/slow.html"), 0);
}
