#pragma once

#include "LumvioBaseExport.h"

#include <QList>
#include <QRecursiveMutex>

#include <map>
#include <vector>

// Fixed-size object pool: objects of one size drawn from blocks of 500, so that
// values cost no heap call of their own. Freed indices are reused first in, first out.
// Safe to call from any thread.
class LUMVIOBASE_EXPORT MemoryHeap {
public:
    static constexpr int ObjectsPerBlock = 500;

    explicit MemoryHeap(int iObjectSize);
    ~MemoryHeap();
    MemoryHeap(const MemoryHeap&) = delete;
    MemoryHeap& operator=(const MemoryHeap&) = delete;

    // An address for one object, or null when a new block could not be had or the
    // size asked for is larger than the pool's objects.
    void* operator_new(unsigned nSize);
    // Gives the object's index back; an address the pool did not hand out is ignored.
    void operator_delete(void* pObject);

private:
    // Blocks by start address, for the index of an address; a flag per index says whether
    // it is handed out (no table entry per object: a pool may hold millions).
    std::map<const char*, int> m_mBlockStarts;
    std::vector<unsigned char> m_aInUse;
    QList<int> m_aFreeIndices;
    int m_iObjectSize;
    int m_iObjectsPerBlock = ObjectsPerBlock;
    int m_iTotalIndices = 0;
    QList<char*> m_aBlocks;
    QRecursiveMutex m_csLock;
};

// While one lives, the process heap's growth is backed with memory ahead of its use rather
// than by a page fault per page touched: a load that fills hundreds of megabytes with small
// objects spends most of its time in those faults (most of all in a virtual machine, where
// each fault is a trap to the host). From the first backing on, the heap grows in steps of
// several huge pages. Poll backs what the heap grew by since the last growth backed (also
// growth made while no backing lived), with huge pages where they fit, on a short-lived
// thread of its own while the allocator starts handing it out (a growth too small for a
// huge page is backed at once, on the calling thread). The heap below the end it had when
// the first backing began is left alone. Poll costs a function call and does nothing when
// no backing is alive on the thread, so a loop may call it for every item.
class LUMVIOBASE_EXPORT HeapGrowthBacking {
public:
    HeapGrowthBacking();
    ~HeapGrowthBacking();
    HeapGrowthBacking(const HeapGrowthBacking&) = delete;
    HeapGrowthBacking& operator=(const HeapGrowthBacking&) = delete;

    // Backs what the heap grew by since a backing last did, when one lives on this thread.
    static void Poll();

private:
    HeapGrowthBacking* m_pOuter;
};
