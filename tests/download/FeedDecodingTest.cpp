#include "download/DownloadHarness.h"
#include "feeds/RSSContentParser.h"

#include <QDeadlineTimer>

#include <atomic>
#include <thread>

using Response = ScriptedHttpServer::Response;
using Request = ScriptedHttpServer::Request;

struct DecodingCase {
    const char* m_szName;
    QByteArray m_aContentType;
    QByteArray m_aBody;
    QString m_sText;
};

class FeedDecodingTest : public DownloadTest,
                         public ::testing::WithParamInterface<DecodingCase> { };

TEST_P(FeedDecodingTest, Feed_Body_IsDecodedWhole)
{
    const DecodingCase c = GetParam();
    m_server.SetHandler([&](const Request&) {
        Response response;
        response.m_aBody = c.m_aBody;
        if (!c.m_aContentType.isEmpty())
            response.Header("Content-Type", c.m_aContentType);
        return response;
    });
    ComRequest* request = MakeRequest(m_server.Url("/feed"), REQUEST_KIND_FEED);
    ASSERT_EQ(RunOnce(request).m_nStatus, 200);
    EXPECT_EQ(request->m_sResponse, c.m_sText);
}

namespace {
const QString kCyrillic = QString::fromUtf8("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
const QByteArray kCyrillic1251 = QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2");
QByteArray Utf16Le(const QString& text)
{
    QByteArray bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return bytes;
}
QByteArray WithLongPrefix(QByteArray tail)
{
    // Past the first chunk, so a character split between two chunks shows.
    return QByteArray(2047, ' ') + tail;
}
}

INSTANTIATE_TEST_SUITE_P(Encodings, FeedDecodingTest,
    ::testing::Values(
        DecodingCase { "Windows1251InProlog", {},
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?><t>" + kCyrillic1251 + "</t>",
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?><t>" + kCyrillic + "</t>" },
        DecodingCase { "NothingDeclaredIsUtf8", {}, "<t>" + kCyrillic.toUtf8() + "</t>",
            "<t>" + kCyrillic + "</t>" },
        DecodingCase { "PrologWithoutEncodingIsUtf8", {},
            "<?xml version=\"1.0\"?><t>" + kCyrillic.toUtf8() + "</t>",
            "<?xml version=\"1.0\"?><t>" + kCyrillic + "</t>" },
        DecodingCase { "Utf8Mark", {}, "\xEF\xBB\xBF<t>" + kCyrillic.toUtf8() + "</t>",
            "<t>" + kCyrillic + "</t>" },
        DecodingCase {
            "Utf16Mark", {}, Utf16Le("<t>" + kCyrillic + "</t>"), "<t>" + kCyrillic + "</t>" },
        DecodingCase { "CharsetBeatsProlog", "text/xml; charset=\"utf-8\"",
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?><t>" + kCyrillic.toUtf8() + "</t>",
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?><t>" + kCyrillic + "</t>" },
        DecodingCase { "CharsetWithParameters", "text/xml; charset=windows-1251; format=x",
            "<t>" + kCyrillic1251 + "</t>", "<t>" + kCyrillic + "</t>" },
        DecodingCase { "Iso88591InProlog", {},
            "<?xml version='1.0' encoding='ISO-8859-1'?><t>\xE9</t>",
            QString::fromUtf8("<?xml version='1.0' encoding='ISO-8859-1'?><t>\xC3\xA9</t>") },
        DecodingCase { "ZeroByteDoesNotCut", {}, QByteArray("<t>a\0b</t>", 9),
            QString::fromUtf8(QByteArray("<t>a\0b</t>", 9)) },
        DecodingCase { "CharacterSplitBetweenChunks", {}, WithLongPrefix(kCyrillic.toUtf8()),
            QString(2047, ' ') + kCyrillic }),
    [](const auto& info) { return std::string(info.param.m_szName); });

// A channel's feed update is read on the worker that fetched it: the owner takes the
// reader when it asked for the same deferral, and reads the document itself otherwise.
// A failed answer or a request that did not ask is not read.
TEST_F(DownloadTest, FeedAskedToBeRead_WorkerReadsItForTheOwnersChoiceOnly)
{
    const QByteArray feed = "<rss version=\"2.0\"><channel><title>T</title>"
                            "<item><guid>a</guid></item><item><guid>b</guid></item>"
                            "</channel></rss>";
    m_server.SetHandler([&](const Request& request) {
        Response response(request.Path() == "/missing" ? 404 : 200);
        response.m_aBody = feed;
        return response;
    });
    const struct {
        const char* name;
        const char* path;
        int readOnWorker;
        bool deferAsked;
        bool deferTaken;
        bool taken;
    } cases[] = {
        { "read whole", "/feed", 1, false, false, true },
        { "items deferred", "/feed", 1, true, true, true },
        { "other deferral", "/feed", 1, false, true, false },
        { "not asked", "/feed", 0, false, false, false },
        { "not found", "/missing", 1, false, false, false },
    };
    for (const auto& c : cases) {
        ComRequest* request
            = MakeRequest(m_server.Url(QString::fromLatin1(c.path)), REQUEST_KIND_FEED);
        request->m_bReadOnWorker = c.readOnWorker;
        request->m_bDeferItems = c.deferAsked;
        RunOnce(request);
        int parsed = -1;
        const std::unique_ptr<RSSContentParser> reader = request->TakeReader(c.deferTaken, &parsed);
        ASSERT_EQ(reader != nullptr, c.taken) << c.name;
        // Taken once: the owner that reads it anew finds none the next time either.
        EXPECT_EQ(request->TakeReader(c.deferTaken, nullptr), nullptr) << c.name;
        if (!reader)
            continue;
        EXPECT_EQ(parsed, 1) << c.name;
        ASSERT_NE(reader->GetRootTag(), nullptr) << c.name;
        EXPECT_FALSE(reader->m_bCut) << c.name;
    }
}

// While as many read documents wait for their owners as allowed, a worker's document waits
// for an owner to take one (and is then read on the worker) rather than go to its owner
// unread; a worker told to give up, or asked without a way to, leaves it to the owner.
TEST_F(DownloadTest, ReadDocumentsWaiting_WorkerWaitsForAnOwnerToTakeOne)
{
    const QString feed = QStringLiteral("<rss version=\"2.0\"><channel><title>T</title>"
                                        "<item><guid>a</guid></item></channel></rss>");
    struct Releaser {
        void operator()(ComRequest* request) const { request->Release(); }
    };
    std::vector<std::unique_ptr<ComRequest, Releaser>> requests;
    const auto fetched = [&] {
        std::unique_ptr<ComRequest, Releaser> request(new ComRequest);
        request->m_nKind = REQUEST_KIND_FEED;
        request->m_bReadOnWorker = 1;
        request->m_nStatus = 200;
        request->m_sResponse = feed;
        requests.push_back(std::move(request));
        return requests.back().get();
    };
    // Fill the allowance: documents read until one is refused without waiting.
    while (fetched()->ReadDocumentAhead())
        ASSERT_LT(requests.size(), 1000u);
    ComRequest* const refused = requests.back().get();
    EXPECT_EQ(refused->TakeReader(false, nullptr), nullptr);
    EXPECT_FALSE(refused->ReadDocumentAhead([] { return true; }));

    ComRequest* const waiting = fetched();
    std::atomic<int> result { -1 };
    std::atomic<bool> waited { false };
    std::thread worker([&] {
        result = waiting->ReadDocumentAhead([&waited] {
            waited = true;
            return false;
        });
    });
    // Once it waits, an owner takes the first document: the worker reads its own.
    const QDeadlineTimer deadline(10000);
    while (!waited && !deadline.hasExpired())
        std::this_thread::yield();
    EXPECT_TRUE(waited.load());
    EXPECT_NE(requests.front()->TakeReader(false, nullptr), nullptr);
    worker.join();
    EXPECT_EQ(result.load(), 1);
    int parsed = 0;
    EXPECT_NE(waiting->TakeReader(false, &parsed), nullptr);
    EXPECT_EQ(parsed, 1);
}
