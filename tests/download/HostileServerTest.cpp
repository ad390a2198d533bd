// Servers that try to make a worker hold too much, too long, or write where it must not.
#include "download/DownloadHarness.h"

#include "database/RelationIds.h"
#include "framework/Preferences.h"

#include <QFileInfo>

#include <atomic>

using Response = ScriptedHttpServer::Response;
using Request = ScriptedHttpServer::Request;

namespace {

// A zlib stream of the given number of zero bytes: one literal, then matches of 258
// bytes at distance 1 in one fixed-Huffman block, about 160 bytes out per byte in.
QByteArray ZeroBomb(qint64 size)
{
    // The result has three parts: the zlib header, one deflate block and a checksum. The size must
    // be at least 1, since one literal is written whatever the size.
    QByteArray out("\x78\x01", 2);
    quint64 bits = 0;
    int count = 0;
    // Bits fill each byte from the lowest up. Fewer than 8 bits stay behind between calls, so even
    // a 32-bit value fits the 64-bit store. The first two calls, put(1, 1) and put(1, 2), leave
    // the three bits 011 waiting.
    const auto put = [&](quint32 value, int width) {
        bits |= quint64(value) << count;
        count += width;
        for (; count >= 8; count -= 8, bits >>= 8)
            out.append(static_cast<char>(bits & 0xFF));
    };
    // Huffman codes go into the stream from their highest bit.
    const auto putCode = [&](quint32 code, int width) {
        // The order has to be turned round because put sends the lowest bit first. For 0x30 in 8
        // bits, 00110000 becomes 00001100, which is 0x0C.
        quint32 reversed = 0;
        for (int i = 0; i < width; ++i)
            reversed |= ((code >> i) & 1) << (width - 1 - i);
        put(reversed, width);
    };
    put(1, 1); // the last block
    put(1, 2); // fixed Huffman codes
    // A match at distance 1 copies the byte before it, so one real zero has to be in the output
    // before the first match.
    putCode(0x30, 8); // the literal 0
    // Length 258 (code 285) and distance 1 (code 0), as their thirteen bits go out.
    quint32 match = 0;
    // 0xC5 is 11000101 and turns into 10100011, or 0xA3. The distance code is five zero bits, so
    // the upper five of the thirteen bits are simply left at zero.
    for (int i = 0; i < 8; ++i)
        match |= ((0xC5u >> i) & 1) << (7 - i);
    // One byte is out already as the literal. For a size of 100000 this leaves 99999: 387 matches
    // make 99846 of them, and the other 153 follow as single literals.
    qint64 left = size - 1;
    for (; left >= 258; left -= 258)
        put(match, 13);
    for (; left > 0; --left)
        putCode(0x30, 8);
    putCode(0, 7); // end of block
    // The checksum has to start on a whole byte, so the last partial byte is filled with zero
    // bits. With nothing pending no byte may be added.
    if (count)
        put(0, 8 - count);
    // This is Adler-32 worked out without a pass over the data. Zero bytes leave the low sum at
    // its starting 1, and the high sum grows by 1 for each byte, modulo 65521. For 100000 bytes
    // the high half is 34479. The highest byte goes out first.
    const quint32 adler = (quint32(size % 65521) << 16) | 1;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(static_cast<char>((adler >> shift) & 0xFF));
    return out;
}

// The most memory the process has held so far, in bytes.
qint64 PeakMemory()
{
    // The figure is a high-water mark, so callers compare two readings. Where the file can't be
    // opened each reading is 0, and so is their difference.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The line gives kilobytes, as in "VmHWM:  1234 kB". Skipping the 6 characters of the
        // label and taking the first word gives 1234, and so 1263616 bytes.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

// The body is compressed already, and the header tells the client to inflate it. In HTTP "deflate"
// means the zlib format, which is why ZeroBomb writes a header and a checksum around its block.
Response BombResponse(const QByteArray& bomb)
{
    Response response;
    response.m_aBody = bomb;
    response.Header("Content-Encoding", "deflate");
    return response;
}

} // namespace

// Small bounds, so that a hostile server is met in a moment.
class HostileServerTest : public DownloadTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, so that these limits are the last ones set before the test
        // body runs. They start from the defaults, which keeps the bounds not named here at their
        // usual values.
        DownloadTest::SetUp();
        DownloadLimits limits = DownloadThread::DefaultLimits();
        limits.m_nMaxBodyBytes = 8 << 20;
        limits.m_nMaxBodyMs = 1000;
        limits.m_nDecodingRatioFloor = 1 << 20;
        DownloadThread::SetLimits(limits);
    }
};

// Checks the generator against an independent decoder. The bomb tests below rely on it: a
// malformed stream would fail as well, but for another reason than its size.
TEST_F(HostileServerTest, ZeroBomb_InflatesToZeros)
{
    const QByteArray bomb = ZeroBomb(100000);
    // qUncompress expects the unpacked length in four bytes before the stream, highest byte first:
    // 00 01 86 A0 is 100000.
    QByteArray prefixed(4, '\0');
    prefixed[1] = 0x01;
    prefixed[2] = char(0x86);
    prefixed[3] = char(0xA0);
    EXPECT_EQ(qUncompress(prefixed + bomb), QByteArray(100000, '\0'));
    // The stream comes to 791 bytes. Were the matches lost and literals written instead, it would
    // take about 100000.
    EXPECT_LT(bomb.size(), 1000);
}

