// The home page builder against libxslt doing in-process what xsltproc does with the
// decorator on the XML page the builder writes (parse the page, apply the decorator, save
// the result). Three pages: the home page with its latest lists filled, a search results
// page of 2,000 posts on one page, and a directory answer of 500 sites of which 100 are
// subscribed. Ours builds each page in the transform mode and saves it; the peer starts
// from the XML mode's text of the same page. Both results are checked against xsltproc.

#include "PostStoreData.h"

#include "BenchStats.h"
#include "common/FilledPanel.h"
#include "controller/ControllerConstants.h"
#include "controller/MainResourcesCtrl.h"
#include "framework/IIPanel.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "home/HomePageConstants.h"
#include "home/HomePageGenerator.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"

#include <QApplication>
#include <QCoreApplication>
#include <QProcess>
#include <QThread>

#include <libxml/parser.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <cstdio>
#include <functional>

namespace {

constexpr int SearchResults = 2000;
constexpr int DirectoryItems = 500;
constexpr int SubscribedItems = 100;

// The page's panel has a window object for the messages sent to it.
class BenchPanel : public FilledPanel {
public:
    // The QPointer is built afresh on each call from the member below, so it turns null once the
    // panel is destroyed and m_window with it.
    QPointer<QObject> GetCWnd() override { return &m_window; }
    QObject m_window;
};

// Polls the condition and runs this thread's Qt events in between, so work queued to this thread
// can go on while it waits. There is no time limit: a condition that stays false keeps the program
// here. The 1 ms sleep keeps the loop from taking a whole core.
void WaitFor(const std::function<bool()>& condition)
{
    while (!condition()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QThread::msleep(1);
    }
}

// Replaces what the file held. A file that can't be opened is passed over silently. The UTF-8
// conversion happens in here, so it counts in our timed half.
void Save(const QString& path, const QString& text)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text.toUtf8());
}

// The channels in main and the directory answer both take their addresses from here; a site counts
// as subscribed by having the same text, so the two must keep sharing it.
QString FeedAddress(int i)
{
    return QStringLiteral("http://feeds.example.org/show-%1.xml").arg(i);
}

QString DirectoryAnswer()
{
    QString answer = QStringLiteral("<dirlabel name=\"Technology\">");
    // Indexes 0 to 99 belong to the subscribed channels. Site 10 gets feed 2, while site 11 gets
    // feed 111; the other sites start at 101, so they can't meet a subscribed address by chance.
    for (int i = 0; i < DirectoryItems; ++i) {
        // Every fifth site is one the user subscribes to.
        const int feed = i % 5 == 0 ? i / 5 : SubscribedItems + i;
        answer += QStringLiteral("<directoryitem><title>%1</title><feedaddress>%2</feedaddress>"
                                 "<link>http://www.example.org/site-%3.html</link>"
                                 "<description>%4</description></directoryitem>")
                      .arg(bench::Words(i, 40), FeedAddress(feed))
                      .arg(i)
                      .arg(bench::Words(i + 11, 300));
    }
    return answer + QStringLiteral("</dirlabel>");
}

