#include "database/DBTaskItem.h"

DBTaskItem::DBTaskItem(DBTaskItem* from)
{
    if (!from)
        return;
    m_bAllFields = from->m_bAllFields;
    m_iSlotIndex = from->m_iSlotIndex;
    m_aTasks = from->m_aTasks;
}

DBTaskItem::~DBTaskItem() = default;

void DBTaskItem::DefineFieldTaskType(int position, int task)
{
    if (position < 0)
        return;
    if (position < m_aTasks.size()) {
        m_aTasks[position] = task;
        return;
    }
    while (m_aTasks.size() < position)
        m_aTasks.append(TASK_SKIP);
    m_aTasks.append(task);
}

int DBTaskItem::UnDefineFieldTask(int position)
{
    if (position < 0 || position >= m_aTasks.size())
        return 0;
    m_aTasks.removeAt(position);
    return 1;
}

int DBTaskItem::IsDefinedTasksEmpty() const
{
    return m_aTasks.isEmpty() ? 1 : 0;
}
