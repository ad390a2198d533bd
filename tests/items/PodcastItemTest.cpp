/*
 * Checks podcast episodes from the parsed post to the menu the user sees. Post makes the raw input
 * for ConvertPost, while Episode sets the fields directly, so type, opening and menu tests do not
 * depend on the conversion. The enclosure address, its MIME type and the status bits together
 * decide what an episode is, and that in turn decides its image, whether it can be played and
 * which entries are live. Controllers that record commands and a link catcher take the place of
 * player and desktop.
 */
#include "ItemsTestSupport.h"

#include "controller/ControllerCommands.h"
#include "database/RelationIds.h"
#include "framework/FrameworkConstants.h"
#include "items/BinItem.h"
#include "items/ItemConstants.h"
#include "items/PlayListItem.h"
#include "items/PodcastItem.h"
#include "media/SoundCtrl.h"
#include "posts/PostCtrl.h"

#include <QDesktopServices>
#include <QUrl>

#include <memory>

namespace {
// A parsed post as the feed readers make it.
std::unique_ptr<Focusable> Post(int relation, const QString& enclosure)
{
    auto post = std::make_unique<Focusable>(relation, nullptr);
    post->SetGUID(QStringLiteral("urn:post:1"));
    post->SetValueInt(FIELD_STATUS, FOCUSABLE_STATUS_UNREAD, 1);
    post->SetValueDate(FIELD_RECEIVEDATE, OleDateTime(2008, 2, 3, 4, 5, 6), 1);
    post->SetValueDate(FIELD_PUBLICATIONDATE, OleDateTime(2008, 1, 2, 3, 4, 5), 1);
    post->SetValueStr(POST_TITLE, QStringLiteral("Episode <b>one</b>"), 1);
    post->SetValueStr(POST_AUTHORS, QStringLiteral("Ann"), 1);
    // The script element must be gone from the episode's description after the conversion, while
    // the text before it stays.
    post->SetValueStr(POST_DESC, QStringLiteral("Notes<script>alert(1)</script>"), 1);
    post->SetValueStr(POST_SOURCECHANNEL, QStringLiteral("The Show"), 1);
    // Set so the conversion test can show that the episode's own field 9 stays inactive.
    post->SetValueInt(POST_FIELD9, 7, 1);
    // Holds the ampersand as an entity. ConvertPost keeps it that way; it is decoded only when the
    // link is opened.
    post->SetValueStr(POST_LINK, QStringLiteral("http://example.com/1?a=1&amp;b=2"), 1);
    post->SetValueStr(POST_ENCLOSURE, enclosure, 1);
    post->SetFullyLoaded(1);
    return post;
}

// An empty enclosure makes a plain post, which has no playing or downloading entries. The status
// is stored as given, so tests can combine bits freely.
std::unique_ptr<PodcastItem> Episode(
    const QString& enclosure, const QString& type = QString(), int status = 0)
{
    auto episode = std::make_unique<PodcastItem>(nullptr);
    episode->SetValueStr(PODCAST_ENCLOSURE, enclosure, 1);
    episode->SetValueStr(PODCAST_FILETYPE, type, 1);
    episode->SetValueInt(FIELD_STATUS, status, 1);
    episode->SetFullyLoaded(1);
    return episode;
}

// Catches the links handed to the desktop.
class LinkCatcher : public QObject {
    Q_OBJECT
public slots:
    // The desktop service calls this by its name, so it has to stay a slot and keep the name
    // "Open".
    void Open(const QUrl& url) { m_aOpened.append(url.toString()); }

public:
    // Keeps the order of the calls, which the test compares as well.
    QStringList m_aOpened;
};
}

using Episodes = ItemsTest;