// The peer: parse the XML page, apply the compiled decorator, save the result.
struct Peer {
    // The stylesheet is compiled once here, outside the timed rounds. The encoded file name is a
    // temporary that lives until the parse call returns. A failed parse leaves m_pStyle null,
    // which the destructor allows for. The struct owns the stylesheet, so a Peer must not be
    // copied.
    explicit Peer(const QString& decorator)
        : m_pStyle(xsltParseStylesheetFile(
            reinterpret_cast<const xmlChar*>(QFile::encodeName(decorator).constData())))
    {
    }
    ~Peer()
    {
        if (m_pStyle)
            xsltFreeStylesheet(m_pStyle);
    }
    // Parses the XML anew on each call, so the parse is part of the peer's time, as it is for
    // xsltproc. Writing the file is included too, to match the Save in our half.
    QByteArray Run(const QByteArray& xml, const QString& savePath) const
    {
        xmlDocPtr document
            = xmlReadMemory(xml.constData(), int(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
        xmlDocPtr result = xsltApplyStylesheet(m_pStyle, document, nullptr);
        xmlChar* text = nullptr;
        int length = 0;
        // Serializes by the stylesheet's own output settings, which is why it takes the style as
        // well as the result tree.
        xsltSaveResultToString(&text, &length, result, m_pStyle);
        // Copies the text, so the libxml buffer can be freed on the next line.
        QByteArray bytes(reinterpret_cast<const char*>(text), length);
        xmlFree(text);
        xmlFreeDoc(result);
        xmlFreeDoc(document);
        QFile file(savePath);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
        return bytes;
    }
    xsltStylesheetPtr m_pStyle;
};

// No stylesheet is named on the command line, so xsltproc takes the one the page's own
// xml-stylesheet instruction points to. It gets up to two minutes; if it can't be started the
// answer is empty, and the comparison with the peer's page then shows it.
QByteArray Xsltproc(const QString& xmlPath)
{
    QProcess process;
    process.start(QStringLiteral("xsltproc"), { QStringLiteral("--nonet"), xmlPath });
    process.waitForFinished(120000);
    return process.readAllStandardOutput();
}

struct PageCase {
    const char* m_pName;
    const char* m_pDecorator;
    PANELVIEWMESSAGE m_Request;
    // The transform mode marks the subscribed sites of an answer; the XML mode shows the
    // answer as it came, so only the peer's page is the same as xsltproc's there.
    bool m_bMarked = false;
};

} // namespace

// Sets up a data folder, settings, controller and records, then takes each page through reference,
// timed rounds and comparison. Exit status: 0 when the pages agree, 1 without a temporary folder,
// 2 when a page differs.
int main(int argc, char** argv)
{
    // Qt reads the platform name while the application object is constructed, so this has to come
    // first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString folder = dir.path();
    qputenv("LUMVIO_HOME", folder.toUtf8());
    QDir().mkpath(folder + QStringLiteral("/LumvioUser/Tmp"));

    Preferences settings(QStringLiteral("LumvioUser"), QString(), RELATION_SETTINGS);
    GlobalResourceCtrl::GetGlobalResourceCtrl();
    GlobalResourceCtrl::SetGlobalLumPath(folder);
    RegisterControllerRelations();
    settings.SetDefaultPreferencesValues();
    settings.SetUserRunningPath(folder + QStringLiteral("/LumvioUser"));
    Preferences::SetGlobalPreferences(&settings);
    Preferences::SetCurrentPreferencesStringValue(
        Setting::LastReconfiguredVersion, QStringLiteral("1.0"));
    Preferences::SetCurrentPreferencesStringValue(
        Setting::DownloadBase, folder + QStringLiteral("/Downloads"));
    Preferences::SetCurrentPreferencesBoolValue(Setting::AutoSynchAtStartup, 0);
    Preferences::SetCurrentPreferencesIntValue(Setting::HighlightsSize, 0);

    BenchPanel panel;
    // The panel is registered before the controller starts, and the channels are added only after
    // its filled flag is set.
    GlobalResourceCtrl::RegisterPanel(&panel, RCID_SUBSCRIPTIONS, 0);
    MainResourcesCtrl::Start();
    WaitFor([&panel] { return panel.m_bFilled.load(); });
    MainResourcesCtrl* controller = MainResourcesCtrl::GetInstance();
    for (int i = 0; i < SubscribedItems; ++i) {
        auto* channel = new ChannelItem(nullptr, RELATION_TREEITEM);
        channel->SetChannelFeedAddress(FeedAddress(i));
        channel->SetParentFocusableID(-1);
        controller->AddTreeItem(channel);
    }

    // The latest lists: unread new episodes of every kind, from the stores' generator.
    QList<Focusable*> records;
    for (int i = 0; i < 30; ++i) {
        PodcastItem* episode
            = bench::MakeEpisode(i % 10, i, bench::EpisodeGUID(i % 10, i), QString());
        episode->Reserve();
        episode->SetFocusableStatus(FOCUSABLE_STATUS_UNREAD | EPISODE_STATUS_NEW);
        // Three kinds in turn, ten of each: 0, 3, 6 keep the enclosure MakeEpisode gave them, 1,
        // 4, 7 get a video address, and 2, 5, 8 have theirs emptied.
        if (i % 3 == 1)
            episode->SetValueStr(
                PODCAST_ENCLOSURE, QStringLiteral("http://media.example.org/v-%1.mp4").arg(i), 1);
        else if (i % 3 == 2)
            episode->SetValueStr(PODCAST_ENCLOSURE, QString(), 1);
        records.append(episode);
    }
    MainResourcesCtrl::UpdateLatestPosts(0, records);
    QList<Focusable*> found;
    // The pair of numbers differs for each result: post 500 is (500, 0) and post 1500 is (500, 1),
    // so no two share a GUID's inputs.
    for (int i = 0; i < SearchResults; ++i) {
        PodcastItem* episode = bench::MakeEpisode(
            i % 1000, i / 1000, bench::EpisodeGUID(i % 1000, i / 1000), QString());
        // Paired with the Release after the page loop; the request keeps plain pointers to these
        // records through all the rounds.
        episode->Reserve();
        found.append(episode);
    }

    PageCase pages[3];
    pages[0] = { "home", "LumvioDecorator.xsl", {} };
    pages[0].m_Request.m_nCommand = PVM_HOME_PAGE;
    pages[1] = { "results", "PlenvorDecorator.xsl", {} };
    pages[1].m_Request.m_nCommand = PVM_SEARCH_INSIDE_PAGE;
    pages[1].m_Request.m_nParam = 500000;
    pages[1].m_Request.m_sFirstText = QStringLiteral("podcast news");
    pages[1].m_Request.m_aSelection = found;
    pages[2] = { "directory", "DirectoryDecorator.xsl", {}, true };
    pages[2].m_Request.m_nCommand = PVM_DIRECTORY_PAGE;
    pages[2].m_Request.m_nParam = 200;
    pages[2].m_Request.m_nAttachedObject = 1;
    pages[2].m_Request.m_sFirstText = QStringLiteral(
        "http://dir.example.org/scripts/getDirectoryListing_v2.php?command=gethome&version=1.0");
    pages[2].m_Request.m_sThirdText = DirectoryAnswer();

    const int rounds = BenchStats::Rounds(20);
    const QString tmp = folder + QStringLiteral("/LumvioUser/Tmp/");
    bool same = true;
    for (const PageCase& page : pages) {
        // The XML page the peer starts from, written by the builder in the XML mode.
        Preferences::SetCurrentPreferencesBoolValue(Setting::UseXSLOnFly, 0);
        QString xml;
        {
            // This builder's scope ends before the setting is switched to the transform mode. Its
            // page must be on disk before xsltproc runs, since xsltproc reads the file and not the
            // string.
            HomePageGenerator builder(&panel);
            xml = builder.GeneratePage(&page.m_Request);
            Save(builder.GetPageFilePath(), xml);
        }
        const QByteArray xmlBytes = xml.toUtf8();
        const QByteArray reference = Xsltproc(tmp + QStringLiteral("home.xml"));

        Preferences::SetCurrentPreferencesBoolValue(Setting::UseXSLOnFly, 1);
        HomePageGenerator builder(&panel);
        const Peer peer(tmp + QLatin1String(page.m_pDecorator));
        BenchStats::Samples ours;
        BenchStats::Samples theirs;
        BenchStats::Samples ratios;
        QByteArray ourBytes;
        QByteArray peerBytes;
        // Each round times both sides back to back, so a change in the machine's load tends to
        // touch both halves of a ratio.
        for (int round = 0; round < rounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            const QString html = builder.GeneratePage(&page.m_Request);
            Save(builder.GetPageFilePath(), html);
            const double ourSeconds = timer.nsecsElapsed() / 1e9;
            // Converted after the clock was read, as these bytes serve only the comparison.
            ourBytes = html.toUtf8();

            timer.restart();
            peerBytes = peer.Run(xmlBytes, tmp + QStringLiteral("peer.html"));
            const double peerSeconds = timer.nsecsElapsed() / 1e9;
            ours.Add(ourSeconds);
            theirs.Add(peerSeconds);
            // Below 1 means ours was faster: 2 ms against 4 ms gives 0.5. A peer time of zero
            // gives 0 instead of a division by zero.
            ratios.Add(peerSeconds > 0 ? ourSeconds / peerSeconds : 0);
        }
        // The bytes compared are those of the last round. The peer must match exactly, while ours
        // may differ in white space at either end; a marked page skips the comparison of ours.
        const bool peerSame = peerBytes == reference;
        const bool oursSame = page.m_bMarked || ourBytes.trimmed() == reference.trimmed();
        std::printf("%s page: %lld bytes of XML, %lld bytes of HTML; peer %s xsltproc, ours %s\n",
            page.m_pName, qlonglong(xmlBytes.size()), qlonglong(ourBytes.size()),
            peerSame ? "matches" : "DIFFERS FROM",
            page.m_bMarked ? "adds the subscribed marks"
                : oursSame ? "matches it"
                           : "DIFFERS FROM it");
        // One mismatch holds to the end and sets the exit status, but the remaining pages are
        // still measured.
        same = same && peerSame && oursSame;
        BenchStats::Report(page.m_pName, "libxslt", ours, theirs, ratios);
    }

    for (Focusable* record : std::as_const(records))
        record->Release(nullptr);
    for (Focusable* record : std::as_const(found))
        record->Release(nullptr);
    // Taken before closing, because the wait below watches for the thread object's deletion, which
    // is what turns this pointer null.
    QPointer<QThread> thread = controller->GetQThread();
    controller->CloseResourceCtrl();
    WaitFor([&thread] { return thread.isNull(); });
    // The settings object is local to main, so the global pointer to it is dropped before it goes
    // out of scope.
    Preferences::SetGlobalPreferences(nullptr);
    if (GlobalResourceCtrl* registry = GlobalResourceCtrl::GetGlobalResourceCtrl()) {
        registry->ClearDBRegisteries();
        delete registry;
    }
    return same ? 0 : 2;
}
