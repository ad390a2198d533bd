#include "database/MemoryHeap.h"

#include <cstdlib>
#include <mutex>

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
        m_aBlocks.append(pBlock);
        m_aFreeIndices.reserve(m_iObjectsPerBlock);
        for (int i = 0; i < m_iObjectsPerBlock; ++i)
            m_aFreeIndices.append(m_iTotalIndices + i);
        m_iTotalIndices += m_iObjectsPerBlock;
    }

    const int n = m_aFreeIndices.takeFirst();
    char* pObject = m_aBlocks[n / m_iObjectsPerBlock]
        + static_cast<size_t>(m_iObjectSize) * (n % m_iObjectsPerBlock);
    m_mObjectIndices.insert(pObject, n);
    return pObject;
}

void MemoryHeap::operator_delete(void* pObject)
{
    std::lock_guard<QRecursiveMutex> lock(m_csLock);
    auto it = m_mObjectIndices.find(pObject);
    if (it == m_mObjectIndices.end())
        return;
    m_aFreeIndices.append(it.value());
    m_mObjectIndices.erase(it);
}
