/*
 * Runs the download worker against a scripted HTTP server and checks the harness's report, the
 * request, the episode record with its partial file, and the headers the server saw. A test sets
 * the server's handler, makes a request and usually starts it with RunOnce, which blocks until the
 * worker reports. A start takes a reference for the controller, and TearDown expects only the
 * test's own to be left, so a test that starts the worker by hand must settle the balance itself.
 */
#include "download/DownloadHarness.h"

#include "database/RelationIds.h"
#include "framework/Preferences.h"
#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QThread>

#include <csignal>
#include <sys/resource.h>

using Response = ScriptedHttpServer::Response;
using Request = ScriptedHttpServer::Request;

// A plain feed fetch from start to end: one request goes out, and the body lands in m_sResponse
// rather than in a file.
TEST_F(DownloadTest, Feed_200WithLength_SendsOneGetWithAgentAndAcceptAndDecodesBody)
{
    m_server.SetHandler([](const Request&) {
        Response response;
        response.m_aBody = "<rss>ok</rss>";
        response.Header("Last-Modified", "Sat, 01 Jun 2024 10:00:00 GMT");
        return response;
    });
    ComRequest* request = MakeRequest(m_server.Url("/feed.xml"), REQUEST_KIND_FEED);
    const RunResult result = RunOnce(request);

    ASSERT_TRUE(result.m_bReported);
    EXPECT_EQ(result.m_nStatus, 200);
    EXPECT_EQ(result.m_sStatusText, "Downloaded");
    // The notices are counted when the worker's report is handled, so 1 also shows that the owner
    // was told before the controller.
    EXPECT_EQ(result.m_nOwnerNotices, 1);
    EXPECT_EQ(request->m_sResponse, "<rss>ok</rss>");
    EXPECT_EQ(request->m_sLastModified, "Sat, 01 Jun 2024 10:00:00 GMT");
    // 5 bytes for the opening tag, 2 for the text and 6 for the closing tag.
    EXPECT_EQ(request->m_nContentLength, 13);
    EXPECT_TRUE(request->m_bFinished);
    const QList<Request> seen = m_server.Requests();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].m_aMethod, "GET");
    EXPECT_EQ(seen[0].m_aTarget, "/feed.xml");
    EXPECT_EQ(seen[0].Header("Accept"), "*/*");
    EXPECT_EQ(seen[0].Header("User-Agent"),
        QStringLiteral("Lumvio 1.0 (%1;PodcastReceiver&Player; %2)")
            .arg(DOWNLOAD_PRODUCT_HOST, QSysInfo::prettyProductName())
            .toUtf8());
    // No date was stored on the request and there is nothing to resume, so neither a condition nor
    // a range is sent.
    EXPECT_FALSE(seen[0].HasHeader("If-Modified-Since"));
    EXPECT_FALSE(seen[0].HasHeader("Range"));
}

// Without a Content-Length the size is known only at the end of the body. The worker then takes
// the 70000 bytes it counted as announced size, downloaded size and transfer size alike, and does
// not mistake the missing length for a cut.
TEST_F(DownloadTest, Episode_200WithoutLength_CompletesWhenBodyEndsAndStoresItsSize)
{
    const QByteArray body = PatternBody(70000);
    m_server.SetHandler([&](const Request&) {
        Response response;
        response.m_aBody = body;
        response.m_bContentLength = false;
        return response;
    });
    Focusable* episode = MakeEpisode();
    ComRequest* request
        = MakeRequest(m_server.Url("/media/show.mp3"), REQUEST_KIND_EPISODE, episode);
    const RunResult result = RunToEnd(request);

    EXPECT_EQ(result.m_nStatus, 200);
    EXPECT_EQ(result.m_sStatusText, "Downloaded");
    EXPECT_FALSE(result.m_bRetrySoon);
    EXPECT_EQ(m_server.Requests().size(), 1);
    EXPECT_EQ(ReadPartial("show.mp3"), body);
    EXPECT_EQ(episode->GetFieldString(EPISODE_SAVEDFILE, 0), "0:show.mp3");
    EXPECT_EQ(episode->GetFieldLong(EPISODE_ANNOUNCEDSIZE), body.size());
    EXPECT_EQ(episode->GetFieldLong(EPISODE_DOWNLOADEDSIZE), body.size());
    EXPECT_EQ(request->m_nReceived, body.size());
    EXPECT_EQ(request->m_nTransferSize, body.size());
}

TEST_F(DownloadTest, Episode_ChunkedBody_IsWrittenWhole)
{
    const QByteArray body = PatternBody(300000);
    m_server.SetHandler([&](const Request&) {
        Response response;
        response.m_aBody = body;
        response.m_bChunked = true;
        return response;
    });
    ComRequest* request
        = MakeRequest(m_server.Url("/a/b.mp3"), REQUEST_KIND_EPISODE, MakeEpisode());
    EXPECT_EQ(RunOnce(request).m_sStatusText, "Downloaded");
    EXPECT_EQ(ReadPartial("b.mp3"), body);
}

