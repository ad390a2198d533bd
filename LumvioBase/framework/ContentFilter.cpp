#include "framework/ContentFilter.h"

#include <QtGlobal>

ContentFilter::ContentFilter() = default;

ContentFilter::ContentFilter(const ContentFilter* other)
{
    SetContentFilter(other, 0);
}

void ContentFilter::SetContentFilter(const ContentFilter* other, int merge)
{
    Q_UNUSED(merge);
    if (!other || other == this)
        return;
    m_iFilterStatus = other->m_iFilterStatus;
}

int ContentFilter::IsSame(const ContentFilter* other) const
{
    if (!other)
        return 0;
    return m_iFilterStatus == other->m_iFilterStatus ? 1 : 0;
}

int ContentFilter::SetFilterActivity(int active)
{
    const int before = m_iFilterStatus;
    if (active)
        m_iFilterStatus &= ~FILTER_INACTIVE;
    else
        m_iFilterStatus |= FILTER_INACTIVE;
    return before != m_iFilterStatus ? 1 : 0;
}