TEST_F(Episodes, ConvertPost_RssAndAtom)
{
    const struct {
        int relation;
        int tagsField;
        const char* tags;
        const char* enclosure;
        const char* address;
        // 64 bits wide, because the last row's 5000000000 does not fit into 32.
        qint64 length;
        const char* type;
        bool audio;
        int duration;
    } cases[] = {
        { RELATION_RSSPOST, RSSPOST_TAGS, "3723", "http://x/a.mp3|1234|audio/mpeg",
            "http://x/a.mp3", 1234, "audio/mpeg", true, 3723 },
        { RELATION_RSSPOST, RSSPOST_TAGS, "01:02:03", "http://x/a.mp3||audio/mpeg",
            "http://x/a.mp3", 0, "audio/mpeg", true, 1 },
        { RELATION_RSSPOST, RSSPOST_TAGS, "", "http://x/a.mp3", "http://x/a.mp3", 0, "", false, 0 },
        { RELATION_ATOMPOST, ATOMPOST_TAGS, "61", "http://x/v.mp4|99|Video/MP4", "http://x/v.mp4",
            99, "Video/MP4", false, 61 },
        { RELATION_ATOMPOST, ATOMPOST_TAGS, "abc", "", "", 0, "", false, 0 },
        { RELATION_RSSPOST, RSSPOST_TAGS, "", "http://x/a.mp3|5000000000|AUDIO/X-M4A|extra",
            "http://x/a.mp3", 5000000000LL, "AUDIO/X-M4A", true, 0 },
    };
    for (const auto& c : cases) {
        auto post = Post(c.relation, QString::fromLatin1(c.enclosure));
        // RSS and Atom posts keep their tags in different fields, so each row names the one to
        // fill.
        post->SetValueStr(c.tagsField, QString::fromLatin1(c.tags), 1);
        PodcastItem episode(nullptr);
        ASSERT_EQ(episode.ConvertPost(post.get()), 1);
        EXPECT_EQ(episode.GetGUID(), "urn:post:1");
        EXPECT_EQ(episode.GetFieldString(PODCAST_ENCLOSURE, 0), c.address) << c.enclosure;
        EXPECT_EQ(episode.GetFieldLong(PODCAST_FILESIZE), c.length) << c.enclosure;
        EXPECT_EQ(episode.GetFieldString(PODCAST_FILETYPE, 0), c.type) << c.enclosure;
        EXPECT_EQ(bool(episode.GetFocusableStatus() & EPISODE_STATUS_AUDIO), c.audio)
            << c.enclosure;
        EXPECT_EQ(episode.GetFocusableStatus() & FOCUSABLE_STATUS_UNREAD, FOCUSABLE_STATUS_UNREAD);
        EXPECT_EQ(episode.GetFieldInt(PODCAST_DURATION), c.duration) << c.tags;
        // A converted episode starts with nothing downloaded and no saved file.
        EXPECT_EQ(episode.GetFieldLong(PODCAST_DOWNLOADSIZE), 0);
        EXPECT_EQ(episode.GetFieldString(PODCAST_SAVEDFILE, 0), "");
    }

    auto post = Post(RELATION_RSSPOST, QStringLiteral("http://x/a.mp3"));
    PodcastItem episode(nullptr);
    episode.ConvertPost(post.get());
    EXPECT_EQ(episode.GetFieldDate(FIELD_PUBLICATIONDATE), OleDateTime(2008, 1, 2, 3, 4, 5));
    EXPECT_EQ(episode.GetFieldDate(FIELD_RECEIVEDATE), OleDateTime(2008, 2, 3, 4, 5, 6));
    EXPECT_EQ(episode.GetFieldString(PODCAST_AUTHOR, 0), "Ann");
    EXPECT_EQ(episode.GetFieldString(PODCAST_SOURCECHANNEL, 0), "The Show");
    EXPECT_FALSE(episode.GetPostDescription().contains(QStringLiteral("script")));
    EXPECT_TRUE(episode.GetPostDescription().startsWith(QStringLiteral("Notes")));
    EXPECT_EQ(episode.GetFieldString(PODCAST_LINK, 0), "http://example.com/1?a=1&amp;b=2")
        << "a link is stored as the feed wrote it";
    EXPECT_FALSE(episode.IsFieldActive(PODCAST_FIELD9, 0));

    // A record of another relation is refused with 0, and the episode must stay unchanged, with
    // nothing to save.
    Focusable notAPost(RELATION_TREEITEM, nullptr);
    PodcastItem untouched(nullptr);
    EXPECT_EQ(untouched.ConvertPost(&notAPost), 0);
    EXPECT_EQ(untouched.NeedToSave(), 0);
}

