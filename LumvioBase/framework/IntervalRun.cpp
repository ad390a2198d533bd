/*
 * Keeps the targets of one maintenance timer in parallel lists of pointers, keys and removal
 * flags, and calls them when the timer ticks. Run purges flagged entries, copies the lists under
 * the lock and then calls the targets with the lock released, so the lists may change during a
 * pass. While m_bRunning is set, RemoveEntry only flags, which keeps Run's positions matched to
 * the flags.
 */
#include "framework/IntervalRun.h"

#include "framework/Focusable.h"
#include "framework/PeriodicUpdateManager.h"
#include "framework/ResourceController.h"

namespace {
void ReserveTarget(ResourceController* target)
{
    target->Reserve();
}
void ReserveTarget(Focusable* target)
{
    target->Reserve();
}
void ReleaseTarget(ResourceController* target)
{
    target->Release();
}
void ReleaseTarget(Focusable* target)
{
    target->Release(nullptr);
}
bool SchedulerGone()
{
    return PeriodicUpdateManager::GetCurrentScheduler() == nullptr;
}
}

void IntervalRun::AddReference()
{
    RecursiveLockGuard guard(m_csLock);
    ++m_nReferences;
}

// With two holders the count is 3: the first release leaves 2 and returns 0, the second leaves 1
// and destroys the run. The guard's scope ends before the delete because m_csLock is a member and
// must be unlocked while it exists.
int IntervalRun::ReleaseRun()
{
    {
        RecursiveLockGuard guard(m_csLock);
        --m_nReferences;
        if (m_nReferences > 1)
            return 0;
    }
    delete this;
    return 1;
}

int IntervalRun::GetLiveCount()
{
    RecursiveLockGuard guard(m_csLock);
    return m_nCount;
}

template <class Target> TargetIntervalRun<Target>::~TargetIntervalRun()
{
    for (Target* target : std::as_const(m_aEntries)) {
        if (target)
            ReleaseTarget(target);
    }
}

template <class Target> int TargetIntervalRun<Target>::AddEntry(Target* target, int key)
{
    RecursiveLockGuard guard(m_csLock);
    if (ContainsEntry(target, key))
        return 0;
    ReserveTarget(target);
    m_aEntries.append(target);
    m_aKeys.append(key);
    m_aRemovalFlags.append(0);
    ++m_nCount;
    return 1;
}

template <class Target> int TargetIntervalRun<Target>::RemoveEntry(Target* target, int key)
{
    RecursiveLockGuard guard(m_csLock);
    for (qsizetype i = 0; i < m_aEntries.size(); ++i) {
        if (m_aEntries[i] != target || m_aKeys[i] != key)
            continue;
        if (m_aRemovalFlags[i])
            return 0;
        if (m_bRunning) {
            // The target stays reserved, since the running pass still has a plain pointer to it.
            m_aRemovalFlags[i] = 1;
        } else {
            ReleaseTarget(target);
            m_aEntries.removeAt(i);
            m_aKeys.removeAt(i);
            m_aRemovalFlags.removeAt(i);
        }
        // Counted off at once, flagged or not, so the later purge leaves m_nCount alone.
        --m_nCount;
        return 1;
    }
    return 0;
}

template <class Target> int TargetIntervalRun<Target>::ContainsEntry(Target* target, int key) const
{
    for (qsizetype i = 0; i < m_aEntries.size(); ++i) {
        if (m_aEntries[i] == target && m_aKeys[i] == key)
            return 1;
    }
    return 0;
}

template <class Target> bool TargetIntervalRun<Target>::Purge()
{
    // The index advances only past a kept entry; after removeAt the next entry sits at the same
    // index.
    for (qsizetype i = 0; i < m_aEntries.size();) {
        if (m_aRemovalFlags[i]) {
            if (m_aEntries[i])
                ReleaseTarget(m_aEntries[i]);
            m_aEntries.removeAt(i);
            m_aKeys.removeAt(i);
            m_aRemovalFlags.removeAt(i);
        } else {
            ++i;
        }
        if (SchedulerGone())
            return false;
    }
    return true;
}

// The template bodies live in this source, so another target type needs its own instantiation
// here.
template class TargetIntervalRun<ResourceController>;
template class TargetIntervalRun<Focusable>;

void RCIntervalRun::Run()
{
    QList<ResourceController*> entries;
    QList<int> keys;
    {
        RecursiveLockGuard guard(m_csLock);
        if (!Purge())
            return;
        m_bRunning = 1;
        entries = m_aEntries;
        keys = m_aKeys;
    }
    // Entries are only flagged, never taken out, while the pass runs, so positions hold.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        ResourceController* target = entries[i];
        int flagged = 0;
        {
            RecursiveLockGuard guard(m_csLock);
            // A position beyond the flag list reads as 1, so its target is skipped.
            flagged = m_aRemovalFlags.value(i, 1);
        }
        if (target && !flagged && !target->IsResourceCtrlClosed())
            target->PerformMaintenance(keys[i]);
        if (SchedulerGone())
            return;
    }
    RecursiveLockGuard guard(m_csLock);
    m_bRunning = 0;
}

void FocusableIntervalRun::Run()
{
    QList<Focusable*> entries;
    QList<int> keys;
    {
        RecursiveLockGuard guard(m_csLock);
        if (!Purge())
            return;
        m_bRunning = 1;
        entries = m_aEntries;
        keys = m_aKeys;
    }
    // Flags are not looked at here: a record removed during the pass is still called this time,
    // and stays reserved until the next purge.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i])
            entries[i]->PerformMaintenance(keys[i]);
        if (SchedulerGone())
            return;
    }
    RecursiveLockGuard guard(m_csLock);
    m_bRunning = 0;
}
