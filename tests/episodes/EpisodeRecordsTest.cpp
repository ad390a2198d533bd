/*
 * Checks that an episode's record and its audio file stay in step while a finished download is
 * filed into a bin's folder, deleted, repaired or tagged. The tests write real files, add an
 * episode whose saved-file field has the form "binId:name", with id 0 standing for the incomplete
 * folder, run one operation and compare field and disk afterwards. Moves across file systems and
 * failing moves are brought about by swapping the rename function of EpisodeFiles; the fixture's
 * TearDown takes the replacement out again, so a test may end with its own still set.
 */
#include "EpisodesTestSupport.h"

#include "media/MP3TagExtractor.h"
#include "media/MediaTestSupport.h"

#include <cerrno>

namespace {
// Serves both as a full status value when an episode is added and as a mask when one is checked,
// since a status can carry other bits as well.
constexpr int Downloaded = FOCUSABLE_STATUS_DOWNLOADED;
}

using EpisodeRecords = EpisodesTest;

// A file may not take a name that is already used in the bin's folder. The number goes before the
// extension and counts up from 2 to the first free name: show.mp3 and show(2).mp3 exist, so the
// new file becomes show(3).mp3.
TEST_F(EpisodeRecords, Filing_ClashingNamesTakeFreeNames_AndTheEpisodeIsLinked)
{
    // Three different contents let the reads below tell a renamed file from an overwritten one.
    Write(BinFolder(12) + QStringLiteral("/show.mp3"), "first");
    Write(BinFolder(12) + QStringLiteral("/show(2).mp3"), "second");
    Write(Incomplete() + QStringLiteral("/show.mp3"), "third");
    PodcastItem* episode
        = AddEpisode(12, QStringLiteral("a"), QStringLiteral("0:show.mp3"), Downloaded);
    episode->MoveFinishedDownload();
    // Both halves of the field change: the id from 0 to 12 because the file moved, and the name to
    // the one really taken. With either half left as it was, the path built from the field would
    // lead to no file or to somebody else's.
    EXPECT_EQ(Saved(episode), "12:show(3).mp3");
    EXPECT_EQ(Read(BinFolder(12) + QStringLiteral("/show(3).mp3")), "third");
    EXPECT_EQ(Read(BinFolder(12) + QStringLiteral("/show.mp3")), "first");
    EXPECT_EQ(Read(BinFolder(12) + QStringLiteral("/show(2).mp3")), "second");
    EXPECT_FALSE(QFileInfo::exists(Incomplete() + QStringLiteral("/show.mp3")));
    EXPECT_EQ(episode->GetSavedFileFullPath(), BinFolder(12) + QStringLiteral("/show(3).mp3"));
    EXPECT_EQ(episode->GetSavedFileName(), "show(3).mp3");
    EXPECT_TRUE(IsInDownloadedEpisodes(episode));
    // The bin's store has to find the episode by its new name, not by the one it was downloaded
    // under.
    EXPECT_EQ(Store(12)->IsDownloadedEpisode(QStringLiteral("show(3).mp3")), episode);

    // A name without "." is numbered as well; the other file stays.
    Write(BinFolder(12) + QStringLiteral("/show"), "other");
    Write(Incomplete() + QStringLiteral("/show"), "bare");
    PodcastItem* bare = AddEpisode(12, QStringLiteral("b"), QStringLiteral("0:show"), Downloaded);
    bare->MoveFinishedDownload();
    EXPECT_EQ(Saved(bare), "12:show(2)");
    EXPECT_EQ(Read(BinFolder(12) + QStringLiteral("/show")), "other");
    // Taking another name is no failure, so the user is not asked about it.
    EXPECT_TRUE(m_pBoxes->AskedBoxes().isEmpty());
}

