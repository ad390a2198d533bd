/*
 * Sends the rating, link, OPML export and download folder commands through the global dispatcher
 * and checks what they pass on. OfferRecorder takes the place of the dialogs and the playlist and
 * copies each offer to strings, while the tree, the message boxes and a URL handler show the
 * remaining effects. LinkCommandsTest leaves the start of the controller to each test, so settings
 * and stored data can be put in place first. RatingCommandsTest builds on it, adds an HTTP server
 * and stored channels, and compares the exact requests sent to the service.
 */
#include "common/ScriptedCommandDialogs.h"
#include "common/ServedControllerTest.h"
#include "controller/ControllerCommands.h"
#include "controller/ControllerConstants.h"
#include "controller/ControllerTestSupport.h"
#include "controller/LumvioStatistics.h"
#include "database/GlobalRelationsCtrl.h"
#include "download/CommunicationCtrl.h"
#include "feeds/ChannelDescription.h"
#include "feeds/OPML.h"
#include "feeds/OPMLOutline.h"
#include "feeds/RSSContentParser.h"
#include "feeds/Tag.h"
#include "framework/ActivityCtrl.h"
#include "items/BinItem.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "items/PodcastItem.h"
#include "media/SoundCtrlConstants.h"
#include "platform/ProfileStore.h"
#include "posts/PostConstants.h"
#include "posts/PostCtrl.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cctype>

namespace {

// The dialog launcher and the playlist's link player: keeps what each offer held while
// its records lived; the subscription dialog may add its first channel as the user would.
class OfferRecorder : public ResourceController {
public:
    struct Offer {
        int m_nCode = 0;
        int m_nFollowUp = 0;
        QString m_sLink;
        // "caption|feed address" of a channel, "title|enclosure" of an episode.
        QStringList m_aRecords;
    };

    OfferRecorder()
    {
        SetResourceControllerID(RCID_DIALOGS);
        SetLoaded(1);
    }

    int InterpretGUICommand(PANELVIEWMESSAGE* message, int*) override
    {
        static const QList<int> Taken { CMD_DLG_SUBSCRIBE, CMD_DLG_CHOOSE_BIN,
            CMD_PLAYLIST_PLAY_LINK, CMD_DLG_CONFIRM_DELETE_FILES };
        // Answering 0 leaves the command untaken and unrecorded, so the recorder does not get in
        // the way of commands meant for other controllers.
        if (!Taken.contains(message->m_nCommand))
            return 0;
        Offer offer { message->m_nCommand, message->m_nFollowUpCommand, message->m_sFirstText, {} };
        for (Focusable* record : std::as_const(message->m_aSelection)) {
            // The channel test comes first because a channel and an episode keep title and address
            // in different fields. Whatever is not a channel is read through the episode fields.
            if (auto* channel = dynamic_cast<ChannelItem*>(record))
                offer.m_aRecords.append(
                    channel->GetTreeItemCaption() + u'|' + channel->GetChannelFeedAddress());
            else
                offer.m_aRecords.append(record->GetFieldString(PODCAST_TITLE, 0) + u'|'
                    + record->GetFieldString(PODCAST_ENCLOSURE, 0));
        }
        {
            // The lock covers just the append. It is released before AddTreeItem below, so the
            // tree changes without this mutex being held.
            QMutexLocker locker(&m_mutex);
            m_aOffers.append(offer);
        }
        // Done while the message is still being handled, because a channel made only for the offer
        // goes away when the command ends unless the tree has taken it.
        if (message->m_nCommand == CMD_DLG_SUBSCRIBE && m_bAddFirst)
            MainResourcesCtrl::GetInstance()->AddTreeItem(
                dynamic_cast<TreeItem*>(message->m_aSelection.first()));
        return 1;
    }

    // Offers may come from the controller's thread.
    QList<Offer> Offers() const
    {
        // Returns a copy taken under the lock, so the caller can index it while further offers
        // come in.
        QMutexLocker locker(&m_mutex);
        return m_aOffers;
    }

    bool m_bAddFirst = false;

private:
    mutable QMutex m_mutex;
    QList<Offer> m_aOffers;
};

// The statistic of episodes rated.
constexpr int StatisticRated = 4;

// The save dialog as the real one behaves: a name typed without an extension gets the
// default suffix before the dialog asks about replacing the file.
class SaveDialog : public ScriptedCommandDialogs {
public:
    // With the suffix "opml", a path ending in "/feeds" becomes "/feeds.opml". "/feeds.opml.bak"
    // already has the suffix "bak" and stays as it is, and an empty answer, a cancelled dialog,
    // stays empty.
    QString AskSaveFile(
        const QString& filter, const QString& defaultSuffix, const QString& name) override
    {
        const QString chosen = ScriptedCommandDialogs::AskSaveFile(filter, defaultSuffix, name);
        if (chosen.isEmpty() || defaultSuffix.isEmpty() || !QFileInfo(chosen).suffix().isEmpty())
            return chosen;
        return chosen + u'.' + defaultSuffix;
    }
};

// Keeps the QUrl objects instead of strings, so a folder name with a space compares equal however
// it would be written out.
class FolderCatcher : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void Open(const QUrl& url) { m_opened.append(url); }
    QList<QUrl> m_opened;
};

