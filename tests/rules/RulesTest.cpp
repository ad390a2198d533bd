/*
 * Checks what the rule texts and the global settings make the controller do with new and
 * downloaded episodes: copy the file, add it to the playlist, start a command or play a sound. A
 * test writes rule text into a setting, loads it with Reload and then calls the static checks of
 * MainResourcesCtrl. Started commands run lumvio_argwriter, which leaves its arguments in a file
 * of the test folder for WrittenArguments to pick up. Settle runs a later command to its end,
 * which gives weight to a check that an earlier one left no file.
 */
#include "controller/ControllerTestSupport.h"

#include "common/ArgWriterOutput.h"

#include "controller/ControllerConstants.h"
#include "controller/EpisodeCommandList.h"
#include "items/PodcastItem.h"
#include "platform/Folders.h"
#include "platform/SafeShell.h"
#include "utilities/Utility.h"

#include <QFileInfo>

namespace {

const QString& ArgWriter = ArgWriterPath;

// The arguments lumvio_argwriter was started with, once its file is there.
QStringList WrittenArguments(const QString& path)
{
    // A wait that fails yields a marker instead of a list, so the comparison in the test fails
    // with a readable text.
    if (!PumpUntil([&] { return QFileInfo::exists(path); }))
        return { QStringLiteral("<never written>") };
    return ReadArgWriterOutput(path);
}

} // namespace

class RulesTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        // The sink is set through a static call, so it is named before the controller starts and
        // replaced again in TearDown.
        Utility::SetSoundSink(QStringLiteral("fakesink"));
        StartController();
    }
    void TearDown() override
    {
        Utility::SetSoundSink(QString());
        ControllerTest::TearDown();
    }

    QString Path(const QString& name) const { return m_dir.filePath(name); }
    QString Command(const QString& out, const QString& rest) const
    {
        // The output file comes first and is not among the arguments read back:
        // Command("global.txt", "%f") yields just the value of %f.
        return ArgWriter + u' ' + Path(out) + u' ' + rest;
    }
    void Reload()
    {
        // Changed rule text counts once it is loaded here, so a test calls this between SetText
        // and its checks.
        m_pController->LoadCustomizedCommandsForNewEpisodes();
        m_pController->LoadCustomizedCommandsForDownloadedEpisodes();
    }
    QString MakeFile(const QString& name, const QByteArray& bytes = "media")
    {
        // Missing folders are made first, since opening a file for writing does not create them.
        // An existing file is emptied and rewritten.
        QDir().mkpath(QFileInfo(Path(name)).path());
        QFile file(Path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return Path(name);
    }
    // A command that certainly runs, so the ones started before it had their chance.
    void Settle(const QString& out)
    {
        // The name must be new within the test: the wait ends as soon as the file exists, so a
        // leftover one would end it too early.
        SafeShell::StartCommandTemplate(Command(out, QStringLiteral("done")), {});
        EXPECT_EQ(WrittenArguments(Path(out)), QStringList { QStringLiteral("done") });
    }
};

