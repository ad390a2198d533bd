/*
 * Plays web addresses through the player engine against an HTTP server inside the test, and checks
 * the statuses, the buttons and the requests that result. A test adds an entry whose address
 * points at the server, starts it with PlayItem and waits for a status; the path alone picks the
 * server's behaviour in Answer. The log of requests is the second witness: it shows how often a
 * medium was opened and whether a part of it was asked for. The later fixtures put fetched
 * playlist files on top, with a download controller that has to be running before the engine plays
 * one. One table test needs neither server nor engine and checks only how errors are turned into
 * codes.
 */
#include "PlayerTestSupport.h"

#include "common/ScriptedHttpServer.h"
#include "download/CommunicationCtrl.h"
#include "framework/ActivityCtrl.h"

#include <QFile>
#include <QThread>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Request = ScriptedHttpServer::Request;
using Response = ScriptedHttpServer::Response;

// Web addresses served from 127.0.0.1, with real time audio so that a stream is still
// playing when the test stops it.
class PlayerWebTest : public PlayerTest {
protected:
    // The body is read before the server starts, so no request can find m_aShow empty. The handler
    // calls Answer through this, so an override in a derived fixture is reached as well.
    void SetUp() override
    {
        PlayerTest::SetUp();
        m_aShow = ReadFile(MakeFile("show.mp3", PlayerMediaKind::Mp3, 2.0));
        m_server.SetHandler([this](const Request& request) { return Answer(request); });
        ASSERT_TRUE(m_server.Start());
    }
    // The engine goes first: the base closes every instance while the server still answers, so no
    // medium loses its source in the middle of the teardown.
    void TearDown() override
    {
        PlayerTest::TearDown();
        m_server.Stop();
    }

    // Picks the behaviour by path, without the query: "/show.mp3?x=1" is served as "/show.mp3". A
    // path that is not listed gets a 404, so a mistyped address shows up as a missing file.
    virtual Response Answer(const Request& request)
    {
        const QByteArray path = request.Path();
        // The upper-case list name gets the MP3 bytes, so an entry with that address can play only
        // when it is taken for a medium and not for a playlist file.
        if (path == "/show.mp3" || path == "/LIST.ASX")
            return ScriptedHttpServer::ServeBody(request, m_aShow);
        if (path == "/silent.mp3") {
            Response silent;
            silent.m_bNoAnswer = true;
            return silent;
        }
        if (path == "/endless.mp3") {
            // No length and no end: a radio stream.
            Response endless;
            // Without the length in the headers the player cannot work out a duration. The cast
            // comes before the shift because 1 << 40 does not fit an int.
            endless.m_bContentLength = false;
            endless.m_nBodyLength = qint64(1) << 40;
            // The bytes are made on demand by repeating the show. With a body of 1000 bytes,
            // offset 2500 starts at index 500 and goes back to 0 after index 999.
            endless.m_fBodySource = [this](qint64 offset, char* out, qint64 count) {
                for (qint64 i = 0; i < count; ++i)
                    out[i] = m_aShow[int((offset + i) % m_aShow.size())];
            };
            return endless;
        }
        if (path == "/ranges.mp3") {
            Response ranges = ScriptedHttpServer::ServeBody(request, m_aShow);
            return ranges.Header("Accept-Ranges", "bytes");
        }
        if (path == "/noranges.mp3" || path == "/liar.mp3") {
            // The whole body to every request, whatever range it asks for; the liar says
            // it takes ranges all the same.
            Response whole;
            whole.m_aBody = m_aShow;
            if (path == "/liar.mp3")
                whole.Header("Accept-Ranges", "bytes");
            return whole;
        }
        // The request for one part that follows a start carries a Range header too, so it also
        // gets the 404 and the medium counts as one that cannot be sought.
        if (path == "/breaks.mp3") {
            // The connection drops halfway, and the file is gone when asked for again.
            if (request.HasHeader("Range"))
                return Response(404);
            Response half;
            half.m_aBody = m_aShow;
            // Slow blocks let the playing begin before the connection drops. The cut lies at two
            // thirds of the body: of 30000 bytes 20000 are sent, in ten blocks with about 100 ms
            // between them, so roughly a second passes.
            half.m_nWriteBlock = 2048;
            half.m_nDelayBetweenBlocksMs = 100;
            half.m_nCutAfter = m_aShow.size() * 2 / 3;
            return half;
        }
        if (path == "/gone.mp3")
            return Response(404);
        return Response(404);
    }
    // Counts the requests logged so far for a path, and with rangesOnly just those with a Range
    // header. The conditional takes the whole && expression as its condition, so a request adds 1
    // only when the path and the header both fit.
    int RequestsFor(const QByteArray& path, bool rangesOnly = false) const
    {
        int count = 0;
        for (const Request& request : m_server.Requests())
            count += request.Path() == path && (!rangesOnly || request.HasHeader("Range")) ? 1 : 0;
        return count;
    }
    // Requests for the whole medium: the openings, without the request for one part
    // that follows a start.
    int OpeningsOf(const QByteArray& path) const
    {
        // With three requests logged of which one has a Range header, this gives 3 - 1 = 2
        // openings.
        return RequestsFor(path) - RequestsFor(path, true);
    }
    QString Url(const QString& path) const { return m_server.Url(path); }
    // An address on 127.0.0.1 where nothing listens.
    static QString ClosedPortUrl()
    {
        // The zeroed address asks for port 0, which lets the system choose a free one; getsockname
        // then reads which it was. The socket never listens and is closed before the address is
        // used, so a connection to it is refused.
        const int probe = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
        close(probe);
        return QStringLiteral("http://127.0.0.1:%1/show.mp3").arg(ntohs(address.sin_port));
    }

