#include "database/MemoryHeap.h"

#include <QtGlobal>

#include <cstdlib>
#include <mutex>
#include <utility>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {
thread_local HeapGrowthBacking* t_pBacking = nullptr;

// The end of the heap the allocator grows by moving the program break; null where there
// is none to watch.
char* HeapEnd()
{
#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
    return static_cast<char*>(sbrk(0));
#else
    return nullptr;
#endif
}
}

HeapGrowthBacking::HeapGrowthBacking()
    : m_pSeenEnd(HeapEnd())
    , m_pOuter(std::exchange(t_pBacking, this))
{
}

HeapGrowthBacking::~HeapGrowthBacking()
{
    t_pBacking = m_pOuter;
}

void HeapGrowthBacking::Poll()
{
    HeapGrowthBacking* backing = t_pBacking;
    if (!backing)
        return;
    char* end = HeapEnd();
    char* seen = std::exchange(backing->m_pSeenEnd, end);
    if (end <= seen)
        return;
#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
    // Whole pages only. A kernel without the request refuses it and the pages fault in as before;
    // another thread shrinking the heap in between makes the range unmapped, which is refused as
    // well.
    static const quintptr page = quintptr(sysconf(_SC_PAGESIZE));
    const quintptr from = (quintptr(seen) + page - 1) & ~(page - 1);
    if (quintptr(end) > from)
        madvise(reinterpret_cast<void*>(from), size_t(quintptr(end) - from), MADV_POPULATE_WRITE);
#endif
}

MemoryHeap::MemoryHeap(int iObjectSize)
    : m_iObjectSize(iObjectSize > 0 ? iObjectSize : 1)
{
}

MemoryHeap::~MemoryHeap()
{
    for (char* pBlock : m_aBlocks)
        std::free(pBlock);
}

void* MemoryHeap::operator_new(unsigned nSize)
{
    if (nSize > static_cast<unsigned>(m_iObjectSize))
        return nullptr;

    std::lock_guard<QRecursiveMutex> lock(m_csLock);
    if (m_aFreeIndices.isEmpty()) {
        // malloc aligns for any object; the size is a multiple of the object's alignment.
        auto* pBlock = static_cast<char*>(
            std::malloc(static_cast<size_t>(m_iObjectSize) * m_iObjectsPerBlock));
        if (!pBlock)
            return nullptr;
        m_mBlockStarts.emplace(pBlock, int(m_aBlocks.size()));
        m_aBlocks.append(pBlock);
        m_aInUse.resize(size_t(m_iTotalIndices + m_iObjectsPerBlock), 0);
        m_aFreeIndices.reserve(m_iObjectsPerBlock);
        for (int i = 0; i < m_iObjectsPerBlock; ++i)
            m_aFreeIndices.append(m_iTotalIndices + i);
        m_iTotalIndices += m_iObjectsPerBlock;
    }

    const int n = m_aFreeIndices.takeFirst();
    char* pObject = m_aBlocks[n / m_iObjectsPerBlock]
        + static_cast<size_t>(m_iObjectSize) * (n % m_iObjectsPerBlock);
    m_aInUse[size_t(n)] = 1;
    return pObject;
}

void MemoryHeap::operator_delete(void* pObject)
{
    const auto* pAddress = static_cast<const char*>(pObject);
    std::lock_guard<QRecursiveMutex> lock(m_csLock);
    auto it = m_mBlockStarts.upper_bound(pAddress);
    if (it == m_mBlockStarts.begin())
        return;
    --it;
    // Compared as numbers: the address may lie in no block at all.
    const auto offset
        = reinterpret_cast<quintptr>(pAddress) - reinterpret_cast<quintptr>(it->first);
    const auto blockBytes = quintptr(m_iObjectSize) * quintptr(m_iObjectsPerBlock);
    if (offset >= blockBytes || offset % quintptr(m_iObjectSize) != 0)
        return;
    const int n = it->second * m_iObjectsPerBlock + int(offset / quintptr(m_iObjectSize));
    if (!m_aInUse[size_t(n)])
        return;
    m_aInUse[size_t(n)] = 0;
    m_aFreeIndices.append(n);
}
