// The quick-preview segments put into a photo's JPEG, per photo size, for the phone's 800-pixel
// target: the object built from one pass over the photo and inserted into a copy of it. Each
// size reports decode_ratio: its time over TurboJPEG decoding the same photo at the preview's
// scale (a lower bound of the work: the writer also encodes and indexes the preview).
#include <turbojpeg.h>

#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/reference_ratio.h"
#include "capture/spmo_writer.h"

namespace {

constexpr int kTarget = 800;

std::vector<std::uint8_t> Photo(int w, int h) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
            p[0] = static_cast<std::uint8_t>((x * 3 + y) % 251);
            p[1] = static_cast<std::uint8_t>((x ^ y) & 0xFF);
            p[2] = static_cast<std::uint8_t>((y * 5) % 241);
        }
    }
    tjhandle tj = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(tj, rgb.data(), w, 0, h, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0);
    std::vector<std::uint8_t> out(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(tj);
    return out;
}

void BM_InsertQuickPreview(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const std::vector<std::uint8_t> photo = Photo(w, h);
    CapsSize preview;
    const int scale = 1 << caps_spmoPreviewSize({w, h}, {kTarget, kTarget}, &preview);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(preview.width) * preview.height * 3);
    tjhandle tj = tjInitDecompress();
    const double reference = bench::BestNanoseconds(3, 2, [&](int) {
        tjDecompress2(tj, photo.data(), photo.size(), pixels.data(), (w + scale - 1) / scale, 0,
                      (h + scale - 1) / scale, TJPF_RGB, 0);
        benchmark::DoNotOptimize(pixels.data());
    });
    tjDestroy(tj);
    std::vector<std::uint8_t> buffer(photo.size() * 2 + (1u << 20));
    const auto start = bench::Clock::now();
    for (auto _ : state) {
        std::copy(photo.begin(), photo.end(), buffer.begin());
        SpmoBuilder* builder = nullptr;
        SpmoObject* object = nullptr;
        ce::DWORD length = 0;
        caps_createSpmoBegin(&builder, {kTarget, kTarget});
        caps_createSpmoIterate(builder, {static_cast<ce::DWORD>(photo.size()), buffer.data()});
        if (caps_createSpmoEnd(builder, &object) == 0 && object) {
            caps_insertSpmoIntoJpeg({static_cast<ce::DWORD>(buffer.size()), buffer.data()}, object,
                                    static_cast<ce::DWORD>(photo.size()), &length);
            caps_destroySpmo(object);
        }
        benchmark::DoNotOptimize(length);
    }
    bench::ReportRatio(state, "decode_ratio", bench::Clock::now() - start, reference);
}

BENCHMARK(BM_InsertQuickPreview)
    ->Args({1280, 960})
    ->Args({1600, 1200})
    ->Args({2048, 1536})
    ->Args({2592, 1944})
    ->Unit(benchmark::kMillisecond);

}  // namespace
