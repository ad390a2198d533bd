// The download folders: the base folder, the folder of partial downloads, and the folder
// of each bin, a name chosen once from its caption or a folder of its own.
#include "controller/MainResourcesCtrl.h"
#include "database/RelationIds.h"
#include "download/CommunicationCtrl.h"
#include "framework/Preferences.h"
#include "items/BinItem.h"
#include "items/EpisodeFiles.h"
#include "items/ItemConstants.h"
#include "platform/SafeShell.h"

namespace {

QString WithoutTrailingSlash(QString path)
{
    // A lone "/" stays as it is; chopping it would leave an empty text, which the callers take as
    // no folder set.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

bool IsFolderName(const QString& text)
{
    // Both kinds of slash count. An empty text passes as a name too, which ResolveDownloadDir
    // takes as the base folder itself.
    return !text.contains(u'/') && !text.contains(u'\\');
}

// The own folder written as the base folder itself or a folder directly inside it: the
// name it has there (empty for the base itself); false for any other folder.
bool NameInsideBase(const QString& own, const QString& base, QString* name)
{
    if (base.isEmpty())
        return false;
    const QString folder = WithoutTrailingSlash(own);
    if (folder == base) {
        name->clear();
        return true;
    }
    // The added slash keeps out a neighbour that merely begins alike: with base "/d/Pods",
    // "/d/Pods2" does not match. "/d/Pods/News/" yields "News", while "/d/Pods/a/b" leaves "a/b",
    // which the name test below turns down.
    if (!folder.startsWith(base + u'/'))
        return false;
    const QString rest = folder.mid(base.size() + 1);
    if (!IsFolderName(rest) || !EpisodeFiles::IsOneSafeName(rest))
        return false;
    *name = rest;
    return true;
}

} // namespace

// Read from the preferences on each call, so bins kept by name follow a changed base. The callers
// compare with it and add their own slash, hence none at its end.
QString MainResourcesCtrl::GetDownloadBase()
{
    return WithoutTrailingSlash(
        Preferences::GetCurrentPreferencesStringValue(Setting::DownloadBase));
}

QString MainResourcesCtrl::GetIncompleteFolder()
{
    return WithoutTrailingSlash(CommunicationCtrl::IncompleteFolder());
}

// Turns a bin's registered text into a full path. With base "/d/Pods", "News" gives "/d/Pods/News"
// and "/x/Talks/" gives "/x/Talks" without looking at the base. The result is empty for an unsafe
// name, and for a bare name while no base is set.
QString MainResourcesCtrl::ResolveDownloadDir(const QString& folderText)
{
    if (!IsFolderName(folderText))
        return WithoutTrailingSlash(folderText);
    const QString base = GetDownloadBase();
    if (base.isEmpty())
        return QString();
    if (folderText.isEmpty())
        return base;
    return EpisodeFiles::IsOneSafeName(folderText) ? base + u'/' + folderText : QString();
}

// Settles the bin's text, a bare name or a full path, and enters it in both maps: text to bin ID
// and bin ID to text. An own path comes first, then the stored name, then one made from the
// caption. With registerOnly no new name is made, but an own path inside the base is still
// rewritten and saved.
QString MainResourcesCtrl::RegisterDownloadDir(BinItem* bin, int registerOnly)
{
    if (!bin)
        return QString();
    const int id = bin->GetFocusableID();
    QString text;
    const QString own = bin->GetFieldString(TREEITEM_DOWNLOADPATH, 0);
    if (!own.isEmpty()) {
        QString name;
        if (!NameInsideBase(own, GetDownloadBase(), &name)) {
            QMutexLocker guard(&m_csDownloadDirs);
            m_mDownloadDirIndex.insert(own, id);
            m_mBinDownloadDir.insert(id, own);
            return own;
        }
        // A folder directly in the base folder is kept as a name, so it moves with it.
        bin->SetValueStr(TREEITEM_DOWNLOADDIR, name, 1);
        // Emptied because a path left here would be read before the name at the next registration.
        bin->SetValueStr(TREEITEM_DOWNLOADPATH, QString(), 1);
        bin->SaveFocusable();
        text = name;
    } else {
        // A stored name is used only when it is one safe name; another is chosen anew.
        const QString stored = bin->GetFieldString(TREEITEM_DOWNLOADDIR, 0);
        if (EpisodeFiles::IsOneSafeName(stored))
            text = stored;
    }
    QMutexLocker guard(&m_csDownloadDirs);
    if (!text.isEmpty()) {
        m_mDownloadDirIndex.insert(text, id);
        m_mBinDownloadDir.insert(id, text);
        return text;
    }
    if (registerOnly)
        return QString();
    const QString candidate
        = BinItem::DownloadDirNameFromCaption(bin->GetFieldString(TREEITEM_CAPTION, 0));
    // A name already entered for this same bin counts as free, so the bin is not numbered against
    // itself.
    auto isFree = [&](const QString& name) {
        const auto found = m_mDownloadDirIndex.constFind(name);
        return found == m_mDownloadDirIndex.constEnd() || found.value() == id;
    };
    QString name = candidate;
    // If other bins hold "News" and "News(1)", this one gets "News(2)". Search and entry share one
    // lock, so two threads cannot pick the same name.
    for (int number = 1; !isFree(name); ++number)
        name = candidate + QStringLiteral("(%1)").arg(number);
    m_mDownloadDirIndex.insert(name, id);
    m_mBinDownloadDir.insert(id, name);
    // The name is taken in the maps by now, so the record can be written and saved without holding
    // the lock.
    guard.unlock();
    bin->SetValueStr(TREEITEM_DOWNLOADDIR, name, 1);
    bin->SaveFocusable();
    return name;
}

QString MainResourcesCtrl::GetDownloadDir(BinItem* bin)
{
    if (!bin)
        return QString();
    {
        QMutexLocker guard(&m_csDownloadDirs);
        const auto found = m_mBinDownloadDir.constFind(bin->GetFocusableID());
        if (found != m_mBinDownloadDir.constEnd())
            return found.value();
    }
    // Reached only after the lock above has ended, since RegisterDownloadDir takes the same mutex.
    // For a bin without a name, this lookup therefore chooses one and saves the bin.
    return RegisterDownloadDir(bin, 0);
}

QString MainResourcesCtrl::GetBinDownloadFolder(BinItem* bin)
{
    return bin ? ResolveDownloadDir(GetDownloadDir(bin)) : QString();
}

BinItem* MainResourcesCtrl::GetBinItemFromDownloadDir(const QString& folder)
{
    int id = 0;
    {
        QMutexLocker guard(&m_csDownloadDirs);
        const QString text = WithoutTrailingSlash(folder);
        auto found = m_mDownloadDirIndex.constFind(text);
        // Bins with a folder elsewhere are entered by full path, the others by name:
        // "/d/Pods/News" fails the first search and is found as "News".
        if (found == m_mDownloadDirIndex.constEnd())
            found = m_mDownloadDirIndex.constFind(text.mid(text.lastIndexOf(u'/') + 1));
        if (found == m_mDownloadDirIndex.constEnd())
            return nullptr;
        id = found.value();
    }
    return GetBin_wID(id);
}

void MainResourcesCtrl::UnregisterDownloadDir(BinItem* bin)
{
    if (!bin)
        return;
    const QString name = bin->GetDownloadDirName();
    QMutexLocker guard(&m_csDownloadDirs);
    const auto found = m_mDownloadDirIndex.constFind(name);
    // A later registration of the same name replaces the ID in the index, so the entry is erased
    // only while it still belongs to this bin.
    if (found != m_mDownloadDirIndex.constEnd() && found.value() == bin->GetFocusableID())
        m_mDownloadDirIndex.erase(found);
}

int MainResourcesCtrl::IsInsideDownloadFolders(const QString& path)
{
    if (path.isEmpty())
        return 0;
    QStringList folders { GetDownloadBase(), GetIncompleteFolder() };
    if (MainResourcesCtrl* self = GetInstance()) {
        QMutexLocker guard(&self->m_csDownloadDirs);
        for (const QString& text : std::as_const(self->m_mBinDownloadDir)) {
            // Bare names lie in the base folder, which is already in the list; only full paths add
            // a place to check.
            if (!IsFolderName(text))
                folders.append(text);
        }
    }
    for (const QString& folder : std::as_const(folders)) {
        if (!folder.isEmpty() && SafeShell::IsPathInside(path, folder))
            return 1;
    }
    return 0;
}
