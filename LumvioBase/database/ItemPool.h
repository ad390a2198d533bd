#pragma once

#include "database/MemoryHeap.h"

#include <cstddef>

// The pool of one typed value class; used only inside the library, behind each class's
// own operator new and delete.
template <class T> class ItemPool {
public:
    static void* Allocate(std::size_t nSize)
    {
        return s_pCache ? s_pCache->operator_new(static_cast<unsigned>(nSize)) : nullptr;
    }
    static void Free(void* pObject)
    {
        if (s_pCache)
            s_pCache->operator_delete(pObject);
    }
    static void Create()
    {
        if (!s_pCache)
            s_pCache = new MemoryHeap(sizeof(T));
    }
    // Objects still drawn from the pool cease to exist with it.
    static void Destroy()
    {
        delete s_pCache;
        s_pCache = nullptr;
    }

private:
    static inline MemoryHeap* s_pCache = nullptr;
};