TEST_F(Episodes, DefineEpisodeType_ByExtensionStatusAndMimeType)
{
    const struct {
        const char* address;
        const char* type;
        int status;
        int expected;
    } cases[] = {
        { "", "audio/mpeg", 0, EPISODE_TYPE_NONE },
        { "   ", "", 0, EPISODE_TYPE_NONE },
        { "http://x/show.MP3", "", 0, EPISODE_TYPE_AUDIO },
        { "http://x/show.mp3.torrent", "", 0, EPISODE_TYPE_AUDIO },
        { "http://x/Show.MP4.TORRENT?Q=1.X", "", 0, EPISODE_TYPE_VIDEO },
        { "http://x/a.mp4?x=1", "", 0, EPISODE_TYPE_VIDEO },
        { "http://x/clip", "video/x-flv", 0, EPISODE_TYPE_VIDEO },
        { "http://x/clip", "", 0, EPISODE_TYPE_OTHER },
        { "http://x/sheet.xls", "", 0, EPISODE_TYPE_SPREADSHEET },
        { "http://x/paper.pdf", "", 0, EPISODE_TYPE_PDF },
        { "http://x/cover.jpg", "", EPISODE_STATUS_AUDIO, EPISODE_TYPE_AUDIO },
        { "http://x/cover.jpg", "", 0, EPISODE_TYPE_IMAGE },
        { "http://x/a.zip", "", 0, EPISODE_TYPE_ARCHIVE },
        { "http://x/get?id=4", "image/png", 0, EPISODE_TYPE_IMAGE },
        { "http://x/get.php?f=a.ogg", "", 0, EPISODE_TYPE_AUDIO },
    };
    for (const auto& c : cases) {
        auto episode
            = Episode(QString::fromLatin1(c.address), QString::fromLatin1(c.type), c.status);
        EXPECT_EQ(episode->GetEpisodeType(), c.expected) << c.address << " " << c.type;
    }

    auto video = Episode(QStringLiteral("http://x/a.mov"));
    EXPECT_EQ(video->IsVideoEpisode(), 1);
    EXPECT_EQ(video->GetFocusableImage(), LISTIMAGE_VIDEO);
    // Copied after the type was asked for, so the copy already holds the video type and keeps its
    // own enclosure.
    std::unique_ptr<Focusable> copy(video->CreateCopyFocusable(1));
    video->SetValueStr(PODCAST_ENCLOSURE, QStringLiteral("http://x/a.mp3"), 1);
    // A new enclosure (the web page check finds one) makes the type worked out again; the
    // copy keeps the one it was made with.
    EXPECT_EQ(video->IsVideoEpisode(), 0);
    EXPECT_EQ(video->GetEpisodeType(), EPISODE_TYPE_AUDIO);
    EXPECT_EQ(static_cast<PodcastItem*>(copy.get())->IsVideoEpisode(), 1);

    // The status bit for a web page decides the image even though the enclosure is an mp3.
    auto page = Episode(QStringLiteral("http://x/a.mp3"), QString(), EPISODE_STATUS_WEB_PAGE);
    EXPECT_EQ(page->GetFocusableImage(), LISTIMAGE_WEB_PAGE);
}