    ScriptedHttpServer m_server;
    // Set once in SetUp and only read afterwards, since the answers are built from it while the
    // server runs.
    QByteArray m_aShow;
};

TEST_F(PlayerWebTest, WebMp3_StreamsPlaysAndEnds)
{
    Focusable* entry = m_playList.AddEntry("Show", Url("/show.mp3"));
    ASSERT_EQ(m_pEngine->PlayItem(entry), 1);
    EXPECT_TRUE(m_pEngine->IsConnectingStream());
    ASSERT_TRUE(WaitForStatus(entry, PLAYLIST_STATUS_PLAYING));
    // The system's decoders are in place here, so the first attempt succeeds and the program's own
    // reader is not needed.
    EXPECT_FALSE(UsedReader(entry));
    ASSERT_TRUE(WaitFor([&] { return m_pEngine->GetInstanceCount() == 0; }));
    // The full lists are compared, so a status reported twice or an extra one in between fails the
    // test as well as a missing one.
    EXPECT_EQ(m_playList.StatusesOf(entry),
        QList<int>(
            { PLAYLIST_STATUS_STREAMING, PLAYLIST_STATUS_PLAYING, PLAYLIST_STATUS_STOPPED }));
    EXPECT_EQ(Buttons(),
        QList<int>({ PLAYER_BUTTONS_OPENING, PLAYER_BUTTONS_PLAYING, PLAYER_BUTTONS_STOPPED }));
}

TEST_F(PlayerWebTest, EndlessStream_CannotSeekAndStops)
{
    Focusable* entry = m_playList.AddEntry("Radio", Url("/endless.mp3"));
    ASSERT_EQ(m_pEngine->PlayItem(entry), 1);
    ASSERT_TRUE(WaitForStatus(entry, PLAYLIST_STATUS_PLAYING));
    // Leaves time for a late duration or a late permission to seek to arrive; the zeros below
    // would prove little right after the start.
    PumpFor(500);
    EXPECT_EQ(m_position.SeekEnabled(), 0);
    EXPECT_EQ(m_playList.LastDuration(), 0);
    // With a duration of 0 there is no place that 50 percent could mean. The test asks only that
    // the stream can still be stopped afterwards.
    m_pEngine->SeekToPercent(50);
    m_pEngine->Stop(1);
    ASSERT_TRUE(WaitForStatus(entry, PLAYLIST_STATUS_STOPPED));
    EXPECT_TRUE(WaitForNoInstance());
    EXPECT_TRUE(WaitForButtons(PLAYER_BUTTONS_STOPPED));
}

