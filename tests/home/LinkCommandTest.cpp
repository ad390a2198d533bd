/*
 * Feeds the links of the home pages to the page builder as a click would and checks what each one
 * sets off. A link goes through Click into InterpretPageRequest, and its effects surface in
 * separate places: pages in m_view, commands in LinkRecorder, questions and warnings in m_pBoxes,
 * and menus, refreshes or steps back in m_host. The recorder is registered as a resource
 * controller, so it takes most commands before a real controller would act on them. Later tests
 * first show a service answer, because the links for listed items work on what the current page
 * holds. All these records grow during a test, so expectations either cover everything so far or
 * clear the list first.
 */
#include "HomeTestSupport.h"

#include "controller/ControllerCommands.h"
#include "dialogs/SettingsPagesConstants.h"
#include "items/ChannelItem.h"
#include "media/SoundCtrlConstants.h"

#include <QSet>

using namespace SoundCtrlConstants;

namespace {

// What a record looked like while the command had it: transient records are gone after.
struct SeenRecord {
    // The relation the record reported; it also decides which set of fields the other members were
    // read from.
    int m_nKind = 0;
    QString m_sGUID;
    QString m_sTitle;
    QString m_sAddress;
    qint64 m_nSize = 0;
};

// Copies the values out instead of keeping the pointer, because a transient record is gone once
// its command is done. Playlist entries and episodes keep title, address and size under different
// field ids, so the relation picks the set. Any relation other than RELATION_PLAYLISTENTRY is read
// with the podcast fields.
SeenRecord Seen(Focusable* record)
{
    const int kind = record->GetFocusableRelation();
    const bool entry = kind == RELATION_PLAYLISTENTRY;
    return { kind, record->GetGUID(),
        record->GetFieldString(entry ? int(PLAYABLE_TITLE) : int(PODCAST_TITLE), 0),
        record->GetFieldString(entry ? int(PLAYABLE_PATH) : int(PODCAST_ENCLOSURE), 0),
        record->GetFieldLong(entry ? int(PLAYABLE_SIZE) : int(PODCAST_FILESIZE)) };
}

// Takes every command offered before the subscriptions controller (a free id below it)
// except those left to the controllers and dialogs of the fixture.
class LinkRecorder : public ResourceController {
public:
    // One command as the recorder took it. The records are copies, so a test may look at them long
    // after the click.
    struct Command {
        int m_nCode = 0;
        int m_nFollowUp = 0;
        QList<SeenRecord> m_aRecords;
    };
    LinkRecorder()
    {
        SetResourceControllerID(4);
        SetLoaded(1);
    }
    // Returning 0 leaves the message to the controllers after this one, returning 1 ends its way
    // here. A command that is left alone is not recorded either, so Codes() doesn't show it.
    int InterpretGUICommand(PANELVIEWMESSAGE* message, int*) override
    {
        // A test that expects one of these codes has to look for it at the fixture's dialogs or
        // downloads, or set m_bTakeAll. A new link whose command must reach a real controller
        // needs its code added here.
        static const QSet<int> Left { CMD_COM_QUEUE_REQUEST, CMD_SUBS_FOLLOW_LINK,
            CMD_DLG_SUBSCRIBE, CMD_DLG_CHOOSE_BIN, CMD_SUBS_INSERT_RECORDS_INTO };
        if (Left.contains(message->m_nCommand) && !m_bTakeAll)
            return 0;
        Command command { message->m_nCommand, message->m_nFollowUpCommand, {} };
        // The single record comes first and the selection after it, so index 0 is the right place
        // to look for commands that carry just one.
        if (message->m_pFocusable)
            command.m_aRecords.append(Seen(message->m_pFocusable));
        for (Focusable* record : std::as_const(message->m_aSelection))
            command.m_aRecords.append(Seen(record));
        m_aCommands.append(command);
        return 1;
    }
    // Gives the codes in the order they arrived, so that one comparison checks the commands, their
    // order and that no others came.
    QList<int> Codes() const
    {
        QList<int> codes;
        for (const Command& command : m_aCommands)
            codes.append(command.m_nCode);
        return codes;
    }
    QList<Command> m_aCommands;
    // Set to true, it makes the recorder keep even the codes in Left, for tests that want to see
    // such a command without its dialog or controller acting on it.
    bool m_bTakeAll = false;
};

} // namespace

