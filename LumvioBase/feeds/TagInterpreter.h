#pragma once

#include "LumvioBaseExport.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <cstddef>
#include <mutex>

class RSSContentParser;
class Tag;

// One row of an element handler table: runs a member function of the record being
// filled on one element. The record is passed with every call, so one table serves
// every reader on every thread at once.
class LUMVIOBASE_EXPORT Interpreter {
public:
    virtual ~Interpreter() = default;
    // target is the record the table was made for (an RssItem* for the RSS item table).
    virtual void RunInterpreter(void* target, Tag* tag, RSSContentParser* reader) const = 0;
};

template <class T> class TagInterpreter final : public Interpreter {
public:
    using Handler = void (T::*)(Tag*, RSSContentParser*);

    explicit TagInterpreter(Handler handler)
        : m_pHandler(handler)
    {
    }

    void RunInterpreter(void* target, Tag* tag, RSSContentParser* reader) const override
    {
        if (target && tag)
            (static_cast<T*>(target)->*m_pHandler)(tag, reader);
    }

private:
    Handler m_pHandler;
};

// A handler table keyed by normalised element name ("title", "10:duration"). It is
// filled once, at library load or by whichever thread first needs it, and read without
// a lock afterwards; it owns its handlers.
class TagInterpreterTable {
public:
    using Map = QHash<QString, Interpreter*>;

    template <class Fill> const Map& Get(Fill fill)
    {
        if (!m_bFilled.load(std::memory_order_acquire)) {
            std::lock_guard<std::mutex> guard(m_lock);
            if (!m_bFilled.load(std::memory_order_relaxed)) {
                fill(m_mInterpreters);
                m_bFilled.store(true, std::memory_order_release);
            }
        }
        return m_mInterpreters;
    }

    // Only at library unload, when no reader runs any more.
    void Destroy()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        qDeleteAll(m_mInterpreters);
        m_mInterpreters.clear();
        m_bFilled.store(false, std::memory_order_release);
    }

    ~TagInterpreterTable() { qDeleteAll(m_mInterpreters); }

private:
    Map m_mInterpreters;
    std::atomic<bool> m_bFilled { false };
    std::mutex m_lock;
};

// One row of a table as the record classes list them: element name and handler.
template <class T> struct TagInterpreterRow {
    const char* pszKey;
    typename TagInterpreter<T>::Handler pHandler;
};

template <class T, std::size_t N>
void FillTagInterpreters(TagInterpreterTable::Map& table, const TagInterpreterRow<T> (&rows)[N])
{
    for (const TagInterpreterRow<T>& row : rows)
        table.insert(QString::fromLatin1(row.pszKey), new TagInterpreter<T>(row.pHandler));
}

// Looks a handler up and runs it on the record; false when the name has no row.
inline bool RunTagInterpreter(const TagInterpreterTable::Map& table, const QString& key,
    void* target, Tag* tag, RSSContentParser* reader)
{
    const auto it = table.constFind(key);
    if (it == table.constEnd())
        return false;
    it.value()->RunInterpreter(target, tag, reader);
    return true;
}