// The stored date goes back unchanged as If-Modified-Since, and a 304 ends the run with the
// activity marked as failed, though the status text tells the user that there was simply no
// update.
TEST_F(DownloadTest, Feed_304_EndsWithNoUpdateDetectedAfterSendingIfModifiedSince)
{
    m_server.SetHandler([](const Request&) { return Response(304); });
    ComRequest* request = MakeRequest(m_server.Url("/feed"), REQUEST_KIND_FEED);
    request->m_bNoActivity = 0;
    request->m_sLastModified = "Sat, 01 Jun 2024 10:00:00 GMT";
    const RunResult result = RunOnce(request);

    EXPECT_EQ(result.m_nStatus, 304);
    EXPECT_EQ(result.m_sStatusText, "No Update Detected");
    ASSERT_NE(request->m_pActivity, nullptr);
    EXPECT_EQ(request->m_pActivity->GetFieldInt(ACTIVITY_STATE), ACTIVITY_STATE_FAILED);
    EXPECT_EQ(request->m_pActivity->GetFieldString(ACTIVITY_STATUSTEXT, 0), "No Update Detected");
    ASSERT_EQ(m_server.Requests().size(), 1);
    EXPECT_EQ(m_server.Requests()[0].Header("If-Modified-Since"), "Sat, 01 Jun 2024 10:00:00 GMT");
}

TEST_F(DownloadTest, Episode_PartialFile_ResumesWithRangeAndShowsPercentFirst)
{
    const QByteArray body = PatternBody(5000);
    WritePartial("show.mp3", body.left(1000));
    m_server.SetHandler([&](const Request& r) { return ScriptedHttpServer::ServeBody(r, body); });
    Focusable* episode = MakeEpisode(5000, "0:show.mp3", 1000);
    ComRequest* request = MakeRequest(m_server.Url("/show.mp3"), REQUEST_KIND_EPISODE, episode);
    request->m_nReceived = 1000;
    const RunResult result = RunOnce(request);

    EXPECT_EQ(result.m_nStatus, 206);
    EXPECT_EQ(result.m_sStatusText, "Downloaded");
    ASSERT_EQ(m_server.Requests().size(), 1);
    // The end of the range is the announced size, one past the last byte 4999. HTTP lets a server
    // cut such a range down to what it has, so the answer is still a 206.
    EXPECT_EQ(m_server.Requests()[0].Header("Range"), "bytes=1000-5000");
    EXPECT_EQ(ReadPartial("show.mp3"), body);
    // The count covers the whole file: 1000 bytes from before plus the 4000 fetched now.
    EXPECT_EQ(request->m_nReceived, 5000);
    EXPECT_EQ(request->m_nTransferSize, 5000);
    EXPECT_EQ(episode->GetFieldLong(EPISODE_DOWNLOADEDSIZE), 5000);
}

// A server may ignore the Range header and send the whole body with a 200. Appending it would give
// 6000 bytes with the old ones in front, so the worker has to start the file again.
TEST_F(DownloadTest, Episode_RangeAnsweredWith200_StartsTheFileOver)
{
    const QByteArray body = PatternBody(5000);
    WritePartial("show.mp3", QByteArray(1000, 'x'));
    m_server.SetHandler([&](const Request&) {
        Response response;
        response.m_aBody = body;
        return response;
    });
    Focusable* episode = MakeEpisode(4000, "0:show.mp3", 1000);
    ComRequest* request = MakeRequest(m_server.Url("/show.mp3"), REQUEST_KIND_EPISODE, episode);
    const RunResult result = RunOnce(request);

    EXPECT_EQ(result.m_nStatus, 200);
    EXPECT_EQ(m_server.Requests()[0].Header("Range"), "bytes=1000-4000");
    EXPECT_EQ(ReadPartial("show.mp3"), body);
    EXPECT_EQ(episode->GetFieldLong(EPISODE_ANNOUNCEDSIZE), 5000);
}

// The record claims 6000 bytes and the file holds 5000, so the worker asks for bytes from 5000 on.
// The server's last byte is 4999, hence the 416, and the worker's second request asks without a
// range.
TEST_F(DownloadTest, Episode_416OnCompleteFile_AsksForTheWholeFileAgain)
{
    const QByteArray body = PatternBody(5000);
    WritePartial("show.mp3", body);
    m_server.SetHandler([&](const Request& r) { return ScriptedHttpServer::ServeBody(r, body); });
    // The announced size is larger than the file really is.
    Focusable* episode = MakeEpisode(6000, "0:show.mp3", 5000);
    ComRequest* request = MakeRequest(m_server.Url("/show.mp3"), REQUEST_KIND_EPISODE, episode);
    const RunResult result = RunOnce(request);

    const QList<Request> seen = m_server.Requests();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].Header("Range"), "bytes=5000-6000");
    EXPECT_FALSE(seen[1].HasHeader("Range"));
    EXPECT_EQ(result.m_nStatus, 200);
    EXPECT_EQ(ReadPartial("show.mp3"), body);
    EXPECT_EQ(episode->GetFieldLong(EPISODE_ANNOUNCEDSIZE), 5000);
}

