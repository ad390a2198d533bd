#pragma once

#include "LumvioCtrlExport.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <utility>
#include <vector>

// The states of a post store's GUID cache entries, found by entry text. The texts are the
// store's entry list itself (kept in cache order); the index holds, per entry, one state
// byte and one slot of an open-addressing table (a part of the text's hash and the
// entry's position), so a store of a thousand posts spends about 17 bytes an entry on it
// rather than a node of a hash of texts. Every entry text is in the index once.
//
// The store's posts by feed GUID live here too: a post's key is nearly always an entry of
// its store's cache, so the entry's post costs a pointer beside its state (8 bytes an
// entry more, against some 48 for a node of a second hash); a key that is no entry (yet
// or any more) is kept in a hash aside until an entry of that text comes.
//
// The reading members follow QHash's names, so that a reader asks it as it would a map
// of texts to states.
class Focusable;

class LUMVIOCTRL_EXPORT GUIDCacheIndex {
public:
    // The entry list lives as long as the index; only the index changes it.
    explicit GUIDCacheIndex(QStringList* entries);

    qsizetype size() const { return qsizetype(m_aStates.size()); }
    bool isEmpty() const { return m_aStates.empty(); }
    bool contains(const QString& text) const { return Find(text) >= 0; }
    // The entry's state, or none when the text is not in the cache.
    int value(const QString& text, int none = 0) const;

    // The entry's position in the list, or -1.
    qsizetype Find(const QString& text) const;
    // The same, the entry at the guessed position compared first: a reader that meets the
    // texts in the order of the entries (a load, mostly) finds each without hashing it.
    qsizetype Find(const QString& text, qsizetype guess) const;
    // The position of the text's entry, appended with the state when it is new; the flag
    // tells whether it was appended.
    std::pair<qsizetype, bool> Insert(QString&& text, int state);
    std::pair<qsizetype, bool> Insert(const QString& text, int state);
    int State(qsizetype at) const { return m_aStates[size_t(at)]; }
    void SetState(qsizetype at, int state) { m_aStates[size_t(at)] = quint8(state); }
    // Takes the entries at those positions out of the list; the others keep their order.
    void Remove(std::vector<qsizetype> positions);
    // Room for that many entries in all, so that a load of a known size grows nothing, and
    // for room more in the list (the table's own spare room is what its fill leaves).
    void Reserve(qsizetype count, qsizetype room);
    // Changes whenever an entry may have left the cache (and only then); no two indexes
    // ever share a value, so a caller that kept one knows, by comparing, that this very
    // cache still holds every entry it held then.
    quint64 Generation() const { return m_iGeneration.load(std::memory_order_relaxed); }
    // An entry may be gone: a new generation.
    void EntriesLost();

    // The post under that key, or null.
    Focusable* Post(const QString& key) const;
    // The text is an entry or a post's key, found with one look at the table.
    bool EntryOrKey(const QString& text) const;
    // The key finds that post from now on, in place of any other.
    void SetPost(const QString& key, Focusable* post);
    // The key finds nothing any more, when it found that post.
    void ErasePost(const QString& key, const Focusable* post);
    bool HasPosts() const;

private:
    // A slot: the high half the text's hash, the low half the position plus one; 0 is free.
    // The table is at most three quarters full.
    using Slot = quint64;

    static quint32 HashOf(const QString& text);
    // The entry last found or added when the text is that entry's own (the same shared
    // characters), else -1: a load asks for one post's key several times running, and
    // the entry itself answers without hashing the text again.
    qsizetype LastFound(const QString& text) const;
    // Insert for a text that is not the one found last.
    std::pair<qsizetype, bool> InsertNew(QString&& text, int state);
    // The slot holding the text, or the free slot where it would go.
    size_t Probe(const QString& text, quint32 hash) const;
    void Rebuild(size_t length);

    QStringList* m_pEntries;
    std::vector<quint8> m_aStates;
    // Beside the states: the post of each entry, or null.
    std::vector<Focusable*> m_aPosts;
    // The posts whose keys are no entry.
    QHash<QString, Focusable*> m_mOtherPosts;
    std::vector<Slot> m_aSlots;
    // Any value is safe to read (LastFound checks it), so readers on several threads need
    // no more than an atomic.
    mutable std::atomic<qsizetype> m_iLastFound { -1 };
    std::atomic<quint64> m_iGeneration;
};

// The posts of a store by feed GUID, as a map of texts to posts, over the cache's index.
class GUIDCachePosts {
public:
    explicit GUIDCachePosts(GUIDCacheIndex* index)
        : m_pIndex(index)
    {
    }
    bool isEmpty() const { return !m_pIndex->HasPosts(); }
    bool contains(const QString& key) const { return m_pIndex->Post(key) != nullptr; }
    Focusable* value(const QString& key) const { return m_pIndex->Post(key); }
    void insert(const QString& key, Focusable* post) { m_pIndex->SetPost(key, post); }
    void Erase(const QString& key, const Focusable* post) { m_pIndex->ErasePost(key, post); }

private:
    GUIDCacheIndex* m_pIndex;
};
