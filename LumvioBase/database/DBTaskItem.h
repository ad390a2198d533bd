#pragma once

#include "LumvioBaseExport.h"

#include <QList>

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
    // TASK_STOP beyond the list.
    int GetFieldTaskType(int position) const;
    // Removes the entry so that every later one moves down; 0 outside the list.
    int UnDefineFieldTask(int position);
    int IsDefinedTasksEmpty() const;
    int GetDefinedTaskCount() const { return static_cast<int>(m_aTasks.size()); }

    // Set: every field is read or written and the tasks are ignored.
    int m_bAllFields = 0;
    // The slot of the record last read, written or deleted with this list.
    int m_iSlotIndex = -1;

private:
    QList<int> m_aTasks;
};