TEST_F(Episodes, MediaLinkAndFileTypeTests)
{
    // This test looks at the end of the whole address: a query behind .mp3 makes it fail, while
    // upper case and a closing .torrent do not.
    EXPECT_EQ(IsPodcastFileURL(QStringLiteral("abc")), 0);
    EXPECT_EQ(IsPodcastFileURL(QStringLiteral("http://x/a.mp3?x=1")), 0);
    EXPECT_EQ(IsPodcastFileURL(QStringLiteral("http://x/A.MP3")), 1);
    EXPECT_EQ(IsPodcastFileURL(QStringLiteral("http://x/a.mp3.torrent")), 1);

    // Playable and video ignore case and drop the query. The torrent test does neither: it wants a
    // lower case .torrent at the very end, so "a.mp4?x=1.torrent" is playable, video and torrent
    // at once, and "a.torrent?x=1" is none of them. The bare "mpg" fails for lack of a dot.
    const struct {
        const char* address;
        int playable;
        int video;
        int torrent;
    } cases[] = {
        { "http://x/a.MP3?s=1", 1, 0, 0 },
        { "http://x/a.m4v", 1, 1, 0 },
        { "http://x/a.mp4?x=1.torrent", 1, 1, 1 },
        { "http://x/a.mp3.torrent", 0, 0, 1 },
        { "http://x/a.mp3.TORRENT", 0, 0, 0 },
        { "http://x/a.torrent?x=1", 0, 0, 0 },
        { "http://x/a.flac", 0, 0, 0 },
        { "", 0, 0, 0 },
        { "mpg", 0, 0, 0 },
    };
    for (const auto& c : cases) {
        const QString address = QString::fromLatin1(c.address);
        EXPECT_EQ(SoundCtrl::IsValidFileTypeToPlay(address), c.playable) << c.address;
        EXPECT_EQ(SoundCtrl::IsVideoFile(address), c.video) << c.address;
        EXPECT_EQ(SoundCtrl::IsTorrentFile(address), c.torrent) << c.address;
    }

    auto episode = Episode(QStringLiteral("http://x/a.mp3"));
    // Equal to the enclosure once blanks and case are ignored, so it leads to the file and not to
    // a page of its own.
    episode->SetValueStr(PODCAST_LINK, QStringLiteral("  HTTP://X/A.MP3 "), 1);
    EXPECT_EQ(episode->IsAssociatedWebPageAvailable(), 0);
    // A web address without a scheme counts as a page; the javascript link below does not.
    episode->SetValueStr(PODCAST_LINK, QStringLiteral("www.example.com/page"), 1);
    EXPECT_EQ(episode->IsAssociatedWebPageAvailable(), 1);
    episode->SetValueStr(PODCAST_LINK, QStringLiteral("javascript:x"), 1);
    EXPECT_EQ(episode->IsAssociatedWebPageAvailable(), 0);
}

TEST_F(Episodes, LocatedGUID_FindsOnlyEpisodesOfAPostStore)
{
    RecordingController* tree = AddController(RCID_SUBSCRIPTIONS);
    BinItem bin(tree, RELATION_TREEITEM);
    bin.SetGUID(QStringLiteral("R7_G12"));
    PostCtrl* store = bin.GetPostCtrl(0);
    ASSERT_NE(store, nullptr);
    // The id becomes the first half of a located GUID, and 0 or less finds nothing there, as the
    // last lookups show.
    ASSERT_GT(store->m_iIndexerID, 0);

    auto* episode = new PodcastItem(nullptr);
    episode->SetGUID(QStringLiteral("ep-1"));
    // Differs from the episode's own GUID, which is the one the lookup goes by.
    episode->SetValueStr(PODCAST_POSTGUID, QStringLiteral("feed-1"), 1);
    auto* outline = new Focusable(RELATION_OUTLINE, nullptr);
    outline->SetGUID(QStringLiteral("http://feed.example/rss"));
    _struct_RESCTRLNOTIFMSG insert;
    insert.m_iChangeKind = 1;
    // Both records go into the same store, so the failed lookup of the outline comes from its kind
    // and not from its absence.
    insert.m_aFocusables = { episode, outline };
    ASSERT_EQ(store->InsertMsg(&insert), 1);

    const QString db = QString::number(store->m_iIndexerID);
    // A located GUID is the store's id, a semicolon and the record's GUID. GetAssocGUID writes the
    // same form, so the two must change together.
    EXPECT_EQ(PodcastItem::GetPodcastItem_wGUID(db + ";ep-1"), episode);
    EXPECT_EQ(episode->GetAssocGUID(), db + ";ep-1");
    EXPECT_EQ(PodcastItem::GetPodcastItem_wGUID(db + ";http://feed.example/rss"), nullptr)
        << "an outline is no episode";
    EXPECT_EQ(PodcastItem::GetPodcastItem_wGUID(db + ";missing"), nullptr);
    // The rest are refused for the first half: none at all, zero, a negative number, and an id
    // that no store has.
    EXPECT_EQ(PodcastItem::GetPodcastItem_wGUID(QStringLiteral("ep-1")), nullptr);
    EXPECT_EQ(PodcastItem::GetPodcastItem_wGUID(QStringLiteral("0;ep-1")), nullptr);
    EXPECT_EQ(PodcastItem::GetPodcastItem_wGUID(QStringLiteral("-1;ep-1")), nullptr);
    EXPECT_EQ(PodcastItem::GetPodcastItem_wGUID(QStringLiteral("9999;ep-1")), nullptr);
}

