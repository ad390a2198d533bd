// The GUID cache of a post store: the feed GUIDs of its bin or channel seen before, kept
// in a file so that a refresh recognises new posts after the user deleted the old ones
// and across restarts.
#include "database/MemoryHeap.h"
#include "posts/GUIDCacheFile.h"
#include "posts/PostConstants.h"
#include "posts/PostCtrl.h"

#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <vector>

void PostCtrl::LoadGUIDCache()
{
    StoreLock lock(this);
    if (m_bGUIDCacheLoaded)
        return;
    const QString path = GetGUIDCachePath();
    const QByteArray bytes = path.isEmpty() ? QByteArray() : GUIDCacheFile::Read(path);
    bool matches = m_aGUIDCache.isEmpty();
    // Sized once for the entries a load will add (at most one a separator, the header's
    // aside); a refresh's new ones find room in the list, and in the index while it stays
    // at most three quarters full.
    const qsizetype separators = std::count(bytes.cbegin(), bytes.cend(), '|');
    const bool header = bytes.startsWith('#') || bytes.startsWith("\xEF\xBB\xBF#");
    m_mGUIDCacheStates.Reserve(
        std::max(m_aGUIDCache.size() + std::max<qsizetype>(0, separators - (header ? 1 : 0)),
            m_iGUIDCacheExpected),
        GUIDCACHE_HEADROOM);
    // The entries go into the cache as they are read, with no list of their own between.
    const GUIDCacheFile::Content content = GUIDCacheFile::Parse(bytes, [&](QString&& entry) {
        if (!m_mGUIDCacheStates.Insert(std::move(entry), GUIDCACHE_FROM_FILE).second) {
            matches = false;
            return;
        }
        ++m_iGUIDCacheFromFile;
    });
    bool headerAtMinimum = false;
    if (content.m_iCapacity) {
        const int minimum = m_bBulkChannel ? GUIDCACHE_BULK_CAPACITY : GUIDCACHE_DEFAULT_CAPACITY;
        m_iGUIDCacheCapacity = std::max(*content.m_iCapacity, minimum);
        headerAtMinimum = *content.m_iCapacity >= minimum;
    }
    matches = matches && content.m_bCanonical;
    m_bGUIDCacheLoaded = 1;
    m_iGUIDCacheFileCapacity = matches ? *content.m_iCapacity : -1;
    m_iGUIDCacheFileSize = matches ? bytes.size() : -1;
    if (matches && m_bKeepGUIDCacheFile) {
        m_aGUIDCacheFile = bytes;
        m_iGUIDCacheFileEntries = m_aGUIDCache.size();
        m_iGUIDCacheFileGeneration = m_mGUIDCacheStates.Generation();
    }
    const qint64 entries = m_aGUIDCache.size();
    if (qint64(m_iGUIDCacheCapacity) + GUIDCACHE_HEADROOM < entries)
        m_iGUIDCacheCapacity = int(std::min<qint64>(entries + GUIDCACHE_HEADROOM, INT_MAX));
    m_iGUIDCacheReadCapacity = matches && headerAtMinimum ? m_iGUIDCacheCapacity : -1;
}

int PostCtrl::DoesGUIDExist(const QString& guid, int mark)
{
    // One lock for the whole question: a refresh asks it for every item.
    StoreLock lock(this);
    if (!m_bGUIDCacheLoaded)
        LoadGUIDCache();
    if (guid.isEmpty())
        return 0;
    // One lookup: the entry is made when the GUID is new.
    const auto [at, added] = m_mGUIDCacheStates.Insert(guid, mark);
    if (!added) {
        MarkSeen(at);
        return 1;
    }
    m_iGUIDCacheFileCapacity = -1;
    if (mark == GUIDCACHE_NEW)
        m_aGUIDCachePending.append(guid);
    return 0;
}

void PostCtrl::MarkSeen(qsizetype at)
{
    const int state = m_mGUIDCacheStates.State(at);
    m_iGUIDCacheFromFile -= state == GUIDCACHE_FROM_FILE ? 1 : 0;
    // An entry still waiting for its first write keeps waiting.
    if (state != GUIDCACHE_NEW)
        m_mGUIDCacheStates.SetState(at, GUIDCACHE_SEEN);
}

QString PostCtrl::EnterOwnGUID(const QString& key)
{
    // The load holds the store's lock around every record: no lock of its own here.
    if (!m_bGUIDCacheLoaded)
        LoadGUIDCache();
    if (key.isEmpty())
        return key;
    const auto [at, added] = m_mGUIDCacheStates.Insert(key, GUIDCACHE_OWN);
    if (added)
        m_iGUIDCacheFileCapacity = -1;
    else
        MarkSeen(at);
    return m_aGUIDCache.at(at);
}

int PostCtrl::HasGUID(const QString& guid)
{
    LoadGUIDCache();
    StoreLock lock(this);
    return !guid.isEmpty() && m_mGUIDCacheStates.contains(guid) ? 1 : 0;
}

void PostCtrl::ForgetGUIDs(const QStringList& guids)
{
    StoreLock lock(this);
    std::vector<qsizetype> forgotten;
    for (const QString& guid : guids) {
        const qsizetype at = m_mGUIDCacheStates.Find(guid);
        if (at < 0 || m_mGUIDCacheStates.State(at) != GUIDCACHE_NEW)
            continue;
        forgotten.push_back(at);
        m_aGUIDCachePending.removeOne(guid);
    }
    if (forgotten.empty())
        return;
    m_mGUIDCacheStates.Remove(std::move(forgotten));
    m_iGUIDCacheFileCapacity = -1;
}

