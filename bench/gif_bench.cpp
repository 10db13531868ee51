// GIF decoding of a full-screen 480 x 800 picture, at full size and scaled to 240 x 400, through
// the decoder's primitives and through the loader (bitmaps included), beside giflib's DGifSlurp
// of the same file in the same run. Each of ours reports giflib_ratio: its time per decode over
// giflib's (below 1 is faster).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/camera_strings.h"
#include "foundation/cam_exception.h"
#include "foundation/cam_gif_decoder.h"
#include "foundation/cam_image.h"
#include "foundation/cam_lib.h"
#include "platform/device/device.h"
#include "platform/kernel/clock_service.h"
#include "platform/modules.h"
#include "platform/modules/modules_service.h"
#include "tests/support/gif_fixtures.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 480;
constexpr int kHeight = 800;

const gif_fixtures::Bytes& Picture() {
    static const gif_fixtures::Bytes file = [] {
        gif_fixtures::Picture picture;
        picture.width = kWidth;
        picture.height = kHeight;
        picture.global = gif_fixtures::MakePalette(256, 7);
        picture.frames = {gif_fixtures::MakeFrame(0, 0, kWidth, kHeight, 256, 8)};
        return gif_fixtures::EncodeWithGiflib(picture);
    }();
    return file;
}

void GiflibSlurp() {
    gif_fixtures::BytesReader reader{&Picture()};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, gif_fixtures::ReadFromBytes, &error);
    if (!gif || DGifSlurp(gif) != GIF_OK) std::abort();
    benchmark::DoNotOptimize(gif->SavedImages[0].RasterBits[0]);
    DGifCloseFile(gif, &error);
}

// giflib's time per decode over runs of it.
double GiflibSeconds(int runs) {
    const auto start = Clock::now();
    for (int i = 0; i < runs; ++i) GiflibSlurp();
    return std::chrono::duration<double>(Clock::now() - start).count() / runs;
}

// A phone with the library set up, for the length of one benchmark.
struct Phone {
    Phone() : device(ce::Device::Config{ce::ClockKind::Virtual, {}}) {
        ce::HMODULE module = device.modules().Add(u"Camera.exe", camera::CameraStringTable());
        device.modules().SetProgramModule(module);
        CamLibInit(module, module, 0);
    }
    ~Phone() { CamLibReset(); }
    ce::Device device;
};

// giflib is timed just before and just after our runs, so that a change in the machine's
// load between a reference taken once and our runs does not move the ratio.
template <class Decode>
void RunTimed(benchmark::State& state, Decode&& decode) {
    constexpr int kGiflibRuns = 10;
    GiflibSlurp();
    const double giflibBefore = GiflibSeconds(kGiflibRuns);
    CamMemoryStream stream;
    stream.Attach(Picture().data(), static_cast<DWORD>(Picture().size()));
    std::int64_t runs = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        CamTry([&] { decode(stream); }, [&](CamException*) { state.SkipWithError("the decode raised"); });
        ++runs;
    }
    const double ours = std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(runs);
    const double giflib = (giflibBefore + GiflibSeconds(kGiflibRuns)) / 2;
    state.counters["giflib_ratio"] = ours / giflib;
    state.SetItemsProcessed(runs * kWidth * kHeight);
}

// The primitives into a plain buffer.
void DecodeInto(benchmark::State& state, int width, int height) {
    Phone phone;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    RunTimed(state, [&](CamMemoryStream& stream) {
        CamGifDecoder decoder;
        decoder.Open(&stream, nullptr);
        CamFrameInfo info;
        decoder.ReadFrameInfo(&stream, &info, 0);
        info.m_rcClip = info.m_rcFrame;
        info.m_pDestBits = pixels.data();
        info.m_nDestWidth = width;
        info.m_nDestHeight = height;
        decoder.DecodeFrame(&stream, &info, 0);
        decoder.Close();
        benchmark::DoNotOptimize(pixels.data());
    });
}

void BM_GifDecodeFull(benchmark::State& state) { DecodeInto(state, kWidth, kHeight); }
void BM_GifDecodeScaled(benchmark::State& state) { DecodeInto(state, kWidth / 2, kHeight / 2); }

// What the image cache does: the loader into frame bitmaps.
void LoadBitmaps(benchmark::State& state, int percent) {
    Phone phone;
    RunTimed(state, [&](CamMemoryStream& stream) {
        CamImageLoader loader;
        CamImageInfo info;
        CamDecodeTarget** frames = nullptr;
        loader.LoadBitmap(&stream, &info, &frames, percent);
        benchmark::DoNotOptimize(frames[0]->m_Bitmap.m_pBits);
        CamFreeDecodeTargets(frames, info.m_nFrameCount);
    });
}

void BM_GifLoadBitmapFull(benchmark::State& state) { LoadBitmaps(state, 100); }
void BM_GifLoadBitmapScaled(benchmark::State& state) { LoadBitmaps(state, 50); }

void BM_GiflibSlurp(benchmark::State& state) {
    for (auto _ : state) GiflibSlurp();
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

BENCHMARK(BM_GiflibSlurp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifDecodeFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifDecodeScaled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifLoadBitmapFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifLoadBitmapScaled)->Unit(benchmark::kMillisecond);

}  // namespace