TEST_F(PlayerWebTest, StopWhileTheServerIsSilent_StoppedAtOnceAndNoLaterReport)
{
    Focusable* entry = m_playList.AddEntry("Silent", Url("/silent.mp3"));
    ASSERT_EQ(m_pEngine->PlayItem(entry), 1);
    // Once the server has logged the request, the player is waiting for an answer that will not
    // come, which is the moment the stop has to cut short.
    ASSERT_TRUE(WaitFor([&] { return RequestsFor("/silent.mp3") == 1; }));
    EXPECT_TRUE(m_pEngine->IsConnectingStream());
    m_pEngine->Stop(1);
    // Checked without waiting: Stop has to set the status before it returns, not when the
    // instance's thread ends.
    EXPECT_EQ(m_playList.StatusOf(entry), PLAYLIST_STATUS_STOPPED);
    EXPECT_FALSE(m_pEngine->IsConnectingStream());
    // The build gives up within a slice of its wait, without a report.
    ASSERT_TRUE(WaitForNoInstance());
    // The counts are taken after the instance is gone, so whatever is added in the next 500 ms
    // would be a report from a medium already stopped.
    const int calls = m_playList.Calls().size();
    const int buttons = Buttons().size();
    PumpFor(500);
    EXPECT_EQ(m_playList.Calls().size(), calls);
    EXPECT_EQ(Buttons().size(), buttons);
    EXPECT_EQ(m_playList.StatusesOf(entry),
        QList<int>({ PLAYLIST_STATUS_STREAMING, PLAYLIST_STATUS_STOPPED }));
    EXPECT_TRUE(WaitForButtons(PLAYER_BUTTONS_STOPPED));
}

TEST_F(PlayerWebTest, BrokenOffWhilePlaying_AFailureNotAnEnd)
{
    // Played entries are removed at their end: a broken one stays, with its failure.
    Preferences::SetCurrentPreferencesBoolValue(Setting::AutoRemovePlayedInPlaylist, true);
    Focusable* entry = m_playList.AddEntry("Show", Url("/breaks.mp3"));
    ASSERT_EQ(m_pEngine->PlayItem(entry), 1);
    ASSERT_TRUE(WaitForStatus(entry, PLAYLIST_STATUS_PLAYING));
    ASSERT_TRUE(WaitForNoInstance());
    EXPECT_TRUE(m_playList.Contains(entry));
    // The last status agrees with the 404 that the request for the rest receives. STOPPED would
    // mean a normal end, and with the setting above the entry would then have been removed.
    EXPECT_EQ(m_playList.StatusOf(entry), PLAYLIST_STATUS_NOT_FOUND);
    EXPECT_FALSE(m_playList.StatusesOf(entry).contains(PLAYLIST_STATUS_STOPPED));
    EXPECT_TRUE(WaitForButtons(PLAYER_BUTTONS_STOPPED));
    EXPECT_EQ(m_position.SeekEnabled(), 0);
}

// One kind of server. m_nSeekable is 1 or 0 and is compared with both the position bar and the
// instance; m_szName becomes part of the test's name, so it must be unique and hold only letters,
// digits or underscores.
struct WebSeekCase {
    const char* m_szName;
    const char* m_szPath;
    int m_nSeekable;
};

class PlayerWebSeekTest : public PlayerWebTest,
                          public ::testing::WithParamInterface<WebSeekCase> { };

