/*
 * Passes large blocks to and from the virtual-memory calls, answering sizes they cannot take with
 * null.
 */
#include "recording/phone_memory.h"

#include <limits>

#include "platform/kernel.h"

void* PhoneAlloc(std::size_t bytes) {
    if (bytes == 0 || bytes > std::numeric_limits<ce::DWORD>::max()) return nullptr;
    return ce::VirtualAlloc(nullptr, static_cast<ce::DWORD>(bytes), ce::MEM_RESERVE | ce::MEM_COMMIT, ce::PAGE_READWRITE);
}

void PhoneFree(void* block) {
    // MEM_RELEASE requires size 0 and the address VirtualAlloc returned.
    if (block) ce::VirtualFree(block, 0, ce::MEM_RELEASE);
}