TEST_F(Episodes, Open_PlaysAnEpisode_OpensOnlyWebAndMailLinks)
{
    RecordingController* playlist = AddController(RCID_PLAYLIST, { CMD_PLAYLIST_PLAY });
    auto episode = Episode(QStringLiteral("http://x/a.mp3"));
    EXPECT_EQ(episode->OpenFocusable(), 1);
    ASSERT_EQ(playlist->m_aCommands.size(), 1);
    EXPECT_EQ(playlist->m_aCommands[0].m_pRecord, episode.get());

    // Without an enclosure, a saved file is enough to make it playable.
    auto saved = Episode(QString());
    saved->SetValueStr(PODCAST_SAVEDFILE, QStringLiteral("12:a.mp3"), 1);
    saved->OpenFocusable();
    EXPECT_EQ(playlist->m_aCommands.size(), 2);

    LinkCatcher catcher;
    // The schemes that must not be opened are caught as well, so a wrong call shows up as an extra
    // entry instead of reaching the desktop.
    for (const char* scheme : { "http", "https", "mailto", "file", "javascript" })
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "Open");
    // Entities are decoded before opening: "&amp;amp;" and "&amp;#38;" both become a bare
    // ampersand. A null in the second column means the link must not be opened.
    const struct {
        const char* stored;
        const char* opened;
    } cases[] = {
        { "http://example.com/p?a=1&amp;b=2", "http://example.com/p?a=1&b=2" },
        { "https://example.com/p&#38;q", "https://example.com/p&q" },
        { "mailto:host@example.com", "mailto:host@example.com" },
        { "file:///etc/passwd", nullptr },
        { "javascript:alert(1)", nullptr },
        { "/usr/bin/xterm", nullptr },
    };
    QStringList expected;
    for (const auto& c : cases) {
        auto post = Episode(QString());
        post->SetValueStr(PODCAST_LINK, QString::fromLatin1(c.stored), 1);
        // The answer is 1 even for a refused link, so only the catcher tells the two apart.
        EXPECT_EQ(post->OpenFocusable(), 1);
        if (c.opened)
            expected.append(QString::fromLatin1(c.opened));
    }
    // Handlers are registered for the whole process, so they are taken off while the local catcher
    // still exists.
    for (const char* scheme : { "http", "https", "mailto", "file", "javascript" })
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    EXPECT_EQ(catcher.m_aOpened, expected);
    EXPECT_EQ(playlist->m_aCommands.size(), 2) << "a post without enclosure is not played";
}

