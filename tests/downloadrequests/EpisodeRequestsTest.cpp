/*
 * Exercises the two ways an episode enters the downloads, DownloadEpisode for starting at once and
 * AddIntoDownloadList for listing only. The tests first bring an episode into a given state, such
 * as saved, listed, frozen or without a channel. They then call the controller and compare four
 * views of the result: the request targets the server saw, the episode's status bits and
 * saved-file field, the activity list, and the boxes or dialog commands raised. Requests come from
 * HTTP workers, so a check on a request that should arrive waits with PumpUntil. A stalled media
 * answer keeps a download running while the test looks at it.
 */
#include "DownloadRequestsSupport.h"

#include "platform/SafeShell.h"

namespace {

// Both texts are tails. The already-running box is compared by its ending, while the
// download-again box is compared whole, with the quoted title put in front.
const char* const kAlready = "\n\nis already being downloaded at the moment.";
const char* const kAgain = "\n\nhas already been downloaded.\nWould you like to download it again?";

} // namespace

// A signed enclosure address as a feed writes it, and the partial file's name.
struct SignedCase {
    const char* m_szName;
    const char* m_szPath;
    // Last part of the path with its escapes decoded and the query cut off.
    const char* m_szFile;
};

class SignedAddressTest : public DownloadRequestsTest,
                          public ::testing::WithParamInterface<SignedCase> { };

TEST_P(SignedAddressTest, Download_ServerGetsTheAddressByteForByte_AndTheFileKeepsItsName)
{
    const SignedCase c = GetParam();
    AddChannel({ { "g1", "One", QString::fromUtf8(c.m_szPath) } });
    PodcastItem* episode = Episode("g1");
    ASSERT_NE(episode, nullptr);
    const QString address = m_server.Url(QString::fromUtf8(c.m_szPath));
    // The stored address must already equal the feed's, so a difference found later at the server
    // arises on the way out and not while the feed is read.
    ASSERT_EQ(episode->GetEnclosureFilePath(), address);

    EXPECT_EQ(m_pController->DownloadEpisode(episode, 0, QString()), 1);
    // A return of 1 only says that the download was started. The request reaches the server later,
    // from a worker.
    ASSERT_TRUE(PumpUntil([&] { return MediaTargets().size() == 1; }));
    // The raw target is compared, not a parsed path. Decoding and encoding again could turn "%2F"
    // into "/" and would still name the same path, yet a signature over the query would no longer
    // match.
    EXPECT_EQ(MediaTargets()[0], QByteArray(c.m_szPath));
    // The server holds back the body after its first block, so the download cannot finish before
    // this check.
    EXPECT_TRUE(Status(episode) & EPISODE_STATUS_DOWNLOADING);
    Focusable* activity = m_pActivities->GetActivityItem_wAssocFocGUID(episode->GetGUID());
    ASSERT_NE(activity, nullptr);
    EXPECT_EQ(activity->GetFieldString(ACTIVITY_ADDRESS, 0), address);
    activity->Release(nullptr);
    // The name comes from the decoded last part: "+" is no blank there.
    ASSERT_TRUE(PumpUntil([&] { return !Saved(episode).isEmpty(); }));
    // A saved-file value is an id, a colon and a name. Id 0 goes with the incomplete folder, as
    // the next check shows; a finished file carries its channel's id instead.
    EXPECT_EQ(Saved(episode), QStringLiteral("0:") + QString::fromUtf8(c.m_szFile));
    EXPECT_TRUE(QFileInfo::exists(IncompleteFolder() + u'/' + QString::fromUtf8(c.m_szFile)));

    // The same address again starts nothing: the running download is told.
    EXPECT_EQ(m_pController->DownloadEpisode(episode, 0, QString()), 0);
    // Fatal on purpose, since the next line indexes the list.
    ASSERT_EQ(m_pBoxes->AskedBoxes().size(), 1);
    EXPECT_TRUE(m_pBoxes->AskedBoxes()[0].text.endsWith(QLatin1String(kAlready)));
    EXPECT_EQ(m_pController->IsDownloadInFlight(address), 1);
    EXPECT_EQ(MediaTargets().size(), 1);
}

// The first case has "+" in both name and query: "/m/a+b.mp3?sig=a+b%2Fc%3D" must be requested
// unchanged and saved as "a+b.mp3". In the second, "%20" stays escaped in the request but becomes
// a blank in the file name "ep 1.mp3".
INSTANTIATE_TEST_SUITE_P(Addresses, SignedAddressTest,
    ::testing::Values(SignedCase { "PlusInNameAndQuery", "/m/a+b.mp3?sig=a+b%2Fc%3D", "a+b.mp3" },
        SignedCase { "EncodedSlashAndEquals", "/m/ep%201.mp3?X-Sig=x%2Fy%3D%3D", "ep 1.mp3" }),
    [](const auto& info) { return std::string(info.param.m_szName); });