class LinkCommandTest : public HomePageTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, as the recorder and the host are added to what it sets up.
        HomePageTest::SetUp();
        m_pRecorder = new LinkRecorder;
        GlobalResourceCtrl::RegisterResourceCtrl(m_pRecorder);
        Builder()->SetHost(&m_host);
    }
    // Takes things down in reverse: the builder goes while the host and the recorder it may reach
    // still exist, and the recorder is deregistered before it is deleted, so the registry doesn't
    // keep a pointer to freed memory.
    void TearDown() override
    {
        m_pBuilder.reset();
        GlobalResourceCtrl::DeRegisterResourceCtrl(m_pRecorder);
        delete m_pRecorder;
        HomePageTest::TearDown();
    }

    // Returns the interpreter's own answer: 1 when the link was taken as a command, even one
    // without effect, and 0 when it was not. The form holds the fields sent along with a search
    // and stays empty for plain links.
    int Click(const QString& link, const QString& form = {})
    {
        return Builder()->InterpretPageRequest(link, 0, form);
    }
    // Shows a service answer as the view does, so its items are on show.
    void ShowAnswer(int code, const QString& script, const QString& answer)
    {
        PANELVIEWMESSAGE request;
        request.m_nCommand = code;
        request.m_nParam = 200;
        request.m_sFirstText = QStringLiteral("http://dir.example/scripts/") + script;
        // Marks the answer as having arrived. With 0 here the page counts as still waiting, as the
        // paging test shows.
        request.m_nAttachedObject = 1;
        request.m_sThirdText = answer;
        Page(request);
    }
    // Lists the texts of all boxes since the start of the test, so an expected list must include
    // those from earlier clicks.
    QList<QString> BoxTexts() const
    {
        QList<QString> texts;
        for (const auto& box : m_pBoxes->AskedBoxes())
            texts.append(box.text);
        return texts;
    }

    // Owned by the fixture: made in SetUp, deleted in TearDown. The registry only refers to it.
    LinkRecorder* m_pRecorder = nullptr;
    RecordingHost m_host;
};

// One link and the page request expected from it; m_sSearch is compared with the request's second
// text.
struct PageCase {
    const char* m_pName;
    QString m_sLink;
    QString m_sForm;
    int m_nCode;
    int m_nParam;
    QString m_sSearch;
};

// Each link must show exactly one page. The episode links swap the type:
// "category=5&pubtype=Audio" under showvideoepisodes turns into "category=5&pubtype=Video", while
// "pubtype=Video" under the same link turns into "pubtype=Audio". Without a type,
// showaudioepisodes appends "&pubtype=Audio". A category link has its %20 decoded but keeps %2B,
// so "c%20d%2B" arrives as "c d%2B".
TEST_F(LinkCommandTest, PageLinks_AskForTheirPages)
{
    const PageCase cases[] = {
        { "home", "showhome:", {}, PVM_HOME_PAGE, -1, {} },
        { "directory", "showdirectory:cat=1", {}, PVM_DIRECTORY_PAGE, 2, "cat=1" },
        { "search tab", "showsearch:", {}, PVM_SERVICE_LISTING_PAGE, -1, {} },
        { "ratings tab", "showratings:", {}, PVM_RATINGS_PAGE, -1, {} },
        { "search with form", "search:stype=audio", "query=abc", PVM_SERVICE_LISTING_PAGE, -1,
            "stype=audio&query=abc" },
        { "tag", "showtag:tag=news", {}, PVM_TAG_LISTING_PAGE, -1, "tag=news" },
        { "site", "opensite:siteaddress=x", {}, PVM_SERVICE_LISTING_PAGE, 1, "siteaddress=x" },
        { "ratings query", "openratings:r=1", {}, PVM_RATINGS_PAGE, -1, "r=1" },
        { "video of audio", "showvideoepisodes:category=5&pubtype=Audio", {},
            PVM_SERVICE_LISTING_PAGE, 1, "category=5&pubtype=Video" },
        { "audio appended", "showaudioepisodes:category=5", {}, PVM_SERVICE_LISTING_PAGE, 1,
            "category=5&pubtype=Audio" },
        { "video of video", "showvideoepisodes:pubtype=Video", {}, PVM_SERVICE_LISTING_PAGE, 1,
            "pubtype=Audio" },
        { "category, %20 becomes a blank", "opencategory:c%20d%2B", {}, PVM_DIRECTORY_PAGE, 0,
            "c d%2B" },
        { "label", "openlabel:l=2", {}, PVM_DIRECTORY_PAGE, 0, "l=2" },
        { "help", "openhelp:howto", {}, PVM_HELP_PAGE, 0, "howto" },
        { "search inside", "searchinlumvio:", {}, PVM_SEARCH_INSIDE_PAGE, -1, "query=a b" },
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.m_pName);
        // Cleared for each case, so that the size check and first() concern this link alone.
        m_view.m_aShown.clear();
        // The search inside takes its words from the form. Two blanks between them go in and one
        // is expected back, "query=a  b" becoming "query=a b".
        const QString form
            = c.m_nCode == PVM_SEARCH_INSIDE_PAGE ? QStringLiteral("query=a  b") : c.m_sForm;
        EXPECT_EQ(Click(c.m_sLink, form), 1);
        // An ASSERT, since first() on an empty list is not allowed; a failure here ends the whole
        // test, not just the case.
        ASSERT_EQ(m_view.m_aShown.size(), 1);
        const PANELVIEWMESSAGE& shown = m_view.m_aShown.first();
        EXPECT_EQ(shown.m_nCommand, c.m_nCode);
        EXPECT_EQ(shown.m_nParam, c.m_nParam);
        EXPECT_EQ(shown.m_sSecondText, c.m_sSearch);
        // Ordinary links show their page with flag 0; tryagain is the one expected to pass 1.
        EXPECT_EQ(m_view.m_aShownFlags.first(), 0);
        if (c.m_nCode == PVM_SEARCH_INSIDE_PAGE) {
            EXPECT_EQ(shown.m_nFollowUpCommand, PAGE_FOLLOWUP_NEW_SEARCH);
        }
    }
}