// The subscriptions controller with the dialogs scripted and the maker's service on a
// host of 127.0.0.1; feed updates of new channels go to the download stand-in.
class LinkCommandsTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        MainResourcesCtrl::SetTimerScale(1000);
        SetBool(Setting::AutoSynchAtStartup, 0);
        SetBool(Setting::AutoSubscribe, 0);
        SetBool(Setting::RatedEpsBinEnabled, 1);
        // Links count as the service's own only when they match this host, so the tests build
        // theirs on the same address and port. RatingCommandsTest later overwrites the entry with
        // its server's address.
        ProfileStore::WriteProfileString(QStringLiteral("Lumvio"), QStringLiteral("ProductWebHost"),
            QStringLiteral("http://127.0.0.1:8080"));
        GlobalResourceCtrl::DeRegisterResourceCtrl(m_pDialogs);
        m_pOffers = new OfferRecorder;
        GlobalResourceCtrl::RegisterResourceCtrl(m_pOffers);
    }
    void TearDown() override
    {
        // Taken out of the registry before its release, so the dispatcher holds no pointer to a
        // controller that may be gone.
        GlobalResourceCtrl::DeRegisterResourceCtrl(m_pOffers);
        m_pOffers->Release();
        ControllerTest::TearDown();
    }

    // Goes through the global dispatcher and not straight to the subscriptions controller, so
    // offers made during the command find the recorder the same way. The result tells whether a
    // controller took the command, not whether it had any effect.
    int Run(int code, const QString& text = {}, Focusable* record = nullptr,
        const QList<Focusable*>& selection = {}, int parameter = -1)
    {
        PANELVIEWMESSAGE message;
        message.m_nCommand = code;
        message.m_sFirstText = text;
        message.m_pFocusable = record;
        message.m_aSelection = selection;
        message.m_nParam = parameter;
        return GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
    }
    int Follow(const QString& link) { return Run(CMD_SUBS_FOLLOW_LINK, link); }

    static QStringList Feeds()
    {
        QStringList feeds;
        // The list is fetched with 1 and each channel in it is released after its address is
        // copied.
        for (ChannelItem* channel : MainResourcesCtrl::GetChannelList(1)) {
            feeds.append(channel->GetChannelFeedAddress());
            channel->Release(nullptr);
        }
        feeds.sort();
        return feeds;
    }
    QStringList Warnings() const
    {
        QStringList texts;
        for (const ScriptedMessageBox::Asked& box : m_pBoxes->AskedBoxes())
            texts.append(box.text);
        return texts;
    }

    OfferRecorder* m_pOffers = nullptr;
};

TEST_F(LinkCommandsTest, Answers_TakenAlsoWithoutInputs_NothingDone)
{
    StartController();
    // Not handed to Run: being alive during the command is enough for the export to ask this
    // object, as the count of asks below shows.
    SaveDialog dialogs;
    for (int code :
        std::initializer_list<int> { CMD_SUBS_RATE_1, CMD_SUBS_RATE_5, CMD_SUBS_FOLLOW_LINK,
            CMD_SUBS_SAVE_RECORDS_INTO, CMD_SUBS_EXPORT_OPML, CMD_SUBS_OPEN_DOWNLOAD_FOLDER }) {
        SCOPED_TRACE(code);
        EXPECT_EQ(Run(code), 1);
    }
    // The export's dialog was cancelled.
    EXPECT_EQ(dialogs.SaveFileAsks().size(), 1);
    EXPECT_TRUE(m_pOffers->Offers().isEmpty());
    EXPECT_TRUE(m_pDownloads->Commands().isEmpty());
    EXPECT_TRUE(m_pBoxes->AskedBoxes().isEmpty());
    EXPECT_TRUE(Feeds().isEmpty());
}

TEST_F(LinkCommandsTest, FeedLinks_SubscribedWhenAutoSubscribeIsOn)
{
    StartController();
    SetBool(Setting::AutoSubscribe, 1);
    const struct {
        const char* link;
        const char* added;
    } cases[] = {
        { "pcast://www.example.com/feed", "http://www.example.com/feed" },
        { "podcast://http://a.example/rss", "http://a.example/rss" },
        // A bare host gets the web scheme like a "www" one.
        { "pcast://feeds.example.com/rss", "http://feeds.example.com/rss" },
        { "pcast://https://s.example/rss?x=1", "https://s.example/rss?x=1" },
        // Already subscribed.
        { "podcast://a.example/rss", nullptr },
        { "itpc://c.example/rss", nullptr },
        { "feed://c.example/rss", nullptr },
        { "PCAST://c.example/rss", nullptr },
        { "pcast://javascript:alert(1)", nullptr },
        { "pcast://file:///etc/passwd", nullptr },
        { "pcast://", nullptr },
        // Neither a page of the service nor a feed link.
        { "http://127.0.0.1:8080/other.php?xml=http://d.example/rss", nullptr },
    };
    QStringList expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(Follow(QString::fromLatin1(c.link)), 1);
        if (c.added)
            expected.append(QString::fromLatin1(c.added));
        // Feeds returns its addresses sorted, so expected is kept sorted too. The whole tree is
        // compared after each link, so a refused link that added or removed a feed is noticed at
        // its own row.
        expected.sort();
        EXPECT_EQ(Feeds(), expected);
    }
    // With AutoSubscribe on, the feeds went straight into the tree, and the refused and repeated
    // links were dropped without a question.
    EXPECT_TRUE(m_pOffers->Offers().isEmpty());
    EXPECT_TRUE(m_pBoxes->AskedBoxes().isEmpty());
}

