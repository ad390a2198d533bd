#include "database/DBTaskItem.h"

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
    if (position < m_aTasks.size()) {
        m_aTasks[position] = task;
    } else {
        while (m_aTasks.size() < position)
            m_aTasks.append(TASK_SKIP);
        m_aTasks.append(task);
    }
    FindReadPositions();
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
