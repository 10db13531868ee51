// The capture tests' binary replaces operator new to see the largest block asked of it: a
// decoder that lays out planes for a size a header merely claims shows here.
#pragma once

#include <cstddef>

namespace largest_new {

// The largest block asked of operator new (any unaligned form) since the last Reset, on any
// thread.
void Reset();
std::size_t Largest();
// From now on a block larger than `bytes` is refused (std::bad_alloc, or null for the nothrow
// forms); 0 refuses none.
void FailAbove(std::size_t bytes);

}  // namespace largest_new
