// The software photo path: a 2592 x 1944 planar 4:2:0 frame to a finished JPEG file with its
// EXIF segment (the still road's 38400-byte work buffer, so the stream comes in chunks), beside
// TurboJPEG's tjCompressFromYUVPlanes of the same frame at the same quality in the same run.
// photo_ratio is our time per photo over TurboJPEG's (the EXIF segment and the chunk copies are
// the difference).
#include <turbojpeg.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/reference_ratio.h"
#include "capture/jpeg_photo_file.h"
#include "platform/device/device.h"

namespace {

using ce::BYTE;
using ce::DWORD;

constexpr int kWidth = 2592;
constexpr int kHeight = 1944;
constexpr DWORD kQualityCode = 8;  // library quality 50
constexpr int kQuality = 50;

const std::vector<BYTE>& Frame() {
    static const std::vector<BYTE> frame = [] {
        std::vector<BYTE> f(static_cast<std::size_t>(kWidth) * kHeight * 3 / 2);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                f[static_cast<std::size_t>(y) * kWidth + x] = static_cast<BYTE>(16 + ((x * 7) ^ (y * 3)) % 220);
        for (std::size_t i = static_cast<std::size_t>(kWidth) * kHeight; i < f.size(); ++i)
            f[i] = static_cast<BYTE>(100 + (i * 13) % 56);
        return f;
    }();
    return frame;
}

double TurboJpegNs() {
    static const double ns = [] {
        tjhandle tj = tjInitCompress();
        const BYTE* y = Frame().data();
        const BYTE* planes[3] = {y, y + kWidth * kHeight, y + kWidth * kHeight * 5 / 4};
        const int strides[3] = {kWidth, kWidth / 2, kWidth / 2};
        unsigned char* jpeg = nullptr;
        unsigned long size = 0;
        double best = bench::BestNanoseconds(3, 3, [&](int) {
            tjCompressFromYUVPlanes(tj, planes, kWidth, strides, kHeight, TJSAMP_420, &jpeg, &size, kQuality, 0);
            benchmark::DoNotOptimize(jpeg);
        });
        tjFree(jpeg);
        tjDestroy(tj);
        return best;
    }();
    return ns;
}

void BM_PhotoWithExif(benchmark::State& state) {
    ce::Device device(ce::Device::Config{ce::ClockKind::Virtual, {}});
    const double reference = TurboJpegNs();
    std::vector<BYTE> work(38400), output(static_cast<std::size_t>(kWidth) * kHeight * 2);
    const auto start = bench::Clock::now();
    for (auto _ : state) {
        DWORD total = 0;
        int result = CamGFunc::EncodeJpegWithExif(Frame().data(), kWidth, kHeight, false, kQualityCode,
                                                  CamGFunc::kVideoTypeI420, work.data(), 320, 240,
                                                  static_cast<DWORD>(work.size()), output.data(),
                                                  static_cast<DWORD>(output.size()), &total, nullptr, 1);
        if (result != 0 || total == 0) state.SkipWithError("the photo encode failed");
        benchmark::DoNotOptimize(output.data());
    }
    bench::ReportRatio(state, "photo_ratio", bench::Clock::now() - start, reference);
}

void BM_TurboJpegFromPlanes(benchmark::State& state) {
    tjhandle tj = tjInitCompress();
    const BYTE* y = Frame().data();
    const BYTE* planes[3] = {y, y + kWidth * kHeight, y + kWidth * kHeight * 5 / 4};
    const int strides[3] = {kWidth, kWidth / 2, kWidth / 2};
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    for (auto _ : state) {
        tjCompressFromYUVPlanes(tj, planes, kWidth, strides, kHeight, TJSAMP_420, &jpeg, &size, kQuality, 0);
        benchmark::DoNotOptimize(jpeg);
    }
    tjFree(jpeg);
    tjDestroy(tj);
}

BENCHMARK(BM_TurboJpegFromPlanes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotoWithExif)->Unit(benchmark::kMillisecond);

}  // namespace
