#pragma once

#include "LumvioCtrlExport.h"
#include "framework/ResourceController.h"
#include "platform/ControllerThread.h"
#include "platform/Locks.h"
#include "platform/OleDateTime.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

class ABrixDB;
class BinItem;
class ChannelItem;
class ComRequest;
class Focusable;
class OPMLItem;
class OPMLOutline;
class PodcastItem;
class TreeItem;
class TreeStore;

// The subscriptions controller, id 7: a thread of its own that owns the subscription
// tree (bins, channels, dynamic OPML lists and their descriptions), loads it from its
// four stores at start, keeps it as items come and go, runs the channels' sync timers
// and hands new downloads to the download controller.
//
// The tree's lists, indexes and the counters of new and unread posts are read from any
// thread. The lists and indexes are guarded by one recursive tree lock, never held while
// a panel or a command is called; the timer maps change only on the controller thread.
class LUMVIOCTRL_EXPORT MainResourcesCtrl : public ControllerThread, public ResourceController {
public:
    using Clock = std::function<OleDateTime()>;
    using SyncObserver = std::function<void(ChannelItem*)>;
    // Reads a tree store from elsewhere: hands each record, made by make (or a plain
    // record of the stored kind), filled and given the store's database, to take. True
    // when it served the store; false leaves it to the store's file.
    using StoreSource = std::function<bool(const QString& store, ABrixDB* database,
        const std::function<Focusable*()>& make, const std::function<void(Focusable*)>& take)>;

    ~MainResourcesCtrl() override;

    // Starts the controller thread once; a failure is shown to the user.
    static void Start();
    // The one controller; null while it does not run.
    static MainResourcesCtrl* GetInstance();

    // ---- Lookups of the tree (null or 0 while the controller does not run) ----
    // The tree item of that id, of any tree type.
    static BinItem* GetBin_wID(int id);
    // 1 for the ids of the built-in bins (below 9).
    static int IsBuildInBin(int id);
    static int IsDynamicOPML(TreeItem* item);
    // The channel of that feed address, letter case aside; "www." also finds "http://www.".
    static ChannelItem* DoesPodcastExist(const QString& address);
    // The first channel whose caption is exactly the title.
    static ChannelItem* GetPodcastFromTitle(const QString& title);
    static int DoesDynamicOPMLExist(const QString& address);
    // The channels in list order; with reserve each is reserved once for the caller.
    static QList<ChannelItem*> GetChannelList(int reserve);
    // The user bins and folders in list order; with reserve each is reserved once.
    static QList<BinItem*> GetBinList(int reserve);
    static QList<OPMLItem*> GetDynamicOPMLList(int reserve);

    // ---- Run flags ----
    // No version was recorded before this start.
    static int IsThisFirstRun();
    // The recorded version differs from this one.
    static int IsThisFirstUpdateRun();

    // ---- Counters of new and unread posts, by kind: 0 other posts, 1 audio, 2 video ----
    // Adds new - old to the new-item counter of the kind; a change tells the panels.
    static void UpdateNewCount(int newCount, int oldCount, int kind, int treeType);
    // Adds new - old to the unread counter of the kind (a negative counter counts from 0
    // first) and stores it in its setting; a change tells the panels.
    static void UpdateUnreadCount(int newCount, int oldCount, int kind);
    // The counter as it stands; 0 while the controller does not run.
    static int GetNewCount(int kind);
    static int GetUnreadCount(int kind);

    // ---- Rules for new and downloaded episodes ----
    // Rebuild the rule tables from their settings; a check never sees a half-built table.
    void LoadCustomizedCommandsForNewEpisodes();
    void LoadCustomizedCommandsForDownloadedEpisodes();
    // Starts the new-episode command for the enclosure address, if any applies.
    static void CheckForRunCommandForNewEpisode(const QString& address);
    // Starts the downloaded-episode command for the episode's file, if any applies.
    static void CheckForRunCommandForDownloadedEpisode(PodcastItem* episode);
    // Copies the downloaded file into the copy folder that applies, never over a file.
    static void CheckForExportDirForDownloadedEpisode(const QString& filePath);
    // Nonzero when the episode of that file or address goes into the playlist.
    static int CheckForAddToPlayListForDownloadedEpisode(const QString& pathOrAddress);
    static void PlayNotifSoundForNewEpisode();
    static void PlayNotifSoundForDownloadedEpisode();

