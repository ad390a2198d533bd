// Does, through the program's own controllers and stores, what a crash test records: a
// refresh of many channels and what follows it, or saving the settings again and again.
//   lumvio_crashdriver refresh|settings FOLDER MARKS [LAYOUT]
// Before each operation a "B ..." line goes to MARKS, and an "E" line once it returned;
// the recording layer logs those writes in order with the writes to the folder. The
// refresh runs through the controllers, as the program does, from feeds served on this
// machine; a pass refreshes every channel at once and notes "D <channel>" as each one is
// done. LAYOUT then gets a line per channel: its number, its store's folder and name and
// its GUID cache, tab-separated.

#include "../CrashExplore.h"
#include "../CrashRuns.h"
#include "common/FilledPanel.h"
#include "common/ScriptedHttpServer.h"

#include "controller/ControllerRelations.h"
#include "controller/MainResourcesCtrl.h"
#include "database/ABrixDB.h"
#include "database/RelationIds.h"
#include "download/CommunicationCtrl.h"
#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/IIPanel.h"
#include "framework/PANELVIEWMESSAGE.h"
#include "framework/Preferences.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "posts/PostCtrl.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

using CrashExplore::Note;

QString g_root;

[[noreturn]] void Fail(int code)
{
    std::exit(code);
}

// ---- the refresh through the controllers ------------------------------------------------------

// Items each channel's feed offers now.
std::atomic<int> g_offered { CrashRuns::FirstItems };

QByteArray Feed(int channel)
{
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                  "<rss version=\"2.0\"><channel><title>Show %1</title>"
                                  "<link>http://feed%1.example.org/</link>\n")
                       .arg(channel);
    for (int item = g_offered.load() - 1; item >= 0; --item) {
        const QString guid = CrashRuns::Guid(channel, item);
        text += QStringLiteral("<item><guid isPermaLink=\"false\">%1</guid><title>%2</title>"
                               "<link>%1</link></item>\n")
                    .arg(guid, CrashRuns::Title(guid).toHtmlEscaped());
    }
    text += QStringLiteral("</channel></rss>\n");
    return text.toUtf8();
}

// Serves this thread's events until the condition holds, or fails the run after a while.
void WaitFor(const std::function<bool()>& condition)
{
    for (int waited = 0; !condition(); ++waited) {
        if (waited > 120000)
            Fail(30);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QThread::msleep(1);
    }
}

// One refresh of every channel; each is noted done once its feed check is over and the
// completion that stored its posts has run.
void RefreshAll(MainResourcesCtrl* controller, const QList<ChannelItem*>& channels, int from)
{
    Note(QStringLiteral("B R %1 %2").arg(from).arg(g_offered.load()));
    controller->RefreshFocusables(nullptr, nullptr);
    QList<int> waiting;
    for (int c = 0; c < channels.size(); ++c)
        waiting.append(c);
    WaitFor([&] {
        QList<int> done;
        for (const int c : std::as_const(waiting))
            if (!controller->GetPendingFeedRequests(channels[c]))
                done.append(c);
        if (done.isEmpty())
            return false;
        controller->RunOnControllerThread([] {});
        for (const int c : std::as_const(done)) {
            Note(QStringLiteral("D %1").arg(c));
            waiting.removeOne(c);
        }
        return waiting.isEmpty();
    });
    Note(QStringLiteral("E"));
    // A feed check that failed would leave its channel without the posts: the run is void.
    bool whole = true;
    controller->RunOnControllerThread([&] {
        for (ChannelItem* channel : channels) {
            PostCtrl* store = channel->GetPostCtrl(0);
            whole = whole && store && store->GetTotalPostCount() == g_offered.load();
        }
    });
    if (!whole)
        Fail(35);
}

Focusable* PostOf(ChannelItem* channel, int index, int item)
{
    PostCtrl* store = channel->GetPostCtrl(0);
    Focusable* post = store ? store->PostExist(CrashRuns::Guid(index, item)) : nullptr;
    if (!post)
        Fail(31);
    return post;
}