TEST_F(HostileServerTest, Feed_CompressionBomb_FailsAtTheBoundWithMemoryBounded)
{
    // Compressed, this is about 1.7 million bytes, well under the 8 MiB bound. The failure can
    // therefore come only from counting the bytes after inflating.
    const QByteArray bomb = ZeroBomb(qint64(256) << 20);
    m_server.SetHandler([&](const Request&) { return BombResponse(bomb); });
    ComRequest* request = MakeRequest(m_server.Url("/feed"), REQUEST_KIND_FEED);
    request->m_bNoActivity = 0;
    // Read after the bomb is built, so that the memory used to build it doesn't count towards the
    // growth measured below.
    const qint64 before = PeakMemory();
    const RunResult result = RunOnce(request);

    ASSERT_TRUE(result.m_bReported);
    EXPECT_EQ(result.m_nStatus, 0);
    EXPECT_EQ(result.m_sStatusText, "Response Too Large");
    EXPECT_EQ(result.m_nOwnerNotices, 1);
    // What was decoded before the bound was hit must not reach the owner as if it were a feed.
    EXPECT_TRUE(request->m_sResponse.isEmpty());
    EXPECT_EQ(request->m_pActivity->GetFieldInt(ACTIVITY_STATE), ACTIVITY_STATE_FAILED);
    // Far from the 256 MiB the bomb holds and the 512 MiB of its text (what the worker
    // buffers and the sanitizer keeps of freed blocks stays near 100 MiB).
    EXPECT_LT(PeakMemory() - before, qint64(384) << 20);
}

TEST_F(HostileServerTest, Episode_CompressionBomb_FailsKeepingNothing)
{
    const QByteArray bomb = ZeroBomb(qint64(64) << 20);
    m_server.SetHandler([&](const Request&) { return BombResponse(bomb); });
    Focusable* episode = MakeEpisode();
    ComRequest* request = MakeRequest(m_server.Url("/bomb.mp3"), REQUEST_KIND_EPISODE, episode);
    const RunResult result = RunOnce(request);

    EXPECT_EQ(result.m_nStatus, 0);
    EXPECT_EQ(result.m_sStatusText, "Response Too Large");
    // The same answer would break the bound again, so neither kind of retry is wanted, and the
    // server must have seen one request.
    EXPECT_FALSE(result.m_bRetrySoon);
    EXPECT_FALSE(result.m_bRetryLater);
    EXPECT_EQ(m_server.Requests().size(), 1);
    // The file, the stored name and the count of bytes have to go together. A name or a count left
    // behind would make a later attempt try to resume a file that doesn't exist.
    EXPECT_FALSE(QFileInfo::exists(m_sIncomplete + "/bomb.mp3"));
    EXPECT_TRUE(episode->GetFieldString(EPISODE_SAVEDFILE, 0).isEmpty());
    EXPECT_EQ(episode->GetFieldLong(EPISODE_DOWNLOADEDSIZE), 0);
}

TEST_F(HostileServerTest, Feed_EndlessTrickle_EndsAtTheTimeBound)
{
    m_server.SetHandler([](const Request&) {
        Response response;
        // With no length announced, the worker can't refuse the body from its header and has to
        // start reading.
        response.m_bContentLength = false;
        response.m_bChunked = true;
        response.m_nBodyLength = qint64(1) << 40;
        // The bytes are made as they are needed, so a body of 1 TiB costs the test no memory.
        response.m_fBodySource
            = [](qint64, char* out, qint64 count) { std::fill(out, out + count, ' '); };
        // Sixteen bytes every 20 ms make about 800 in the one second allowed. That is far below
        // the size bound, and the gaps between blocks are short, so it is the total time that has
        // to end the request.
        response.m_nWriteBlock = 16;
        response.m_nDelayBetweenBlocksMs = 20;
        return response;
    });
    ComRequest* request = MakeRequest(m_server.Url("/feed"), REQUEST_KIND_FEED);
    request->m_bNoActivity = 0;
    const RunResult result = RunOnce(request);

    ASSERT_TRUE(result.m_bReported);
    EXPECT_EQ(result.m_nStatus, 0);
    EXPECT_EQ(result.m_sStatusText, "Response Too Slow");
    EXPECT_TRUE(request->m_sResponse.isEmpty());
    EXPECT_EQ(request->m_pActivity->GetFieldInt(ACTIVITY_STATE), ACTIVITY_STATE_FAILED);
}

TEST_F(HostileServerTest, Feed_LengthBeyondTheBound_IsNotRead)
{
    m_server.SetHandler([](const Request&) {
        Response response;
        response.m_aBody = "<rss/>";
        // The header promises 1 GiB while the body has 6 bytes, so "Response Too Large" can come
        // only from the announced length. A worker that read on would meet a short body and fail
        // in another way.
        response.m_nAnnouncedLength = qint64(1) << 30;
        response.m_bClose = true;
        return response;
    });
    ComRequest* request = MakeRequest(m_server.Url("/feed"), REQUEST_KIND_FEED);
    const RunResult result = RunOnce(request);
    EXPECT_EQ(result.m_sStatusText, "Response Too Large");
    EXPECT_TRUE(request->m_sResponse.isEmpty());
}