TEST_P(PlayerWebSeekTest, SeeksOnlyWhereTheServerTakesRanges)
{
    const WebSeekCase& c = GetParam();
    Focusable* entry = m_playList.AddEntry("Show", Url(c.m_szPath));
    ASSERT_EQ(m_pEngine->PlayItem(entry), 1);
    ASSERT_TRUE(WaitForStatus(entry, PLAYLIST_STATUS_PLAYING));
    ASSERT_TRUE(WaitFor([&] { return m_playList.LastDuration() > 0; }));
    // The server's answer to a request for a part decides, a moment after the start.
    ASSERT_TRUE(WaitFor([&] { return RequestsFor(c.m_szPath, true) == 1; }));
    // The request being logged does not mean that its answer has reached the player. Where seeking
    // stays off nothing changes that could be waited for, so a fixed time has to do.
    PumpFor(200);
    EXPECT_EQ(m_position.SeekEnabled(), c.m_nSeekable);
    std::shared_ptr<PlayerInstance> instance = m_pEngine->GetCurrentInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->IsSeekable(), c.m_nSeekable);

    // The server was asked for one part, whatever its headers said.
    EXPECT_EQ(RequestsFor(c.m_szPath, true), 1);
    m_pEngine->SeekToPercent(50);
    if (c.m_nSeekable) {
        // The bound lies a little below the 50 asked for, as the position need not land exactly.
        // Playing on would pass 45 too, so it is the second range request that proves the seek:
        // one for the check after the start, one for the jump.
        ASSERT_TRUE(WaitFor([&] { return m_position.Position() >= 45; }));
        EXPECT_EQ(RequestsFor(c.m_szPath, true), 2);
    } else {
        // No other request for a range goes out, and the medium plays on to its end.
        EXPECT_FALSE(
            WaitFor([&] { return m_playList.StatusOf(entry) != PLAYLIST_STATUS_PLAYING; }, 300));
        // Looked at after 300 ms in which the medium had to keep playing; the one request is still
        // the check made after the start.
        EXPECT_EQ(RequestsFor(c.m_szPath, true), 1);
        ASSERT_TRUE(WaitForStatus(entry, PLAYLIST_STATUS_STOPPED));
        // A position above 75 shows that the ignored seek neither ended the medium early nor kept
        // it from playing its later part.
        EXPECT_GT(m_position.HighestPosition(), 75);
    }
    // The test gives up its share of the instance before waiting for the engine to let it go, so
    // that it does not keep the object alive itself.
    instance.reset();
    // Where the seek was ignored the medium has already ended, so Stop is then called with nothing
    // left to play.
    m_pEngine->Stop(1);
    EXPECT_TRUE(WaitForNoInstance());
}

// The four cases pair what the server says about ranges with what it does. The expected value
// follows what it does each time, whatever the header claims.
INSTANTIATE_TEST_SUITE_P(Servers, PlayerWebSeekTest,
    ::testing::Values(WebSeekCase { "TakesRanges", "/ranges.mp3", 1 },
        WebSeekCase { "TakesRangesWithoutSayingSo", "/show.mp3", 1 },
        WebSeekCase { "IgnoresRanges", "/noranges.mp3", 0 },
        WebSeekCase { "SaysItTakesRangesButIgnoresThem", "/liar.mp3", 0 }),
    [](const ::testing::TestParamInfo<WebSeekCase>& info) { return info.param.m_szName; });