int RunRefresh(const QString& layout)
{
    ScriptedHttpServer server;
    server.SetHandler([](const ScriptedHttpServer::Request& request) {
        // "/feed/<n>.xml"
        const int channel = request.Path().mid(6).chopped(4).toInt();
        ScriptedHttpServer::Response response(200);
        response.Header("Content-Type", "application/rss+xml");
        response.m_aBody = Feed(channel);
        return response;
    });
    if (!server.Start())
        return 15;

    GlobalResourceCtrl::SetGlobalLumPath(g_root);
    RegisterControllerRelations();
    Preferences settings(QStringLiteral("LumvioUser"), QString(), RELATION_SETTINGS);
    settings.SetDefaultPreferencesValues();
    const QString user = g_root + QStringLiteral("/LumvioUser");
    settings.SetUserRunningPath(user);
    Preferences::SetGlobalPreferences(&settings);
    Preferences::SetCurrentPreferencesStringValue(
        Setting::LastReconfiguredVersion, QStringLiteral("1.0"));
    Preferences::SetCurrentPreferencesStringValue(
        Setting::DownloadBase, g_root + QStringLiteral("/Downloads"));
    for (const int setting :
        { Setting::AutoSynchAtStartup, Setting::IPodSupportActive, Setting::AutoStartNewDownload,
            Setting::AutoAddIntoDownloadList, Setting::AutoAddIntoPlaylist,
            Setting::AutoExtractDuration, Setting::TrashBinActivity })
        Preferences::SetCurrentPreferencesBoolValue(setting, 0);
    if (!QDir().mkpath(user))
        return 3;
    {
        ABrixDB tree(user, QStringLiteral("Channels.54"), 0, 0);
        for (int c = 0; c < CrashRuns::Channels; ++c) {
            Focusable record(RELATION_TREEITEM, &tree);
            record.SetGUID(QStringLiteral("R7_G%1").arg(101 + c));
            record.SetValueInt(TREEITEM_PARENTID, -1, 1);
            record.SetValueInt(TREEITEM_TYPE, TREETYPE_CHANNEL, 1);
            record.SetValueStr(TREEITEM_CAPTION, QStringLiteral("Show %1").arg(c), 1);
            record.SetValueStr(
                TREEITEM_FEEDADDRESS, server.Url(QStringLiteral("/feed/%1.xml").arg(c)), 1);
            record.SetValueStr(TREEITEM_SYNCCYCLE, QStringLiteral("0"), 1);
            if (!record.SaveFocusable())
                return 32;
        }
    }
    FilledPanel panel;
    GlobalResourceCtrl::RegisterPanel(&panel, RCID_SUBSCRIPTIONS, 0);
    CommunicationCtrl::Start();
    MainResourcesCtrl::Start();
    WaitFor([&panel] { return panel.m_bFilled.load(); });
    MainResourcesCtrl* controller = MainResourcesCtrl::GetInstance();
    controller->RunOnControllerThread([] {});
    // In the order of the tree: the channel of feed c is channels[c].
    QList<ChannelItem*> channels(CrashRuns::Channels, nullptr);
    for (ChannelItem* channel : MainResourcesCtrl::GetChannelList(0)) {
        const QString address = channel->GetFieldString(TREEITEM_FEEDADDRESS, 0);
        const int c = address.section(u'/', -1).chopped(4).toInt();
        if (c >= 0 && c < CrashRuns::Channels)
            channels[c] = channel;
    }
    if (channels.contains(nullptr))
        return 33;

    // The first refresh, and one that finds a few new items in every channel.
    RefreshAll(controller, channels, 0);
    g_offered = CrashRuns::FirstItems + CrashRuns::AddedItems;
    RefreshAll(controller, channels, CrashRuns::FirstItems);

    QFile places(layout);
    if (!places.open(QIODevice::WriteOnly))
        return 34;
    for (int c = 0; c < CrashRuns::Channels; ++c) {
        PostCtrl* store = channels[c]->GetPostCtrl(0);
        places.write(
            QStringLiteral("%1\t%2\t%3\t%4\n")
                .arg(c)
                .arg(store->GetRunningPath(), store->GetRunningFile(), store->GetGUIDCachePath())
                .toUtf8());
    }
    places.close();

    // Deleting and moving episodes, as the episode list's commands do.
    for (int c = 0; c < CrashRuns::EditedChannels; ++c) {
        for (int item = 0; item < CrashRuns::DeletedItems; ++item) {
            Note(QStringLiteral("B D %1 %2").arg(c).arg(item));
            Focusable* post = PostOf(channels[c], c, item);
            post->Reserve();
            PostCtrl::DeleteFocusables(post, nullptr, 0, 0);
            post->Release(nullptr);
            Note(QStringLiteral("E"));
        }
        for (int item = CrashRuns::DeletedItems;
             item < CrashRuns::DeletedItems + CrashRuns::MovedItems; ++item) {
            Note(QStringLiteral("B M %1 %2 %3").arg(c).arg(item).arg(c + 1));
            Focusable* post = PostOf(channels[c], c, item);
            post->Reserve();
            PostCtrl::MoveFocusables(channels[c + 1], post, nullptr);
            post->Release(nullptr);
            Note(QStringLiteral("E"));
        }
    }

    QPointer<QThread> thread = controller->GetQThread();
    controller->CloseResourceCtrl();
    WaitFor([&thread] { return thread.isNull(); });
    if (CommunicationCtrl* downloads = CommunicationCtrl::GetInstance()) {
        QPointer<QThread> downloadThread = downloads->GetQThread();
        downloads->CloseResourceCtrl();
        WaitFor([&downloadThread] { return downloadThread.isNull(); });
    }
    GlobalResourceCtrl::DeRegisterPanel(&panel, RCID_SUBSCRIPTIONS);
    Preferences::SetGlobalPreferences(nullptr);
    GlobalResourceCtrl::GetGlobalResourceCtrl()->ClearDBRegisteries();
    server.Stop();
    return 0;
}

int RunSettings()
{
    GlobalResourceCtrl::SetGlobalLumPath(g_root);
    Preferences settings(QStringLiteral("LumvioUser"), QString(), RELATION_SETTINGS);
    for (int save = 1; save <= CrashRuns::SettingsSaves; ++save) {
        Note(QStringLiteral("B S %1").arg(save));
        settings.SetValueInt(Setting::ProxyPort, 1000 + save, 1);
        // Some saves carry a long text, so that the file grows and shrinks across blocks.
        settings.SetValueStr(Setting::DailyRetrievalStatistics,
            QString((save % 3) * 5000, QChar(u'0' + save % 10)), 1);
        if (!settings.SaveFocusable())
            return 11;
        Note(QStringLiteral("E"));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    // The profile lives in the program's own folder, here the watched one.
    ::setenv("LUMVIO_HOME", argv[2], 1);
    QCoreApplication app(argc, argv);
    CrashExplore::InitializeItemCaches();
    std::unique_ptr<GlobalResourceCtrl> registry(GlobalResourceCtrl::GetGlobalResourceCtrl());
    const QByteArray run = argv[1];
    g_root = QString::fromLocal8Bit(argv[2]);
    int& marks = CrashExplore::MarksFile();
    marks = ::open(argv[3], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (marks < 0)
        return 2;
    int code = 2;
    if (run == "refresh")
        code = RunRefresh(argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString());
    else if (run == "settings")
        code = RunSettings();
    ::close(marks);
    return code;
}