// The return value tells two groups apart: the first links are refused with 0, the last two are
// taken with 1, and neither group may show a page.
TEST_F(LinkCommandTest, NotCommands_GoToTheHelpPagesAndLeaveTheRest)
{
    // Letter case counts; a link without a colon is handed on whole.
    for (const QString& link : { QStringLiteral("SHOWHOME:"), QStringLiteral("showhome"),
             QStringLiteral("http://www.example.com/page.html") }) {
        SCOPED_TRACE(link.toStdString());
        EXPECT_EQ(Click(link), 0);
    }
    EXPECT_TRUE(m_view.m_aShown.isEmpty());
    EXPECT_TRUE(m_pRecorder->m_aCommands.isEmpty());
    // Accepted without any effect.
    for (const QString& link :
        { QStringLiteral("synchlumviowplenvor:"), QStringLiteral("subscribetolisted:") })
        EXPECT_EQ(Click(link), 1);
    EXPECT_TRUE(m_view.m_aShown.isEmpty());
}

// The same link pages in two ways, depending on the request the builder holds. For a search
// inside, start=40 becomes history index 2 while the words, the parameter and the found records
// are carried over. For a service listing, the start is handed on as text in the second field.
TEST_F(LinkCommandTest, Paging_BySearchInsideAndByListing)
{
    PodcastItem* found = StoredEpisode(QStringLiteral("Found"), QStringLiteral("http://a/f.mp3"));
    PANELVIEWMESSAGE inside;
    inside.m_nCommand = PVM_SEARCH_INSIDE_PAGE;
    inside.m_nParam = 3;
    inside.m_sFirstText = QStringLiteral("words");
    inside.m_aSelection.append(found);
    Builder()->SetPageRequest(&inside);
    EXPECT_EQ(Click(QStringLiteral("navpage:start=40")), 1);
    ASSERT_EQ(m_view.m_aShown.size(), 1);
    EXPECT_EQ(m_view.m_aShown[0].m_nHistoryIndex, 2);
    EXPECT_EQ(m_view.m_aShown[0].m_nParam, 3);
    EXPECT_EQ(m_view.m_aShown[0].m_sFirstText, QStringLiteral("words"));
    EXPECT_EQ(m_view.m_aShown[0].m_aSelection, QList<Focusable*> { found });

    PANELVIEWMESSAGE listing;
    listing.m_nCommand = PVM_SERVICE_LISTING_PAGE;
    // The listing counts as answered, which paging requires.
    listing.m_nAttachedObject = 1;
    listing.m_sFirstText = QStringLiteral("http://d/scripts/getSearchListing_v2.php?q=1");
    Builder()->SetPageRequest(&listing);
    EXPECT_EQ(Click(QStringLiteral("navpage:start=40")), 1);
    ASSERT_EQ(m_view.m_aShown.size(), 2);
    EXPECT_EQ(m_view.m_aShown[1].m_nCommand, PVM_SERVICE_LISTING_PAGE);
    EXPECT_EQ(m_view.m_aShown[1].m_sSecondText, QStringLiteral("?start=40"));

    // A listing page still waiting for its answer has nothing to page.
    listing.m_nAttachedObject = 0;
    Builder()->SetPageRequest(&listing);
    // The count stays at 2, so this click added no page to the two above.
    Click(QStringLiteral("navpage:start=20"));
    EXPECT_EQ(m_view.m_aShown.size(), 2);
}

