// The GUID cache of a post store: the feed GUIDs of its bin or channel seen before, kept
// in a file so that a refresh recognises new posts after the user deleted the old ones
// and across restarts.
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
    GUIDCacheFile::Content content = GUIDCacheFile::Parse(bytes);
    if (content.m_iCapacity) {
        const int minimum = m_bBulkChannel ? GUIDCACHE_BULK_CAPACITY : GUIDCACHE_DEFAULT_CAPACITY;
        m_iGUIDCacheCapacity = std::max(*content.m_iCapacity, minimum);
    }
    bool matches = content.m_bCanonical && m_aGUIDCache.isEmpty();
    m_aGUIDCache.reserve(m_aGUIDCache.size() + content.m_aEntries.size());
    m_mGUIDCacheStates.reserve(m_mGUIDCacheStates.size() + content.m_aEntries.size());
    for (QString& entry : content.m_aEntries) {
        auto it = m_mGUIDCacheStates.constFind(entry);
        if (it != m_mGUIDCacheStates.constEnd()) {
            matches = false;
            continue;
        }
        m_mGUIDCacheStates.insert(entry, GUIDCACHE_FROM_FILE);
        m_aGUIDCache.append(std::move(entry));
    }
    m_bGUIDCacheLoaded = 1;
    m_iGUIDCacheFileCapacity = matches ? *content.m_iCapacity : -1;
    m_iGUIDCacheFileSize = matches ? bytes.size() : -1;
    const qint64 entries = m_aGUIDCache.size();
    if (qint64(m_iGUIDCacheCapacity) + GUIDCACHE_HEADROOM < entries)
        m_iGUIDCacheCapacity = int(std::min<qint64>(entries + GUIDCACHE_HEADROOM, INT_MAX));
}

int PostCtrl::DoesGUIDExist(const QString& guid, int mark)
{
    LoadGUIDCache();
    if (guid.isEmpty())
        return 0;
    StoreLock lock(this);
    auto known = m_mGUIDCacheStates.find(guid);
    if (known != m_mGUIDCacheStates.end()) {
        // An entry still waiting for its first write keeps waiting.
        if (known.value() != GUIDCACHE_NEW)
            known.value() = GUIDCACHE_SEEN;
        return 1;
    }
    m_aGUIDCache.append(guid);
    m_mGUIDCacheStates.insert(guid, mark);
    m_iGUIDCacheFileCapacity = -1;
    if (mark == GUIDCACHE_NEW)
        m_aGUIDCachePending.append(guid);
    return 0;
}

QString PostCtrl::GUIDCacheEntry(const QString& guid)
{
    LoadGUIDCache();
    StoreLock lock(this);
    const auto known = m_mGUIDCacheStates.constFind(guid);
    return known == m_mGUIDCacheStates.constEnd() ? QString() : known.key();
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
    for (const QString& guid : guids) {
        auto it = m_mGUIDCacheStates.find(guid);
        if (it == m_mGUIDCacheStates.end() || it.value() != GUIDCACHE_NEW)
            continue;
        m_mGUIDCacheStates.erase(it);
        m_iGUIDCacheFileCapacity = -1;
        // New entries sit at the end.
        const qsizetype at = m_aGUIDCache.lastIndexOf(guid);
        if (at >= 0)
            m_aGUIDCache.removeAt(at);
        m_aGUIDCachePending.removeOne(guid);
    }
}

void PostCtrl::UpdateGUIDCache(int append)
{
    StoreLock lock(this);
    if (!m_bGUIDCacheLoaded)
        return;
    const QString path = GetGUIDCachePath();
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
            m_mGUIDCacheStates[entry] = GUIDCACHE_SEEN;
        m_aGUIDCachePending.clear();
        return;
    }

    // The newest entries read from the file and not seen again are written, up to the
    // capacity; every other entry is written.
    std::vector<int> states;
    states.reserve(size_t(m_aGUIDCache.size()));
    qint64 fromFile = 0;
    for (const QString& entry : std::as_const(m_aGUIDCache)) {
        const int state = m_mGUIDCacheStates.value(entry, GUIDCACHE_SEEN);
        fromFile += state == GUIDCACHE_FROM_FILE ? 1 : 0;
        states.push_back(state);
    }
    qint64 dropped = std::max<qint64>(0, fromFile - std::max(0, m_iGUIDCacheCapacity));
    // Nothing entered or dropped since the file was read or written, and the same capacity:
    // the file is what would be written, unless someone else changed it since.
    if (dropped == 0 && m_iGUIDCacheFileCapacity >= 0
        && m_iGUIDCacheFileCapacity == m_iGUIDCacheCapacity && !path.isEmpty()
        && QFileInfo(path).size() == m_iGUIDCacheFileSize)
        return;
    const bool complete = dropped == 0;
    QStringList written;
    written.reserve(m_aGUIDCache.size());
    for (qsizetype i = 0; i < m_aGUIDCache.size(); ++i) {
        if (states[size_t(i)] == GUIDCACHE_FROM_FILE && dropped > 0) {
            --dropped;
            continue;
        }
        written.append(m_aGUIDCache[i]);
    }
    m_iGUIDCacheFileCapacity = -1;
    const QByteArray text = GUIDCacheFile::FormatRewrite(m_iGUIDCacheCapacity, written);
    if (path.isEmpty() || !GUIDCacheFile::Rewrite(path, text))
        return;
    if (complete) {
        m_iGUIDCacheFileCapacity = m_iGUIDCacheCapacity;
        m_iGUIDCacheFileSize = GUIDCacheFile::ByteOrderMarkSize + text.size();
    }
    for (qsizetype i = 0; i < m_aGUIDCache.size(); ++i) {
        if (states[size_t(i)] == GUIDCACHE_NEW)
            m_mGUIDCacheStates[m_aGUIDCache[i]] = GUIDCACHE_SEEN;
    }
    m_aGUIDCachePending.clear();
}
