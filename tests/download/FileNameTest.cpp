/*
 * Runs episode downloads against a scripted server and checks which name the file ends up with.
 * Each test sets a handler, builds an episode and a request for it, runs the request, then looks
 * at the episode's saved-file field, the disk or both. The name can come from the
 * Content-Disposition header, the address reached after redirects, a temporary name or the name
 * the episode already stores. The field holds the name behind a "0:" prefix, which the
 * expectations add or skip.
 */
#include "download/DownloadHarness.h"

using Response = ScriptedHttpServer::Response;
using Request = ScriptedHttpServer::Request;

struct DispositionCase {
    // Sent as raw bytes, so a UTF-8 name goes out unescaped; the expected name below is UTF-8 too
    // and has no "0:" prefix.
    const char* m_szHeader;
    const char* m_szName;
};

class DispositionTest : public DownloadTest,
                        public ::testing::WithParamInterface<DispositionCase> { };

TEST_P(DispositionTest, Episode_ContentDisposition_NameIsSanitisedInsideTheFolder)
{
    const DispositionCase c = GetParam();
    m_server.SetHandler([&](const Request&) {
        Response response;
        response.m_aBody = "data";
        response.Header("Content-Disposition", c.m_szHeader);
        return response;
    });
    Focusable* episode = MakeEpisode();
    ComRequest* request = MakeRequest(m_server.Url("/get?id=7"), REQUEST_KIND_EPISODE, episode);
    ASSERT_EQ(RunOnce(request).m_sStatusText, "Downloaded");

    const QString name = QString::fromUtf8(c.m_szName);
    EXPECT_EQ(episode->GetFieldString(EPISODE_SAVEDFILE, 0), "0:" + name);
    EXPECT_EQ(ReadPartial(name), "data");
    // Listing the folder shows more than reading the one file would: a second file left under the
    // unsanitised name would fail here.
    EXPECT_EQ(QDir(m_sIncomplete).entryList(QDir::Files), QStringList { name });
    // The folder above must stay empty, or a name with "../" in it has climbed out.
    EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::Files), QStringList {});
}

INSTANTIATE_TEST_SUITE_P(Headers, DispositionTest,
    ::testing::Values(DispositionCase { "attachment; filename=talk.mp3", "talk.mp3" },
        DispositionCase { "attachment; filename=\"talk.mp3\"", "talk.mp3" },
        DispositionCase { "attachment; filename=\"../../x.mp3\"", "x.mp3" },
        DispositionCase { "attachment; filename=\"a:b.mp3\"; size=4", "a b.mp3" },
        DispositionCase {
            "inline; filename=\"\xD0\x92\xD1\x8B\xD0\xBF\xD1\x83\xD1\x81\xD0\xBA 1.mp3\"",
            "\xD0\x92\xD1\x8B\xD0\xBF\xD1\x83\xD1\x81\xD0\xBA 1.mp3" },
        DispositionCase { "attachment; filename=\".hidden.mp3\"", "hidden.mp3" }),
    [](const ::testing::TestParamInfo<DispositionCase>& info) {
        // The index keeps test names unique even if two headers differ just in punctuation. The
        // first case becomes "0_attachment__filename_talk_mp3".
        std::string name = std::to_string(info.index) + '_';
        for (const char* c = info.param.m_szHeader; *c; ++c) {
            const bool plain
                = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
            name += plain ? *c : '_';
        }
        return name;
    });