// A repeated request keeps its command and search text and is shown with flag 1.
TEST_F(LinkCommandTest, TryAgainAndCancelLoad)
{
    PANELVIEWMESSAGE listing;
    listing.m_nCommand = PVM_DIRECTORY_PAGE;
    listing.m_sFirstText = QStringLiteral("http://d/scripts/getDirectoryListing_v2.php?x");
    listing.m_sSecondText = QStringLiteral("label=3");
    Builder()->SetPageRequest(&listing);
    Click(QStringLiteral("tryagain:"));
    ASSERT_EQ(m_view.m_aShown.size(), 1);
    EXPECT_EQ(m_view.m_aShown[0].m_nCommand, PVM_DIRECTORY_PAGE);
    EXPECT_EQ(m_view.m_aShown[0].m_sSecondText, QStringLiteral("label=3"));
    EXPECT_EQ(m_view.m_aShownFlags[0], 1);

    // Only the address changes while the command is still PVM_DIRECTORY_PAGE, so it is the script
    // in the address that decides whether a request can be repeated. This one brings up a box and
    // no page.
    listing.m_sFirstText = QStringLiteral("http://p/scripts/getRatingListing.php?command=gethome");
    Builder()->SetPageRequest(&listing);
    Click(QStringLiteral("tryagain:"));
    EXPECT_EQ(m_view.m_aShown.size(), 1);
    EXPECT_EQ(BoxTexts(), QList<QString> { "Wierd, unsupported feature for this request" });

    // Nothing pending: nothing happens.
    Click(QStringLiteral("cancelload:"));
    EXPECT_EQ(m_host.m_nBacks, 0);
}

// Both links cancel a running request and make the builder let go of it, but only cancelload also
// takes the host one step back, hence one step after two rounds.
TEST_F(LinkCommandTest, ShowHome_CancelsTheListingUnderWayAndCancelLoadStepsBack)
{
    SetServiceHosts(QStringLiteral("http://127.0.0.1:9/"));
    for (const QString& link : { QStringLiteral("showhome:"), QStringLiteral("cancelload:") }) {
        SCOPED_TRACE(link.toStdString());
        Builder()->SendServiceRequest(
            QStringLiteral("getTagListing.php"), QStringLiteral("tag=news"));
        ComRequest* request = Builder()->GetServiceRequest();
        ASSERT_NE(request, nullptr);
        // The test takes a hold of its own, because the builder drops the request during the click
        // and m_bCancelled is read afterwards. The Release at the end of the round gives it back.
        request->Reserve();
        Click(link);
        EXPECT_EQ(request->m_bCancelled.load(), 1);
        EXPECT_EQ(Builder()->GetServiceRequest(), nullptr);
        request->Release();
    }
    EXPECT_EQ(m_host.m_nBacks, 1);
    // The download stand-in keeps the completion's hold on each request.
    for (const auto& command : m_pDownloads->Commands(CMD_COM_QUEUE_REQUEST))
        reinterpret_cast<ComRequest*>(command.m_nAttached)->Release();
}

// m_nAnswer does double duty: it is the answer queued for the box, and any value but 0 also means
// that exactly one box must be asked.
struct CommandCase {
    const char* m_pName;
    QString m_sLink;
    int m_nAnswer; // to a yes/no question; 0 when none is asked
    int m_nCommand; // 0 when none is sent
};

// The two deleteseenitems rows show the rule for deleting links: a box is asked both times, and
// the command goes out only after IDYES.
TEST_F(LinkCommandTest, ControllerCommands_WithConfirmationWhereTheyDelete)
{
    const CommandCase cases[] = {
        { "check", "checksubscriptions:", 0, CMD_SUBS_SYNCHRONIZE },
        { "new into playlist", "addnewepisodesintoplaylist:", 0, CMD_PLAYLIST_ADD_NEW_EPISODES },
        { "download new", "downloadnewepisodes:", 0, CMD_SUBS_DOWNLOAD_NEW_OF_CHANNELS },
        { "sweep", "sweep:", 0, CMD_SUBS_RUN_SWEEPER },
        { "empty trash", "emptytrashbin:", 0, CMD_SUBS_CLEAR_TRASH },
        { "wizard", "addsubscription:", 0, CMD_DLG_NEW_PODCAST_WIZARD },
        { "settings", "preferences:", 0, CMD_DLG_PREFERENCES },
        { "export", "exportsubs:", 0, CMD_SUBS_EXPORT_OPML },
        { "all read", "markallnewasseen:", 0, CMD_SUBS_MARK_NEW_POSTS_READ },
        { "opml", "addpodcastsviaopml:", 0, CMD_DLG_OPML_WIZARD },
        { "initial settings", "initpreferences:", 0, CMD_DLG_INITIAL_SETTINGS },
        { "delete seen, declined", "deleteseenitems:", IDNO, 0 },
        { "delete seen, agreed", "deleteseenitems:", IDYES, CMD_SUBS_DELETE_READ },
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.m_pName);
        m_pRecorder->m_aCommands.clear();
        // Boxes pile up over the loop, so each case counts only those added by its own click.
        const qsizetype asked = m_pBoxes->AskedBoxes().size();
        // Queued before the click, because the box is asked and answered while the link is being
        // handled.
        if (c.m_nAnswer)
            m_pBoxes->QueueAnswer(c.m_nAnswer);
        EXPECT_EQ(Click(c.m_sLink), 1);
        EXPECT_EQ(m_pBoxes->AskedBoxes().size() - asked, c.m_nAnswer ? 1 : 0);
        EXPECT_EQ(m_pRecorder->Codes(), c.m_nCommand ? QList<int> { c.m_nCommand } : QList<int>());
    }
    // The first click is declined and the second agreed, so the host is told to clear just once.
    m_pBoxes->QueueAnswer(IDNO);
    Click(QStringLiteral("clearplaylist:"));
    m_pBoxes->QueueAnswer(IDYES);
    Click(QStringLiteral("clearplaylist:"));
    EXPECT_EQ(m_host.m_nClears, 1);
    Click(QStringLiteral("sendfeedback:"));
    EXPECT_EQ(m_host.m_nFeedbacks, 1);
    Click(QStringLiteral("closewelcomepanel:"));
    // This link leaves its mark in the preferences, not in a command or a host call.
    EXPECT_EQ(Preferences::GetCurrentPreferencesBoolValue(Setting::WelcomeDone), 1);
}