    // ---- Latest new posts: 0 audio, 1 video, 2 other ----
    // Merges newly stored posts into the lists; tells the panels when one went in.
    static void UpdateLatestPosts(int ignored, const QList<Focusable*>& posts);
    // Appends the list's records to records, each reserved once for the caller, who
    // releases it; with purge, read or deleted entries leave the list.
    void GetLatestPosts(int list, QList<Focusable*>* records, int purge);

    // ---- Built-in bins, download options, statistic codes ----
    // Fill the Downloaded Episodes (5) and Rated Episodes (6) bins with links.
    void LoadDownloadedEpsBin();
    void LoadRatedEpsBin();
    // Sets (flag 1) or clears (flag 0) the option bits in every bin and channel.
    void UpdateDownloadSettingsOfBins(int bits, int flag);
    // 1-3 new, 6-8 unread counters (a negative one is reset to 0), 0/4/5 0, else -1.
    int GetIntStatistic(int code) override;

    // ---- Tests ----
    // The current time, a factor on every timer interval, and a function that sees each
    // feed update started (on the thread that starts it).
    static void SetClock(Clock clock);
    static void SetTimerScale(double scale);
    static void SetSyncObserver(SyncObserver observer);
    // For measuring the loaders against another reader of the same records.
    static void SetStoreSource(StoreSource source);
    // The interval of a channel's sync timer in ms; 0 when it has none.
    quint64 GetSyncTimerInterval(TreeItem* item);
    // Timer ids: a channel's sync timer, and the one-shot start-up sync; 0 when none.
    unsigned GetSyncTimerID(TreeItem* item);
    unsigned GetStartUpSyncTimerID();
    // Every timer the controller holds: id to interval in ms.
    QHash<unsigned, quint64> GetTimers();

    // ---- ResourceController ----
    int RegisterFocusable(Focusable* record, int flag, int replace) override;
    int DeRegisterFocusable(Focusable* record, int* released, int force) override;
    void UpdateFocusable(Focusable* record, int notify) override;
    void DeleteFocusable(Focusable* record, int notify) override;
    // Asks for a feed update of the record (a channel, or everything under a bin), of
    // each tree record of the list, or with neither of every channel and dynamic OPML list.
    void RefreshFocusables(Focusable* record, QList<Focusable*>* records) override;
    Focusable* GetFocusable_wID(int id) override;
    // A snapshot of the tree's records, each reserved, taken under the tree lock.
    void GetFocusables_wFilter(QList<Focusable*>* records, ContentFilter* filter) override;
    // A post store's change report: the unread count of its bin or channel, and the
    // panels.
    void OnUpdateResourceCtrl(_struct_RESCTRLNOTIFMSG* message) override;
    // Start-up loading, on the controller thread.
    void LoadResources(const QString& runningPath) override;
    // Runs on the controller thread whoever calls it, and is waited for.
    void CloseResourceCtrl() override;

    // ---- Tree store ----
    void LoadTreeItems(int treeType);
    void LoadMainTree();
    void LoadDynamicOPMLs();
    void LoadDescriptions();

    // ---- Tree changes ----
    int AddBin(BinItem* bin, int notify);
    int AddTreeItem(TreeItem* item);
    int AddDynamicOPML(OPMLItem* item);
    void DeleteTreeItem(TreeItem* item);
    void GetAllBinsUnder(BinItem* bin, QList<TreeItem*>* items, int recursive);

    // ---- Timers and feed updates ----
    // Raises intervals below 5000 ms to 5000; 0 once the registry is no longer valid.
    unsigned AddTimer(quint64 milliseconds);
    int RemoveTimer(unsigned id);
    // Rebuilds every channel's and dynamic OPML list's sync timer; with syncNow every one
    // is updated at once too. From another thread the work is handed to the controller's.
    void ResetSynchTimers(int syncNow);

