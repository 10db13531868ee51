/*
 * Checks the two growable arrays by the numbers they report: count, capacity, grow step and, for
 * strings, reference counts. Both arrays share one growth rule, so the tests first pin that rule
 * on raw pointers and then repeat the same capacity sequence with strings. A first block is exact,
 * later ones add a step, and a request beyond capacity plus step gets just what it asks for. The
 * string tests follow one text's reference count, which shows whether slots share it and give it
 * up when they leave.
 */
#include "foundation/cam_array.h"

#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/cam_string.h"

namespace {

// Makes a recognisable pointer value out of a number. The tests compare these values and never
// dereference them, so they need not point at memory.
void* P(std::uintptr_t n) { return reinterpret_cast<void*>(n); }

// Every capacity the array passed through while appending 1..n.
std::vector<int> CapacitiesWhileAppending(CamPtrArray& array, int n) {
    std::vector<int> seen;
    for (int i = 1; i <= n; ++i) {
        // Append returns the index of the new element, so value i lands at i - 1.
        EXPECT_EQ(array.Append(P(static_cast<std::uintptr_t>(i))), i - 1);
        // Capacity is noted when it differs from the last one seen, so twenty thousand appends
        // shrink to one entry per block.
        if (seen.empty() || seen.back() != array.Capacity()) seen.push_back(array.Capacity());
    }
    return seen;
}

TEST(CamPtrArrayTest, AppendsGrowByAnEighthBetweenFourAndAThousandTwentyFour) {
    CamPtrArray array;
    EXPECT_EQ(array.Count(), 0);
    EXPECT_EQ(array.Capacity(), 0);
    const std::vector<int> seen = CapacitiesWhileAppending(array, 20000);

    // One slot first, then steps of 4 while count / 8 is below 4.
    const std::vector<int> start = {1, 5, 9, 13, 17, 21, 25, 29, 33, 37, 41, 46, 51, 57, 64};
    ASSERT_GE(seen.size(), start.size());
    EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + static_cast<long>(start.size())), start);
    // From a count of 8192 on, the step is 1024.
    int bigSteps = 0;
    // Starts at 1 because each entry is judged against the one before. For example, 41 / 8 is 5
    // and leads to 46, while 33 / 8 is 4 and leads to 37.
    for (std::size_t i = 1; i < seen.size(); ++i) {
        if (seen[i - 1] >= 8192) {
            EXPECT_EQ(seen[i] - seen[i - 1], 1024) << "after " << seen[i - 1];
            ++bigSteps;
        } else {
            EXPECT_EQ(seen[i] - seen[i - 1], std::max(4, seen[i - 1] / 8)) << "after " << seen[i - 1];
        }
    }
    EXPECT_GE(bigSteps, 5);
    // The elements came along through every move.
    for (int i = 0; i < array.Count(); ++i) ASSERT_EQ(array.Get(i), P(static_cast<std::uintptr_t>(i + 1)));
}

TEST(CamPtrArrayTest, AGrowByStepIsKeptUntilChanged) {
    CamPtrArray array;
    array.SetCount(100);
    EXPECT_EQ(array.Capacity(), 100) << "a first block holds exactly the count";
    struct Step {
        int count, growBy, capacity;
    };
    // A growBy of -1 leaves the stored step alone and 0 returns to the automatic one. The rows run
    // on one array in order, so each expected capacity builds on the row above: 100 + 10 is 110,
    // then 110 + 10 is 120, and 200 passes 120 + 10 and is taken exactly.
    const Step steps[] = {
        {101, 10, 110},  // full array of 100
        {110, -1, 110}, {111, -1, 120},  // the step of 10 stays
        {200, -1, 200},                  // beyond capacity + step: the count itself
        {201, 0, 225},                   // back to automatic: 200 / 8
        {50, -1, 225},                   // shrinking keeps the block
    };
    for (const Step& s : steps) {
        array.SetCount(s.count, s.growBy);
        EXPECT_EQ(array.Count(), s.count);
        EXPECT_EQ(array.Capacity(), s.capacity) << "count " << s.count;
    }
}

TEST(CamPtrArrayTest, SlotsThatJoinByGrowingAreNull) {
    CamPtrArray array;
    for (std::uintptr_t i = 1; i <= 6; ++i) array.Append(P(i));
    // Lowering the count keeps the block, so slots 2 and 3 may still hold P(3) and P(4). They have
    // to read as null once the count covers them again.
    array.SetCount(2);
    array.SetCount(4);  // inside the block, over stale slots
    EXPECT_EQ(array.Get(1), P(2));
    EXPECT_EQ(array.Get(2), nullptr);
    EXPECT_EQ(array.Get(3), nullptr);
    // Elements 2 and 3, both null, move down to 0 and 1. Slot 0 then gets a value to tell a kept
    // element from a newly joined one after the move.
    array.RemoveRange(0, 2);
    array.Set(0, P(7));
    array.SetCount(array.Capacity() + 1);  // into a new block
    EXPECT_EQ(array.Get(0), P(7));
    for (int i = 1; i < array.Count(); ++i) EXPECT_EQ(array.Get(i), nullptr) << i;
}

