/*
 * Runs the real move and export dialog against folders on disk and checks what it leaves behind. A
 * test adds channels, gives their episodes files with GiveFile, then passes a command and a target
 * to Run, which returns the finished dialog. The checks compare file contents at the old and new
 * places, the episodes' saved-file fields, and the dialog's counts, texts and layout. Contents
 * differ between files, so a file that was swapped or overwritten shows up. Only files that belong
 * to an episode, and partial downloads, may move.
 */
#include "DownloadRequestsSupport.h"

#include "controller/CMoveBaseDownloadPathDlg.h"

#include <QFile>
#include <QProgressBar>

// Download folders on disk with episodes that own files in them, moved and exported
// through the real dialog on the offscreen platform.
class FolderMovesTest : public DownloadRequestsTest {
protected:
    void SetUp() override
    {
        DownloadRequestsTest::SetUp();
        // The delay is static and outlives the dialog and the test, so TearDown has to put a value
        // back for whatever runs next in the process.
        CMoveBaseDownloadPathDlg::SetStartDelay(0);
    }
    void TearDown() override
    {
        CMoveBaseDownloadPathDlg::SetStartDelay(1000);
        DownloadRequestsTest::TearDown();
    }

    QString Base() const { return MainResourcesCtrl::GetDownloadBase(); }

    // The episode owns a file of that name and content in its channel's folder.
    void GiveFile(
        ChannelItem* channel, PodcastItem* episode, const QString& name, const QByteArray& content)
    {
        const QString folder = m_pController->GetBinDownloadFolder(channel);
        // A fatal check in a helper ends only the helper. The calling test goes on, with the
        // failure recorded.
        ASSERT_FALSE(folder.isEmpty());
        ASSERT_TRUE(QDir().mkpath(folder));
        WriteFileBytes(folder + u'/' + name, content);
        // The field stores the channel's id and the bare name, not a path. The folder is worked
        // out from the id, which is why a moved folder need not change this value.
        episode->SetValueStr(
            PODCAST_SAVEDFILE, QStringLiteral("%1:%2").arg(channel->GetFocusableID()).arg(name), 1);
        episode->ReSetFocusableStatus(EPISODE_STATUS_DOWNLOADED, 0);
        episode->SaveFocusable();
        // The channel's store keeps its own link from file name to episode, which
        // IsDownloadedEpisode reads. Without this step the field and the store would disagree
        // about who owns the file.
        channel->GetPostCtrl(0)->RegisterDownloadingFileName(name, episode);
    }

    // Runs the dialog for the command; the dialog as it ended.
    std::unique_ptr<CMoveBaseDownloadPathDlg> Run(int command, const QString& link,
        Focusable* record = nullptr, const QList<Focusable*>& selection = {})
    {
        PANELVIEWMESSAGE message;
        message.m_nCommand = command;
        // The target travels in the text field: a folder for moves and for exports of several
        // files, a full file path for an export of one. The record is the channel whose folder
        // moves, and the selection holds the episodes to export.
        message.m_sFirstText = link;
        message.m_pFocusable = record;
        message.m_aSelection = selection;
        auto dialog = std::make_unique<CMoveBaseDownloadPathDlg>();
        dialog->SetCommand(message);
        // Returns only when the dialog has ended, so the work is complete when Run hands the
        // dialog back.
        EXPECT_EQ(dialog->DoModal(), IDOK);
        // The dialog stays registered as the open one after its modal run. The caller owns it and
        // can still read its counts and texts; a caller that drops the result destroys it at once.
        EXPECT_EQ(CMoveBaseDownloadPathDlg::GetOpenDialog(), dialog.get());
        return dialog;
    }

    QByteArray Read(const QString& path) { return FileBytes(path); }

    // The channel's episode "a1", owning "show.mp3" that holds "mine".
    PodcastItem* WithShowFile(ChannelItem* channel)
    {
        // Needs an item with GUID "a1" in the channel's feed. Otherwise the result is null and no
        // file is written, so callers check it first.
        PodcastItem* episode = Episode(QStringLiteral("a1"), channel);
        if (episode)
            GiveFile(channel, episode, QStringLiteral("show.mp3"), "mine");
        return episode;
    }
};

