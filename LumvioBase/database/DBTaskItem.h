#pragma once

#include "LumvioBaseExport.h"

#include <QList>
#include <QString>

// Texts a reader holds already, handed to a load so that the records it reads share them:
// for a one-piece text value it answers its own text equal to the decoded one, or a null
// string when it has none (the record then gets a text of its own).
class LUMVIOBASE_EXPORT DBTextSource {
public:
    virtual ~DBTextSource() = default;
    virtual QString Shared(int position, const QString& decoded) = 0;
};

// A field task list: which fields of a record one store operation reads or writes. It
// also remembers the slot it touched last, so one task list drives a whole load loop.
class LUMVIOBASE_EXPORT DBTaskItem {
public:
    enum Task : int {
        TASK_WRITE = 1,
        TASK_READ = 2,
        TASK_SKIP = 3,
        TASK_STOP = 4,
    };

    // Copies the switch, the slot and the tasks of another list, or starts empty.
    explicit DBTaskItem(DBTaskItem* from = nullptr);
    virtual ~DBTaskItem();

    // Positions between the end of the list and the one defined are filled with skips.
    void DefineFieldTaskType(int position, int task);
    // TASK_STOP beyond the list. Inline: a load asks it for each field of every record.
    int GetFieldTaskType(int position) const
    {
        return position < 0 || position >= m_aTasks.size() ? TASK_STOP : m_aTasks[position];
    }
    // Removes the entry so that every later one moves down; 0 outside the list.
    int UnDefineFieldTask(int position);
    int IsDefinedTasksEmpty() const;
    int GetDefinedTaskCount() const { return static_cast<int>(m_aTasks.size()); }
    // The positions with a read, in rising order, up to the first stop: kept with the list,
    // so that the reads of a whole load need not look for them.
    const QList<int>& GetReadPositions() const { return m_aReadPositions; }

    // Set: every field is read or written and the tasks are ignored.
    int m_bAllFields = 0;
    // The slot of the record last read, written or deleted with this list.
    int m_iSlotIndex = -1;
    // Asked by reads for the texts it holds; not copied with the list.
    DBTextSource* m_pTextSource = nullptr;
    // Set by a caller that opened the file itself (openDB answered 0) and closes it after
    // its last read: a read then leaves the open count alone. Not copied with the list.
    bool m_bFileHeld = false;

private:
    void FindReadPositions();

    QList<int> m_aTasks;
    QList<int> m_aReadPositions;
};