TEST_F(RulesTest, DownloadRule_CopiesMatchingFileOnlyAndDecidesAlone)
{
    QDir().mkpath(Path("copies"));
    // The four fields are pattern, export folder, command and playlist flag, with '#' for an empty
    // one.
    SetText(
        Setting::CommandsToApplyAtDownloadEp, QStringLiteral("*.mp3|%1|#|1").arg(Path("copies")));
    // The global settings are filled in as well, to show that loaded rules shut them out even for
    // the .m4a, which matches no rule.
    SetText(Setting::AutoExportDir, Path("global"));
    SetBool(Setting::AddIntoPlaylistAtDownloadFinish, 1);
    SetText(Setting::GlobalCommandAtDownloadFinish, Command("global.txt", "%f"));
    QDir().mkpath(Path("global"));
    Reload();

    const QString mp3 = MakeFile("dl/Show.mp3");
    const QString m4a = MakeFile("dl/Show.m4a");
    PodcastItem episode;
    episode.SetValueStr(PODCAST_SAVEDFILE, mp3, 1);
    MainResourcesCtrl::CheckForExportDirForDownloadedEpisode(mp3);
    MainResourcesCtrl::CheckForRunCommandForDownloadedEpisode(&episode);
    MainResourcesCtrl::CheckForExportDirForDownloadedEpisode(m4a);
    EXPECT_TRUE(QFileInfo::exists(Path("copies/Show.mp3")));
    EXPECT_EQ(MainResourcesCtrl::CheckForAddToPlayListForDownloadedEpisode(mp3), 1);
    EXPECT_EQ(MainResourcesCtrl::CheckForAddToPlayListForDownloadedEpisode(m4a), 0);
    EXPECT_FALSE(QFileInfo::exists(Path("copies/Show.m4a")));
    EXPECT_FALSE(QFileInfo::exists(Path("global/Show.m4a")));

    // An existing copy stays as it is.
    MakeFile("copies/Show.mp3", "older");
    MainResourcesCtrl::CheckForExportDirForDownloadedEpisode(mp3);
    QFile copy(Path("copies/Show.mp3"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // The source holds "media", so a copy written over this one would read differently.
    EXPECT_EQ(copy.readAll(), "older");

    Settle("settle.txt");
    // The .mp3 rule has an empty command, and that does not fall back to the global one.
    EXPECT_FALSE(QFileInfo::exists(Path("global.txt")));

    // Without rules the global settings apply.
    SetText(Setting::CommandsToApplyAtDownloadEp, QString());
    Reload();
    EXPECT_EQ(MainResourcesCtrl::CheckForAddToPlayListForDownloadedEpisode(m4a), 1);
    MainResourcesCtrl::CheckForExportDirForDownloadedEpisode(m4a);
    EXPECT_TRUE(QFileInfo::exists(Path("global/Show.m4a")));
    PodcastItem other;
    other.SetValueStr(PODCAST_SAVEDFILE, m4a, 1);
    MainResourcesCtrl::CheckForRunCommandForDownloadedEpisode(&other);
    EXPECT_EQ(WrittenArguments(Path("global.txt")), QStringList { m4a });
}

TEST_F(RulesTest, NewEpisodeRules_MalformedRuleRunsNothingEmptyTextRunsGlobal)
{
    SetText(Setting::GlobalCommandAtNew, Command("global.txt", "%u"));
    // Three fields where a rule has four. The text is not empty, so the global command stays out
    // although no usable rule is left.
    SetText(Setting::CommandsToApplyAtNewEp, QStringLiteral("*.mp3|1|1"));
    Reload();
    MainResourcesCtrl::CheckForRunCommandForNewEpisode(QStringLiteral("http://h/a.mp3"));
    Settle("settle.txt");
    EXPECT_FALSE(QFileInfo::exists(Path("global.txt")));

    SetText(Setting::CommandsToApplyAtNewEp, QString());
    Reload();
    MainResourcesCtrl::CheckForRunCommandForNewEpisode(QStringLiteral("http://h/a.mp3"));
    EXPECT_EQ(WrittenArguments(Path("global.txt")), QStringList { "http://h/a.mp3" });
}

TEST_F(RulesTest, RuleTable_PatternsEscapesAndLaterRules)
{
    // '@' parts the rules, so this text holds four, two of them for *.ogg.
    SetText(Setting::CommandsToApplyAtDownloadEp,
        QStringLiteral("*.mp3|#|#|1@*.ogg|#|x|1@*.ogg|#|y|0@*.wav|#|#|0"));
    Reload();
    struct Case {
        const char* path;
        int playlist;
    };
    // Matching ignores case, and a query after the extension prevents a match. For b.ogg the first
    // rule says 1 and the later one 0, and the 1 stands.
    for (const Case& c : { Case { "/d/A.MP3", 1 }, Case { "http://h/a.mp3?x=1", 0 },
             Case { "/d/noextension", 0 }, Case { "/d/b.ogg", 1 }, Case { "/d/c.wav", 0 } })
        EXPECT_EQ(MainResourcesCtrl::CheckForAddToPlayListForDownloadedEpisode(c.path), c.playlist)
            << c.path;

    // '&pipe;' and '&at;' come back in the command; the later rule's command wins, and
    // '#' is an empty command.
    SetText(Setting::CommandsToApplyAtNewEp,
        QStringLiteral("*.mp3|1|%1|1@*.mp3|1|%2|1@*.ogg|1|#|1")
            .arg(Command("first.txt", "%n"), Command("later.txt", "a&pipe;b x&at;y")));
    Reload();
    MainResourcesCtrl::CheckForRunCommandForNewEpisode(QStringLiteral("http://h/a.mp3"));
    MainResourcesCtrl::CheckForRunCommandForNewEpisode(QStringLiteral("http://h/a.ogg"));
    // The template is split at the blank, and each part gets its escaped character back without
    // being split at it.
    EXPECT_EQ(WrittenArguments(Path("later.txt")), (QStringList { "a|b", "x@y" }));
    EXPECT_FALSE(QFileInfo::exists(Path("first.txt")));
}

TEST_F(RulesTest, NewEpisodeCommand_FeedValuesStayOneArgumentAndCannotBeOptions)
{
    SetText(Setting::CommandsToApplyAtNewEp,
        QStringLiteral("*.mp3|1|%1|1").arg(Command("args.txt", "%u %n")));
    Reload();
    MainResourcesCtrl::CheckForRunCommandForNewEpisode(QStringLiteral("http://h/-o.mp3"));
    MainResourcesCtrl::CheckForRunCommandForNewEpisode(
        QStringLiteral("http://h/a b\"c;$(id)%n.mp3"));
    // The blank and the quote arrive as %20 and %22. The "%n" inside the address stays as it is,
    // so inserted values are not expanded a second time.
    EXPECT_EQ(WrittenArguments(Path("args.txt")),
        (QStringList { "http://h/a%20b%22c;$(id)%n.mp3", "a%20b%22c;$(id)%n.mp3" }));

    // Only the second start wrote; a name starting with "-" started nothing.
    QFile::remove(Path("args.txt"));
    // Repeated alone with the file removed, because the other command's output would have hidden a
    // write by the first call.
    MainResourcesCtrl::CheckForRunCommandForNewEpisode(QStringLiteral("http://h/-o.mp3"));
    Settle("settle.txt");
    EXPECT_FALSE(QFileInfo::exists(Path("args.txt")));
}

TEST_F(RulesTest, DownloadCommand_OptionTailReplacesTheSavedFile)
{
    // %s is the folder and %n the file name with its extension, so "dl dir/Show 1.mp3" gives "dl
    // dir/Show 1.mp3.wav". The bracketed tail is taken off before the start and does not show up
    // among the arguments.
    SetText(Setting::CommandsToApplyAtDownloadEp,
        QStringLiteral("*.mp3|#|%1|0")
            .arg(Command("args.txt", "%f \"%s/%n.wav\" [lumvio[replacedownloadfile=%s/%n.wav]]")));
    Reload();
    const QString file = MakeFile("dl dir/Show 1.mp3");
    PodcastItem episode;
    episode.SetValueStr(PODCAST_SAVEDFILE, file, 1);
    MainResourcesCtrl::CheckForRunCommandForDownloadedEpisode(&episode);
    EXPECT_EQ(WrittenArguments(Path("args.txt")), (QStringList { file, file + ".wav" }));
    EXPECT_EQ(episode.GetFieldString(PODCAST_SAVEDFILE, 0), file + ".wav");

    // A downloaded file named like an option starts nothing.
    QFile::remove(Path("args.txt"));
    PodcastItem dashed;
    dashed.SetValueStr(PODCAST_SAVEDFILE, MakeFile("dl/-o.mp3"), 1);
    // %n is used because it starts with the dash itself, while %f would start with the folder.
    SetText(Setting::CommandsToApplyAtDownloadEp,
        QStringLiteral("*.mp3|#|%1|0").arg(Command("args.txt", "%n")));
    Reload();
    MainResourcesCtrl::CheckForRunCommandForDownloadedEpisode(&dashed);
    Settle("settle.txt");
    EXPECT_FALSE(QFileInfo::exists(Path("args.txt")));
}

TEST_F(RulesTest, Sounds_MissingShippedNamePlaysShippedOneOtherMissingPlaysNothing)
{
    const QString shipped
        = Folders::ProgramFolder() + QStringLiteral("/SoundNotification/NewEpisode.wav");
    ASSERT_TRUE(QFileInfo::exists(shipped));
    // The folder is missing, but the file name equals that of a shipped sound, which is what the
    // replacement goes by.
    SetText(Setting::NotifSoundAtNewEpisode, Path("gone/NewEpisode.wav"));
    MainResourcesCtrl::PlayNotifSoundForNewEpisode();
    // The outcome is read from the setting, which now holds the shipped path.
    EXPECT_EQ(Text(Setting::NotifSoundAtNewEpisode), shipped);

    SetText(Setting::NotifSoundAtDownload, Path("gone/Other.wav"));
    MainResourcesCtrl::PlayNotifSoundForDownloadedEpisode();
    EXPECT_EQ(Text(Setting::NotifSoundAtDownload), Path("gone/Other.wav"));
}

TEST_F(RulesTest, RuleTable_TypeStoredInCapitalsMatchesAndEscapedValuesComeBackWhole)
{
    // The folder name holds both separators and a literal "&at;", which would come back as '@' if
    // Encode left its ampersand alone.
    SetText(Setting::CommandsToApplyAtDownloadEp,
        EpisodeCommandList::Encode(
            { { QStringLiteral("*.MP3"), Path("a|b@c&at;"), QString(), 1 } }));
    Reload();
    EXPECT_EQ(MainResourcesCtrl::CheckForAddToPlayListForDownloadedEpisode("/d/a.mp3"), 1);
    // The folder is made under the unescaped name, so the copy lands in it only if decoding
    // restores each character.
    QDir().mkpath(Path("a|b@c&at;"));
    MainResourcesCtrl::CheckForExportDirForDownloadedEpisode(MakeFile("dl/x.mp3"));
    EXPECT_TRUE(QFileInfo::exists(Path("a|b@c&at;/x.mp3")));
}