// Announced size, stored length and file length all agree at 3000, so nothing is left to fetch.
// The run still reports 200 and a finished activity, just as after a transfer.
TEST_F(DownloadTest, Episode_CompleteFileOnDisk_EndsAsFinishedWithoutAnyRequest)
{
    WritePartial("show.mp3", PatternBody(3000));
    ComRequest* request = MakeRequest(
        m_server.Url("/show.mp3"), REQUEST_KIND_EPISODE, MakeEpisode(3000, "0:show.mp3", 3000));
    request->m_bNoActivity = 0;
    const RunResult result = RunOnce(request);
    EXPECT_EQ(result.m_nStatus, 200);
    EXPECT_EQ(result.m_sStatusText, "Downloaded");
    EXPECT_EQ(request->m_pActivity->GetFieldInt(ACTIVITY_STATE), ACTIVITY_STATE_DONE);
    EXPECT_TRUE(m_server.Requests().isEmpty());
}

// A cut connection is not a failure for the owner: the worker asks to be started again soon, and
// the next run fetches only what is missing.
TEST_F(DownloadTest, Episode_ConnectionCutMidBody_RetriesSoonAndResumesFromTheCut)
{
    const QByteArray body = PatternBody(200000);
    m_server.SetHandler([&](const Request& r) {
        Response response = ScriptedHttpServer::ServeBody(r, body);
        if (!r.HasHeader("Range"))
            response.m_nCutAfter = 70000;
        return response;
    });
    Focusable* episode = MakeEpisode();
    ComRequest* request = MakeRequest(m_server.Url("/show.mp3"), REQUEST_KIND_EPISODE, episode);

    const RunResult first = RunOnce(request);
    EXPECT_TRUE(first.m_bRetrySoon);
    EXPECT_EQ(first.m_nStatus, 0);
    // The owner hears nothing yet, since the request is not over, and so the owner's reference
    // stays in place for the second run.
    EXPECT_EQ(first.m_nOwnerNotices, 0);
    EXPECT_EQ(first.m_sStatusText, "Retrying...");
    EXPECT_EQ(episode->GetFieldLong(EPISODE_ANNOUNCEDSIZE), body.size());

    // RunToEnd clears the same flag before a restart. RunOnce may take a new controller reference
    // here because a retry-soon run has given the former one back.
    request->m_bPaused = 0;
    const RunResult second = RunOnce(request);
    EXPECT_EQ(second.m_nStatus, 206);
    EXPECT_EQ(second.m_sStatusText, "Downloaded");
    const QList<Request> seen = m_server.Requests();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[1].Header("Range"), "bytes=70000-200000");
    EXPECT_EQ(ReadPartial("show.mp3"), body);
}

// The worker gathers a body into large writes: a body of several of them, cut after a
// few, leaves the file holding every byte counted, and the resume goes on from there.
TEST_F(DownloadTest, Episode_CutPastSeveralWrites_FileHoldsEveryByteCountedAndResumes)
{
    // 2814285 bytes. The odd 333 at the end keeps the cut away from a round buffer size, so the
    // last piece gathered is an incomplete one that still has to reach the file.
    const qint64 cut = 2 * 1024 * 1024 + 700 * 1024 + 333;
    const QByteArray body = PatternBody(3 * 1024 * 1024 + 12345);
    m_server.SetHandler([&](const Request& r) {
        Response response = ScriptedHttpServer::ServeBody(r, body);
        if (!r.HasHeader("Range"))
            response.m_nCutAfter = cut;
        return response;
    });
    Focusable* episode = MakeEpisode();
    ComRequest* request = MakeRequest(m_server.Url("/long.mp3"), REQUEST_KIND_EPISODE, episode);

    const RunResult first = RunOnce(request);
    EXPECT_TRUE(first.m_bRetrySoon);
    // Stored length and file length must be equal: a stored length that counted bytes not yet
    // written would leave a gap on resume.
    EXPECT_EQ(episode->GetFieldLong(EPISODE_DOWNLOADEDSIZE), cut);
    EXPECT_EQ(ReadPartial("long.mp3"), body.left(cut));

    request->m_bPaused = 0;
    const RunResult second = RunOnce(request);
    EXPECT_EQ(second.m_sStatusText, "Downloaded");
    const QList<Request> seen = m_server.Requests();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[1].Header("Range"),
        "bytes=" + QByteArray::number(cut) + "-" + QByteArray::number(body.size()));
    EXPECT_EQ(episode->GetFieldLong(EPISODE_DOWNLOADEDSIZE), body.size());
    EXPECT_EQ(ReadPartial("long.mp3"), body);
}

// A power cut during a run may leave zeros where the file had not reached the disk: the
// record stored only the length the worker had brought to the disk when it last reported.
// The resume goes on from that length, and the episode ends whole.
TEST_F(DownloadTest, Episode_PartialFileLongerThanItsStoredLength_ResumesFromTheStoredLength)
{
    const QByteArray body = PatternBody(20000);
    // 6000 good bytes and 12288 zeros make a file of 18288 bytes. Going by the file's length would
    // ask for bytes from 18288 on and keep the zeros in the middle of the episode.
    WritePartial("show.mp3", body.left(6000) + QByteArray(3 * 4096, '\0'));
    m_server.SetHandler([&](const Request& r) { return ScriptedHttpServer::ServeBody(r, body); });
    Focusable* episode = MakeEpisode(body.size(), "0:show.mp3", 6000);
    ComRequest* request = MakeRequest(m_server.Url("/show.mp3"), REQUEST_KIND_EPISODE, episode);
    const RunResult result = RunOnce(request);

    EXPECT_EQ(result.m_sStatusText, "Downloaded");
    ASSERT_EQ(m_server.Requests().size(), 1);
    EXPECT_EQ(m_server.Requests()[0].Header("Range"), "bytes=6000-20000");
    EXPECT_EQ(ReadPartial("show.mp3"), body);
    EXPECT_EQ(episode->GetFieldLong(EPISODE_DOWNLOADEDSIZE), body.size());
}

