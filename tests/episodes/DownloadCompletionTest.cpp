/*
 * Runs episode downloads through the real download controller and checks what their completion
 * leaves behind: the file in its bin's folder, the episode's status bits and texts, the commands
 * sent on and the command line run. Download queues a request, which the scripted server answers
 * as Answer last set, and waits until the address is no longer in flight. Complete skips the
 * network and posts a finished request straight to the subscriptions controller. Both end with an
 * empty job on that controller's thread, so the checks that follow see finished work.
 */
#include "EpisodesTestSupport.h"

#include "common/ScriptedHttpServer.h"
#include "controller/ControllerCommands.h"
#include "download/CommunicationCtrl.h"
#include "download/DownloadConstants.h"

#include <QMutex>
#include <QThread>

namespace {
// Its size is also what Download gives as file size and content length, so a full answer matches
// what was announced.
const QByteArray Body(1000, 'e');
}

// Episode downloads run by the real download controller against a scripted server and
// completed on the subscriptions controller's thread.
class DownloadCompletion : public EpisodesTest {
protected:
    using Request = ScriptedHttpServer::Request;
    using Response = ScriptedHttpServer::Response;

    // Calls ControllerTest::SetUp directly and not that of EpisodesTest; the bins, the settings
    // and the start of both controllers come from the lines below.
    void SetUp() override
    {
        ControllerTest::SetUp();
        m_server.SetHandler([this](const Request& request) {
            // The server calls this while a test may be setting another answer, so both sides take
            // the lock. Until a test has called Answer, every request gets 404.
            QMutexLocker locker(&m_answerLock);
            return m_fnAnswer ? m_fnAnswer(request) : Response(404);
        });
        ASSERT_TRUE(m_server.Start());
        // Taken out of the registry before the real download controller starts, so that download
        // commands reach the real one.
        GlobalResourceCtrl::DeRegisterResourceCtrl(m_pDownloads);
        // Registered under the playlist's id, it records the two commands that a finished download
        // may send on.
        m_pActions
            = new CommandRecorder(RCID_PLAYLIST, { CMD_PLAYLIST_ADD, CMD_ITUNES_ADD_EPISODES });
        GlobalResourceCtrl::RegisterResourceCtrl(m_pActions);
        SetBool(Setting::DownloadedEpsBinEnabled, 1);
        SetBool(Setting::AutoSynchAtStartup, 0);
        // The bins are stored before the controller starts, since it is the start that loads them;
        // the tests then use ids 12 and 15.
        StoreNodes(QStringLiteral("Bins.54"),
            { { 12, -1, TREETYPE_BIN, "Twelve" }, { 15, -1, TREETYPE_BIN, "Fifteen" } });
        CommunicationCtrl::Start();
        ASSERT_NE(CommunicationCtrl::GetInstance(), nullptr);
        StartController();
        ASSERT_NE(m_pController, nullptr);
    }

    void TearDown() override
    {
        StopController();
        if (CommunicationCtrl* downloads = CommunicationCtrl::GetInstance()) {
            // A QPointer turns null when its QThread object is deleted, so the wait below can test
            // it without touching a freed object.
            QPointer<QThread> thread = downloads->GetQThread();
            downloads->CloseResourceCtrl();
            EXPECT_TRUE(PumpUntil([&thread] { return thread.isNull(); }));
        }
        // Out of the registry first, so no command can find the recorder after the fixture has
        // given up its reference.
        GlobalResourceCtrl::DeRegisterResourceCtrl(m_pActions);
        m_pActions->Release();
        m_server.Stop();
        EpisodesTest::TearDown();
    }

    void Answer(int status, const QByteArray& body = Body)
    {
        QMutexLocker locker(&m_answerLock);
        // Status and body are copied into the function, since it is called after Answer has
        // returned. A later call replaces it, which lets one test go through several answers.
        m_fnAnswer = [status, body](const Request&) {
            Response response(status);
            response.Header("Content-Type", "audio/mpeg");
            response.m_aBody = body;
            return response;
        };
    }

