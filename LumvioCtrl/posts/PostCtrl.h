#pragma once

#include "LumvioCtrlExport.h"
#include "framework/ResourceController.h"
#include "posts/GUIDCacheIndex.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class ABrixDB;
class BinItem;
class Focusable;
class FocusableLink;
class PodcastItem;

// The post store of one bin or channel: a controller of its own (type 1, ids from 50
// up) that keeps the posts and episodes of its item in one record file, loads them on
// first use, answers lookups by GUID, feed GUID, enclosure and downloaded file name,
// keeps the new posts (the highlights) and the GUID cache of feed items already seen,
// and carries out the change records that insert, update and delete its posts. Its
// static operations act on posts of any store.
//
// Feed refreshes reach a store on the main controller's thread and the user's commands
// on the GUI thread. The store's lock (LockResource) guards the record list and index,
// the maps, the highlights and the GUID cache; it is held for the map work only, never
// while panels, commands or the message pump run.
//
// Sources: PostCtrl.cpp (records, loading, queries, life), PostCtrlGUIDCache.cpp,
// PostCtrlMessages.cpp (change records), PostCtrlOperations.cpp (across stores).
class LUMVIOCTRL_EXPORT PostCtrl : public ResourceController {
public:
    // The parent's folder becomes the store's folder.
    explicit PostCtrl(ResourceController* parent);
    ~PostCtrl() override;

    Focusable* GenerateFocusable(int relation) override;
    // Change kind 4: applies the masks, leaves highlights, saves, reports.
    void UpdateMsg(_struct_RESCTRLNOTIFMSG* message) override;
    // Change kind 2: removes the records from the store, its file and its maps.
    void DeleteMsg(_struct_RESCTRLNOTIFMSG* message) override;
    // Change kind 1 only: adds the records (posts of kinds 4 and 11 become episodes) to
    // the store and its file and tells the panels; 0 for another kind or while closing.
    int InsertMsg(_struct_RESCTRLNOTIFMSG* message) override;
    // For a caller that hands over records it keeps no hold on: what the store does not
    // take (the program closing) is freed as a refused record is, and nulled.
    int InsertOrFree(_struct_RESCTRLNOTIFMSG* message);
    // Gives back the caller's hold on posts it inserted. A post that only this store holds
    // then keeps what the store's lists need, as after a load, and reads the rest again
    // when it is loaded; any other record is released as usual.
    void ReleaseNewPosts(const QList<Focusable*>& posts);
    // Loads the store first; a plain bin's store scans its list.
    Focusable* CheckFocusable(const QString& guid, int scan) override;
    // Loads the record file's records; the argument, when given, names the file.
    void LoadResources(const QString& name) override;
    void LateLoadResource(const QString& name) override;
    // Deletes the store with its posts (copies to the Trash Bin), files and GUID cache.
    void CloseResourceCtrl() override;
    // Appends every record (those the filter accepts) fully loaded, each with one
    // reservation for the caller.
    void GetFocusables_wFilter(QList<Focusable*>* records, ContentFilter* filter) override;
    // Appends the highlighted posts and reserves every record of the array once.
    void GetNewFocusables_wFilter(QList<Focusable*>* records, ContentFilter* filter) override;
    // Also registers the store's maintenance items with the scheduler.
    void SetResourceControllerID(int id) override;
    // Opens the record file named by SetRunningFile (only with m_bHasDatabase).
    virtual void LoadDB();

    // The post with that feed GUID, or null.
    Focusable* PostExist(const QString& postGUID);
    // 1 when a parsed post is in the store already.
    int CheckForDuplicate(Focusable* post);
    // The record with all its fields read, or null.
    Focusable* LoadPost(const QString& guid);
    // One reservation for the caller on every record of the array not deleted.
    void LoadPosts(QList<Focusable*>* records);
    int GetTotalPostCount();
    int GetIndexerID();

    // GUID cache: the file is read once; an unknown GUID is entered with the mark and
    // gives 0, a known one gives 1. An empty GUID is never entered.
    void LoadGUIDCache();
    int DoesGUIDExist(const QString& guid, int mark);
    // 1 appends the entries new since the last write, 0 rewrites the file.
    void UpdateGUIDCache(int append);
    // 1 when the cache knows the GUID; nothing is entered.
    int HasGUID(const QString& guid);
    // Drops entries that DoesGUIDExist entered for posts the store then did not take, so
    // that they are new again next time; entries already written are kept.
    void ForgetGUIDs(const QStringList& guids);
    // Changes whenever an entry may have left the cache; never the same in two stores.
    quint64 GetGUIDCacheGeneration() const { return m_mGUIDCacheStates.Generation(); }
    QString GetGUIDCachePath();