// The file system refuses the partial file's growth midway (as a full disk does): the
// user hears why, the download stops paused, and the file keeps what was written.
TEST_F(DownloadTest, Episode_FileStopsGrowing_TellsTheUserAndPausesWithTheFileKept)
{
    const qint64 limit = 1536 * 1024;
    const QByteArray body = PatternBody(4 * 1024 * 1024);
    m_server.SetHandler([&](const Request& r) { return ScriptedHttpServer::ServeBody(r, body); });
    Focusable* episode = MakeEpisode();
    ComRequest* request = MakeRequest(m_server.Url("/full.mp3"), REQUEST_KIND_EPISODE, episode);

    // Takes the worker's box in place of the fixture's m_boxes, whose boxes TearDown reports as
    // failures.
    ScriptedMessageBox boxes;
    rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write fails with an error instead, much as on a full disk.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit bounded = before;
    // Only the soft limit is lowered, because an unprivileged process could not raise the hard one
    // again afterwards.
    bounded.rlim_cur = static_cast<rlim_t>(limit);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &bounded), 0);
    // The worker's box waits for this thread, which answers it between its waits.
    request->Reserve();
    // The steps of RunOnce by hand, as RunOnce would block this thread while the box waits for it.
    // Nothing is entered in m_mLastResults, so TearDown releases just the test's own reference.
    m_pWorker->Reset();
    m_pWorker->StartRequest(request);
    m_pWorker->PostThreadMessage(WM_START_DOWNLOAD);
    RunResult result;
    for (int i = 0; i < 600 && !result.m_bReported; ++i) {
        QCoreApplication::processEvents();
        result = m_harness.WaitForReport(100);
    }
    // Put back before the checks: the limit holds for the whole process, and an assertion that
    // returns early would leave it in force for later tests.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);

    ASSERT_TRUE(result.m_bReported);
    EXPECT_EQ(result.m_sStatusText, "Failed");
    EXPECT_TRUE(request->m_bPaused);
    const QList<ScriptedMessageBox::Asked> asked = boxes.AskedBoxes();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].text.startsWith("Error : "));
    const QByteArray kept = ReadPartial("full.mp3");
    // How much got written before the refusal depends on the worker's write sizes, so the test
    // asks only for a non-empty prefix of the body within 1572864 bytes.
    EXPECT_GT(kept.size(), 0);
    EXPECT_LE(kept.size(), limit);
    EXPECT_EQ(kept, body.left(kept.size()));
    // The paused request keeps the controller's reference; the harness gives it back.
    request->Release();
}

// 1000 bytes of an announced 5000 followed by a close: the end of the connection must not count as
// the end of the body. The bytes that came stay on disk for the retry.
TEST_F(DownloadTest, Episode_BodyShorterThanItsLength_IsNeverAFinishedDownload)
{
    m_server.SetHandler([](const Request&) {
        Response response;
        response.m_aBody = PatternBody(1000);
        response.m_nAnnouncedLength = 5000;
        response.m_bClose = true;
        return response;
    });
    ComRequest* request
        = MakeRequest(m_server.Url("/short.mp3"), REQUEST_KIND_EPISODE, MakeEpisode());
    const RunResult result = RunOnce(request);
    EXPECT_TRUE(result.m_bRetrySoon);
    EXPECT_EQ(result.m_nStatus, 0);
    EXPECT_EQ(ReadPartial("short.mp3").size(), 1000);
}

TEST_F(DownloadTest, Episode_LengthBeyondFourGiB_IsKeptWhole)
{
    // 5368709127. Cut to 32 bits this would be 1073741831, so a narrow variable on the way to the
    // request's sizes would show in the checks.
    const qint64 size = (qint64(5) << 30) + 7;
    m_server.SetHandler([&](const Request&) {
        Response response;
        response.m_aBody = PatternBody(1000);
        response.m_nAnnouncedLength = size;
        response.m_bClose = true;
        return response;
    });
    ComRequest* request = MakeRequest(m_server.Url("/big.mp3"), REQUEST_KIND_EPISODE);
    const RunResult result = RunOnce(request);
    EXPECT_TRUE(result.m_bRetrySoon);
    EXPECT_EQ(request->m_nContentLength, size);
    EXPECT_EQ(request->m_nTransferSize, size);
    EXPECT_EQ(request->m_nReceived, 1000);
}

