// Does, through the program's own stores, what a crash test of the smaller stores records:
// profile writes, saves of the settings sheet, a playlist reordered, downloads finishing.
//   lumvio_crashstores profile|sheet|playlist|downloads FOLDER MARKS
// Before each operation a "B ..." line goes to MARKS, and an "E" line once it returned;
// the recording layer logs those writes in order with the writes to the folder.

#include "../CrashExplore.h"
#include "../StoreRuns.h"
#include "common/ScriptedHttpServer.h"

#include "controller/ControllerConstants.h"
#include "controller/ControllerRelations.h"
#include "controller/LumvioStatistics.h"
#include "database/ABrixDB.h"
#include "database/RelationIds.h"
#include "download/ComRequest.h"
#include "download/DownloadConstants.h"
#include "download/DownloadThread.h"
#include "framework/ActivityCtrl.h"
#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/Preferences.h"
#include "items/EpisodeFiles.h"
#include "media/SoundCtrlConstants.h"
#include "platform/ControllerThread.h"
#include "platform/Locks.h"
#include "platform/MessageBox.h"
#include "platform/ProfileStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QScopeGuard>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

using CrashExplore::Note;

QString g_root;

// ---- the profile ------------------------------------------------------------------------------

int RunProfile()
{
    for (int save = 1; save <= StoreRuns::ProfileSaves; ++save) {
        Note(QStringLiteral("B P %1").arg(save));
        if (!ProfileStore::WriteProfileString(QLatin1String(StoreRuns::ProfileSection()),
                QLatin1String(StoreRuns::ProfileEntry()), StoreRuns::ProfileText(save)))
            return 11;
        Note(QStringLiteral("E"));
    }
    return 0;
}

// ---- the settings sheet -----------------------------------------------------------------------

// The sheet copies the settings its pages changed into the current settings, each of its
// kind, and saves them once.
int RunSheet()
{
    GlobalResourceCtrl::SetGlobalLumPath(g_root);
    Preferences settings(QStringLiteral("LumvioUser"), QString(), RELATION_SETTINGS);
    for (int save = 1; save <= StoreRuns::SheetSaves; ++save) {
        Note(QStringLiteral("B S %1").arg(save));
        settings.SetValueInt(Setting::ProxyPort, 1000 + save, 1);
        settings.SetValueBOOL(Setting::LoopPlaylist, save % 2, 1);
        settings.SetValueLong(Setting::TotalDownloadCount, 100000LL * save, 1);
        settings.SetValueStr(Setting::DailyReadStatistics, StoreRuns::SheetSound(save), 1);
        if (!settings.SavePreferences())
            return 12;
        Note(QStringLiteral("E"));
    }
    return 0;
}

// ---- the playlist -----------------------------------------------------------------------------

// Entries are added one by one as the player takes them, then the playlist is reordered
// and saved as the list saves its order when it closes: every entry gets its place.
int RunPlaylist()
{
    DeclarePlaylistEntryKind();
    ABrixDB store(g_root, QString::fromLatin1(SoundCtrlConstants::PlaylistStoreName),
        SoundCtrlConstants::PlaylistStoreUnused, 0);
    std::vector<std::unique_ptr<Focusable, void (*)(Focusable*)>> entries;
    for (int entry = 0; entry < StoreRuns::PlaylistEntries; ++entry) {
        Note(QStringLiteral("B A %1").arg(entry));
        auto* record = new Focusable(RELATION_PLAYLISTENTRY, nullptr);
        record->Reserve();
        record->SetGUID(QString::number(entry + 1));
        record->SetValueStr(SoundCtrlConstants::PLAYABLE_TITLE, StoreRuns::EntryTitle(entry), 1);
        record->SetValueStr(SoundCtrlConstants::PLAYABLE_EPISODEKEY, StoreRuns::EntryKey(entry), 1);
        record->SetValueInt(
            SoundCtrlConstants::PLAYABLE_FIELD18, StoreRuns::EntryOrder(entry, 0), 1);
        record->SetDB(&store);
        record->SetFullyLoaded(1);
        if (!record->SaveFocusable())
            return 13;
        entries.emplace_back(record, [](Focusable* held) { held->Release(nullptr); });
        Note(QStringLiteral("E"));
    }
    for (int pass = 1; pass <= StoreRuns::PlaylistPasses; ++pass) {
        for (int entry = 0; entry < StoreRuns::PlaylistEntries; ++entry) {
            Note(QStringLiteral("B O %1 %2").arg(entry).arg(pass));
            Focusable* record = entries[size_t(entry)].get();
            record->SetValueInt(
                SoundCtrlConstants::PLAYABLE_FIELD18, StoreRuns::EntryOrder(entry, pass), 1);
            if (!record->SaveFocusable())
                return 14;
            Note(QStringLiteral("E"));
        }
    }
    entries.clear();
    store.closeDB();
    return 0;
}