// An empty argument is valid and selects a default: "statistics:" gives STATBOX_RETRIEVED and
// "lastaction:" gives 0, whereas "lastaction:rated" gives 4.
TEST_F(LinkCommandTest, BoxRefreshes_PostedWithTheirKinds)
{
    const std::pair<QString, std::pair<QString, int>> cases[] = {
        { "statistics:downloaded", { "statistics", STATBOX_DOWNLOADED } },
        { "statistics:", { "statistics", STATBOX_RETRIEVED } },
        { "lastaction:rated", { "lastaction", 4 } },
        { "lastaction:", { "lastaction", 0 } },
    };
    for (const auto& [link, expected] : cases)
        Click(link);
    // The refreshes are posted, not shown at once, so events must be pumped before they can be
    // seen. The ASSERT also protects the indexing below, which expects them in the order of the
    // clicks.
    ASSERT_TRUE(PumpUntil([this] { return m_view.m_aPosted.size() == 4; }));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m_view.m_aPosted[i].m_sFirstText, cases[i].second.first);
        EXPECT_EQ(m_view.m_aPosted[i].m_nParam, cases[i].second.second);
    }
}

// The address of a play or download link is turned into a record made for that one command. Of the
// six links only the first three yield a command; the others are dropped without a box.
TEST_F(LinkCommandTest, PlayAndDownloadAddresses_TransientRecords)
{
    Click(QStringLiteral("play:http://host.example/a/My%20Show+1%2B.mp3"));
    Click(QStringLiteral("playlatestepisode:http://host.example/b.mp3"));
    Click(QStringLiteral("download:http://host.example/c%2Fd.mp3"));
    // Not web addresses, or nothing at all.
    Click(QStringLiteral("play:/home/user/x.mp3"));
    Click(QStringLiteral("download:"));
    Click(QStringLiteral("play:javascript:alert(1)"));
    const auto& commands = m_pRecorder->m_aCommands;
    ASSERT_EQ(m_pRecorder->Codes(),
        (QList<int> { CMD_PLAYLIST_PLAY, CMD_PLAYLIST_PLAY, CMD_SUBS_DOWNLOAD }));
    // value(0) gives a blank record when the list is empty, so a missing record shows up as a
    // failed comparison instead of a bad access.
    const SeenRecord& first = commands[0].m_aRecords.value(0);
    EXPECT_EQ(first.m_nKind, RELATION_PLAYLISTENTRY);
    // A "+" in a file name stays one.
    EXPECT_EQ(first.m_sTitle, QStringLiteral("My Show+1+.mp3"));
    EXPECT_EQ(first.m_sAddress, QStringLiteral("http://host.example/a/My Show+1%2B.mp3"));
    // Each click makes a record with a GUID of its own.
    EXPECT_NE(first.m_sGUID, commands[1].m_aRecords.value(0).m_sGUID);
    const SeenRecord& download = commands[2].m_aRecords.value(0);
    // Playing sends a playlist entry, downloading an episode, so the two are read through
    // different fields in Seen.
    EXPECT_EQ(download.m_nKind, RELATION_EPISODE);
    // The title is cut from the address before decoding: from "c%2Fd.mp3" it becomes "c/d.mp3",
    // where decoding first would leave only "d.mp3". The address keeps its %2F.
    EXPECT_EQ(download.m_sTitle, QStringLiteral("c/d.mp3"));
    EXPECT_EQ(download.m_sAddress, QStringLiteral("http://host.example/c%2Fd.mp3"));
}

