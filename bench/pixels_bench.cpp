// The camera's own pixel routines on a 480 x 800 frame beside libyuv doing the same work in the
// same run: packed 4:2:2 to RGB565 (libyuv's full-range J422 path) and the quarter turn of a
// planar 4:2:0 frame. Each of ours reports libyuv_ratio: its time over libyuv's (below 1 is
// faster).
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>
#include <libyuv.h>

#include "bench/reference_ratio.h"
#include "capture/cam_pixels.h"
#include "platform/device/device.h"
#include "platform/kernel/clock_service.h"

namespace {

// Both benchmarks follow one pattern: a repeatable noise frame is built, libyuv's time for the job
// is taken first, outside the benchmark loop, and then the camera's routine runs in the loop on
// the same source and into the same output buffer. The loop's whole elapsed time goes to
// ReportRatio together with the libyuv figure.
constexpr int kWidth = 480;
constexpr int kHeight = 800;
constexpr std::size_t kPixels = static_cast<std::size_t>(kWidth) * kHeight;

// A fixed seed gives the same bytes on every run, so timings stay comparable. The top byte of the
// 32-bit state is taken because the low bits of such a generator repeat after short periods.
std::vector<std::uint8_t> Frame(std::size_t bytes) {
    std::vector<std::uint8_t> f(bytes);
    std::uint32_t s = 12345;
    for (auto& b : f) b = static_cast<std::uint8_t>((s = s * 1664525u + 1013904223u) >> 24);
    return f;
}

// Needs 2 * kPixels bytes in planes and 4 * kPixels in argb, as the conversion goes through both
// before it reaches RGB565.
void LibyuvYuyvTo565(const std::uint8_t* yuyv, std::vector<std::uint8_t>& planes, std::uint8_t* argb,
                     std::uint8_t* out) {
    std::uint8_t* y = planes.data();
    // 4:2:2 halves chroma across but not down: U starts at 384000, V at 576000, and the planes end
    // at 768000.
    std::uint8_t* u = y + kPixels;
    std::uint8_t* v = u + kPixels / 2;
    libyuv::YUY2ToI422(yuyv, 2 * kWidth, y, kWidth, u, kWidth / 2, v, kWidth / 2, kWidth, kHeight);
    libyuv::J422ToARGB(y, kWidth, u, kWidth / 2, v, kWidth / 2, argb, 4 * kWidth, kWidth, kHeight);
    libyuv::ARGBToRGB565(argb, 4 * kWidth, out, 2 * kWidth, kWidth, kHeight);
}

void BM_PackedToRgb565(benchmark::State& state) {
    ce::Device device(ce::Device::Config{ce::ClockKind::Virtual, {}});
    // The table is filled before either timing starts, so its cost stays out of the ratio.
    InitYUV2RGBTable();
    const auto src = Frame(2 * kPixels);
    std::vector<std::uint8_t> out(2 * kPixels), planes(2 * kPixels), argb(4 * kPixels);
    const double reference = bench::BestNanoseconds(5, 10, [&](int) {
        LibyuvYuyvTo565(src.data(), planes, argb.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    });
    const auto start = bench::Clock::now();
    for (auto _ : state) {
        YUV422ToRGB565(src.data(), out.data(), kWidth, kHeight, CAM_YUV422_Y0CbY1Cr);
        benchmark::DoNotOptimize(out.data());
    }
    bench::ReportRatio(state, "libyuv_ratio", bench::Clock::now() - start, reference);
}

void BM_I420QuarterTurn(benchmark::State& state) {
    const auto src = Frame(kPixels * 3 / 2);
    std::vector<std::uint8_t> out(kPixels * 3 / 2);
    // One chroma plane is 240 x 400 = 96000 bytes, so V starts at 384000 + 96000 = 480000.
    const std::size_t c = kPixels / 4;
    const double reference = bench::BestNanoseconds(5, 10, [&](int) {
        // The turned frame is 800 wide and 480 high, so the output strides come from kHeight: 800
        // for luma, 400 for chroma.
        libyuv::I420Rotate(src.data(), kWidth, src.data() + kPixels, kWidth / 2, src.data() + kPixels + c, kWidth / 2,
                           out.data(), kHeight, out.data() + kPixels, kHeight / 2, out.data() + kPixels + c,
                           kHeight / 2, kWidth, kHeight, libyuv::kRotate90);
        benchmark::DoNotOptimize(out.data());
    });
    const auto start = bench::Clock::now();
    for (auto _ : state) {
        CamGFunc::RotateI420By90(src.data(), out.data(), static_cast<ce::DWORD>(out.size()), kWidth, kHeight);
        benchmark::DoNotOptimize(out.data());
    }
    bench::ReportRatio(state, "libyuv_ratio", bench::Clock::now() - start, reference);
}

BENCHMARK(BM_PackedToRgb565)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_I420QuarterTurn)->Unit(benchmark::kMillisecond);

}  // namespace
