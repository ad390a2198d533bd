/*
 * Checks what becomes of a link or file dropped on a window, from sorting the text into a kind
 * down to the commands sent out. The static entry points of LumvioFrameManager are called directly
 * first, then CLinkDropTarget is fed real Qt drag events, and last both are run together through a
 * live frame. A recorder registered as a resource controller takes the resulting commands and
 * copies their records, so the tests compare plain values afterwards. Where a web address opens
 * the modal media dialog, a timer must already be running to answer it, because the call does not
 * return until the dialog closes.
 */
#include "FrameManagerFixture.h"

#include "controller/ControllerCommands.h"
#include "database/RelationIds.h"
#include "dialogs/CDragNDropMediaDlg.h"
#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "media/SoundCtrlConstants.h"
#include "platform/ControlId.h"
#include "platform/ProfileStore.h"
#include "shell/CLinkDropTarget.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QRadioButton>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The service addresses in the link cases and in the followed-link test spell this host and port
// out again, so a change here must be made there too.
constexpr char ServiceHost[] = "http://127.0.0.1:8765";

// A record as a command carried it, read while the command still held it.
struct SeenRecord {
    int m_nRelation = 0;
    int m_nStatus = 0;
    QString m_sTitle; // field 4 of both kinds
    QString m_sPath; // playlist entry field 9
    QString m_sEnclosure; // episode field 15
    QString m_sType; // episode field 18
};

// Holds strings and numbers only, no pointer into the command, so a test can read it long after
// the sender has dropped its records.
struct SeenCommand {
    int m_nCommand = 0;
    QString m_sText;
    QList<SeenRecord> m_aRecords; // the command's record, then its selection
};

// A controller that takes the commands a drop sends and reads their records.
class DropRecorder : public ResourceController {
public:
    DropRecorder()
    {
        SetResourceControllerID(RCID_FRAME_MANAGER + 2);
        SetLoaded(1);
    }

    int InterpretGUICommand(PANELVIEWMESSAGE* message, int*) override
    {
        // A command outside this list is answered with 0 and leaves no entry in m_aSeen, so the
        // size checks in the tests count these five commands and nothing else that the shell may
        // send around.
        static const QList<int> taken = { CMD_SUBS_FOLLOW_LINK, CMD_SUBS_DOWNLOAD,
            CMD_SUBS_ADD_TO_DOWNLOAD_LIST, CMD_PLAYLIST_PLAY, CMD_PLAYLIST_ADD };
        if (!taken.contains(message->m_nCommand))
            return 0;
        SeenCommand seen;
        seen.m_nCommand = message->m_nCommand;
        seen.m_sText = message->m_sFirstText;
        // The list is copied before the single record is put in front, so the sender's own
        // selection stays as it was. A command with one record and an empty selection ends up as a
        // list of one.
        QList<Focusable*> records = message->m_aSelection;
        if (message->m_pFocusable)
            records.prepend(message->m_pFocusable);
        for (Focusable* record : records) {
            SeenRecord r;
            r.m_nRelation = record->GetFocusableRelation();
            r.m_nStatus = record->GetFocusableStatus();
            r.m_sTitle = record->GetFieldString(PODCAST_TITLE, 0);
            // The two kinds keep different data under their field numbers, so the relation decides
            // which are read. The fields of the other kind stay empty in the copy.
            if (r.m_nRelation == RELATION_PLAYLISTENTRY) {
                r.m_sPath = record->GetFieldString(SoundCtrlConstants::PLAYABLE_PATH, 0);
            } else {
                r.m_sEnclosure = record->GetFieldString(PODCAST_ENCLOSURE, 0);
                r.m_sType = record->GetFieldString(PODCAST_FILETYPE, 0);
            }
            seen.m_aRecords.append(r);
        }
        // Commands are kept in the order of arrival, which is what lets a test tell adding then
        // playing from playing then adding.
        m_aSeen.append(seen);
        return 1;
    }

    QList<SeenCommand> m_aSeen;
};

