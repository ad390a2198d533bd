#include "controller/ControllerTestSupport.h"

#include "common/ScriptedCommandDialogs.h"
#include "common/ArgWriterOutput.h"

#include "controller/ControllerCommands.h"
#include "download/DownloadConstants.h"
#include "framework/FocusableLink.h"
#include "items/BinItem.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "items/PodcastItem.h"
#include "media/MediaTestSupport.h"
#include "posts/CPostSweeperDlg.h"
#include "posts/PostCtrl.h"

#include <QFileInfo>

namespace {

// One post as a test stores it.
struct PostSpec {
    const char* m_pName;
    int m_nStatus = FOCUSABLE_STATUS_UNREAD;
    double m_dRating = 0;
    const char* m_pEnclosure = "";
    const char* m_pSaved = "";
    OleDateTime m_dtPublished = OleDateTime(2024, 3, 10, 12, 0, 0);
};

class BinCommandsTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        MainResourcesCtrl::SetTimerScale(1000);
        SetBool(Setting::AutoSynchAtStartup, 0);
        SetBool(Setting::TrashBinActivity, 0);
        SetBool(Setting::DownloadedEpsBinEnabled, 0);
        SetBool(Setting::RatedEpsBinEnabled, 0);
        // Takes what these commands hand on to the download and iPod controllers.
        m_pFollowUps = new CommandRecorder(RCID_FRAME_MANAGER,
            { CMD_COM_UPDATE_TEMP_FOLDERS, CMD_ITUNES_DISABLE, CMD_ITUNES_PUSH_TRACK_TAGS });
        GlobalResourceCtrl::RegisterResourceCtrl(m_pFollowUps);
        StartController();
        m_panel.Clear();
    }

    void TearDown() override
    {
        GlobalResourceCtrl::DeRegisterResourceCtrl(m_pFollowUps);
        m_pFollowUps->Release();
        ControllerTest::TearDown();
    }

    int Run(int code, Focusable* record = nullptr, const QList<Focusable*>& selection = {},
        int parameter = -1, const QString& text = {},
        const OleDateTime& date = OleDateTime::Invalid())
    {
        PANELVIEWMESSAGE message;
        message.m_nCommand = code;
        message.m_pFocusable = record;
        message.m_aSelection = selection;
        message.m_nParam = parameter;
        message.m_sFirstText = text;
        message.m_dtFirst = date;
        return GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
    }

    QList<int> FollowUps(int code = 0) const
    {
        QList<int> codes;
        for (const CommandRecorder::Command& command : m_pFollowUps->Commands()) {
            if (!code || command.m_nCode == code)
                codes.append(command.m_nCode);
        }
        return codes;
    }

    PodcastItem* Store(BinItem* bin, const PostSpec& spec)
    {
        auto* episode = new PodcastItem;
        episode->SetGUID(QString::fromLatin1(spec.m_pName));
        episode->SetValueStr(PODCAST_POSTGUID, QString::fromLatin1(spec.m_pName), 1);
        episode->SetValueStr(PODCAST_TITLE, QString::fromLatin1(spec.m_pName), 1);
        episode->SetValueStr(PODCAST_ENCLOSURE, QString::fromLatin1(spec.m_pEnclosure), 1);
        episode->SetValueStr(PODCAST_SAVEDFILE, QString::fromLatin1(spec.m_pSaved), 1);
        episode->SetValueDouble(PODCAST_RATING, spec.m_dRating, 1);
        episode->SetPublicationDateTime(spec.m_dtPublished);
        episode->SetFocusableStatus(spec.m_nStatus);
        _struct_RESCTRLNOTIFMSG insert;
        insert.m_iChangeKind = 1;
        insert.m_aFocusables = { episode };
        EXPECT_EQ(bin->GetPostCtrl(0)->InsertMsg(&insert), 1);
        return episode;
    }

    // The names of the posts the bin holds, sorted.
    QStringList Names(BinItem* bin)
    {
        QList<Focusable*> records;
        bin->GetPostCtrl(0)->GetFocusables_wFilter(&records, nullptr);
        QStringList names;
        for (Focusable* record : std::as_const(records)) {
            names.append(record->GetFieldString(PODCAST_POSTGUID, 0));
            record->Release(nullptr);
        }
        names.sort();
        return names;
    }

    int CountWithID(int id)
    {
        int count = 0;
        for (Focusable* record : std::as_const(m_pController->GetFocusables()))
            count += record->GetFocusableRelation() == RELATION_TREEITEM
                && record->GetFocusableID() == id && !record->IsFocusableDeleted();
        return count;
    }

    ScriptedCommandDialogs m_dialogs;
    CommandRecorder* m_pFollowUps = nullptr;
};

// ---- Built-in bins ----

