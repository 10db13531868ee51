/*
 * Grows, shrinks and releases malloc blocks for two array types. SetCount is the centre of both:
 * Append and SetGrow reach new slots through it, and it decides between making a first block,
 * moving to a larger one and reusing spare slots. Slots below the count hold live elements; those
 * between count and capacity are raw or stale and are filled when the count reaches them.
 */
#include "foundation/cam_array.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/debug.h"

namespace {

// Nothing in the program is prepared for an array that failed to grow.
void* AllocSlots(int n, std::size_t slotSize) {
    // n must be above 0, since malloc may return null for zero bytes and that would end the
    // program; callers deal with an empty array before coming here.
    void* block = std::malloc(static_cast<std::size_t>(n) * slotSize);
    if (!block) {
        ce::OutputDebugString(u"CamArray: out of memory\r\n");
        std::abort();
    }
    return block;
}

// The capacity for a count above the current capacity.
int GrownCapacity(int count, int capacity, int growBy, int newCount) {
    // With no grow-by set, count 20 gives 20 / 8 = 2, raised to 4; 100 gives 12; 10000 gives 1250,
    // cut to 1024. A request larger than one step is met exactly.
    const int step = growBy ? growBy : std::clamp(count / 8, 4, 1024);
    // 64 bits, so a capacity near INT_MAX does not overflow before the cut.
    const std::int64_t stepped = std::int64_t{capacity} + step;
    return static_cast<int>(std::max<std::int64_t>(newCount, std::min<std::int64_t>(stepped, INT_MAX)));
}

}  // namespace

// ---- CamPtrArray

void CamPtrArray::SetCount(int count, int growBy) {
    if (growBy != -1) m_nGrowBy = growBy;
    if (count == 0) {
        std::free(m_pData);
        m_pData = nullptr;
        m_nCount = m_nCapacity = 0;
        return;
    }
    if (!m_pData) {
        m_pData = static_cast<void**>(AllocSlots(count, sizeof(void*)));
        std::fill_n(m_pData, count, nullptr);
        m_nCapacity = count;
    } else if (count > m_nCapacity) {
        const int capacity = GrownCapacity(m_nCount, m_nCapacity, m_nGrowBy, count);
        auto** block = static_cast<void**>(AllocSlots(capacity, sizeof(void*)));
        std::copy_n(m_pData, m_nCount, block);
        std::fill(block + m_nCount, block + count, nullptr);
        std::free(m_pData);
        m_pData = block;
        m_nCapacity = capacity;
    } else if (count > m_nCount) {
        // Spare slots may still hold pointers from before a smaller count or a RemoveRange, so
        // they are nulled.
        std::fill(m_pData + m_nCount, m_pData + count, nullptr);
    }
    m_nCount = count;
}

int CamPtrArray::Append(void* item) {
    const int index = m_nCount;
    SetCount(index + 1);
    m_pData[index] = item;
    return index;
}

// index + n must not exceed the count. The ranges can overlap, hence memmove: with 5 elements,
// removing 2 at index 1 moves slots 3 and 4 to 1 and 2.
void CamPtrArray::RemoveRange(int index, int n) {
    std::memmove(m_pData + index, m_pData + index + n,
                 static_cast<std::size_t>(m_nCount - index - n) * sizeof(void*));
    m_nCount -= n;
}

void CamPtrArray::Shrink() {
    if (m_nCapacity == m_nCount) return;
    // Stays null for an empty array, so the next SetCount starts with a fresh block.
    void** block = nullptr;
    if (m_nCount > 0) {
        block = static_cast<void**>(AllocSlots(m_nCount, sizeof(void*)));
        std::copy_n(m_pData, m_nCount, block);
    }
    std::free(m_pData);
    m_pData = block;
    m_nCapacity = m_nCount;
}

void CamPtrArray::Clear() {
    FreeData();
    m_nCount = m_nCapacity = 0;
}

void CamPtrArray::FreeData() {
    std::free(m_pData);
    m_pData = nullptr;
}

// ---- CamStringArray
//
// The block holds CamString objects, one pointer each. They are moved between blocks bytewise,
// which carries their references over without touching the counts.

namespace {

void MakeEmpty(CamString* first, CamString* last) {
    for (CamString* s = first; s != last; ++s) new (s) CamString();
}

void Release(CamString* first, CamString* last) {
    for (CamString* s = first; s != last; ++s) s->~CamString();
}

}  // namespace

CamStringArray::~CamStringArray() {
    Release(m_pData, m_pData + m_nCount);
    std::free(m_pData);
}

void CamStringArray::SetCount(int count, int growBy) {
    if (growBy != -1) m_nGrowBy = growBy;
    if (count == 0) {
        Release(m_pData, m_pData + m_nCount);
        std::free(m_pData);
        m_pData = nullptr;
        m_nCount = m_nCapacity = 0;
        return;
    }
    if (!m_pData) {
        m_pData = static_cast<CamString*>(AllocSlots(count, sizeof(CamString)));
        MakeEmpty(m_pData, m_pData + count);
        m_nCapacity = count;
    } else if (count > m_nCapacity) {
        const int capacity = GrownCapacity(m_nCount, m_nCapacity, m_nGrowBy, count);
        auto* block = static_cast<CamString*>(AllocSlots(capacity, sizeof(CamString)));
        std::memcpy(static_cast<void*>(block), static_cast<const void*>(m_pData),
                    static_cast<std::size_t>(m_nCount) * sizeof(CamString));
        MakeEmpty(block + m_nCount, block + count);
        // Freed without running destructors: the new block now owns the same references, and
        // releasing them here would leave its strings dangling.
        std::free(m_pData);
        m_pData = block;
        m_nCapacity = capacity;
    } else if (count > m_nCount) {
        MakeEmpty(m_pData + m_nCount, m_pData + count);
    } else {
        // Capacity is kept; the destroyed slots are constructed again by MakeEmpty if the count
        // rises.
        Release(m_pData + count, m_pData + m_nCount);
    }
    m_nCount = count;
}

void CamStringArray::SetGrow(int index, const CamString& text) {
    // text may be an element of this array, which growing moves.
    const CamString keep(text);
    if (index >= m_nCount) SetCount(index + 1);
    m_pData[index] = keep;
}

int CamStringArray::Append(const CamString& text) {
    const int index = m_nCount;
    SetGrow(index, text);
    return index;
}
