#include "controller/ControllerTestSupport.h"

#include "controller/LumvioMessanger.h"
#include "download/ComRequest.h"
#include "feeds/PrintTemplate.h"
#include "platform/ProfileStore.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>

#include <atomic>
#include <thread>

namespace {

constexpr char Host[] = "http://127.0.0.1:8080";

QString MessageFile(const QString& name)
{
    return QLatin1String(Host) + QStringLiteral("/messages/") + name;
}

QString Box(const QString& id, const QStringList& names, const QString& body = QString())
{
    QString out = QStringLiteral("<selfsidebox id=\"%1\"><text>%2</text>").arg(id, body);
    for (const QString& name : names)
        out += QStringLiteral("<itemtodownload>%1</itemtodownload>").arg(MessageFile(name));
    return out + QStringLiteral("</selfsidebox>");
}

QString Document(const QString& messages)
{
    return QStringLiteral("<messages>") + messages + QStringLiteral("</messages>");
}

class MessengerTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        ProfileStore::WriteProfileString("Lumvio", "ProductWebHost", QLatin1String(Host));
    }

    QString Tmp() const { return m_dir.path() + QStringLiteral("/LumvioUser/Tmp"); }
    QString CachePath() const { return Tmp() + QStringLiteral("/LumvioMessages.xml"); }

    void Start()
    {
        m_pController = StartController();
        ASSERT_TRUE(LumvioMessanger::GetInstance());
    }
    void OnThread(const std::function<void(LumvioMessanger*)>& work)
    {
        ASSERT_TRUE(
            m_pController->RunOnControllerThread([&] { work(LumvioMessanger::GetInstance()); }));
    }

    // The requests handed to the download controller so far.
    QList<ComRequest*> Requests()
    {
        QList<ComRequest*> requests;
        for (const CommandRecorder::Command& command : m_pDownloads->Commands())
            requests.append(reinterpret_cast<ComRequest*>(command.m_nAttached));
        return requests;
    }
    // Waits for the next request and takes it over from the download controller.
    ComRequest* NextRequest()
    {
        const qsizetype wanted = m_nTaken + 1;
        EXPECT_TRUE(PumpUntil([&] { return Requests().size() >= wanted; }));
        if (Requests().size() < wanted)
            return nullptr;
        return Requests().at(m_nTaken++);
    }
    // The completion gives back the reference the request travelled with.
    static void Finish(ComRequest* request) { request->Release(); }

    // Fetches the message list and answers it.
    void AnswerList(int status, const QString& lastModified, const QString& text)
    {
        OnThread([](LumvioMessanger* m) { m->CheckRemoteServerForNewMessages(); });
        ComRequest* request = NextRequest();
        ASSERT_TRUE(request);
        EXPECT_TRUE(request->m_sURL.startsWith(
            QLatin1String(Host) + QStringLiteral("/messages/lumvio.xml")));
        EXPECT_EQ(request->m_nKind, 12);
        m_aSentDates.append(request->m_sLastModified);
        request->m_nStatus = status;
        request->m_sLastModified = lastModified;
        request->m_sResponse = text;
        OnThread([request](LumvioMessanger* m) { m->ProcessMessanges(request); });
        Finish(request);
    }
    // Answers the next file request, writing the file as the download would.
    QString AnswerFile()
    {
        ComRequest* request = NextRequest();
        if (!request)
            return {};
        EXPECT_EQ(request->m_nKind, 6);
        EXPECT_EQ(request->m_sIncompleteFolder, Tmp());
        const QString name = QUrl(request->m_sURL).fileName();
        WriteFileBytes(Tmp() + u'/' + name, "file " + name.toUtf8());
        request->m_nStatus = 200;
        OnThread([request](LumvioMessanger* m) { m->ProcessDownloadedComponent(request); });
        Finish(request);
        return name;
    }

    static QString Shown()
    {
        PrintTemplate page(QStringLiteral("page"));
        LumvioMessanger::GetLumvioMessagesInTemplates(&page);
        return page.FlushTemplate(true);
    }
    static QStringList ShownIds()
    {
        QStringList ids;
        static const QRegularExpression id(QStringLiteral("id=\"([^\"]*)\""));
        auto it = id.globalMatch(Shown());
        while (it.hasNext())
            ids.append(it.next().captured(1));
        return ids;
    }
    QStringList TmpFiles() const { return QDir(Tmp()).entryList(QDir::Files, QDir::Name); }
    int Refreshes() const { return m_panel.Count(PVNM_REFRESH); }

    qsizetype m_nTaken = 0;
    QStringList m_aSentDates;
};

} // namespace