TEST_F(Episodes, Menu_PlainPost)
{
    // With no enclosure the menu has neither play nor download entries, and no rating.
    auto post = Episode(QString());
    CLumvioMenu menu;
    post->BuildContextMenu(&menu);
    const QStringList expected = { "Open (ext)|29122", "-", "Move into ...|29201",
        "Copy into ...|29202", "-", "Mark as Read|29123", "-", "Delete|29128" };
    EXPECT_EQ(MenuRows(&menu), expected);
    post->SetValueInt(FIELD_STATUS, FOCUSABLE_STATUS_READ, 1);
    CLumvioMenu read;
    post->BuildContextMenu(&read);
    // Row 5 is the mark entry, counting separators. Its text follows the status while the command
    // number stays 29123.
    EXPECT_EQ(MenuRows(&read)[5], "Mark as Unread|29123");
}

TEST_F(Episodes, Menu_EpisodeOfAStore)
{
    auto episode = Episode(QStringLiteral("http://x/a.mp3"));
    // Gives the episode a store to belong to. Move, mark and delete are live here, while they are
    // grey for the torrent outside any store.
    episode->SetOriginedResourceControllerID(60, 0);
    episode->SetValueStr(PODCAST_LINK, QStringLiteral("http://x/page"), 1);
    CLumvioMenu menu;
    episode->BuildContextMenu(&menu);
    // Rows of a submenu follow its title, which ends in ">", and are indented by two blanks.
    const QStringList expected = {
        "Open (ext)|29122",
        "-",
        "Play Episode|29901",
        "Add to Playlist|29902",
        "Play (ext)|29908",
        "-",
        "Download Episode|29124",
        "Add to Download List|29125",
        "Download Options>",
        "  Resume Download|29680 (grey)",
        "  Pause Download|29678 (grey)",
        "  Cancel Download|29679 (grey)",
        "  -",
        "  Delete Downloaded File|29134 (grey)",
        "  Export Downloaded File|29119 (grey)",
        "  Edit Downloaded File|29163 (grey)",
        "-",
        "Move into ...|29201",
        "Copy into ...|29202",
        "-",
        "Mark as Played|29123",
        "Delete|29128",
        "-",
        "Rate>",
        "  *|29129",
        "  **|29130",
        "  ***|29131",
        "  ****|29132",
        "  *****|29133",
    };
    EXPECT_EQ(MenuRows(&menu), expected);
    // No store with the id 60 was made here, so the id is taken back before the episode is
    // destroyed.
    episode->SetOriginedResourceControllerID(-1, 0);
}

TEST_F(Episodes, Menu_DownloadStatesGreyTheirEntries)
{
    // Which of Download, Resume, Pause, Cancel, Delete file, Edit file are greyed.
    const struct {
        const char* state;
        // States are sums of bits, such as 0x200 | 0x800 = 0xA00 for listed and stopped. In these
        // rows 0x200 greys Download, 0x400 frees Pause and Cancel, 0x800 frees Resume and Cancel,
        // and 0x100 frees deleting and editing the file.
        int status;
        QList<bool> grey;
    } cases[] = {
        { "none", 0, { false, true, true, true, true, true } },
        { "listed and stopped", 0x200 | 0x800, { true, false, true, false, true, true } },
        { "downloading", 0x400, { false, true, false, false, true, true } },
        { "listed, downloading", 0x200 | 0x400, { true, true, false, false, true, true } },
        { "stopped", 0x800, { false, false, true, false, true, true } },
        { "downloaded", 0x100, { false, true, true, true, false, false } },
    };
    for (const auto& c : cases) {
        auto episode = Episode(QStringLiteral("http://x/a.mp3"), QString(), c.status);
        CLumvioMenu menu;
        episode->BuildContextMenu(&menu);
        const QStringList rows = MenuRows(&menu);
        // Looks for the exact greyed text, in the order of the table's flags. A false only says
        // that this greyed row is not in the menu.
        const QList<bool> grey = {
            rows.contains(QStringLiteral("Download Episode|29124 (grey)")),
            rows.contains(QStringLiteral("  Resume Download|29680 (grey)")),
            rows.contains(QStringLiteral("  Pause Download|29678 (grey)")),
            rows.contains(QStringLiteral("  Cancel Download|29679 (grey)")),
            rows.contains(QStringLiteral("  Delete Downloaded File|29134 (grey)")),
            rows.contains(QStringLiteral("  Edit Downloaded File|29163 (grey)")),
        };
        EXPECT_EQ(grey, c.grey) << c.state;
    }
}

