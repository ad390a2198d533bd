#include "controller/TreeStore.h"

#include "database/ABrixDB.h"
#include "database/DBTaskItem.h"
#include "framework/Focusable.h"
#include "framework/GlobalResourceCtrl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString CopySuffix = QStringLiteral(".LastGood");
const QString NewCopySuffix = QStringLiteral(".LastGood.new");
const QString AsideSuffix = QStringLiteral(".Damaged");
const QString FileSuffix = QStringLiteral(".kdb");

// Reads every record of a store into records from make; false when a record or the file
// could not be read.
bool ReadStore(ABrixDB* store, const TreeStore::Make& make, const TreeStore::Take& take)
{
    bool whole = true;
    const int code = store->openDB(0);
    if (code != ABrixDB::DBERR_NONE)
        whole = false;
    DBTaskItem task;
    task.m_bAllFields = 1;
    for (;;) {
        const int before = task.m_iSlotIndex;
        Focusable* record = make();
        if (store->readFocusableSlot(record, nullptr, &task)) {
            // As stored: the defaults its constructor set leave nothing to write back.
            // Changes made from here on (a mend of the load) still mark it.
            record->FocusableSaved();
            take(record);
            continue;
        }
        delete record;
        const int error = store->GetLastDBErrorMsgCode();
        if (error == ABrixDB::DBERR_NO_VALID_ENTRY)
            break;
        whole = false;
        // A broken record is passed over; a search that stands still ends the reading.
        if (error != ABrixDB::DBERR_READ || task.m_iSlotIndex == before)
            break;
    }
    store->closeDB();
    return whole;
}

bool WriteSynced(const QString& path, const QByteArray& bytes)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += n;
    }
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

void SyncFolder(const QString& folder)
{
    const QByteArray name = QFile::encodeName(folder);
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

TreeStore::TreeStore(const QString& folder, const QString& name)
    : m_sFolder(folder)
    , m_sName(name)
    , m_pDB(std::make_unique<ABrixDB>(folder, name, 0, 0))
{
}

TreeStore::~TreeStore() = default;

QString TreeStore::GetFilePath() const
{
    return m_sFolder + u'/' + m_sName + FileSuffix;
}

QString TreeStore::GetCopyPath() const
{
    return m_sFolder + u'/' + m_sName + CopySuffix + FileSuffix;
}

QString TreeStore::GetAsidePath() const
{
    return m_sFolder + u'/' + m_sName + AsideSuffix + FileSuffix;
}

bool TreeStore::HasCopy() const
{
    return QFileInfo(GetCopyPath()).size() >= ABrixDB::HeaderSize;
}

void TreeStore::ReadAll(const Make& make, const Take& take)
{
    m_aLoaded.clear();
    m_bDamaged = false;
    const QFileInfo file(GetFilePath());
    const bool existed = file.exists();
    const qint64 size = existed ? file.size() : 0;
    const bool copy = HasCopy();
    // A file cut short, or one left empty while it was being made.
    if (existed && ((copy && size < QFileInfo(GetCopyPath()).size()) || size == 0))
        m_bDamaged = true;
    if (!existed && copy)
        m_bDamaged = true;
    const bool whole = ReadStore(m_pDB.get(), make, [&](Focusable* record) {
        m_aLoaded.insert(record->GetGUID());
        take(record);
    });
    // A file that was just created reads whole.
    if (!whole && existed)
        m_bDamaged = true;
    if (!m_bDamaged && m_aLoaded.isEmpty() && copy && CountCopyRecords() > 0)
        m_bDamaged = true;
}

int TreeStore::CountCopyRecords()
{
    if (!HasCopy())
        return 0;
    ABrixDB copy(m_sFolder, m_sName + CopySuffix, 0, 0);
    int count = 0;
    ReadStore(
        &copy, [] { return new Focusable(-1, nullptr); },
        [&](Focusable* record) {
            ++count;
            delete record;
        });
    return count;
}

bool TreeStore::WriteWhole(Focusable* record)
{
    record->SetDB(m_pDB.get());
    record->SetDBSlotIndex(-1);
    DBTaskItem task;
    task.m_bAllFields = 1;
    return m_pDB->writeFocusableSlot(record, nullptr, &task) != 0;
}

bool TreeStore::SetAside(const QList<Focusable*>& keep)
{
    m_pDB.reset();
    const QString path = GetFilePath();
    const bool empty = QFileInfo(path).size() == 0;
    QFile::remove(GetAsidePath());
    if (QFile::exists(path) && !QFile::rename(path, GetAsidePath()))
        QFile::remove(path);
    if (empty)
        QFile::remove(GetAsidePath());
    m_pDB = std::make_unique<ABrixDB>(m_sFolder, m_sName, 0, 0);
    bool written = true;
    for (Focusable* record : keep)
        written = WriteWhole(record) && written;
    return written;
}

int TreeStore::RestoreMissing(const QSet<QString>& present, const Make& make, const Take& take)
{
    if (!HasCopy())
        return 0;
    ABrixDB copy(m_sFolder, m_sName + CopySuffix, 0, 0);
    int restored = 0;
    ReadStore(&copy, make, [&](Focusable* record) {
        const QString guid = record->GetGUID();
        if (guid.isEmpty() || present.contains(guid)) {
            delete record;
            return;
        }
        WriteWhole(record);
        m_aLoaded.insert(guid);
        ++restored;
        take(record);
    });
    return restored;
}

bool TreeStore::SaveGoodCopy()
{
    QMutexLocker locker(&m_copyLock);
    if (!QFileInfo::exists(GetFilePath()))
        return false;
    // The layout statistics in the header are written lazily: the copy takes them as they
    // stand.
    m_pDB->updateDBHeader();
    QFile file(GetFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    file.close();
    if (bytes.size() < ABrixDB::HeaderSize)
        return false;
    // The copy this object made or compared last needs no second reading.
    const size_t hash = qHash(bytes);
    if (m_bCopyKnown && m_nCopyHash == hash && m_nCopySize == bytes.size())
        return true;
    m_bCopyKnown = false;
    QFile old(GetCopyPath());
    if (old.open(QIODevice::ReadOnly) && old.size() == bytes.size() && old.readAll() == bytes) {
        RememberCopy(hash, bytes.size());
        return true;
    }
    old.close();
    const QString name = m_sName + NewCopySuffix;
    const QString fresh = m_sFolder + u'/' + name + FileSuffix;
    if (!WriteSynced(fresh, bytes)) {
        QFile::remove(fresh);
        return false;
    }
    // A copy taken while a record was being written may be torn: it must read whole.
    // Once the registry is gone the stores can no longer be read, but then no one writes
    // into them either: the copy taken at closing stands as written.
    bool whole = !GlobalResourceCtrl::IsGlobalResourceValid();
    if (!whole) {
        ABrixDB check(m_sFolder, name, 0, 0);
        whole = ReadStore(
            &check, [] { return new Focusable(-1, nullptr); },
            [](Focusable* record) { delete record; });
    }
    if (!whole
        || ::rename(
               QFile::encodeName(fresh).constData(), QFile::encodeName(GetCopyPath()).constData())
            != 0) {
        QFile::remove(fresh);
        return false;
    }
    SyncFolder(m_sFolder);
    RememberCopy(hash, bytes.size());
    return true;
}

void TreeStore::RememberCopy(size_t hash, qint64 size)
{
    m_nCopyHash = hash;
    m_nCopySize = size;
    m_bCopyKnown = true;
}
