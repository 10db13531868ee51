// A benchmark's time per iteration as a multiple of a reference measured in the same run, so the
// figure holds on any machine: the reference is the best of several timed runs of its body.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench {

using Clock = std::chrono::steady_clock;

// Nanoseconds one call of `body` takes: the best of `runs` runs of `calls` calls.
template <class Body>
double BestNanoseconds(int runs, int calls, Body body) {
    double fastest = 1e18;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        for (int i = 0; i < calls; ++i) body(i);
        fastest = std::min(fastest, std::chrono::duration<double, std::nano>(Clock::now() - start).count() / calls);
    }
    return fastest;
}

// Nanoseconds one memcpy of `bytes` takes here: the reference of the pixel benchmarks.
inline double MemcpyNanoseconds(std::size_t bytes, int calls = 100) {
    std::vector<char> from(bytes, 1), to(bytes);
    return BestNanoseconds(10, calls, [&](int) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    });
}

// Sets the counter `name` to the time `spent` over the state's iterations, in references.
inline void ReportRatio(benchmark::State& state, const char* name, Clock::duration spent, double referenceNs) {
    const double each = std::chrono::duration<double, std::nano>(spent).count() / static_cast<double>(state.iterations());
    state.counters[name] = each / referenceNs;
}

}  // namespace bench