// The errors each HTTP library's web source reports, and those of other elements.
TEST(PlayerErrorCodes, SameFailureFromEitherLibraryGetsOneCode)
{
    // The reason at the end of this text decides when there is no HTTP status: "error (-5)" from a
    // web source counts as a failed connection, "not-negotiated (-4)" does not.
    const QString sourceLoop = QStringLiteral(
        "../libs/gst/base/gstbasesrc.c(3132): gst_base_src_loop (): "
        "/GstPlayBin:playbin0/GstURIDecodeBin:uridecodebin0/GstSoupHTTPSrc:source:\n"
        "streaming stopped, reason %1");
    // The error numbers are counted separately in each domain, so a number means something only
    // together with its domain.
    const quint32 resource = GST_RESOURCE_ERROR;
    const quint32 stream = GST_STREAM_ERROR;
    const quint32 core = GST_CORE_ERROR;
    // The facts are filled by position: domain, number, text, status, whether the source failed
    // and whether the medium is local. A status such as 404 or 410 outweighs the GStreamer number,
    // while the small 4 and 2 are no HTTP statuses and lead to a failed connection, even beside a
    // NOT_FOUND number. An expected 0 stands for a failure that gets no code of the player's.
    const struct {
        const char* name;
        PlayerInstance::ErrorFacts facts;
        HRESULT code;
    } cases[] = {
        { "Soup2Refused",
            { resource, GST_RESOURCE_ERROR_OPEN_READ,
                "Could not connect: Connection refused (4), URL: http://127.0.0.1:1/x.mp3", 4, true,
                false },
            PLAYER_E_CANNOT_CONNECT },
        { "Soup2NameUnknown",
            { resource, GST_RESOURCE_ERROR_NOT_FOUND,
                "Could not resolve server name (2), URL: http://host.invalid/x.mp3", 2, true,
                false },
            PLAYER_E_CANNOT_CONNECT },
        { "Soup3Refused",
            { stream, GST_STREAM_ERROR_FAILED, sourceLoop.arg("error (-5)"), 0, true, false },
            PLAYER_E_CANNOT_CONNECT },
        { "Soup3RefusedWithStatus",
            { stream, GST_STREAM_ERROR_FAILED, sourceLoop.arg("error (-5)"), 404, true, false },
            PLAYER_E_NOT_FOUND },
        { "NotFound",
            { resource, GST_RESOURCE_ERROR_NOT_FOUND, "Not Found (404), URL: http://h/x.mp3", 404,
                true, false },
            PLAYER_E_NOT_FOUND },
        { "Gone", { resource, GST_RESOURCE_ERROR_READ, "Gone (410)", 410, true, false },
            PLAYER_E_NOT_FOUND },
        { "SourceStoppedByWhatFollows",
            { stream, GST_STREAM_ERROR_FAILED, sourceLoop.arg("not-negotiated (-4)"), 0, true,
                false },
            0 },
        { "OtherElementFailed",
            { stream, GST_STREAM_ERROR_FAILED, sourceLoop.arg("error (-5)"), 0, false, false }, 0 },
        { "LocalSourceFailed",
            { stream, GST_STREAM_ERROR_FAILED, sourceLoop.arg("error (-5)"), 0, true, true }, 0 },
        { "LocalFileMissing", { resource, GST_RESOURCE_ERROR_NOT_FOUND, "", 0, true, true },
            PLAYER_E_NOT_FOUND },
        { "LocalFileUnreadable", { resource, GST_RESOURCE_ERROR_OPEN_READ, "", 0, true, true }, 0 },
        { "UnknownType", { stream, GST_STREAM_ERROR_TYPE_NOT_FOUND, "", 0, false, false },
            PLAYER_E_UNKNOWN_FILE_TYPE },
        { "NoCodec", { stream, GST_STREAM_ERROR_CODEC_NOT_FOUND, "", 0, false, false },
            PLAYER_E_UNSUPPORTED_STREAM },
        { "BadData", { stream, GST_STREAM_ERROR_DEMUX, "", 0, false, true },
            PLAYER_E_INVALID_FILE_FORMAT },
        { "MissingPlugin", { core, GST_CORE_ERROR_MISSING_PLUGIN, "", 0, false, false },
            PLAYER_E_UNSUPPORTED_STREAM },
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlayerInstance::CodeOfError(c.facts), c.code) << c.name;
}

