/*
 * Checks an arena that reserves a range of address space and hands out memory from it in whole
 * pages, one block after another. Each test reads the simulated device's free physical and free
 * virtual figures around the arena's calls, so a wrong charge shows up even when the returned
 * pointer is right. Reserving moves only the virtual figure, committing moves only the physical
 * one, and freeing or destroying the arena must bring them back. The fixture fixes the free memory
 * before each test, because the expected figures are computed from it.
 */
#include "capture/virtual_arena.h"

#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/device/device.h"
#include "platform/kernel.h"
#include "platform/kernel/kernel_service.h"
#include "tests/support/device_fixture.h"

namespace {

using ce::DWORD;
using ce::kPageSize;

constexpr DWORD kMB = 1u << 20;
constexpr DWORD kArenaSize = 8 * kMB;

class VirtualArenaTest : public ce::test::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // The second figure is the free memory: 16 MB is what the tests expect to read before
        // anything is committed. It is twice kArenaSize, so an arena of that size runs out of
        // range before it runs out of memory.
        device().kernel().SetPhysicalMemory(64 * kMB, 16 * kMB);
    }
    static ce::MEMORYSTATUS Status() {
        ce::MEMORYSTATUS status{};
        ce::GlobalMemoryStatus(&status);
        return status;
    }
    static DWORD FreePhys() { return Status().dwAvailPhys; }
    static DWORD FreeVirtual() { return Status().dwAvailVirtual; }
    static std::uint8_t* At(const CVirtualArena& arena, DWORD offset) {
        return static_cast<std::uint8_t*>(arena.Base()) + offset;
    }
};

TEST_F(VirtualArenaTest, ReservingTakesAddressSpaceAndNoMemory) {
    const DWORD virtualStart = FreeVirtual();
    CVirtualArena arena;
    EXPECT_EQ(arena.PageSize(), kPageSize);
    EXPECT_EQ(arena.Base(), nullptr);

    ASSERT_EQ(arena.Reserve(kArenaSize), 1);
    EXPECT_NE(arena.Base(), nullptr);
    EXPECT_EQ(arena.ReservedSize(), kArenaSize);
    EXPECT_EQ(FreePhys(), 16 * kMB);
    EXPECT_EQ(FreeVirtual(), virtualStart - kArenaSize);

    // A refused size must be turned down before the old range is given up, or the arena would be
    // left with no reservation at all.
    EXPECT_EQ(arena.Reserve(0), 0);
    EXPECT_EQ(arena.ReservedSize(), kArenaSize) << "size 0 keeps the reservation";

    // A second reservation gives the first one back.
    ASSERT_EQ(arena.Reserve(kMB), 1);
    EXPECT_EQ(FreeVirtual(), virtualStart - kMB);
    EXPECT_EQ(arena.ReservedSize(), kMB);
    EXPECT_EQ(FreePhys(), 16 * kMB);
}

TEST_F(VirtualArenaTest, BlocksAreWholePagesOneAfterAnother) {
    CVirtualArena arena;
    ASSERT_EQ(arena.Reserve(kArenaSize), 1);
    struct Case {
        DWORD size;
        DWORD offset;  // of the block in the range
        DWORD used;    // after it
    };
    // Pages are 4096 bytes here. 1843200 + 102400 is exactly 475 pages and so grows by nothing,
    // while 460800 is 112.5 pages and takes 113, which is 462848 bytes. Each offset equals the
    // used figure of the row before, so the rows depend on their order.
    const Case cases[] = {
        {1, 0, kPageSize},
        {kPageSize, kPageSize, 2 * kPageSize},
        {kPageSize + 1, 2 * kPageSize, 4 * kPageSize},
        {1843200 + 102400, 4 * kPageSize, 4 * kPageSize + 1945600},
        {460800, 4 * kPageSize + 1945600, 4 * kPageSize + 1945600 + 462848},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        void* block = arena.Commit(c.size);
        ASSERT_EQ(block, At(arena, c.offset));
        EXPECT_EQ(arena.UsedBytes(), c.used);
        EXPECT_EQ(FreePhys(), 16 * kMB - c.used) << "the phone's free figure pays whole pages";
        // Committed memory is zero and writable to its last rounded byte.
        EXPECT_EQ(At(arena, c.used - 1)[0], 0);
        // Filling the block to its rounded end proves that the padding after the requested size is
        // usable too, and leaves a mark that a later overlapping block would disturb.
        std::memset(block, 0x5A, c.used - c.offset);
    }
    EXPECT_EQ(At(arena, 0)[0], 0x5A) << "a later block leaves the earlier ones alone";
}