TEST_F(DownloadTest, Episode_PartialFileBeyondFourGiB_ResumesFromItsStoredSizes)
{
    // The episode comes from its store: sizes are read back from their stored texts. The
    // partial file is sparse, so only the last 4 KiB are really fetched and written.
    const qint64 size = (qint64(5) << 30) + 4096;
    // 5368709120 bytes, which is exactly 5 GiB; cut to 32 bits it would be 1073741824 and the
    // resume would start at the wrong place.
    const qint64 have = size - 4096;
    QDir().mkpath(m_sIncomplete);
    QFile partial(m_sIncomplete + "/huge.mp4");
    ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
    ASSERT_TRUE(partial.resize(have));
    partial.close();
    const auto byteAt = [](qint64 offset) { return static_cast<char>('a' + offset % 26); };
    m_server.SetHandler([&](const Request& r) {
        Response response(206);
        // Skips the six characters of "bytes=" and takes the number before the dash.
        const qint64 first = r.Header("Range").mid(6).split('-').value(0).toLongLong();
        response.Header("Content-Range",
            "bytes " + QByteArray::number(first) + '-' + QByteArray::number(size - 1) + '/'
                + QByteArray::number(size));
        response.m_nBodyLength = size - first;
        // The offset passed in counts from the start of this answer, so first is added to get the
        // place in the file. It is captured by value because it is gone once the handler has
        // returned.
        response.m_fBodySource = [&, first](qint64 offset, char* out, qint64 count) {
            for (qint64 i = 0; i < count; ++i)
                out[i] = byteAt(first + offset + i);
        };
        return response;
    });
    Focusable* episode = MakeEpisode();
    // Set as text, the way the store delivers it, so that parsing a number beyond 32 bits is
    // covered too.
    episode->SetValue_wStr(EPISODE_ANNOUNCEDSIZE, FIELD_LONG, QString::number(size));
    episode->SetValueStr(EPISODE_SAVEDFILE, QStringLiteral("0:huge.mp4"), 1);
    episode->SetValue_wStr(EPISODE_DOWNLOADEDSIZE, FIELD_LONG, QString::number(have));
    ComRequest* request = MakeRequest(m_server.Url("/huge.mp4"), REQUEST_KIND_EPISODE, episode);
    const RunResult result = RunOnce(request);

    EXPECT_EQ(result.m_nStatus, 206);
    EXPECT_EQ(result.m_sStatusText, "Downloaded");
    ASSERT_EQ(m_server.Requests().size(), 1);
    EXPECT_EQ(m_server.Requests()[0].Header("Range"),
        "bytes=" + QByteArray::number(have) + '-' + QByteArray::number(size));
    EXPECT_EQ(QFileInfo(m_sIncomplete + "/huge.mp4").size(), size);
    ASSERT_TRUE(partial.open(QIODevice::ReadOnly));
    ASSERT_TRUE(partial.seek(size - 3));
    const QByteArray tail = partial.read(3);
    ASSERT_EQ(tail.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tail[i], byteAt(size - 3 + i));
    // What the store writes back is the whole 64-bit size.
    EXPECT_EQ(episode->GetFieldLong(EPISODE_DOWNLOADEDSIZE), size);
    EXPECT_EQ(episode->GetFieldString(EPISODE_DOWNLOADEDSIZE, 0), QString::number(size));
}

struct RedirectCase {
    int m_nStatus;
    bool m_bOtherHost;
};

class RedirectTest : public DownloadTest, public ::testing::WithParamInterface<RedirectCase> { };

// The partial file takes its name from the final address, without the query: final.mp3, not
// go.mp3. The login travels along within one server but is dropped on the way to another, which
// would otherwise learn it.
TEST_P(RedirectTest, Episode_Redirect_FollowsNamesFileAndSendsCredentialsOnlyToTheSameHost)
{
    const RedirectCase c = GetParam();
    ScriptedHttpServer other;
    ASSERT_TRUE(other.Start());
    const QByteArray body = PatternBody(4000);
    other.SetHandler([&](const Request&) {
        Response response;
        response.m_aBody = body;
        return response;
    });
    // An absolute address for the second server, a bare path for the same one, so the worker has
    // to cope with both forms.
    const QString target = c.m_bOtherHost ? other.Url("/files/final.mp3?sig=1")
                                          : QStringLiteral("/files/final.mp3?sig=1");
    m_server.SetHandler([&](const Request& r) {
        if (r.Path() == "/files/final.mp3") {
            Response response;
            response.m_aBody = body;
            return response;
        }
        Response response(c.m_nStatus);
        response.Header("Location", target.toUtf8());
        return response;
    });
    ComRequest* request = MakeRequest(m_server.Url("/go.mp3"), REQUEST_KIND_EPISODE, MakeEpisode());
    request->m_sUser = "reader";
    request->m_sPassword = "secret";
    const RunResult result = RunOnce(request);

    EXPECT_EQ(result.m_nStatus, 200);
    EXPECT_EQ(result.m_sStatusText, "Downloaded");
    EXPECT_EQ(ReadPartial("final.mp3"), body);
    const QList<Request> first = m_server.Requests();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(first[0].HasHeader("Authorization"));
    const QList<Request> followed = c.m_bOtherHost ? other.Requests() : first.mid(1);
    ASSERT_EQ(followed.size(), 1);
    EXPECT_EQ(followed[0].m_aTarget, "/files/final.mp3?sig=1");
    EXPECT_EQ(followed[0].HasHeader("Authorization"), !c.m_bOtherHost);
}