    // Hands the episode's download to the download controller as a request of the
    // subscriptions controller, and waits for its completion to have run.
    void Download(PodcastItem* episode, const QString& path, int flags = 0,
        const QString& playlist = QString())
    {
        const QString address = m_server.Url(path);
        episode->SetValueStr(PODCAST_ENCLOSURE, address, 1);
        episode->SetValueLong(PODCAST_FILESIZE, Body.size(), 1);
        episode->ReSetFocusableStatus(FOCUSABLE_STATUS_DOWNLOADING, FOCUSABLE_STATUS_DOWNLOADED);
        auto* request = new ComRequest;
        request->m_sURL = address;
        request->m_nKind = REQUEST_KIND_EPISODE;
        request->m_pNotifyThread = m_pController;
        request->m_nContentLength = Body.size();
        request->m_nFlags = flags;
        request->m_sPlaylistName = playlist;
        request->m_sIncompleteFolder = MainResourcesCtrl::GetIncompleteFolder();
        request->SetResponsibleFocusable(episode);
        request->Reserve();
        // Entered before the request is queued: the wait below ends when the address is not in
        // flight, so without the entry it would end at once.
        ASSERT_TRUE(m_pController->AddDownloadInFlight(address, episode));
        PANELVIEWMESSAGE message;
        message.m_nCommand = CMD_COM_QUEUE_REQUEST;
        message.m_nAttachedObject = reinterpret_cast<quintptr>(request);
        // Of the two references taken, one is given back after the command and the other stays
        // with the request. The download may finish on another thread before the command returns,
        // and the extra reference keeps the object alive until the Release.
        request->Reserve();
        GlobalResourceCtrl::InterpretGUICommand(&message, nullptr);
        request->Release();
        EXPECT_TRUE(PumpUntil([&] { return !m_pController->IsDownloadInFlight(address); }));
        // The address may leave the list before the completion has done its last steps. The empty
        // job gets its turn on the controller's thread only after them.
        m_pController->RunOnControllerThread([] {});
    }

    // A completion as the download controller posts it.
    void Complete(ComRequest* request)
    {
        m_pController->PostThreadMessage(
            WM_NETWORK_ACTIVITY_FINISHED, 0, reinterpret_cast<LPARAM>(request));
        // Queued behind the message, so the completion has been handled when this returns.
        m_pController->RunOnControllerThread([] {});
    }

    ScriptedHttpServer m_server;
    QMutex m_answerLock;
    // Guarded by m_answerLock, both where Answer sets it and where the server's handler calls it.
    std::function<Response(const Request&)> m_fnAnswer;
    CommandRecorder* m_pActions = nullptr;
};

TEST_F(DownloadCompletion, Complete_FiledLinkedAndHandedToPlaylistAndITunes)
{
    SetBool(Setting::IPodSupportActive, 1);
    Answer(200);
    // The name is taken before the download starts. The older file has to keep its bytes and the
    // new one becomes show(2).mp3, which Saved gives as bin id, colon and file name.
    Write(BinFolder(12) + QStringLiteral("/show.mp3"), "older");
    PodcastItem* episode = AddEpisode(12, QStringLiteral("a"));
    Download(episode, QStringLiteral("/show.mp3"), 0x800, QStringLiteral("Mine"));

    EXPECT_EQ(Saved(episode), "12:show(2).mp3");
    EXPECT_EQ(Read(BinFolder(12) + QStringLiteral("/show(2).mp3")), Body);
    EXPECT_EQ(Read(BinFolder(12) + QStringLiteral("/show.mp3")), "older");
    const int status = episode->GetFocusableStatus();
    EXPECT_TRUE(status & FOCUSABLE_STATUS_DOWNLOADED);
    EXPECT_FALSE(status
        & (FOCUSABLE_STATUS_IN_DOWNLOADS | FOCUSABLE_STATUS_DOWNLOADING
            | FOCUSABLE_STATUS_STOPPED));
    EXPECT_TRUE(IsInDownloadedEpisodes(episode));
    QList<int> codes;
    for (const CommandRecorder::Command& command : m_pActions->Commands()) {
        codes.append(command.m_nCode);
        if (command.m_nCode == CMD_PLAYLIST_ADD) {
            EXPECT_EQ(command.m_pRecord, episode);
        } else if (command.m_nCode == CMD_ITUNES_ADD_EPISODES) {
            EXPECT_EQ(command.m_aSelection, QList<Focusable*> { episode });
        }
    }
    // Comparing the whole list checks the order as well, and that each command came just once.
    EXPECT_EQ(codes, (QList<int> { CMD_PLAYLIST_ADD, CMD_ITUNES_ADD_EPISODES }));
}

TEST_F(DownloadCompletion, NotComplete_FailureTextsAndBits)
{
    const struct {
        int status;
        const char* text;
    } cases[] = { { 404, "File Not Found" }, { 503, "" } };
    // The number gives each pass its own episode and address, f1 with /missing1.mp3 and f2 with
    // /missing2.mp3, so nothing left from the 404 can satisfy the checks for the 503.
    int n = 0;
    for (const auto& c : cases) {
        Answer(c.status, "no");
        PodcastItem* episode = AddEpisode(12, QStringLiteral("f%1").arg(++n));
        Download(episode, QStringLiteral("/missing%1.mp3").arg(n));
        // Only the 404 leaves a text; the 503 leaves the field empty, yet both set the error and
        // stopped bits.
        EXPECT_EQ(episode->GetFieldString(PODCAST_COMMENTLINK, 0), c.text) << c.status;
        const int status = episode->GetFocusableStatus();
        EXPECT_TRUE(status & EPISODE_STATUS_ERROR) << c.status;
        EXPECT_TRUE(status & FOCUSABLE_STATUS_STOPPED) << c.status;
        EXPECT_FALSE(status & (FOCUSABLE_STATUS_DOWNLOADING | FOCUSABLE_STATUS_DOWNLOADED))
            << c.status;
        EXPECT_FALSE(IsInDownloadedEpisodes(episode));
    }
    // Checked after both passes: a failed download hands nothing to the playlist or to iTunes.
    EXPECT_TRUE(m_pActions->Commands().isEmpty());
}