TEST_F(VirtualArenaTest, ACommitThatCannotBeMadeHandsOutNothing) {
    CVirtualArena unreserved;
    EXPECT_EQ(unreserved.Commit(kPageSize), nullptr);

    device().kernel().SetPhysicalMemory(64 * kMB, 3 * kPageSize);
    CVirtualArena arena;
    ASSERT_EQ(arena.Reserve(16 * kPageSize), 1);
    ASSERT_EQ(arena.Commit(kPageSize), At(arena, 0));

    struct Case {
        const char* what;
        DWORD size;
        DWORD error;
    };
    // One page of 16 is used and two are free in the phone. Three pages fit the range but not the
    // memory; 16 pages fit neither, and the error shows that the range is checked first.
    // 0xFFFFFFFF plus 4095 would wrap to 4094 and round to zero pages, so the size must be refused
    // before the rounding.
    const Case cases[] = {
        {"more than the phone has free", 3 * kPageSize, ce::ERROR_NOT_ENOUGH_MEMORY},
        {"past the end of the range", 16 * kPageSize, ce::ERROR_INVALID_PARAMETER},
        {"a size that would round past 4 GB", 0xFFFFFFFFu, ce::ERROR_INVALID_PARAMETER},
        {"nothing", 0, ce::ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ce::SetLastError(0);
        EXPECT_EQ(arena.Commit(c.size), nullptr);
        EXPECT_EQ(ce::GetLastError(), c.error);
        EXPECT_EQ(arena.UsedBytes(), kPageSize);
        EXPECT_EQ(FreePhys(), 2 * kPageSize);
    }
    // The next block that fits starts where the refused one would have.
    EXPECT_EQ(arena.Commit(2 * kPageSize), At(arena, kPageSize));
    EXPECT_EQ(FreePhys(), 0u);
}

// A range that ends inside a page ends with that whole page: its last block may take it.
TEST_F(VirtualArenaTest, ARangeOfPartPagesHandsOutItsLastPageWhole) {
    // The ranges round up to 1, 11 and 4 pages. In the last row the first block takes 3 pages, so
    // the second, needing 2, is refused with one page still left.
    const struct {
        DWORD reserved;
        DWORD sizes[2];  // committed one after the other; the second is refused
    } cases[] = {
        {100, {1, 1}},
        {10 * kPageSize + 100, {10 * kPageSize + 100, 1}},
        {3 * kPageSize + 1, {2 * kPageSize + 1, 2 * kPageSize}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reserved);
        CVirtualArena arena;
        ASSERT_EQ(arena.Reserve(c.reserved), 1);
        void* block = arena.Commit(c.sizes[0]);
        ASSERT_EQ(block, At(arena, 0));
        const DWORD rounded = (c.sizes[0] + kPageSize - 1) / kPageSize * kPageSize;
        EXPECT_EQ(arena.UsedBytes(), rounded);
        // Writes past the size asked of Reserve, up to the end of the last page, which must
        // therefore be really committed.
        std::memset(block, 0xA5, rounded);
        EXPECT_EQ(arena.Commit(c.sizes[1]), nullptr);
        EXPECT_EQ(arena.UsedBytes(), rounded);
    }
}

TEST_F(VirtualArenaTest, FreeingDecommitsEveryBlockAndReleasingGivesTheRangeBack) {
    const DWORD virtualStart = FreeVirtual();
    CVirtualArena arena;
    EXPECT_EQ(arena.Free(0), 1) << "nothing reserved yet";
    EXPECT_EQ(arena.Release(), 1);

    ASSERT_EQ(arena.Reserve(kArenaSize), 1);
    void* first = arena.Commit(3 * kPageSize);
    ASSERT_NE(first, nullptr);
    std::memset(first, 0x11, 3 * kPageSize);
    ASSERT_NE(arena.Commit(kMB), nullptr);

    // A single block is never given back.
    EXPECT_EQ(arena.FreeBlock(first), 1);
    EXPECT_EQ(arena.UsedBytes(), 3 * kPageSize + kMB);
    EXPECT_EQ(FreePhys(), 16 * kMB - 3 * kPageSize - kMB);

    // Decommitting keeps the range: the next block is at its base again, zero.
    EXPECT_EQ(arena.Free(0), 1);
    EXPECT_EQ(arena.UsedBytes(), 0u);
    EXPECT_EQ(FreePhys(), 16 * kMB);
    EXPECT_EQ(FreeVirtual(), virtualStart - kArenaSize);
    ASSERT_EQ(arena.Commit(kPageSize), first);
    // This byte held 0x11 before the Free, so reading zero shows that the old contents went with
    // the decommitted pages.
    EXPECT_EQ(static_cast<std::uint8_t*>(first)[0], 0);

    // Releasing decommits as well and gives the address space back.
    EXPECT_EQ(arena.Free(1), 1);
    EXPECT_EQ(arena.Base(), nullptr);
    EXPECT_EQ(arena.ReservedSize(), 0u);
    EXPECT_EQ(FreePhys(), 16 * kMB);
    EXPECT_EQ(FreeVirtual(), virtualStart);
    // With the range gone there is nothing to commit from, as for an arena that never reserved; a
    // repeated release still succeeds.
    EXPECT_EQ(arena.Commit(kPageSize), nullptr);
    EXPECT_EQ(arena.Free(1), 1);
}

TEST_F(VirtualArenaTest, TheArenaGivesEverythingBackWhenItGoes) {
    const DWORD virtualStart = FreeVirtual();
    {
        // Neither Free nor Release is called, so the destructor alone has to return both the 2 MB
        // of memory and the 8 MB of address space.
        CVirtualArena arena;
        ASSERT_EQ(arena.Reserve(kArenaSize), 1);
        ASSERT_NE(arena.Commit(2 * kMB), nullptr);
        EXPECT_EQ(FreePhys(), 14 * kMB);
    }
    EXPECT_EQ(FreePhys(), 16 * kMB);
    EXPECT_EQ(FreeVirtual(), virtualStart);
}

}  // namespace