TEST_F(DownloadRequestsTest, SavedEpisode_NoKeepsEverything_YesDownloadsAgain)
{
    AddChannel({ { "g1", "Saved one", "/m/saved.mp3" } });
    PodcastItem* episode = Episode("g1");
    ASSERT_NE(episode, nullptr);
    const int bin = m_pChannel->GetFocusableID();
    const QString folder = m_pController->GetBinDownloadFolder(m_pChannel);
    ASSERT_TRUE(QDir().mkpath(folder));
    WriteFileBytes(folder + QStringLiteral("/saved.mp3"), "old");
    // File, saved-file field and status bit are set by hand and must agree. Together they make the
    // state of a finished download without any transfer.
    episode->SetValueStr(PODCAST_SAVEDFILE, QStringLiteral("%1:saved.mp3").arg(bin), 1);
    episode->ReSetFocusableStatus(EPISODE_STATUS_DOWNLOADED, 0);

    // One answer for each of the two calls below, as both entry points ask before they touch a
    // saved file.
    m_pBoxes->QueueAnswer(IDNO);
    m_pBoxes->QueueAnswer(IDNO);
    EXPECT_EQ(m_pController->DownloadEpisode(episode, 0, QString()), 0);
    EXPECT_EQ(m_pController->AddIntoDownloadList(episode, 0), 0);
    ASSERT_EQ(m_pBoxes->AskedBoxes().size(), 2);
    for (const auto& box : m_pBoxes->AskedBoxes()) {
        EXPECT_EQ(box.text,
            QStringLiteral("Enclosure associated with post entitled\n\n \"Saved one\"") + kAgain);
        EXPECT_EQ(box.type, unsigned(MB_YESNO | MB_ICONWARNING));
    }
    EXPECT_EQ(Saved(episode), QStringLiteral("%1:saved.mp3").arg(bin));
    EXPECT_TRUE(Status(episode) & EPISODE_STATUS_DOWNLOADED);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/saved.mp3")));

    m_pBoxes->QueueAnswer(IDYES);
    EXPECT_EQ(m_pController->DownloadEpisode(episode, 0, QString()), 1);
    // Checked without pumping first, so the old file and its status bit have to be gone by the
    // time the call returns.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/saved.mp3")));
    EXPECT_FALSE(Status(episode) & EPISODE_STATUS_DOWNLOADED);
    ASSERT_TRUE(PumpUntil([&] { return MediaTargets().size() == 1; }));
    EXPECT_EQ(MediaTargets()[0], "/m/saved.mp3");
}

TEST_F(DownloadRequestsTest, SavedEpisode_YesInTheList_RemovesTheFileThenLists)
{
    AddChannel({ { "g1", "Saved one", "/m/saved.mp3" } });
    PodcastItem* episode = Episode("g1");
    ASSERT_NE(episode, nullptr);
    const QString folder = m_pController->GetBinDownloadFolder(m_pChannel);
    ASSERT_TRUE(QDir().mkpath(folder));
    WriteFileBytes(folder + QStringLiteral("/saved.mp3"), "old");
    episode->SetValueStr(
        PODCAST_SAVEDFILE, QStringLiteral("%1:saved.mp3").arg(m_pChannel->GetFocusableID()), 1);
    episode->ReSetFocusableStatus(EPISODE_STATUS_DOWNLOADED, 0);

    m_pBoxes->QueueAnswer(IDYES);
    EXPECT_EQ(m_pController->AddIntoDownloadList(episode, 0), 1);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/saved.mp3")));
    // The mask keeps bits 8 to 11. Testing for equality, not for set bits, also proves that no
    // other state in that group is left on.
    EXPECT_EQ(Status(episode) & 0xF00, EPISODE_STATUS_IN_LIST | EPISODE_STATUS_STOPPED);
    EXPECT_TRUE(m_pActivities->HasActivityFor(episode->GetGUID()));
    EXPECT_TRUE(MediaTargets().isEmpty());
}