// With m_bClosedPort set the address comes from ClosedPortUrl and m_szPath is not used.
struct WebFailureCase {
    const char* m_szName;
    bool m_bClosedPort;
    const char* m_szPath;
    int m_nStatus;
};

class PlayerWebFailureTest : public PlayerWebTest,
                             public ::testing::WithParamInterface<WebFailureCase> { };

TEST_P(PlayerWebFailureTest, WebFailure_ShowsItsStatusAndTheNextEntryStarts)
{
    const WebFailureCase& failure = GetParam();
    Focusable* bad = m_playList.AddEntry(
        "Bad", failure.m_bClosedPort ? ClosedPortUrl() : Url(failure.m_szPath));
    Focusable* good = m_playList.AddEntry("Good", MakeFile("good.wav", PlayerMediaKind::Wav, 0.3));
    ASSERT_EQ(m_pEngine->PlayItem(bad), 1);
    // Only the bad entry is started by the test, so the good one can play only if the engine moved
    // on by itself. Waiting for it also makes sure the bad entry has its final status.
    ASSERT_TRUE(WaitForStatus(good, PLAYLIST_STATUS_PLAYING));
    EXPECT_EQ(m_playList.StatusesOf(bad).last(), failure.m_nStatus);
}

INSTANTIATE_TEST_SUITE_P(Addresses, PlayerWebFailureTest,
    ::testing::Values(WebFailureCase { "NotFound", false, "/gone.mp3", PLAYLIST_STATUS_NOT_FOUND },
        WebFailureCase { "ClosedPort", true, "", PLAYLIST_STATUS_CANNOT_CONNECT }),
    [](const ::testing::TestParamInfo<WebFailureCase>& info) { return info.param.m_szName; });

TEST_F(PlayerWebTest, Mp3AddressThatFails_IsRetriedOnceWithTheReader)
{
    SystemMpegDecodersOff decodersOff;
    // With no decoder switched off the first attempt would succeed, and the retry would not be
    // tested at all.
    ASSERT_GT(decodersOff.Count(), 0);
    Focusable* entry = m_playList.AddEntry("Show", Url("/show.mp3"));
    ASSERT_EQ(m_pEngine->PlayItem(entry), 1);
    ASSERT_TRUE(WaitForStatus(entry, PLAYLIST_STATUS_PLAYING));
    EXPECT_TRUE(UsedReader(entry));
    // One opening for the attempt that finds no decoder and one for the retry with the reader.
    // Requests with a range are left out, so the check after the start does not disturb the count.
    EXPECT_EQ(OpeningsOf("/show.mp3"), 2);
}

// The first attempt fails as for the plain address and a second opening follows, but the entry
// ends as unsupported: an address that goes on after ".mp3" does not get the reader.
TEST_F(PlayerWebTest, AddressWithAQuery_IsRetriedWithoutTheReader)
{
    SystemMpegDecodersOff decodersOff;
    Focusable* entry = m_playList.AddEntry("Show", Url("/show.mp3?x=1"));
    ASSERT_EQ(m_pEngine->PlayItem(entry), 1);
    ASSERT_TRUE(WaitForStatus(entry, PLAYLIST_STATUS_UNSUPPORTED));
    EXPECT_EQ(OpeningsOf("/show.mp3"), 2);
}

