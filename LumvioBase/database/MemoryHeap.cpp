#include "database/MemoryHeap.h"

#include <QtGlobal>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <unistd.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
thread_local HeapGrowthBacking* t_pBacking = nullptr;

#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
constexpr bool CanBack = true;
#else
constexpr bool CanBack = false;
#endif

// From the first backing on, the allocator grows its heap by at least this much at a time,
// so that each growth holds whole huge pages, and keeps as much free at its top when it
// gives memory back. Going back to its own default when a load ends would have it give the
// backed top back at once, and the next load back new memory again.
constexpr int GrowthStep = 16 * 1024 * 1024;
constexpr size_t HugePage = 2 * 1024 * 1024;

void StepHeapGrowth()
{
#ifdef __GLIBC__
    static const bool once = mallopt(M_TOP_PAD, GrowthStep) != 0;
    Q_UNUSED(once);
#endif
}

// How far the heap has been backed, by any thread: a growth the heap made while no backing
// lived is backed by the next one.
std::atomic<char*> g_pBackedEnd { nullptr };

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

quintptr PageSize()
{
#ifdef Q_OS_LINUX
    return quintptr(sysconf(_SC_PAGESIZE));
#else
    return 4096;
#endif
}

// Huge pages where whole ones fit, then memory for every page. Either request may be
// refused (no huge pages here, or the heap shrank meanwhile and the range is no longer
// mapped); the pages then fault in as before. Neither changes what the memory holds.
void BackRange([[maybe_unused]] quintptr from, [[maybe_unused]] size_t size)
{
#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
    if (size >= HugePage)
        madvise(reinterpret_cast<void*>(from), size, MADV_HUGEPAGE);
    madvise(reinterpret_cast<void*>(from), size, MADV_POPULATE_WRITE);
#endif
}
}

HeapGrowthBacking::HeapGrowthBacking()
    : m_pOuter(std::exchange(t_pBacking, this))
{
    if (!CanBack)
        return;
    StepHeapGrowth();
    // The first backing of the process takes the heap as it is; later ones go on from the
    // end the last one reached, which the heap may have grown past meanwhile.
    char* expected = nullptr;
    g_pBackedEnd.compare_exchange_strong(expected, HeapEnd());
    Poll();
}

HeapGrowthBacking::~HeapGrowthBacking()
{
    t_pBacking = m_pOuter;
}

void HeapGrowthBacking::Poll()
{
    if (!t_pBacking)
        return;
    char* end = HeapEnd();
    char* backed = g_pBackedEnd.load(std::memory_order_relaxed);
    // A heap given back lowers the mark, so that its growth past it is backed again.
    if (end == backed || !g_pBackedEnd.compare_exchange_strong(backed, end) || end < backed)
        return;
    // Whole pages only.
    static const quintptr page = PageSize();
    const quintptr from = (quintptr(backed) + page - 1) & ~(page - 1);
    if (quintptr(end) <= from)
        return;
    const size_t size = size_t(quintptr(end) - from);
    // A growth that holds huge pages is backed on a thread of its own while the load goes
    // on: the allocator hands the growth out over some milliseconds, and backing it takes
    // about as long again. The thread shares nothing with this one.
    if (size >= HugePage) {
        try {
            std::thread(BackRange, from, size).detach();
            return;
        } catch (const std::system_error&) {
        }
    }
    BackRange(from, size);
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