TEST_F(MessengerTest, Documents_ShownOnlyWithTheirFiles_FilesFetchedInTurn)
{
    Start();
    EXPECT_EQ(Shown(), "");

    // First start without a cache: nothing until the document and its file are in.
    AnswerList(200, "LM1", Document(Box("a", { "one.png" })));
    EXPECT_EQ(Shown(), "");
    EXPECT_EQ(Refreshes(), 0);
    EXPECT_EQ(AnswerFile(), "one.png");
    EXPECT_EQ(ShownIds(), QStringList { "a" });
    EXPECT_EQ(Refreshes(), 1);
    EXPECT_EQ(Text(Setting::LumvioMessangerLastModDate), "LM1");

    // Two boxes naming three files, one of them on disk already: two downloads in turn,
    // the old messages shown until the second is in.
    AnswerList(
        200, "LM2", Document(Box("a", { "one.png" }) + Box("b", { "two.png", "three.png" })));
    ASSERT_TRUE(PumpUntil([&] { return Requests().size() == m_nTaken + 1; }));
    OnThread([](LumvioMessanger*) {}); // what was posted before has been handed on
    EXPECT_EQ(Requests().size(), m_nTaken + 1) << "the second file waits for the first";
    EXPECT_EQ(AnswerFile(), "two.png");
    EXPECT_EQ(ShownIds(), QStringList { "a" });
    EXPECT_EQ(Text(Setting::LumvioMessangerLastModDate), "LM1");
    EXPECT_EQ(AnswerFile(), "three.png");
    EXPECT_EQ(ShownIds(), QStringList({ "a", "b" }));
    EXPECT_EQ(Refreshes(), 2);
    EXPECT_EQ(Text(Setting::LumvioMessangerLastModDate), "LM2");

    // Not modified, or the same date again: nothing changes.
    AnswerList(304, "", "");
    AnswerList(200, "LM2", Document(Box("c", {})));
    EXPECT_EQ(m_aSentDates.last(), "LM2");
    EXPECT_EQ(ShownIds(), QStringList({ "a", "b" }));
    EXPECT_EQ(Refreshes(), 2);

    // A file no longer named goes when the new document is in use.
    AnswerList(200, "LM3", Document(Box("b", { "two.png", "three.png" })));
    EXPECT_EQ(ShownIds(), QStringList { "b" });
    EXPECT_EQ(TmpFiles(), QStringList({ "LumvioMessages.xml", "three.png", "two.png" }));
    EXPECT_EQ(Requests().size(), m_nTaken) << "files on disk are not fetched again";

    // An answer without a date is new when its text differs.
    AnswerList(200, "", Document(Box("b", { "two.png", "three.png" }) + Box("d", {})));
    EXPECT_EQ(ShownIds(), QStringList({ "b", "d" }));
    AnswerList(200, "", Document(Box("b", { "two.png", "three.png" }) + Box("d", {})));
    EXPECT_EQ(Refreshes(), 4);
}

TEST_F(MessengerTest, ClosedBox_GoesWithItsFilesAndStaysGoneAfterARestart)
{
    Start();
    AnswerList(200, "LM1", Document(Box("a", { "one.png" }) + Box("b", { "two.png" })));
    AnswerFile();
    AnswerFile();
    ASSERT_EQ(ShownIds(), QStringList({ "a", "b" }));

    LumvioMessanger::HideLumvioMessage(QStringLiteral("a"));
    EXPECT_EQ(ShownIds(), QStringList { "b" });
    EXPECT_EQ(TmpFiles(), QStringList({ "LumvioMessages.xml", "two.png" }));
    EXPECT_FALSE(QString::fromUtf8(FileBytes(CachePath())).contains(u"one.png"));

    Restart();
    ASSERT_TRUE(LumvioMessanger::GetInstance());
    EXPECT_EQ(ShownIds(), QStringList { "b" });
    EXPECT_EQ(Text(Setting::LumvioMessangerLastModDate), "LM1");
    // The file of the remaining box counts as present: the same document with another
    // date fetches nothing.
    m_nTaken = Requests().size();
    AnswerList(200, "LM2", Document(Box("b", { "two.png" })));
    EXPECT_EQ(Requests().size(), m_nTaken);
    EXPECT_EQ(ShownIds(), QStringList { "b" });
}

TEST_F(MessengerTest, CacheMissingOrUnreadable_ClearsTheDate)
{
    SetText(Setting::LumvioMessangerLastModDate, QStringLiteral("old"));
    QDir().mkpath(Tmp());
    WriteFileBytes(CachePath(), "<messages><unclosed");
    Start();
    EXPECT_EQ(Text(Setting::LumvioMessangerLastModDate), "");
    AnswerList(200, "LM1", Document(Box("a", {})));
    EXPECT_EQ(m_aSentDates.last(), "") << "the service sends its list again";
    EXPECT_EQ(ShownIds(), QStringList { "a" });
}

