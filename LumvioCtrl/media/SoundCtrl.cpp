/*
 * Keeps the playlist of podcast episodes: one controller with its own thread, a list of entries
 * backed by an ABrixDB store, and a map from episode key to entry. Start publishes the controller
 * and loads the store; after that, changes to an episode reach its entry through ForEpisode, which
 * holds the controller while one member function works on it. Entry changes are saved first and
 * then announced to the panels. The list and the map are changed together under ResourceLock,
 * while entries carry reference counts that let work go on after the lock is dropped. Closing
 * withdraws the published pointer before it takes the list apart.
 */
#include "media/SoundCtrl.h"

#include "controller/ControllerRelations.h"
#include "controller/MainResourcesCtrl.h"
#include "database/ABrixDB.h"
#include "database/DBTaskItem.h"
#include "database/GlobalRelationsCtrl.h"
#include "database/Relation.h"
#include "database/RelationIds.h"
#include "framework/Focusable.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/Preferences.h"
#include "framework/ResourceController.h"
#include "items/PodcastItem.h"
#include "media/CSoundCodec.h"
#include "media/CSoundEncoder.h"
#include "media/SoundCtrlConstants.h"
#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

using namespace SoundCtrlConstants;

namespace {

// Set by Start, cleared by the close or the destructor. It is atomic because GetInstance reads it
// without taking g_StartLock.
std::atomic<SoundCtrl*> g_pInstance { nullptr };
// Guards starting, and taking a hold on the running controller against its close.
QMutex g_StartLock;

// The releases whose settings keep the older playlist file.
const QStringList KeepOlderPlaylist = { QStringLiteral("0.99.8"), QStringLiteral("0.99.9"),
    QStringLiteral("0.99.9b2"), QStringLiteral("0.99.9b3"), QStringLiteral("0.99.9b4"),
    QStringLiteral("0.99.9b5"), QStringLiteral("1.0") };

} // namespace

// Describes the fields of a playlist entry to the global relations. A relation that is already
// known makes this return at once, so repeated calls add nothing.
void DeclarePlaylistEntryKind()
{
    GlobalRelationsCtrl* relations = GlobalRelationsCtrl::GetGlobalRelationsCtrl();
    if (!relations || relations->GetRelation(RELATION_PLAYLISTENTRY))
        return;
    const QString none;
    auto* p = new Relation(none);
    p->m_iRelationID = RELATION_PLAYLISTENTRY;
    p->AddFieldString(PLAYABLE_GUID, 10, 0, none, none, 0);
    p->AddFieldDate(PLAYABLE_PUBDATE, none);
    p->AddFieldInt(PLAYABLE_STATUS, 7, 0, none);
    p->AddFieldString(PLAYABLE_TITLE, 150, 0, none, none, 0);
    p->AddFieldString(PLAYABLE_DESC, 150, 0, none, none, 0);
    p->AddFieldString(PLAYABLE_LINK, 300, 0, none, none, 0);
    p->AddFieldString(PLAYABLE_AUTHOR, 100, 0, none, none, 0);
    p->AddFieldString(PLAYABLE_FIELD8, 100, 0, none, none, 0);
    p->AddFieldString(PLAYABLE_PATH, 200, 0, none, none, 0);
    p->AddFieldString(PLAYABLE_EPISODEKEY, 20, 0, none, none, 0);
    p->AddFieldInt(PLAYABLE_DURATION, 7, 0, none);
    p->AddFieldString(PLAYABLE_TAGS, 100, 0, none, none, 0);
    p->AddFieldDouble(PLAYABLE_RATING, 0.0, none);
    p->AddFieldLong(PLAYABLE_SIZE, 7, 0, none);
    p->AddFieldString(PLAYABLE_CHANNEL, 100, 0, none, none, 0);
    p->AddFieldString(PLAYABLE_ENCLOSURE, 200, 0, none, none, 0);
    p->AddFieldString(PLAYABLE_FOLDER, 200, 0, none, none, 0);
    p->AddFieldInt(PLAYABLE_FIELD18, 7, 0, none);
    // A successful AddRelation takes over the object; only a refused one is still ours to delete.
    if (!relations->AddRelation(p, 0))
        delete p;
}

