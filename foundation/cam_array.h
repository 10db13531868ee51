// The library's growable arrays: of pointers, and of CamString.
//
// Growth: a grow-by of 0 steps by count / 8, at least 4 and at most 1024 slots; a block made
// when there was none holds exactly the count asked for. Elements that join the array by
// growing are null (empty strings); slots past the count are not kept zero. Indexes are not
// checked: an index must be below the count. Counts are never negative.
#pragma once

#include "foundation/cam_string.h"

class CamPtrArray {
public:
    CamPtrArray() = default;
    ~CamPtrArray() { FreeData(); }
    CamPtrArray(const CamPtrArray&) = delete;
    CamPtrArray& operator=(const CamPtrArray&) = delete;

    // growBy -1 keeps the stored step.
    void SetCount(int count, int growBy = -1);
    // Returns the index of the new element.
    int Append(void* item);
    void* Get(int index) const { return m_pData[index]; }
    void Set(int index, void* item) { m_pData[index] = item; }
    void** ItemAddress(int index) { return m_pData + index; }
    int Count() const { return m_nCount; }
    int Capacity() const { return m_nCapacity; }
    int GrowBy() const { return m_nGrowBy; }

    // The block keeps its size.
    void RemoveRange(int index, int n);
    // Moves the elements into a block of exactly Count() slots.
    void Shrink();
    // Frees the block; the grow-by stays.
    void Clear();
    void FreeData();

private:
    void** m_pData = nullptr;
    int m_nCount = 0;
    int m_nCapacity = 0;
    int m_nGrowBy = 0;
};

class CamStringArray {
public:
    CamStringArray() = default;
    ~CamStringArray();
    CamStringArray(const CamStringArray&) = delete;
    CamStringArray& operator=(const CamStringArray&) = delete;

    // New elements are empty strings; elements beyond a smaller count are released.
    void SetCount(int count, int growBy = -1);
    // Grows to index + 1 first when index is at or beyond the count; the element shares text's
    // buffer.
    void SetGrow(int index, const CamString& text);
    int Append(const CamString& text);
    CamString Get(int index) const { return m_pData[index]; }
    int Count() const { return m_nCount; }
    int Capacity() const { return m_nCapacity; }
    void Clear() { SetCount(0); }

private:
    CamString* m_pData = nullptr;
    int m_nCount = 0;
    int m_nCapacity = 0;
    int m_nGrowBy = 0;
};