INSTANTIATE_TEST_SUITE_P(Statuses, RedirectTest,
    ::testing::Values(RedirectCase { 301, false }, RedirectCase { 302, false },
        RedirectCase { 303, false }, RedirectCase { 307, false }, RedirectCase { 301, true },
        RedirectCase { 302, true }, RedirectCase { 303, true }, RedirectCase { 307, true }),
    [](const ::testing::TestParamInfo<RedirectCase>& info) {
        return "Status" + std::to_string(info.param.m_nStatus)
            + (info.param.m_bOtherHost ? "_OtherHost" : "_SameHost");
    });

TEST_F(DownloadTest, Feed_RedirectToAnotherHost_IsFollowedWithoutCredentials)
{
    ScriptedHttpServer other;
    ASSERT_TRUE(other.Start());
    other.SetHandler([](const Request&) {
        Response response;
        response.m_aBody = "<rss/>";
        return response;
    });
    m_server.SetHandler([&](const Request&) {
        Response response(302);
        response.Header("Location", other.Url("/moved").toUtf8());
        return response;
    });
    ComRequest* request = MakeRequest(m_server.Url("/feed"), REQUEST_KIND_FEED);
    request->m_sUser = "reader";
    request->m_sPassword = "secret";
    const RunResult result = RunOnce(request);
    EXPECT_EQ(result.m_nStatus, 200);
    EXPECT_EQ(request->m_sResponse, "<rss/>");
    EXPECT_TRUE(m_server.Requests()[0].HasHeader("Authorization"));
    ASSERT_EQ(other.Requests().size(), 1);
    EXPECT_FALSE(other.Requests()[0].HasHeader("Authorization"));
}

TEST_F(DownloadTest, RedirectLoop_FailsWithStatusTextAfterBoundedRounds)
{
    m_server.SetHandler([](const Request& r) {
        Response response(302);
        // Two addresses that point at each other: no redirect leads straight back to its own
        // address, so a check for that alone would not end the loop.
        response.Header("Location", r.Path() == "/a" ? "/b" : "/a");
        return response;
    });
    for (const int kind : { REQUEST_KIND_EPISODE, REQUEST_KIND_FEED }) {
        m_server.ClearRequests();
        ComRequest* request = MakeRequest(m_server.Url("/a"), kind, MakeEpisode());
        const RunResult result = RunOnce(request);
        EXPECT_EQ(result.m_sStatusText, "Too Many Redirects") << kind;
        EXPECT_FALSE(result.m_bRetrySoon);
        // The band leaves room for counting the limit with or without the first request, while
        // still proving that the rounds are bounded.
        EXPECT_LE(m_server.Requests().size(), DOWNLOAD_MAX_REDIRECTS + 2);
        EXPECT_GE(m_server.Requests().size(), DOWNLOAD_MAX_REDIRECTS);
    }
}

// A file address is refused both as the request's own address and as the target of a redirect, so
// no local file's content gets into m_sResponse.
TEST_F(DownloadTest, AddressesOtherThanHttp_FailWithClearStatus)
{
    ComRequest* file = MakeRequest(QStringLiteral("file:///etc/passwd"), REQUEST_KIND_FEED);
    RunResult result = RunOnce(file);
    EXPECT_EQ(result.m_sStatusText, "Unsupported Address");
    EXPECT_TRUE(file->m_sResponse.isEmpty());

    m_server.SetHandler([](const Request&) {
        Response response(302);
        response.Header("Location", "file:///etc/passwd");
        return response;
    });
    for (const int kind : { REQUEST_KIND_EPISODE, REQUEST_KIND_FEED }) {
        ComRequest* redirected = MakeRequest(m_server.Url("/x.mp3"), kind, MakeEpisode());
        result = RunOnce(redirected);
        EXPECT_EQ(result.m_sStatusText, "Unsupported Address") << kind;
        EXPECT_TRUE(redirected->m_sResponse.isEmpty());
        EXPECT_FALSE(result.m_bRetrySoon);
    }
}

struct StatusCase {
    int m_nStatus;
    const char* m_szText;
    // How many requests the server should see in one run, the first try included.
    int m_nRequests;
};

class StatusTest : public DownloadTest, public ::testing::WithParamInterface<StatusCase> { };

TEST_P(StatusTest, Feed_ErrorStatus_EndsWithItsTextAfterBoundedTries)
{
    const StatusCase c = GetParam();
    m_server.SetHandler([&](const Request&) { return Response(c.m_nStatus); });
    ComRequest* request = MakeRequest(m_server.Url("/feed"), REQUEST_KIND_FEED);
    const RunResult result = RunOnce(request);
    EXPECT_EQ(result.m_nStatus, c.m_nStatus);
    EXPECT_EQ(result.m_sStatusText, c.m_szText);
    EXPECT_EQ(m_server.Requests().size(), c.m_nRequests);
    EXPECT_EQ(result.m_nOwnerNotices, 1);
}