// A fetch may ask for a lower bound than the engine's: a body past it, announced or not,
// fails as too large; one within it, and one bound above the engine's, change nothing.
TEST_F(HostileServerTest, Fetch_OwnBodyBound_FailsPastItAndKeepsTheEnginesAbove)
{
    struct Case {
        const char* m_pName;
        qint64 m_nBound;
        qint64 m_nBody;
        // When false, no length is sent and closing the connection marks the end of the body, so
        // the size is known only by counting.
        bool m_bAnnounced;
        bool m_bRead;
    };
    // The bound is inclusive: 4096 bytes pass and 4097 do not. The last body, 9 MiB, is over the 8
    // MiB set for this fixture, and asking for a bound of 1 TiB must not raise that.
    const Case cases[] = {
        { "within", 4096, 4096, true, true },
        { "past, announced", 4096, 4097, true, false },
        { "past, not announced", 4096, 5000, false, false },
        { "above the engine's", qint64(1) << 40, qint64(9) << 20, true, false },
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.m_pName);
        // The case is copied into the handler, which stays installed after this turn of the loop
        // is over.
        m_server.SetHandler([item](const Request&) {
            Response response;
            response.m_aBody = QByteArray(item.m_nBody, 'x');
            response.m_bContentLength = item.m_bAnnounced;
            response.m_bClose = !item.m_bAnnounced;
            return response;
        });
        ComRequest* request = MakeRequest(m_server.Url("/page"), REQUEST_KIND_FETCH);
        request->m_nMaxBodyBytes = item.m_nBound;
        const RunResult result = RunOnce(request);
        ASSERT_TRUE(result.m_bReported);
        EXPECT_EQ(result.m_nStatus, item.m_bRead ? 200 : 0);
        // A body that fails leaves no text at all, not even the part that lay within the bound.
        EXPECT_EQ(request->m_sResponse.size(), item.m_bRead ? item.m_nBody : 0);
        if (!item.m_bRead) {
            EXPECT_EQ(result.m_sStatusText, "Response Too Large");
        }
    }
}

TEST_F(DownloadTest, Feed_BodyCut_ReachesItsOwnerAsAFailureWithoutText)
{
    m_server.SetHandler([](const Request&) {
        Response response;
        response.m_aBody = "<rss>" + QByteArray(20000, 'x') + "</rss>";
        // The whole body is 20011 bytes, so the connection ends with less than half of it sent.
        // Handing over the first 8000 would give the owner a broken document.
        response.m_nCutAfter = 8000;
        return response;
    });
    ComRequest* request = MakeRequest(m_server.Url("/feed"), REQUEST_KIND_FEED);
    request->m_bNoActivity = 0;
    const RunResult result = RunOnce(request);

    EXPECT_EQ(result.m_nStatus, 0);
    EXPECT_EQ(result.m_nOwnerNotices, 1);
    EXPECT_EQ(result.m_sStatusText, "Failed");
    EXPECT_TRUE(request->m_sResponse.isEmpty());
    EXPECT_EQ(request->m_pActivity->GetFieldInt(ACTIVITY_STATE), ACTIVITY_STATE_FAILED);
    // The activity has to show the same text as the result, since both describe the end of one
    // request.
    EXPECT_EQ(request->m_pActivity->GetFieldString(ACTIVITY_STATUSTEXT, 0), "Failed");
}

// Looking for the character set reads each leading blank once: 8 MiB of them take a
// moment, where reading them again for every chunk took minutes.
TEST_F(DownloadTest, Feed_MegabytesOfLeadingBlanks_AreReadOnce)
{
    const QByteArray blanks(8 << 20, ' ');
    m_server.SetHandler([&](const Request&) {
        Response response;
        response.m_aBody = blanks + "<?xml version=\"1.0\" encoding=\"utf-8\"?><rss/>";
        return response;
    });
    ComRequest* request = MakeRequest(m_server.Url("/feed"), REQUEST_KIND_FEED);
    const RunResult result = RunOnce(request);
    ASSERT_TRUE(result.m_bReported);
    EXPECT_EQ(result.m_nStatus, 200);
    // The prolog has 38 characters and "<rss/>" has 6, which makes the 44 after the blanks. The
    // blanks themselves are kept in the text.
    EXPECT_EQ(request->m_sResponse.size(), blanks.size() + 44);
    EXPECT_TRUE(request->m_sResponse.endsWith("<rss/>"));
}

// A server answers a resume with a 206 that does not continue the partial file.
struct LyingRangeCase {
    const char* m_szName;
    // Null sends the 206 without a Content-Range header.
    const char* m_szContentRange;
    // Where in the pattern the body sent really starts, whatever the header says.
    qint64 m_nFrom;
};

class LyingRangeTest : public DownloadTest,
                       public ::testing::WithParamInterface<LyingRangeCase> { };

// The partial file can't be continued from any of these answers, so the worker has to drop the
// answer, ask once more without a range and overwrite the file from its start.
TEST_P(LyingRangeTest, Episode_206NotContinuingTheFile_StartsItAgainFromZero)
{
    const LyingRangeCase c = GetParam();
    const QByteArray body = PatternBody(5000);
    WritePartial("show.mp3", body.left(1000));
    m_server.SetHandler([&](const Request& r) {
        // The second request carries no Range header and gets the whole, honest file. This branch
        // is what lets the test end in a download.
        if (!r.HasHeader("Range"))
            return ScriptedHttpServer::ServeBody(r, body);
        Response response(206);
        // Taken from a longer pattern, so that 5000 bytes are there even from offset 1000. In the
        // "OtherTotal" case the start is right and just the total, 6000 against the known 5000,
        // gives the answer away.
        response.m_aBody = PatternBody(6000).mid(c.m_nFrom, 5000);
        if (c.m_szContentRange)
            response.Header("Content-Range", c.m_szContentRange);
        return response;
    });
    // The episode has a known size of 5000, a stored name and 1000 bytes on disk, which together
    // make the worker ask for a resume.
    Focusable* episode = MakeEpisode(5000, "0:show.mp3", 1000);
    ComRequest* request = MakeRequest(m_server.Url("/show.mp3"), REQUEST_KIND_EPISODE, episode);
    const RunResult result = RunOnce(request);

    EXPECT_EQ(result.m_nStatus, 200);
    EXPECT_EQ(result.m_sStatusText, "Downloaded");
    const QList<Request> seen = m_server.Requests();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].Header("Range"), "bytes=1000-5000");
    EXPECT_FALSE(seen[1].HasHeader("Range"));
    // Comparing all the bytes shows that the old 1000 were replaced and nothing of the refused
    // answer was added to them.
    EXPECT_EQ(ReadPartial("show.mp3"), body);
    EXPECT_EQ(episode->GetFieldLong(EPISODE_DOWNLOADEDSIZE), 5000);
}

