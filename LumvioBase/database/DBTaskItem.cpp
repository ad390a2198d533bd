#include "database/DBTaskItem.h"

#include <algorithm>
#include <utility>

DBTaskItem::DBTaskItem(DBTaskItem* from)
{
    if (!from)
        return;
    m_bAllFields = from->m_bAllFields;
    m_iSlotIndex = from->m_iSlotIndex;
    m_aTasks = from->m_aTasks;
    m_aReadPositions = from->m_aReadPositions;
}

DBTaskItem::~DBTaskItem() = default;

void DBTaskItem::DefineFieldTaskType(int position, int task)
{
    if (position < 0)
        return;
    int before = TASK_SKIP;
    if (position < m_aTasks.size()) {
        before = std::exchange(m_aTasks[position], task);
    } else {
        m_aTasks.resize(position, TASK_SKIP);
        m_aTasks.append(task);
    }
    // A list is defined field by field for each record a list of thousands reads: a read
    // that comes or goes moves one position of the read positions; only a stop changes
    // which of them count.
    if (before == TASK_STOP || task == TASK_STOP) {
        FindReadPositions();
        return;
    }
    if ((before == TASK_READ) == (task == TASK_READ))
        return;
    const auto tasks = m_aTasks.cbegin();
    if (std::find(tasks, tasks + position, int(TASK_STOP)) != tasks + position)
        return;
    const auto at = std::lower_bound(m_aReadPositions.cbegin(), m_aReadPositions.cend(), position);
    if (task == TASK_READ)
        m_aReadPositions.insert(at, position);
    else if (at != m_aReadPositions.cend() && *at == position)
        m_aReadPositions.erase(at);
}

int DBTaskItem::UnDefineFieldTask(int position)
{
    if (position < 0 || position >= m_aTasks.size())
        return 0;
    m_aTasks.removeAt(position);
    FindReadPositions();
    return 1;
}

int DBTaskItem::IsDefinedTasksEmpty() const
{
    return m_aTasks.isEmpty() ? 1 : 0;
}

void DBTaskItem::FindReadPositions()
{
    m_aReadPositions.clear();
    for (qsizetype p = 0; p < m_aTasks.size() && m_aTasks[p] != TASK_STOP; ++p) {
        if (m_aTasks[p] == TASK_READ)
            m_aReadPositions.append(int(p));
    }
}
