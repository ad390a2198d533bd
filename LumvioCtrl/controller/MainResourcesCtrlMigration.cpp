// Bringing the data of older versions up to date at start, and the download folders.
#include "controller/ControllerConstants.h"
#include "controller/MainResourcesCtrl.h"
#include "controller/TreeStore.h"
#include "database/ABrixDB.h"
#include "database/DBTaskItem.h"
#include "database/RelationIds.h"
#include "framework/FrameworkConstants.h"
#include "framework/GlobalResourceCtrl.h"
#include "framework/Preferences.h"
#include "items/BinItem.h"
#include "items/ChannelItem.h"
#include "items/ItemConstants.h"
#include "items/OPMLItem.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/ProfileStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

// The match is on the whole string, so "0.99.9" does not cover "0.99.9b2"; each beta has to be
// listed by itself.
bool IsOneOf(const QString& version, std::initializer_list<const char16_t*> list)
{
    for (const char16_t* each : list) {
        if (version == QStringView(each))
            return true;
    }
    return false;
}

// Versions whose Downloaded and Rated Episodes bins stay as they were.
bool KeepsEpisodeBins(const QString& version)
{
    return IsOneOf(version,
        { u"0.99.1", u"0.99.8", u"0.99.9", u"0.99.9b2", u"0.99.9b3", u"0.99.9b4", u"0.99.9b5",
            MAINCTRL_VERSION });
}

// Versions whose tree stores are already of the current kind.
bool HasCurrentStores(const QString& version)
{
    // Unlike KeepsEpisodeBins, this list lacks 0.99.1: such a profile keeps its two episode bins
    // but still has its stores converted.
    return IsOneOf(version,
        { u"0.99.8", u"0.99.9", u"0.99.9b2", u"0.99.9b3", u"0.99.9b4", u"0.99.9b5",
            MAINCTRL_VERSION });
}

bool IsEarly(const QString& version)
{
    return IsOneOf(version, { u"0.9", u"0.91", u"0.98" });
}

// Makes one folder level; true when it exists afterwards.
bool MakeFolder(const QString& path)
{
    if (QFileInfo(path).isDir())
        return true;
    // QDir::mkdir makes the last level only, so a path whose parent is missing gives false and the
    // caller falls back or warns.
    return QDir().mkdir(path);
}