TEST_F(EpisodeRecords, Filing_FailedMove_KeepsField21OnTheFileAndTellsWithoutWaiting)
{
    // A file stands where the bin's folder should be.
    Write(BinFolder(12), "in the way");
    // With a plain file at the folder's path nothing can be put into that folder, whatever rights
    // the test runs with, so the move is bound to fail.
    Write(Incomplete() + QStringLiteral("/show.mp3"), "episode");
    PodcastItem* episode
        = AddEpisode(12, QStringLiteral("a"), QStringLiteral("0:show.mp3"), Downloaded);
    episode->MoveFinishedDownload();
    // The id stays 0 because the bytes are still in the incomplete folder. A record changed ahead
    // of the failed move would point into a folder that does not exist.
    EXPECT_EQ(Saved(episode), "0:show.mp3");
    EXPECT_EQ(episode->GetSavedFileFullPath(), Incomplete() + QStringLiteral("/show.mp3"));
    EXPECT_EQ(Read(Incomplete() + QStringLiteral("/show.mp3")), "episode");
    EXPECT_EQ(Read(BinFolder(12)), "in the way");
    // The box is shown later on the GUI thread; the caller went on at once.
    EXPECT_TRUE(m_pBoxes->AskedBoxes().isEmpty());
    // The event loop has to run before the box appears. The check is a fatal one because the next
    // statement takes the first box from the list.
    ASSERT_TRUE(PumpUntil([this] { return !m_pBoxes->AskedBoxes().isEmpty(); }));
    EXPECT_EQ(m_pBoxes->AskedBoxes()[0].text,
        QStringLiteral("Lumvio failed to move downloaded file into following folder :\n\n")
            + BinFolder(12));

    // The repair keeps the record: the file is where field 21 says.
    episode->CheckForErroneousCase(1);
    EXPECT_EQ(Saved(episode), "0:show.mp3");
}

// The id in the field can name another bin than the one holding the episode. Here 12 says where
// the file lies and 15 is the bin whose store has the episode, so filing goes from the first to
// the second.
TEST_F(EpisodeRecords, Filing_FromBin12To15_RewritesTheIdAndMovesTheFile)
{
    Write(BinFolder(12) + QStringLiteral("/show.mp3"), "moved");
    PodcastItem* episode
        = AddEpisode(15, QStringLiteral("a"), QStringLiteral("12:show.mp3"), Downloaded);
    episode->MoveFinishedDownload();
    EXPECT_EQ(Saved(episode), "15:show.mp3");
    EXPECT_EQ(Read(BinFolder(15) + QStringLiteral("/show.mp3")), "moved");
    EXPECT_FALSE(QFileInfo::exists(BinFolder(12) + QStringLiteral("/show.mp3")));

    // Filed in its own bin already: nothing moves.
    episode->MoveFinishedDownload();
    // Were the file's own name counted as a clash, this would read 15:show(2).mp3.
    EXPECT_EQ(Saved(episode), "15:show.mp3");
    EXPECT_EQ(Read(BinFolder(15) + QStringLiteral("/show.mp3")), "moved");
}

TEST_F(EpisodeRecords, Filing_AcrossFileSystems_CopiesThenDeletes_AFailureKeepsTheSource)
{
    // The replacement returns an errno value. EXDEV is what a rename gives when source and target
    // lie on different file systems, so the copying path is taken without a second disk.
    EpisodeFiles::SetRenameFunction([](const QString&, const QString&) { return EXDEV; });
    Write(Incomplete() + QStringLiteral("/show.mp3"), "episode");
    PodcastItem* episode
        = AddEpisode(12, QStringLiteral("a"), QStringLiteral("0:show.mp3"), Downloaded);
    episode->MoveFinishedDownload();
    EXPECT_EQ(Saved(episode), "12:show.mp3");
    EXPECT_EQ(Read(BinFolder(12) + QStringLiteral("/show.mp3")), "episode");
    EXPECT_FALSE(QFileInfo::exists(Incomplete() + QStringLiteral("/show.mp3")));

    // EIO says nothing about two file systems, so filing gives up here: the file stays in bin 12's
    // folder and the field goes on naming it there.
    EpisodeFiles::SetRenameFunction([](const QString&, const QString&) { return EIO; });
    // This episode belongs to bin 15 but names the file just filed in bin 12, so filing it needs a
    // move.
    PodcastItem* other
        = AddEpisode(15, QStringLiteral("b"), QStringLiteral("12:show.mp3"), Downloaded);
    other->MoveFinishedDownload();
    EXPECT_EQ(Saved(other), "12:show.mp3");
    EXPECT_EQ(Read(BinFolder(12) + QStringLiteral("/show.mp3")), "episode");
}

namespace {

// An episode whose every save first looks at what the record stored last: a power cut
// just before the save leaves that record, and the file it names must be whole.
class CutBeforeEachSave : public PodcastItem {
public:
    // Turns a stored value such as "12:one.mp3" into the path it stands for. While it is not set,
    // saves go through without the check.
    std::function<QString(const QString& saved)> m_fnPath;
    // The bytes the named file has to hold; a file that is missing, shorter or different counts as
    // broken.
    QByteArray m_aWhole;
    // The saved-file field as of the last save that succeeded, empty before the first one.
    QString m_sStored;
    // Collects the stored values that failed the check, so that a failing test shows at which step
    // the file was not whole.
    QStringList m_aBroken;