// Answers the media dialog whenever it shows: the choice's radio button, "and play"
// when asked; 0 cancels.
class MediaDialogAnswer {
public:
    // Must be constructed before the call that opens the dialog. That call blocks in the dialog's
    // own event loop, and the timer still fires there, which is the only way the test can reach
    // the dialog.
    explicit MediaDialogAnswer(int choice, bool andPlay = false)
    {
        m_timer.setInterval(5);
        // The lambda captures this, which is sound because m_timer is a member: the connection
        // ends with the timer when the object goes.
        QObject::connect(&m_timer, &QTimer::timeout, [this, choice, andPlay] {
            // On most ticks there is no modal widget, or one of another class. The cast then gives
            // null and the tick is skipped.
            auto* dialog = dynamic_cast<CDragNDropMediaDlg*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            // Closing the dialog hides it, so later ticks fail the visibility test above and one
            // dialog counts once. A count of 2 would mean that a second dialog was opened.
            ++m_nShown;
            if (!choice) {
                dialog->reject();
                return;
            }
            // The id must belong to a radio button of the dialog, as the static cast checks
            // nothing. Using click() instead of setting the state sends the same signals as a
            // user's click.
            static_cast<QRadioButton*>(ControlId::FindControl(dialog, choice))->click();
            // A click toggles the check box, so it ends up checked only if the dialog opened with
            // it unchecked.
            if (andPlay)
                dialog->m_ctrlAndPlayCheck->click();
            dialog->accept();
        });
        m_timer.start();
    }
    int m_nShown = 0;

private:
    QTimer m_timer;
};

// A small MP3 file: an ID3v2.3 tag with the title (none when empty), then silent MPEG-1
// layer III frames.
void WriteMp3(const QString& path, const QByteArray& title)
{
    QByteArray file;
    if (!title.isEmpty()) {
        QByteArray frame = "TIT2";
        // The leading zero byte is the ID3 text encoding mark for Latin-1, and it counts in the
        // frame's size: "Tagged Title" has 12 characters, so the body is 13 bytes.
        const QByteArray body = QByteArray(1, '\0') + title;
        const quint32 size = quint32(body.size());
        // Version 2.3 writes a frame's size as a plain big-endian number, 8 bits to a byte, unlike
        // the size of the whole tag below.
        frame += char(size >> 24);
        frame += char(size >> 16);
        frame += char(size >> 8);
        frame += char(size);
        frame += QByteArray(2, '\0') + body;
        const quint32 tagSize = quint32(frame.size());
        // The length is given because the text holds zero bytes, at which a plain C string would
        // end.
        file = QByteArray("ID3\x03\x00\x00", 6);
        // The tag's size is stored with 7 bits to a byte, the top bit clear, and leaves out the
        // tag's own 10-byte header. For "Tagged Title" the frame is 10 + 13 = 23 bytes, stored as
        // 0, 0, 0, 23. A size of 200 would be stored as 0, 0, 1, 72.
        for (int shift : { 21, 14, 7, 0 })
            file += char((tagSize >> shift) & 0x7F);
        file += frame;
    }
    // Each frame is 4 header bytes and 413 zeros, 417 in all, so the 20 frames take 8340 bytes.
    // Here too the explicit length keeps the count independent of the bytes' values.
    for (int i = 0; i < 20; ++i)
        file += QByteArray("\xFF\xFB\x90\x64", 4) + QByteArray(413, '\0');
    QFile out(path);
    // A failed ASSERT returns from this helper only, and needs it to return void. The calling test
    // is marked as failed but runs on.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(file);
}

// The default bytes are not a playable sound. They do for these tests, which also write them to
// .mp3, .txt and .jpg files and expect the name and the kind of file to decide.
void WriteFile(const QString& path, const QByteArray& bytes = "RIFF....WAVEfmt ")
{
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The data reaches the disk when the QFile closes at the end of the function, so the file is
    // complete once the caller goes on.
    out.write(bytes);
}

// The service's host set up, a recorder for the commands, files in a folder of the test.
class DroppedLinksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The host is stored before any link is classified, since the same page name is followed
        // on this host and refused on another. TearDown removes the entry again so that it does
        // not carry over into other tests.
        ProfileStore::WriteProfileString(QLatin1String(PROFILE_APP_SECTION),
            QStringLiteral("ProductWebHost"), QLatin1String(ServiceHost));
        m_pRecorder = new DropRecorder;
        GlobalResourceCtrl::RegisterResourceCtrl(m_pRecorder);
    }
    void TearDown() override
    {
        // The recorder leaves the registry before it is released, so that no command can be routed
        // to it after that.
        GlobalResourceCtrl::DeRegisterResourceCtrl(m_pRecorder);
        m_pRecorder->Release(nullptr);
        ProfileStore::DeleteEntry(
            QLatin1String(PROFILE_APP_SECTION), QStringLiteral("ProductWebHost"));
    }

    QString Path(const QString& name) const { return m_settings.Folder() + u'/' + name; }

    ShellSettings m_settings;
    DropRecorder* m_pRecorder = nullptr;
};