SoundCtrl::SoundCtrl()
{
    SetFirstValidIDForGUID(FirstEntryID);
    UseIncrementalIDs(0);
}

// The thread has to end before the store is deleted, so the quit message and the wait come first.
SoundCtrl::~SoundCtrl()
{
    SoundCtrl* self = this;
    // Clears the pointer only if it still names this object. After a normal close it is already
    // null, and a controller whose thread did not start was never published; a pointer to another
    // controller stays as it is.
    g_pInstance.compare_exchange_strong(self, nullptr);
    PostThreadMessage(WM_QUIT);
    WaitForThreadEnd();
    delete m_pPlaylistDB;
    m_pPlaylistDB = nullptr;
    GlobalResourceCtrl::DeRegisterResourceCtrl(this);
}

// Does nothing when a controller is already published. The lock is held to the end, loading
// included, so HoldInstance waits until the playlist is read, while GetInstance can already return
// a controller that is still loading. QMutex is not recursive: code reached from the load must not
// call HoldInstance or Start on this thread.
void SoundCtrl::Start()
{
    QMutexLocker locker(&g_StartLock);
    if (g_pInstance.load())
        return;
    auto* controller = new SoundCtrl;
    if (!controller->StartThread()) {
        delete controller;
        LumMessageBox(QStringLiteral("Couldn't start Lumvio Sound Controller! Please report this "
                                     "incident."),
            QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
        return;
    }
    // The thread sets its GUID numbering first, so the load below cannot race it.
    controller->m_evStarted.Wait(StartWaitMs);
    // The thread cannot free the object it runs on: once its loop has ended, the
    // application thread does.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QObject::connect(
            controller->GetQThread(), &QThread::finished, app, [controller] { delete controller; },
            Qt::QueuedConnection);
    }
    g_pInstance = controller;
    controller->SetResourceControllerID(RCID_PLAYLIST);
    GlobalResourceCtrl::RegisterResourceCtrl(controller);
    controller->LoadResources(Preferences::GetCurrentUserRunningPath());
}

SoundCtrl* SoundCtrl::GetInstance()
{
    return g_pInstance.load();
}

// Returns the controller with a reservation the caller must give back with Release, or null when
// none runs. Because the close clears the pointer under the same lock, a caller either gets its
// hold before that moment or gets null.
SoundCtrl* SoundCtrl::HoldInstance()
{
    QMutexLocker locker(&g_StartLock);
    SoundCtrl* controller = g_pInstance.load();
    if (controller)
        controller->ResourceController::Reserve();
    return controller;
}

// Runs on the controller's own thread. The event is set last, since Start waits for it before it
// goes on to load entries.
bool SoundCtrl::InitInstance()
{
    SetThreadResource(this);
    SetFirstValidIDForGUID(FirstEntryID);
    UseIncrementalIDs(0);
    m_bCalculatingDuration = 0;
    m_guidDevice.fill(0);
    InitDirectSound(&m_guidDevice);
    m_evStarted.Set();
    return true;
}

void SoundCtrl::ExitInstance()
{
    // Records still waiting for a measurement are let go of unmeasured.
    QList<Focusable*> waiting;
    {
        ResourceLock lock(this);
        // Swapping empties the shared queue in one step, so the records can be released after the
        // lock is dropped.
        waiting.swap(m_aDurationQueue);
    }
    for (Focusable* record : std::as_const(waiting))
        record->Release(nullptr);
}

long SoundCtrl::InitDirectSound(const std::array<quint8, 16>*)
{
    return 0;
}

void SoundCtrl::OnThreadMessage(unsigned message, WPARAM, LPARAM, std::unique_ptr<MessageRecord>)
{
    if (message == WM_CALC_DURATION)
        OnCalcDuration();
}

int SoundCtrl::LoadRelatedRelations()
{
    DeclarePlaylistEntryKind();
    return 1;
}