TEST(CamPtrArrayTest, RemoveShrinkAndClear) {
    CamPtrArray array;
    // A count of 0 with a step stores the step without needing elements, which the check after
    // Clear relies on.
    array.SetCount(0, 7);
    for (std::uintptr_t i = 0; i < 10; ++i) array.Append(P(i));
    const int capacity = array.Capacity();

    array.RemoveRange(2, 3);
    std::vector<void*> left;
    for (int i = 0; i < array.Count(); ++i) left.push_back(array.Get(i));
    EXPECT_EQ(left, (std::vector<void*>{P(0), P(1), P(5), P(6), P(7), P(8), P(9)}));
    array.RemoveRange(5, 2);  // the tail
    EXPECT_EQ(array.Count(), 5);
    EXPECT_EQ(array.Capacity(), capacity);

    array.Set(4, P(44));
    *array.ItemAddress(3) = P(33);
    array.Shrink();
    EXPECT_EQ(array.Capacity(), 5);
    EXPECT_EQ(array.Get(3), P(33));
    EXPECT_EQ(array.Get(4), P(44));

    array.RemoveRange(0, 5);
    // Shrinking an empty array gives the block back altogether, so capacity is 0 and there is no
    // item address.
    array.Shrink();
    EXPECT_EQ(array.Capacity(), 0);
    EXPECT_EQ(array.ItemAddress(0), nullptr) << "no block for no elements";

    array.SetCount(3);
    array.Clear();
    EXPECT_EQ(array.Count(), 0);
    EXPECT_EQ(array.Capacity(), 0);
    // Clear drops the elements and the block but keeps the step of 7. The next Append still gets a
    // first block of exactly one slot.
    EXPECT_EQ(array.GrowBy(), 7);
    array.Append(P(1));
    EXPECT_EQ(array.Capacity(), 1);
    array.SetCount(0);
    EXPECT_EQ(array.ItemAddress(0), nullptr);
}

// ---- CamStringArray

int Refs(const CamString& s) { return s.Header()->refs; }

TEST(CamStringArrayTest, SetGrowFillsTheGapWithEmptyStrings) {
    CamStringArray array;
    const CamString text(u"five");
    array.SetGrow(5, text);
    ASSERT_EQ(array.Count(), 6);
    EXPECT_EQ(array.Capacity(), 6);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(array.Get(i).IsEmpty()) << i;
        EXPECT_EQ(array.Get(i).CStr(), CamString().CStr()) << "the shared empty record";
    }
    EXPECT_EQ(array.Get(5).CStr(), text.CStr()) << "shared, not copied";
    array.SetGrow(2, CamString(u"two"));
    EXPECT_EQ(array.Count(), 6);
    EXPECT_TRUE(array.Get(2) == u"two");
    // The block of 6 is full, so the seventh string adds the minimum step of 4 and capacity
    // becomes 10.
    EXPECT_EQ(array.Append(u"six"), 6);
    EXPECT_EQ(array.Capacity(), 10);
}

TEST(CamStringArrayTest, StringsAreReleasedWhenTheyLeave) {
    const CamString text(u"kept");
    ASSERT_EQ(Refs(text), 1);
    {
        CamStringArray array;
        // 40 slots and the local variable make 41 references. A move between blocks that added or
        // dropped a reference would show here.
        for (int i = 0; i < 40; ++i) array.Append(text);  // several moves between blocks
        EXPECT_EQ(Refs(text), 41);
        array.SetCount(10);
        EXPECT_EQ(Refs(text), 11);
        // The two slots that join are empty strings, so the count for the text stays at 11 until
        // SetGrow overwrites slot 11 with it.
        array.SetCount(12);
        EXPECT_EQ(Refs(text), 11);
        EXPECT_TRUE(array.Get(11).IsEmpty());
        array.SetGrow(11, text);
        EXPECT_EQ(Refs(text), 12);
        array.Clear();
        EXPECT_EQ(Refs(text), 1);
        EXPECT_EQ(array.Capacity(), 0);
        for (int i = 0; i < 3; ++i) array.Append(text);
        EXPECT_EQ(Refs(text), 4);
    }
    EXPECT_EQ(Refs(text), 1) << "the destructor releases every string";
}

TEST(CamStringArrayTest, GrowsLikeThePointerArray) {
    CamStringArray array;
    std::vector<int> seen;
    for (int i = 0; i < 60; ++i) {
        array.Append(CamString(u"x"));
        if (seen.empty() || seen.back() != array.Capacity()) seen.push_back(array.Capacity());
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 5, 9, 13, 17, 21, 25, 29, 33, 37, 41, 46, 51, 57, 64}));
    array.SetCount(64);
    // The array is full at 64, so an explicit step of 100 gives 164. String 59 has to survive that
    // move and the new slot 64 has to be empty.
    array.SetCount(65, 100);
    EXPECT_EQ(array.Capacity(), 164);
    EXPECT_TRUE(array.Get(64).IsEmpty());
    EXPECT_TRUE(array.Get(59) == u"x");
}

}  // namespace