TEST_F(DownloadTest, Episode_SameNameThreeTimes_IsMadeUnique)
{
    for (const bool fromDisposition : { true, false }) {
        // The files of the first pass must go, or the second would start numbering at
        // "show(4).mp3".
        QDir(m_sIncomplete).removeRecursively();
        m_server.SetHandler([&](const Request&) {
            Response response;
            response.m_aBody = "data";
            // Without the header the name has to come from the last part of the address, with
            // "?token=1" left off.
            if (fromDisposition)
                response.Header("Content-Disposition", "attachment; filename=\"show.mp3\"");
            return response;
        });
        QStringList names;
        for (int i = 0; i < 3; ++i) {
            Focusable* episode = MakeEpisode();
            ComRequest* request = MakeRequest(
                m_server.Url("/media/show.mp3?token=1"), REQUEST_KIND_EPISODE, episode);
            ASSERT_EQ(RunOnce(request).m_sStatusText, "Downloaded");
            names << episode->GetFieldString(EPISODE_SAVEDFILE, 0);
        }
        EXPECT_EQ(names, (QStringList { "0:show.mp3", "0:show(2).mp3", "0:show(3).mp3" }))
            << fromDisposition;
    }
}

TEST_F(DownloadTest, Episode_RedirectToFolderAddress_NamesFileTmpDownload)
{
    m_server.SetHandler([](const Request& r) {
        if (r.Path() == "/start.mp3") {
            Response response(302);
            // An address ending in a slash has no last part to take a name from, and "start.mp3"
            // must not be used in its place.
            response.Header("Location", "/files/");
            return response;
        }
        Response response;
        response.m_aBody = "data";
        return response;
    });
    Focusable* episode = MakeEpisode();
    ComRequest* request = MakeRequest(m_server.Url("/start.mp3"), REQUEST_KIND_EPISODE, episode);
    ASSERT_EQ(RunOnce(request).m_sStatusText, "Downloaded");
    const QString saved = episode->GetFieldString(EPISODE_SAVEDFILE, 0);
    EXPECT_TRUE(saved.startsWith("0:TMP_DOWNLOAD.")) << saved.toStdString();
    // "0:TMP_DOWNLOAD." is 15 characters long, so the number starts at index 15.
    const int number = saved.mid(15).toInt();
    EXPECT_GE(number, 0);
    EXPECT_LT(number, DOWNLOAD_TMP_NAME_RANGE);
}

TEST_F(DownloadTest, Episode_KeepFileName_IgnoresRedirectAndDisposition)
{
    m_server.SetHandler([](const Request& r) {
        if (r.Path() == "/start.mp3") {
            Response response(302);
            response.Header("Location", "/elsewhere/other.mp3");
            return response;
        }
        Response response;
        response.m_aBody = "data";
        response.Header("Content-Disposition", "attachment; filename=third.mp3");
        return response;
    });
    // The stored name differs from all three names on offer, start.mp3, other.mp3 and third.mp3,
    // so whichever one leaked through would show.
    Focusable* episode = MakeEpisode(0, "0:mine.mp3");
    ComRequest* request = MakeRequest(m_server.Url("/start.mp3"), REQUEST_KIND_EPISODE, episode);
    request->m_bKeepFileName = 1;
    ASSERT_EQ(RunOnce(request).m_sStatusText, "Downloaded");
    EXPECT_EQ(episode->GetFieldString(EPISODE_SAVEDFILE, 0), "0:mine.mp3");
    EXPECT_EQ(ReadPartial("mine.mp3"), "data");
}

TEST_F(DownloadTest, Episode_StoredNameLeadingOutside_IsNeverWrittenOrDeleted)
{
    // This is where the stored name "../victim.mp3" leads from the folder of unfinished downloads.
    const QString outside = m_folder.path() + "/victim.mp3";
    {
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep");
    }
    m_server.SetHandler([](const Request&) {
        Response response;
        response.m_aBody = "data";
        return response;
    });
    Focusable* episode = MakeEpisode(10, "0:../victim.mp3");
    ComRequest* request = MakeRequest(m_server.Url("/ep.mp3"), REQUEST_KIND_EPISODE, episode);
    // The outcome is left unchecked, as the test is about the outside file alone. The body is as
    // long as "keep", so contents are compared and not sizes.
    RunOnce(request);
    QFile file(outside);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "keep");
}