// ---- downloads finishing ----------------------------------------------------------------------

// Plays the download controller: takes the worker's report of a finished run.
class Controller : public ControllerThread {
public:
    Controller() { StartThread(); }
    ~Controller() override
    {
        PostThreadMessage(WM_QUIT);
        WaitForThreadEnd();
    }
    bool Wait()
    {
        for (int waited = 0; waited < 60000; waited += 10) {
            if (m_finished.Wait(10))
                return true;
            QCoreApplication::processEvents();
        }
        return false;
    }

protected:
    void OnThreadMessage(
        unsigned message, WPARAM wParam, LPARAM lParam, std::unique_ptr<MessageRecord>) override
    {
        auto* request = reinterpret_cast<ComRequest*>(lParam);
        if (message == WM_NETWORK_ACTIVITY_FINISHED) {
            request->Release();
            return;
        }
        if (message != WM_DOWNLOAD_FINISHED)
            return;
        // A run that retries soon gave the controller's hold back itself; one that waits
        // for a timer or is paused keeps it for its restart.
        const auto* worker = reinterpret_cast<DownloadThread*>(wParam);
        if (!worker->m_bRetrySoon && !worker->m_bRetryLater && !request->m_bPaused)
            request->Release();
        m_finished.Set();
    }

private:
    WaitableEvent m_finished { false, false };
};