    // ---- Migration ----
    void PreReconfigureLumvio();
    void ReconfigureLumvio();

    // Registers the record kinds of this library.
    void LoadMailRelations();

    // ---- The maker's answers, handed over by a finished request ----
    // The message list and the message files go to the messenger (LumvioMessanger.h:
    // LumvioMessanger::GetInstance()->ProcessMessanges / ProcessDownloadedComponent);
    // a post listing comes here. On the controller thread; the caller releases the
    // request.
    // Turns the listing into unread episodes and offers them to the bin picker.
    void SaveRetrievedPostListing(const QString& listing);

    // ---- OPML export ----
    // A new outline (the caller's) of a folder with its whole subtree, or of a channel;
    // null for anything else.
    OPMLOutline* ConvertRTI2OPMLOutline(TreeItem* item);
    // Writes the folders and channels at the root of the tree but the built-in bins to
    // the path as it stands; nothing when there are none. 1 when a file was written.
    int ExportTreeToOPML(const QString& path);

    // ---- Download folders (MainResourcesCtrlFolders.cpp) ----
    // A bin's folder text is a name under the base download folder or the full path of a
    // folder of its own. With registerOnly the bin's record is only registered (empty
    // when it holds no folder); without, a free name is made from the caption when it
    // holds none, stored in the record and registered.
    QString RegisterDownloadDir(BinItem* bin, int registerOnly);
    // The folder text registered for the bin; RegisterDownloadDir(bin, 0) when none is.
    QString GetDownloadDir(BinItem* bin);
    // The bin that owns the folder text, or the folder named by its last part; null when
    // no existing bin does.
    BinItem* GetBinItemFromDownloadDir(const QString& folder);
    // A deleted bin gives its folder name back to the folder index.
    void UnregisterDownloadDir(BinItem* bin);
    // The full path of the bin's download folder (GetDownloadDir resolved); empty when
    // it has none.
    QString GetBinDownloadFolder(BinItem* bin);
    // A folder text as a full path: a name lies in the base download folder; empty for a
    // name that is not one safe file name or while there is no base folder.
    static QString ResolveDownloadDir(const QString& folderText);
    // Setting 254, without a trailing "/".
    static QString GetDownloadBase();
    // The folder of partial downloads: the one the download controller writes into.
    static QString GetIncompleteFolder();
    // 1 when the path lies inside the base download folder, the folder of partial
    // downloads or a registered own folder of a bin.
    static int IsInsideDownloadFolders(const QString& path);

    // ---- Episode downloads in flight (MainResourcesCtrlDownloads.cpp) ----
    // Enters the request's address for the episode; false when it is in flight already.
    bool AddDownloadInFlight(const QString& address, Focusable* episode);
    // Takes the address out; when it is not there, the first entry of the episode.
    void RemoveDownloadInFlight(const QString& address, Focusable* episode);
    int IsDownloadInFlight(const QString& address);

    // ---- Feed requests and their completion ----
    // (MainResourcesCtrlSync.cpp, MainResourcesCtrlCompletion.cpp)
    // Hands one feed request for the channel or dynamic OPML list to the download
    // controller; 0 while one is in flight, while closing, or for another tree type.
    int SyncFeed(ChannelItem* channel);
    // SyncFeed for every channel and dynamic OPML list under the bin, at any depth; 1.
    int SyncUnderFolder(BinItem* bin);
    // Feed requests of the record handed over and not yet completed.
    int GetPendingFeedRequests(Focusable* record);
    // A refresh ending on this controller's thread leaves the save of its channel's record
    // (and with description that of its description) to one save of the channels whose
    // refreshes end meanwhile: the completions queued before it run first, so that many
    // feeds finishing together cost one store operation per store. False when the caller
    // must save at once (another thread, or the controller closed).
    bool SaveAfterRefresh(ChannelItem* channel, bool description);
    // Whether any record's feed request is handed over and not yet completed.
    bool HasPendingFeedRequests();
    // The host of the Bloglines synchronisation service: profile value "BloglinesHost" of
    // the application section, host and optional port.
    static QString GetBloglinesHost();

