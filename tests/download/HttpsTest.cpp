/*
 * Downloads over TLS from a scripted server whose certificate is created for each test. One test
 * names that certificate as the CA file and follows a redirect; the other leaves it out and
 * expects the connection to fail.
 */
#include "download/DownloadHarness.h"

#include "common/TestCertificate.h"

using Response = ScriptedHttpServer::Response;
using Request = ScriptedHttpServer::Request;

class HttpsTest : public DownloadTest {
protected:
    void SetUp() override
    {
        // The files must exist before their paths go to UseTls; on failure the assertion returns
        // from SetUp, skipping the rest.
        ASSERT_TRUE(MakeTestCertificate(m_folder.path()));
        m_server.UseTls(m_folder.path() + "/cert.pem", m_folder.path() + "/key.pem");
        DownloadTest::SetUp();
        m_server.SetHandler([](const Request& r) {
            if (r.Path() == "/old") {
                Response response(302);
                // With no scheme or host here, the client has to resolve the path against the
                // https address of /old.
                response.Header("Location", "/media/new.mp3");
                return response;
            }
            Response response;
            response.m_aBody = "secure " + r.Path();
            return response;
        });
    }
};

TEST_F(HttpsTest, TrustedCertificate_DownloadsAndRelativeRedirectKeepsHttps)
{
    HttpSession::SetCAFile(m_folder.path() + "/cert.pem");
    ComRequest* feed = MakeRequest(m_server.Url("/feed"), REQUEST_KIND_FEED);
    EXPECT_EQ(RunOnce(feed).m_nStatus, 200);
    EXPECT_EQ(feed->m_sResponse, "secure /feed");

    ComRequest* episode = MakeRequest(m_server.Url("/old"), REQUEST_KIND_EPISODE, MakeEpisode());
    EXPECT_EQ(RunOnce(episode).m_nStatus, 200);
    // The partial file is named after the redirect target, not after "old".
    EXPECT_EQ(ReadPartial("new.mp3"), "secure /media/new.mp3");
}

TEST_F(HttpsTest, UntrustedCertificate_FailsWithoutSendingAnything)
{
    ComRequest* feed = MakeRequest(m_server.Url("/feed"), REQUEST_KIND_FEED);
    const RunResult result = RunOnce(feed);
    EXPECT_EQ(result.m_nStatus, 0);
    EXPECT_EQ(result.m_sStatusText, "Secure Connection Failed");
    // An empty request list shows that the failure came before any HTTP request reached the
    // handler.
    EXPECT_TRUE(m_server.Requests().isEmpty());
}
