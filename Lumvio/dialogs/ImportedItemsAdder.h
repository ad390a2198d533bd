#pragma once

#include <QHash>
#include <QList>
#include <QObject>

class BinItem;
class ChannelItem;
class MainResourcesCtrl;
class QProgressDialog;
class QWidget;

// Adds the folders and feeds an import made to the subscription tree, one item per turn
// of the event loop, so that a list of hundreds keeps the program responsive under a
// progress dialog whose Cancel keeps what was added so far. Folders come first; a folder
// whose caption already stands under the same parent is reused rather than made again,
// and the imported items' temporary parent ids (see CWizardPodcastSelection) become the
// ids of the folders they stand for. An address the tree refuses is skipped without a
// message per item. Items that were not added are freed.
class ImportedItemsAdder : public QObject {
    Q_OBJECT
public:
    // Takes the items.
    ImportedItemsAdder(
        MainResourcesCtrl* tree, QList<BinItem*> folders, QList<ChannelItem*> channels);
    ~ImportedItemsAdder() override;
    ImportedItemsAdder(const ImportedItemsAdder&) = delete;
    ImportedItemsAdder& operator=(const ImportedItemsAdder&) = delete;

    // Adds everything under a progress dialog (parent may be null) and returns when done
    // or cancelled: the number of items added.
    int Run(QWidget* parent);
    // Adds the next item; false when nothing is left.
    bool AddNext();
    // Stops; the items not yet added are freed.
    void Cancel();

    int AddedCount() const { return m_nAdded; }
    int SkippedCount() const { return m_nSkipped; }
    int RemainingCount() const { return int(m_aFolders.size() + m_aChannels.size()); }

signals:
    // After each item, added or skipped.
    void ItemDone(int done, int total);

private:
    void AddFolder(BinItem* folder);
    void AddChannel(ChannelItem* channel);
    int MappedParent(int parent) const;
    void FreeRemaining();

    MainResourcesCtrl* m_pTree;
    QList<BinItem*> m_aFolders;
    QList<ChannelItem*> m_aChannels;
    // Real ids of the folders by their temporary ids.
    QHash<int, int> m_mFolderIDs;
    int m_nNextFolder = 0;
    int m_nTotal = 0;
    int m_nAdded = 0;
    int m_nSkipped = 0;
};