// The name becomes the last part of the test's name, so it must be unique in the table and made of
// letters and digits only. The kind is one of the DROPPED_ values of LumvioFrameManager.
struct LinkCase {
    const char* m_pName;
    // "%DIR%" stands for the test's folder.
    const char* m_pText;
    int m_nKind;
};

// Each case is a test of its own with a fresh SetUp, so the files below are made anew for every
// link, needed or not.
class DroppedLinkKindTest : public DroppedLinksTest,
                            public ::testing::WithParamInterface<LinkCase> { };

TEST_P(DroppedLinkKindTest, Classified)
{
    WriteFile(Path("show.mp3"));
    WriteFile(Path("notes.txt"));
    // The folder, the pipe and the device link all bear the playable ending .mp3. Only a look at
    // what the path really is can refuse them, not a look at the name.
    ASSERT_TRUE(QDir(m_settings.Folder()).mkdir(QStringLiteral("folder.mp3")));
    // Opening a pipe that has no writer would block, so a classifier that tried to read it would
    // hang here instead of failing.
    ASSERT_EQ(mkfifo(QFile::encodeName(Path("pipe.mp3")).constData(), 0600), 0);
    // A symbolic link to a device, so the check has to follow the link to its target. Reading
    // /dev/zero would never come to an end.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), Path("device.mp3")));

    QString text = QString::fromUtf8(GetParam().m_pText);
    text.replace(QLatin1String("%DIR%"), m_settings.Folder());
    QString path;
    EXPECT_EQ(LumvioFrameManager::ClassifyDroppedLink(text, &path), GetParam().m_nKind)
        << text.toStdString();
    // The path is checked for local files only. A plain path and a file address must both come out
    // as the same plain path.
    if (GetParam().m_nKind == LumvioFrameManager::DROPPED_MEDIA_FILE) {
        EXPECT_EQ(path, Path("show.mp3"));
    }
}

using FM = LumvioFrameManager;
INSTANTIATE_TEST_SUITE_P(Cases, DroppedLinkKindTest,
    ::testing::Values(LinkCase { "PodcastSchemeWithQuery", "podcast://feeds.example/a.xml?x=1",
                          FM::DROPPED_FOLLOW_LINK },
        LinkCase {
            "PodcastSchemeInCapitals", "PODCAST://feeds.example/a.xml", FM::DROPPED_NOTHING },
        LinkCase { "ShortScheme", "pcast://feeds.example/a.xml", FM::DROPPED_FOLLOW_LINK },
        LinkCase { "SchemeAfterAWord", "see pcast://feeds.example/a.xml", FM::DROPPED_NOTHING },
        LinkCase { "ServicePlayEpisode", "http://127.0.0.1:8765/play_episode.php?url0=x",
            FM::DROPPED_FOLLOW_LINK },
        LinkCase { "ServiceAddPodcast", "http://127.0.0.1:8765/addpodcast.php?xml0=x",
            FM::DROPPED_FOLLOW_LINK },
        LinkCase {
            "AddPodcastElsewhere", "http://10.9.8.7/addpodcast.php?xml0=x", FM::DROPPED_NOTHING },
        LinkCase { "EpisodePageElsewhere", "http://10.9.8.7/play_episode.php?url0=x",
            FM::DROPPED_NOTHING },
        LinkCase { "PlayableElsewhere", "http://10.9.8.7/play_episode.php/show.mp3",
            FM::DROPPED_MEDIA_ADDRESS },
        LinkCase {
            "CapitalsWithQuery", "http://media.example/show.MP3?x=1", FM::DROPPED_MEDIA_ADDRESS },
        LinkCase { "FlashVideo", "https://media.example/v/clip.flv", FM::DROPPED_MEDIA_ADDRESS },
        LinkCase { "DotOnlyInTheHost", "http://media.mp3/", FM::DROPPED_NOTHING },
        LinkCase { "WebPage", "http://media.example/index.html", FM::DROPPED_NOTHING },
        LinkCase { "TwoLines", "http://media.example/a.mp3\nhttp://media.example/b.mp3",
            FM::DROPPED_NOTHING },
        LinkCase { "Script", "javascript:alert(1)//x.mp3", FM::DROPPED_NOTHING },
        LinkCase { "WindowsShare", "smb://server/share/x.mp3", FM::DROPPED_NOTHING },
        LinkCase { "Ftp", "ftp://media.example/x.mp3", FM::DROPPED_NOTHING },
        LinkCase { "LocalPath", "%DIR%/show.mp3", FM::DROPPED_MEDIA_FILE },
        LinkCase { "FileAddress", "file://%DIR%/show.mp3", FM::DROPPED_MEDIA_FILE },
        LinkCase { "FileAddressOtherHost", "file://server%DIR%/show.mp3", FM::DROPPED_NOTHING },
        LinkCase { "RelativePath", "show.mp3", FM::DROPPED_NOTHING },
        LinkCase { "NotPlayableFile", "%DIR%/notes.txt", FM::DROPPED_NOTHING },
        LinkCase { "Folder", "%DIR%/folder.mp3", FM::DROPPED_NOTHING },
        LinkCase { "Fifo", "%DIR%/pipe.mp3", FM::DROPPED_NOTHING },
        LinkCase { "Device", "file://%DIR%/device.mp3", FM::DROPPED_NOTHING },
        LinkCase { "Missing", "%DIR%/gone.mp3", FM::DROPPED_NOTHING }),
    [](const auto& info) { return std::string(info.param.m_pName); });