// ".asx" playlist files, fetched by the real download controller.
class PlayerAsxTest : public PlayerWebTest {
protected:
    // The base has to run first, since it makes the settings current that the next line writes to.
    // The controllers come last and must be running before a test plays a list from the web.
    void SetUp() override
    {
        PlayerWebTest::SetUp();
        Preferences::SetCurrentPreferencesIntValue(Setting::FreeSpaceThreshold, 0);
        m_pActivities = new ActivityCtrl;
        CommunicationCtrl::Start();
        ASSERT_NE(CommunicationCtrl::GetInstance(), nullptr);
    }
    // Takes things down in the reverse order: the downloads, then the activities, then the engine,
    // the settings and the server.
    void TearDown() override
    {
        if (CommunicationCtrl* downloads = CommunicationCtrl::GetInstance()) {
            bool gone = false;
            // Connected before the controller is told to close, or the end of its thread could be
            // missed. The wait keeps the local flag alive until the signal has come.
            QObject::connect(
                downloads->GetQThread(), &QObject::destroyed, [&gone] { gone = true; });
            downloads->CloseResourceCtrl();
            EXPECT_TRUE(WaitFor([&gone] { return gone; }));
        }
        m_pActivities->CloseResourceCtrl();
        PlayerWebTest::TearDown();
    }
    Response Answer(const Request& request) override
    {
        // The comparison is case-sensitive, so "/LIST.ASX" falls through to the base and gets
        // audio.
        if (request.Path() == "/list.asx") {
            Response list;
            list.m_aBody = m_aList;
            return list;
        }
        return PlayerWebTest::Answer(request);
    }
    // To be called before PlayItem, since the text is handed out as it stands when the request
    // comes.
    void SetList(const QString& text) { m_aList = text.toUtf8(); }
    // The addresses go in without escaping, so they must not contain characters that markup
    // reserves. Both are put in by one call, which leaves a percent sign inside the first address
    // alone.
    QString AsxOf(const QString& first, const QString& second) const
    {
        return QStringLiteral("<ASX version=\"3.0\"><Title>Shows</Title>"
                              "<Entry><Ref href=\"%1\"/></Entry><Entry><Ref href=\"%2\"/></Entry>"
                              "</ASX>")
            .arg(first, second);
    }

    ActivityCtrl* m_pActivities = nullptr;
    QByteArray m_aList;
};

TEST_F(PlayerAsxTest, FetchedPlaylistFile_ItsFirstEntryPlays)
{
    // The server has nothing at the second address, and the count at the end checks that it was
    // not even asked for.
    SetList(AsxOf(Url("/show.mp3"), Url("/other.mp3")));
    Focusable* entry = m_playList.AddEntry("List", Url("/list.asx"));
    ASSERT_EQ(m_pEngine->PlayItem(entry), 1);
    // The list is fetched in the background, so the flag is up as soon as PlayItem returns and has
    // to be down once the medium plays.
    EXPECT_TRUE(m_pEngine->IsLoadingPlaylistFile());
    ASSERT_TRUE(WaitForStatus(entry, PLAYLIST_STATUS_PLAYING));
    EXPECT_FALSE(m_pEngine->IsLoadingPlaylistFile());
    const QList<int> statuses = m_playList.StatusesOf(entry);
    // CONNECTING belongs to the fetch of the list and STREAMING to the medium named in it; both
    // are set on the same entry.
    EXPECT_EQ(statuses.first(), PLAYLIST_STATUS_CONNECTING);
    EXPECT_TRUE(statuses.contains(PLAYLIST_STATUS_STREAMING));
    EXPECT_EQ(RequestsFor("/list.asx"), 1);
    EXPECT_EQ(RequestsFor("/other.mp3"), 0);
}

TEST_F(PlayerAsxTest, UpperCaseExtension_IsNotAPlaylistFile)
{
    Focusable* entry = m_playList.AddEntry("List", Url("/LIST.ASX"));
    ASSERT_EQ(m_pEngine->PlayItem(entry), 1);
    EXPECT_FALSE(m_pEngine->IsLoadingPlaylistFile());
    ASSERT_TRUE(WaitForStatus(entry, PLAYLIST_STATUS_PLAYING));
    // CONNECTING is the status that fetching a list brings, so its absence shows that the address
    // was opened as a medium directly.
    EXPECT_FALSE(m_playList.StatusesOf(entry).contains(PLAYLIST_STATUS_CONNECTING));
}

