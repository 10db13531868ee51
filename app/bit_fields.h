// Bit fields of the application object's words.
#pragma once

#include "platform/types.h"

// Shifting by 32 is undefined, so a full-width field gets its mask directly. CamBits(0x500, 8, 4)
// gives 5.
constexpr ce::DWORD CamBits(ce::DWORD word, int low, int count) {
    return (word >> low) & ((count >= 32) ? 0xFFFFFFFFu : ((1u << count) - 1u));
}
// Value bits beyond the field are cut off. Writing 2 at bit 9, two bits wide, into 0 uses mask
// 0x600 and gives 0x400.
constexpr ce::DWORD CamSetBits(ce::DWORD word, int low, int count, ce::DWORD value) {
    const ce::DWORD mask = ((count >= 32) ? 0xFFFFFFFFu : ((1u << count) - 1u)) << low;
    return (word & ~mask) | ((value << low) & mask);
}

