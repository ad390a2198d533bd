#include "posts/GUIDCacheIndex.h"

#include "database/MemoryHeap.h"

#include <QHashFunctions>

#include <algorithm>
#include <bit>

namespace {
constexpr size_t MinimumSlots = 16;

// Slots for that many entries at a fill of at most three quarters. The slots carry a part
// of the hash, so a longer probe compares integers, not texts; a table that a store's
// refreshes fill past one half stays its size rather than doubling.
size_t SlotsFor(size_t count)
{
    return std::max(MinimumSlots, std::bit_ceil(count + count / 3 + 1));
}

// One sequence for every index of the process: a generation is never reused, not even by
// an index made where a deleted one lived.
quint64 NextGeneration()
{
    static std::atomic<quint64> last { 0 };
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}
}

GUIDCacheIndex::GUIDCacheIndex(QStringList* entries)
    : m_pEntries(entries)
    , m_iGeneration(NextGeneration())
{
}

void GUIDCacheIndex::EntriesLost()
{
    m_iGeneration.store(NextGeneration(), std::memory_order_relaxed);
}

quint32 GUIDCacheIndex::HashOf(const QString& text)
{
    // The texts come from feeds: with the process's random seed, no feed can choose GUIDs
    // that all land in one run of the table.
    return quint32(qHash(text, QHashSeed::globalSeed()));
}

size_t GUIDCacheIndex::Probe(const QString& text, quint32 hash) const
{
    const size_t mask = m_aSlots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot slot = m_aSlots[i];
        if (slot == 0)
            return i;
        if (quint32(slot >> 32) == hash && m_pEntries->at(qsizetype(quint32(slot)) - 1) == text)
            return i;
    }
}

qsizetype GUIDCacheIndex::LastFound(const QString& text) const
{
    // Entries are unique and an entry's characters cannot change while the list shares
    // them, so the same characters are that entry, wherever it stands now.
    const qsizetype last = m_iLastFound.load(std::memory_order_relaxed);
    if (last < 0 || last >= m_pEntries->size() || text.isEmpty())
        return -1;
    const QString& entry = m_pEntries->at(last);
    return entry.constData() == text.constData() && entry.size() == text.size() ? last : -1;
}

qsizetype GUIDCacheIndex::Find(const QString& text) const
{
    if (m_aSlots.empty())
        return -1;
    if (const qsizetype last = LastFound(text); last >= 0)
        return last;
    const Slot slot = m_aSlots[Probe(text, HashOf(text))];
    if (slot == 0)
        return -1;
    const qsizetype found = qsizetype(quint32(slot)) - 1;
    m_iLastFound.store(found, std::memory_order_relaxed);
    return found;
}

qsizetype GUIDCacheIndex::Find(const QString& text, qsizetype guess) const
{
    if (guess < 0 || guess >= m_pEntries->size() || m_pEntries->at(guess) != text)
        return Find(text);
    m_iLastFound.store(guess, std::memory_order_relaxed);
    return guess;
}

int GUIDCacheIndex::value(const QString& text, int none) const
{
    const qsizetype at = Find(text);
    return at < 0 ? none : State(at);
}

std::pair<qsizetype, bool> GUIDCacheIndex::Insert(const QString& text, int state)
{
    // A load enters each text it just found: that costs no copy.
    if (const qsizetype last = LastFound(text); last >= 0)
        return { last, false };
    return InsertNew(QString(text), state);
}

std::pair<qsizetype, bool> GUIDCacheIndex::Insert(QString&& text, int state)
{
    if (const qsizetype last = LastFound(text); last >= 0)
        return { last, false };
    return InsertNew(std::move(text), state);
}

std::pair<qsizetype, bool> GUIDCacheIndex::InsertNew(QString&& text, int state)
{
    if (SlotsFor(m_aStates.size() + 1) > m_aSlots.size())
        Rebuild(SlotsFor(m_aStates.size() + 1));
    const quint32 hash = HashOf(text);
    const size_t at = Probe(text, hash);
    if (m_aSlots[at] != 0) {
        const qsizetype found = qsizetype(quint32(m_aSlots[at])) - 1;
        m_iLastFound.store(found, std::memory_order_relaxed);
        return { found, false };
    }
    const qsizetype position = m_pEntries->size();
    // A full list grows by a quarter, not twice over: a store loaded with room for its
    // refreshes rarely needs more than a little beyond it, and its list is most of the
    // cache's memory.
    // The arrays beside the list grow with it (each on its own, should one have been
    // given a little more room than the list).
    const qsizetype more = std::max<qsizetype>(16, position / 4);
    if (position == m_pEntries->capacity())
        m_pEntries->reserve(position + more);
    if (m_aStates.size() == m_aStates.capacity())
        m_aStates.reserve(size_t(position + more));
    if (m_aPosts.size() == m_aPosts.capacity())
        m_aPosts.reserve(size_t(position + more));
    // A post kept aside under this text is the entry's from now on.
    m_aPosts.push_back(m_mOtherPosts.isEmpty() ? nullptr : m_mOtherPosts.take(text));
    m_aStates.push_back(quint8(state));
    m_pEntries->append(std::move(text));
    m_aSlots[at] = (Slot(hash) << 32) | Slot(quint32(position + 1));
    m_iLastFound.store(position, std::memory_order_relaxed);
    return { position, true };
}

