#pragma once

#include "LumvioCtrlExport.h"
#include "framework/TreeItem.h"
#include "media/MP3TagExtractor.h"
#include "platform/Locks.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class CLumvioMenu;
class ContentFilter;
class PodcastItem;

// A node of the subscription tree that owns a post store: the built-in bins and the
// user's own bins, and the base of channels, dynamic OPML lists and playlists. Besides
// its store it keeps content filters (field 10), MP3 tag rules (field 15) applied to
// every episode file downloaded into it, and its child tree items.
//
// Panels read a bin on the GUI thread while the main controller's thread changes it:
// the filters, the MP3 rules and the unread count are read and written under the item
// lock.
class LUMVIOCTRL_EXPORT BinItem : public TreeItem {
public:
    BinItem(ResourceController* origin, int relation);
    ~BinItem() override;

    virtual void SetBinItem(BinItem* source, int asCopy, int copy);
    // "%d" of the id below 10, "B%d" above.
    virtual QString GetPostCtrlDBName();
    virtual int GetUnreadPostCount();
    virtual void SetUnreadPostCount(int count);
    virtual int GetNewlyInsertedUnreadPostCount();
    // The store's highlighted posts still new, each reserved; only clear 1 clears them.
    virtual void GetPostsInHighlights(QList<Focusable*>* records, int clear);
    // Every record of the store, each reserved once for the caller.
    virtual void GetAllPosts(QList<Focusable*>* records);
    // Never below 0.
    virtual void DecrementUnreadPostCount(int count);
    virtual void IncrementUnreadPostCount(int count);
    virtual OleDateTime GetLastCheckDateTime();
    virtual void ReconfigureForUpdate();
    virtual void LoadContentFilters();
    // Without append the current filters go first; with copy the bin keeps copies,
    // else it takes the given filters over.
    virtual void SetContentFilters(const QList<ContentFilter*>* filters, int copy, int append);
    // 1 when the bin's filters accept the post.
    virtual int CheckPostAgainstFilters(Focusable* post, int unused);
    // Copies of the filters, the caller's own.
    virtual std::vector<std::unique_ptr<ContentFilter>> GetContentFilters();
    virtual QString GetDownloadDirName();
    virtual QString GetDownloadPath();
    // Takes over a record of the older tree-node kind.
    virtual void SetWithOldResource(Focusable* old);

    // Asks the frame manager to open the bin; 0.
    int OpenFocusable() override;
    int OpenFocusableProperties(QPoint point, IIPanel* panel, int flag, int last) override;
    int GetFocusableImage() override;
    int IsBoldFocusable() override;
    void SetParentFocusableID(int id) override;
    QString GetFocusableTitle() override;
    QString GetTreeItemCaption() override;
    // "Inbox(3)" while there are unread posts.
    QString GetTreeCaption() override;
    void SetTreeItemCaption(const QString& caption) override;
    int GetTreeItemTypeIcon() override;
    int GetTreeItemIconIndex() override;
    int GetTreeItemSelectedIconIndex() override;
    QString GetTreeItemTypeName() override;
    // Creates the store on first use unless noCreate is set.
    PostCtrl* GetPostCtrl(int noCreate) override;
    int IsResourceItem() override;
    int IsBinItem() override;
    int GetPostCtrlID() override;
    // Creates the post store once; the given controller (else the item's own) is its
    // parent.
    void Load(ResourceController* controller) override;

    // The folder name a caption gives: no path characters, no trailing dots or blanks,
    // one safe file name; "Untitled" when nothing is left.
    static QString DownloadDirNameFromCaption(const QString& caption);

    QString GetTreePath();
    int GetTotalPostCount();
    int IsLoaded();
    void UpdateLastPublicationDateTime(const OleDateTime& date);
    void UpdateLastReceivedDateTime(const OleDateTime& date);
    OleDateTime GetLastPublishedOleDateTime();
    OleDateTime GetLastReceivedOleDateTime();
    int AddChildTreeItem(TreeItem* child);
    int RemoveChildTreeItem(TreeItem* child);
    // Children of the type (-1 any) that are not hidden; with recursive also those under
    // the child folders.
    void GetChildrenTreeItems(QList<TreeItem*>* children, int type, int recursive);
    void SetParentBin(BinItem* parent) { m_pParentBin = parent; }
    BinItem* GetParentBin() const { return m_pParentBin; }
    PodcastItem* IsDownloadedEpisode(const QString& fileName);
    void AddContentFilter(ContentFilter* filter, int copy);
    // 1 when a filter equal to the given one was removed.
    int RemoveContentFilter(ContentFilter* filter);
    void ParseMP3FieldOverwriteRules();
    void SaveMP3FieldOverwriteRules();
    int IsMP3FieldRulesSet();
    // Writes the rules into the tag of the episode's downloaded file.
    void OverwriteMP3FileFields(PodcastItem* episode);
    void OverwriteMP3Field(MP3TagExtractor* extractor, ID3_FrameID frame, int mode,
        const QString& text, PodcastItem* episode);
    // One rule slot, as the property pages read and set it.
    void GetMP3FieldOverwriteRule(int slot, int* on, int* mode, QString* text);
    void SetMP3FieldOverwriteRule(int slot, int on, int mode, const QString& text);

    // Builds the context menu that OpenFocusableProperties shows; the submenu "More
    // Commands ..." comes with it.
    virtual void BuildContextMenu(CLumvioMenu* menu, int last);

protected:
    // The tag writer of one file.
    virtual std::unique_ptr<MP3TagExtractor> CreateMP3TagExtractor();
    int IsTreeNode();
    // The entries bins and channels share, from the separator after "Delete" to the
    // submenu "More Commands ..."; the extras end the submenu.
    void AppendInsideCommands(CLumvioMenu* menu, bool noDownloads, int sweeper,
        const QString& sweeperLabel, const std::function<void(CLumvioMenu*)>& moreExtras);
    // The filter rule of a receiver of posts (1 keeps the post) or, with asSource, of a
    // source (1 rejects it).
    int MatchContentFilters(Focusable* post, int asSource);

    PostCtrl* StoreIfLoaded() const { return m_pPostCtrl.load(); }

private:
    void LoadContentFiltersLocked();
    void WriteFiltersFieldLocked();
    void ClearContentFilters();
    void PadMP3Rules();
    void CollectChildren(
        QList<TreeItem*>* children, int type, int recursive, QList<BinItem*>* visited);

    QList<int> m_aMP3FieldOverwriteSwitches;
    QStringList m_aMP3FieldOverwriteTexts;
    QList<int> m_aMP3FieldOverwriteModes;
    QList<ContentFilter*> m_aContentFilters;
    std::atomic<PostCtrl*> m_pPostCtrl { nullptr };
    QHash<TreeItem*, int> m_mChildren;
    BinItem* m_pParentBin = nullptr;
    RecursiveLock m_csBinLock;
};
