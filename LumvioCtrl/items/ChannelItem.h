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
    // A release writes what changed, but not while the record waits for the save of the
    // refreshes ending together (SetSaveWaits): that save writes it a moment later. A save
    // asked for outright is written at once all the same.
    int Release(int* deleted) override;
    int SaveFocusable() override;
    // Set by the subscriptions controller while the record waits for that save.
    void SetSaveWaits(bool waits) { m_bSaveWaits = waits ? 1 : 0; }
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
    // A channel whose last document left its item identities mostly meets the same items
    // again: its reader reads whole only the items the walk finds new.
    bool ReadsItemsDeferred();
    int GetChannelErrorState() const { return m_iErrorState.load(); }
    void SetChannelErrorState(int set, int clear);
    // Drops the channel's queued or running feed request.
    void CancelSync();
    // Takes the source's settings, texts and dates (a properties sheet's copy and back);
    // whether a refresh is under way and its error marks stay this channel's own.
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
    // Answers that were, byte for byte, the document the last refresh went through, and
    // so were not read again.
    int GetKnownDocumentAnswers() const { return m_iKnownDocumentAnswers.load(); }
    // The raw body of that document for a new feed request, from any thread: length (0
    // for none), digest and decoding. A hint, checked again when the answer comes.
    void GetKnownBody(qint64* length, quint64* digest, quint32* mode) const
    {
        *length = m_iKnownBodyLength.load(std::memory_order_relaxed);
        *digest = m_iKnownBodyDigest.load(std::memory_order_relaxed);
        *mode = m_iKnownBodyMode.load(std::memory_order_relaxed);
    }

    // ---- Feed refresh and new episodes (ChannelItemRefresh.cpp, ChannelItemNewEpisodes.cpp)
    // Runs the channel's new-episode actions on the episodes: downloads, download list,
    // playlist, run-command rules, sound and the remote media link check.
    void ApplyFunctionsForNewEpisodes(QList<Focusable*>* episodes);
    // What tells apart two posts of one GUID: up to 30 letters and digits of the
    // description (else the content) from its eleventh character on, lower-cased.
    static QString GetPostFingerprint(Focusable* post);
    // Whether this thread is reading and storing a document of the channel, whose refresh
    // saves it when it ends: a change to it meanwhile is written with that save.
    static bool IsSavedAtRefreshEnd(const Focusable* channel);
    // Title (else description) without blanks, line breaks and quotes, 40 characters.
    static QString GetCleanedTitle(Focusable* post);
    // The identity of a post read without GUID: its enclosure address, else its link,
    // else its cleaned title.
    static QString GetReadIdentity(Focusable* post);
    // A post's link as its identity uses it: as the feed wrote it, references included,
    // since posts stored before were identified so.
    static QString GetIdentityLink(Focusable* post);

protected:
    // The status text of the request's activity, shown in the downloads list.
    static void SetActivityStatus(ComRequest* request, const QString& text);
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
    struct RefreshState;
    struct KnownDocument;
    static void SetPostGUID(Focusable* post, const QString& guid);
    // Refresh steps, on the main controller's thread.
    void ReadFeedDocument(RefreshState& state);
    void CollectActiveItems(RefreshState& state);
    void CollectItems(RefreshState& state);
    // Whether the store knows the identity; a GUID-less post stored with its whole
    // enclosure text is known by that too.
    bool IsKnownPost(RefreshState& state, const QString& guid, const QString& oldForm);
    void HandleNewPosts(RefreshState& state);
    void PrepareNewPost(RefreshState& state, Focusable* post);
    void StoreNewEpisodes(RefreshState& state);
    void ReleaseUnstored(RefreshState& state);
    void FinishRefresh(RefreshState& state);
    // The answer is the document the last refresh went through to the end, and nothing
    // that refresh rested on changed since: reading it again would find nothing.
    bool IsKnownDocument(RefreshState& state);
    // What a refresh of a document whose items are all known does, without reading it.
    void FinishKnownDocument(RefreshState& state);
    // Keeps the document for the next answer when this refresh went through it to the
    // end, else forgets the one kept.
    void RememberDocument(RefreshState& state, const QString& document);
    // Keeps the known document and publishes its raw body for new requests.
    void SetKnownDocument(const KnownDocument& known);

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
    std::atomic<int> m_bSaveWaits { 0 };

    // The last document a refresh went through to the end (every item known or stored,
    // the description merged and saved), known by its length and digest, with what the
    // outcome rested on: the store's GUID cache generation, the description (which one,
    // and its change count) and the options. Memory only: a start reads every document
    // once. Read and written by the refreshes alone, on the controller's thread.
    struct KnownDocument {
        // 0: none kept.
        qsizetype m_nLength = 0;
        quint64 m_nDigest = 0;
        quint64 m_nStoreGeneration = 0;
        const ChannelDescription* m_pDescription = nullptr;
        quint64 m_nDescriptionChanges = 0;
        quint64 m_nDescriptionsSet = 0;
        int m_nOptions = -1;
        // The body as received, when the worker measured it: length (0 for none),
        // digest and decoding.
        qint64 m_nBodyLength = 0;
        quint64 m_nBodyDigest = 0;
        quint32 m_nBodyMode = 0;
    };
    KnownDocument m_knownDocument;
    std::atomic<qint64> m_iKnownBodyLength { 0 };
    std::atomic<quint64> m_iKnownBodyDigest { 0 };
    std::atomic<quint32> m_iKnownBodyMode { 0 };
    // Raised by every SetChannelDescription, so that a description put in place of
    // another is never taken for it, even at the same address.
    std::atomic<quint64> m_iDescriptionsSet { 0 };
    std::atomic<int> m_iKnownDocumentAnswers { 0 };
};
