#pragma once

#include "LumvioBaseExport.h"
#include "platform/Locks.h"

#include <QList>

class Focusable;
class ResourceController;

// One schedule of the maintenance scheduler: targets called with their keys once per
// timer period. The reference count starts at 1, a count no holder owns; the release
// that leaves it at 1 or below destroys the run, which lets go of every target still
// in it.
class LUMVIOBASE_EXPORT IntervalRun {
public:
    IntervalRun() = default;
    virtual ~IntervalRun() = default;
    IntervalRun(const IntervalRun&) = delete;
    IntervalRun& operator=(const IntervalRun&) = delete;

    // One timer tick: purge the entries removed during the last pass, then call the rest.
    virtual void Run() = 0;

    void AddReference();
    // 1 when the run was destroyed.
    int ReleaseRun();
    int GetLiveCount();

    unsigned m_nTimerID = 0;

protected:
    int m_nCount = 0;
    int m_nReferences = 1;
    RecursiveLock m_csLock;
    QList<int> m_aRemovalFlags;
    int m_bRunning = 0;
    QList<int> m_aKeys;
};

// Shared entry handling of the two run kinds; Target is ResourceController or Focusable.
template <class Target> class TargetIntervalRun : public IntervalRun {
public:
    ~TargetIntervalRun() override;
    // 0 when the exact pair is present already; otherwise the run holds the target.
    int AddEntry(Target* target, int key);
    // 0 when the pair is absent or already flagged; during a pass the entry is only
    // flagged, and the next purge lets go of it.
    int RemoveEntry(Target* target, int key);
    int ContainsEntry(Target* target, int key) const;

protected:
    // Under the run's lock: lets go of every flagged entry; false when the scheduler
    // went away meanwhile.
    bool Purge();
    QList<Target*> m_aEntries;
};

class LUMVIOBASE_EXPORT RCIntervalRun : public TargetIntervalRun<ResourceController> {
public:
    void Run() override;
};

class LUMVIOBASE_EXPORT FocusableIntervalRun : public TargetIntervalRun<Focusable> {
public:
    void Run() override;
};