INSTANTIATE_TEST_SUITE_P(Answers, LyingRangeTest,
    ::testing::Values(LyingRangeCase { "WholeFileFromZero", "bytes 0-4999/5000", 0 },
        LyingRangeCase { "NoContentRange", nullptr, 0 },
        LyingRangeCase { "StartsElsewhere", "bytes 500-4999/5000", 500 },
        LyingRangeCase { "OtherTotal", "bytes 1000-5999/6000", 1000 }),
    [](const auto& info) { return std::string(info.param.m_szName); });

// The first attempt of one "audio.mp3" took the name and was cut before its first byte;
// another "audio.mp3" downloads meanwhile; then the first resumes.
TEST_F(DownloadTest, Episode_TwoOfOneNameWithFirstAttemptCut_EndAsTwoWholeFiles)
{
    const QByteArray first = PatternBody(60000);
    // Both bodies have the same length but different contents, so a mix-up of the two files shows
    // in the bytes and not in the sizes.
    const QByteArray second = QByteArray(60000, 'z');
    std::atomic<bool> cutFirst { true };
    m_server.SetHandler([&](const Request& r) {
        if (r.Path() == "/b/audio.mp3")
            return ScriptedHttpServer::ServeBody(r, second);
        Response response = ScriptedHttpServer::ServeBody(r, first);
        // The exchange clears the flag as it reads it, so just the first answer for this address
        // is cut. Cutting after 0 bytes leaves the episode with a name and an empty file.
        if (cutFirst.exchange(false))
            response.m_nCutAfter = 0;
        return response;
    });
    Focusable* episodeA = MakeEpisode();
    Focusable* episodeB = MakeEpisode();
    ComRequest* a = MakeRequest(m_server.Url("/a/audio.mp3"), REQUEST_KIND_EPISODE, episodeA);
    ComRequest* b = MakeRequest(m_server.Url("/b/audio.mp3"), REQUEST_KIND_EPISODE, episodeB);

    const RunResult cut = RunOnce(a);
    ASSERT_TRUE(cut.m_bRetrySoon);
    EXPECT_EQ(cut.m_sStatusText, "Retrying...");
    EXPECT_EQ(RunOnce(b).m_sStatusText, "Downloaded");
    // The first attempt asked for a retry, and the pause flag is cleared before the request is run
    // again.
    a->m_bPaused = 0;
    EXPECT_EQ(RunOnce(a).m_sStatusText, "Downloaded");

    const QString nameA = episodeA->GetFieldString(EPISODE_SAVEDFILE, 0).mid(2);
    const QString nameB = episodeB->GetFieldString(EPISODE_SAVEDFILE, 0).mid(2);
    // The first episode keeps the plain name although it had no data when the second one chose its
    // own. An empty file still holds its name; treated as free, it would be shared by both
    // downloads.
    EXPECT_EQ(nameA, "audio.mp3");
    EXPECT_EQ(nameB, "audio(2).mp3");
    EXPECT_EQ(ReadPartial(nameA), first);
    EXPECT_EQ(ReadPartial(nameB), second);
}

// A resume answered with the whole file under the name of another episode's partial file.
TEST_F(DownloadTest, Episode_ServerNamesAnotherEpisodesFile_ThatFileIsUntouched)
{
    WritePartial("victim.mp3", "the victim's own bytes");
    WritePartial("mine.mp3", PatternBody(1000));
    const QByteArray body = QByteArray(5000, 'A');
    m_server.SetHandler([&](const Request&) {
        Response response;
        response.m_aBody = body;
        // The header names a file that is already there and belongs to no part of this request.
        // Taking the name as it stands would overwrite it.
        response.Header("Content-Disposition", "attachment; filename=\"victim.mp3\"");
        return response;
    });
    Focusable* episode = MakeEpisode(5000, "0:mine.mp3", 1000);
    ComRequest* request = MakeRequest(m_server.Url("/mine.mp3"), REQUEST_KIND_EPISODE, episode);
    // The request's own count has to agree with the episode's 1000 bytes for this to be a resume.
    request->m_nReceived = 1000;
    const RunResult result = RunOnce(request);

    EXPECT_EQ(result.m_sStatusText, "Downloaded");
    EXPECT_EQ(m_server.Requests()[0].Header("Range"), "bytes=1000-5000");
    EXPECT_EQ(ReadPartial("victim.mp3"), "the victim's own bytes");
    // The answer is a whole file and not a range, so the download starts anew and may take the
    // server's name, but numbered, because "victim.mp3" is in use.
    EXPECT_EQ(episode->GetFieldString(EPISODE_SAVEDFILE, 0), "0:victim(2).mp3");
    EXPECT_EQ(ReadPartial("victim(2).mp3"), body);
    // The emptied part of the old name goes with it.
    EXPECT_FALSE(QFileInfo::exists(m_sIncomplete + "/mine.mp3"));
}