TEST_F(FolderMovesTest, BaseFolder_MovesEpisodeFilesAndPartials_LeavesStrayAndOrphanFiles)
{
    ChannelItem* a = AddChannel(
        { { "a1", "A one", "/m/a1.mp3" }, { "a2", "A two", "/m/a2.mp3" } }, 0, "/a.xml", "A");
    // The channel is named because each AddChannel call makes its own channel the default for
    // Episode.
    PodcastItem* a1 = Episode("a1", a);
    PodcastItem* a2 = Episode("a2", a);
    ChannelItem* b = AddChannel({ { "b1", "B one", "/m/b1.mp3" } }, 0, "/b.xml", "B");
    PodcastItem* b1 = Episode("b1", b);
    ASSERT_TRUE(a1 && a2 && b1);
    GiveFile(a, a1, "a1.mp3", "A1");
    GiveFile(a, a2, "a2.mp3", "A2");
    GiveFile(b, b1, "b1.mp3", "B1");
    const QString base = Base();
    // Both paths are read before the move, so the later checks can look at the old places.
    const QString folderA = m_pController->GetBinDownloadFolder(a);
    const QString folderB = m_pController->GetBinDownloadFolder(b);
    // Two kinds of files that must stay: one inside a channel's folder that no episode owns, and
    // one lying directly in the base.
    WriteFileBytes(folderA + QStringLiteral("/deleted-episode.mp3"), "orphan");
    WriteFileBytes(base + QStringLiteral("/stray.txt"), "stray");
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/Incomplete Downloads")));
    WriteFileBytes(base + QStringLiteral("/Incomplete Downloads/part.mp3"), "part");
    const QString target = m_dir.path() + QStringLiteral("/NewBase");

    const auto dialog = Run(CMD_SUBS_MOVE_BASE_FOLDER, target);
    EXPECT_EQ(dialog->windowTitle(), "Moving 'Base Download Directory' ...");
    // The four are a1, a2, b1 and the partial file. The orphan and the stray file are not counted.
    EXPECT_EQ(dialog->GetTotalFiles(), 4);
    EXPECT_EQ(dialog->GetFilesDone(), 4);
    EXPECT_EQ(dialog->GetUpperText(), "Moving 4 of 4 files");

    // A channel's folder keeps its own name below the new base; only the part above it changes.
    const QString nameA = QFileInfo(folderA).fileName();
    const QString nameB = QFileInfo(folderB).fileName();
    EXPECT_EQ(Read(target + u'/' + nameA + QStringLiteral("/a1.mp3")), "A1");
    EXPECT_EQ(Read(target + u'/' + nameA + QStringLiteral("/a2.mp3")), "A2");
    EXPECT_EQ(Read(target + u'/' + nameB + QStringLiteral("/b1.mp3")), "B1");
    EXPECT_EQ(Read(target + QStringLiteral("/Incomplete Downloads/part.mp3")), "part");
    EXPECT_EQ(Read(base + QStringLiteral("/stray.txt")), "stray");
    EXPECT_EQ(Read(folderA + QStringLiteral("/deleted-episode.mp3")), "orphan");
    EXPECT_FALSE(QFileInfo::exists(folderB)) << "an emptied folder goes";
    EXPECT_TRUE(QFileInfo::exists(folderA)) << "a folder with other files stays";
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("/Incomplete Downloads")));
    // Unchanged by the move, since the value holds no path.
    EXPECT_EQ(Saved(a1), QStringLiteral("%1:a1.mp3").arg(a->GetFocusableID()));
}

TEST_F(FolderMovesTest, BinFolder_NameTakenInTarget_TakesAFreeNameAndTheEpisodeFollows)
{
    ChannelItem* a = AddChannel({ { "a1", "A one", "/m/show.mp3" } }, 0, "/a.xml", "A");
    PodcastItem* a1 = WithShowFile(a);
    ASSERT_NE(a1, nullptr);
    const QString own = m_dir.path() + QStringLiteral("/Own");
    ASSERT_TRUE(QDir().mkpath(own));
    // Takes the name in advance with other content, so the checks can tell which of the two files
    // ended up where.
    WriteFileBytes(own + QStringLiteral("/show.mp3"), "theirs");

    // The channel is passed as the record, as this command moves one bin's folder and not the
    // whole base.
    const auto dialog = Run(CMD_SUBS_MOVE_BIN_FOLDER, own, a);
    EXPECT_EQ(dialog->windowTitle(), "Customizing 'Download Directory' ...");
    EXPECT_TRUE(dialog->IsOneFileLayout());
    // A fresh dialog that was never run gives the full height to compare with.
    EXPECT_EQ(dialog->height(),
        CMoveBaseDownloadPathDlg().height() - CMoveBaseDownloadPathDlg::OneFileShrink);
    // The child widgets are found by their numeric object names. These two are hidden in the
    // layout for one file.
    EXPECT_TRUE(dialog->findChild<QWidget*>(QStringLiteral("6040"))->isHidden());
    EXPECT_TRUE(dialog->findChild<QWidget*>(QStringLiteral("6041"))->isHidden());
    EXPECT_EQ(Read(own + QStringLiteral("/show.mp3")), "theirs");
    EXPECT_EQ(Read(own + QStringLiteral("/show(2).mp3")), "mine");
    // The clash renames the file from "show.mp3" to "show(2).mp3", so here the field must change,
    // and with it the store's link from name to episode. If either kept the old name, the episode
    // would point to a file that is no longer its own.
    EXPECT_EQ(Saved(a1), QStringLiteral("%1:show(2).mp3").arg(a->GetFocusableID()));
    EXPECT_EQ(a->GetPostCtrl(0)->IsDownloadedEpisode(QStringLiteral("show(2).mp3")), a1);
}

