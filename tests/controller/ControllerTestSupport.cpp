#include "ControllerTestSupport.h"

#include "download/DownloadConstants.h"
#include "items/BinItem.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"

#include "controller/ControllerCommands.h"
#include "database/GlobalRelationsCtrl.h"
#include "download/ComRequest.h"
#include "download/CommunicationCtrl.h"
#include "feeds/ChannelDescription.h"
#include "framework/ActivityCtrl.h"
#include "items/PodcastItem.h"
#include "posts/PostConstants.h"
#include "posts/PostCtrl.h"

#include <memory>

void ControllerTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    m_sOldHome = qgetenv("LUMVIO_HOME");
    qputenv("LUMVIO_HOME", m_dir.path().toUtf8());
    m_pRegistry = GlobalResourceCtrl::GetGlobalResourceCtrl();
    GlobalResourceCtrl::SetGlobalLumPath(m_dir.path());
    RegisterControllerRelations();
    QDir().mkpath(UserFolder());
    m_pSettings
        = std::make_unique<Preferences>(QStringLiteral("LumvioUser"), QString(), RELATION_SETTINGS);
    m_pSettings->SetDefaultPreferencesValues();
    m_pSettings->SetUserRunningPath(UserFolder());
    // SetText below writes through the static Preferences calls, so the global record must be in
    // place first. The defaults are filled in before that, so they cannot overwrite the download
    // folder set here.
    Preferences::SetGlobalPreferences(m_pSettings.get());
    SetText(Setting::DownloadBase, m_dir.path() + QStringLiteral("/Downloads"));
    m_pBoxes = std::make_unique<ScriptedMessageBox>();
    m_pDownloads = new CommandRecorder(
        RCID_DOWNLOADS, { CMD_COM_QUEUE_REQUEST, CMD_COM_CANCEL_FEED_UPDATE });
    m_pDialogs = new DialogsStandIn();
    m_pITunes = new CommandRecorder(RCID_ITUNES, { CMD_ITUNES_RELOAD_PLAYLISTS });
    RegisterStandIns();
}

void ControllerTest::RegisterStandIns()
{
    // SetUp and RenewRegistry register the same objects, so commands recorded before a registry
    // change stay in the recorders and the two feed request counters remain valid.
    GlobalResourceCtrl::RegisterPanel(&m_panel, RCID_SUBSCRIPTIONS, 0);
    for (CommandRecorder* recorder : StandIns())
        GlobalResourceCtrl::RegisterResourceCtrl(recorder);
}

void ControllerTest::RenewRegistry()
{
    GlobalResourceCtrl::DeRegisterPanel(&m_panel, RCID_SUBSCRIPTIONS);
    for (CommandRecorder* recorder : StandIns())
        GlobalResourceCtrl::DeRegisterResourceCtrl(recorder);
    m_pRegistry->ClearDBRegisteries();
    delete m_pRegistry;
    m_pRegistry = GlobalResourceCtrl::GetGlobalResourceCtrl();
    GlobalResourceCtrl::SetGlobalLumPath(m_dir.path());
    RegisterControllerRelations();
    RegisterStandIns();
}

MainResourcesCtrl* ControllerTest::Restart()
{
    StopController();
    RenewRegistry();
    // StartController takes any recorded PVNM_FILL as its sign of readiness. A fill left from the
    // previous run would end that wait at once.
    m_panel.Clear();
    return StartController();
}

void ControllerTest::ReleaseFeedRequests()
{
    // Feed requests the stand-in took carry the reference their completion would give
    // back, and with it their channel's.
    const QList<CommandRecorder::Command> commands = m_pDownloads->Commands();
    // With five commands of which three were handled earlier, this visits indexes 3 and 4, and the
    // counter then becomes 5. Skipped commands count as handled too, so no request is released
    // twice.
    for (qsizetype i = m_nFeedRequestsReleased; i < commands.size(); ++i) {
        if (commands[i].m_nCode == CMD_COM_QUEUE_REQUEST && commands[i].m_nAttached
            && commands[i].m_nRequestKind == REQUEST_KIND_FEED)
            reinterpret_cast<ComRequest*>(commands[i].m_nAttached)->Release();
    }
    m_nFeedRequestsReleased = commands.size();
}

BinItem* ControllerTest::AddFolderItem(const QString& caption, int parent)
{
    auto* folder = new BinItem(nullptr, RELATION_TREEITEM);
    folder->SetTreeItemType(TREETYPE_BIN);
    folder->SetTreeItemCaption(caption);
    folder->SetParentFocusableID(parent);
    // A gtest ASSERT cannot be used in a function that returns a value, so a failed add is only
    // recorded and the caller still gets the folder.
    EXPECT_EQ(m_pController->AddTreeItem(folder), 1);
    return folder;
}

ChannelItem* ControllerTest::AddChannelItem(const QString& address, int parent)
{
    auto* channel = new ChannelItem(nullptr, RELATION_TREEITEM);
    channel->SetChannelFeedAddress(address);
    channel->SetParentFocusableID(parent);
    EXPECT_EQ(m_pController->AddTreeItem(channel), 1);
    return channel;
}