// A second call returns early once the list is loaded. The order matters: the older file is dealt
// with before the store is opened, and the list is complete and marked loaded before the panels
// are told to fill themselves from it.
void SoundCtrl::LoadResources(const QString& runningPath)
{
    if (GetLoadStatus(1))
        return;
    SetRunningPath(runningPath);
    RemoveOlderPlaylistFile();
    m_pPlaylistDB = new ABrixDB(Preferences::GetCurrentUserRunningPath(),
        QString::fromLatin1(PlaylistStoreName), PlaylistStoreUnused, 0);
    ReadEntries();
    SetLoaded(1);
    GlobalResourceCtrl::SendRC2PanelMessage(this, PVNM_FILL, PVNK_GENERAL, nullptr);
}

// Deletes the older playlist file unless the last configured version is on the keep list:
// "0.99.9b4" keeps it, while "1.1" or an empty setting goes on to the path checks.
void SoundCtrl::RemoveOlderPlaylistFile()
{
    const QString version
        = Preferences::GetCurrentPreferencesStringValue(Setting::LastReconfiguredVersion);
    if (KeepOlderPlaylist.contains(version))
        return;
    const QString older = GlobalResourceCtrl::GetGlobalLumPath() + QLatin1String(OlderPlaylistFile);
    // The program folder and the user's data folder may be one: then the older file is
    // the store itself, and the playlist stays.
    const QString store = Preferences::GetCurrentUserRunningPath() + u'/'
        + QLatin1String(PlaylistStoreName) + QStringLiteral(".kdb");
    const QFileInfo olderInfo(older);
    if (!olderInfo.exists())
        return;
    const QFileInfo storeInfo(store);
    // Canonical paths resolve links and relative parts, so two spellings of one file compare
    // equal. A missing file has an empty canonical path, which is why both files are tested for
    // existence first.
    if (storeInfo.exists() && olderInfo.canonicalFilePath() == storeInfo.canonicalFilePath())
        return;
    QFile::remove(older);
}

// Reads slot after slot into fresh records until the store reports something other than a read
// error. Entries that share an episode key are all listed, but the map keeps the one read last.
void SoundCtrl::ReadEntries()
{
    DBTaskItem task;
    task.m_bAllFields = 1;
    int highest = -1;
    for (;;) {
        auto* record = new Focusable(-1, nullptr);
        if (!m_pPlaylistDB->readFocusableSlot(record, nullptr, &task)) {
            // DBERR_READ stands for one bad slot: it is deleted from the store and reading
            // continues. Any other code ends the loop, and that is also how the end of the store
            // gets out of it, as there is no other exit.
            const int error = m_pPlaylistDB->GetLastDBErrorMsgCode();
            if (error == ABrixDB::DBERR_READ)
                m_pPlaylistDB->deleteFocusableSlot(record, nullptr, nullptr);
            delete record;
            if (error != ABrixDB::DBERR_READ)
                break;
            continue;
        }
        ResourceLock lock(this);
        if (!RegisterFocusable(record, 0, 0)) {
            delete record;
            continue;
        }
        // The controller's own hold keeps the entry's values in memory while it is listed.
        record->Reserve();
        m_mPlayables.insert(record->GetFieldString(PLAYABLE_EPISODEKEY, 0), record);
        highest = qMax(highest, record->GetFocusableID());
    }
    if (Preferences::GetCurrentPreferencesBoolValue(Setting::AutoCleanPlaylist)) {
        // Empties the playlist, in the store as well, without telling the panels. The lock covers
        // only the look at the first entry and is free again when DeleteFocusable takes it; each
        // deletion shortens the list, so the loop ends.
        for (;;) {
            Focusable* entry = nullptr;
            {
                ResourceLock lock(this);
                QList<Focusable*>& entries = *GetFocusablesPtr();
                if (entries.isEmpty())
                    break;
                entry = entries.first();
            }
            DeleteFocusable(entry, 0);
        }
    } else if (highest > GetLastUsedGUID()) {
        // New entries must not reuse a stored number. With stored ids 12 and 40 and a last used id
        // of 20, the counter moves to 40; it is never moved back.
        UpdateLastUsedGUID(highest);
    }
}