void WarnBaseFolder()
{
    LumMessageBox(QStringLiteral("Lumvio unable to create a folder to keep downloaded episodes\non "
                                 "your computer. Make sure that you assign a valid download "
                                 "folder thru Preferences."),
        QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
}

void WarnIncompleteFolder()
{
    LumMessageBox(QStringLiteral("Lumvio unable to create a folder to keep incomplete "
                                 "downloads\non your computer. Make sure that your 'Incomplete "
                                 "Downloads' folder is valid before downloading any episode."),
        QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
}

} // namespace

// Has to run before PreReconfigureLumvio and ReconfigureLumvio, which act on the version and flags
// set here; the latter also overwrites the stored version. No stored version means a first run, a
// differing one an update, an equal one neither.
void MainResourcesCtrl::ReadVersion()
{
    m_sOldVersion = Preferences::GetCurrentPreferencesStringValue(Setting::LastReconfiguredVersion);
    m_bFirstRun = m_sOldVersion.isEmpty() ? 1 : 0;
    // Any difference counts as an update, so a profile last used by a newer version takes this
    // path too.
    m_bFirstUpdateRun = !m_sOldVersion.isEmpty() && m_sOldVersion != QStringView(MAINCTRL_VERSION);
    m_bConversionIncomplete = 0;
    if (!m_bFirstUpdateRun.load())
        return;
    Preferences::SetCurrentPreferencesBoolValue(Setting::WelcomeDone, 0);
    if (!KeepsEpisodeBins(m_sOldVersion)) {
        Preferences::SetCurrentPreferencesBoolValue(Setting::DownloadedEpsBinEnabled, 0);
        Preferences::SetCurrentPreferencesBoolValue(Setting::RatedEpsBinEnabled, 0);
    }
}

// Converts the three older stores when the profile comes from a version with the earlier kind. A
// failure is remembered in m_bConversionIncomplete and reported to the user, and the start goes
// on.
void MainResourcesCtrl::PreReconfigureLumvio()
{
    if (!m_bFirstUpdateRun.load() || HasCurrentStores(m_sOldVersion))
        return;
    bool complete = ConvertOlderStore(QStringLiteral("Bins"), STORE_BINS, TREETYPE_BIN);
    // The call stands left of && so that it runs even when an earlier store failed; the other way
    // round, one failure would skip the remaining stores.
    complete = ConvertOlderStore(QStringLiteral("Channels"), STORE_CHANNELS, -1) && complete;
    complete = ConvertOlderStore(QStringLiteral("DynamicOPMLs"), STORE_OPMLS, -1) && complete;
    if (complete)
        return;
    // Keeps ReconfigureLumvio from recording the current version, so the next ReadVersion finds
    // the old one again and the conversion is repeated.
    m_bConversionIncomplete = 1;
    LumMessageBox(QStringLiteral("Lumvio could not convert all of your subscriptions from the "
                                 "files of its earlier version. Those files were kept, and the "
                                 "conversion will be tried again at the next start."),
        QStringLiteral("Lumvio"), MB_OK | MB_ICONWARNING);
}

// Converts the older store's tree nodes into the current store; the older file goes only
// when every record was read and written. Records already converted by an earlier,
// interrupted conversion are skipped.
int MainResourcesCtrl::ConvertOlderStore(const QString& oldName, int which, int binType)
{
    const QString oldPath = GetRunningPath() + u'/' + oldName + QStringLiteral(".kdb");
    // No older file means nothing is left to convert, which counts as success; stores finished in
    // an earlier attempt end here on a retry.
    if (!QFileInfo::exists(oldPath))
        return 1;
    TreeStore* successor = OpenStore(which);
    QSet<QString> present;
    // Only the GUIDs are wanted from the current store, so each record read is deleted as soon as
    // its GUID is noted.
    successor->ReadAll([] { return new Focusable(-1, nullptr); },
        [&present](Focusable* record) {
            present.insert(record->GetGUID());
            delete record;
        });

    bool complete = true;
    QList<Focusable*> kept;
    {
        // The block ends the older database's life before the file is removed below; Windows does
        // not normally delete a file that is still open.
        ABrixDB older(GetRunningPath(), oldName, 0, 0);
        if (older.openDB(1) != ABrixDB::DBERR_NONE)
            complete = false;
        QSet<QString> seen;
        DBTaskItem task;
        task.m_bAllFields = 1;
        for (;;) {
            auto* record = new Focusable(-1, nullptr);
            if (!older.readFocusableSlot(record, nullptr, &task)) {
                delete record;
                // Running out of entries is the normal end of the loop. Any other error code means
                // records may be unread, so the older file has to stay.
                if (older.GetLastDBErrorMsgCode() != ABrixDB::DBERR_NO_VALID_ENTRY)
                    complete = false;
                break;
            }
            const QString guid = record->GetGUID();
            // Only tree nodes are converted, and of several records with one GUID the first one
            // read wins.
            if (record->GetFocusableRelation() != RELATION_TREENODE || seen.contains(guid)) {
                delete record;
                continue;
            }
            seen.insert(guid);
            kept.append(record);
        }
        older.closeDB();
    }
    for (Focusable* old : std::as_const(kept)) {
        // Makes a retry harmless: if 3 of 5 records were written last time, only the other 2 are
        // converted now, and nothing is doubled.
        if (!present.contains(old->GetGUID())) {
            std::unique_ptr<BinItem> item;
            if (which == STORE_OPMLS)
                item = std::make_unique<OPMLItem>(this, RELATION_TREEITEM);
            else if (which == STORE_CHANNELS)
                item = std::make_unique<ChannelItem>(this, RELATION_TREEITEM);
            else
                item = std::make_unique<BinItem>(this, RELATION_TREEITEM);
            item->SetWithOldResource(old);
            // Bins get their type set explicitly; channels and OPMLs pass -1 and keep the type
            // they already have.
            if (binType > 0)
                item->SetTreeItemType(binType);
            // The item must be tied to the current store's database before SaveFocusable. It is a
            // temporary that goes at the end of this pass and is not added to the tree here.
            item->SetDB(successor->GetDB());
            item->UpdateNeeded();
            item->SetFullyLoaded(1);
            if (!item->SaveFocusable())
                complete = false;
        }
        delete old;
    }
    // If the file cannot be removed the result is 0 although all records were written; the next
    // start then finds them present and only has to repeat the removal.
    if (complete)
        complete = QFile::remove(oldPath);
    return complete ? 1 : 0;
}

// Runs after PreReconfigureLumvio, whose outcome decides whether the version is recorded at the
// end. On a start without a version change it does little more than write the same version again.
void MainResourcesCtrl::ReconfigureLumvio()
{
    const bool firstRun = m_bFirstRun.load() != 0;
    const bool update = m_bFirstUpdateRun.load() != 0;
    const bool early = IsEarly(m_sOldVersion);
    // The three sound settings are reset at a first run and at each version change, which replaces
    // sounds chosen by the user.
    if (firstRun || update) {
        const QString sounds
            = Folders::ProgramFolder() + u'/' + QString::fromUtf16(MAINCTRL_SOUND_FOLDER) + u'/';
        Preferences::SetCurrentPreferencesStringValue(
            Setting::NotifFile, sounds + QString::fromUtf16(MAINCTRL_SOUND_POPUP));
        Preferences::SetCurrentPreferencesStringValue(
            Setting::NotifSoundAtDownload, sounds + QString::fromUtf16(MAINCTRL_SOUND_DOWNLOAD));
        Preferences::SetCurrentPreferencesStringValue(Setting::NotifSoundAtNewEpisode,
            sounds + QString::fromUtf16(MAINCTRL_SOUND_NEW_EPISODE));
    }
    // The base download folder and the folder of partial downloads are made right after,
    // for every start.
    if (update && early) {
        // The lists are copied under the tree lock and worked through after it is released, so
        // ReconfigureForUpdate does not run with the lock held by this method.
        QList<ChannelItem*> channels;
        QList<BinItem*> bins;
        {
            RecursiveLockGuard guard(m_csTreeLock);
            channels = m_aChannels;
            bins = m_aBins;
        }
        for (ChannelItem* channel : std::as_const(channels))
            channel->ReconfigureForUpdate();
        for (BinItem* bin : std::as_const(bins))
            bin->ReconfigureForUpdate();
        ProfileStore::DeleteSection(QLatin1String(ProfileStore::WindowPositionsSection));
    }
    // An unfinished conversion runs again at the next start.
    if (!m_bConversionIncomplete.load())
        Preferences::SetCurrentPreferencesStringValue(
            Setting::LastReconfiguredVersion, QString::fromUtf16(MAINCTRL_VERSION));
}

// Makes sure the base folder and the folder for incomplete downloads exist. A failure only brings
// up a warning, and the two are tried independently, so both warnings can appear in one start.
void MainResourcesCtrl::MakeDownloadFolders()
{
    QString base = Preferences::GetCurrentPreferencesStringValue(Setting::DownloadBase);
    // Only an unset base folder gets a default: first under the documents folder, then, if that
    // cannot be made, under the global Lumvio path. The setting is rewritten with the second path
    // so that it names the folder last tried.
    if (base.isEmpty()) {
        base = GlobalResourceCtrl::GetMyDocumentsFolder() + u'/'
            + QString::fromUtf16(MAINCTRL_DOWNLOAD_FOLDER);
        Preferences::SetCurrentPreferencesStringValue(Setting::DownloadBase, base);
        if (!MakeFolder(base)) {
            base = GlobalResourceCtrl::GetGlobalLumPath() + u'/'
                + QString::fromUtf16(MAINCTRL_DOWNLOAD_FOLDER);
            Preferences::SetCurrentPreferencesStringValue(Setting::DownloadBase, base);
            if (!MakeFolder(base))
                WarnBaseFolder();
        }
    } else if (!MakeFolder(base)) {
        // A folder the user has set is kept in the preferences even when it cannot be made, for
        // instance on a drive that is not connected.
        WarnBaseFolder();
    }
    if (!MakeFolder(GetIncompleteFolder()))
        WarnIncompleteFolder();
}
