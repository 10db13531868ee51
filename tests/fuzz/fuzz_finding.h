// A fuzz target's own finding (an outcome the parser may not give): a message and an abort,
// which libFuzzer keeps as a crash with its input.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace fuzz {

[[noreturn]] inline void Finding(const char* what) {
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
}

}  // namespace fuzz