    // Gives a post of this store the media link found for it as its enclosure, and
    // enters the address in the map by enclosure address, both under the store's lock.
    void SetFoundEnclosure(Focusable* record, const QString& address);

    // One record of this store: deletes it (1), or hands it to UpdateFocusables (1).
    int DeletePost(const QString& guid);
    int UpdatePost(const QString& guid, int set, int clear);
    // Passes deleted records on to the other controllers holding them; frees the array.
    void ContinueDeletingPost(QList<Focusable*>* records);

    // The episode whose saved file (field 21, after the first ":") has that name.
    PodcastItem* IsDownloadedEpisode(const QString& fileName);
    void RegisterDownloadingFileName(const QString& fileName, Focusable* episode);
    void DeRegisteredDownloadedFile(Focusable* episode);

    int GetPostCountInHighlights();
    // Appends the highlighted posts still new, each reserved; with clear 1 they leave the
    // highlights and lose the new bit. -1 only takes them: the commands that act on the
    // new posts of every channel leave them new.
    void GetPostsInHighlights(QList<Focusable*>* records, int clear, int unused);
    // Takes the given posts (every post without an array) out of the highlights.
    void ClearNewItems(QList<Focusable*>* records);

    // Status bits set and cleared through every store holding the records.
    static void UpdateFocusables(
        Focusable* record, QList<Focusable*>* records, int setMask, int clearMask);
    // Deletes through the records' own stores; with toTrash (and the Trash Bin on)
    // copies go to the Trash Bin.
    static void DeleteFocusables(
        Focusable* record, QList<Focusable*>* records, int toTrash, int unmarked);
    static void DeletePostLinks(Focusable* record, QList<Focusable*>* records);
    static void MoveFocusables(BinItem* target, Focusable* record, QList<Focusable*>* records);
    static void CopyFocusables(
        BinItem* target, Focusable* record, QList<Focusable*>* records, QList<Focusable*>* copies);
    // An episode made from a post of kind 4 or 11 (the post is freed); null for other
    // kinds, which are left alone.
    static PodcastItem* ConvertToPodcastItem(Focusable* post);
    // The same episode as a new record: the post stays its holders', with its texts
    // unless takeTexts moves them over (for a post deleted next).
    static PodcastItem* EpisodeFromPost(Focusable* post, bool takeTexts = false);

    QList<Focusable*> m_aHighlights;
    QHash<QString, Focusable*> m_mHighlightGUIDs;
    // The owning bin or channel; not owned.
    BinItem* m_pOwnerItem = nullptr;
    int m_iIndexerID = -1;
    int m_iGUIDCacheCapacity = 100;
    // 0: the store lives in memory only.
    int m_bHasDatabase = 1;
    // 1 (plain bins): records join the list only, and GUID lookups scan it.
    int m_bListOnly = 0;
    int m_bSearchable = 1;
    int m_bGUIDCacheLoaded = 0;
    int m_bBulkChannel = 0;
    ABrixDB* m_pDB = nullptr;
    // Over the GUID cache's index below (a post's key is nearly always one of its entries).
    GUIDCachePosts m_mPostsByPostGUID { &m_mGUIDCacheStates };
    QHash<QString, Focusable*> m_mPostsByEnclosureKey;
    QStringList m_aGUIDCache;
    // Entry text to state, over m_aGUIDCache.
    GUIDCacheIndex m_mGUIDCacheStates { &m_aGUIDCache };
    int m_bDownloadedFilesMapped = 0;
    QHash<QString, Focusable*> m_mDownloadedFiles;

    // Seconds between the calendar maintenance runs.
    static int m_iCalendarReleaseTimeout;

private:
    using StoreLock = ResourceLock;
    struct OwnerCounting;