// Each download: the worker fetches the episode from a server on this machine into its
// partial file; then, as the subscriptions controller finishes an episode's download,
// the record is marked downloaded, the download joins the last actions, and the file is
// filed into the channel's folder, the record learning the new name in between. Each
// download has its activity, which goes when its request does. One download's first
// connection is cut halfway: its partial file and its activity wait for the run that
// resumes it.
int RunDownloads()
{
    ScriptedMessageBox boxes;
    RegisterControllerRelations();
    LumvioStatistics::InitializeStatistics(g_root);
    const QString channel = g_root + QStringLiteral("/Channel");
    const QString incomplete = g_root + QStringLiteral("/Incomplete Downloads");
    const QString filed = g_root + QStringLiteral("/Downloads");
    if (!QDir().mkpath(channel) || !QDir().mkpath(filed))
        return 3;
    ABrixDB posts(channel, QStringLiteral("Posts"), 10, 1);
    // The activity controller keeps each download's activity in the user's folder; it
    // lives until the process ends, as in the program.
    auto* activities = new ActivityCtrl;
    activities->LoadResources(g_root);
    ScriptedHttpServer server;
    server.SetHandler([](const ScriptedHttpServer::Request& request) {
        const int download = request.Path().mid(5).chopped(4).toInt();
        const QByteArray body = StoreRuns::DownloadBody(download);
        ScriptedHttpServer::Response response = ScriptedHttpServer::ServeBody(request, body);
        if (download == StoreRuns::CutDownload && !request.HasHeader("Range"))
            response.m_nCutAfter = body.size() / 2;
        return response;
    });
    if (!server.Start())
        return 15;
    Controller controller;
    DownloadThread worker(&controller);
    if (!worker.StartThread())
        return 16;
    // One run of the worker, as the download controller starts it; answers the status.
    const auto run = [&](ComRequest* request) {
        request->Reserve(); // the controller's
        request->m_bPaused = 0;
        worker.Reset();
        worker.StartRequest(request);
        worker.PostThreadMessage(WM_START_DOWNLOAD);
        return controller.Wait() ? request->m_nStatus : -1;
    };
    int code = 0;
    for (int download = 0; download < StoreRuns::Downloads && !code; ++download) {
        const bool cut = download == StoreRuns::CutDownload;
        Note((cut ? QStringLiteral("B C %1") : QStringLiteral("B G %1")).arg(download));
        auto* episode = new Focusable(RELATION_EPISODE, nullptr);
        episode->Reserve();
        const auto release = qScopeGuard([&] { episode->Release(nullptr); });
        ApplyDeclaredDefaults(episode);
        episode->SetFullyLoaded(1);
        episode->SetGUID(StoreRuns::DownloadGuid(download));
        episode->SetValueStr(PODCAST_TITLE, StoreRuns::DownloadName(download), 1);
        episode->SetDB(&posts);
        // The refresh that found the episode stored it.
        if (!episode->SaveFocusable()) {
            code = 21;
            break;
        }

        auto* request = new ComRequest;
        request->m_sURL = server.Url(QStringLiteral("/show%1.mp3").arg(download));
        request->m_nKind = REQUEST_KIND_EPISODE;
        request->m_sIncompleteFolder = incomplete;
        request->m_pNotifyThread = &controller;
        request->SetResponsibleFocusable(episode);
        request->Reserve(); // this loop's own, given back once the reports are read
        request->Reserve(); // the owner's
        const auto releaseRequest = qScopeGuard([&] { request->Release(); });
        int status = run(request);
        if (cut) {
            if (status != 0 || !request->m_bFinished) {
                code = 22;
                break;
            }
            Note(QStringLiteral("E"));
            Note(QStringLiteral("B G %1").arg(download));
            status = run(request);
        }
        const bool whole = (status == 200 || status == 206)
            && episode->GetFieldLong(EPISODE_DOWNLOADEDSIZE)
                == StoreRuns::DownloadBody(download).size();
        if (!whole) {
            std::fprintf(stderr, "download %d: status %d\n", download, status);
            code = 17;
            break;
        }
        episode->SetFocusableStatus(episode->GetFocusableStatus() | FOCUSABLE_STATUS_DOWNLOADED);
        if (!episode->SaveFocusable()) {
            code = 18;
            break;
        }
        LumvioStatistics::AddLastAction(LASTACTION_DOWNLOADED, episode);
        bool stored = true;
        const QString placed
            = EpisodeFiles::FileIntoFolder(incomplete + u'/' + StoreRuns::DownloadName(download),
                filed, QString(), [&](const QString& taken) {
                    episode->SetValueStr(PODCAST_SAVEDFILE, QStringLiteral("1:") + taken, 1);
                    stored = episode->SaveFocusable() != 0;
                    return stored;
                });
        if (placed.isEmpty()) {
            code = stored ? 19 : 20;
            break;
        }
        Note(QStringLiteral("E"));
    }
    worker.PostThreadMessage(WM_QUIT);
    worker.WaitForThreadEnd();
    server.Stop();
    LumvioStatistics::CloseStatistics();
    posts.closeDB();
    for (const ScriptedMessageBox::Asked& box : boxes.AskedBoxes())
        std::fprintf(stderr, "message box: %s\n", qPrintable(box.text));
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    g_root = QString::fromLocal8Bit(argv[2]);
    // The profile lives in the program's own folder, here the watched one.
    ::setenv("LUMVIO_HOME", argv[2], 1);
    QCoreApplication app(argc, argv);
    CrashExplore::InitializeItemCaches();
    std::unique_ptr<GlobalResourceCtrl> registry(GlobalResourceCtrl::GetGlobalResourceCtrl());
    const QByteArray run = argv[1];
    int& marks = CrashExplore::MarksFile();
    marks = ::open(argv[3], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (marks < 0)
        return 2;
    int code = 2;
    if (run == "profile")
        code = RunProfile();
    else if (run == "sheet")
        code = RunSheet();
    else if (run == "playlist")
        code = RunPlaylist();
    else if (run == "downloads")
        code = RunDownloads();
    ::close(marks);
    return code;
}