void GUIDCacheIndex::Remove(std::vector<qsizetype> positions)
{
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    if (positions.empty())
        return;
    EntriesLost();
    // One pass over the entries, then the table once: the positions after each moved.
    qsizetype kept = 0;
    auto next = positions.begin();
    for (qsizetype at = 0; at < m_pEntries->size(); ++at) {
        if (next != positions.end() && *next == at) {
            ++next;
            // Its post is still found by the text.
            if (Focusable* post = m_aPosts[size_t(at)])
                m_mOtherPosts.insert(m_pEntries->at(at), post);
            continue;
        }
        if (kept != at) {
            (*m_pEntries)[kept] = std::move((*m_pEntries)[at]);
            m_aStates[size_t(kept)] = m_aStates[size_t(at)];
            m_aPosts[size_t(kept)] = m_aPosts[size_t(at)];
        }
        ++kept;
    }
    m_pEntries->resize(kept);
    m_aStates.resize(size_t(kept));
    m_aPosts.resize(size_t(kept));
    Rebuild(m_aSlots.size());
}

void GUIDCacheIndex::Reserve(qsizetype count, qsizetype room)
{
    const size_t wanted = size_t(std::max(count, size()));
    m_aStates.reserve(wanted + size_t(std::max<qsizetype>(room, 0)));
    m_aPosts.reserve(wanted + size_t(std::max<qsizetype>(room, 0)));
    m_pEntries->reserve(qsizetype(wanted) + std::max<qsizetype>(room, 0));
    if (SlotsFor(wanted) > m_aSlots.size())
        Rebuild(SlotsFor(wanted));
}

Focusable* GUIDCacheIndex::Post(const QString& key) const
{
    const qsizetype at = Find(key);
    return at >= 0 ? m_aPosts[size_t(at)] : m_mOtherPosts.value(key, nullptr);
}

bool GUIDCacheIndex::EntryOrKey(const QString& text) const
{
    // A key that is no entry is only in the hash aside.
    return Find(text) >= 0 || m_mOtherPosts.value(text, nullptr) != nullptr;
}

void GUIDCacheIndex::SetPost(const QString& key, Focusable* post)
{
    const qsizetype at = Find(key);
    if (at >= 0)
        m_aPosts[size_t(at)] = post;
    else
        m_mOtherPosts.insert(key, post);
}

void GUIDCacheIndex::ErasePost(const QString& key, const Focusable* post)
{
    const qsizetype at = Find(key);
    if (at >= 0) {
        if (m_aPosts[size_t(at)] == post)
            m_aPosts[size_t(at)] = nullptr;
        return;
    }
    const auto it = m_mOtherPosts.find(key);
    if (it != m_mOtherPosts.end() && it.value() == post)
        m_mOtherPosts.erase(it);
}

bool GUIDCacheIndex::HasPosts() const
{
    return !m_mOtherPosts.isEmpty()
        || std::any_of(m_aPosts.begin(), m_aPosts.end(), [](Focusable* post) { return post; });
}

void GUIDCacheIndex::Rebuild(size_t length)
{
    // Allocated, then backed by a running load, then cleared: the clearing touches it all.
    const size_t size = std::max(length, MinimumSlots);
    std::vector<Slot> table;
    table.reserve(size);
    HeapGrowthBacking::Poll();
    table.assign(size, 0);
    m_aSlots = std::move(table);
    const size_t mask = m_aSlots.size() - 1;
    for (qsizetype position = 0; position < m_pEntries->size(); ++position) {
        const quint32 hash = HashOf(m_pEntries->at(position));
        size_t i = hash & mask;
        while (m_aSlots[i] != 0)
            i = (i + 1) & mask;
        m_aSlots[i] = (Slot(hash) << 32) | Slot(quint32(position + 1));
    }
}
