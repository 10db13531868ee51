// CamString against std::u16string (and glibc's swprintf for formatting) on the program's
// everyday work: copying paths, building them up, formatting file names. The formatting runs
// also report x_swprintf: their time per call over glibc's swprintf of the same pattern,
// measured in the same run.
#include <algorithm>
#include <chrono>
#include <cwchar>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/reference_ratio.h"
#include "foundation/cam_string.h"
#include "platform/format.h"
#include "platform/kernel/clock_service.h"

namespace {

constexpr const char16_t* kPath = u"\\My Documents\\My Pictures\\IMG_0001.jpg";
constexpr const char16_t* kPattern = u"\\My Documents\\My Pictures\\IMG_%04d.jpg";
constexpr const wchar_t* kWidePattern = L"\\My Documents\\My Pictures\\IMG_%04d.jpg";
constexpr const char16_t* kParts[] = {u"\\My Documents", u"\\My Pictures", u"\\", u"IMG_0001", u".jpg"};

using bench::Clock;

// Nanoseconds one swprintf of the pattern takes here.
double SwprintfNanoseconds() {
    static const double best = [] {
        wchar_t name[64];
        return bench::BestNanoseconds(20, 10000, [&](int i) {
            std::swprintf(name, 64, kWidePattern, i);
            benchmark::DoNotOptimize(name);
        });
    }();
    return best;
}

void ReportRatio(benchmark::State& state, Clock::duration spent) {
    bench::ReportRatio(state, "x_swprintf", spent, SwprintfNanoseconds());
}

void BM_Copy_CamString(benchmark::State& state) {
    const CamString source(kPath);
    for (auto _ : state) {
        CamString copy(source);
        benchmark::DoNotOptimize(copy.CStr());
    }
}
BENCHMARK(BM_Copy_CamString);

void BM_Copy_U16String(benchmark::State& state) {
    const std::u16string source(kPath);
    for (auto _ : state) {
        std::u16string copy(source);
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_Copy_U16String);

// Every append to a full CamString reallocates to the exact new length.
void BM_Append_CamString(benchmark::State& state) {
    for (auto _ : state) {
        CamString path;
        for (const char16_t* part : kParts) path += part;
        benchmark::DoNotOptimize(path.CStr());
    }
}
BENCHMARK(BM_Append_CamString);

void BM_Append_U16String(benchmark::State& state) {
    for (auto _ : state) {
        std::u16string path;
        for (const char16_t* part : kParts) path += part;
        benchmark::DoNotOptimize(path.data());
    }
}
BENCHMARK(BM_Append_U16String);

void BM_Format_CamString(benchmark::State& state) {
    int n = 0;
    CamString name;
    const auto start = Clock::now();
    for (auto _ : state) {
        name.Format(kPattern, n++ % 10000);
        benchmark::DoNotOptimize(name.CStr());
    }
    ReportRatio(state, Clock::now() - start);
}
BENCHMARK(BM_Format_CamString);

void BM_Format_U16String(benchmark::State& state) {
    int n = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        std::u16string name = ce::Format(kPattern, n++ % 10000);
        benchmark::DoNotOptimize(name.data());
    }
    ReportRatio(state, Clock::now() - start);
}
BENCHMARK(BM_Format_U16String);

void BM_Format_GlibcSwprintf(benchmark::State& state) {
    int n = 0;
    wchar_t name[64];
    const auto start = Clock::now();
    for (auto _ : state) {
        std::swprintf(name, 64, kWidePattern, n++ % 10000);
        benchmark::DoNotOptimize(name);
    }
    ReportRatio(state, Clock::now() - start);
}
BENCHMARK(BM_Format_GlibcSwprintf);

}  // namespace