TEST_F(LinkCommandsTest, FeedLink_AutoSubscribeOff_OfferedToTheSubscriptionDialog)
{
    StartController();
    // Declined: the channel made for the offer goes with the command.
    EXPECT_EQ(Follow(QStringLiteral("pcast://feeds.example.com/rss")), 1);
    ASSERT_EQ(m_pOffers->Offers().size(), 1);
    EXPECT_EQ(m_pOffers->Offers()[0].m_nCode, CMD_DLG_SUBSCRIBE);
    // Nothing stands before the bar because a bare feed link carries no title. The channel is
    // offered without a caption and with the address completed to http.
    EXPECT_EQ(m_pOffers->Offers()[0].m_aRecords, QStringList({ "|http://feeds.example.com/rss" }));
    EXPECT_TRUE(Feeds().isEmpty());

    // Taken by the dialog: the tree keeps it after the command let go.
    m_pOffers->m_bAddFirst = true;
    EXPECT_EQ(Follow(QStringLiteral("podcast://www.example.com/feed")), 1);
    EXPECT_EQ(Feeds(), QStringList({ "http://www.example.com/feed" }));
    ChannelItem* added
        = MainResourcesCtrl::DoesPodcastExist(QStringLiteral("http://www.example.com/feed"));
    ASSERT_NE(added, nullptr);
    // A channel that had no caption when offered shows its feed address once it is in the tree.
    EXPECT_EQ(added->GetTreeItemCaption(), "http://www.example.com/feed");
}

TEST_F(LinkCommandsTest, AddPodcastLinks_OfferedUpToTheFirstGap_KnownOnesWarned)
{
    StartController();
    AddChannelItem(QStringLiteral("http://known.example/rss"));
    const QString page = QStringLiteral("http://127.0.0.1:8080/addpodcast.php?");

    EXPECT_EQ(Follow(page
                  + "xml=http%3A%2F%2Fa.example%2Frss&title=A+%26+B&xml1=b.example%2Frss"
                    "&xml3=http%3A%2F%2Fd.example%2Frss"),
        1);
    // A known feed among new ones is offered without an address.
    EXPECT_EQ(
        Follow(page + "xml=http%3A%2F%2Fknown.example%2Frss&title=K&xml1=e.example%2Frss"), 1);
    ASSERT_EQ(m_pOffers->Offers().size(), 2);
    EXPECT_EQ(m_pOffers->Offers()[0].m_nCode, CMD_DLG_SUBSCRIBE);
    EXPECT_EQ(m_pOffers->Offers()[0].m_aRecords,
        QStringList(
            { "A && B|http://a.example/rss", "http://b.example/rss|http://b.example/rss" }));
    // The known feed keeps its place and its title K but loses its address, while the new feed
    // beside it is offered as usual.
    EXPECT_EQ(m_pOffers->Offers()[1].m_aRecords,
        QStringList({ "K|", "http://e.example/rss|http://e.example/rss" }));
    EXPECT_TRUE(m_pBoxes->AskedBoxes().isEmpty());

    // Only known feeds: the warning and nothing else.
    EXPECT_EQ(Follow(page + "xml=http%3A%2F%2Fknown.example%2Frss"), 1);
    EXPECT_EQ(Warnings(),
        QStringList({ "Podcast(s) you want to subscribe already exists inside Lumvio." }));
    // No feed named, or the page on another host: nothing.
    EXPECT_EQ(Follow(page + "title=x"), 1);
    EXPECT_EQ(Follow(QStringLiteral(
                  "http://evil.example/addpodcast.php?xml=http%3A%2F%2Ff.example%2Frss")),
        1);
    // The link without a feed and the one from another host added no offer, and neither did the
    // link that led to the warning.
    EXPECT_EQ(m_pOffers->Offers().size(), 2);

    // With AutoSubscribe one new feed is added at once; two are still offered.
    SetBool(Setting::AutoSubscribe, 1);
    EXPECT_EQ(Follow(page + "xml=http%3A%2F%2Fg.example%2Frss&title=G"), 1);
    EXPECT_EQ(Follow(page + "xml=h.example%2Frss&xml1=i.example%2Frss"), 1);
    // The link with g.example was subscribed at once and made no offer. The one with h.example and
    // i.example made the third, and since the recorder declines, neither feed appears in the tree.
    EXPECT_EQ(m_pOffers->Offers().size(), 3);
    EXPECT_EQ(Feeds(), QStringList({ "http://g.example/rss", "http://known.example/rss" }));
    EXPECT_EQ(MainResourcesCtrl::DoesPodcastExist(QStringLiteral("http://g.example/rss"))
                  ->GetTreeItemCaption(),
        "G");
    // Still the single warning from the known feed above.
    EXPECT_EQ(Warnings().size(), 1);
}