void ControllerTest::CompleteFeedRequests()
{
    const QList<CommandRecorder::Command> commands = m_pDownloads->Commands();
    for (qsizetype i = m_nFeedRequestsCompleted; i < commands.size(); ++i) {
        if (commands[i].m_nCode != CMD_COM_QUEUE_REQUEST || !commands[i].m_nAttached
            || commands[i].m_nRequestKind != REQUEST_KIND_FEED)
            continue;
        // The completion carries a reference of its own; the stand-in's goes back with
        // ReleaseFeedRequests.
        auto* request = reinterpret_cast<ComRequest*>(commands[i].m_nAttached);
        // The status is set and the reference taken before posting, because the controller's
        // thread may handle the message immediately.
        request->m_nStatus = 304;
        request->Reserve();
        m_pController->PostThreadMessage(
            WM_NETWORK_ACTIVITY_FINISHED, 0, reinterpret_cast<LPARAM>(request));
    }
    m_nFeedRequestsCompleted = commands.size();
    // This empty call queues behind the completions, so they have been handled when it returns.
    m_pController->RunOnControllerThread([] {});
}

void ControllerTest::TearDown()
{
    StopController();
    // StopController returns early when no controller was started and then releases nothing; after
    // a normal stop this call finds nothing left.
    ReleaseFeedRequests();
    // These hooks are static and would carry over into the next test.
    MainResourcesCtrl::SetSyncObserver(nullptr);
    MainResourcesCtrl::SetClock(nullptr);
    MainResourcesCtrl::SetTimerScale(1.0);
    GlobalResourceCtrl::DeRegisterPanel(&m_panel, RCID_SUBSCRIPTIONS);
    for (CommandRecorder* recorder : StandIns()) {
        GlobalResourceCtrl::DeRegisterResourceCtrl(recorder);
        recorder->Release();
    }
    m_pBoxes.reset();
    // The global pointer is cleared before the object behind it is destroyed.
    Preferences::SetGlobalPreferences(nullptr);
    m_pSettings.reset();
    m_pRegistry->ClearDBRegisteries();
    delete m_pRegistry;
    QCoreApplication::processEvents();
    qputenv("LUMVIO_HOME", m_sOldHome);
}

void ControllerTest::StartDownloadEngine()
{
    // The fixture still owns the recorder, and TearDown releases it.
    GlobalResourceCtrl::DeRegisterResourceCtrl(m_pDownloads);
    GlobalRelationsCtrl::FreezeAllActivities(0);
    m_pActivities = new ActivityCtrl;
    CommunicationCtrl::Start();
    ASSERT_NE(CommunicationCtrl::GetInstance(), nullptr);
}

void ControllerTest::StopDownloadEngine()
{
    if (CommunicationCtrl* downloads = CommunicationCtrl::GetInstance()) {
        // Pumping keeps this thread's events flowing while the downloads end. A timeout fails the
        // test, but the shutdown below still goes on.
        EXPECT_TRUE(PumpUntil([downloads] {
            return downloads->GetIntStatistic(1) == 0 && downloads->GetIntStatistic(3) == 0;
        }));
    }
    // Completions already queued for the controller are handled before it closes.
    if (m_pController)
        m_pController->RunOnControllerThread([] {});
    StopController();
    if (CommunicationCtrl* downloads = CommunicationCtrl::GetInstance()) {
        QPointer<QThread> thread = downloads->GetQThread();
        downloads->CloseResourceCtrl();
        EXPECT_TRUE(PumpUntil([&thread] { return thread.isNull(); }));
    }
    GlobalRelationsCtrl::FreezeAllActivities(0);
    if (m_pActivities)
        m_pActivities->CloseResourceCtrl();
    m_pActivities = nullptr;
}

PodcastItem* ControllerTest::InsertEpisode(PostCtrl* store, PodcastItem* episode)
{
    // The GUID is read first because the record is looked up by it after the insert. Callers
    // should go on with the returned pointer, which is null if the lookup fails.
    const QString guid = episode->GetGUID();
    episode->SetFullyLoaded(1);
    _struct_RESCTRLNOTIFMSG insert;
    insert.m_iChangeKind = POSTCHANGE_INSERT;
    insert.m_aFocusables.append(episode);
    EXPECT_EQ(store->InsertMsg(&insert), 1);
    auto* stored = dynamic_cast<PodcastItem*>(store->CheckFocusable(guid, 0));
    EXPECT_NE(stored, nullptr);
    return stored;
}

MainResourcesCtrl* ControllerTest::StartController()
{
    MainResourcesCtrl::Start();
    EXPECT_TRUE(PumpUntil([this] { return m_panel.Count(PVNM_FILL) > 0; }));
    m_pController = MainResourcesCtrl::GetInstance();
    // The start-up work after the fill has run once a call on the thread returns.
    if (m_pController)
        m_pController->RunOnControllerThread([] {});
    return m_pController;
}