    // ---- Episode download requests (MainResourcesCtrlEpisodeRequests.cpp) ----
    // Hands a download of the episode's enclosure to the download engine, or resumes the
    // one it has; asks first where the episode was downloaded before. Without
    // allowStandalone an episode of no subscription goes to the bin picker instead. 1
    // when a download was started or resumed.
    int DownloadEpisode(PodcastItem* episode, int allowStandalone, const QString& playlistName);
    // Puts the episode on the download list: a paused download activity, kept across
    // restarts, that the engine starts later. 1 when listed (or found with a partial file).
    int AddIntoDownloadList(Focusable* record, int allowStandalone);

    // ---- Subscription commands (MainResourcesCtrlCommands*.cpp) ----
    // Carries out the subscription commands (29101-29179) on the dispatching thread: 1
    // when taken, 0 for codes it leaves to others.
    int InterpretGUICommand(PANELVIEWMESSAGE* message, int* handled) override;
    // The tree item of that id, reserved once for the caller; null when there is none.
    TreeItem* ReserveTreeItem(int id);

private:
    // ---- Bin switches, download folders, sweeping and episode tools
    // (MainResourcesCtrlBinCommands.cpp, MainResourcesCtrlToolCommands.cpp) ----
    // Makes the optional built-in bin (2, 5 or 6) and fills it; nothing while it exists.
    void OnBuiltInBinOnCommand(int id);
    // Deletes the built-in bin when it exists and switches its setting off.
    void OnBuiltInBinOffCommand(int id, int setting);
    void OnIPodSupportCommand();
    // Enters the in-memory "My iPod" bin in the tree; null when it stands there already.
    BinItem* EnterIPodBin();
    void OnMoveBaseFolderCommand(PANELVIEWMESSAGE* message);
    void OnMoveBinFolderCommand(PANELVIEWMESSAGE* message);
    void OnMoveIncompleteFolderCommand(PANELVIEWMESSAGE* message);
    void OnRunSweeperCommand(PANELVIEWMESSAGE* message);
    void OnRunSweeperUnderCommand(PANELVIEWMESSAGE* message);
    // Opens the sweeper on the reserved items, then lets them go.
    void OpenSweeper(const QList<TreeItem*>& items, const QString& caption);
    void OnSweepBinCommand(PANELVIEWMESSAGE* message);
    void OnKeepNewestCommand(PANELVIEWMESSAGE* message);
    // The episode or outline of the command, else the posts among its chosen records, to
    // the trash.
    void DeleteOwnRecords(PANELVIEWMESSAGE* message);
    void OnExportDownloadedCommand(PANELVIEWMESSAGE* message);
    void OnTorrentDownloadCommand(PANELVIEWMESSAGE* message);
    // Edits the episode's tags on a copy; withTrack also writes them into the iPod track.
    void OnEditEpisodeCommand(PANELVIEWMESSAGE* message, int withTrack);
    void OnApplyTagRulesCommand(PANELVIEWMESSAGE* message);
    // The tree nodes of the command (record, then selection), each still in the tree and
    // reserved once, without repeats.
    QList<TreeItem*> ReserveCommandNodes(PANELVIEWMESSAGE* message);
    // Those of the items still in the tree, each reserved once, without repeats.
    QList<TreeItem*> ReserveTreeItems(const QList<TreeItem*>& records);
    // The posts of a tree node, fully loaded and reserved once each; none without a store.
    static QList<Focusable*> ReservePostsOf(TreeItem* node);
    static void ReleaseRecords(const QList<Focusable*>& records);

    void OnUpdateCommand(PANELVIEWMESSAGE* message);
    void OnUpdateChosenCommand(PANELVIEWMESSAGE* message);
    void OnUpdatePodcastsCommand();
    void OnStopUpdatesCommand(PANELVIEWMESSAGE* message);
    void OnMoveTreeItemCommand(PANELVIEWMESSAGE* message);
    void OnDeleteTreeItemsCommand(PANELVIEWMESSAGE* message);
    // Deletes the item, or switches a built-in bin that can be switched off.
    void DeleteOrSwitchOff(TreeItem* item);
    void OnSubscribeOutlineCommand(PANELVIEWMESSAGE* message);
    void OnOpenHomepageCommand(PANELVIEWMESSAGE* message);