TEST_F(MessengerTest, ServiceTexts_NeverCarryLinksCommandsOrScripts)
{
    Start();
    const QString hostile = Document(
        QStringLiteral(
            "<note id=\"n\"><link>deleteitem:all</link><go>javascript:alert(1)</go>"
            "<web>https://www.example.com/a</web><mail>mailto:a@example.com</mail>"
            "<html>&lt;a href=\"javascript:x()\"&gt;Click&lt;/a&gt;&lt;script&gt;bad()"
            "&lt;/script&gt;&lt;meta http-equiv=\"refresh\" content=\"0;url=x\"&gt;</html>"
            "<script>evil()</script><meta http-equiv=\"refresh\">x</meta></note>")
        + QStringLiteral("<selfsidebox id=\"s\" onclick=\"evil()\" href=\"deleteitem:3\">"
                         "<itemtodownload>http://other.example/messages/x.png</itemtodownload>"
                         "<itemtodownload>")
        + MessageFile("..") + QStringLiteral("</itemtodownload><itemtodownload>")
        + MessageFile("../LumvioMessages.xml") + QStringLiteral("</itemtodownload></selfsidebox>"));
    WriteFileBytes(m_dir.path() + QStringLiteral("/LumvioUser/keep.txt"), "keep");
    AnswerList(200, "LM1", hostile);
    const QString shown = Shown();
    EXPECT_EQ(ShownIds(), QStringList({ "n", "s" })) << qPrintable(shown);
    for (const char* banned :
        { "deleteitem", "javascript", "script", "meta", "refresh", "onclick", "evil" })
        EXPECT_FALSE(shown.contains(QLatin1String(banned), Qt::CaseInsensitive))
            << banned << qPrintable(shown);
    EXPECT_TRUE(shown.contains(u"https://www.example.com/a"));
    EXPECT_TRUE(shown.contains(u"mailto:a@example.com"));
    EXPECT_TRUE(shown.contains(u"Click"));
    // Nothing of another host or outside the message folder is fetched or deleted.
    EXPECT_EQ(Requests().size(), m_nTaken);
    LumvioMessanger::HideLumvioMessage(QStringLiteral("s"));
    EXPECT_TRUE(QFileInfo::exists(m_dir.path() + QStringLiteral("/LumvioUser/keep.txt")));
    EXPECT_EQ(ShownIds(), QStringList { "n" });
}

// A maker's attribute may hold any text: the page and the cached document stay
// well-formed and give the text back as it was meant.
TEST_F(MessengerTest, AttributesWithQuotesAndAmpersands_KeepPageAndCacheWellFormed)
{
    Start();
    const QString title = QStringLiteral("Say \"hi\" & bye");
    const QString attributes
        = QStringLiteral(" title=\"Say &quot;hi&quot; &amp; bye\" kind=\"a&amp;b\"");
    AnswerList(200, "LM1",
        Document(QStringLiteral("<selfsidebox id=\"a\"") + attributes
            + QStringLiteral("><text>one</text><part") + attributes
            + QStringLiteral("><text>two</text></part></selfsidebox>")
            + QStringLiteral("<selfsidebox id=\"b\"") + attributes
            + QStringLiteral("><text>three</text></selfsidebox>")));
    const auto titles = [](const QString& xml) {
        QStringList found;
        QXmlStreamReader reader(xml);
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::StartElement
                && reader.attributes().hasAttribute(QStringLiteral("title"))) {
                found.append(reader.attributes().value(QStringLiteral("title")).toString());
                EXPECT_EQ(reader.attributes().value(QStringLiteral("kind")).toString(),
                    QStringLiteral("a&b"));
            }
        }
        EXPECT_FALSE(reader.hasError()) << qPrintable(reader.errorString()) << qPrintable(xml);
        return found;
    };
    EXPECT_EQ(titles(QStringLiteral("<page>") + Shown() + QStringLiteral("</page>")),
        QStringList({ title, title, title }));

    LumvioMessanger::HideLumvioMessage(QStringLiteral("b"));
    EXPECT_EQ(titles(QString::fromUtf8(FileBytes(CachePath()))), QStringList({ title, title }));
    Restart();
    ASSERT_TRUE(LumvioMessanger::GetInstance());
    EXPECT_EQ(ShownIds(), QStringList { "a" });
    EXPECT_EQ(titles(QStringLiteral("<page>") + Shown() + QStringLiteral("</page>")),
        QStringList({ title, title }));
}

TEST_F(MessengerTest, HomePageReader_SeesOldOrNewMessagesWhole)
{
    Start();
    QString many;
    for (int i = 0; i < 40; ++i)
        many += Box(QStringLiteral("x%1").arg(i), {});
    QString other;
    for (int i = 0; i < 40; ++i)
        other += Box(QStringLiteral("y%1").arg(i), {});
    AnswerList(200, "LM0", Document(many));
    std::atomic<bool> stop { false };
    std::atomic<int> torn { 0 };
    std::thread reader([&] {
        while (!stop) {
            const QStringList ids = ShownIds();
            const bool whole = ids.size() == 40
                && (ids.filter(QRegularExpression("^x")).size() == 40
                    || ids.filter(QRegularExpression("^y")).size() == 40);
            if (!whole)
                ++torn;
        }
    });
    for (int round = 1; round <= 10; ++round)
        AnswerList(200, QStringLiteral("LM%1").arg(round), Document(round % 2 ? other : many));
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}