// CMD_SUBS_FOLLOW_LINK and CMD_DLG_SUBSCRIBE are left alone by the recorder, so here the
// subscriptions controller and the fixture's dialogs do handle them.
TEST_F(LinkCommandTest, Subscribe_AsksUnlessAutoSubscribeAndWarnsWhenSubscribed)
{
    StartController();
    AddChannelItem(QStringLiteral("http://feeds.example/known.xml"));
    const QString fresh = QStringLiteral("http://feeds.example/new.xml");

    SetBool(Setting::AutoSubscribe, 0);
    EXPECT_EQ(Click(QStringLiteral("subscribe:") + fresh), 1);
    ASSERT_EQ(m_pDialogs->Commands(CMD_DLG_SUBSCRIBE).size(), 1);
    // With automatic subscribing off, the dialog is only asked for; no podcast may exist yet.
    EXPECT_EQ(MainResourcesCtrl::DoesPodcastExist(fresh), nullptr);

    // Only web feeds.
    Click(QStringLiteral("subscribe:file:///etc/passwd"));
    Click(QStringLiteral("subscribe:ftp://feeds.example/x.xml"));
    EXPECT_EQ(m_pDialogs->Commands(CMD_DLG_SUBSCRIBE).size(), 1);

    SetBool(Setting::AutoSubscribe, 1);
    Click(QStringLiteral("subscribe:") + fresh);
    // The podcast turns up only after events have run, so this waits for it. The dialog count then
    // stays at 1, which shows that nobody was asked this time.
    EXPECT_TRUE(PumpUntil([&] { return MainResourcesCtrl::DoesPodcastExist(fresh) != nullptr; }));
    EXPECT_EQ(m_pDialogs->Commands(CMD_DLG_SUBSCRIBE).size(), 1);

    Click(QStringLiteral("subscribe:http://feeds.example/known.xml"));
    // The shown site's address; none shown: nothing.
    Click(QStringLiteral("subscribetoshownsite:"));
    EXPECT_EQ(BoxTexts(), QList<QString> { "You are already subscribed to this feed." });
}

TEST_F(LinkCommandTest, StoredItems_MarkDeletePlayDownloadAndOptions)
{
    PodcastItem* unread = StoredEpisode(QStringLiteral("Unread"), QStringLiteral("http://a/u.mp3"));
    PodcastItem* read = StoredEpisode(
        QStringLiteral("Read"), QStringLiteral("http://a/r.mp3"), {}, FOCUSABLE_STATUS_READ);
    PodcastItem* text = StoredEpisode(QStringLiteral("Text"), QString());

    Click(QStringLiteral("markitemasread:") + unread->GetAssocGUID());
    // Only the two lowest bits are compared, so other bits of the status don't matter here.
    EXPECT_EQ(unread->GetFocusableStatus() & 3, FOCUSABLE_STATUS_READ);
    Click(QStringLiteral("markitemasread:") + read->GetAssocGUID());
    // Marking an item that is already read leaves it read; the link is not a toggle.
    EXPECT_EQ(read->GetFocusableStatus() & 3, FOCUSABLE_STATUS_READ);

    Click(QStringLiteral("playpostitem:") + read->GetAssocGUID());
    Click(QStringLiteral("downloadpostitem:") + unread->GetAssocGUID());
    // The download link leaves the item's GUID behind as the pending one.
    EXPECT_EQ(Builder()->GetPendingGUID(), unread->GetAssocGUID());
    // Nothing to play in a text post; nothing named.
    Click(QStringLiteral("playpostitem:") + text->GetAssocGUID());
    Click(QStringLiteral("playpostitem:"));
    // Two commands from four clicks: the text post and the empty key add none, and neither brings
    // up a box.
    ASSERT_EQ(m_pRecorder->Codes(), (QList<int> { CMD_PLAYLIST_PLAY, CMD_SUBS_DOWNLOAD }));
    EXPECT_EQ(m_pRecorder->m_aCommands[0].m_aRecords.value(0).m_sTitle, QStringLiteral("Read"));
    EXPECT_TRUE(BoxTexts().isEmpty());

    // Gone, and no last action logged under the key.
    Click(QStringLiteral("playlastaction:3;17;R7_G12"));
    Click(QStringLiteral("downloadpostitem:99;nothing"));
    // One box for each of the two keys that lead to no stored item.
    EXPECT_EQ(BoxTexts(),
        (QList<QString> { "Couldn't find inside Lumvio.", "Couldn't find inside Lumvio." }));
    // The GUID kept by the earlier download must be gone by now, so that a later action can't fall
    // back on the wrong item.
    EXPECT_EQ(Builder()->GetPendingGUID(), QString());

    Click(QStringLiteral("deleteitem:") + text->GetAssocGUID());
    // The deletion takes effect after the click returns, so events are pumped until the item
    // reports it.
    EXPECT_TRUE(PumpUntil([&] { return text->IsFocusableDeleted() != 0; }));
}

