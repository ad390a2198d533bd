#include "database/MemoryHeap.h"

#include <gtest/gtest.h>

#include <QSet>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace {
constexpr int kSize = 24;

bool InBlock(const void* p, const void* pBlockStart)
{
    auto a = reinterpret_cast<std::uintptr_t>(p);
    auto b = reinterpret_cast<std::uintptr_t>(pBlockStart);
    return a >= b && a < b + static_cast<std::uintptr_t>(kSize) * MemoryHeap::ObjectsPerBlock;
}
}

TEST(MemoryHeap, FiveHundredFirstRequest_OpensSecondBlock)
{
    MemoryHeap heap(kSize);
    void* pFirst = heap.operator_new(kSize);
    ASSERT_NE(pFirst, nullptr);
    QSet<void*> seen { pFirst };
    for (int i = 1; i < MemoryHeap::ObjectsPerBlock; ++i) {
        void* p = heap.operator_new(kSize);
        // Object n sits at n object sizes from the block's start.
        EXPECT_EQ(static_cast<char*>(p), static_cast<char*>(pFirst) + i * kSize);
        seen.insert(p);
    }
    void* p501 = heap.operator_new(kSize);
    ASSERT_NE(p501, nullptr);
    EXPECT_FALSE(InBlock(p501, pFirst));
    EXPECT_FALSE(seen.contains(p501));
    for (void* p : seen)
        heap.operator_delete(p);
    heap.operator_delete(p501);
}

TEST(MemoryHeap, FreedIndex_ComesBackAfterNeverUsedOnes)
{
    MemoryHeap heap(kSize);
    void* pA = heap.operator_new(kSize);
    void* pB = heap.operator_new(kSize);
    heap.operator_delete(pB);
    heap.operator_delete(pA);
    // Indices 2..499 are never used yet: they come first, then B, then A (freed order).
    for (int i = 2; i < MemoryHeap::ObjectsPerBlock; ++i) {
        void* p = heap.operator_new(kSize);
        ASSERT_NE(p, pA);
        ASSERT_NE(p, pB);
    }
    EXPECT_EQ(heap.operator_new(kSize), pB);
    EXPECT_EQ(heap.operator_new(kSize), pA);
    EXPECT_FALSE(InBlock(heap.operator_new(kSize), pA));
}

TEST(MemoryHeap, ForeignOrTwiceFreedAddress_ChangesNothing)
{
    MemoryHeap heap(kSize);
    void* pA = heap.operator_new(kSize);
    int iForeign = 0;
    heap.operator_delete(&iForeign);
    void* pB = heap.operator_new(kSize);
    // Inside the block but not an object's start, and an object not handed out yet.
    heap.operator_delete(static_cast<char*>(pB) + 1);
    heap.operator_delete(static_cast<char*>(pB) + kSize);
    heap.operator_delete(pB);
    heap.operator_delete(pA);
    heap.operator_delete(pA); // no longer handed out: ignored, not queued twice
    for (int i = 1; i < MemoryHeap::ObjectsPerBlock; ++i)
        heap.operator_new(kSize);
    EXPECT_EQ(heap.operator_new(kSize), pA);
    EXPECT_FALSE(InBlock(heap.operator_new(kSize), pA));
}

TEST(MemoryHeap, RequestLargerThanObjects_GivesNull)
{
    MemoryHeap heap(kSize);
    EXPECT_EQ(heap.operator_new(kSize + 1), nullptr);
    EXPECT_NE(heap.operator_new(kSize - 8), nullptr);
}

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>

namespace {
// How many of the whole pages in [from, from + bytes) are in memory.
int ResidentPages(char* from, long bytes, long page)
{
    std::vector<unsigned char> flags(size_t(bytes / page));
    if (mincore(from, size_t(bytes), flags.data()) != 0)
        return -1;
    int resident = 0;
    for (unsigned char flag : flags)
        resident += flag & 1;
    return resident;
}
}

// The heap is grown here by moving the break directly, as the allocator does, and put
// back before anything else can allocate.
TEST(HeapGrowthBacking, BacksTheGrowthItSees_OnlyWhileOneLives)
{
#ifndef MADV_POPULATE_WRITE
    GTEST_SKIP() << "no populate request on this system";
#else
    const long page = sysconf(_SC_PAGESIZE);
    constexpr int Pages = 4;
    const long grow = Pages * page;
    auto* end = static_cast<char*>(sbrk(0));
    // The test needs the break on a page boundary, as the allocator keeps it.
    ASSERT_EQ(reinterpret_cast<quintptr>(end) % quintptr(page), 0U);
    int before = -1;
    int during = -1;
    int after = -1;
    bool restored = false;
    if (sbrk(grow) == end) {
        HeapGrowthBacking::Poll();
        before = ResidentPages(end, grow, page);
        {
            const HeapGrowthBacking backing;
            if (sbrk(grow) == end + grow) {
                HeapGrowthBacking::Poll();
                during = ResidentPages(end + grow, grow, page);
            }
        }
        if (sbrk(grow) == end + 2 * grow) {
            HeapGrowthBacking::Poll();
            after = ResidentPages(end + 2 * grow, grow, page);
        }
        restored = brk(end) == 0;
    }
    EXPECT_TRUE(restored);
    EXPECT_EQ(before, 0);
    EXPECT_EQ(during, Pages);
    EXPECT_EQ(after, 0);
#endif
}

// A growth large enough for huge pages is backed on another thread: its pages come in
// without this thread touching them.
TEST(HeapGrowthBacking, BacksALargeGrowthBesideTheCaller)
{
#ifndef MADV_POPULATE_WRITE
    GTEST_SKIP() << "no populate request on this system";
#else
    const long page = sysconf(_SC_PAGESIZE);
    const long grow = 4L * 1024 * 1024;
    const long pages = grow / page;
    auto* end = static_cast<char*>(sbrk(0));
    ASSERT_EQ(reinterpret_cast<quintptr>(end) % quintptr(page), 0U);
    int resident = -1;
    bool restored = false;
    {
        const HeapGrowthBacking backing;
        if (sbrk(grow) == end) {
            HeapGrowthBacking::Poll();
            for (int wait = 0; wait < 1000; ++wait) {
                resident = ResidentPages(end, grow, page);
                if (resident == pages)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            restored = brk(end) == 0;
        }
    }
    EXPECT_TRUE(restored);
    EXPECT_EQ(resident, pages);
#endif
}
#endif