void SoundCtrl::CloseResourceCtrl()
{
    {
        QMutexLocker locker(&g_StartLock);
        SoundCtrl* self = this;
        g_pInstance.compare_exchange_strong(self, nullptr);
    }
    // The registry marks every controller closed before it asks each to close: the
    // closing work runs once all the same.
    if (m_bCloseDone.exchange(1))
        return;
    m_bClosing = 1;
    ResourceController::CloseResourceCtrl();
    QList<Focusable*> held;
    {
        ResourceLock lock(this);
        if (GetLoadStatus(1)) {
            QList<Focusable*>& entries = *GetFocusablesPtr();
            while (!entries.isEmpty()) {
                Focusable* entry = entries.first();
                // This extra hold keeps the entry valid through its deregistration and until the
                // lock is gone.
                entry->Reserve();
                // The loop runs until the list is empty, so an entry whose deregistration fails is
                // removed by hand; otherwise it would stay first forever.
                if (!DeRegisterFocusable(entry, nullptr, 0))
                    entries.removeAll(entry);
                held.append(entry);
            }
            m_mPlayables.clear();
        }
    }
    // Our holds go after the lock: the last one frees the entry.
    for (Focusable* entry : std::as_const(held)) {
        // Two releases for two holds: the one taken in the loop above and the one the controller
        // has had since the entry was listed.
        entry->Release(nullptr);
        entry->Release(nullptr);
    }
    m_aCodecs.clear();
    GlobalResourceCtrl::DeRegisterResourceCtrl(this);
    // Gives up the controller's own reservation last, after the final use of its members.
    Release();
}

// Sets bits, then clears bits, and writes only if the result differs. Status 5 with set 2 and
// clear 4 gives 7, then 3. A bit named in both arguments ends up cleared.
void SoundCtrl::SetStatusInMemory(Focusable* record, int set, int clear)
{
    const int status = record->GetFocusableStatus();
    const int changed = (status | set) & ~clear;
    if (changed != status)
        record->SetValueInt(FIELD_STATUS, changed, 0);
}

void SoundCtrl::SaveEntry(Focusable* record)
{
    // "Play on arrival" is for the panel that gets the entry now, never for the store.
    const int status = record->GetFocusableStatus();
    if (status & PLAYABLE_STATUS_PLAY)
        SetStatusInMemory(record, 0, PLAYABLE_STATUS_PLAY);
    record->SaveFocusable();
    // Tests the status read before the save, because the record itself no longer shows the bit at
    // this point.
    if (status & PLAYABLE_STATUS_PLAY)
        SetStatusInMemory(record, PLAYABLE_STATUS_PLAY, 0);
}

// Saving and notifying are independent: an entry that is not savable is still announced when
// notify is set. A null record is ignored.
void SoundCtrl::UpdateFocusable(Focusable* record, int notify)
{
    if (!record)
        return;
    if (record->IsSavable())
        SaveEntry(record);
    if (notify)
        GlobalResourceCtrl::SendRC2PanelMessage(this, PVNM_ITEM_UPDATED, PVNK_UPDATED, record);
}

// Works in stages: claim the entry under the lock, delete it from the store and tell the panels
// with the lock free, then deregister it and drop the controller's hold. A caller that uses the
// record afterwards needs a hold of its own, as DeleteEntryOf has.
void SoundCtrl::DeleteFocusable(Focusable* record, int notify)
{
    if (!record)
        return;
    {
        ResourceLock lock(this);
        // Taking it off the list claims the deletion: a second call (the panel and the
        // episode's deletion racing) finds it gone.
        if (!GetFocusablesPtr()->contains(record))
            return;
        // A newer entry of the same episode keeps its key.
        const QString key = record->GetFieldString(PLAYABLE_EPISODEKEY, 0);
        // If the map already points to another entry with this key, removing the key would make
        // that entry unreachable for its episode, so the pointer is compared first.
        const auto it = m_mPlayables.constFind(key);
        if (it != m_mPlayables.constEnd() && it.value() == record)
            m_mPlayables.remove(key);
        // The controller's hold keeps the entry alive until the panels have been told.
        GetFocusablesPtr()->removeAll(record);
    }
    record->SetFocusableDeleted(1);
    // The qualified name calls the Focusable version directly and bypasses any override in a
    // derived class.
    record->Focusable::DeleteFocusable();
    if (notify)
        GlobalResourceCtrl::SendRC2PanelMessage(this, PVNM_ITEM_DELETED, PVNK_DELETED, record);
    {
        ResourceLock lock(this);
        // Off the list already: the deregistration finds it by its GUID and lets go.
        DeRegisterFocusable(record, nullptr, 0);
    }
    // Gives back the hold taken when the entry was listed; record may be gone after this.
    record->Release(nullptr);
}