// The part before the question mark decides: a.mp3?b.html gives 1 and a.html?b.mp3 gives 0. In a
// bare host name the last dot leads to "com", which is no playable ending, and a text without a
// dot gives 0 as well.
TEST_F(DroppedLinksTest, IsMediaFileUrl_PlayableTypesInAnyCase_QueryIgnored)
{
    EXPECT_EQ(
        LumvioFrameManager::IsMediaFileUrl(QStringLiteral("http://h.example/a.mp3?b.html")), 1);
    EXPECT_EQ(LumvioFrameManager::IsMediaFileUrl(QStringLiteral("http://h.example/a.MP3")), 1);
    EXPECT_EQ(LumvioFrameManager::IsMediaFileUrl(QStringLiteral("http://h.example/a.flv")), 1);
    EXPECT_EQ(
        LumvioFrameManager::IsMediaFileUrl(QStringLiteral("http://h.example/a.html?b.mp3")), 0);
    EXPECT_EQ(LumvioFrameManager::IsMediaFileUrl(QStringLiteral("http://www.example.com")), 0);
    EXPECT_EQ(LumvioFrameManager::IsMediaFileUrl(QStringLiteral("noextension")), 0);
}

TEST_F(DroppedLinksTest, FollowedLink_Command29141WithTheWholeText)
{
    const QString link = QStringLiteral("http://127.0.0.1:8765/addpodcast.php?xml0=a&title0=b");
    EXPECT_EQ(LumvioFrameManager::OpenDroppedLink(link), 1);
    // An ASSERT, since the lines after it index the list and would read past its end if nothing
    // had been sent.
    ASSERT_EQ(m_pRecorder->m_aSeen.size(), 1);
    EXPECT_EQ(m_pRecorder->m_aSeen[0].m_nCommand, CMD_SUBS_FOLLOW_LINK);
    EXPECT_EQ(m_pRecorder->m_aSeen[0].m_sText, link);

    // One link is refused for its host although the page name is right, the other for its scheme
    // although the ending is playable.
    for (const char* refused : { "http://10.9.8.7/addpodcast.php?xml0=a", "smb://s/x.mp3" })
        EXPECT_EQ(LumvioFrameManager::OpenDroppedLink(QString::fromLatin1(refused)), 0) << refused;
    // Still the one command from the accepted link, so a refused link returns 0 and sends nothing
    // either.
    EXPECT_EQ(m_pRecorder->m_aSeen.size(), 1);
}

// The control is the dialog's radio button to choose, and the commands are those expected, in the
// order of sending.
struct ChoiceCase {
    const char* m_pName;
    int m_nControl;
    bool m_bAndPlay;
    QList<int> m_aCommands;
};

class MediaChoiceTest : public DroppedLinksTest,
                        public ::testing::WithParamInterface<ChoiceCase> { };