struct AsxFailureCase {
    const char* m_szName;
    const char* m_szText; // %1: a local file that plays
};

class PlayerAsxFailureTest : public PlayerAsxTest,
                             public ::testing::WithParamInterface<AsxFailureCase> { };

TEST_P(PlayerAsxFailureTest, PlaylistFileWithoutAnEntryToPlay_MovesOnAndClearsTheFlag)
{
    const QString local = MakeFile("local.wav", PlayerMediaKind::Wav, 0.3);
    // Texts without a %1 come through unchanged; Qt only logs a warning that the argument has no
    // place.
    SetList(QString::fromLatin1(GetParam().m_szText).arg(local));
    Focusable* list = m_playList.AddEntry("List", Url("/list.asx"));
    Focusable* next = m_playList.AddEntry("Next", MakeFile("next.wav", PlayerMediaKind::Wav, 0.3));
    ASSERT_EQ(m_pEngine->PlayItem(list), 1);
    ASSERT_TRUE(WaitForStatus(next, PLAYLIST_STATUS_PLAYING));
    EXPECT_FALSE(m_pEngine->IsLoadingPlaylistFile());
    // The local file exists and can be played, so in the two cases that name it the failure comes
    // from the entry being refused and not from a missing file.
    EXPECT_EQ(m_playList.StatusesOf(list).last(), PLAYLIST_STATUS_FAILED);
    EXPECT_FALSE(m_playList.StatusesOf(list).contains(PLAYLIST_STATUS_PLAYING));
}

INSTANTIATE_TEST_SUITE_P(Texts, PlayerAsxFailureTest,
    ::testing::Values(AsxFailureCase { "NoEntry", "<ASX version=\"3.0\"></ASX>" },
        AsxFailureCase { "Empty", "" }, AsxFailureCase { "NotMarkup", "just some words" },
        AsxFailureCase { "LocalFileNamed", "<ASX><Entry><Ref href=\"%1\"/></Entry></ASX>" },
        AsxFailureCase {
            "FileAddressNamed", "<ASX><Entry><Ref href=\"file://%1\"/></Entry></ASX>" }),
    [](const ::testing::TestParamInfo<AsxFailureCase>& info) { return info.param.m_szName; });

TEST_F(PlayerWebTest, LocalPlaylistFile_IsReadAndItsFirstEntryPlays)
{
    const QString list = WriteFile("shows.asx",
        QStringLiteral("<ASX><Entry><Ref href=\"%1\"/></Entry></ASX>")
            .arg(Url("/show.mp3"))
            .toUtf8());
    Focusable* entry = m_playList.AddEntry("List", list);
    ASSERT_EQ(m_pEngine->PlayItem(entry), 1);
    // A list on disk is read without a download, so the flag is not raised; this fixture does not
    // start the download controller either.
    EXPECT_FALSE(m_pEngine->IsLoadingPlaylistFile());
    ASSERT_TRUE(WaitForStatus(entry, PLAYLIST_STATUS_PLAYING));
    EXPECT_EQ(OpeningsOf("/show.mp3"), 1);
}

TEST_F(PlayerWebTest, UnreadableLocalPlaylistFile_MovesOnAndClearsTheFlag)
{
    // The file is never written, so reading it fails while the name still marks it as a playlist
    // file.
    Focusable* list = m_playList.AddEntry("List", m_folder.filePath("missing.asx"));
    Focusable* next = m_playList.AddEntry("Next", MakeFile("next.wav", PlayerMediaKind::Wav, 0.3));
    ASSERT_EQ(m_pEngine->PlayItem(list), 1);
    EXPECT_FALSE(m_pEngine->IsLoadingPlaylistFile());
    ASSERT_TRUE(WaitForStatus(next, PLAYLIST_STATUS_PLAYING));
    EXPECT_EQ(m_playList.StatusesOf(list).last(), PLAYLIST_STATUS_FAILED);
}

} // namespace
