// CVirtualArena: one reserved range of address space from which the capture buffers are
// committed one after the other, so that they can all be dropped at once. A single block is
// never given back; the whole range is decommitted, or released, together.
#pragma once

#include "platform/types.h"

class CVirtualArena {
public:
    // Takes the page size from the system; reserves nothing.
    CVirtualArena();
    // Releases the range.
    ~CVirtualArena();
    CVirtualArena(const CVirtualArena&) = delete;
    CVirtualArena& operator=(const CVirtualArena&) = delete;

    // Reserves `size` bytes anywhere, releasing an earlier reservation first. 1, or 0 for size 0
    // or when the system refuses.
    int Reserve(ce::DWORD size);
    // Commits `size` bytes, rounded up to whole pages, right after the blocks already handed
    // out; the block's address, or null without a reservation or when the system refuses (the
    // next block then starts where this one would have).
    void* Commit(ce::DWORD size);
    // Decommits the whole range (every block handed out goes); with `release` also gives the
    // range back. TRUE without a reservation, else the system's answer.
    ce::BOOL Free(ce::BOOL release);
    // Free with release.
    ce::BOOL Release();
    // A block is never given back on its own: nothing happens, and the answer is 1.
    int FreeBlock(void* block);

    ce::DWORD UsedBytes() const { return m_dwUsed; }
    void* Base() const { return m_pBase; }
    ce::DWORD PageSize() const { return m_dwPageSize; }
    ce::DWORD ReservedSize() const { return m_dwReserved; }

private:
    ce::DWORD m_dwUsed = 0;
    void* m_pBase = nullptr;
    ce::DWORD m_dwPageSize = 0;
    ce::DWORD m_dwReserved = 0;
};