TEST_F(DownloadTest, Episode_LongestNameTwice_SecondIsShortenedBeforeItsNumber)
{
    // With its extension the name has 255 characters, the longest that common file systems accept,
    // so there is no room to add a number.
    const QString name = QString(251, 'n') + ".mp3";
    m_server.SetHandler([&](const Request&) {
        Response response;
        response.m_aBody = "data";
        response.Header("Content-Disposition", "attachment; filename=\"" + name.toUtf8() + '"');
        return response;
    });
    QStringList names;
    for (int i = 0; i < 2; ++i) {
        Focusable* episode = MakeEpisode();
        ComRequest* request = MakeRequest(m_server.Url("/get"), REQUEST_KIND_EPISODE, episode);
        ASSERT_EQ(RunOnce(request).m_sStatusText, "Downloaded");
        names << episode->GetFieldString(EPISODE_SAVEDFILE, 0).mid(2);
    }
    // "(2)" needs 3 characters, so the stem shrinks from 251 to 248 and the sum stays 248 + 3 + 4
    // = 255. The extension is kept whole.
    EXPECT_EQ(names, (QStringList { name, QString(248, 'n') + "(2).mp3" }));
    EXPECT_EQ(ReadPartial(names[1]), "data");
}

// A redirect leads to a server that asks for a login.
class RedirectLoginTest : public DownloadTest, public ::testing::WithParamInterface<int> { };

TEST_P(RedirectLoginTest, Server401AfterRedirect_LoginNamesAndGoesToThatServerOnly)
{
    // A second server on a port of its own, so the redirect leads to another origin and the two
    // request logs can be told apart.
    ScriptedHttpServer asking;
    ASSERT_TRUE(asking.Start());
    const QByteArray login = "Basic " + QByteArray("reader:secret").toBase64();
    asking.SetHandler([&](const Request& r) {
        // Refuses every request until the right login comes with it, so a status of 200 proves
        // that the login arrived here.
        if (r.Header("Authorization") != login)
            return Response(401);
        Response response;
        response.m_aBody = "<rss/>";
        return response;
    });
    const QString target = asking.Url("/private/show.mp3");
    m_server.SetHandler([&](const Request&) {
        Response response(302);
        response.Header("Location", target.toUtf8());
        return response;
    });
    QStringList points;
    DownloadThread::SetAuthenticationHandler(
        [&](const QString&, const QString& point, QString* user, QString* password) {
            // Records which address the user is asked about. It has to be the one that refused, or
            // the user would type a password meant for another server.
            points << point;
            *user = "reader";
            *password = "secret";
            return IDOK;
        });
    const bool episode = GetParam() == REQUEST_KIND_EPISODE;
    ComRequest* request
        = MakeRequest(m_server.Url("/show.mp3"), GetParam(), episode ? MakeEpisode() : nullptr);
    const RunResult result = RunOnce(request);

    EXPECT_EQ(result.m_nStatus, 200);
    // The comparison covers the count too: the user is asked once.
    EXPECT_EQ(points, QStringList { target });
    // The redirecting server must not see the login, not even if the worker goes through the
    // redirect again to repeat the request.
    for (const Request& seen : m_server.Requests())
        EXPECT_FALSE(seen.HasHeader("Authorization"));
    ASSERT_FALSE(asking.Requests().isEmpty());
    EXPECT_EQ(asking.Requests().last().Header("Authorization"), login);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RedirectLoginTest,
    ::testing::Values(REQUEST_KIND_FEED, REQUEST_KIND_EPISODE),
    [](const auto& info) { return info.param == REQUEST_KIND_FEED ? "Feed" : "Episode"; });

TEST_F(DownloadTest, Server401_LoginRefusedTwice_EndsTheRequest)
{
    int asked = 0;
    DownloadThread::SetAuthenticationHandler(
        [&](const QString&, const QString&, QString* user, QString* password) {
            // Gives the same wrong login each time, so it is the worker's own limit that ends the
            // asking.
            ++asked;
            *user = "reader";
            *password = "wrong";
            return IDOK;
        });
    m_server.SetHandler([](const Request&) { return Response(401); });
    ComRequest* request = MakeRequest(m_server.Url("/private"), REQUEST_KIND_FEED);
    request->m_bNoActivity = 0;
    const RunResult result = RunOnce(request);

    EXPECT_EQ(asked, 2);
    EXPECT_EQ(result.m_nStatus, 401);
    EXPECT_EQ(result.m_sStatusText, "Login Refused");
    EXPECT_EQ(result.m_nOwnerNotices, 1);
    // One request goes out without a login and one follows each of the two answers from the
    // handler, which makes three. The third 401 ends it, and the status stays 401 and isn't turned
    // into 0.
    EXPECT_EQ(m_server.Requests().size(), 3);
    EXPECT_EQ(request->m_pActivity->GetFieldInt(ACTIVITY_STATE), ACTIVITY_STATE_FAILED);
}

TEST_F(DownloadTest, ProxyWithoutPortInItsName_IsReachedOnTheProxyPortSetting)
{
    Preferences settings(QString(), QString(), RELATION_SETTINGS);
    // The global pointer refers to a local object, so it has to be cleared before this function
    // returns.
    Preferences::SetGlobalPreferences(&settings);
    Preferences::SetCurrentPreferencesStringValue(Setting::ProxyServer, "127.0.0.1");
    Preferences::SetCurrentPreferencesIntValue(Setting::ProxyPort, m_server.Port());
    m_server.SetHandler([](const Request&) {
        Response response;
        response.m_aBody = "<rss/>";
        return response;
    });
    // Names under ".invalid" are reserved and don't resolve, so the request can succeed only by
    // way of the proxy.
    ComRequest* request
        = MakeRequest(QStringLiteral("http://feeds.example.invalid/podcast"), REQUEST_KIND_FEED);
    const RunResult result = RunOnce(request);
    // Cleared ahead of the checks, because a failing ASSERT returns at once and would leave the
    // pointer aimed at a destroyed object.
    Preferences::SetGlobalPreferences(nullptr);

    EXPECT_EQ(result.m_nStatus, 200);
    EXPECT_EQ(request->m_sResponse, "<rss/>");
    ASSERT_EQ(m_server.Requests().size(), 1);
    // A proxy is sent the full address as the request target, where a server would be sent just
    // the path. This shows that the request was really made as one to a proxy.
    EXPECT_EQ(m_server.Requests()[0].m_aTarget, "http://feeds.example.invalid/podcast");
}