TEST_F(LinkCommandsTest, EpisodeLinks_OfferedToTheBinPickerOrThePlayer)
{
    StartController();
    const QString service = QStringLiteral("http://127.0.0.1:8080");
    const QString play = service + "/play_episode.php?url=http%3A%2F%2Fh%2Fp.mp3";
    const QString add = service + "/add_episode_intoplaylist.php?url=http%3A%2F%2Fh%2Fq.mp3";
    // In the first link url1 decodes to a file address and is left out, but its number still
    // counts, so url2 is read after it. With url3 missing, url4 is not reached, and two episodes
    // remain.
    const QStringList links {
        service
            + "/download_episode.php?url=http%3A%2F%2Fh%2Fa.mp3&title=A%26B&url1=file%3A%2F%2F%"
              "2Fetc"
              "%2Fpasswd&title1=F&url2=http%3A%2F%2Fh%2Fc.mp3&url4=http%3A%2F%2Fh%2Fe.mp3",
        service + "/add_episode_intodownloadlist.php?url=http%3A%2F%2Fh%2Fb.mp3&title=B",
        play,
        add,
        // No episode named, or the pages of another host.
        service + "/download_episode.php?title=x",
        "http://evil.example/download_episode.php?url=http%3A%2F%2Fh%2Fx.mp3",
        "http://evil.example/play_episode.php?url=http%3A%2F%2Fh%2Fx.mp3",
    };
    for (const QString& link : links)
        EXPECT_EQ(Follow(link), 1) << qPrintable(link);

    const QList<OfferRecorder::Offer> offers = m_pOffers->Offers();
    // Seven links give four offers: the one without an address and the two from another host leave
    // nothing behind.
    ASSERT_EQ(offers.size(), 4);
    EXPECT_EQ(offers[0].m_nCode, CMD_DLG_CHOOSE_BIN);
    // Both links open the same picker, and the follow-up is what tells downloading into the chosen
    // bin from just listing there.
    EXPECT_EQ(offers[0].m_nFollowUp, CMD_SUBS_DOWNLOAD_INTO);
    EXPECT_EQ(offers[0].m_aRecords, QStringList({ "A&&B|http://h/a.mp3", "|http://h/c.mp3" }));
    EXPECT_EQ(offers[1].m_nCode, CMD_DLG_CHOOSE_BIN);
    EXPECT_EQ(offers[1].m_nFollowUp, CMD_SUBS_LIST_INTO);
    EXPECT_EQ(offers[1].m_aRecords, QStringList({ "B|http://h/b.mp3" }));
    EXPECT_EQ(offers[2].m_nCode, CMD_PLAYLIST_PLAY_LINK);
    // The playlist gets the whole link still encoded and works out the address by itself; playing
    // and adding use the same command code.
    EXPECT_EQ(offers[2].m_sLink, play);
    EXPECT_EQ(offers[3].m_nCode, CMD_PLAYLIST_PLAY_LINK);
    EXPECT_EQ(offers[3].m_sLink, add);
}

TEST_F(LinkCommandsTest, ServiceLinks_WithoutAServiceHostAreNotFollowed)
{
    // Takes away the host that SetUp wrote, so no link can match the service.
    ProfileStore::DeleteEntry(QStringLiteral("Lumvio"), QStringLiteral("ProductWebHost"));
    StartController();
    // Turned on so that a link followed after all would show up as a subscribed feed.
    SetBool(Setting::AutoSubscribe, 1);
    EXPECT_EQ(Follow(QStringLiteral(
                  "http://127.0.0.1:8080/addpodcast.php?xml=http%3A%2F%2Fa.example%2Frss")),
        1);
    EXPECT_EQ(
        Follow(QStringLiteral("http://127.0.0.1:8080/play_episode.php?url=http%3A%2F%2Fh%2Fp.mp3")),
        1);
    // Looking up posts by id needs the service as well, so nothing may be handed to the downloads
    // either.
    EXPECT_EQ(Run(CMD_SUBS_SAVE_RECORDS_INTO, QStringLiteral("12,13")), 1);
    EXPECT_TRUE(m_pOffers->Offers().isEmpty());
    EXPECT_TRUE(m_pDownloads->Commands().isEmpty());
    EXPECT_TRUE(Feeds().isEmpty());
}