TEST_F(BinCommandsTest, BuiltInBins_OnMakesOneBin_OffDeletesItAndClearsItsSetting)
{
    const struct {
        const char* name;
        int on;
        int off;
        int id;
        int setting;
        const char* caption;
    } cases[] = {
        { "trash", CMD_SUBS_TRASH_ON, CMD_SUBS_TRASH_OFF, BIN_TRASH, Setting::TrashBinActivity,
            "Trash Bin" },
        { "downloaded", CMD_SUBS_DOWNLOADED_BIN_ON, CMD_SUBS_DOWNLOADED_BIN_OFF,
            BIN_DOWNLOADED_EPISODES, Setting::DownloadedEpsBinEnabled, "Downloaded Episodes" },
        { "rated", CMD_SUBS_RATED_BIN_ON, CMD_SUBS_RATED_BIN_OFF, BIN_RATED_EPISODES,
            Setting::RatedEpsBinEnabled, "Rated Episodes" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Off while the bin does not exist still switches the setting off.
        SetBool(c.setting, 1);
        EXPECT_EQ(Run(c.off), 1);
        EXPECT_EQ(Preferences::GetCurrentPreferencesBoolValue(c.setting), 0);

        EXPECT_EQ(Run(c.on), 1);
        EXPECT_EQ(Run(c.on), 1);
        EXPECT_EQ(CountWithID(c.id), 1);
        BinItem* bin = MainResourcesCtrl::GetBin_wID(c.id);
        ASSERT_NE(bin, nullptr);
        EXPECT_EQ(bin->GetFocusableTitle(), QString::fromLatin1(c.caption));
        EXPECT_EQ(bin->GetParentFocusableID(), -1);
        EXPECT_EQ(m_panel.Count(PVNM_NODE_ADDED, bin), 1);

        SetBool(c.setting, 1);
        EXPECT_EQ(Run(c.off), 1);
        EXPECT_EQ(MainResourcesCtrl::GetBin_wID(c.id), nullptr);
        EXPECT_EQ(Preferences::GetCurrentPreferencesBoolValue(c.setting), 0);
    }
    EXPECT_TRUE(m_pBoxes->AskedBoxes().isEmpty());
}

TEST_F(BinCommandsTest, BuiltInBins_DownloadedOnFillsOnce)
{
    BinItem* folder = AddFolderItem(QStringLiteral("Shows"));
    Store(folder, { "kept", FOCUSABLE_STATUS_DOWNLOADED, 0, "http://h/a.mp3", "10:a.mp3" });
    Store(folder, { "partial", FOCUSABLE_STATUS_DOWNLOADED, 0, "http://h/b.mp3", "0:b.mp3" });
    Run(CMD_SUBS_DOWNLOADED_BIN_ON);
    // A second "on" neither makes a second bin nor fills the first twice.
    Run(CMD_SUBS_DOWNLOADED_BIN_ON);
    BinItem* bin = MainResourcesCtrl::GetBin_wID(BIN_DOWNLOADED_EPISODES);
    ASSERT_NE(bin, nullptr);
    EXPECT_EQ(Names(bin), QStringList { "kept" });
}

TEST_F(BinCommandsTest, IPod_OffAsksFirst_OnEntersTheBinOnce)
{
    SetBool(Setting::IPodSupportActive, 1);
    m_pBoxes->QueueAnswer(IDNO);
    Run(CMD_SUBS_DISABLE_IPOD);
    ASSERT_EQ(m_pBoxes->AskedBoxes().size(), 1);
    EXPECT_EQ(m_pBoxes->AskedBoxes()[0].text,
        QStringLiteral("Are you sure that you like to disable iPod support?"));
    EXPECT_EQ(Preferences::GetCurrentPreferencesBoolValue(Setting::IPodSupportActive), 1);
    EXPECT_TRUE(FollowUps().isEmpty());

    m_pBoxes->QueueAnswer(IDYES);
    Run(CMD_SUBS_DISABLE_IPOD);
    EXPECT_EQ(FollowUps(), QList<int> { CMD_ITUNES_DISABLE });
    EXPECT_EQ(Preferences::GetCurrentPreferencesBoolValue(Setting::IPodSupportActive), 0);

    Run(CMD_SUBS_DISABLE_IPOD);
    BinItem* iPod = MainResourcesCtrl::GetBin_wID(BIN_MY_IPOD);
    ASSERT_NE(iPod, nullptr);
    EXPECT_EQ(iPod->GetFocusableTitle(), QStringLiteral("My iPod"));
    EXPECT_EQ(iPod->IsSavable(), 0);
    EXPECT_EQ(m_panel.Count(PVNM_NODE_ADDED, iPod), 1);
    EXPECT_EQ(Preferences::GetCurrentPreferencesBoolValue(Setting::IPodSupportActive), 1);
    int reloads = 0;
    for (const CommandRecorder::Command& command : m_pITunes->Commands())
        reloads += command.m_nCode == CMD_ITUNES_RELOAD_PLAYLISTS;
    EXPECT_EQ(reloads, 1);

    // Switched on again while the bin stands: it stays the one bin.
    SetBool(Setting::IPodSupportActive, 0);
    Run(CMD_SUBS_DISABLE_IPOD);
    EXPECT_EQ(CountWithID(BIN_MY_IPOD), 1);
    EXPECT_EQ(MainResourcesCtrl::GetBin_wID(BIN_MY_IPOD), iPod);
    EXPECT_EQ(m_panel.Count(PVNM_NODE_ADDED, iPod), 1);
}

// ---- Download folders ----

TEST_F(BinCommandsTest, BaseFolder_UnchangedOrEmptyText_DoesNothing)
{
    const QString base = Text(Setting::DownloadBase);
    for (const QString& text : { base, QString() }) {
        EXPECT_EQ(Run(CMD_SUBS_MOVE_BASE_FOLDER, nullptr, {}, -1, text), 1);
    }
    EXPECT_TRUE(m_dialogs.Moves().isEmpty());
    EXPECT_TRUE(FollowUps().isEmpty());
    EXPECT_EQ(Text(Setting::DownloadBase), base);
}

TEST_F(BinCommandsTest, BaseFolder_MovesFiles_RemovesOnlyEmptyOldFolders)
{
    const QString oldBase = Text(Setting::DownloadBase);
    BinItem* folder = AddFolderItem(QStringLiteral("Shows"));
    const QString oldBinFolder = m_pController->GetBinDownloadFolder(folder);
    ASSERT_TRUE(QDir().mkpath(oldBinFolder));
    ASSERT_TRUE(QDir().mkpath(oldBase + QStringLiteral("/Incomplete Downloads")));
    WriteFileBytes(oldBinFolder + QStringLiteral("/a.mp3"), "episode");
    const QString saved = QString::number(folder->GetFocusableID()) + QStringLiteral(":a.mp3");
    Store(folder, { "a", FOCUSABLE_STATUS_DOWNLOADED, 0, "http://h/a.mp3", qPrintable(saved) });
    m_dialogs.SetRunMoves(true);

    const QString newBase = m_dir.filePath(QStringLiteral("Elsewhere"));
    EXPECT_EQ(Run(CMD_SUBS_MOVE_BASE_FOLDER, nullptr, {}, -1, newBase), 1);

    ASSERT_EQ(m_dialogs.Moves().size(), 1);
    EXPECT_EQ(m_dialogs.Moves()[0].m_nCode, CMD_SUBS_MOVE_BASE_FOLDER);
    EXPECT_EQ(m_dialogs.Moves()[0].m_sLinkText, newBase);
    EXPECT_EQ(Text(Setting::DownloadBase), newBase);
    EXPECT_EQ(FollowUps(), QList<int> { CMD_COM_UPDATE_TEMP_FOLDERS });
    EXPECT_TRUE(QFileInfo::exists(m_pController->GetBinDownloadFolder(folder) + "/a.mp3"));
    // The bin's folder moved out; the old base was left empty and went too.
    EXPECT_FALSE(QFileInfo::exists(oldBase));

    // A file the move did not take keeps the old base where it is.
    const QString third = m_dir.filePath(QStringLiteral("Third"));
    ASSERT_TRUE(QDir().mkpath(newBase + QStringLiteral("/Incomplete Downloads")));
    m_dialogs.SetRunMoves(false);
    WriteFileBytes(newBase + QStringLiteral("/keep.txt"), "mine");
    Run(CMD_SUBS_MOVE_BASE_FOLDER, nullptr, {}, -1, third);
    EXPECT_EQ(Text(Setting::DownloadBase), third);
    EXPECT_TRUE(QFileInfo::exists(newBase + QStringLiteral("/keep.txt")));
    EXPECT_FALSE(QFileInfo::exists(newBase + QStringLiteral("/Incomplete Downloads")));
    EXPECT_EQ(FollowUps().size(), 2);
}

TEST_F(BinCommandsTest, BinFolder_StoresTheFolderAndMapsIt)
{
    BinItem* folder = AddFolderItem(QStringLiteral("Shows"));
    const QString own = m_dir.filePath(QStringLiteral("Own"));
    EXPECT_EQ(Run(CMD_SUBS_MOVE_BIN_FOLDER, folder, {}, -1, QString()), 1);
    EXPECT_EQ(Run(CMD_SUBS_MOVE_BIN_FOLDER, nullptr, {}, -1, own), 1);
    EXPECT_TRUE(m_dialogs.Moves().isEmpty());

    Run(CMD_SUBS_MOVE_BIN_FOLDER, folder, {}, -1, own);
    ASSERT_EQ(m_dialogs.Moves().size(), 1);
    EXPECT_EQ(m_dialogs.Moves()[0].m_pRecord, folder);
    EXPECT_EQ(folder->GetFieldString(TREEITEM_DOWNLOADPATH, 0), own);
    EXPECT_EQ(m_pController->GetBinDownloadFolder(folder), own);
    EXPECT_EQ(m_pController->GetBinItemFromDownloadDir(own), folder);
    EXPECT_EQ(MainResourcesCtrl::IsInsideDownloadFolders(own + QStringLiteral("/a.mp3")), 1);
    EXPECT_EQ(StoredGUIDs(QStringLiteral("Bins.54")).contains(folder->GetGUID()), true);
}

TEST_F(BinCommandsTest, IncompleteFolder_ChangedTextMovesAndTellsTheDownloads)
{
    const QString partial = m_dir.filePath(QStringLiteral("Partial"));
    SetText(Setting::IncompleteDownloadPath, partial);
    Run(CMD_SUBS_MOVE_INCOMPLETE_FOLDER, nullptr, {}, -1, partial);
    EXPECT_TRUE(m_dialogs.Moves().isEmpty());
    EXPECT_TRUE(FollowUps().isEmpty());

    Run(CMD_SUBS_MOVE_INCOMPLETE_FOLDER, nullptr, {}, -1, QString());
    ASSERT_EQ(m_dialogs.Moves().size(), 1);
    EXPECT_EQ(m_dialogs.Moves()[0].m_nCode, CMD_SUBS_MOVE_INCOMPLETE_FOLDER);
    EXPECT_EQ(Text(Setting::IncompleteDownloadPath), QString());
    EXPECT_EQ(FollowUps(), QList<int> { CMD_COM_UPDATE_TEMP_FOLDERS });
}

// ---- Sweeping ----

TEST_F(BinCommandsTest, SweepBin_CriteriaKeepTheirPosts)
{
    const OleDateTime cutOff(2024, 3, 10, 8, 0, 0);
    const QList<PostSpec> posts {
        { "unread-0", FOCUSABLE_STATUS_UNREAD },
        { "read-0", FOCUSABLE_STATUS_READ },
        { "read-3", FOCUSABLE_STATUS_READ, 3.9 },
        { "read-4", FOCUSABLE_STATUS_READ, 4.0 },
        { "read-5", FOCUSABLE_STATUS_READ, 5.0 },
        { "unread-5", FOCUSABLE_STATUS_UNREAD, 5.0 },
        { "enclosure", FOCUSABLE_STATUS_READ, 0, "http://h/e.mp3" },
        { "saved", FOCUSABLE_STATUS_READ, 0, "", "10:s.mp3" },
        // A later day than the cut-off, and the same day later in it.
        { "next-day", FOCUSABLE_STATUS_READ, 0, "", "", OleDateTime(2024, 3, 11, 1, 0, 0) },
        { "same-day", FOCUSABLE_STATUS_READ, 0, "", "", OleDateTime(2024, 3, 10, 23, 0, 0) },
    };
    const QStringList all { "enclosure", "next-day", "read-0", "read-3", "read-4", "read-5",
        "same-day", "saved", "unread-0", "unread-5" };
    const struct {
        const char* name;
        int criteria;
        bool withCutOff;
        QStringList kept;
    } cases[] = {
        { "everything", 0, false, {} },
        { "read ones", CPostSweeperDlg::SWEEP_READ_ONLY, false, { "unread-0", "unread-5" } },
        { "read ones rated below 4",
            CPostSweeperDlg::SWEEP_READ_ONLY | CPostSweeperDlg::SWEEP_KEEP_RATED_4, false,
            { "read-4", "read-5", "unread-0", "unread-5" } },
        // Only the first rating bit counts.
        { "5 before 1", CPostSweeperDlg::SWEEP_KEEP_RATED_5 | CPostSweeperDlg::SWEEP_KEEP_RATED_1,
            false, { "read-5", "unread-5" } },
        { "rated 3 or more", CPostSweeperDlg::SWEEP_KEEP_RATED_3, false,
            { "read-3", "read-4", "read-5", "unread-5" } },
        { "rated 2 or more", CPostSweeperDlg::SWEEP_KEEP_RATED_2, false,
            { "read-3", "read-4", "read-5", "unread-5" } },
        { "without enclosure", CPostSweeperDlg::SWEEP_KEEP_ENCLOSURES, false, { "enclosure" } },
        { "without saved file", CPostSweeperDlg::SWEEP_KEEP_DOWNLOADED, false, { "saved" } },
        { "up to the cut-off day", 0, true, { "next-day" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BinItem* bin = AddFolderItem(QString::fromLatin1(c.name));
        for (const PostSpec& post : posts)
            Store(bin, post);
        ASSERT_EQ(Names(bin), all);
        EXPECT_EQ(Run(CMD_SUBS_SWEEP_BIN, bin, {}, c.criteria, {},
                      c.withCutOff ? cutOff : OleDateTime::Invalid()),
            1);
        EXPECT_EQ(Names(bin), c.kept);
    }
}

TEST_F(BinCommandsTest, SweepBin_WithTheTrashOn_MovesPostsToTheTrash)
{
    Run(CMD_SUBS_TRASH_ON);
    SetBool(Setting::TrashBinActivity, 1);
    BinItem* bin = AddFolderItem(QStringLiteral("Shows"));
    Store(bin, { "read", FOCUSABLE_STATUS_READ });
    Store(bin, { "unread", FOCUSABLE_STATUS_UNREAD });
    Run(CMD_SUBS_SWEEP_BIN, bin, {}, CPostSweeperDlg::SWEEP_READ_ONLY);
    EXPECT_EQ(Names(bin), QStringList { "unread" });
    EXPECT_EQ(Names(MainResourcesCtrl::GetBin_wID(BIN_TRASH)), QStringList { "read" });
}

TEST_F(BinCommandsTest, Sweeper_OpensOnTheChosenItemsWithTheirCaption)
{
    BinItem* top = AddFolderItem(QStringLiteral("Top"));
    BinItem* inner = AddFolderItem(QStringLiteral("Inner"), top->GetFocusableID());
    BinItem* deepest = AddFolderItem(QStringLiteral("Deepest"), inner->GetFocusableID());
    ChannelItem* channel = AddChannelItem(QStringLiteral("http://a.example/feed"));
    const int podcasts = BIN_MY_PODCASTS;
    QList<int> everything { channel->GetFocusableID() };
    for (BinItem* bin : MainResourcesCtrl::GetBinList(0)) {
        if (bin->GetFocusableID() >= 9)
            everything.append(bin->GetFocusableID());
    }
    QList<Focusable*> chosen { inner, channel };

    Run(CMD_SUBS_RUN_SWEEPER, top);
    Run(CMD_SUBS_RUN_SWEEPER, nullptr, chosen);
    Run(CMD_SUBS_RUN_SWEEPER);
    Run(CMD_SUBS_RUN_SWEEPER_UNDER, top);
    Run(CMD_SUBS_RUN_SWEEPER_UNDER, channel);
    Run(CMD_SUBS_RUN_SWEEPER_UNDER);

    const QList<ScriptedCommandDialogs::Sweep> sweeps = m_dialogs.Sweeps();
    ASSERT_EQ(sweeps.size(), 5);
    EXPECT_EQ(sweeps[0].m_sCaption, QStringLiteral("Sweep items inside \"Top\""));
    EXPECT_EQ(sweeps[0].m_aIDs, QList<int> { top->GetFocusableID() });
    EXPECT_EQ(sweeps[1].m_sCaption, QStringLiteral("Sweep items inside selected space"));
    EXPECT_EQ(
        sweeps[1].m_aIDs, (QList<int> { inner->GetFocusableID(), channel->GetFocusableID() }));
    EXPECT_EQ(sweeps[2].m_sCaption, QStringLiteral("Sweep unnecessary items inside Lumvio"));
    EXPECT_EQ(sweeps[2].m_aIDs, everything);
    EXPECT_FALSE(sweeps[2].m_aIDs.contains(podcasts));
    EXPECT_EQ(sweeps[3].m_sCaption, QStringLiteral("Sweep items under \"Top\""));
    EXPECT_EQ(sweeps[3].m_aIDs,
        (QList<int> { top->GetFocusableID(), inner->GetFocusableID(), deepest->GetFocusableID() }));
    EXPECT_EQ(sweeps[4].m_sCaption, QStringLiteral("Sweep items under \"http://a.example/feed\""));
    EXPECT_EQ(sweeps[4].m_aIDs, QList<int> { channel->GetFocusableID() });
}

TEST_F(BinCommandsTest, KeepNewest_KeepsThePostOfTheLatestDay_NeverDeletesTreeItems)
{
    BinItem* top = AddFolderItem(QStringLiteral("Top"));
    BinItem* inner = AddFolderItem(QStringLiteral("Inner"), top->GetFocusableID());
    BinItem* other = AddFolderItem(QStringLiteral("Other"));
    Store(top, { "monday", FOCUSABLE_STATUS_READ, 0, "", "", OleDateTime(2024, 3, 11, 23, 0, 0) });
    Store(
        top, { "wednesday", FOCUSABLE_STATUS_READ, 0, "", "", OleDateTime(2024, 3, 13, 1, 0, 0) });
    Store(top, { "tuesday", FOCUSABLE_STATUS_READ, 0, "", "", OleDateTime(2024, 3, 12, 9, 0, 0) });
    // The same day: the first stays, unless a later one has the very same time.
    Store(inner, { "first", FOCUSABLE_STATUS_READ, 0, "", "", OleDateTime(2024, 3, 12, 9, 0, 0) });
    Store(
        inner, { "earlier", FOCUSABLE_STATUS_READ, 0, "", "", OleDateTime(2024, 3, 12, 8, 0, 0) });
    Store(other, { "same-a", FOCUSABLE_STATUS_READ, 0, "", "", OleDateTime(2024, 3, 12, 9, 0, 0) });
    Store(other, { "same-b", FOCUSABLE_STATUS_READ, 0, "", "", OleDateTime(2024, 3, 12, 9, 0, 0) });

    EXPECT_EQ(Run(CMD_SUBS_DELETE_ALL_BUT_NEWEST, top, { other }), 1);

    EXPECT_EQ(Names(top), QStringList { "wednesday" });
    EXPECT_EQ(Names(inner), QStringList { "first" });
    EXPECT_EQ(Names(other), QStringList { "same-b" });
    // The selected bin is a tree item, not a post: it stays in the tree.
    EXPECT_EQ(MainResourcesCtrl::GetBin_wID(other->GetFocusableID()), other);
    EXPECT_EQ(MainResourcesCtrl::GetBin_wID(top->GetFocusableID()), top);

    // On an episode the episode itself goes.
    PodcastItem* episode = Store(other, { "episode", FOCUSABLE_STATUS_READ });
    Run(CMD_SUBS_DELETE_ALL_BUT_NEWEST, episode);
    EXPECT_EQ(Names(other), QStringList { "same-b" });
}

// ---- Export ----

TEST_F(BinCommandsTest, ExportOne_NotDownloaded_Warns)
{
    BinItem* bin = AddFolderItem(QStringLiteral("Shows"));
    PodcastItem* partial
        = Store(bin, { "partial", FOCUSABLE_STATUS_DOWNLOADED, 0, "http://h/p.mp3", "0:p.mp3" });
    PodcastItem* never = Store(bin, { "never", FOCUSABLE_STATUS_READ, 0, "http://h/n.mp3" });
    Run(CMD_SUBS_EXPORT_DOWNLOADED, partial);
    // One selected element stands for the record.
    Run(CMD_SUBS_EXPORT_DOWNLOADED, nullptr, { never });
    const QList<ScriptedMessageBox::Asked> boxes = m_pBoxes->AskedBoxes();
    ASSERT_EQ(boxes.size(), 2);
    for (const ScriptedMessageBox::Asked& box : boxes) {
        EXPECT_EQ(box.text,
            QStringLiteral("In order to export an episode, you have to download it first!"));
        EXPECT_EQ(box.type, MB_OK | MB_ICONWARNING);
    }
    EXPECT_TRUE(m_dialogs.SaveFileAsks().isEmpty());
}

TEST_F(BinCommandsTest, ExportOne_ProposesTheNameAndExportsToTheChosenPath)
{
    BinItem* bin = AddFolderItem(QStringLiteral("Shows"));
    const QString folder = m_pController->GetBinDownloadFolder(bin);
    const QString prefix = QString::number(bin->GetFocusableID()) + u':';
    PodcastItem* plain = Store(bin,
        { "plain", FOCUSABLE_STATUS_DOWNLOADED, 0, "http://h/x", qPrintable(prefix + "talk") });
    PodcastItem* named = Store(bin,
        { "named", FOCUSABLE_STATUS_DOWNLOADED, 0, "http://h/y",
            qPrintable(prefix + "show.part.mp3") });
    ASSERT_TRUE(QDir().mkpath(folder));
    WriteFileBytes(folder + QStringLiteral("/show.part.mp3"), "episode");

    Run(CMD_SUBS_EXPORT_DOWNLOADED, plain);
    EXPECT_TRUE(m_dialogs.Moves().isEmpty());

    const QString target = m_dir.filePath(QStringLiteral("copy.mp3"));
    m_dialogs.SetSavePath(target);
    m_dialogs.SetRunMoves(true);
    Run(CMD_SUBS_EXPORT_DOWNLOADED, named);

    const QList<ScriptedCommandDialogs::SaveFileAsk> asks = m_dialogs.SaveFileAsks();
    ASSERT_EQ(asks.size(), 2);
    EXPECT_EQ(asks[0].m_sName, QStringLiteral("talk"));
    EXPECT_EQ(asks[0].m_sDefaultSuffix, QString());
    EXPECT_EQ(asks[0].m_sFilter, QString());
    EXPECT_EQ(asks[1].m_sName, QStringLiteral("show.part"));
    EXPECT_EQ(asks[1].m_sDefaultSuffix, QStringLiteral("mp3"));
    EXPECT_EQ(asks[1].m_sFilter, QStringLiteral("mp3 (*.mp3)"));
    ASSERT_EQ(m_dialogs.Moves().size(), 1);
    EXPECT_EQ(m_dialogs.Moves()[0].m_nCode, CMD_SUBS_EXPORT_DOWNLOADED);
    EXPECT_EQ(m_dialogs.Moves()[0].m_sLinkText, target);
    EXPECT_EQ(m_dialogs.Moves()[0].m_aSelectionGUIDs, QStringList { named->GetGUID() });
    EXPECT_EQ(FileBytes(target), QByteArray("episode"));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/show.part.mp3")));
}

TEST_F(BinCommandsTest, ExportMany_CollectsTheDownloadedEpisodesOfNodesAndSelection)
{
    BinItem* bin = AddFolderItem(QStringLiteral("Shows"));
    BinItem* other = AddFolderItem(QStringLiteral("Other"));
    const QString prefix = QString::number(bin->GetFocusableID()) + u':';
    PodcastItem* a = Store(
        bin, { "a", FOCUSABLE_STATUS_DOWNLOADED, 0, "http://h/a", qPrintable(prefix + "a.mp3") });
    Store(bin, { "partial", FOCUSABLE_STATUS_DOWNLOADED, 0, "http://h/p", "0:p.mp3" });
    Store(bin, { "never", FOCUSABLE_STATUS_READ });
    PodcastItem* b = Store(
        other, { "b", FOCUSABLE_STATUS_DOWNLOADED, 0, "http://h/b", qPrintable(prefix + "b.mp3") });
    PodcastItem* c = Store(other, { "c", FOCUSABLE_STATUS_READ });

    // Cancelled: nothing moves.
    Run(CMD_SUBS_EXPORT_DOWNLOADED, bin, { b, c });
    EXPECT_EQ(m_dialogs.FolderTitles(), QStringList { "Select directory to export" });
    EXPECT_TRUE(m_dialogs.Moves().isEmpty());

    const QString target = m_dir.filePath(QStringLiteral("Export"));
    m_dialogs.SetFolder(target);
    Run(CMD_SUBS_EXPORT_DOWNLOADED, bin, { b, c });
    ASSERT_EQ(m_dialogs.Moves().size(), 1);
    EXPECT_EQ(m_dialogs.Moves()[0].m_sLinkText, target);
    EXPECT_EQ(m_dialogs.Moves()[0].m_aSelectionGUIDs, (QStringList { a->GetGUID(), b->GetGUID() }));

    // Nothing downloaded: no folder is asked for.
    BinItem* empty = AddFolderItem(QStringLiteral("Empty"));
    Store(empty, { "d", FOCUSABLE_STATUS_READ });
    Run(CMD_SUBS_EXPORT_DOWNLOADED, empty, { c });
    EXPECT_EQ(m_dialogs.FolderTitles().size(), 2);

    // The Downloaded Episodes bin holds links: their episodes are exported.
    Run(CMD_SUBS_DOWNLOADED_BIN_ON);
    Run(CMD_SUBS_EXPORT_DOWNLOADED, MainResourcesCtrl::GetBin_wID(BIN_DOWNLOADED_EPISODES));
    ASSERT_EQ(m_dialogs.Moves().size(), 2);
    EXPECT_EQ(m_dialogs.Moves()[1].m_aSelectionGUIDs, (QStringList { a->GetGUID(), b->GetGUID() }));
}

// ---- Torrents ----

class TorrentCommandTest : public BinCommandsTest {
protected:
    // The torrent hand-off for an enclosure, with the template; the arguments the client
    // got, or empty when nothing was started.
    QStringList HandOff(const QString& address, const QString& placeholders, bool starts = true)
    {
        const QString out = m_dir.filePath(QStringLiteral("args%1").arg(++m_nRuns));
        SetText(Setting::TorrentRunTemplate, ArgWriterPath + u' ' + out + u' ' + placeholders);
        BinItem* bin = AddFolderItem(QStringLiteral("T%1").arg(m_nRuns));
        PodcastItem* post = Store(bin, { "t" });
        post->SetValueStr(PODCAST_ENCLOSURE, address, 1);
        Run(CMD_SUBS_TORRENT_DOWNLOAD, post);
        // A started client writes its file soon; one that should not start gets a moment.
        return ReadArguments(out, starts ? 10000 : 500);
    }

    static QStringList ReadArguments(const QString& path, int milliseconds)
    {
        PumpUntil([&] { return QFileInfo::exists(path); }, milliseconds);
        return ReadArgWriterOutput(path);
    }

    int m_nRuns = 0;
};

TEST_F(TorrentCommandTest, EachPlaceholderIsOneWholeArgument)
{
    const QString address = QStringLiteral("http://h/a b\"c;%t/x y.torrent");
    EXPECT_EQ(HandOff(address, QStringLiteral("%f")),
        QStringList { "http://h/a%20b%22c;%t/x%20y.torrent" });
    EXPECT_EQ(HandOff(address, QStringLiteral("%n \"-o %t\"")),
        (QStringList { "x%20y.torrent", "-o x%20y" }));
    EXPECT_EQ(HandOff(QStringLiteral("http://h/show.v2.torrent"), QStringLiteral("%t")),
        QStringList { "show.v2" });
    EXPECT_TRUE(m_pBoxes->AskedBoxes().isEmpty());
}

TEST_F(TorrentCommandTest, EmptyOrOptionLikeValues_StartNothing)
{
    // Without a title; with a name that reads as an option.
    EXPECT_TRUE(
        HandOff(QStringLiteral("http://h/.torrent"), QStringLiteral("%t"), false).isEmpty());
    EXPECT_TRUE(
        HandOff(QStringLiteral("http://h/-x.torrent"), QStringLiteral("%n"), false).isEmpty());
    EXPECT_TRUE(
        HandOff(QStringLiteral("http://h/-x.torrent"), QStringLiteral("%t"), false).isEmpty());
    // Not a torrent.
    EXPECT_TRUE(HandOff(QStringLiteral("http://h/x.mp3"), QStringLiteral("%f"), false).isEmpty());
    // The same template with a plain name does start.
    EXPECT_EQ(HandOff(QStringLiteral("http://h/x.torrent"), QStringLiteral("%n")),
        QStringList { "x.torrent" });
}

TEST_F(TorrentCommandTest, WithoutTemplate_AsksAndKeepsTheAnswer)
{
    BinItem* bin = AddFolderItem(QStringLiteral("T"));
    PodcastItem* post = Store(bin, { "t", FOCUSABLE_STATUS_UNREAD, 0, "http://h/x.torrent" });
    SetText(Setting::TorrentRunTemplate, QString());
    Run(CMD_SUBS_TORRENT_DOWNLOAD, post);
    EXPECT_EQ(m_dialogs.TorrentAsks(), 1);
    EXPECT_EQ(Text(Setting::TorrentRunTemplate), QString());

    const QString out = m_dir.filePath(QStringLiteral("asked"));
    m_dialogs.SetTorrentAnswer(IDOK, ArgWriterPath + u' ' + out + QStringLiteral(" %n"));
    Run(CMD_SUBS_TORRENT_DOWNLOAD, post);
    EXPECT_EQ(m_dialogs.TorrentAsks(), 2);
    EXPECT_EQ(
        Text(Setting::TorrentRunTemplate), ArgWriterPath + u' ' + out + QStringLiteral(" %n"));
    EXPECT_EQ(ReadArguments(out, 10000), QStringList { "x.torrent" });
}

// ---- Tags ----

TEST_F(BinCommandsTest, EditEpisode_AppliedEditsReachTheEpisode_CancelLeavesIt)
{
    BinItem* bin = AddFolderItem(QStringLiteral("Shows"));
    PodcastItem* episode = Store(bin, { "talk" });
    m_dialogs.SetEpisodeEditor([](Focusable* copy) {
        copy->SetValueStr(PODCAST_TITLE, QStringLiteral("edited"), 1);
        return int(ICommandDialogs::SHEET_CANCELLED);
    });
    Run(CMD_SUBS_EDIT_ITUNES_TRACK, episode);
    EXPECT_EQ(episode->GetFieldString(PODCAST_TITLE, 0), QStringLiteral("talk"));

    // Applied without a change: nothing is copied back or sent.
    m_dialogs.SetEpisodeEditor([](Focusable*) { return int(ICommandDialogs::SHEET_APPLIED); });
    Run(CMD_SUBS_EDIT_ITUNES_TRACK, episode);
    EXPECT_TRUE(FollowUps().isEmpty());

    m_dialogs.SetEpisodeEditor([](Focusable* copy) {
        copy->SetValueStr(PODCAST_TITLE, QStringLiteral("edited"), 1);
        return int(ICommandDialogs::SHEET_APPLIED);
    });
    Run(CMD_SUBS_EDIT_DOWNLOADED_FILE, episode);
    EXPECT_EQ(episode->GetFieldString(PODCAST_TITLE, 0), QStringLiteral("edited"));
    EXPECT_TRUE(FollowUps().isEmpty());
    Run(CMD_SUBS_EDIT_ITUNES_TRACK, episode);
    EXPECT_EQ(FollowUps(), QList<int> { CMD_ITUNES_PUSH_TRACK_TAGS });
    EXPECT_EQ(m_dialogs.EditedCopies(), QStringList(4, episode->GetGUID()));
    // The edit is stored, not only held.
    EXPECT_EQ(episode->NeedToSave(), 0);
}

TEST_F(BinCommandsTest, ApplyTagRules_WritesTheBinsRulesIntoEachSavedFile)
{
    MediaTest::InitGStreamer();
    BinItem* bin = AddFolderItem(QStringLiteral("Shows"));
    bin->SetMP3FieldOverwriteRule(0, 1, MP3_RULE_TITLE, QString());
    bin->SaveMP3FieldOverwriteRules();
    const QString folder = m_pController->GetBinDownloadFolder(bin);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray sound = MediaTest::MakeMp3(m_dir.path());
    ASSERT_FALSE(sound.isEmpty());
    const QString prefix = QString::number(bin->GetFocusableID()) + u':';
    for (const char* name : { "first", "second" }) {
        MediaTest::WriteAll(folder + u'/' + name + QStringLiteral(".mp3"), sound);
        Store(bin,
            { name, FOCUSABLE_STATUS_DOWNLOADED, 0, "http://h/x.mp3",
                qPrintable(prefix + name + QStringLiteral(".mp3")) });
    }
    // Without a saved file there is nothing to write into.
    Store(bin, { "none", FOCUSABLE_STATUS_READ });

    EXPECT_EQ(Run(CMD_SUBS_APPLY_TAG_RULES, bin), 1);
    for (const char* name : { "first", "second" }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(MediaTest::DiscoveredTags(folder + u'/' + name + QStringLiteral(".mp3"))
                      .value(QStringLiteral("title")),
            QString::fromLatin1(name));
    }
}

} // namespace
