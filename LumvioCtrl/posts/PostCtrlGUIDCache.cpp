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
    // Room for the entries a load will add, and for a refresh's new ones after it, so that
    // neither grows the list or the map once more.
    const qsizetype room
        = std::max(m_aGUIDCache.size() + content.m_aEntries.size(), m_iGUIDCacheExpected)
        + GUIDCACHE_HEADROOM;
    m_aGUIDCache.reserve(room);
    m_mGUIDCacheStates.reserve(room);
    for (QString& entry : content.m_aEntries) {
        // One lookup: the entry is made when the text is new.
        const qsizetype known = m_mGUIDCacheStates.size();
        int& state = m_mGUIDCacheStates[entry];
        if (m_mGUIDCacheStates.size() == known) {
            matches = false;
            continue;
        }
        state = GUIDCACHE_FROM_FILE;
        ++m_iGUIDCacheFromFile;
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
    // One lookup: the entry is made when the GUID is new.
    const qsizetype known = m_mGUIDCacheStates.size();
    int& state = m_mGUIDCacheStates[guid];
    if (m_mGUIDCacheStates.size() == known) {
        m_iGUIDCacheFromFile -= state == GUIDCACHE_FROM_FILE ? 1 : 0;
        // An entry still waiting for its first write keeps waiting.
        if (state != GUIDCACHE_NEW)
            state = GUIDCACHE_SEEN;
        return 1;
    }
    state = mark;
    m_aGUIDCache.append(guid);
    m_iGUIDCacheFileCapacity = -1;
    if (mark == GUIDCACHE_NEW)
        m_aGUIDCachePending.append(guid);
    return 0;
}

QString PostCtrl::EnterOwnGUID(const QString& key)
{
    LoadGUIDCache();
    if (key.isEmpty())
        return key;
    StoreLock lock(this);
    auto entry = m_mGUIDCacheStates.find(key);
    if (entry == m_mGUIDCacheStates.end()) {
        m_mGUIDCacheStates.insert(key, GUIDCACHE_OWN);
        m_aGUIDCache.append(key);
        m_iGUIDCacheFileCapacity = -1;
        return key;
    }
    m_iGUIDCacheFromFile -= entry.value() == GUIDCACHE_FROM_FILE ? 1 : 0;
    if (entry.value() != GUIDCACHE_NEW)
        entry.value() = GUIDCACHE_SEEN;
    return entry.key();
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
    qint64 dropped = std::max<qint64>(0, m_iGUIDCacheFromFile - std::max(0, m_iGUIDCacheCapacity));
    // Nothing entered or dropped since the file was read or written, and the same capacity:
    // the file is what would be written, unless someone else changed it since.
    if (dropped == 0 && m_iGUIDCacheFileCapacity >= 0
        && m_iGUIDCacheFileCapacity == m_iGUIDCacheCapacity && !path.isEmpty()
        && QFileInfo(path).size() == m_iGUIDCacheFileSize)
        return;
    std::vector<int> states;
    states.reserve(size_t(m_aGUIDCache.size()));
    for (const QString& entry : std::as_const(m_aGUIDCache))
        states.push_back(m_mGUIDCacheStates.value(entry, GUIDCACHE_SEEN));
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
