/*
 * Works through two queues, folders and then channels, one item for each AddNext call; Run makes
 * those calls from a timer inside a local event loop. The folder pass fills m_mFolderIDs, which
 * nested folders and later the channels look their parents up in, so a parent folder has to stand
 * before its children in the list. An item leaves its queue before it is handled and is then
 * either handed to the tree and counted as added, or deleted and counted as skipped.
 */
#include "dialogs/ImportedItemsAdder.h"

#include "controller/MainResourcesCtrl.h"
#include "database/RelationIds.h"
#include "dialogs/CWizardPodcastSelection.h"
#include "items/BinItem.h"
#include "items/ChannelItem.h"
#include "items/OPMLItem.h"
#include "utilities/Utility.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

// The total is counted from the members, which are declared before it and so already filled; the
// moved-from parameters could no longer be counted.
ImportedItemsAdder::ImportedItemsAdder(
    MainResourcesCtrl* tree, QList<BinItem*> folders, QList<ChannelItem*> channels)
    : m_pTree(tree)
    , m_aFolders(std::move(folders))
    , m_aChannels(std::move(channels))
    , m_nTotal(int(m_aFolders.size() + m_aChannels.size()))
{
}

ImportedItemsAdder::~ImportedItemsAdder()
{
    FreeRemaining();
}

void ImportedItemsAdder::FreeRemaining()
{
    qDeleteAll(m_aFolders);
    m_aFolders.clear();
    qDeleteAll(m_aChannels);
    m_aChannels.clear();
}

int ImportedItemsAdder::MappedParent(int parent) const
{
    // Values from -1 up are real ids or the top level and pass unchanged; -2 and below are
    // temporary. So -1 stays -1, while -3 is looked up in the map.
    if (parent > -2)
        return parent;
    // A folder that was not made leaves its items at the top level.
    return m_mFolderIDs.value(parent, -1);
}

void ImportedItemsAdder::AddFolder(BinItem* folder)
{
    // The counter advances for skipped folders too: the temporary id follows from the folder's
    // position in the list, and missing one would shift the parents of all later items.
    const int temporary = CWizardPodcastSelection::TemporaryFolderID(m_nNextFolder++);
    const int parent = MappedParent(folder->GetParentFocusableID());
    const QString caption = folder->GetFieldString(TREEITEM_CAPTION, 0);
    int existing = -1;
    for (BinItem* bin : MainResourcesCtrl::GetBinList(1)) {
        // The first match wins, but the loop runs on so that every bin in the list is released.
        if (existing < 0 && bin->GetParentFocusableID() == parent
            && bin->GetFieldString(TREEITEM_CAPTION, 0) == caption)
            existing = bin->GetFocusableID();
        bin->Release(nullptr);
    }
    if (existing >= 0) {
        // The children of a duplicate folder go into the existing one, although the folder itself
        // counts as skipped.
        m_mFolderIDs.insert(temporary, existing);
        delete folder;
        ++m_nSkipped;
        return;
    }
    folder->SetParentFocusableID(parent);
    if (!m_pTree->AddTreeItem(folder)) {
        delete folder;
        ++m_nSkipped;
        return;
    }
    m_mFolderIDs.insert(temporary, folder->GetFocusableID());
    ++m_nAdded;
}

void ImportedItemsAdder::AddChannel(ChannelItem* channel)
{
    channel->SetParentFocusableID(MappedParent(channel->GetParentFocusableID()));
    QString address = channel->GetChannelFeedAddress().trimmed();
    if (address.startsWith(QStringLiteral("www."), Qt::CaseInsensitive))
        address.prepend(QStringLiteral("http://"));
    // The tree would refuse the address with a message of its own, for every one of them.
    if (!Utility::IsValidWebAddress(address.toLower())) {
        delete channel;
        ++m_nSkipped;
        return;
    }
    // Lower case served only for the check; the stored address keeps its case, which can matter in
    // the path of a URL.
    channel->SetChannelFeedAddress(address);
    // A list of feeds needs the tree's own call for it; other channels are added like any tree
    // item.
    auto* list = dynamic_cast<OPMLItem*>(channel);
    const int added = list ? m_pTree->AddDynamicOPML(list) : m_pTree->AddTreeItem(channel);
    if (!added) {
        // Already in the tree under that address: the tree kept nothing of it.
        delete channel;
        ++m_nSkipped;
        return;
    }
    ++m_nAdded;
}

bool ImportedItemsAdder::AddNext()
{
    if (!m_pTree)
        return false;
    if (!m_aFolders.isEmpty())
        AddFolder(m_aFolders.takeFirst());
    else if (!m_aChannels.isEmpty())
        AddChannel(m_aChannels.takeFirst());
    else
        return false;
    // The item has already left its queue, so it counts as done: with 5 in total and 3 remaining
    // this reports 2.
    emit ItemDone(m_nTotal - RemainingCount(), m_nTotal);
    return true;
}

void ImportedItemsAdder::Cancel()
{
    // Emptying the queues is enough to stop, since the next AddNext finds nothing and returns
    // false.
    FreeRemaining();
}

int ImportedItemsAdder::Run(QWidget* parent)
{
    if (!m_pTree) {
        FreeRemaining();
        return 0;
    }
    QProgressDialog progress(
        QStringLiteral("Adding subscriptions..."), QStringLiteral("Cancel"), 0, m_nTotal, parent);
    progress.setWindowTitle(QStringLiteral("Lumvio"));
    progress.setMinimumDuration(0);
    // Without these two settings the dialog would reset and hide itself on reaching the maximum,
    // before the loop has ended.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setWindowModality(Qt::WindowModal);
    QEventLoop loop;
    QTimer step;
    // setValue on a modal dialog processes events itself. As the timer is single-shot and
    // restarted only after that call, AddNext cannot be entered a second time from within it.
    step.setSingleShot(true);
    step.setInterval(0);
    connect(&progress, &QProgressDialog::canceled, &loop, [this, &loop] {
        Cancel();
        loop.quit();
    });
    connect(&step, &QTimer::timeout, &loop, [this, &loop, &step, &progress] {
        if (!AddNext()) {
            loop.quit();
            return;
        }
        progress.setValue(m_nTotal - RemainingCount());
        step.start();
    });
    step.start();
    progress.show();
    loop.exec();
    progress.hide();
    return m_nAdded;
}