    // Episode commands (MainResourcesCtrlEpisodeCommands.cpp).
    // The tree nodes the command names (its record, then its selection), each the tree's
    // own item reserved once for the caller.
    QList<TreeItem*> ReserveTreeNodes(PANELVIEWMESSAGE* message);
    // The tree item of that id when it is a bin or channel, reserved; else null.
    BinItem* ReserveBin(int id);
    // The records go to the bin picker, which sends the follow-up with the chosen bin.
    void ChooseBinFor(QList<Focusable*> records, int followUp);
    void OnMarkCommand(PANELVIEWMESSAGE* message, int has, int set, int clear);
    void OnToggleReadCommand(PANELVIEWMESSAGE* message);
    void OnMarkNodesCommand(PANELVIEWMESSAGE* message, int has, int set, int clear);
    void OnNewPostsOfChannelsCommand(PANELVIEWMESSAGE* message, int download);
    // Downloads, or with list puts on the download list, what the command names.
    void OnDownloadCommand(PANELVIEWMESSAGE* message, int list, int newOnly);
    void OnRemoveFromDownloadListCommand(PANELVIEWMESSAGE* message);
    // Moves or copies into the bin of the parameter's id; the copies of 29142 and 29143
    // are then downloaded or listed.
    void OnIntoBinCommand(PANELVIEWMESSAGE* message, int code);
    void OnInsertIntoCommand(PANELVIEWMESSAGE* message);
    void OnDeleteRecordsCommand(PANELVIEWMESSAGE* message);
    void OnDeleteReadCommand(PANELVIEWMESSAGE* message);
    void OnCleanTrashCommand();
    void OnDeleteDownloadedFileCommand(PANELVIEWMESSAGE* message);
    void OnOpenPostPageCommand(PANELVIEWMESSAGE* message);
    // Hands the stored posts of the selection to the web page link checker.
    void OnCheckRemoteMediaCommand(PANELVIEWMESSAGE* message);

    // ---- Rating and link commands, OPML export, a bin's folder ----
    // (MainResourcesCtrlRatingCommands.cpp, MainResourcesCtrlLinkCommands.cpp)
    void OnRateCommand(PANELVIEWMESSAGE* message);
    // Files the episode in the Rated Episodes bin unless it is there already.
    void FileInRatedEpisodes(Focusable* episode);
    // The channel whose post store holds the episode, reserved once; null when the tree
    // holds no such channel.
    ChannelItem* ReserveChannelOf(Focusable* record);
    void OnFollowLinkCommand(PANELVIEWMESSAGE* message);
    // The episodes of a service link, offered to the bin picker.
    void OfferLinkedEpisodes(const QString& link, bool download);
    // The feeds of a service link: subscribed, offered, or found known already.
    void OfferLinkedPodcasts(const QString& link);
    void SubscribeToFeedLink(const QString& link);
    void OnPostsByIdCommand(PANELVIEWMESSAGE* message);
    void OnExportOPMLCommand();
    void OnOpenDownloadFolderCommand(PANELVIEWMESSAGE* message);
    // Hands a request for a page of the maker's service to the download engine; its
    // answer comes back to the thread when one is given.
    static void QueueServiceRequest(const QString& address, ControllerThread* notifyThread);
    // An http or https address with a host.
    static bool IsWebLink(const QString& text);

private:
    // A finished request of this controller comes back here.
    void OnNetworkActivityFinished(ComRequest* request);
    void OnFeedRequestFinished(ComRequest* request);
    void OnFetchFinished(ComRequest* request);
    // A finished episode download with its episode (MainResourcesCtrlDownloads.cpp).
    void OnEpisodeDownloadFinished(ComRequest* request);
    // Takes one request of the record off its pending count; the count before, 0 when
    // it had none.
    int TakePendingFeedRequest(Focusable* record);
    // Writes the records of the channels waiting for their save after a refresh, the
    // descriptions first, one store operation per store.
    void SaveWaitingChannels();
    // A channel being deleted waits no more (a save under way ends first).
    void DropWaitingChannel(ChannelItem* channel);
    void SyncChildrenOf(BinItem* bin, int depth);
    void SyncTreeRecord(Focusable* record);
    static SyncObserver GetSyncObserver();