TEST_F(LinkCommandTest, ListedLists_MarkAndDeleteOnlyWhatApplies)
{
    // An empty list: no question, no call, no refresh.
    Click(QStringLiteral("deletelisteditems:videos"));
    Click(QStringLiteral("marklisteditemsasread:audios"));
    EXPECT_TRUE(BoxTexts().isEmpty());
    EXPECT_EQ(m_host.m_nRefreshes, 0);
}

// The options link stores its key for the menu action that follows. An empty key clears the stored
// one and opens no second menu.
TEST_F(LinkCommandTest, ServiceOptions_RememberTheKeyAndShowTheMenu)
{
    Click(QStringLiteral("optionsonsearchresult:G1"));
    EXPECT_EQ(Builder()->GetPendingGUID(), QStringLiteral("G1"));
    EXPECT_EQ(m_host.m_aMenus, QList<QPoint> { QPoint(40, 50) });
    Click(QStringLiteral("optionsonsearchresult:"));
    EXPECT_EQ(Builder()->GetPendingGUID(), QString());
    EXPECT_EQ(m_host.m_aMenus.size(), 1);
}

// ---- Answer items ----

namespace {

// Builds one answer element; the inner text goes in as it is, so callers may nest markup. All
// three values are passed to a single arg() call, so a percent sequence in one of them isn't
// replaced by the next.
QString Element(const QString& tag, const QString& guid, const QString& inner)
{
    return QStringLiteral("<%1 guid=\"%2\">%3</%1>").arg(tag, guid, inner);
}

// The size stands in the rel attribute of esize. Callers pass their own size element to test a
// large value or a missing attribute.
QString Enclosure(const QString& link, const QString& size = QStringLiteral("<esize rel=\"100\"/>"))
{
    return QStringLiteral("<enclosure><elink>%1</elink>%2</enclosure>").arg(link, size);
}

} // namespace

// Items are looked up by GUID in the answer on show, and each record made from them belongs to the
// caller, hence the deletes.
TEST_F(LinkCommandTest, AnswerItems_KeysRecordsAndTheirFields)
{
    ShowAnswer(PVM_RATINGS_PAGE, QStringLiteral("getRatingListing.php?command=gethome"),
        QStringLiteral("<ratings>")
            + Element(QStringLiteral("rateditem"), QStringLiteral("D"),
                QStringLiteral("<title>no enclosure</title>"))
            + Element(QStringLiteral("rateditem"), QStringLiteral("D"),
                QStringLiteral("<title>  Second</title>")
                    + Enclosure(QStringLiteral("http://m/2.mp3")))
            + Element(QStringLiteral("rateditem"), QStringLiteral("Big"),
                QStringLiteral("<title>Big</title>")
                    + Enclosure(QStringLiteral("http://m/big.mp4"),
                        QStringLiteral("<esize rel=\"5368709120\"/>")))
            + Element(QStringLiteral("episodeitem"), QStringLiteral("NoRel"),
                QStringLiteral("<title>x</title>")
                    + Enclosure(QStringLiteral("http://m/n.mp3"), QStringLiteral("<esize/>")))
            + Element(QStringLiteral("other"), QStringLiteral("O"),
                Enclosure(QStringLiteral("http://m/o.mp3")))
            + QStringLiteral("</ratings>"));
    QStringList guids;
    Builder()->GetListedServiceGUIDs(&guids);
    // Keys come in document order with duplicates kept, and an item without an enclosure is listed
    // too. The element named "other" is left out.
    EXPECT_EQ(guids, (QStringList { "D", "D", "Big", "NoRel" }));

    Focusable* entry = Builder()->CreatePlayable_wGUID(QStringLiteral("D"));
    ASSERT_NE(entry, nullptr);
    // Two items share the key D and the first has nothing to play, so the record comes from the
    // second, with the blanks before its title removed.
    EXPECT_EQ(entry->GetFieldString(PLAYABLE_TITLE, 0), QStringLiteral("Second"));
    EXPECT_EQ(entry->GetFieldString(PLAYABLE_PATH, 0), QStringLiteral("http://m/2.mp3"));
    EXPECT_EQ(entry->GetFieldLong(PLAYABLE_SIZE), 100);
    delete entry;
    PodcastItem* big = Builder()->CreatePodcastItem_wGUID(QStringLiteral("Big"));
    ASSERT_NE(big, nullptr);
    // 5368709120 is 5 * 1024 * 1024 * 1024, more than 32 bits hold, so this fails if the size is
    // narrowed on the way.
    EXPECT_EQ(big->GetFieldLong(PODCAST_FILESIZE), Q_INT64_C(5368709120));
    delete big;
    PodcastItem* noRel = Builder()->CreatePodcastItem_wGUID(QStringLiteral("NoRel"));
    ASSERT_NE(noRel, nullptr);
    // Without a rel attribute the size is 0 and the record is still made.
    EXPECT_EQ(noRel->GetFieldLong(PODCAST_FILESIZE), 0);
    delete noRel;
    EXPECT_EQ(Builder()->CreatePlayable_wGUID(QStringLiteral("O")), nullptr);
    EXPECT_EQ(Builder()->CreatePlayable_wGUID(QStringLiteral("missing")), nullptr);

    // Play, download and save by key, and from the options menu by the pending key.
    Click(QStringLiteral("playsearchresult:D"));
    Click(QStringLiteral("downloadsearchresult:Big"));
    Click(QStringLiteral("optionsonsearchresult:NoRel"));
    // An empty key means the pending one, here NoRel, which is used up by the call. The 1 makes it
    // an add to the playlist instead of playing.
    Builder()->PlayServiceItem(QString(), 1);
    EXPECT_EQ(Builder()->GetPendingGUID(), QString());
    // With 1 the item goes to the download list; the link above, for the same key, sends
    // CMD_SUBS_DOWNLOAD.
    Builder()->DownloadServiceItem(QStringLiteral("Big"), 1);
    // Saving sends CMD_DLG_CHOOSE_BIN, which the recorder would otherwise leave to the dialogs.
    // The follow-up checked below is the command meant to run once a bin is chosen.
    m_pRecorder->m_bTakeAll = true;
    Builder()->SaveServiceItem(QStringLiteral("D"));
    EXPECT_EQ(m_pRecorder->Codes(),
        (QList<int> { CMD_PLAYLIST_PLAY, CMD_SUBS_DOWNLOAD, CMD_PLAYLIST_ADD,
            CMD_SUBS_ADD_TO_DOWNLOAD_LIST, CMD_DLG_CHOOSE_BIN }));
    EXPECT_EQ(m_pRecorder->m_aCommands.last().m_nFollowUp, CMD_SUBS_INSERT_RECORDS_INTO);
    // Index 2 is the CMD_PLAYLIST_ADD; its address shows that the pending key led to the NoRel
    // item.
    EXPECT_EQ(m_pRecorder->m_aCommands[2].m_aRecords.value(0).m_sAddress,
        QStringLiteral("http://m/n.mp3"));

    // All listed items in one command.
    m_pRecorder->m_aCommands.clear();
    Click(QStringLiteral("playlisteditems:"));
    Click(QStringLiteral("addtodownloadlistlisteditems:"));
    ASSERT_EQ(
        m_pRecorder->Codes(), (QList<int> { CMD_PLAYLIST_PLAY, CMD_SUBS_ADD_TO_DOWNLOAD_LIST }));
    // One record for each listed key, so D counts twice.
    EXPECT_EQ(m_pRecorder->m_aCommands[0].m_aRecords.size(), 4);
}