TEST_P(MediaChoiceTest, EachChoiceSendsItsCommandsWithTheEpisode)
{
    const ChoiceCase& c = GetParam();
    // The timer has to run before OpenDroppedLink, which stays inside the dialog until it is
    // answered.
    MediaDialogAnswer answer(c.m_nControl, c.m_bAndPlay);
    // The last part of the address tests the title: %20 becomes a space, the plus sign stays a
    // plus, and the capitals of MOV are kept although the type is still found from them. The
    // enclosure keeps the address undecoded.
    const QString link = QStringLiteral("http://media.example/v/a%20b+c.MOV");
    EXPECT_EQ(LumvioFrameManager::OpenDroppedLink(link), 1);
    EXPECT_EQ(answer.m_nShown, 1);
    ASSERT_EQ(m_pRecorder->m_aSeen.size(), c.m_aCommands.size());
    for (int i = 0; i < c.m_aCommands.size(); ++i) {
        const SeenCommand& seen = m_pRecorder->m_aSeen[i];
        EXPECT_EQ(seen.m_nCommand, c.m_aCommands[i]);
        // With adding and playing both chosen, each of the two commands carries the episode, so
        // this is checked for every command.
        ASSERT_EQ(seen.m_aRecords.size(), 1);
        const SeenRecord& episode = seen.m_aRecords[0];
        EXPECT_EQ(episode.m_nRelation, RELATION_EPISODE);
        EXPECT_TRUE(episode.m_nStatus & FOCUSABLE_STATUS_UNREAD);
        EXPECT_EQ(episode.m_sTitle, QStringLiteral("a b+c.MOV"));
        EXPECT_EQ(episode.m_sEnclosure, link);
        EXPECT_EQ(episode.m_sType, QStringLiteral("video/quicktime"));
    }
}

INSTANTIATE_TEST_SUITE_P(Choices, MediaChoiceTest,
    ::testing::Values(ChoiceCase { "DownloadNow", CDragNDropMediaDlg::IDC_DOWNLOAD_NOW, false,
                          { CMD_SUBS_DOWNLOAD } },
        ChoiceCase { "AddToDownloadList", CDragNDropMediaDlg::IDC_ADD_TO_DOWNLOAD_LIST, false,
            { CMD_SUBS_ADD_TO_DOWNLOAD_LIST } },
        ChoiceCase { "PlayNow", CDragNDropMediaDlg::IDC_PLAY_NOW, false, { CMD_PLAYLIST_PLAY } },
        ChoiceCase {
            "AddToPlaylist", CDragNDropMediaDlg::IDC_ADD_TO_PLAYLIST, false, { CMD_PLAYLIST_ADD } },
        ChoiceCase { "AddToPlaylistAndPlay", CDragNDropMediaDlg::IDC_ADD_TO_PLAYLIST, true,
            { CMD_PLAYLIST_ADD, CMD_PLAYLIST_PLAY } }),
    [](const auto& info) { return std::string(info.param.m_pName); });

TEST_F(DroppedLinksTest, MediaDialogCancelled_NothingSent)
{
    MediaDialogAnswer answer(0);
    EXPECT_EQ(
        LumvioFrameManager::OpenDroppedLink(QStringLiteral("http://media.example/a.mp3?x")), 0);
    // Shows that the 0 comes from the cancelled dialog and not from a link that was refused before
    // any dialog opened.
    EXPECT_EQ(answer.m_nShown, 1);
    EXPECT_TRUE(m_pRecorder->m_aSeen.isEmpty());
}

TEST_F(DroppedLinksTest, MediaAddressWithQuery_TitleKeepsItAndNoTypeForMp3)
{
    MediaDialogAnswer answer(CDragNDropMediaDlg::IDC_DOWNLOAD_NOW);
    const QString link = QStringLiteral("http://media.example/show.MP3?x=1");
    EXPECT_EQ(LumvioFrameManager::OpenDroppedLink(link), 1);
    ASSERT_EQ(m_pRecorder->m_aSeen.size(), 1);
    // value(0) gives an empty record when the list is empty, so a missing record fails this title
    // check instead of crashing. The empty type below proves something only because this check
    // comes with it.
    EXPECT_EQ(m_pRecorder->m_aSeen[0].m_aRecords.value(0).m_sTitle, QStringLiteral("show.MP3?x=1"));
    EXPECT_TRUE(m_pRecorder->m_aSeen[0].m_aRecords.value(0).m_sType.isEmpty());
}