void ControllerTest::StopController()
{
    if (!m_pController)
        return;
    // A QPointer turns null when its object is destroyed, which marks the thread's end without
    // touching the closed controller.
    QPointer<QThread> thread = m_pController->GetQThread();
    m_pController->CloseResourceCtrl();
    m_pController = nullptr;
    EXPECT_TRUE(PumpUntil([&thread] { return thread.isNull(); }));
    EXPECT_EQ(MainResourcesCtrl::GetInstance(), nullptr);
    ReleaseFeedRequests();
    // Registering the panel again lets the next start reach it.
    GlobalResourceCtrl::RegisterPanel(&m_panel, RCID_SUBSCRIPTIONS, 0);
}

void ControllerTest::StoreNodes(const QString& store, const QList<StoredNode>& nodes, int relation)
{
    ABrixDB db(UserFolder(), store, 0, 0);
    for (const StoredNode& node : nodes) {
        Focusable record(relation, &db);
        // Node 12 gets the GUID "R7_G12", the form to pass to StoredInt and StoredString.
        record.SetGUID(QStringLiteral("R7_G%1").arg(node.m_nID));
        record.SetValueInt(TREEITEM_PARENTID, node.m_nParent, 1);
        record.SetValueInt(TREEITEM_TYPE, node.m_nType, 1);
        record.SetValueStr(TREEITEM_CAPTION, node.m_sCaption, 1);
        // An empty address or cycle leaves its field out of the record instead of storing an empty
        // text.
        if (!node.m_sAddress.isEmpty())
            record.SetValueStr(TREEITEM_FEEDADDRESS, node.m_sAddress, 1);
        if (!node.m_sCycle.isEmpty())
            record.SetValueStr(TREEITEM_SYNCCYCLE, node.m_sCycle, 1);
        ASSERT_EQ(record.SaveFocusable(), 1) << qPrintable(store);
    }
}

void ControllerTest::StoreDescription(
    const QString& guid, const QString& address, const QString& cache)
{
    ABrixDB db(UserFolder(), QStringLiteral("ChannelInfo"), 0, 0);
    ChannelDescription description;
    description.SetDB(&db);
    description.SetGUID(guid);
    description.SetValueStr(CHANNEL_FEEDADDRESS, address, 1);
    description.SetValueDate(CHANNEL_REGDATE, OleDateTime(2006, 3, 4, 5, 6, 7), 1);
    if (!cache.isEmpty())
        description.SetValueStr(CHANNEL_IDENTITYCACHE, cache, 1);
    ASSERT_EQ(description.SaveFocusable(), 1);
}

QStringList ControllerTest::StoredGUIDs(const QString& store)
{
    QStringList guids;
    ABrixDB db(UserFolder(), store, 0, 0);
    DBTaskItem task;
    task.m_bAllFields = 1;
    for (;;) {
        Focusable record(-1, nullptr);
        const int before = task.m_iSlotIndex;
        if (!db.readFocusableSlot(&record, nullptr, &task)) {
            // A read error that moved the slot index, say from 4 to 5, skips that slot. If the
            // index stayed at 4, going on would repeat the same read forever, so the loop ends, as
            // it does on any other failure.
            if (db.GetLastDBErrorMsgCode() == ABrixDB::DBERR_READ && task.m_iSlotIndex != before)
                continue;
            break;
        }
        guids.append(record.GetGUID());
    }
    return guids;
}

namespace {

// Reads the store file's records until the one with that GUID; null when there is none.
std::unique_ptr<Focusable> ReadStoredRecord(
    const QString& folder, const QString& store, const QString& guid)
{
    ABrixDB db(folder, store, 0, 0);
    DBTaskItem task;
    // All fields are requested because callers read them after this database object is gone.
    task.m_bAllFields = 1;
    for (;;) {
        auto record = std::make_unique<Focusable>(-1, nullptr);
        // Unlike StoredGUIDs, the search ends at the first failed read, even when later slots hold
        // records.
        if (!db.readFocusableSlot(record.get(), nullptr, &task))
            return nullptr;
        if (record->GetGUID() == guid)
            return record;
    }
}

} // namespace

int ControllerTest::StoredInt(const QString& store, const QString& guid, int field)
{
    // The file is opened anew on each call, so the result comes from the store file and not from a
    // running controller's memory.
    const auto record = ReadStoredRecord(UserFolder(), store, guid);
    return record ? record->GetFieldInt(field) : -2;
}

QString ControllerTest::StoredString(const QString& store, const QString& guid, int field)
{
    const auto record = ReadStoredRecord(UserFolder(), store, guid);
    return record ? record->GetFieldString(field, 0) : QStringLiteral("(none)");
}

QByteArray ControllerTest::FileBytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty result as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void ControllerTest::WriteFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Opening creates a missing file but not its folder. The bytes are flushed when the QFile is
    // destroyed on return.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}
