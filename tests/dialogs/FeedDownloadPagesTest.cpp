/*
 * Works the sheet pages that edit a feed's or folder's download options, iPod playlist and tag
 * rules through their widgets, and checks what reaches the stored item. A test puts values on an
 * item, opens the sheet on it, looks a page up by its class, sets controls by id, ends with OK,
 * Apply or Cancel, and reads the item's fields back. Questions are answered from m_pBoxes and sent
 * commands are logged in m_calls, so answers are queued and logs cleared before the call that
 * closes the sheet. A page pointer belongs to one sheet and is fetched again after a new Open.
 */
#include "ItemPagesTestSupport.h"

#include "common/MemoryITunesCtrl.h"
#include "controller/ControllerCommands.h"
#include "dialogs/CChannelAdvancedSettingsPage.h"
#include "dialogs/CChannelCustomizeSettingsPage.h"
#include "dialogs/CChannelFiltersPage.h"
#include "dialogs/CChannelIPodSettingsPage.h"
#include "dialogs/CID3OverwriteRulesDlg.h"
#include "items/ItemConstants.h"
#include "items/PodcastItem.h"
#include "media/ITunesCtrl.h"
#include "posts/PostCtrl.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QSet>
#include <QUrl>

namespace {

// QDesktopServices invokes a URL handler by slot name, so Open has to be a slot of a Q_OBJECT
// class. As the class is declared in a .cpp, its moc output has to be included at the end of that
// same file.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // URLs in order of arrival; the tests read the size to learn whether a click opened something.
    QList<QUrl> opened;
public slots:
    void Open(const QUrl& url) { opened.append(url); }
};

using DownloadPages = ItemPagesTest;

// A feed with no path of its own shows a derived one: the download base, a slash and the channel's
// directory name. For a folder the same page class is used, but the path and its browse button are
// what stays enabled.
TEST_F(DownloadPages, FeedWithoutBits_OpensClear_FolderOpensWithOnlyTheFolderSection)
{
    ChannelItem* channel = AddChannelItem(QStringLiteral("http://127.0.0.1/plain.xml"));
    // Stored explicitly as 0, so the clear boxes below do not depend on what a new feed starts
    // with.
    channel->SetValueInt(TREEITEM_OPTIONS, 0, 1);
    Open(channel);
    auto* page = Page<CChannelCustomizeSettingsPage>();
    ASSERT_NE(page, nullptr);
    for (int id : { IDC_DL_NEW_ACTION_ON, IDC_DL_NEW_PLAYLIST_ON, IDC_DL_ADD_DOWNLOADED,
             IDC_DL_RENAME, IDC_DL_COMMAND_ON })
        EXPECT_FALSE(Checked(page, id)) << id;
    EXPECT_FALSE(Control<QComboBox>(page, IDC_DL_NEW_ACTION)->isEnabled());
    EXPECT_FALSE(Control<QComboBox>(page, IDC_DL_NEW_PLAYLIST)->isEnabled());
    EXPECT_EQ(Control<QLineEdit>(page, IDC_DL_FOLDER)->text(),
        MainResourcesCtrl::GetDownloadBase() + u'/' + channel->GetDownloadDirName());

    Open(AddFolderItem(QStringLiteral("Folder")));
    page = Page<CChannelCustomizeSettingsPage>();
    for (int id : { IDC_DL_NEW_ACTION_ON, IDC_DL_NEW_PLAYLIST_ON, IDC_DL_ADD_DOWNLOADED,
             IDC_DL_RENAME, IDC_DL_COMMAND_ON, IDC_DL_COMMAND })
        EXPECT_FALSE(Control<QWidget>(page, id)->isEnabled()) << id;
    EXPECT_TRUE(Control<QWidget>(page, IDC_DL_FOLDER)->isEnabled());
    EXPECT_TRUE(Control<QWidget>(page, IDC_DL_BROWSE)->isEnabled());
}

