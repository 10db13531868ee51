// The camera's resampler beside libyuv doing the same work in the same run: a planar 4:2:0 frame
// reduced and converted to 24-bit (libyuv: its box scaler, then the full-range J420 conversion).
// Each size reports libyuv_ratio: our time over libyuv's (below 1 is faster).
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>
#include <libyuv.h>

#include "bench/reference_ratio.h"
#include "capture/cam_resample.h"

namespace {

std::vector<std::uint8_t> Frame(std::size_t bytes) {
    std::vector<std::uint8_t> f(bytes);
    std::uint32_t s = 2024;
    for (auto& b : f) b = static_cast<std::uint8_t>((s = s * 1664525u + 1013904223u) >> 24);
    return f;
}

void BM_ResizeImage(benchmark::State& state) {
    const int sw = static_cast<int>(state.range(0)), sh = static_cast<int>(state.range(1));
    const int dw = static_cast<int>(state.range(2)), dh = static_cast<int>(state.range(3));
    const std::size_t sp = static_cast<std::size_t>(sw) * sh, dp = static_cast<std::size_t>(dw) * dh;
    const auto src = Frame(sp * 3 / 2);
    std::vector<std::uint8_t> out(dp * 3), middle(CamGFunc::PageAlign(static_cast<ce::DWORD>(sh * dw * 3)));
    std::vector<std::uint8_t> scaled(dp * 3 / 2);
    const double reference = bench::BestNanoseconds(3, 3, [&](int) {
        std::uint8_t* y = scaled.data();
        std::uint8_t* u = y + dp;
        std::uint8_t* v = u + dp / 4;
        libyuv::I420Scale(src.data(), sw, src.data() + sp, sw / 2, src.data() + sp + sp / 4, sw / 2, sw, sh, y, dw, u,
                          dw / 2, v, dw / 2, dw, dh, libyuv::kFilterBox);
        libyuv::J420ToRGB24(y, dw, u, dw / 2, v, dw / 2, out.data(), dw * 3, dw, dh);
        benchmark::DoNotOptimize(out.data());
    });
    const auto start = bench::Clock::now();
    for (auto _ : state) {
        CamGFunc::ResizeImage(src.data(), sw, sh, 0, CAM_IMAGE_KIND_YCBCR, CAM_YUV420_PLANAR, middle.data(),
                              out.data(), dw, dh, 0);
        benchmark::DoNotOptimize(out.data());
    }
    bench::ReportRatio(state, "libyuv_ratio", bench::Clock::now() - start, reference);
}

BENCHMARK(BM_ResizeImage)->Args({2592, 1944, 640, 480})->Args({640, 480, 320, 240})->Unit(benchmark::kMillisecond);

}  // namespace
