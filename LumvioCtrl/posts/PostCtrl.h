#pragma once

#include "LumvioCtrlExport.h"
#include "framework/ResourceController.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class ABrixDB;
class BinItem;
class Focusable;
class PodcastItem;

// The post store of one bin or channel: a controller of its own (type 1, ids from 50
// up) that keeps the posts and episodes of its item in one record file, loads them on
// first use, answers lookups by GUID and keeps the new posts (the highlights).
class LUMVIOCTRL_EXPORT PostCtrl : public ResourceController {
public:
    // The parent's folder becomes the store's folder.
    explicit PostCtrl(ResourceController* parent);
    ~PostCtrl() override;

    Focusable* GenerateFocusable(int relation) override;
    // Change kind 1 only: adds the records (posts of kinds 4 and 11 become episodes) to
    // the store and its file and tells the panels; 0 for another kind or while closing.
    int InsertMsg(_struct_RESCTRLNOTIFMSG* message) override;
    // Loads the store first.
    Focusable* CheckFocusable(const QString& guid, int scan) override;
    // Loads the record file's records; the argument, when given, names the file.
    void LoadResources(const QString& name) override;
    void LateLoadResource(const QString& name) override;
    // Appends every record fully loaded, each with one reservation for the caller.
    void GetFocusables_wFilter(QList<Focusable*>* records, ContentFilter* filter) override;
    // Opens the record file named by SetRunningFile (only with m_bHasDatabase).
    virtual void LoadDB();

    int GetPostCountInHighlights();
    // Appends the highlighted posts, each reserved; with clear they leave the highlights.
    void GetPostsInHighlights(QList<Focusable*>* records, int clear, int unused);
    int GetTotalPostCount();
    // The episode whose saved file (field 21, after the first ":") has that name.
    PodcastItem* IsDownloadedEpisode(const QString& fileName);
    // 1 when the GUID is known; an unknown one is entered with the mark. An empty GUID
    // is never entered.
    int DoesGUIDExist(const QString& guid, int mark);
    // Writes the GUID cache file: 1 appends what is new, 0 rewrites it.
    void UpdateGUIDCache(int append);

    // An episode made from a post of kind 4 or 11 (the post is freed); null for other
    // kinds, which are left alone.
    static PodcastItem* ConvertToPodcastItem(Focusable* post);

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
    ABrixDB* m_pDB = nullptr;
    QHash<QString, Focusable*> m_mPostsByPostGUID;
    QStringList m_aGUIDCache;
    QHash<QString, int> m_mGUIDCacheStates;
    int m_bDownloadedFilesMapped = 0;
    QHash<QString, Focusable*> m_mDownloadedFiles;

private:
    // Registers a record read from the file; false when its GUID is taken.
    bool AdoptLoadedRecord(Focusable* record, int* unread);
    void MapPost(Focusable* record);
    int IsOwnerBin(int id);
    void ReportStoreError();
    QString GeneratePostGUID();
};