// A site answer without episodes lists no keys, and a link for all listed items then sends nothing
// instead of an empty command.
TEST_F(LinkCommandTest, AnswerItems_SiteWithoutEpisodesAndTagHighlights)
{
    ShowAnswer(PVM_SERVICE_LISTING_PAGE, QStringLiteral("getSiteListing_v2.php?siteaddress=x"),
        QStringLiteral("<site><feedaddress>http://f/x.xml</feedaddress></site>"));
    QStringList guids;
    Builder()->GetListedServiceGUIDs(&guids);
    EXPECT_TRUE(guids.isEmpty());
    Click(QStringLiteral("downloadlisteditems:"));
    EXPECT_TRUE(m_pRecorder->m_aCommands.isEmpty());

    ShowAnswer(PVM_TAG_LISTING_PAGE, QStringLiteral("getTagListing.php?tag=news"),
        QStringLiteral("<taghighlights><highlights>")
            + Element(QStringLiteral("episodeitem"), QStringLiteral("T1"),
                QStringLiteral("<title>A</title>"))
            + QStringLiteral("</highlights><highlights>")
            + Element(QStringLiteral("episodeitem"), QStringLiteral("T2"),
                QStringLiteral("<title>Tagged</title>")
                    + Enclosure(QStringLiteral("http://m/t.mp3")))
            + QStringLiteral("</highlights></taghighlights>"));
    // On a tag page the same key yields no playable but does yield an episode. T2 sits in the
    // second highlights block, so the search must go past the first.
    EXPECT_EQ(Builder()->CreatePlayable_wGUID(QStringLiteral("T2")), nullptr);
    PodcastItem* episode = Builder()->CreatePodcastItem_wGUID(QStringLiteral("T2"));
    ASSERT_NE(episode, nullptr);
    EXPECT_EQ(episode->GetFieldString(PODCAST_TITLE, 0), QStringLiteral("Tagged"));
    delete episode;
}