// 404, 500 and 503 are final at the first answer. 502 has no text of its own and is tried again
// within the same run: one request plus DOWNLOAD_MAX_RETRY_ROUNDS more.
INSTANTIATE_TEST_SUITE_P(Table, StatusTest,
    ::testing::Values(StatusCase { 404, "File Not Found", 1 },
        StatusCase { 500, "Internal Server Error", 1 },
        StatusCase { 503, "Service Unavailable", 1 },
        StatusCase { 502, "Failed with code : 502", DOWNLOAD_MAX_RETRY_ROUNDS + 1 }),
    [](const ::testing::TestParamInfo<StatusCase>& info) {
        return "Status" + std::to_string(info.param.m_nStatus);
    });

// The first request goes out without a login, since none is set; the handler supplies one after
// the 401 and the worker repeats the request with it.
TEST_F(DownloadTest, Server401_AnsweredWithLogin_SendsTheSameRequestAgainWithIt)
{
    QStringList captions;
    DownloadThread::SetAuthenticationHandler(
        [&](const QString& caption, const QString&, QString* login, QString* password) {
            captions << caption;
            *login = "reader";
            *password = "secret";
            return IDOK;
        });
    m_server.SetHandler([](const Request& r) {
        if (!r.HasHeader("Authorization"))
            return Response(401);
        Response response;
        response.m_aBody = "<rss/>";
        return response;
    });
    ComRequest* request = MakeRequest(m_server.Url("/private"), REQUEST_KIND_FEED);
    const RunResult result = RunOnce(request);
    EXPECT_EQ(result.m_nStatus, 200);
    EXPECT_EQ(captions, QStringList { "Re-enter Authentication Info" });
    const QList<Request> seen = m_server.Requests();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[1].Header("Authorization"), "Basic " + QByteArray("reader:secret").toBase64());
}

// Cancelling the login question ends the run without a second request. The refused user name is
// cleared from the request, so that it is not sent again at a later start.
TEST_F(DownloadTest, Server401_Cancelled_EndsCancelled)
{
    DownloadThread::SetAuthenticationHandler(
        [](const QString&, const QString&, QString*, QString*) { return IDCANCEL; });
    m_server.SetHandler([](const Request&) { return Response(401); });
    ComRequest* request = MakeRequest(m_server.Url("/private"), REQUEST_KIND_FEED);
    request->m_bNoActivity = 0;
    request->m_sUser = "old";
    const RunResult result = RunOnce(request);
    EXPECT_EQ(result.m_sStatusText, "Cancelled");
    ASSERT_NE(request->m_pActivity, nullptr);
    EXPECT_EQ(request->m_pActivity->GetFieldInt(ACTIVITY_STATE), ACTIVITY_STATE_CANCELLED);
    EXPECT_TRUE(request->m_bCancelled);
    EXPECT_TRUE(request->m_sUser.isEmpty());
    EXPECT_EQ(m_server.Requests().size(), 1);
}

TEST_F(DownloadTest, Proxy407_AsksOnceStoresTheLoginAndSendsItToTheProxy)
{
    int asked = 0;
    DownloadThread::SetAuthenticationHandler(
        [&](const QString& caption, const QString&, QString* login, QString* password) {
            ++asked;
            EXPECT_EQ(caption, "Proxy Authentication Required");
            *login = "proxyuser";
            *password = "proxypass";
            return IDOK;
        });
    // The worker reads the proxy from the user's settings and keeps the login there. The
    // scripted server stands in for the proxy: it sees the whole address.
    Preferences settings(QString(), QString(), RELATION_SETTINGS);
    Preferences::SetGlobalPreferences(&settings);
    // The worker now sends its requests to the scripted server as its proxy. The host in the
    // request ends in .invalid, a reserved name that never resolves, so the answer can only have
    // come through the proxy.
    Preferences::SetCurrentPreferencesStringValue(Setting::ProxyServer, m_server.Url(QString()));
    m_server.SetHandler([](const Request& r) {
        if (!r.HasHeader("Proxy-Authorization"))
            return Response(407);
        Response response;
        response.m_aBody = "<rss/>";
        return response;
    });
    ComRequest* request
        = MakeRequest(QStringLiteral("http://feeds.example.invalid/podcast"), REQUEST_KIND_FEED);
    const RunResult result = RunOnce(request);
    // Read back while the settings are still installed; they are a local object, so the global
    // pointer is cleared before a check can return early.
    const QString storedLogin
        = Preferences::GetCurrentPreferencesStringValue(Setting::ProxyUsername);
    const QString storedPassword
        = Preferences::GetCurrentPreferencesStringValue(Setting::ProxyPassword);
    Preferences::SetGlobalPreferences(nullptr);

    EXPECT_EQ(result.m_nStatus, 200);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(storedLogin, "proxyuser");
    EXPECT_EQ(storedPassword, "proxypass");
    const QList<Request> seen = m_server.Requests();
    ASSERT_EQ(seen.size(), 2);
    // A proxy is given the whole address in the request line, not just the path.
    EXPECT_EQ(seen[0].m_aTarget, "http://feeds.example.invalid/podcast");
    EXPECT_EQ(seen[1].Header("Proxy-Authorization"),
        "Basic " + QByteArray("proxyuser:proxypass").toBase64());
}