    // The check goes by m_sStored and not by the field, since at this moment the field may already
    // hold the new value while the stored record still has the old one.
    int SaveFocusable() override
    {
        if (m_fnPath && !m_sStored.isEmpty()) {
            QFile file(m_fnPath(m_sStored));
            if (!file.open(QIODevice::ReadOnly) || file.readAll() != m_aWhole)
                m_aBroken.append(m_sStored);
        }
        const int saved = PodcastItem::SaveFocusable();
        // A save that returns 0 leaves the earlier value in place, as that is still what the
        // stored record says.
        if (saved)
            m_sStored = GetFieldString(PODCAST_SAVEDFILE, 0);
        return saved;
    }
};

} // namespace

// Filing a finished download: at every moment the stored record names the whole file,
// on one file system (a link, then the record, then the partial name goes) and across
// two (a copy put in place, then the record, then the partial file goes).
TEST_F(EpisodeRecords, Filing_APowerCutAtAnyMomentLeavesTheRecordNamingTheWholeFile)
{
    for (const bool across : { false, true }) {
        SCOPED_TRACE(across ? "across file systems" : "one file system");
        // An empty function leaves the built-in rename in use, as the nullptr in TearDown does;
        // the other one reports two file systems for whatever it is asked to move.
        EpisodeFiles::SetRenameFunction(across
                ? EpisodeFiles::RenameFunction([](const QString&, const QString&) { return EXDEV; })
                : EpisodeFiles::RenameFunction());
        // Different names keep the second turn from clashing with the file the first one left in
        // bin 12, which would add a number to the name.
        const QString name = across ? QStringLiteral("across.mp3") : QStringLiteral("one.mp3");
        // 12305 bytes: three blocks of 4096 and 17 more, so a copy that lost its last, partly
        // filled block would not compare equal.
        const QByteArray whole(3 * 4096 + 17, across ? 'x' : 'o');
        Write(Incomplete() + u'/' + name, whole);
        // AddEpisode makes a plain PodcastItem, so the subclass is created here and given the same
        // fields by hand.
        auto* made = new CutBeforeEachSave;
        made->SetGUID(name);
        made->SetValueStr(PODCAST_TITLE, name, 1);
        made->SetValueStr(PODCAST_POSTGUID, QStringLiteral("feed-") + name, 1);
        made->SetValueStr(PODCAST_ENCLOSURE, QStringLiteral("http://host/") + name, 1);
        made->SetValueStr(PODCAST_SAVEDFILE, QStringLiteral("0:") + name, 1);
        made->SetValueInt(FIELD_STATUS, Downloaded, 1);
        // The test goes on with the object the store returns. The cast makes sure that it is still
        // the checking subclass, as a plain PodcastItem would save without looking at the file.
        auto* episode = dynamic_cast<CutBeforeEachSave*>(InsertEpisode(Store(12), made));
        ASSERT_NE(episode, nullptr);
        episode->m_aWhole = whole;
        // "0:one.mp3" gives one.mp3 in the incomplete folder. Other ids are taken as bin 12, the
        // one place this test files to.
        episode->m_fnPath = [this](const QString& saved) {
            return (saved.startsWith(QStringLiteral("0:")) ? Incomplete() : BinFolder(12)) + u'/'
                + saved.mid(saved.indexOf(u':') + 1);
        };
        // Makes sure that "0:" and the name are stored before filing starts, because a save with
        // nothing stored before it is not checked.
        ASSERT_TRUE(episode->SaveFocusable());

        episode->MoveFinishedDownload();
        EXPECT_EQ(Saved(episode), QStringLiteral("12:") + name);
        // The stored value counts here, not just the one in memory: a record left at id 0 would
        // name a file that is gone.
        EXPECT_EQ(episode->m_sStored, QStringLiteral("12:") + name);
        EXPECT_EQ(Read(BinFolder(12) + u'/' + name), whole);
        EXPECT_FALSE(QFileInfo::exists(Incomplete() + u'/' + name));
        EXPECT_EQ(episode->m_aBroken, QStringList());
        // No helper file may stay behind in the bin's folder. On Unix a name with a leading dot is
        // hidden, so without QDir::Hidden this list would be empty whatever lay there.
        EXPECT_TRUE(
            QDir(BinFolder(12))
                .entryList(QStringList { QStringLiteral(".lumvio*") }, QDir::Files | QDir::Hidden)
                .isEmpty());
    }
}