void PostCtrl::UpdateGUIDCache(int append)
{
    StoreLock lock(this);
    if (!m_bGUIDCacheLoaded)
        return;
    const QString path = GetGUIDCachePath();
    if (append && m_bGUIDCacheHeaderBehind) {
        // Written as one rewrite, header and all, once there is something new to write.
        const bool pending = std::any_of(
            m_aGUIDCachePending.cbegin(), m_aGUIDCachePending.cend(), [this](const QString& entry) {
                return m_mGUIDCacheStates.value(entry, -1) == GUIDCACHE_NEW;
            });
        if (!pending || path.isEmpty())
            return;
        append = 0;
    }
    if (append) {
        QStringList pending;
        for (const QString& entry : std::as_const(m_aGUIDCachePending)) {
            if (m_mGUIDCacheStates.value(entry, -1) == GUIDCACHE_NEW)
                pending.append(entry);
        }
        if (pending.isEmpty() || path.isEmpty())
            return;
        // Written once: a failed append is tried again with the next one.
        m_iGUIDCacheFileCapacity = -1;
        if (!GUIDCacheFile::Append(path, GUIDCacheFile::FormatAppend(pending)))
            return;
        for (const QString& entry : std::as_const(pending))
            m_mGUIDCacheStates.SetState(m_mGUIDCacheStates.Find(entry), GUIDCACHE_SEEN);
        m_aGUIDCachePending.clear();
        return;
    }

    // The newest entries read from the file and not seen again are written, up to the
    // capacity; every other entry is written.
    qint64 dropped = std::max<qint64>(0, m_iGUIDCacheFromFile - std::max(0, m_iGUIDCacheCapacity));
    // Nothing entered or dropped since the file was read or written, and the same capacity:
    // the file is what would be written, unless someone else changed it since.
    if (dropped == 0 && m_iGUIDCacheFileCapacity >= 0
        && m_iGUIDCacheFileCapacity == m_iGUIDCacheCapacity && !path.isEmpty()
        && QFileInfo(path).size() == m_iGUIDCacheFileSize)
        return;
    // No entry and no file: a load reads the missing file as this empty cache, so there is
    // nothing to flush yet (a new channel's first refresh waits for one write, not two). The
    // first entries are then written with their header.
    if (m_aGUIDCache.isEmpty() && dropped == 0 && !path.isEmpty() && !QFileInfo::exists(path)) {
        m_bGUIDCacheHeaderBehind = true;
        return;
    }
    // A load's rewrite that would change only the header, to the capacity every load of
    // these entries derives again, is left to the next write: a start-up of many stores
    // then writes nothing and waits for no disk.
    if (m_bKeepGUIDCacheFile && dropped == 0 && m_iGUIDCacheFileCapacity >= 0
        && m_iGUIDCacheCapacity == m_iGUIDCacheReadCapacity && !path.isEmpty()
        && QFileInfo(path).size() == m_iGUIDCacheFileSize) {
        m_bGUIDCacheHeaderBehind = true;
        return;
    }
    const bool complete = dropped == 0;
    // The file as read, when a load kept it and the cache still holds just its entries in
    // their order: every entry is written again, and only the header can change.
    const QByteArray& read = m_aGUIDCacheFile;
    const bool asRead = complete && !read.isEmpty()
        && m_aGUIDCache.size() == m_iGUIDCacheFileEntries
        && m_mGUIDCacheStates.Generation() == m_iGUIDCacheFileGeneration;
    QByteArray text;
    if (asRead) {
        const qsizetype entriesFrom = read.indexOf('|') + 1;
        text = '#' + QByteArray::number(m_iGUIDCacheCapacity) + '#';
        text.reserve(text.size() + read.size() - entriesFrom + 1);
        text += QByteArrayView(read).sliced(entriesFrom - 1);
    } else {
        QStringList written;
        written.reserve(m_aGUIDCache.size());
        for (qsizetype i = 0; i < m_aGUIDCache.size(); ++i) {
            if (m_mGUIDCacheStates.State(i) == GUIDCACHE_FROM_FILE && dropped > 0) {
                --dropped;
                continue;
            }
            written.append(m_aGUIDCache[i]);
        }
        text = GUIDCacheFile::FormatRewrite(m_iGUIDCacheCapacity, written);
    }
    m_iGUIDCacheFileCapacity = -1;
    if (path.isEmpty() || !GUIDCacheFile::Rewrite(path, text))
        return;
    m_bGUIDCacheHeaderBehind = false;
    if (complete) {
        m_iGUIDCacheFileCapacity = m_iGUIDCacheCapacity;
        m_iGUIDCacheFileSize = GUIDCacheFile::ByteOrderMarkSize + text.size();
    }
    for (qsizetype i = 0; i < m_mGUIDCacheStates.size(); ++i) {
        if (m_mGUIDCacheStates.State(i) == GUIDCACHE_NEW)
            m_mGUIDCacheStates.SetState(i, GUIDCACHE_SEEN);
    }
    m_aGUIDCachePending.clear();
}