    // Channel -> feed requests in flight. SyncFeed runs on the controller thread and on
    // the thread of a command; the completions on the controller thread.
    QHash<Focusable*, int> m_mPendingFeedRequests;
    QMutex m_csPendingFeedRequests;

    // Posted by the controller to itself: the waiting channels are saved.
    static constexpr unsigned WM_SAVE_WAITING_CHANNELS = WM_APP + 212;
    // Channels whose refresh ended and whose record waits for its save, each reserved
    // once, with whether its description waits too; in the order they ended. The lock is
    // held through the save, so a deletion never meets a record half written.
    struct WaitingSave {
        ChannelItem* m_pChannel = nullptr;
        bool m_bDescription = false;
    };
    QList<WaitingSave> m_aWaitingSaves;
    QMutex m_csWaitingSaves;

    // Address -> episode of the downloads handed to the download controller; written by
    // the command's thread and by the completions on the controller thread.
    QHash<QString, Focusable*> m_mDownloadsInFlight;
    QMutex m_csDownloadsInFlight;

    // Folder text -> bin id, and bin id -> folder text; read from the GUI thread too.
    QHash<QString, int> m_mDownloadDirIndex;
    QHash<int, QString> m_mBinDownloadDir;
    mutable QMutex m_csDownloadDirs;

protected:
    bool InitInstance() override;
    void OnThreadMessage(unsigned message, WPARAM wParam, LPARAM lParam,
        std::unique_ptr<MessageRecord> record) override;
    void ExitInstance() override;

private:
    // The four stores, by position.
    enum Store : int { STORE_BINS = 0, STORE_CHANNELINFO = 1, STORE_CHANNELS = 2, STORE_OPMLS = 3 };

    MainResourcesCtrl();

    // A copy of one of the tree's lists, each item reserved once when asked.
    template <typename T>
    static QList<T*> CopyTreeList(QList<T*> MainResourcesCtrl::*list, int reserve);

    void OnTimer(unsigned id);
    void OnNewDownload(ComRequest* request);
    void CloseOnThread();
    static OleDateTime Now();

    // Sync timers, on the controller thread: removes the item's timer and arms one for a
    // cycle above 0, remembering the cycle.
    void SetSyncTimer(ChannelItem* channel, int cycle);
    void DropSyncTimer(ChannelItem* channel);
    // From any thread: the item's timer follows its cycle when it changed (or always).
    void RetimeSyncTimer(ChannelItem* channel, int always);
    void InstallTimer(unsigned id, quint64 milliseconds);

    // Tree store.
    TreeStore* OpenStore(int which);
    // Reads a store whole, mending it when it was damaged.
    void ReadTreeStore(int which, QList<Focusable*>* records,
        const std::function<Focusable*()>& make, const std::function<void(Focusable*)>& take);
    // Mends a damaged load: the file set aside, the records read kept, the missing ones
    // restored from the last good copy.
    void MendStore(TreeStore* store, QList<Focusable*>* records,
        const std::function<Focusable*()>& make, const std::function<void(Focusable*)>& take);
    // Links the item to its parent bin, or to the root when the parent is missing or
    // would close a cycle; true when the item was moved to the root.
    bool LinkToParent(TreeItem* item);
    void UnlinkFromParent(TreeItem* item);
    // False when the address is empty or another item stands under it.
    bool IndexChannelAddress(ChannelItem* channel);
    void UnindexChannelAddress(ChannelItem* channel);
    bool IndexOPMLAddress(OPMLItem* item);
    void UnindexOPMLAddress(OPMLItem* item);
    BinItem* MakeBuiltInBin(int id, const QString& caption);
    // A new item's first save into the store: a free GUID when it has none.
    void StoreNewItem(TreeItem* item, int which);
    // A stored new item joins its list, the registration, the indexes and its parent.
    void EnterNewItem(TreeItem* item, int which, int notify);
    // A new channel or list checks its feed now and every 30 minutes.
    void StartNewSubscription(ChannelItem* channel);
    void MakeDescription(ChannelItem* channel, const QString& address);
    void DeleteChannelPart(ChannelItem* channel);
    // Coalesced: the stores changed since the last good copies are copied a little later.
    void StoreChanged(int which);
    void SaveGoodCopies();
    int StoreOf(Focusable* record);
    void WriteTreeOptions(TreeItem* item);
    void TellPanels(unsigned message, int kind, Focusable* record);