// Deleting has two halves that are checked apart: the record lets go of its file in all four
// cases, while just the last case's file leaves the disk.
TEST_F(EpisodeRecords, Delete_OnlyTheDownloadFoldersOwnRegularFiles)
{
    const QString outside = m_dir.path() + QStringLiteral("/outside.mp3");
    Write(outside, "keep");
    Write(BinFolder(12) + QStringLiteral("/mine.mp3"), "mine");
    ASSERT_TRUE(QFile::link(outside, BinFolder(12) + QStringLiteral("/link.mp3")));
    const struct {
        const char* name;
        QString saved;
    } cases[] = {
        { "full path outside", outside },
        { "climbing name", QStringLiteral("12:../../outside.mp3") },
        { "link out of the folder", QStringLiteral("12:link.mp3") },
        { "own file", QStringLiteral("12:mine.mp3") },
    };
    int n = 0;
    for (const auto& c : cases) {
        PodcastItem* episode = AddEpisode(12, QStringLiteral("d%1").arg(++n), c.saved, Downloaded);
        // The result is 1 even where the file is left alone, so a caller cannot tell from it that
        // something was removed from the disk.
        EXPECT_EQ(episode->DeletePodcastFile(1, 0), 1) << c.name;
        EXPECT_EQ(Saved(episode), "") << c.name;
        EXPECT_EQ(episode->GetFieldLong(PODCAST_DOWNLOADSIZE), 0) << c.name;
        EXPECT_FALSE(episode->GetFocusableStatus() & Downloaded) << c.name;
    }
    EXPECT_EQ(Read(outside), "keep");
    // isSymLink looks at the link itself, while exists() would follow it to the outside file and
    // say nothing about the link.
    EXPECT_TRUE(QFileInfo(BinFolder(12) + QStringLiteral("/link.mp3")).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(BinFolder(12) + QStringLiteral("/mine.mp3")));
}

TEST_F(EpisodeRecords, Delete_DeletableFlagDownloadingAndEmptyFolders)
{
    SetBool(Setting::DeleteEmptyDownloadFolders, 1);
    Write(BinFolder(12) + QStringLiteral("/show.mp3"), "x");
    PodcastItem* episode
        = AddEpisode(12, QStringLiteral("a"), QStringLiteral("12:show.mp3"), Downloaded);
    // This file has two uses: its episode is still downloading, which blocks a delete, and it
    // keeps the folder from being empty when show.mp3 goes.
    Write(BinFolder(12) + QStringLiteral("/busy.mp3"), "x");
    PodcastItem* busy = AddEpisode(
        12, QStringLiteral("b"), QStringLiteral("12:busy.mp3"), FOCUSABLE_STATUS_DOWNLOADING);

    episode->SetEpisodeFileDeletable(0);
    // With 0 as the first argument the episode's own flag decides: the call returns 0 and the file
    // stays.
    EXPECT_EQ(episode->DeletePodcastFile(0, 0), 0);
    EXPECT_TRUE(QFileInfo::exists(BinFolder(12) + QStringLiteral("/show.mp3")));
    // Here 1 as the first argument does not help, since a file that is still being downloaded is
    // kept in any case.
    EXPECT_EQ(busy->DeletePodcastFile(1, 0), 0);
    EXPECT_TRUE(QFileInfo::exists(BinFolder(12) + QStringLiteral("/busy.mp3")));

    // The episode is still marked as not deletable; 1 as the first argument overrides the flag
    // that stopped the call above.
    EXPECT_EQ(episode->DeletePodcastFile(1, 0), 1);
    EXPECT_FALSE(QFileInfo::exists(BinFolder(12) + QStringLiteral("/show.mp3")));
    EXPECT_TRUE(QFileInfo(BinFolder(12)).isDir()) << "a folder with a file in it stays";

    // Taking the downloading bit away is the one difference from the refused call above, so the
    // bit alone was what blocked it.
    busy->ReSetFocusableStatus(0, FOCUSABLE_STATUS_DOWNLOADING);
    EXPECT_EQ(busy->DeletePodcastFile(1, 0), 1);
    EXPECT_FALSE(QFileInfo::exists(BinFolder(12))) << "the empty folder goes";
    // Clearing away empty folders stops at the bin's own folder; the base and the incomplete
    // folder are kept.
    EXPECT_TRUE(QFileInfo(Base()).isDir());
    EXPECT_TRUE(QFileInfo(Incomplete()).isDir());
}