TEST_F(Episodes, Menu_UnplayableTorrentOutsideAnyStore)
{
    // Carries the bit for a downloaded file, yet editing stays grey because a torrent is no
    // playable media. The external entry keeps its command 29908 but reads "Open File (ext)"
    // instead of "Play (ext)".
    auto episode = Episode(QStringLiteral("http://x/show.mp3.torrent"), QString(), 0x100);
    CLumvioMenu menu;
    episode->BuildContextMenu(&menu);
    const QStringList rows = MenuRows(&menu);
    // Only these rows are looked for; their order and the other entries are left open.
    for (const char* row : { "Open (ext)|29122 (grey)", "Play Episode|29901 (grey)",
             "Add to Playlist|29902 (grey)", "Open File (ext)|29908",
             "  Edit Downloaded File|29163 (grey)", "  -", "  Download via Torrent Client|29159",
             "Move into ...|29201 (grey)", "Copy into ...|29202", "Mark as Read|29123 (grey)",
             "Delete|29128 (grey)", "Rate> (grey)" })
        EXPECT_TRUE(rows.contains(QString::fromLatin1(row))) << row;
}

TEST_F(Episodes, Menu_AddToMyIPod_ListsThePlaylistsThatTakeEpisodes)
{
    // The setting alone does not bring the entry; the first menu is built before there is an
    // iTunes controller to prove it.
    Preferences::SetCurrentPreferencesBoolValue(Setting::IPodSupportActive, 1);
    auto episode = Episode(QStringLiteral("http://x/a.mp3"));
    CLumvioMenu without;
    episode->BuildContextMenu(&without);
    EXPECT_FALSE(MenuRows(&without).contains(QStringLiteral("Add to My iPod>")))
        << "no iTunes controller, no entry";

    RecordingController* itunes = AddController(RCID_ITUNES);
    PlayListItem plain(nullptr, RELATION_PLAYLIST);
    plain.SetGUID(QStringLiteral("R23_G4"));
    plain.SetValueStr(PLAYLIST_TITLE, QStringLiteral("Commute"), 1);
    PlayListItem smart(nullptr, RELATION_PLAYLIST);
    smart.SetGUID(QStringLiteral("R23_G5"));
    smart.SetValueStr(PLAYLIST_TITLE, QStringLiteral("Recently Added"), 1);
    // A smart playlist does not take episodes, so it must be absent from the submenu although it
    // is registered like the plain one.
    smart.SetValueBOOL(PLAYLIST_SMART, 1, 1);
    itunes->RegisterFocusable(&plain, 1, 0);
    itunes->RegisterFocusable(&smart, 1, 0);

    CLumvioMenu menu;
    episode->BuildContextMenu(&menu);
    const QStringList rows = MenuRows(&menu);
    // Starts one row early to take in the separator before the entry, and runs to the end, so any
    // row behind the playlists would fail the comparison.
    const QStringList tail = rows.mid(rows.indexOf(QStringLiteral("Add to My iPod>")) - 1);
    // Commute's command 35004 is 35000 plus the 4 that ends its GUID.
    const QStringList expected
        = { "-", "Add to My iPod>", "  New Playlist|35000", "  -", "  Commute|35004" };
    EXPECT_EQ(tail, expected);
    // Both playlists live on the stack while the controller outlives this test's body, so its list
    // is emptied before they are destroyed.
    itunes->GetFocusables().clear();
}

#include "PodcastItemTest.moc"