TEST_F(DownloadTest, SlowServer_NoAnswer_TriesThreeTimesThenTimesOut)
{
    // Connect, receive and send limits in milliseconds, short enough to keep the test quick;
    // TearDown puts the defaults back.
    HttpSession::SetTimeouts(2000, 200, 100);
    m_server.SetHandler([](const Request&) {
        Response response;
        response.m_bNoAnswer = true;
        return response;
    });
    ComRequest* request = MakeRequest(m_server.Url("/feed"), REQUEST_KIND_FEED);
    const RunResult result = RunOnce(request);
    EXPECT_EQ(result.m_nStatus, 0);
    EXPECT_EQ(result.m_sStatusText, "Connection Timeout");
    // Each try reaches the server and is counted there, though none is answered. When they are
    // used up the run ends with status 0, as no status line ever came.
    EXPECT_EQ(m_server.Requests().size(), DOWNLOAD_CONNECT_ATTEMPTS);
}

TEST_F(DownloadTest, SlowServer_BodyStalls_EpisodeTimesOutAndRetriesSoon)
{
    HttpSession::SetTimeouts(2000, 200, 100);
    m_server.SetHandler([](const Request&) {
        Response response;
        response.m_aBody = PatternBody(100);
        // The body is held back for 5000 ms, far beyond the 200 ms receive limit.
        response.m_nDelayBeforeBodyMs = 5000;
        return response;
    });
    ComRequest* request
        = MakeRequest(m_server.Url("/slow.mp3"), REQUEST_KIND_EPISODE, MakeEpisode());
    const RunResult result = RunOnce(request);
    EXPECT_TRUE(result.m_bRetrySoon);
    EXPECT_EQ(result.m_nStatus, 0);
    // A timeout keeps its own text, unlike a cut connection, whose retry shows "Retrying..."
    // instead.
    EXPECT_EQ(result.m_sStatusText, "Connection Timeout");
}

TEST_F(DownloadTest, Feed_CompressedBody_IsAskedForAndDecoded)
{
    const QByteArray text = QByteArray("<rss>") + QByteArray(5000, 'n') + "</rss>";
    QProcess gzip;
    gzip.start("gzip", { "-c" });
    gzip.write(text);
    // gzip finishes its output only after its input has ended.
    gzip.closeWriteChannel();
    ASSERT_TRUE(gzip.waitForFinished());
    const QByteArray gzipped = gzip.readAllStandardOutput();
    // qCompress puts a four-byte length in front of a zlib stream; without it the rest is what
    // HTTP calls deflate.
    const QByteArray deflated = qCompress(text).mid(4);
    for (const auto& [coding, encoded] : { std::pair { QByteArray("gzip"), gzipped },
             std::pair { QByteArray("deflate"), deflated } }) {
        m_server.ClearRequests();
        // Copied into the lambda under their own names, as structured bindings cannot be captured
        // directly before C++20.
        m_server.SetHandler([&, coding = coding, encoded = encoded](const Request&) {
            Response response;
            response.m_aBody = encoded;
            response.Header("Content-Encoding", coding);
            return response;
        });
        ComRequest* request = MakeRequest(m_server.Url("/feed"), REQUEST_KIND_FEED);
        const RunResult result = RunOnce(request);
        EXPECT_EQ(result.m_nStatus, 200) << coding.constData();
        EXPECT_EQ(request->m_sResponse, QString::fromLatin1(text)) << coding.constData();
        EXPECT_TRUE(m_server.Requests()[0].Header("Accept-Encoding").contains(coding));
    }
}

TEST_F(DownloadTest, Episode_PauseFromAnotherThread_KeepsThePartialFile)
{
    m_server.SetHandler([](const Request&) {
        Response response;
        // 50 MiB, with a wait of 20 ms for each piece, so the transfer is still running when the
        // pause comes.
        response.m_nBodyLength = 50 * 1024 * 1024;
        response.m_fBodySource = [](qint64, char* out, qint64 count) {
            memset(out, 'p', count);
            QThread::msleep(20);
        };
        return response;
    });
    Focusable* episode = MakeEpisode();
    ComRequest* request = MakeRequest(m_server.Url("/long.mp3"), REQUEST_KIND_EPISODE, episode);
    // Started by hand, because RunOnce would not return before the run is over and the pause has
    // to come in between.
    request->Reserve();
    m_pWorker->Reset();
    m_pWorker->StartRequest(request);
    m_pWorker->PostThreadMessage(WM_START_DOWNLOAD);
    // Waits up to 4 seconds for the first stored length, so that the pause meets a transfer that
    // has already written something.
    for (int i = 0; i < 200 && episode->GetFieldLong(EPISODE_DOWNLOADEDSIZE) <= 0; ++i)
        QThread::msleep(20);
    m_pWorker->PauseDownload();
    request->PauseRequest();
    const RunResult result = m_harness.WaitForReport(30000);
    ASSERT_TRUE(result.m_bReported);
    EXPECT_EQ(result.m_sStatusText, "Paused");
    EXPECT_TRUE(request->m_bPaused);
    EXPECT_EQ(result.m_nOwnerNotices, 1);
    EXPECT_GT(ReadPartial("long.mp3").size(), 0);
    // The resume starts where the file ends: it holds every byte counted.
    EXPECT_EQ(ReadPartial("long.mp3").size(), episode->GetFieldLong(EPISODE_DOWNLOADEDSIZE));
    // The paused request keeps the controller's reference; the harness gives it back.
    request->Release();
}
