// CamString against std::u16string (and glibc's swprintf for formatting) on the program's
// everyday work: copying paths, building them up, formatting file names.
#include <cwchar>
#include <string>

#include <benchmark/benchmark.h>

#include "foundation/cam_string.h"
#include "platform/format.h"

namespace {

constexpr const char16_t* kPath = u"\\My Documents\\My Pictures\\IMG_0001.jpg";
constexpr const char16_t* kPattern = u"\\My Documents\\My Pictures\\IMG_%04d.jpg";
constexpr const wchar_t* kWidePattern = L"\\My Documents\\My Pictures\\IMG_%04d.jpg";
constexpr const char16_t* kParts[] = {u"\\My Documents", u"\\My Pictures", u"\\", u"IMG_0001", u".jpg"};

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
    for (auto _ : state) {
        name.Format(kPattern, n++ % 10000);
        benchmark::DoNotOptimize(name.CStr());
    }
}
BENCHMARK(BM_Format_CamString);

void BM_Format_U16String(benchmark::State& state) {
    int n = 0;
    for (auto _ : state) {
        std::u16string name = ce::Format(kPattern, n++ % 10000);
        benchmark::DoNotOptimize(name.data());
    }
}
BENCHMARK(BM_Format_U16String);

void BM_Format_GlibcSwprintf(benchmark::State& state) {
    int n = 0;
    wchar_t name[64];
    for (auto _ : state) {
        std::swprintf(name, 64, kWidePattern, n++ % 10000);
        benchmark::DoNotOptimize(name);
    }
}
BENCHMARK(BM_Format_GlibcSwprintf);

}  // namespace