// One page shares the options field with others, so it has to change its own bits and carry the
// rest through. The exact comparison catches a lost foreign bit as well as a leftover bit from
// another entry of the same list.
TEST_F(DownloadPages, EachListEntry_WritesItsBit_OtherBitsKept)
{
    // The entry is the row in the combo box, and the bit is what that row has to store. Row 1 of
    // the action list, for example, stores OPTION_DOWNLOAD_NEWEST, while row 1 of the playlist
    // list stores OPTION_PLAYLIST_NEWEST.
    const struct {
        const char* name;
        int list;
        int entry;
        int bit;
    } cases[] = {
        { "download all", IDC_DL_NEW_ACTION, 0, OPTION_DOWNLOAD_ALL },
        { "download newest", IDC_DL_NEW_ACTION, 1, OPTION_DOWNLOAD_NEWEST },
        { "list all", IDC_DL_NEW_ACTION, 2, OPTION_LIST_ALL },
        { "list newest", IDC_DL_NEW_ACTION, 3, OPTION_LIST_NEWEST },
        { "playlist all", IDC_DL_NEW_PLAYLIST, 0, OPTION_PLAYLIST_ALL },
        { "playlist newest", IDC_DL_NEW_PLAYLIST, 1, OPTION_PLAYLIST_NEWEST },
    };
    ChannelItem* channel = AddChannelItem(QStringLiteral("http://127.0.0.1/bits.xml"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases use the same feed, so the options are put back each time; otherwise the bit
        // chosen in the previous case would still be set. The two bits written here do not belong
        // to the controls used and have to survive.
        channel->SetValueInt(TREEITEM_OPTIONS, OPTION_EXCLUDE_TEXT_ONLY | OPTION_NO_SWEEPER, 1);
        Open(channel);
        auto* page = Page<CChannelCustomizeSettingsPage>();
        // A list is disabled while its check box is clear, so the box that belongs to this list is
        // ticked before an entry is chosen.
        Click(page, c.list == IDC_DL_NEW_ACTION ? IDC_DL_NEW_ACTION_ON : IDC_DL_NEW_PLAYLIST_ON);
        Choose(page, c.list, c.entry);
        // A third control on the page is changed too, which shows that the list's bit and a plain
        // check box's bit are combined in one write.
        Click(page, IDC_DL_RENAME);
        EXPECT_EQ(OK(), SETTINGS_RESULT_APPLIED);
        EXPECT_EQ(channel->GetFieldInt(TREEITEM_OPTIONS),
            OPTION_EXCLUDE_TEXT_ONLY | OPTION_NO_SWEEPER | OPTION_NAME_AFTER_TITLE | c.bit);
        // It opens again as it was stored.
        Open(channel);
        page = Page<CChannelCustomizeSettingsPage>();
        EXPECT_EQ(Control<QComboBox>(page, c.list)->currentIndex(), c.entry);
        EXPECT_EQ(Control<QComboBox>(page, c.list)->isEnabled(), true);
    }
}

// Two pages of one sheet change the same options field. If each wrote back the value it had
// loaded, the later one would erase the other's bit, so both ticks have to be present after a
// single OK.
TEST_F(DownloadPages, FiltersAndFolderInOneSheet_KeepBoth)
{
    ChannelItem* channel = AddChannelItem(QStringLiteral("http://127.0.0.1/both.xml"));
    // A stored -1 counts as no options at all, not as every bit set: after two ticks the field
    // holds just those two bits.
    channel->SetValueInt(TREEITEM_OPTIONS, -1, 1);
    const QString target = m_dir.path() + QStringLiteral("/Elsewhere");
    // Changing the folder makes the page ask whether to move the files, so the answer has to be
    // waiting before OK.
    m_pBoxes->QueueAnswer(IDYES);
    m_calls.m_bForwardRecordCommands = true;
    Open(channel);
    Click(Page<CChannelFiltersPage>(), IDC_FLT_EXCLUDE_TEXT_ONLY);
    auto* page = Page<CChannelCustomizeSettingsPage>();
    Click(page, IDC_DL_ADD_DOWNLOADED);
    Type(page, IDC_DL_FOLDER, target);
    EXPECT_EQ(OK(), SETTINGS_RESULT_APPLIED);
    EXPECT_EQ(channel->GetFieldInt(TREEITEM_OPTIONS),
        OPTION_EXCLUDE_TEXT_ONLY | OPTION_PLAYLIST_DOWNLOADED);
    EXPECT_EQ(channel->GetFieldString(TREEITEM_DOWNLOADPATH, 0), target);
}

// A refused folder has to stop the whole sheet, not just the path: OK returns 0, one message is
// shown, no command goes out and the item's fields stay as they were.
TEST_F(DownloadPages, Folder_Refusals_KeepSheetOpenAndWriteNothing)
{
    // The first three paths are refused for what they are, including the home shorthand, which is
    // not expanded. The last one is absolute and fails just because one download is running.
    const struct {
        const char* name;
        QString folder;
        int running;
        QString message;
    } cases[] = {
        { "empty", QString(), 0, QStringLiteral("Invalid Save Path") },
        { "relative", QStringLiteral("Podcasts"), 0, QStringLiteral("Invalid Save Path") },
        { "home shorthand", QStringLiteral("~/x"), 0, QStringLiteral("Invalid Save Path") },
        { "downloads running", QStringLiteral("/tmp/elsewhere"), 1,
            QStringLiteral("First, make sure that all downloads are paused first!") },
    };
    ChannelItem* channel = AddChannelItem(QStringLiteral("http://127.0.0.1/refuse.xml"));
    channel->SetValueInt(TREEITEM_OPTIONS, 0, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh boxes for each case, so BoxTexts can be compared with exactly one message. A yes
        // is queued as well, yet the move question must not turn up in that list.
        NewBoxes(IDYES);
        m_calls.m_nRunningDownloads = c.running;
        m_calls.m_aLog.clear();
        Open(channel);
        auto* page = Page<CChannelCustomizeSettingsPage>();
        // A valid change next to the bad folder. The options still have to read 0 at the end,
        // which shows that the page checks the folder before it writes anything.
        Click(page, IDC_DL_RENAME);
        Type(page, IDC_DL_FOLDER, c.folder);
        EXPECT_EQ(OK(), 0);
        EXPECT_EQ(BoxTexts(), QStringList { c.message });
        EXPECT_TRUE(m_calls.m_aLog.isEmpty());
        // The refusal left the sheet open, so it is ended here before the item is checked and the
        // next case opens a new one.
        EXPECT_EQ(Cancel(), IDCANCEL);
        EXPECT_EQ(channel->GetFieldInt(TREEITEM_OPTIONS), 0);
        EXPECT_EQ(channel->GetFieldString(TREEITEM_DOWNLOADPATH, 0), QString());
    }
}

// Follows a move from the question to the next start of the program: the file changes place, the
// item stores the new path at Apply, a later Cancel does not take it back, and after a restart
// both the feed and its episode resolve to the new folder.
TEST_F(DownloadPages, FolderMove_Yes_MovesFiles_ApplyThenCancel_ItemNamesNewFolderAfterRestart)
{
    ChannelItem* channel = AddChannelItem(QStringLiteral("http://127.0.0.1/move.xml"));
    const int id = channel->GetFocusableID();
    MainResourcesCtrl* controller = MainResourcesCtrl::GetInstance();
    // Asked before the change, because the same call returns the new folder once the path is
    // stored.
    const QString source = controller->GetBinDownloadFolder(channel);
    ASSERT_TRUE(QDir().mkpath(source));
    WriteFileBytes(source + QStringLiteral("/episode.mp3"), "audio");
    // An episode of the channel owns the file.
    auto* episode = new PodcastItem;
    episode->SetGUID(QStringLiteral("moved-episode"));
    episode->SetValueStr(PODCAST_POSTGUID, QStringLiteral("post-moved"), 1);
    episode->SetValueStr(PODCAST_ENCLOSURE, QStringLiteral("http://127.0.0.1/episode.mp3"), 1);
    // InsertEpisode hands back the item to go on with; the file name and status are set on that
    // one, not on the object passed in.
    PodcastItem* stored = InsertEpisode(channel->GetPostCtrl(0), episode);
    ASSERT_NE(stored, nullptr);
    // The value is the feed's id, a colon and the bare file name, without a folder. That is why
    // the episode need not be rewritten by a move: the full path checked at the end is the feed's
    // new folder plus episode.mp3.
    stored->SetValueStr(PODCAST_SAVEDFILE, QStringLiteral("%1:episode.mp3").arg(id), 1);
    stored->ReSetFocusableStatus(EPISODE_STATUS_DOWNLOADED, 0);
    stored->SaveFocusable();
    // Links the name to the episode for this run. After the restart the test does not repeat the
    // call, so the feed has to find the episode from stored data.
    channel->GetPostCtrl(0)->RegisterDownloadingFileName(QStringLiteral("episode.mp3"), stored);
    const QString target = m_dir.path() + QStringLiteral("/Moved");
    // Lets the move really take place, since the bytes at the target and the missing source file
    // are checked below.
    m_dialogs.SetRunMoves(true);
    m_calls.m_bForwardRecordCommands = true;
    m_pBoxes->QueueAnswer(IDYES);

    Open(channel);
    auto* page = Page<CChannelCustomizeSettingsPage>();
    Type(page, IDC_DL_FOLDER, target);
    Apply();
    EXPECT_FALSE(CanApply());
    EXPECT_TRUE(BoxTexts().value(0).startsWith(
        QStringLiteral("Content of current download path will be moved")));
    // One single entry, made of the command number and the target path, shows that the move was
    // requested once.
    EXPECT_EQ(m_calls.m_aLog,
        QStringList { QStringLiteral("record %1 %2").arg(CMD_SUBS_MOVE_BIN_FOLDER).arg(target) });
    EXPECT_EQ(m_calls.m_aRecords, QList<Focusable*> { channel });
    EXPECT_EQ(FileBytes(target + QStringLiteral("/episode.mp3")), QByteArray("audio"));
    EXPECT_FALSE(QFile::exists(source + QStringLiteral("/episode.mp3")));
    // Apply has already written the folder, so Cancel just closes the sheet and the path has to
    // stay.
    EXPECT_EQ(Cancel(), IDCANCEL);
    EXPECT_EQ(channel->GetFieldString(TREEITEM_DOWNLOADPATH, 0), target);
    // The sheet is released before the restart, after which the item is looked up again by its id;
    // the pointers from the first run are not used any more.
    m_pProperties.reset();

    controller = Restart();
    auto* again = dynamic_cast<ChannelItem*>(MainResourcesCtrl::GetBin_wID(id));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetFieldString(TREEITEM_DOWNLOADPATH, 0), target);
    // Checked in both directions: from the feed to its folder, and from the folder back to the
    // feed.
    EXPECT_EQ(controller->GetBinDownloadFolder(again), target);
    EXPECT_EQ(controller->GetBinItemFromDownloadDir(target), again);
    PodcastItem* found = again->IsDownloadedEpisode(QStringLiteral("episode.mp3"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetSavedFileFullPath(), target + QStringLiteral("/episode.mp3"));
}

// Declining the move is not a refusal of the sheet. OK still succeeds and stores the command,
// while the folder is dropped from what is written and its field goes back to the previous text.
TEST_F(DownloadPages, FolderMove_No_KeepsFolder_AppliesTheRest)
{
    ChannelItem* channel = AddChannelItem(QStringLiteral("http://127.0.0.1/no.xml"));
    channel->SetValueInt(TREEITEM_OPTIONS, 0, 1);
    m_pBoxes->QueueAnswer(IDNO);
    Open(channel);
    auto* page = Page<CChannelCustomizeSettingsPage>();
    // Kept for the last check, as the declined path has to be replaced by exactly this text.
    const QString current = Control<QLineEdit>(page, IDC_DL_FOLDER)->text();
    Type(page, IDC_DL_FOLDER, m_dir.path() + QStringLiteral("/Declined"));
    Click(page, IDC_DL_COMMAND_ON);
    Type(page, IDC_DL_COMMAND, QStringLiteral("tagger \"%f\""));
    EXPECT_EQ(OK(), SETTINGS_RESULT_APPLIED);
    EXPECT_TRUE(m_calls.m_aLog.isEmpty());
    // The path stays empty instead of being filled with the derived default that the field shows.
    EXPECT_EQ(channel->GetFieldString(TREEITEM_DOWNLOADPATH, 0), QString());
    // Quotes and %f come back as typed; nothing is substituted when the command is stored.
    EXPECT_EQ(channel->GetFieldString(TREEITEM_COMMAND, 0), QStringLiteral("tagger \"%f\""));
    EXPECT_EQ(Control<QLineEdit>(page, IDC_DL_FOLDER)->text(), current);
}

// The open button accepts an existing directory and nothing else. A regular file exists too, but
// gives a message just as a missing path does, so a script typed into the field is not handed to
// the desktop.
TEST_F(DownloadPages, BrowseAndOpen_OnlyAnExistingFolderOpens)
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
    const QString folder = m_dir.path() + QStringLiteral("/Open");
    QDir().mkpath(folder);
    WriteFileBytes(m_dir.path() + QStringLiteral("/file.sh"), "#!/bin/sh\n");
    Open(AddChannelItem(QStringLiteral("http://127.0.0.1/open.xml")));
    auto* page = Page<CChannelCustomizeSettingsPage>();
    // The folder dialog's answer has to be set before the click that asks for it.
    m_dialogs.SetFolder(folder);
    Click(page, IDC_DL_BROWSE);
    EXPECT_EQ(m_dialogs.FolderTitles(),
        QStringList { QStringLiteral("Select directory to save downloaded episodes") });
    EXPECT_EQ(Control<QLineEdit>(page, IDC_DL_FOLDER)->text(), folder);
    EXPECT_TRUE(CanApply());
    for (const QString& path : { folder, m_dir.path() + QStringLiteral("/file.sh"),
             m_dir.path() + QStringLiteral("/missing") }) {
        SCOPED_TRACE(qPrintable(path));
        // Catcher and boxes start empty for each path, so the sizes below count one click: one URL
        // and no box for the folder, no URL and one box for the other two.
        catcher.opened.clear();
        NewBoxes();
        Type(page, IDC_DL_FOLDER, path);
        Click(page, IDC_DL_OPEN);
        EXPECT_EQ(catcher.opened.size(), path == folder ? 1 : 0);
        EXPECT_EQ(BoxTexts().size(), path == folder ? 0 : 1);
    }
    // Handlers are registered for the whole process, so this one is taken out before the catcher
    // goes out of scope.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

// With a playlist for each podcast switched on, an empty playlist field means the feed's title.
// Unticking therefore needs a bit of its own, OPTION_NO_CHANNEL_PLAYLIST, or the next sheet would
// show the box ticked again.
TEST_F(DownloadPages, IPod_PlaylistPerPodcast_TitleTicked_ClearStoresOptOut_TypedName)
{
    SetBool(Setting::IPodSupportActive, 1);
    SetBool(Setting::IPodCreatePlaylistForEachPodcast, 1);
    ChannelItem* channel = AddChannelItem(QStringLiteral("http://127.0.0.1/ipod.xml"));
    channel->SetTreeItemCaption(QStringLiteral("Pod Title"));
    channel->SetValueInt(TREEITEM_OPTIONS, -1, 1);
    Open(channel);
    auto* page = Page<CChannelIPodSettingsPage>();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(Checked(page, IDC_IPOD_PLAYLIST_ON));
    EXPECT_EQ(
        Control<QComboBox>(page, IDC_IPOD_PLAYLIST)->currentText(), QStringLiteral("Pod Title"));
    Click(page, IDC_IPOD_PLAYLIST_ON);
    EXPECT_FALSE(Control<QComboBox>(page, IDC_IPOD_PLAYLIST)->isEnabled());
    EXPECT_EQ(OK(), SETTINGS_RESULT_APPLIED);
    EXPECT_EQ(channel->GetFieldString(TREEITEM_ITUNESPLAYLIST, 0), QString());
    // The feed started at -1, so the opt-out is the only bit there.
    EXPECT_EQ(channel->GetFieldInt(TREEITEM_OPTIONS), OPTION_NO_CHANNEL_PLAYLIST);

    Open(channel);
    page = Page<CChannelIPodSettingsPage>();
    EXPECT_FALSE(Checked(page, IDC_IPOD_PLAYLIST_ON));
    // Ticking again has to remove the opt-out, which brings the options to 0 at the end.
    Click(page, IDC_IPOD_PLAYLIST_ON);
    auto* list = Control<QComboBox>(page, IDC_IPOD_PLAYLIST);
    // The text is selected first so that typing replaces it; otherwise the new name would be mixed
    // with what the field already shows.
    list->lineEdit()->selectAll();
    QTest::keyClicks(list->lineEdit(), QStringLiteral("Typed List"));
    EXPECT_TRUE(CanApply());
    EXPECT_EQ(OK(), SETTINGS_RESULT_APPLIED);
    EXPECT_EQ(channel->GetFieldString(TREEITEM_ITUNESPLAYLIST, 0), QStringLiteral("Typed List"));
    EXPECT_EQ(channel->GetFieldInt(TREEITEM_OPTIONS), 0);
}

TEST_F(DownloadPages, IPod_ListsTheLibrarysPlainPlaylists_AChosenOneIsStored)
{
    SetBool(Setting::IPodSupportActive, 1);
    MemoryITunesCtrl itunes(m_pITunes);
    ASSERT_NE(itunes.Ctrl(), nullptr);
    for (const char* name : { "walks", "Commute", "Pod Title" })
        itunes.Library().AddPlaylist(QString::fromLatin1(name));
    // The second argument marks the playlist as smart, which keeps it out of the page's list.
    itunes.Library().AddPlaylist(QStringLiteral("Smart Mix"), true);
    // Reloaded after the playlists were added and before the sheet opens, because the page shows
    // what the controller has read.
    ASSERT_TRUE(itunes.Reload());
    ChannelItem* channel = AddChannelItem(QStringLiteral("http://127.0.0.1/lists.xml"));
    channel->SetTreeItemCaption(QStringLiteral("Pod Title"));
    channel->SetValueStr(TREEITEM_ITUNESPLAYLIST, QStringLiteral("walks"), 1);

    // The item's own playlist first, then the library's, without the smart one.
    Open(channel);
    auto* page = Page<CChannelIPodSettingsPage>();
    ASSERT_NE(page, nullptr);
    auto* list = Control<QComboBox>(page, IDC_IPOD_PLAYLIST);
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries.append(list->itemText(i));
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_EQ(entries.first(), QStringLiteral("walks"));
    // Compared as a set, since only the first place is fixed. The outer parentheses around the
    // expected set keep the macro from splitting it at its commas.
    EXPECT_EQ(QSet<QString>(entries.begin(), entries.end()),
        (QSet<QString> { "walks", "Commute", "Pod Title" }));
    EXPECT_EQ(list->currentText(), QStringLiteral("walks"));
    // Filling the list and selecting the stored name must not count as a change by the user.
    EXPECT_FALSE(CanApply());

    // The order after the first entry is open, so the name in row 1 is read from the list and not
    // assumed.
    const QString chosen = list->itemText(1);
    Choose(page, IDC_IPOD_PLAYLIST, 1);
    EXPECT_TRUE(CanApply());
    EXPECT_EQ(OK(), SETTINGS_RESULT_APPLIED);
    EXPECT_EQ(channel->GetFieldString(TREEITEM_ITUNESPLAYLIST, 0), chosen);
    // Released while itunes still exists, as the page reads its playlists from there.
    m_pProperties.reset();
}

// The page fills its list from nodes that another thread replaces. The test repeats both sides
// often enough for them to overlap: 150 reloads with 4 fills each give 600 fills.
TEST_F(DownloadPages, IPod_PlaylistsReadWhileTheLibraryReloads_OnlyLiveNodesAreRead)
{
    SetBool(Setting::IPodSupportActive, 1);
    MemoryITunesCtrl itunes(m_pITunes);
    ASSERT_NE(itunes.Ctrl(), nullptr);
    QSet<QString> plain;
    for (int i = 0; i < 40; ++i) {
        plain.insert(QStringLiteral("List %1").arg(i));
        itunes.Library().AddPlaylist(QStringLiteral("List %1").arg(i));
    }
    itunes.Library().AddPlaylist(QStringLiteral("Smart Mix"), true);
    ASSERT_TRUE(itunes.Reload());
    ChannelItem* channel = AddChannelItem(QStringLiteral("http://127.0.0.1/reloads.xml"));
    // The title is one of the 40 plain names, so an entry that comes from the feed's own title
    // passes the check as well.
    channel->SetTreeItemCaption(QStringLiteral("List 0"));
    Open(channel);
    auto* page = Page<CChannelIPodSettingsPage>();
    ASSERT_NE(page, nullptr);
    auto* list = Control<QComboBox>(page, IDC_IPOD_PLAYLIST);

    // Each reload frees every node on the controller thread while the page reads them (the
    // sanitizer sees a node read after it was freed).
    for (int round = 0; round < 150; ++round) {
        PANELVIEWMESSAGE reload;
        reload.m_nCommand = CMD_ITUNES_RELOAD_PLAYLISTS;
        reload.m_nFollowUpCommand = 1;
        itunes.Ctrl()->InterpretGUICommand(&reload, nullptr);
        for (int read = 0; read < 4; ++read) {
            // Calling this directly fills the list again without opening a new sheet.
            page->OnInitDialog();
            // How many entries a fill finds is left open; what counts is that each is one of the
            // plain names, so the smart playlist or a damaged text fails.
            for (int i = 0; i < list->count(); ++i)
                ASSERT_TRUE(plain.contains(list->itemText(i))) << list->itemText(i).toStdString();
        }
    }
    ASSERT_TRUE(itunes.Reload());
    m_pProperties.reset();
}

// The dialog's OK changes the sheet's working copy; the item gets the rules when the sheet itself
// is accepted. Only then is the question asked, and a yes sends one command that names the item
// and not the copy.
TEST_F(DownloadPages, Advanced_ChangedRules_AskOnce_YesSends29164WithTheItemHoldingThem)
{
    ChannelItem* channel = AddChannelItem(QStringLiteral("http://127.0.0.1/rules.xml"));
    Open(channel);
    auto* page = Page<CChannelAdvancedSettingsPage>();
    ASSERT_NE(page, nullptr);
    // Registered before the click, because the click runs a modal dialog and does not return until
    // that dialog is closed.
    WhenModal(QStringLiteral("Automated Overwrite"), [](QWidget* dialog) {
        Click(dialog, IDC_ID3_ON);
        Click(dialog, IDC_ID3_WITH_POST);
        Choose(dialog, IDC_ID3_POST_VALUE, 0);
        Control<QPushButton>(dialog, IDOK)->click();
    });
    Click(page, IDC_ADV_CUSTOMIZE);
    EXPECT_TRUE(CanApply());
    // The sheet has something to apply, but the item still has no rules at this point.
    EXPECT_EQ(channel->GetFieldString(TREEITEM_MP3RULES, 0), QString());
    QString rulesWhenSent;
    m_pBoxes->QueueAnswer(IDYES);
    EXPECT_EQ(OK(), SETTINGS_RESULT_APPLIED);
    EXPECT_EQ(BoxTexts(),
        QStringList { QStringLiteral(
            "Would you like Lumvio to overwrite tags of existing downloaded episodes?") });
    EXPECT_EQ(
        m_calls.m_aLog, QStringList { QStringLiteral("record %1").arg(CMD_SUBS_APPLY_TAG_RULES) });
    EXPECT_EQ(m_calls.m_aRecords, QList<Focusable*> { channel });
    EXPECT_TRUE(channel->GetFieldString(TREEITEM_MP3RULES, 0).startsWith(QStringLiteral("2|")));
}

// Cancel has to drop the edits of all tags visited in the dialog, not just those of the tag shown
// last. Both forms are compared: the single rules and the text they are stored as.
TEST_F(DownloadPages, ID3_CancelAfterThreeChanges_LeavesRulesAsTheyWere)
{
    ChannelItem* channel = AddChannelItem(QStringLiteral("http://127.0.0.1/cancel.xml"));
    channel->SetMP3FieldOverwriteRule(1, 1, MP3_RULE_TEXT, QStringLiteral("Artist A"));
    // Turns the rule into the stored text, which is read on the next line as the value to compare
    // with.
    channel->SaveMP3FieldOverwriteRules();
    const QString stored = channel->GetFieldString(TREEITEM_MP3RULES, 0);
    Open(channel);
    BinItem* copy = m_pProperties->GetWorkingCopy();
    auto* page = Page<CChannelAdvancedSettingsPage>();
    WhenModal(QStringLiteral("Automated Overwrite"), [](QWidget* dialog) {
        Click(dialog, IDC_ID3_ON); // Title on
        Choose(dialog, IDC_ID3_TAG, 1); // Artist
        Click(dialog, IDC_ID3_ON); // Artist off
        Choose(dialog, IDC_ID3_TAG, 2); // Album
        Click(dialog, IDC_ID3_ON);
        Click(dialog, IDC_ID3_WITH_POST);
        Choose(dialog, IDC_ID3_POST_VALUE, 1);
        // Leaves the Album tag before cancelling, so its edits are followed by a change of tag
        // like the earlier ones.
        Choose(dialog, IDC_ID3_TAG, 0);
        Control<QPushButton>(dialog, IDCANCEL)->click();
    });
    Click(page, IDC_ADV_CUSTOMIZE);
    EXPECT_FALSE(CanApply());
    int on = 0, mode = 0;
    QString text;
    copy->GetMP3FieldOverwriteRule(1, &on, &mode, &text);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(text, QStringLiteral("Artist A"));
    // Album was switched on in the dialog, so an off here shows that the edit did not reach the
    // working copy.
    copy->GetMP3FieldOverwriteRule(2, &on, &mode, &text);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(copy->GetFieldString(TREEITEM_MP3RULES, 0), stored);
    // The sheet's OK writes the copy back: the item's rules are still the stored ones.
    Click(Page<CChannelFiltersPage>(), IDC_FLT_NO_SWEEPER);
    EXPECT_EQ(OK(), SETTINGS_RESULT_APPLIED);
    EXPECT_EQ(channel->GetFieldString(TREEITEM_MP3RULES, 0), stored);
    channel->GetMP3FieldOverwriteRule(1, &on, &mode, &text);
    EXPECT_EQ(text, QStringLiteral("Artist A"));
}

} // namespace

#include "FeedDownloadPagesTest.moc"