    // What the owner is, for the reports and counters of the change records.
    OwnerCounting CountingOfOwner();
    // Loads the store and opens its record file for a change record.
    void OpenForChange();
    // A change record of that kind while the registry stands: the store is made ready.
    bool AcceptsChange(_struct_RESCTRLNOTIFMSG* message, int kind);
    // Finished downloads of records to be deleted: deleted, kept, or the user is asked,
    // as setting 294 says.
    void AskAboutDownloadedFiles(const QList<Focusable*>& records);
    // For a plain bin, under the store's lock: a record whose GUID the bin holds takes
    // a new one, a link to a record it holds is refused (false). listed is filled on
    // first use and follows the records taken.
    bool KeepsGUIDUnique(Focusable* record, std::optional<QSet<QString>>& listed);
    // The record is in the store's list.
    bool HoldsRecord(Focusable* record);
    // The store's object for a record a change record carries: the record itself when
    // the store holds it, else the store's record (a link) of that GUID, else the record.
    Focusable* HeldObjectFor(Focusable* record);
    // Points every link to the moved record at its copy.
    static void RepointLinks(Focusable* source, Focusable* copy);
    // Writes the link record itself (its target) into the store's file.
    void SaveLink(FocusableLink* link);
    static bool IsDeletionRunningElsewhere(const QString& key, int call);

    // Registers a record read from the file; false (record deleted) when its GUID is
    // taken. own: a record of the store's own kinds (not a link to another store's).
    bool AdoptLoadedRecord(Focusable* record, bool own, int* unread);
    // Enters the record under its feed GUID and enclosure key; answers the feed GUID.
    QString MapPost(Focusable* record);
    void MapPost(Focusable* record, const QString& key);
    // The same, by a caller that holds the store's lock (the load, once for all records; an
    // insert, with the registration).
    void MapPostHeld(Focusable* record, const QString& key);
    void UnmapPost(Focusable* record);
    // Takes the record out of the highlights; true when it was there.
    bool RemoveHighlight(Focusable* record);
    void ForgetDownloadedFile(Focusable* record);
    // Deregisters under the store's lock.
    int DeRegisterLocked(Focusable* record, int* released);
    // A copy of the record list, taken under the lock.
    QList<Focusable*> SnapshotRecords();
    void EnsureLoaded();
    // The owning item is the bin with that id.
    bool IsOwnerBin(int id);
    int OwnerTreeType();
    void ReportStoreError();
    QString GeneratePostGUID();
    void OpenDatabase();
    // A loaded record's key enters the GUID cache as DoesGUIDExist with mark 2 does, in one
    // lookup; answers the cache's own copy of the text, which the record then shares.
    // Only the load calls it, holding the store's lock across all its records.
    QString EnterOwnGUID(const QString& key);
    // A known entry asked for again: seen, unless it still waits for its first write.
    void MarkSeen(qsizetype at);

    // Keys of records whose deletion runs now, with the call that runs it.
    static QHash<QString, int> m_mDeletedPostsGUIDs;
    static QMutex m_csDeletedPosts;
    // Entries of the GUID cache entered as new since the last write.
    QStringList m_aGUIDCachePending;
    // While the GUID cache file holds exactly what a rewrite would write (its capacity and
    // the entries in order): the capacity it was read or written with and its size. A
    // rewrite then leaves it alone. -1 when it may differ.
    int m_iGUIDCacheFileCapacity = -1;
    qint64 m_iGUIDCacheFileSize = -1;
    // Entries in state 3 (read from the file, not seen again): a rewrite that drops none
    // of them and finds the file as it left it need not look at the entries.
    qint64 m_iGUIDCacheFromFile = 0;
    // The number of entries a load expects (its record count), so that the cache is sized
    // once when it reads its file.
    qsizetype m_iGUIDCacheExpected = 0;
    // Set by a load, whose rewrite follows its reading of the GUID cache: the file's bytes
    // are then kept for the rewrite (when they are what a rewrite writes) and given up by
    // it, with the number of entries and the generation of the cache they match.
    bool m_bKeepGUIDCacheFile = false;
    QByteArray m_aGUIDCacheFile;
    qsizetype m_iGUIDCacheFileEntries = -1;
    quint64 m_iGUIDCacheFileGeneration = 0;
    // The capacity the read derived from a file holding exactly what a rewrite writes,
    // when only the entries' count raised it over the header's: every load of the same
    // entries derives it again, so the load leaves that file alone. -1 otherwise.
    int m_iGUIDCacheReadCapacity = -1;
    // The file's header is below the capacity (a load left it so): the next write of the
    // cache rewrites the file rather than append to it.
    bool m_bGUIDCacheHeaderBehind = false;
};