TEST_F(DownloadCompletion, Cancelled_PartialFileGoneAndListBitsCleared)
{
    Write(Incomplete() + QStringLiteral("/part.mp3"), "half");
    // The saved path has 0 where a bin id would stand, and its file lies in the folder for
    // incomplete downloads. The completion has to find the partial file through it.
    PodcastItem* episode = AddEpisode(12, QStringLiteral("c"), QStringLiteral("0:part.mp3"),
        FOCUSABLE_STATUS_IN_DOWNLOADS | FOCUSABLE_STATUS_DOWNLOADING);
    episode->SetValueLong(PODCAST_FILESIZE, 1000, 1);
    episode->SetValueLong(PODCAST_DOWNLOADSIZE, 400, 1);
    auto* request = new ComRequest;
    request->m_sURL = QStringLiteral("http://127.0.0.1:1/part.mp3");
    request->m_nKind = REQUEST_KIND_EPISODE;
    request->m_bCancelled = 1;
    request->SetResponsibleFocusable(episode);
    // Complete does not enter the address itself. It is entered here so that the last check can
    // show the completion taking it out.
    ASSERT_TRUE(m_pController->AddDownloadInFlight(request->m_sURL, episode));
    Complete(request);
    EXPECT_FALSE(QFileInfo::exists(Incomplete() + QStringLiteral("/part.mp3")));
    EXPECT_EQ(Saved(episode), "");
    EXPECT_FALSE(episode->GetFocusableStatus()
        & (FOCUSABLE_STATUS_IN_DOWNLOADS | FOCUSABLE_STATUS_DOWNLOADING
            | FOCUSABLE_STATUS_STOPPED));
    EXPECT_EQ(episode->GetFieldString(PODCAST_COMMENTLINK, 0), "");
    EXPECT_FALSE(m_pController->IsDownloadInFlight(QStringLiteral("http://127.0.0.1:1/part.mp3")));
}

TEST_F(DownloadCompletion, BinCommand_TheSavedPathIsOneArgumentWhateverItHolds)
{
    const QString script = m_dir.path() + QStringLiteral("/record.sh");
    // The script writes its argument count and first two arguments, one to a line, into
    // record.sh.out beside itself. A path split at a blank would raise the count above 2.
    Write(script, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" \"$2\" > \"$0.out\"\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Holds blanks, both kinds of quotes, a semicolon and a command substitution. If a shell read
    // the path as text, it would split it or create a file named pwned.
    const QString own = m_dir.path() + QStringLiteral("/It's \"odd\"; $(touch pwned) folder");
    ASSERT_TRUE(QDir().mkpath(own));
    BinItem* bin = Bin(12);
    bin->SetValueStr(TREEITEM_DOWNLOADPATH, own, 1);
    // As the expected output shows, %f becomes the full path of the saved file and %n its name
    // alone.
    bin->SetValueStr(TREEITEM_COMMAND, script + QStringLiteral(" %f %n"), 1);
    // A one-word template is not run; the downloaded-episode rule runs instead.
    Bin(15)->SetValueStr(TREEITEM_COMMAND, QStringLiteral("%f"), 1);
    SetText(Setting::GlobalCommandAtDownloadFinish, script + QStringLiteral(" rule %n"));

    Answer(200);
    PodcastItem* episode = AddEpisode(12, QStringLiteral("a"));
    Download(episode, QStringLiteral("/show.mp3"));
    ASSERT_EQ(Saved(episode), "12:show.mp3");
    // The shell makes the file before the script writes its three lines into it.
    const auto written = [&] { return Read(script + ".out").count('\n') >= 3; };
    ASSERT_TRUE(PumpUntil(written, 10000));
    const QString path = own + QStringLiteral("/show.mp3");
    EXPECT_EQ(QString::fromUtf8(Read(script + ".out")),
        QStringLiteral("2\n") + path + QStringLiteral("\nshow.mp3\n"));
    // The touch has no folder in its argument, so its file would land in the working directory of
    // the command; the test's folder and its own current directory are both looked at.
    EXPECT_FALSE(QFileInfo::exists(m_dir.path() + QStringLiteral("/pwned")));
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + QStringLiteral("/pwned")));
    // Otherwise the three lines of the first run would end the next wait at once.
    QFile::remove(script + ".out");

    PodcastItem* other = AddEpisode(15, QStringLiteral("b"));
    Download(other, QStringLiteral("/other.mp3"));
    ASSERT_EQ(Saved(other), "15:other.mp3");
    ASSERT_TRUE(PumpUntil(written, 10000));
    // The word "rule" as first argument proves that the general setting ran here and not the
    // template of bin 15.
    EXPECT_EQ(QString::fromUtf8(Read(script + ".out")), QStringLiteral("2\nrule\nother.mp3\n"));
}