TEST_F(LinkCommandsTest, ExportOPML_DialogAddsTheSuffix_FileReadsBack)
{
    StartController();
    SaveDialog dialogs;
    const QString folder = m_dir.path() + QStringLiteral("/out");
    ASSERT_TRUE(QDir().mkpath(folder));

    // Only the built-in bins: no file.
    dialogs.SetSavePath(folder + QStringLiteral("/empty"));
    EXPECT_EQ(Run(CMD_SUBS_EXPORT_OPML), 1);
    EXPECT_TRUE(QDir(folder).isEmpty());
    // The user is asked for a name even though there turns out to be nothing to export.
    ASSERT_EQ(dialogs.SaveFileAsks().size(), 1);
    EXPECT_EQ(dialogs.SaveFileAsks()[0].m_sFilter, "OPML Files (*.opml)");
    EXPECT_EQ(dialogs.SaveFileAsks()[0].m_sDefaultSuffix, "opml");
    EXPECT_EQ(dialogs.SaveFileAsks()[0].m_sName, "");

    // One channel sits at the top level and one inside a folder, so the export has to write both
    // depths.
    AddChannelItem(QStringLiteral("http://a.example/rss"))->SetTreeItemCaption(QStringLiteral("A"));
    BinItem* inner = AddFolderItem(QStringLiteral("Inner"));
    AddChannelItem(QStringLiteral("http://b.example/rss"), inner->GetFocusableID())
        ->SetTreeItemCaption(QStringLiteral("B"));
    // A name without an extension gets it from the dialog; one with another extension is
    // written as chosen, not beside it under a name the user was never asked about.
    dialogs.SetSavePath(folder + QStringLiteral("/feeds"));
    EXPECT_EQ(Run(CMD_SUBS_EXPORT_OPML), 1);
    dialogs.SetSavePath(folder + QStringLiteral("/feeds.opml.bak"));
    EXPECT_EQ(Run(CMD_SUBS_EXPORT_OPML), 1);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
        QStringList({ "feeds.opml", "feeds.opml.bak" }));

    QFile file(folder + QStringLiteral("/feeds.opml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Read back with the program's own feed parser, which has to understand what the export
    // writes.
    RSSContentParser parser(QString::fromUtf8(file.readAll()));
    ASSERT_EQ(parser.parseDocument(1, 0), 1);
    Tag* root = parser.GetRootTag();
    ASSERT_NE(root, nullptr);
    OPML document;
    document.SetHead(root->getChildTag(QStringLiteral("head")), &parser);
    document.SetBody(root->getChildTag(QStringLiteral("body")), &parser);
    EXPECT_EQ(document.m_pHead->m_sTitle, "My Feeds");
    QStringList outlines;
    // A std::function and not an auto lambda, because the walk calls itself by name. Each level
    // adds two spaces, so the nesting stays visible after the lines are sorted.
    const std::function<void(const OPMLOutline*, const QString&)> walk
        = [&](const OPMLOutline* outline, const QString& indent) {
              outlines.append(indent + outline->m_sText + u'|' + outline->m_sXmlUrl);
              for (const OPMLOutline* child : outline->m_aChildren)
                  walk(child, indent + QStringLiteral("  "));
          };
    for (const OPMLOutline* outline : document.m_aOutlines)
        walk(outline, QString());
    std::sort(outlines.begin(), outlines.end());
    // The top-level channel A is written under an outline "My Podcasts". Folders have no feed
    // address, so their lines end at the bar.
    QStringList expected { "My Podcasts|", "  A|http://a.example/rss", "Inner|",
        "  B|http://b.example/rss" };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(outlines, expected);
}

TEST_F(LinkCommandsTest, OpenDownloadFolder_ExistingFolderOpened_OtherwiseWarned)
{
    StartController();
    FolderCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
    const QString own = m_dir.path() + QStringLiteral("/Own Folder");
    ASSERT_TRUE(QDir().mkpath(own));
    const QString file = m_dir.path() + QStringLiteral("/a.sh");
    {
        // The inner scope closes the script, leaving an empty file on disk for the "a file" case.
        QFile script(file);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    }
    const struct {
        const char* name;
        QString path;
        bool opened;
    } cases[] = {
        { "existing", own, true },
        { "missing", m_dir.path() + QStringLiteral("/Missing"), false },
        { "a file", file, false },
        { "none", QString(), false },
    };
    int warnings = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BinItem* bin = AddFolderItem(QString::fromLatin1(c.name));
        // Both the path and the directory field are set, so nothing AddFolderItem may have put
        // there affects the case.
        bin->SetValueStr(TREEITEM_DOWNLOADPATH, c.path, 1);
        bin->SetValueStr(TREEITEM_DOWNLOADDIR, QString(), 1);
        catcher.m_opened.clear();
        EXPECT_EQ(Run(CMD_SUBS_OPEN_DOWNLOAD_FOLDER, {}, bin), 1);
        warnings += c.opened ? 0 : 1;
        // The expected address is built from the canonical path, because a temporary folder may be
        // reached through a symbolic link.
        EXPECT_EQ(catcher.m_opened,
            c.opened ? QList<QUrl>({ QUrl::fromLocalFile(QFileInfo(own).canonicalFilePath()) })
                     : QList<QUrl>());
        // The boxes pile up over the rows, so the expected totals are 0, 1, 2 and 3. This also
        // shows that the existing folder is opened without a warning.
        ASSERT_EQ(m_pBoxes->AskedBoxes().size(), warnings);
        if (!c.opened) {
            EXPECT_EQ(m_pBoxes->AskedBoxes().last().text,
                "Download folder has not been created for this bin yet");
            EXPECT_EQ(m_pBoxes->AskedBoxes().last().type, unsigned(MB_OK | MB_ICONWARNING));
        }
    }
    // The handler points to the local catcher and must be gone before it is.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

// The same with the real download engine: the maker's service is the scripted server.
class RatingCommandsTest : public ServedControllerTest<LinkCommandsTest> {
protected:
    // The order counts: the base writes its own host, the server has to be up before its address
    // can replace that, and the channels are stored before StartController so that the controller
    // finds them when it loads.
    void SetUp() override
    {
        LinkCommandsTest::SetUp();
        // Any path is answered with 200, and only the listing has a body. The body is read when a
        // request comes, so a test can fill m_aListing after SetUp.
        StartServing([this](const ScriptedHttpServer::Request& request) {
            ScriptedHttpServer::Response response(200);
            if (request.Path() == "/getPostListing.php")
                response.m_aBody = m_aListing;
            return response;
        });
        ProfileStore::WriteProfileString(
            QStringLiteral("Lumvio"), QStringLiteral("ProductWebHost"), m_server.Url(QString()));
        StoreNodes(QStringLiteral("Channels.54"),
            { { 101, 1, 1, "Show", m_server.Url(QStringLiteral("/show.xml")) },
                { 102, 1, 1, "Locked", m_server.Url(QStringLiteral("/locked.xml")) } });
        StoreDescription(QStringLiteral("R7_D101"), m_server.Url(QStringLiteral("/show.xml")));
        StoreDescription(QStringLiteral("R7_D102"), m_server.Url(QStringLiteral("/locked.xml")));
        StartController();
        ASSERT_NE(m_pController, nullptr);
        ASSERT_NE(Store(BIN_RATED_EPISODES), nullptr);
    }
    void TearDown() override
    {
        // The server stops first, while the fixture its handler points to is still whole.
        StopServing();
        LinkCommandsTest::TearDown();
    }

    // Gives null for an unknown bin as well as for one without a store; SetUp checks the rated bin
    // once, so the tests use it directly.
    static PostCtrl* Store(int id)
    {
        BinItem* bin = MainResourcesCtrl::GetBin_wID(id);
        return bin ? bin->GetPostCtrl(0) : nullptr;
    }

    // An episode stored in the channel's store; the store holds it.
    PodcastItem* AddEpisode(int channelID, const QString& guid, const QString& title,
        const QString& description, const QString& enclosure)
    {
        // The GUID "a" and the feed's own id "feed-a" differ on purpose, so a lookup by "a" can
        // only match the GUID. Callers go on with the pointer InsertEpisode returns.
        auto* episode = new PodcastItem;
        episode->SetGUID(guid);
        episode->SetValueStr(PODCAST_TITLE, title, 1);
        episode->SetValueStr(PODCAST_DESC, description, 1);
        episode->SetValueStr(PODCAST_POSTGUID, QStringLiteral("feed-") + guid, 1);
        episode->SetValueStr(PODCAST_ENCLOSURE, enclosure, 1);
        return InsertEpisode(Store(channelID), episode);
    }

    // The query of each request that reached the service, in order.
    QStringList Targets() const
    {
        QStringList targets;
        // Kept as sent, path and query still encoded, so the comparisons also cover the encoding.
        for (const ScriptedHttpServer::Request& request : m_server.Requests())
            targets.append(QString::fromLatin1(request.m_aTarget));
        return targets;
    }

    // The encoded form the service is sent.
    static QString Encoded(const QString& text)
    {
        // Letters and digits stay, a space becomes "+", and each other byte of the UTF-8 form
        // becomes "%" with two capital hex digits: "." gives "%2E", and an accented letter of two
        // bytes gives two such groups. Only those groups are put in capitals, so letters keep
        // their case.
        QString out;
        for (const char c : text.toUtf8()) {
            // The cast is needed because bytes above 127 may be negative as char, and std::isalnum
            // is undefined for such values.
            if (std::isalnum(static_cast<unsigned char>(c)))
                out += QLatin1Char(c);
            else if (c == ' ')
                out += u'+';
            else
                out += QStringLiteral("%%1")
                           .arg(static_cast<unsigned char>(c), 2, 16, QLatin1Char('0'))
                           .toUpper();
        }
        return out;
    }

    QByteArray m_aListing;
};

TEST_F(RatingCommandsTest, FirstRating_ReportedOnce_LinkedCountedAndRecorded)
{
    auto* show = dynamic_cast<ChannelItem*>(MainResourcesCtrl::GetBin_wID(101));
    auto* locked = dynamic_cast<ChannelItem*>(MainResourcesCtrl::GetBin_wID(102));
    ASSERT_TRUE(show && locked && show->GetChannelDescription());
    // The tags are there to be removed: the report below names the channel "The Show".
    show->GetChannelDescription()->SetValueStr(CHANNEL_TITLE, QStringLiteral("The <b>Show</b>"), 1);
    // With a user name and password set, the ratings of this channel must stay on the machine.
    locked->SetChannelAuthentication(QStringLiteral("user"), QStringLiteral("secret"));

    // Once decoded and without its tags, the text is "Café " and 446 x, 451 characters in all. The
    // report carries 400 of them, the first 5 and 395 x, followed by three dots.
    const QString longText
        = QStringLiteral("Caf%C3%A9 <p>") + QString(446, u'x') + QStringLiteral("</p>");
    PodcastItem* first
        = AddEpisode(101, QStringLiteral("a"), QStringLiteral("Tom & Jerry + <i>live</i>\n"),
            longText, QStringLiteral("http://h.example/a b.mp3"));
    first->SetValueInt(PODCAST_DURATION, 3600, 1);
    // Larger than a 32-bit integer can hold, so it is stored as a long and must arrive in the
    // request with all its digits.
    first->SetValueLong(PODCAST_FILESIZE, 5000000000LL, 1);
    first->SetValueDate(FIELD_PUBLICATIONDATE, OleDateTime(2008, 6, 3, 11, 5, 30), 1);
    PodcastItem* behindPassword = AddEpisode(102, QStringLiteral("c"), QStringLiteral("C"),
        QString(), QStringLiteral("http://h.example/c.mp3"));
    PodcastItem* later = AddEpisode(101, QStringLiteral("d"), QStringLiteral("D"), QString(),
        QStringLiteral("http://h.example/d.mp3"));

    // The rating codes follow one another, so RATE_1 + 3 means a rating of 4.
    EXPECT_EQ(Run(CMD_SUBS_RATE_1 + 3, {}, first), 1);
    EXPECT_EQ(first->GetFieldDouble(PODCAST_RATING), 4.0);
    EXPECT_NE(Store(BIN_RATED_EPISODES)->CheckFocusable(QStringLiteral("a"), 0), nullptr);
    EXPECT_EQ(LumvioStatistics::GetTotalCount(StatisticRated), 1);
    // The report is sent in the background, after the command has returned, so events are pumped
    // until it arrives.
    ASSERT_TRUE(PumpUntil([this] { return m_server.Requests().size() == 1; }));

    // The stored time is local and the report is in UTC, so the expected text is converted and
    // holds in any time zone. The %20 is literal: the date does not use the "+" that the other
    // values have for a space.
    const QString published = QDateTime(QDate(2008, 6, 3), QTime(11, 5, 30))
                                  .toUTC()
                                  .toString(QStringLiteral("yyyy-MM-dd'%20'HH-mm-ss"));
    // The episode's title loses its tags and the line break at its end, while its "&" and "+" are
    // encoded so that they cannot be taken for parts of the query.
    const QString expected = QStringLiteral("/rateepisodes.php?pass=harbelquintow&rate=4")
        + "&enclosure=http%3A%2F%2Fh%2Eexample%2Fa+b%2Emp3"
        + "&purl=" + Encoded(m_server.Url(QStringLiteral("/show.xml"))) + "&ptitle=The+Show"
        + "&pubdate=" + published + "&etitle=Tom+%26+Jerry+%2B+live" + "&econtent=Caf%C3%A9+"
        + QString(395, u'x') + "%2E%2E%2E" + "&dur=3600&size=5000000000";
    EXPECT_EQ(Targets(), QStringList({ expected }));

    // A second rating, and a first one of a channel behind a password: stored, linked,
    // not reported. The next first rating is reported alone.
    EXPECT_EQ(Run(CMD_SUBS_RATE_5, {}, first), 1);
    EXPECT_EQ(first->GetFieldDouble(PODCAST_RATING), 5.0);
    EXPECT_EQ(Run(CMD_SUBS_RATE_1, {}, behindPassword), 1);
    EXPECT_EQ(behindPassword->GetFieldDouble(PODCAST_RATING), 1.0);
    EXPECT_NE(Store(BIN_RATED_EPISODES)->CheckFocusable(QStringLiteral("c"), 0), nullptr);
    EXPECT_EQ(Run(CMD_SUBS_RATE_1 + 2, {}, later), 1);
    ASSERT_TRUE(PumpUntil([this] { return m_server.Requests().size() == 2; }));
    // Time for a late request that should not have been sent. Had the second rating or the one
    // behind the password gone out, there would be more than two targets, or the second would
    // begin with rate 5 or 1.
    QThread::msleep(200);
    QCoreApplication::processEvents();
    ASSERT_EQ(Targets().size(), 2);
    EXPECT_TRUE(Targets()[1].startsWith(
        QStringLiteral("/rateepisodes.php?pass=harbelquintow&rate=3&enclosure=http%3A%2F%2Fh%"
                       "2Eexample%2Fd%2Emp3&purl=")))
        << qPrintable(Targets()[1]);

    // Four ratings were given but the count is 3, since rating the first episode again is not
    // counted.
    EXPECT_EQ(LumvioStatistics::GetTotalCount(StatisticRated), 3);
    QList<Focusable*> rated;
    LumvioStatistics::GetLastUsedFocusables(LASTACTION_RATED, 5, &rated);
    QStringList titles;
    for (Focusable* entry : std::as_const(rated)) {
        titles.append(entry->GetFieldString(LASTACTION_TITLE, 0));
        entry->Release(nullptr);
    }
    // The newest rating comes first, and titles are kept as stored, with the tags and the line
    // break that the report leaves out.
    EXPECT_EQ(titles, QStringList({ "D", "C", "Tom & Jerry + <i>live</i>\n" }));
    QList<Focusable*> links;
    Store(BIN_RATED_EPISODES)->GetFocusables_wFilter(&links, nullptr);
    // One link for each episode: the one rated twice is not linked a second time.
    EXPECT_EQ(links.size(), 3);
    for (Focusable* link : std::as_const(links))
        link->Release(nullptr);
}

TEST_F(RatingCommandsTest, PlaylistEntry_RatedInItsField_LocalPathNeverReported)
{
    auto* entry = new Focusable(RELATION_PLAYLISTENTRY, nullptr);
    // The entry belongs to no store, so the test holds a reference from here until the release at
    // the end.
    entry->Reserve();
    entry->SetValueStr(SoundCtrlConstants::PLAYABLE_TITLE, QStringLiteral("Entry"), 1);
    entry->SetValueStr(
        SoundCtrlConstants::PLAYABLE_PATH, QStringLiteral("/home/someone/Music/e.mp3"), 1);
    entry->SetValueStr(SoundCtrlConstants::PLAYABLE_CHANNEL, QStringLiteral("Feed"), 1);
    EXPECT_EQ(Run(CMD_SUBS_RATE_1 + 1, {}, entry), 1);
    EXPECT_EQ(entry->GetFieldDouble(SoundCtrlConstants::PLAYABLE_RATING), 2.0);
    ASSERT_TRUE(PumpUntil([this] { return m_server.Requests().size() == 1; }));
    // The enclosure stays empty because the entry's path is a local file. Values the entry lacks,
    // such as date, length and feed address, are left out of the query.
    EXPECT_EQ(Targets(),
        QStringList(
            { "/rateepisodes.php?pass=harbelquintow&rate=2&enclosure=&ptitle=Feed&etitle=Entry" }));

    // Rated before: not reported again; not an episode: no link in Rated Episodes.
    EXPECT_EQ(Run(CMD_SUBS_RATE_5, {}, entry), 1);
    EXPECT_EQ(entry->GetFieldDouble(SoundCtrlConstants::PLAYABLE_RATING), 5.0);
    // Long enough for a second report to arrive if one had been sent.
    QThread::msleep(200);
    EXPECT_EQ(m_server.Requests().size(), 1);
    EXPECT_EQ(Store(BIN_RATED_EPISODES)->GetFocusables().size(), 0);
    entry->Release(nullptr);
}

TEST_F(RatingCommandsTest, PostsById_ListingFetchedAndOfferedToTheBinPicker)
{
    // Set after the controller has started, which is early enough because the server reads it when
    // the request comes.
    m_aListing = "<?xml version=\"1.0\"?><postlisting><post><title>Listed</title>"
                 "<enclosureurl>http://h.example/l.mp3</enclosureurl></post></postlisting>";
    EXPECT_EQ(Run(CMD_SUBS_SAVE_RECORDS_INTO, QStringLiteral("12,13")), 1);
    // The offer is made only once the listing has been fetched and read, well after the command
    // returned.
    ASSERT_TRUE(PumpUntil([this] { return !m_pOffers->Offers().isEmpty(); }));
    // The ids go into the query as given, with the comma not encoded.
    EXPECT_EQ(Targets(), QStringList({ "/getPostListing.php?postidlist=12,13" }));
    EXPECT_EQ(m_pOffers->Offers()[0].m_nCode, CMD_DLG_CHOOSE_BIN);
    // The follow-up is the command that started this. Sent again without ids and with a bin named,
    // it inserts the selected episodes instead of fetching a listing.
    EXPECT_EQ(m_pOffers->Offers()[0].m_nFollowUp, CMD_SUBS_SAVE_RECORDS_INTO);
    EXPECT_EQ(m_pOffers->Offers()[0].m_aRecords, QStringList({ "Listed|http://h.example/l.mp3" }));
}

} // namespace

#include "RatingLinkCommandsTest.moc"