    // Migration.
    void ReadVersion();
    int ConvertOlderStore(const QString& oldName, int which, int binType);
    void MakeDownloadFolders();

    // Rules for new and downloaded episodes: built whole, then swapped in under the lock.
    struct EpisodeRules;
    std::shared_ptr<const EpisodeRules> GetRules(int downloaded) const;
    static std::shared_ptr<const EpisodeRules> ParseRules(int setting, int downloaded);
    std::shared_ptr<const EpisodeRules> m_pNewRules;
    std::shared_ptr<const EpisodeRules> m_pDownloadRules;
    mutable QMutex m_csRulesLock;

    // Latest new posts (0 audio, 1 video, 2 other), each entry reserved once, and the
    // date a full list's newcomers must pass; under m_csLatestLock.
    int InsertIntoLatests(Focusable* post, int list, OleDateTime* limit);
    int ClearLatestPosts(int list, OleDateTime* limit);
    // Drops the lists' references when the controller closes.
    void ReleaseLatestPosts();
    void FillBuiltInBin(int binID, const std::function<bool(Focusable*)>& takes);
    std::array<QList<Focusable*>, 3> m_aLatestPosts;
    std::array<OleDateTime, 3> m_aLatestLimits;
    QMutex m_csLatestLock;

    // Tree lists and indexes, under m_csTreeLock.
    QList<BinItem*> m_aBins;
    QList<ChannelItem*> m_aChannels;
    QList<OPMLItem*> m_aDynamicOPMLs;
    QHash<int, TreeItem*> m_mIDIndex;
    QHash<TreeItem*, int> m_mParentIndex;
    QHash<QString, ChannelItem*> m_mAddressIndex;
    QHash<ChannelItem*, QString> m_mChannelAddress;
    QHash<QString, OPMLItem*> m_mOPMLAddressIndex;
    QHash<OPMLItem*, QString> m_mOPMLAddress;
    mutable RecursiveLock m_csTreeLock;

    // Timers, on the controller thread only.
    QHash<unsigned, ChannelItem*> m_mTimer2Channel;
    QHash<ChannelItem*, unsigned> m_mChannel2Timer;
    QHash<ChannelItem*, int> m_mChannel2SyncMinutes;
    QHash<unsigned, quint64> m_mTimerInterval;
    std::atomic<unsigned> m_nNextTimerID;
    unsigned m_nStatisticsTimer = 0;
    unsigned m_nStartUpSyncTimer = 0;
    unsigned m_nMessageCheckTimer = 0;
    unsigned m_nFirstMessageCheckTimer = 0;
    unsigned m_nCopyTimer = 0;

    // New (other, audio, video), unread (other, audio, video), one set only by
    // SetIntStatistic, new downloads.
    std::array<std::atomic<int>, 8> m_aCounters {};

    // "Bins.54", "ChannelInfo", "Channels.54", "DynamicOPMLs.54"; the stores changed since
    // their last good copy, and whether every store loaded whole at start.
    std::array<std::unique_ptr<TreeStore>, 4> m_aStores;
    std::array<std::atomic<int>, 4> m_aStoreChanged {};
    std::atomic<int> m_bLoadedWhole { 1 };
    std::atomic<int> m_bDamageTold { 0 };

    std::atomic<int> m_bFirstRun { 0 };
    std::atomic<int> m_bFirstUpdateRun { 0 };
    QString m_sOldVersion;
    std::atomic<int> m_bConversionIncomplete { 0 };
    std::atomic<int> m_bCloseDone { 0 };
};