// Anything a server sends after its answer on a connection kept for the next request
// would be read as the answer to that request (through a proxy, to another host's): the
// next requests get their own answers, whichever way the bytes came.
TEST_F(DownloadTest, KeptConnection_BytesAfterTheAnswer_NeverAnswerALaterRequest)
{
    // A complete, well-formed answer: "<forged>" is 8 bytes, as its header says. Read as the start
    // of the next answer it would be accepted without an error.
    const QByteArray forged = "HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\n<forged>";
    const QByteArray episodeBody = PatternBody(5000);
    for (const bool whileIdle : { false, true }) {
        SCOPED_TRACE(whileIdle ? "sent while the connection is idle" : "beyond the body's length");
        m_server.ClearRequests();
        m_server.SetHandler([&](const Request& r) {
            Response response;
            response.m_aBody
                = r.Path() == "/show.mp3" ? episodeBody : "<rss>" + r.Path() + "</rss>";
            // In this pass the forged bytes follow the true body directly, so they may already be
            // in the client's buffer when the first request ends.
            if (r.Path() == "/first" && !whileIdle)
                response.m_aBeyondBody = forged;
            return response;
        });
        ComRequest* first = MakeRequest(m_server.Url("/first"), REQUEST_KIND_FEED);
        ASSERT_EQ(RunOnce(first).m_sStatusText, "Downloaded");
        EXPECT_EQ(first->m_sResponse, "<rss>/first</rss>");
        if (whileIdle) {
            // Sent on the very connection the first request used, after its answer has been taken.
            ASSERT_TRUE(m_server.SendWhileIdle(m_server.Requests().last().m_nConnection, forged));
        }

        // An episode and then a feed follow, since one is written to a file and the other is kept
        // as text. Both have to get their own body.
        Focusable* episode = MakeEpisode();
        ComRequest* second = MakeRequest(m_server.Url("/show.mp3"), REQUEST_KIND_EPISODE, episode);
        EXPECT_EQ(RunOnce(second).m_sStatusText, "Downloaded");
        EXPECT_EQ(ReadPartial("show.mp3"), episodeBody);
        // Otherwise the episode of the next pass would be saved as "show(2).mp3" and the check by
        // name would read the old file.
        QFile::remove(m_sIncomplete + "/show.mp3");

        ComRequest* third = MakeRequest(m_server.Url("/third"), REQUEST_KIND_FEED);
        EXPECT_EQ(RunOnce(third).m_sStatusText, "Downloaded");
        EXPECT_EQ(third->m_sResponse, "<rss>/third</rss>");
        // One request for each of the three, so none had to be sent twice to get the right answer.
        EXPECT_EQ(m_server.Requests().size(), 3);
    }
}

// A length past what any count holds leaves the body's end to the server's close: the
// request fails, with nothing of the body taken and no retry of the same answer.
TEST_F(DownloadTest, LengthTooLargeToParse_EndsAsAFailedRequest)
{
    m_server.SetHandler([](const Request&) {
        Response response;
        response.m_aBody = "<rss>unbounded</rss>";
        // The server's own length header is switched off, so that the oversized one set next is
        // the only one sent.
        response.m_bContentLength = false;
        response.Header("Content-Length", "99999999999999999999999");
        return response;
    });
    ComRequest* feed = MakeRequest(m_server.Url("/feed"), REQUEST_KIND_FEED);
    feed->m_bNoActivity = 0;
    const RunResult feedResult = RunOnce(feed);
    EXPECT_EQ(feedResult.m_nStatus, 0);
    EXPECT_EQ(feedResult.m_sStatusText, "Failed");
    EXPECT_TRUE(feed->m_sResponse.isEmpty());
    EXPECT_EQ(feed->m_pActivity->GetFieldInt(ACTIVITY_STATE), ACTIVITY_STATE_FAILED);

    Focusable* episode = MakeEpisode();
    ComRequest* download = MakeRequest(m_server.Url("/show.mp3"), REQUEST_KIND_EPISODE, episode);
    const RunResult episodeResult = RunOnce(download);
    EXPECT_EQ(episodeResult.m_nStatus, 0);
    EXPECT_EQ(episodeResult.m_sStatusText, "Failed");
    EXPECT_FALSE(episodeResult.m_bRetrySoon);
    // The body did arrive, but with no usable length its end can't be told from a broken
    // connection, so none of it is kept.
    EXPECT_TRUE(ReadPartial("show.mp3").isEmpty());
    EXPECT_LE(episode->GetFieldLong(EPISODE_DOWNLOADEDSIZE), 0);
}

// A resume of 1000 bytes of a 5000-byte episode answered with a 206 that contradicts
// itself or the file. Later answers are honest. The file never holds a byte that is not
// the episode's, and the download is never called finished short.
struct ContradictingRangeCase {
    // In the first way the same run goes on to ask for the missing part and finishes. In the
    // second the run stops and a new one is needed. In the third the answer is turned down before
    // its body is used.
    enum End { RestAskedAtOnce, RetriedSoon, Refused };
    const char* m_szName;
    const char* m_szContentRange;
    // The first answer's body: the episode's bytes from 1000 on, then junk.
    int m_nTrueBytes;
    int m_nJunkBytes;
    // How the first run ends; a refusal keeps the partial file.
    End m_eFirstRun;
};

