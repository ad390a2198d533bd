/* Counts the heap allocations of a process it is preloaded into (LD_PRELOAD), for the
 * benchmarks that print their allocations per phase when it is there; never linked into
 * a program. Each call is passed on to the C library's own allocator. */
#include <stddef.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* block, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);

static unsigned long long g_nAllocations;

unsigned long long bench_allocation_count(void)
{
    return __atomic_load_n(&g_nAllocations, __ATOMIC_RELAXED);
}

static void Count(void)
{
    __atomic_fetch_add(&g_nAllocations, 1, __ATOMIC_RELAXED);
}

void* malloc(size_t size)
{
    Count();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size)
{
    Count();
    return __libc_calloc(count, size);
}

void* realloc(void* block, size_t size)
{
    if (block == NULL)
        Count();
    return __libc_realloc(block, size);
}

void* memalign(size_t alignment, size_t size)
{
    Count();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, size_t alignment, size_t size)
{
    Count();
    *result = __libc_memalign(alignment, size);
    return *result == NULL ? 12 /* ENOMEM */ : 0;
}

void* aligned_alloc(size_t alignment, size_t size)
{
    Count();
    return __libc_memalign(alignment, size);
}