TEST_F(DroppedLinksTest, Files_TaggedMp3AndWavWithCtrl_TwoEntriesQueued)
{
    // One file in capitals with a tag, and one whose empty title makes WriteMp3 leave out the tag
    // altogether.
    WriteMp3(Path("SHOW.MP3"), "Tagged Title");
    WriteMp3(Path("untagged.mp3"), {});
    WriteFile(Path("sound.wav"));
    WriteFile(Path("cover.jpg"));
    ASSERT_EQ(mkfifo(QFile::encodeName(Path("pipe.wav")).constData(), 0600), 0);
    ASSERT_TRUE(QDir(m_settings.Folder()).mkdir(QStringLiteral("folder.mp3")));

    // Five paths go in and two are taken: the image, the pipe and the folder are passed over
    // without stopping the rest. The result is the number of files used, not the number of
    // commands.
    EXPECT_EQ(LumvioFrameManager::DropFiles({ Path("SHOW.MP3"), Path("cover.jpg"), Path("pipe.wav"),
                                                Path("folder.mp3"), Path("sound.wav") },
                  true),
        2);
    // Both files travel in one command, in the order of the drop. The MP3 is titled from its tag,
    // the WAV by its file name.
    ASSERT_EQ(m_pRecorder->m_aSeen.size(), 1);
    const SeenCommand& seen = m_pRecorder->m_aSeen[0];
    EXPECT_EQ(seen.m_nCommand, CMD_PLAYLIST_ADD);
    ASSERT_EQ(seen.m_aRecords.size(), 2);
    EXPECT_EQ(seen.m_aRecords[0].m_nRelation, RELATION_PLAYLISTENTRY);
    EXPECT_EQ(seen.m_aRecords[0].m_sPath, Path("SHOW.MP3"));
    EXPECT_EQ(seen.m_aRecords[0].m_sTitle, QStringLiteral("Tagged Title"));
    EXPECT_EQ(seen.m_aRecords[1].m_sPath, Path("sound.wav"));
    EXPECT_EQ(seen.m_aRecords[1].m_sTitle, QStringLiteral("sound.wav"));

    // Without Ctrl the files play; an MP3 with readable tags but no title shows its path.
    EXPECT_EQ(LumvioFrameManager::DropFiles({ Path("untagged.mp3") }, false), 1);
    ASSERT_EQ(m_pRecorder->m_aSeen.size(), 2);
    EXPECT_EQ(m_pRecorder->m_aSeen[1].m_nCommand, CMD_PLAYLIST_PLAY);
    EXPECT_EQ(m_pRecorder->m_aSeen[1].m_aRecords.value(0).m_sTitle, Path("untagged.mp3"));

    // Only images, or nothing usable: nothing is sent.
    EXPECT_EQ(LumvioFrameManager::DropFiles({ Path("cover.jpg"), Path("pipe.wav") }, false), 0);
    EXPECT_EQ(m_pRecorder->m_aSeen.size(), 2);
}

TEST_F(DroppedLinksTest, Mp3PathAsText_Plays)
{
    // No MediaDialogAnswer runs in this test. A local file has to play without a question, as a
    // modal dialog would keep the test waiting for good.
    WriteMp3(Path("show.mp3"), "Shown");
    EXPECT_EQ(
        LumvioFrameManager::OpenDroppedLink(QUrl::fromLocalFile(Path("show.mp3")).toString()), 1);
    ASSERT_EQ(m_pRecorder->m_aSeen.size(), 1);
    EXPECT_EQ(m_pRecorder->m_aSeen[0].m_nCommand, CMD_PLAYLIST_PLAY);
    EXPECT_EQ(m_pRecorder->m_aSeen[0].m_aRecords.value(0).m_sTitle, QStringLiteral("Shown"));
}

// ---- The drop target, with real drag data ----

class RecordingOwner : public ILinkDropOwner {
public:
    // Nothing is opened from here, so the target's choice between link and files is seen on its
    // own, with no command sent.
    void PostDroppedLink(const QString& text) override { m_aLinks.append(text); }
    void OnDropFiles(const QStringList& paths, bool ctrl) override
    {
        m_aFiles.append(paths);
        m_aCtrl.append(ctrl);
    }
    QStringList m_aLinks;
    // m_aFiles and m_aCtrl grow by one together for each drop, so the same index in both belongs
    // to the same drop.
    QList<QStringList> m_aFiles;
    QList<bool> m_aCtrl;
};

