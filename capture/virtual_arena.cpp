#include "capture/virtual_arena.h"

#include <cstdint>

#include "platform/kernel.h"

namespace {
// Small ranges are reserved writable, large ones without access until their pages are committed.
constexpr ce::DWORD kWritableReserveLimit = 2097152;
}  // namespace

CVirtualArena::CVirtualArena() {
    ce::SYSTEM_INFO info{};
    ce::GetSystemInfo(&info);
    m_dwPageSize = info.dwPageSize;
}

CVirtualArena::~CVirtualArena() { Release(); }

int CVirtualArena::Reserve(ce::DWORD size) {
    if (size == 0) return 0;
    if (m_pBase) Release();
    const ce::DWORD protect = size < kWritableReserveLimit ? ce::PAGE_READWRITE : ce::PAGE_NOACCESS;
    m_pBase = ce::VirtualAlloc(nullptr, size, ce::MEM_RESERVE, protect);
    if (!m_pBase) return 0;
    m_dwReserved = size;
    m_dwUsed = 0;
    return 1;
}

void* CVirtualArena::Commit(ce::DWORD size) {
    if (!m_pBase) return nullptr;
    // In 64 bits: a size near 4 GB must not round up to nothing. What lies past the range is
    // the system's to refuse.
    const std::uint64_t page = m_dwPageSize;
    const std::uint64_t rounded = (std::uint64_t{size} + page - 1) / page * page;
    if (m_dwUsed + rounded > m_dwReserved + page - 1) {
        ce::SetLastError(ce::ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    void* at = static_cast<std::uint8_t*>(m_pBase) + m_dwUsed;
    void* block = ce::VirtualAlloc(at, static_cast<ce::DWORD>(rounded), ce::MEM_COMMIT, ce::PAGE_READWRITE);
    if (!block) return nullptr;
    m_dwUsed += static_cast<ce::DWORD>(rounded);
    return block;
}

ce::BOOL CVirtualArena::Free(ce::BOOL release) {
    if (!m_pBase) return 1;
    ce::BOOL answer = ce::VirtualFree(m_pBase, m_dwReserved, ce::MEM_DECOMMIT);
    m_dwUsed = 0;
    if (release) {
        if (!ce::VirtualFree(m_pBase, 0, ce::MEM_RELEASE)) answer = 0;
        m_pBase = nullptr;
        m_dwReserved = 0;
    }
    return answer;
}

ce::BOOL CVirtualArena::Release() { return Free(1); }

int CVirtualArena::FreeBlock(void*) { return 1; }