TEST_F(DownloadRequestsTest, ListedWithoutActivity_IsDownloaded)
{
    AddChannel({ { "g1", "One", "/m/one.mp3" } });
    PodcastItem* episode = Episode("g1");
    ASSERT_NE(episode, nullptr);
    // A contradictory state: the bits say listed, but no activity backs them, and the saved name
    // points to a file that was not created. The call must not take the episode for one that is
    // waiting in the list.
    episode->ReSetFocusableStatus(EPISODE_STATUS_IN_LIST | EPISODE_STATUS_STOPPED, 0);
    episode->SetValueStr(PODCAST_SAVEDFILE, QStringLiteral("0:gone.mp3"), 1);

    EXPECT_EQ(m_pController->DownloadEpisode(episode, 0, QString()), 1);
    EXPECT_FALSE(Status(episode) & EPISODE_STATUS_IN_LIST);
    ASSERT_TRUE(PumpUntil([&] { return MediaTargets().size() == 1; }));
    EXPECT_EQ(MediaTargets()[0], "/m/one.mp3");
    // The field already holds "0:gone.mp3", so waiting for it to be non-empty would end at once.
    // Only the new name shows that the download has replaced it.
    ASSERT_TRUE(PumpUntil([&] { return Saved(episode) == QStringLiteral("0:one.mp3"); }));
    EXPECT_TRUE(m_pBoxes->AskedBoxes().isEmpty());
}

TEST_F(DownloadRequestsTest, Frozen_DownloadBecomesAListing_ThatSurvivesARestart)
{
    AddChannel({ { "g1", "One", "/m/one.mp3?k=a+b" } });
    PodcastItem* episode = Episode("g1");
    ASSERT_NE(episode, nullptr);
    const QString guid = episode->GetGUID();
    // The freeze is a static switch outside the fixture's own objects, so the test has to lift it
    // again before its last download.
    GlobalRelationsCtrl::FreezeAllActivities(1);

    // Returns 1 although no transfer starts: under the freeze the request is accepted as a paused
    // list entry.
    EXPECT_EQ(m_pController->DownloadEpisode(episode, 0, QString()), 1);
    EXPECT_EQ(Status(episode) & 0xF00, EPISODE_STATUS_IN_LIST | EPISODE_STATUS_STOPPED);
    EXPECT_EQ(m_pController->IsDownloadInFlight(episode->GetEnclosureFilePath()), 0);
    // Listed once: a second listing is refused.
    EXPECT_EQ(m_pController->AddIntoDownloadList(episode, 0), 0);

    // The activity store is read again as at the next start.
    m_pActivities->CloseResourceCtrl();
    // The new controller takes the fixture's pointer, so the lookups below see what was stored and
    // not the records the first one held in memory.
    m_pActivities = new ActivityCtrl;
    Focusable* activity = m_pActivities->GetActivityItem_wAssocFocGUID(guid);
    ASSERT_NE(activity, nullptr);
    EXPECT_EQ(activity->GetFieldString(ACTIVITY_ADDRESS, 0), m_server.Url("/m/one.mp3?k=a+b"));
    EXPECT_EQ(activity->GetFieldInt(ACTIVITY_STATE), ACTIVITY_STATE_PAUSED);
    EXPECT_EQ(activity->GetFieldInt(ACTIVITY_TYPE), ACTIVITY_KIND_DOWNLOAD);
    EXPECT_EQ(activity->GetFieldString(ACTIVITY_STATUSTEXT, 0), "Paused");
    EXPECT_EQ(activity->GetFieldString(ACTIVITY_TITLE, 0), "One");
    // The activity also records which database its episode lives in, beside the GUID it is found
    // by.
    EXPECT_EQ(activity->GetFieldInt(ACTIVITY_SERVEDDBID), episode->GetDB()->GetDBID());
    activity->Release(nullptr);
    EXPECT_TRUE(MediaTargets().isEmpty());

    // Thawed, the listed episode's download starts from its activity.
    GlobalRelationsCtrl::FreezeAllActivities(0);
    // The result is 0 here even though a transfer follows. The existing activity is resumed and no
    // new download is made, so the request at the server is the proof and not the return value.
    EXPECT_EQ(m_pController->DownloadEpisode(episode, 0, QString()), 0);
    ASSERT_TRUE(PumpUntil([&] { return MediaTargets().size() == 1; }));
    EXPECT_EQ(MediaTargets()[0], "/m/one.mp3?k=a+b");
}

TEST_F(DownloadRequestsTest, Standalone_GoesToTheBinPickerAndNothingElse)
{
    // Made without a parent and added to no channel, so there is no bin whose folder could take
    // the file. The test holds its own reference from Reserve until the Release at the end.
    auto* episode = new PodcastItem(nullptr);
    episode->SetFullyLoaded(1);
    episode->Reserve();
    episode->SetValueStr(PODCAST_ENCLOSURE, m_server.Url("/m/free.mp3"), 1);

    EXPECT_EQ(m_pController->DownloadEpisode(episode, 0, QString()), 0);
    EXPECT_EQ(m_pController->AddIntoDownloadList(episode, 0), 0);
    const QList<CommandRecorder::Command> commands = m_pDialogs->Commands(CMD_DLG_CHOOSE_BIN);
    ASSERT_EQ(commands.size(), 2);
    // The follow-up code keeps the two requests apart: once a bin is chosen, it tells whether to
    // download into it or only to list there.
    EXPECT_EQ(commands[0].m_nFollowUp, CMD_SUBS_DOWNLOAD_INTO);
    EXPECT_EQ(commands[1].m_nFollowUp, CMD_SUBS_LIST_INTO);
    for (const auto& command : commands) {
        EXPECT_EQ(command.m_nCode, CMD_DLG_CHOOSE_BIN);
        EXPECT_EQ(command.m_pRecord, episode);
    }
    EXPECT_EQ(episode->GetFocusableStatus() & 0xF00, 0);
    EXPECT_FALSE(m_pActivities->HasActivityFor(episode->GetGUID()));
    // The condition is never true, so this pumps events for its whole limit and gives an unwanted
    // request time to show up before the check that there is none.
    PumpUntil([] { return false; }, 100);
    EXPECT_TRUE(MediaTargets().isEmpty());
    episode->Release(nullptr);
}