// The action is the one left on the move event once the window has handled it.
struct DragResult {
    bool m_bEnterAccepted = false;
    bool m_bMoveAccepted = false;
    Qt::DropAction m_nAction = Qt::IgnoreAction;
};

// Drags the data over the window and drops it, as another program's drag would arrive.
DragResult DragAndDrop(
    QWidget* window, const QMimeData& data, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    DragResult result;
    const QPoint at(10, 10);
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, modifiers);
    // A move is proposed on purpose: a copy found on the event afterwards can only have been set
    // by the window.
    enter.setDropAction(Qt::MoveAction);
    // sendEvent returns after the window has handled the event, so its answer can be read from the
    // event at once.
    QCoreApplication::sendEvent(window, &enter);
    result.m_bEnterAccepted = enter.isAccepted();
    QDragMoveEvent move(at, offered, &data, Qt::LeftButton, modifiers);
    move.setDropAction(Qt::MoveAction);
    QCoreApplication::sendEvent(window, &move);
    result.m_bMoveAccepted = move.isAccepted();
    result.m_nAction = move.dropAction();
    // The drop is sent even when enter and move were refused, which Qt would not do in a real
    // drag. The target therefore has to check the data again on the drop itself. No button is held
    // any more at this point.
    QDropEvent drop(at, offered, &data, Qt::NoButton, modifiers);
    drop.setDropAction(Qt::MoveAction);
    QCoreApplication::sendEvent(window, &drop);
    return result;
}

TEST_F(DroppedLinksTest, DropTarget_TextAcceptedAsACopyAndHandedOverWhole)
{
    QWidget window;
    RecordingOwner owner;
    // Declared after the window and the owner, so it is destroyed before both of them.
    CLinkDropTarget target;
    target.SetFrameManagerOwner(&owner);
    target.Register(&window);
    EXPECT_TRUE(window.acceptDrops());

    QMimeData podcast;
    podcast.setText(QStringLiteral("podcast://feeds.example/a.xml?x=1"));
    const DragResult taken = DragAndDrop(&window, podcast);
    EXPECT_TRUE(taken.m_bEnterAccepted);
    EXPECT_TRUE(taken.m_bMoveAccepted);
    // A copy leaves the original with the program the drag came from. After a move that program
    // would be expected to remove it.
    EXPECT_EQ(taken.m_nAction, Qt::CopyAction);

    QMimeData page;
    page.setText(QStringLiteral("http://media.example/index.html"));
    const DragResult refused = DragAndDrop(&window, page);
    EXPECT_FALSE(refused.m_bEnterAccepted);
    EXPECT_FALSE(refused.m_bMoveAccepted);

    // A link dragged with only its address.
    QMimeData link;
    link.setUrls({ QUrl(QStringLiteral("http://media.example/show.mp3?x=1")) });
    EXPECT_TRUE(DragAndDrop(&window, link).m_bEnterAccepted);

    // The refused page is missing here although its drop event was sent as well. The podcast
    // address arrives with its query intact.
    EXPECT_EQ(owner.m_aLinks,
        QStringList({ QStringLiteral("podcast://feeds.example/a.xml?x=1"),
            QStringLiteral("http://media.example/show.mp3?x=1") }));
    EXPECT_TRUE(owner.m_aFiles.isEmpty());
}

TEST_F(DroppedLinksTest, DropTarget_LocalFilesTakeTheFileRoadWithCtrl)
{
    WriteFile(Path("sound.wav"));
    WriteFile(Path("cover.jpg"));
    QWidget window;
    RecordingOwner owner;
    CLinkDropTarget target;
    target.SetFrameManagerOwner(&owner);
    target.Register(&window);

    QMimeData files;
    files.setUrls(
        { QUrl::fromLocalFile(Path("cover.jpg")), QUrl::fromLocalFile(Path("sound.wav")) });
    // One playable file is enough for the whole drop to be accepted, and the list is handed over
    // complete with the image in it. Sorting out the files is left to DropFiles.
    EXPECT_TRUE(DragAndDrop(&window, files, Qt::ControlModifier).m_bEnterAccepted);
    ASSERT_EQ(owner.m_aFiles.size(), 1);
    EXPECT_EQ(owner.m_aFiles[0], QStringList({ Path("cover.jpg"), Path("sound.wav") }));
    EXPECT_EQ(owner.m_aCtrl, QList<bool> { true });

    // With images alone the drag is refused, and the drop that follows adds no second list.
    QMimeData images;
    images.setUrls({ QUrl::fromLocalFile(Path("cover.jpg")) });
    EXPECT_FALSE(DragAndDrop(&window, images).m_bEnterAccepted);
    EXPECT_EQ(owner.m_aFiles.size(), 1);
}