// GoogleTest finds this by its signature and uses it to print the parameter. Without it the raw
// bytes of the struct would be shown, with pointers that change from run to run.
void PrintTo(const ContradictingRangeCase& c, std::ostream* out)
{
    *out << c.m_szName;
}

class ContradictingRangeTest : public DownloadTest,
                               public ::testing::WithParamInterface<ContradictingRangeCase> { };

TEST_P(ContradictingRangeTest, Episode_Resume_NeverEndsShortNorWritesPastTheRange)
{
    const ContradictingRangeCase c = GetParam();
    const QByteArray body = PatternBody(5000);
    WritePartial("show.mp3", body.left(1000));
    // Makes sure that a single answer lies. Whatever is asked after it gets honest bytes, so a
    // download that still ends wrong was spoiled by the first answer.
    std::atomic<bool> lied { false };
    m_server.SetHandler([&](const Request& r) {
        if (lied || !r.HasHeader("Range"))
            return ScriptedHttpServer::ServeBody(r, body);
        lied = true;
        Response response(206);
        response.Header("Content-Range", c.m_szContentRange);
        response.m_aBody = body.mid(1000, c.m_nTrueBytes) + QByteArray(c.m_nJunkBytes, '#');
        return response;
    });
    Focusable* episode = MakeEpisode(5000, "0:show.mp3", 1000);
    ComRequest* request = MakeRequest(m_server.Url("/show.mp3"), REQUEST_KIND_EPISODE, episode);
    request->m_bNoActivity = 0;

    const RunResult first = RunOnce(request);
    EXPECT_EQ(first.m_bRetrySoon, c.m_eFirstRun == ContradictingRangeCase::RetriedSoon);
    const QByteArray written = ReadPartial("show.mp3");
    // Holds after each kind of first answer: the file may be short, but what it has is a true
    // beginning of the episode. Junk written at its end would make every later resume build on
    // wrong bytes.
    EXPECT_TRUE(body.startsWith(written)) << written.size() << " bytes, not all the episode's";
    const bool whole = written == body;
    // Checked in both directions: a whole file must be reported as downloaded, and a partial one
    // must not be.
    EXPECT_EQ(first.m_sStatusText == "Downloaded", whole);
    // The activity and the episode tell the same end.
    EXPECT_EQ(request->m_pActivity->GetFieldInt(ACTIVITY_STATE) == ACTIVITY_STATE_DONE, whole);
    // The stored count is where the next resume begins, so it has to match the file on disk
    // exactly.
    EXPECT_EQ(episode->GetFieldLong(EPISODE_DOWNLOADEDSIZE), written.size());
    // The size known beforehand stays, even where the answer claimed a range reaching to byte
    // 8999.
    EXPECT_EQ(episode->GetFieldLong(EPISODE_ANNOUNCEDSIZE), 5000);
    if (c.m_eFirstRun == ContradictingRangeCase::Refused) {
        EXPECT_EQ(first.m_sStatusText, "Invalid Range Response");
        EXPECT_EQ(first.m_nStatus, 0);
        EXPECT_EQ(request->m_pActivity->GetFieldInt(ACTIVITY_STATE), ACTIVITY_STATE_FAILED);
        // Refusing costs nothing already earned: the 1000 bytes stay for a later attempt, and
        // nothing is asked again in this run.
        EXPECT_EQ(written, body.left(1000));
        EXPECT_EQ(m_server.Requests().size(), 1);
        return;
    }
    // Started again only as the controller would: after a retry soon.
    const RunResult last = first.m_bRetrySoon ? RunToEnd(request) : first;
    EXPECT_EQ(last.m_sStatusText, "Downloaded");
    EXPECT_EQ(last.m_nStatus, 206);
    EXPECT_EQ(ReadPartial("show.mp3"), body);
    EXPECT_EQ(episode->GetFieldLong(EPISODE_DOWNLOADEDSIZE), 5000);
    const QList<Request> seen = m_server.Requests();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].Header("Range"), "bytes=1000-5000");
    // The second request starts after the true bytes: at 3000 when 2000 of them came, and at 2000
    // for "BodyRunsPastItsRange", where 1000 came and the 3000 junk bytes were dropped.
    EXPECT_EQ(
        seen[1].Header("Range"), "bytes=" + QByteArray::number(1000 + c.m_nTrueBytes) + "-5000");
}

// The ranges are inclusive. "1000-2999" is 2000 bytes and the body matches it; "1000-4999"
// promises 4000 and half arrive; "1000-1999" promises 1000 and 4000 arrive. The last two reach
// past byte 4999, once against the total in the header itself and once, where that total is "*",
// against the size the episode already knows.
INSTANTIATE_TEST_SUITE_P(Answers, ContradictingRangeTest,
    ::testing::Values(
        // A server may send less than it was asked for.
        ContradictingRangeCase { "HonestButShort", "bytes 1000-2999/5000", 2000, 0,
            ContradictingRangeCase::RestAskedAtOnce },
        ContradictingRangeCase { "BodyEndsBeforeItsRange", "bytes 1000-4999/5000", 2000, 0,
            ContradictingRangeCase::RetriedSoon },
        ContradictingRangeCase { "BodyRunsPastItsRange", "bytes 1000-1999/5000", 1000, 3000,
            ContradictingRangeCase::RetriedSoon },
        ContradictingRangeCase { "RangePastItsTotal", "bytes 1000-8999/5000", 4000, 4000,
            ContradictingRangeCase::Refused },
        ContradictingRangeCase { "RangePastTheKnownSize", "bytes 1000-8999/*", 4000, 4000,
            ContradictingRangeCase::Refused }),
    [](const auto& info) { return std::string(info.param.m_szName); });