void SoundCtrl::PerformMaintenance(int key)
{
    Focusable* record = nullptr;
    {
        ResourceLock lock(this);
        if (!m_mSeekingByKey.contains(key) || !m_mPlayingByKey.contains(key))
            return;
        record = m_mPlayingByKey.value(key);
    }
    // Nothing ever fills the maps: there is no position to read.
    if (record)
        record->BroadCastUpdate(0, PVNM_ITEM_UPDATED);
}

// Returns the entry without reserving it, or null if the episode has none. The pointer is good
// only while something else holds the entry; HoldEntryOf is the form that takes a hold under the
// same lock.
Focusable* SoundCtrl::GetPlayable(Focusable* episode)
{
    if (!episode)
        return nullptr;
    const QString key = episode->GetAssocGUID();
    ResourceLock lock(this);
    return m_mPlayables.value(key);
}

// Picks what to play. A saved name without the "0:" prefix, on a PodcastItem with status bit
// 0x100, gives the full saved path. "0:show.mp3" gives show.mp3 in the incomplete folder, but only
// if usePartialFile is set. Everything else falls back to the enclosure, including a saved name
// whose status bit is missing.
QString SoundCtrl::PlayTargetOf(Focusable* episode, int usePartialFile)
{
    const QString saved = episode->GetFieldString(PODCAST_SAVEDFILE, 0);
    auto* item = dynamic_cast<PodcastItem*>(episode);
    if (item && !saved.isEmpty() && !saved.startsWith(QLatin1String("0:"))
        && (episode->GetFocusableStatus() & 0x100))
        return item->GetSavedFileFullPath();
    if (saved.startsWith(QLatin1String("0:")) && usePartialFile) {
        return MainResourcesCtrl::GetIncompleteFolder() + u'/' + saved.mid(2);
    }
    return item ? item->GetEnclosureFilePath() : episode->GetFieldString(PODCAST_ENCLOSURE, 0);
}

// Common entry for the three episode calls below. Null, records that are not episodes, and the
// time when no controller runs are silently skipped. The start lock is not held during the work;
// the reservation alone covers it.
void SoundCtrl::ForEpisode(Focusable* episode, void (SoundCtrl::*work)(Focusable*))
{
    if (!episode || episode->GetFocusableRelation() != RELATION_EPISODE)
        return;
    if (SoundCtrl* controller = HoldInstance()) {
        (controller->*work)(episode);
        controller->Release();
    }
}

void SoundCtrl::CheckForPlayableUpdate(Focusable* episode)
{
    ForEpisode(episode, &SoundCtrl::CheckEntryForUpdate);
}

void SoundCtrl::UpdatePlayable(Focusable* episode)
{
    ForEpisode(episode, &SoundCtrl::PointEntryAtFile);
}

void SoundCtrl::DeleteAssociatedPlayable(Focusable* episode)
{
    ForEpisode(episode, &SoundCtrl::DeleteEntryOf);
}

// Looks up and reserves in one locked step, so a deletion on another thread cannot free the entry
// in between. A non-null result must be released by the caller.
Focusable* SoundCtrl::HoldEntryOf(Focusable* episode)
{
    ResourceLock lock(this);
    Focusable* entry = m_mPlayables.value(episode->GetAssocGUID());
    if (entry)
        entry->Reserve();
    return entry;
}

