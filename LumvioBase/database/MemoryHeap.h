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