// Chunks frame the body whatever a Content-Length beside them says: the file is the
// chunks, and its size is taken from them.
TEST_F(DownloadTest, Episode_ChunkedBodyWithALength_TakesItsSizeFromTheChunks)
{
    const QByteArray body = PatternBody(49);
    m_server.SetHandler([&](const Request&) {
        Response response;
        response.m_aBody = body;
        response.m_bChunked = true;
        // Far less than the 49 bytes sent. If this were believed, the file would stop after 7
        // bytes and the rest would be left on the connection.
        response.m_nAnnouncedLength = 7;
        response.m_nWriteBlock = 10;
        return response;
    });
    Focusable* episode = MakeEpisode();
    ComRequest* request = MakeRequest(m_server.Url("/show.mp3"), REQUEST_KIND_EPISODE, episode);
    request->m_bNoActivity = 0;
    const RunResult result = RunOnce(request);
    EXPECT_EQ(result.m_sStatusText, "Downloaded");
    EXPECT_EQ(ReadPartial("show.mp3"), body);
    // The episode, its activity and the request each hold a size, and all of them must have
    // dropped the announced 7.
    EXPECT_EQ(episode->GetFieldLong(EPISODE_ANNOUNCEDSIZE), 49);
    EXPECT_EQ(episode->GetFieldLong(EPISODE_DOWNLOADEDSIZE), 49);
    EXPECT_EQ(request->m_pActivity->GetFieldLong(ACTIVITY_TOTALSIZE), 49);
    EXPECT_EQ(request->m_nTransferSize, 49);
}

// A server that sends a forged answer some time after its real one, when the next
// request has gone out on the kept connection already: no later request takes the
// forged answer or another request's answer for its own, whether the forged answer ends
// before the request is answered or only once the body is being written; honest
// answers still share their connection.
TEST_F(DownloadTest, KeptConnection_BytesArrivingAfterTheNextRequestWentOut_AnswerNoRequest)
{
    const QByteArray episodeBody = PatternBody(5000);
    for (const bool episodeNext : { false, true }) {
        // The order differs between the passes: in one a feed is the first to meet the late bytes,
        // in the other an episode is.
        SCOPED_TRACE(episodeNext ? "an episode goes out next" : "a feed goes out next");
        // For the episode the forged body is 6 MiB, so that it is still arriving while the
        // download is being written. The short one for the feed can be complete before the feed's
        // own answer comes.
        const QByteArray forgedBody
            = episodeNext ? QByteArray(6 * 1024 * 1024, '#') : "<rss>EVIL</rss>";
        const QByteArray forged = "HTTP/1.1 200 OK\r\nContent-Length: "
            + QByteArray::number(forgedBody.size()) + "\r\n\r\n" + forgedBody;
        m_server.ClearRequests();
        m_server.SetHandler([&](const Request& r) {
            Response response;
            response.m_aBody
                = r.Path() == "/show.mp3" ? episodeBody : "<rss>" + r.Path() + "</rss>";
            if (r.Path() == "/first") {
                response.m_aLateBytes = forged;
                // The delay lets the first request finish and the next one go out before the
                // forged bytes arrive, so a check made just before sending finds nothing wrong.
                response.m_nLateBytesDelayMs = 300;
            }
            return response;
        });
        ComRequest* first = MakeRequest(m_server.Url("/first"), REQUEST_KIND_FEED);
        ASSERT_EQ(RunOnce(first).m_sStatusText, "Downloaded");
        EXPECT_EQ(first->m_sResponse, "<rss>/first</rss>");

        if (!episodeNext) {
            ComRequest* feed = MakeRequest(m_server.Url("/feed"), REQUEST_KIND_FEED);
            EXPECT_EQ(RunOnce(feed).m_sStatusText, "Downloaded");
            EXPECT_EQ(feed->m_sResponse, "<rss>/feed</rss>");
        }
        Focusable* episode = MakeEpisode();
        ComRequest* download
            = MakeRequest(m_server.Url("/show.mp3"), REQUEST_KIND_EPISODE, episode);
        // Run to its end and not just once, because the worker may give up an attempt on the
        // spoiled connection and start again. What counts is the file it ends with.
        EXPECT_EQ(RunToEnd(download).m_sStatusText, "Downloaded");
        EXPECT_EQ(ReadPartial("show.mp3"), episodeBody);
        // A size taken from the forged header would be 6 MiB here in place of 5000.
        EXPECT_EQ(episode->GetFieldLong(EPISODE_ANNOUNCEDSIZE), episodeBody.size());
        QFile::remove(m_sIncomplete + "/show.mp3");

        ComRequest* third = MakeRequest(m_server.Url("/third"), REQUEST_KIND_FEED);
        EXPECT_EQ(RunOnce(third).m_sStatusText, "Downloaded");
        EXPECT_EQ(third->m_sResponse, "<rss>/third</rss>");
        const QList<Request> seen = m_server.Requests();
        // Attempts on a spoiled connection can add requests, so the exact number isn't fixed. Two
        // are needed for the comparison that follows.
        ASSERT_GE(seen.size(), 2);
        // The last two answers were honest, so the third feed has to reuse the episode's
        // connection. Opening a new connection for every request would pass the checks above but
        // fail this one.
        EXPECT_EQ(seen.last().m_nConnection, seen[seen.size() - 2].m_nConnection);
    }
}