// Names after the post title: the title, and what the listed episode's file is called.
struct NameCase {
    const char* m_szName;
    QString m_sTitle;
    // When empty, no exact name is compared and only the general rules for names are checked.
    QString m_sFile;
};

class TitleNameTest : public DownloadRequestsTest,
                      public ::testing::WithParamInterface<NameCase> { };

TEST_P(TitleNameTest, Listing_NamesTheFileAfterTheTitle_OneSafeNameWithItsExtension)
{
    const NameCase c = GetParam();
    AddChannel({ { "g1", "x", "/m/ep.mp3?sig=1" } }, OPTION_NAME_AFTER_TITLE);
    PodcastItem* episode = Episode("g1");
    ASSERT_NE(episode, nullptr);
    // Set on the record and not through the feed, because XML 1.0 cannot carry control characters
    // such as \x01.
    episode->SetValueStr(PODCAST_TITLE, c.m_sTitle, 1);

    EXPECT_EQ(m_pController->AddIntoDownloadList(episode, 0), 1);
    const QString saved = Saved(episode);
    ASSERT_TRUE(saved.startsWith(QLatin1String("0:")));
    const QString name = saved.mid(2);
    if (!c.m_sFile.isEmpty()) {
        EXPECT_EQ(name, c.m_sFile);
    }
    // A name that is already clean passes through the sanitizer unchanged, so equality shows that
    // nothing forbidden is left.
    EXPECT_EQ(SafeShell::SanitizeFileName(name), name);
    EXPECT_FALSE(name.startsWith(u'.'));
    EXPECT_TRUE(name.endsWith(QLatin1String(".mp3"))) << qPrintable(name);
    // The limit counts UTF-8 bytes, not characters, and includes the extension. A title of 400 "é"
    // takes 800 bytes, so it must be cut while ".mp3" stays at the end.
    EXPECT_LE(name.toUtf8().size(), 255);
    EXPECT_TRUE(SafeShell::IsPathInside(IncompleteFolder() + u'/' + name, IncompleteFolder()));
}

// In "Talk: A/B?..." the colon and the slash each become a blank, which gives two blanks after
// "Talk", and nothing of "?..." remains before the extension. ".hidden" loses its leading dot,
// which would hide the file on Unix systems.
INSTANTIATE_TEST_SUITE_P(Titles, TitleNameTest,
    ::testing::Values(NameCase { "ColonQuestionDots", "Talk: A/B?...", "Talk  A B.mp3" },
        NameCase { "UpTheTree", "../../x", "" }, NameCase { "Hidden", ".hidden", "hidden.mp3" },
        NameCase { "ControlCharacters",
            QStringLiteral("a\tb\nc\x01"
                           "d\x7f"),
            "" },
        NameCase { "FourHundredCharacters", QString(400, u'é'), "" }),
    [](const auto& info) { return std::string(info.param.m_szName); });

// Numbering starts at 2 and goes before the extension. The three episodes are only listed, so a
// name counts as taken although no download has run.
TEST_F(DownloadRequestsTest, Listing_SameTitleThrice_NumbersTheNames)
{
    AddChannel({ { "g1", "Talk: A/B?...", "/m/1.mp3" }, { "g2", "Talk: A/B?...", "/m/2.mp3" },
                   { "g3", "Talk: A/B?...", "/m/3.mp3" } },
        OPTION_NAME_AFTER_TITLE);
    QStringList names;
    for (const char* guid : { "g1", "g2", "g3" }) {
        PodcastItem* episode = Episode(QString::fromLatin1(guid));
        ASSERT_NE(episode, nullptr);
        EXPECT_EQ(m_pController->AddIntoDownloadList(episode, 0), 1);
        names.append(Saved(episode));
    }
    EXPECT_EQ(
        names, QStringList({ "0:Talk  A B.mp3", "0:Talk  A B(2).mp3", "0:Talk  A B(3).mp3" }));
}
