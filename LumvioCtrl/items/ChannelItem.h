#pragma once

#include "LumvioCtrlExport.h"
#include "items/BinItem.h"

#include <atomic>
#include <mutex>

class ChannelDescription;
class ComRequest;

// A subscribed feed: a bin with a feed address and optional credentials (field 11), a
// sync cycle (field 12), the last-modified text of the last answer (field 14), an error
// state, the date of the last check and the parsed channel description.
//
// The address and the credentials are read and written under the item lock; the
// password is kept sealed in the record (never in the clear) and plain in memory.
class LUMVIOCTRL_EXPORT ChannelItem : public BinItem {
public:
    ChannelItem(ResourceController* origin, int relation);
    ~ChannelItem() override;

    // Turns a finished feed request into new posts; owns the request from then on.
    virtual void ProcessFeedDownload(ComRequest* request);

    // Asks the dialog launcher about the files of the downloaded episodes, then deletes
    // the record from its store.
    int DeleteFocusable() override;
    int GetFocusableImage() override;
    OleDateTime GetPublicationDateTime() override;
    OleDateTime GetReceiveDateTime() override;
    void SetPublicationDateTime(const OleDateTime& date) override;
    void SetReceiveDateTime(const OleDateTime& date) override;
    int GetTreeItemTypeIcon() override;
    int GetTreeItemIconIndex() override;
    int GetTreeItemSelectedIconIndex() override;
    QString GetTreeItemTypeName() override;
    int IsResourceItem() override;
    // "C%d" of the id.
    QString GetPostCtrlDBName() override;
    OleDateTime GetLastCheckDateTime() override;
    void ReconfigureForUpdate() override;
    // As a source of posts: 1 rejects the post. With checkTrash set the Trash Bin's
    // filters are asked first.
    int CheckPostAgainstFilters(Focusable* post, int checkTrash) override;
    void BuildContextMenu(CLumvioMenu* menu, int last) override;

    void SetChannelFeedAddress(const QString& address);
    QString GetChannelFeedAddress();
    QString GetChannelUserName();
    QString GetChannelPassword();
    void SetChannelAuthentication(const QString& user, const QString& password);
    void SetLastModifiedDate(const QString& text);
    QString GetLastModifiedDate();
    // Minutes; 1 to 14 read and set as 15, 0 no periodic check.
    int GetSyncCycle();
    void SetSyncCycle(int minutes);
    void UpdateLastCheckDate(const OleDateTime& date);
    // Keeps the description and reserves it; the one held before is given back.
    void SetChannelDescription(ChannelDescription* description);
    ChannelDescription* GetChannelDescription() const { return m_pChannelDescription; }
    int GetChannelErrorState() const { return m_iErrorState.load(); }
    void SetChannelErrorState(int set, int clear);
    // Drops the channel's queued or running feed request.
    void CancelSync();
    void SetChannelItem(ChannelItem* source, int asCopy, int copy);

    int IsUpdateUnderWay() const { return m_bUpdateUnderWay.load(); }
    void SetUpdateUnderWay(int underWay) { m_bUpdateUnderWay = underWay; }
    int IsClassifyPending() const { return m_bClassify.load(); }
    void SetClassifyPending(int pending) { m_bClassify = pending; }
    // A cancel of the running update was asked for; the refresh clears it.
    int IsCancelRequested() const { return m_bCancelRequested.load(); }
    void SetCancelRequested(int requested) { m_bCancelRequested = requested; }
    QString GetLastDocument();
    void SetLastDocument(const QString& text);

protected:
    // Field 11 for the cached address and credentials; under the item lock.
    void WriteFeedAddressField();
    // Fills the cache from field 11; under the item lock.
    void ReadFeedAddressField();

    ChannelDescription* m_pChannelDescription = nullptr;
    std::atomic<int> m_bUpdateUnderWay { 0 };
    std::atomic<int> m_bClassify { 0 };
    std::atomic<int> m_bCancelRequested { 0 };
    int m_iSyncCycle = 0;
    QString m_sLastDocument;

private:
    OleDateTime CachedDate(int field, OleDateTime& cache, int& cached);
    void SetCachedDate(int field, const OleDateTime& date, OleDateTime& cache, int& cached);

    // The date caches have a small lock of their own, so that the tree reading dates on
    // the GUI thread never waits for a refresh that holds the item lock.
    std::mutex m_csDates;
    OleDateTime m_dtPublication = OleDateTime::Invalid();
    OleDateTime m_dtReceived = OleDateTime::Invalid();
    OleDateTime m_dtLastCheck = OleDateTime::Invalid();
    int m_bPublicationCached = 0;
    int m_bReceivedCached = 0;
    QString m_sUserName;
    QString m_sPassword;
    QString m_sFeedAddress;
    // The cache holds field 11 (an empty address included).
    bool m_bAddressRead = false;
    // A sealed password this user's key cannot open; written back as it was.
    QString m_sForeignPassword;
    std::atomic<int> m_iErrorState { 0 };
};