TEST_F(DroppedLinksTest, DropTarget_EachWindowHandsToItsOwnOwner)
{
    QWidget mainWindow;
    QWidget deskbar;
    RecordingOwner frameOwner;
    RecordingOwner deskbarOwner;
    CLinkDropTarget mainTarget;
    mainTarget.SetFrameManagerOwner(&frameOwner);
    mainTarget.Register(&mainWindow);
    CLinkDropTarget deskbarTarget;
    // The deskbar's owner is set through its own setter, and links dropped on that window must
    // reach it by the same PostDroppedLink call.
    deskbarTarget.SetDeskbarOwner(&deskbarOwner);
    deskbarTarget.Register(&deskbar);

    QMimeData data;
    data.setText(QStringLiteral("pcast://feeds.example/a.xml"));
    DragAndDrop(&deskbar, data);
    EXPECT_EQ(deskbarOwner.m_aLinks.size(), 1);
    EXPECT_TRUE(frameOwner.m_aLinks.isEmpty());
}

// ---- Through the frame manager ----

class FrameManagerDropTest : public FrameManagerTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the recorder is registered only
        // while the rest of the fixture stands.
        FrameManagerTest::SetUp();
        m_pRecorder = new DropRecorder;
        GlobalResourceCtrl::RegisterResourceCtrl(m_pRecorder);
    }
    void TearDown() override
    {
        GlobalResourceCtrl::DeRegisterResourceCtrl(m_pRecorder);
        m_pRecorder->Release(nullptr);
        FrameManagerTest::TearDown();
    }
    DropRecorder* m_pRecorder = nullptr;
};

TEST_F(FrameManagerDropTest, DroppedLink_PostedThenOpened)
{
    LumvioFrameManager* manager = CreateFrame();
    QMimeData data;
    data.setText(QStringLiteral("pcast://feeds.example/a.xml"));
    const DragResult result = DragAndDrop(manager, data);
    EXPECT_TRUE(result.m_bEnterAccepted);
    // The link is opened after the drop has returned.
    EXPECT_TRUE(m_pRecorder->m_aSeen.isEmpty());
    // The empty list just before shows that the drop handler only posted the text. The command
    // arrives once events are processed, so it has to be waited for.
    ASSERT_TRUE(WaitFor([&] { return !m_pRecorder->m_aSeen.isEmpty(); }));
    EXPECT_EQ(m_pRecorder->m_aSeen[0].m_nCommand, CMD_SUBS_FOLLOW_LINK);
    EXPECT_EQ(m_pRecorder->m_aSeen[0].m_sText, QStringLiteral("pcast://feeds.example/a.xml"));
}

TEST_F(FrameManagerDropTest, DroppedFiles_FullModeShowsThePlayerTab_ColumnModeKeepsItsTab)
{
    const QString wav = m_settings.Folder() + QStringLiteral("/sound.wav");
    WriteFile(wav);
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(wav) });

    LumvioFrameManager* manager = CreateFrame(VIEWMODE_COLUMN);
    const int columnTab = manager->GetCurrentTab();
    DragAndDrop(manager, data);
    // Checked at once with no wait: unlike a link, dropped files are handled within the drop event
    // itself.
    ASSERT_EQ(m_pRecorder->m_aSeen.size(), 1);
    EXPECT_EQ(m_pRecorder->m_aSeen[0].m_nCommand, CMD_PLAYLIST_PLAY);
    EXPECT_EQ(manager->GetCurrentTab(), columnTab);

    manager->SwitchViewMode(VIEWMODE_FULL, 1, 1);
    // Starts from another tab, so that finding the player tab afterwards shows the drop has
    // switched to it. Ctrl changes the command to adding, yet the tab is still shown.
    manager->SelectTab(TAB_HOME);
    DragAndDrop(manager, data, Qt::ControlModifier);
    ASSERT_EQ(m_pRecorder->m_aSeen.size(), 2);
    EXPECT_EQ(m_pRecorder->m_aSeen[1].m_nCommand, CMD_PLAYLIST_ADD);
    EXPECT_EQ(manager->GetCurrentTab(), TAB_PLAYER);
}

} // namespace