// Copies the episode's current details into its entry, then saves and announces them once at the
// end rather than per field. The title is left as it was.
void SoundCtrl::CheckEntryForUpdate(Focusable* episode)
{
    Focusable* entry = HoldEntryOf(episode);
    if (!entry)
        return;
    // The reference is taken here, so the release below is this call's own.
    if (!episode->IsFullyLoaded(1))
        episode->LoadFocusable(nullptr, 1);
    entry->SetValueStr(PLAYABLE_DESC, episode->GetFieldString(PODCAST_DESC, 0), 1);
    entry->SetValueStr(PLAYABLE_AUTHOR, episode->GetFieldString(PODCAST_AUTHOR, 0), 1);
    entry->SetValueInt(PLAYABLE_DURATION, episode->GetFieldInt(PODCAST_DURATION), 1);
    entry->SetValueLong(PLAYABLE_SIZE, episode->GetFieldLong(PODCAST_FILESIZE), 1);
    entry->SetValueDouble(PLAYABLE_RATING, episode->GetFieldDouble(PODCAST_RATING), 1);
    // Passing 0 means an unfinished download is not used: the entry then points to the enclosure.
    entry->SetValueStr(PLAYABLE_PATH, PlayTargetOf(episode, 0), 1);
    UpdateFocusable(entry, 1);
    episode->Release(nullptr);
    entry->Release(nullptr);
}

// Lighter than CheckEntryForUpdate: it refreshes only the folder and the path and does not load
// the episode. The path changes only when a finished saved file exists; otherwise the old one
// stays. The entry is saved and announced even if neither value changed.
void SoundCtrl::PointEntryAtFile(Focusable* episode)
{
    Focusable* entry = HoldEntryOf(episode);
    if (!entry)
        return;
    if (auto* item = dynamic_cast<PodcastItem*>(episode)) {
        const QString folder = item->GetSavedFilePath();
        if (entry->GetFieldString(PLAYABLE_FOLDER, 0) != folder)
            entry->SetValueStr(PLAYABLE_FOLDER, folder, 1);
        const QString saved = episode->GetFieldString(PODCAST_SAVEDFILE, 0);
        if (!saved.isEmpty() && !saved.startsWith(QLatin1String("0:"))
            && (episode->GetFocusableStatus() & 0x100))
            entry->SetValueStr(PLAYABLE_PATH, item->GetSavedFileFullPath(), 1);
    }
    UpdateFocusable(entry, 1);
    entry->Release(nullptr);
}

void SoundCtrl::DeleteEntryOf(Focusable* episode)
{
    Focusable* entry = HoldEntryOf(episode);
    if (!entry)
        return;
    // DeleteFocusable drops the controller's hold, so the hold from HoldEntryOf is what keeps the
    // pointer valid until the release below.
    DeleteFocusable(entry, 1);
    entry->Release(nullptr);
}

// Starts from an empty array, so a rebuild keeps no codec from an earlier call.
void SoundCtrl::BuildCodecArray()
{
    m_aCodecs.clear();
    CSoundEncoder::BuildCodecArray(&m_aCodecs);
}

// Splits the setting at its colons: "2:5:44100" gives codec 2, format 5 and rate 44100. Blanks
// around the numbers are allowed and parts after the third are ignored.
int SoundCtrl::GetCodecFormat(int& codec, int& format, int& rate)
{
    const QStringList parts
        = Preferences::GetCurrentPreferencesStringValue(CodecFormatSetting).split(u':');
    if (parts.size() < 3)
        return 0;
    bool ok[3] = {};
    const int values[3] = { parts[0].trimmed().toInt(&ok[0]), parts[1].trimmed().toInt(&ok[1]),
        parts[2].trimmed().toInt(&ok[2]) };
    // The three outputs are assigned only after all parts have converted, so on a 0 result, as for
    // "2:5" or "2:x:44100", the caller's values are untouched.
    if (!ok[0] || !ok[1] || !ok[2])
        return 0;
    codec = values[0];
    format = values[1];
    rate = values[2];
    return 1;
}