TEST_F(FolderMovesTest, TargetEqualToSource_MovesNothing)
{
    ChannelItem* a = AddChannel({ { "a1", "A one", "/m/show.mp3" } }, 0, "/a.xml", "A");
    PodcastItem* a1 = WithShowFile(a);
    ASSERT_NE(a1, nullptr);
    const QString folder = m_pController->GetBinDownloadFolder(a);

    // The added slash spells the same folder differently, so a plain text comparison would take it
    // for a new target. The file could then find its own name taken and be renamed to
    // "show(2).mp3".
    const auto dialog = Run(CMD_SUBS_MOVE_BIN_FOLDER, folder + u'/', a);
    EXPECT_EQ(dialog->GetFilesDone(), 0);
    // Listing the whole folder also rules out a second, numbered copy.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList({ "show.mp3" }));
    EXPECT_EQ(Saved(a1), QStringLiteral("%1:show.mp3").arg(a->GetFocusableID()));
}

TEST_F(FolderMovesTest, SymbolicLinks_AreNeitherFollowedNorMoved)
{
    ChannelItem* a = AddChannel(
        { { "a1", "A one", "/m/a1.mp3" }, { "a2", "A two", "/m/a2.mp3" } }, 0, "/a.xml", "A");
    PodcastItem* a1 = Episode("a1", a);
    PodcastItem* a2 = Episode("a2", a);
    ChannelItem* b = AddChannel({ { "b1", "B one", "/m/b1.mp3" } }, 0, "/b.xml", "B");
    ASSERT_TRUE(a1 && a2 && b);
    GiveFile(a, a1, "a1.mp3", "A1");
    const QString folderA = m_pController->GetBinDownloadFolder(a);
    const QString folderB = m_pController->GetBinDownloadFolder(b);
    const QString outside = m_dir.path() + QStringLiteral("/Outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    WriteFileBytes(outside + QStringLiteral("/secret.mp3"), "secret");
    // An episode file that is a link out of the base, and a bin folder that is one.
    ASSERT_TRUE(
        QFile::link(outside + QStringLiteral("/secret.mp3"), folderA + QStringLiteral("/a2.mp3")));
    // Field and store are set by hand, because GiveFile would write a file of its own where the
    // link has to be. The episode now owns a name that is really a link.
    a2->SetValueStr(PODCAST_SAVEDFILE, QStringLiteral("%1:a2.mp3").arg(a->GetFocusableID()), 1);
    a->GetPostCtrl(0)->RegisterDownloadingFileName(QStringLiteral("a2.mp3"), a2);
    // The link below needs this path to be free. rmdir removes only an empty folder, so it cannot
    // delete files.
    QDir().rmdir(folderB);
    ASSERT_TRUE(QFile::link(outside, folderB));
    // Through the linked folder this episode seems to own the outside file, so a move that
    // followed the link would carry that file away.
    Episode("b1", b)->SetValueStr(
        PODCAST_SAVEDFILE, QStringLiteral("%1:secret.mp3").arg(b->GetFocusableID()), 1);
    b->GetPostCtrl(0)->RegisterDownloadingFileName(QStringLiteral("secret.mp3"), Episode("b1", b));
    const QString target = m_dir.path() + QStringLiteral("/NewBase");

    Run(CMD_SUBS_MOVE_BASE_FOLDER, target);
    const QString nameA = QFileInfo(folderA).fileName();
    EXPECT_EQ(Read(target + u'/' + nameA + QStringLiteral("/a1.mp3")), "A1");
    EXPECT_FALSE(QFileInfo(target + u'/' + nameA + QStringLiteral("/a2.mp3")).exists());
    // isSymLink looks at the link itself, while exists follows it to its target. This check
    // therefore shows that the link was left in place and not replaced by a file.
    EXPECT_TRUE(QFileInfo(folderA + QStringLiteral("/a2.mp3")).isSymLink());
    EXPECT_TRUE(QFileInfo(folderB).isSymLink());
    // The outside folder is reachable both through the file link and through the folder link, so
    // its content tests both at once.
    EXPECT_EQ(QDir(outside).entryList(QDir::Files), QStringList({ "secret.mp3" }));
    EXPECT_EQ(Read(outside + QStringLiteral("/secret.mp3")), "secret");
}

TEST_F(FolderMovesTest, ExportOne_CopiesToTheChosenPath_NeverOverAFile)
{
    ChannelItem* a = AddChannel({ { "a1", "A one", "/m/show.mp3" } }, 0, "/a.xml", "A");
    PodcastItem* a1 = WithShowFile(a);
    ASSERT_NE(a1, nullptr);
    const QString exports = m_dir.path() + QStringLiteral("/Exports");
    ASSERT_TRUE(QDir().mkpath(exports));

    const auto dialog
        = Run(CMD_SUBS_EXPORT_DOWNLOADED, exports + QStringLiteral("/chosen.mp3"), nullptr, { a1 });
    EXPECT_EQ(dialog->windowTitle(), "Exporting Files ...");
    EXPECT_TRUE(dialog->IsOneFileLayout());
    EXPECT_EQ(dialog->GetUpperText(), "Exporting show.mp3");
    EXPECT_EQ(Read(exports + QStringLiteral("/chosen.mp3")), "mine");
    // An export copies: the episode's own file must still be in its folder.
    EXPECT_EQ(Read(m_pController->GetBinDownloadFolder(a) + QStringLiteral("/show.mp3")), "mine");

    // Again onto the same path: the first copy stays, the second takes a free name.
    WriteFileBytes(exports + QStringLiteral("/chosen.mp3"), "kept");
    Run(CMD_SUBS_EXPORT_DOWNLOADED, exports + QStringLiteral("/chosen.mp3"), nullptr, { a1 });
    EXPECT_EQ(Read(exports + QStringLiteral("/chosen.mp3")), "kept");
    EXPECT_EQ(Read(exports + QStringLiteral("/chosen(2).mp3")), "mine");
    // The name clash is settled by numbering alone, without asking the user.
    EXPECT_TRUE(m_pBoxes->AskedBoxes().isEmpty());
}

TEST_F(FolderMovesTest, ExportThree_CopiesIntoTheChosenFolder_CountingToThreeOfThree)
{
    ChannelItem* a = AddChannel(
        { { "a1", "1", "/m/1.mp3" }, { "a2", "2", "/m/2.mp3" }, { "a3", "3", "/m/3.mp3" } }, 0,
        "/a.xml", "A");
    QList<Focusable*> selection;
    for (const char* guid : { "a1", "a2", "a3" }) {
        PodcastItem* episode = Episode(QString::fromLatin1(guid), a);
        ASSERT_NE(episode, nullptr);
        // The GUID is also the content, so a copy stored under the wrong name would be noticed.
        GiveFile(a, episode, QString::fromLatin1(guid) + QStringLiteral(".mp3"), guid);
        selection.append(episode);
    }
    const QString exports = m_dir.path() + QStringLiteral("/Exports");
    ASSERT_TRUE(QDir().mkpath(exports));

    // With several episodes the target is a folder, and the files keep their own names in it.
    const auto dialog = Run(CMD_SUBS_EXPORT_DOWNLOADED, exports, nullptr, selection);
    EXPECT_FALSE(dialog->IsOneFileLayout());
    EXPECT_EQ(dialog->GetUpperText(), "Exporting 3 of 3 files");
    EXPECT_EQ(dialog->findChild<QProgressBar*>(QStringLiteral("6039"))->value(), 100);
    // QDir sorts by name unless told otherwise, so the order of this list is fixed.
    EXPECT_EQ(QDir(exports).entryList(QDir::Files), QStringList({ "a1.mp3", "a2.mp3", "a3.mp3" }));
    EXPECT_EQ(Read(exports + QStringLiteral("/a2.mp3")), "a2");
}

TEST_F(FolderMovesTest, NothingToMove_OnlyMakesTheNewFolderAndEndsAtOnce)
{
    // The folder does not exist yet, and the trailing slash must not keep it from being made.
    const QString target = m_dir.path() + QStringLiteral("/Fresh/");
    const auto dialog = Run(CMD_SUBS_MOVE_BASE_FOLDER, target);
    // No channel was added, so there is nothing to count. Run still expects the dialog to end with
    // IDOK, so an empty move counts as a success.
    EXPECT_EQ(dialog->GetTotalFiles(), 0);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(QFileInfo(target).isDir());
}