// The steps build on each other: each repair starts from the record and the folder contents that
// the step before it left.
TEST_F(EpisodeRecords, Repair_MatchesTheRecordToTheDisk)
{
    // A file named in field 21 without the downloaded bit gets it, and its link.
    Write(BinFolder(12) + QStringLiteral("/kept.mp3"), "x");
    PodcastItem* kept = AddEpisode(12, QStringLiteral("b"), QStringLiteral("12:kept.mp3"));
    kept->CheckForErroneousCase(0);
    EXPECT_TRUE(kept->GetFocusableStatus() & Downloaded);
    EXPECT_TRUE(IsInDownloadedEpisodes(kept));

    // Then the file is removed by hand. With nothing else in its folder, the folder may
    // be a mount point whose disk is away: the record keeps the file.
    QFile::remove(BinFolder(12) + QStringLiteral("/kept.mp3"));
    kept->CheckForErroneousCase(0);
    EXPECT_EQ(Saved(kept), "12:kept.mp3");
    EXPECT_TRUE(kept->GetFocusableStatus() & Downloaded);

    // Beside another file the folder is really there: the record lets go of it.
    Write(BinFolder(12) + QStringLiteral("/other.mp3"), "x");
    kept->CheckForErroneousCase(0);
    EXPECT_EQ(Saved(kept), "");
    EXPECT_FALSE(kept->GetFocusableStatus() & Downloaded);
    EXPECT_FALSE(IsInDownloadedEpisodes(kept));

    // A file where the download would go is taken when nobody else owns it.
    Write(BinFolder(12) + QStringLiteral("/found.mp3"), "x");
    // The expected name is the last part of the enclosure's path without the query, so
    // "found.mp3?x=1" gives found.mp3. The saved-file field is empty, which leaves the enclosure
    // as the lead to the file.
    PodcastItem* found = AddEpisode(
        12, QStringLiteral("c"), QString(), 0, QStringLiteral("http://host/found.mp3?x=1"));
    QString name;
    EXPECT_EQ(found->GetSupposedToBeSavedFileFullPath(name),
        BinFolder(12) + QStringLiteral("/found.mp3"));
    found->CheckForErroneousCase(1);
    EXPECT_EQ(Saved(found), "12:found.mp3");
    EXPECT_TRUE(found->GetFocusableStatus() & Downloaded);
}

TEST_F(EpisodeRecords, Tags_AnMp3MadeByGStreamerCarriesEveryFrame)
{
    // GStreamer has to be initialised before other use of it, so this comes ahead of making the
    // audio.
    MediaTest::InitGStreamer();
    const QByteArray audio = MediaTest::MakeMp3(m_dir.path());
    ASSERT_FALSE(audio.isEmpty());
    // The title reads the filler text already; the other frames are missing.
    Write(Incomplete() + QStringLiteral("/tagged.mp3"),
        MediaTest::TagV2(3,
            MediaTest::FrameV23("TIT2", MediaTest::Text(0, "testyfilled"))
                + MediaTest::FrameV23("TPE1", MediaTest::Text(0, "Artist")))
            + audio);
    PodcastItem* episode
        = AddEpisode(12, QStringLiteral("a"), QStringLiteral("0:tagged.mp3"), Downloaded);
    // Taken as an episode of no channel: its tags are prepared without rules of the bin.
    episode->SetValueStr(PODCAST_SOURCECHANNEL, QString(), 1);
    // Filing is also the step that prepares the tags, so the checks below read the file at its new
    // place in bin 12.
    episode->MoveFinishedDownload();
    ASSERT_EQ(Saved(episode), "12:tagged.mp3");
    const QByteArray file = Read(BinFolder(12) + QStringLiteral("/tagged.mp3"));
    for (const char* id : { "TIT2", "TALB", "TCOM", "TCON" }) {
        const MediaTest::StoredFrame frame = MediaTest::FindFrameV23(file, id);
        ASSERT_TRUE(frame.found) << id;
        // The first byte of a text frame gives its encoding and is skipped; null bytes are
        // dropped, which leaves a single blank. TIT2 held "testyfilled" before, so filing replaces
        // that text as well as adding the missing frames.
        EXPECT_EQ(frame.body.mid(1).replace('\0', ""), " ") << id;
    }
    EXPECT_TRUE(MediaTest::FindFrameV23(file, "COMM").found);
    // TPE1 came with a real value, which must survive the rewriting of the tag.
    EXPECT_TRUE(MediaTest::FindFrameV23(file, "TPE1").body.contains("Artist"));
    // The test sets no duration itself, so the value must have been filled in along the way.
    EXPECT_GE(episode->GetFieldInt(PODCAST_DURATION), 2);
    // The tag stands in front of the audio and can change its length, so the audio is compared
    // from the end of the file.
    EXPECT_TRUE(file.endsWith(audio)) << "no audio byte changed";
}
