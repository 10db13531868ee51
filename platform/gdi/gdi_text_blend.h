// Laying text coverage over pixels, a row at a time: the inner loop of every label.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/gdi.h"

namespace ce::gdi {

// Each pixel of an RGB565 row takes, channel by channel on the 8-bit values,
// (ink * a + under * (255 - a) + 127) / 255 for its coverage a; a = 0 leaves it as it is (and
// unwritten where a whole block has none) and a = 255 makes it the ink's own pixel. `pixels`
// need not be aligned. The widest form this processor runs.
void BlendCoverage565(BYTE* pixels, const BYTE* coverage, std::size_t count, COLORREF ink);

// The forms of the same loop built here, for the tests to run each: the portable one first,
// then any for wider vector units that this processor has.
using BlendRow565 = void (*)(BYTE* pixels, const BYTE* coverage, std::size_t count, COLORREF ink);
std::vector<BlendRow565> BlendForms565();

}  // namespace ce::gdi
