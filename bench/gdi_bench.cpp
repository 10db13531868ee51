// Drawing against the cost of moving the screen once: a full-screen TransparentImage (the
// controls' copy from their scratch image) and a DrawText of 50 labels, each also reported as a
// multiple of a plain memcpy of the 480 x 800 RGB565 screen measured in the same run.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/reference_ratio.h"
#include "platform/device/device.h"
#include "platform/format.h"
#include "platform/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/kernel/clock_service.h"

namespace {

constexpr ce::LONG kWidth = 480;
constexpr ce::LONG kHeight = 800;
constexpr std::size_t kScreenBytes = static_cast<std::size_t>(kWidth) * kHeight * 2;

using bench::Clock;

// Nanoseconds one memcpy of the screen takes here.
double MemcpyNanoseconds() {
    static const double best = bench::MemcpyNanoseconds(kScreenBytes);
    return best;
}

void ReportRatio(benchmark::State& state, Clock::duration spent) {
    bench::ReportRatio(state, "x_memcpy", spent, MemcpyNanoseconds());
}

// A top-down RGB565 section in a memory DC.
struct Picture {
    explicit Picture(ce::LONG width, ce::LONG height) {
        struct {
            ce::BITMAPINFOHEADER header;
            ce::DWORD masks[3];
        } info{{sizeof(ce::BITMAPINFOHEADER), width, -height, 1, 16, ce::BI_BITFIELDS, 0, 0, 0, 3, 0},
               {0xF800, 0x07E0, 0x001F}};
        void* pixels = nullptr;
        bitmap = ce::CreateDIBSection(nullptr, reinterpret_cast<const ce::BITMAPINFO*>(&info), ce::DIB_RGB_COLORS,
                                      &pixels, nullptr, 0);
        bits = static_cast<ce::WORD*>(pixels);
        dc = ce::CreateCompatibleDC(nullptr);
        old = ce::SelectObject(dc, bitmap);
    }
    ~Picture() {
        ce::SelectObject(dc, old);
        ce::DeleteObject(bitmap);
        ce::DeleteDC(dc);
    }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    ce::HBITMAP bitmap = nullptr;
    ce::HDC dc = nullptr;
    ce::HGDIOBJ old = nullptr;
    ce::WORD* bits = nullptr;
};

void BM_ScreenMemcpy(benchmark::State& state) {
    std::vector<char> from(kScreenBytes, 1), to(kScreenBytes);
    const auto start = Clock::now();
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kScreenBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    ReportRatio(state, Clock::now() - start);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kScreenBytes));
}
BENCHMARK(BM_ScreenMemcpy);

// Controls over the preview: most of the scratch image is the key colour.
void BM_TransparentImageFullScreen(benchmark::State& state) {
    ce::Device device;
    Picture scratch(kWidth, kHeight);
    Picture compose(kWidth, kHeight);
    for (ce::LONG y = 0; y < kHeight; ++y) {
        for (ce::LONG x = 0; x < kWidth; ++x) {
            const bool control = (y / 40) % 3 == 0 && (x / 60) % 2 == 0;
            scratch.bits[y * kWidth + x] = control ? static_cast<ce::WORD>(x * 7 + y) : ce::kScreenKey565;
        }
    }
    const auto start = Clock::now();
    for (auto _ : state) {
        ce::TransparentImage(compose.dc, 0, 0, kWidth, kHeight, scratch.dc, 0, 0, kWidth, kHeight, ce::kScreenKeyColor);
        benchmark::ClobberMemory();
    }
    ReportRatio(state, Clock::now() - start);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kScreenBytes));
}
BENCHMARK(BM_TransparentImageFullScreen);

// A settings page's worth of labels in the programs' face, centred in their rows.
void BM_DrawText50Labels(benchmark::State& state) {
    ce::Device device;
    Picture compose(kWidth, kHeight);
    ce::LOGFONT logical{};
    logical.lfHeight = -20;
    logical.lfWeight = ce::FW_NORMAL;
    const std::u16string face = u"HelveticaNeue LT 55 Roman";
    std::copy(face.begin(), face.end(), logical.lfFaceName);
    ce::HFONT font = ce::CreateFontIndirect(&logical);
    if (!font) {
        state.SkipWithError("no font");
        return;
    }
    ce::HGDIOBJ oldFont = ce::SelectObject(compose.dc, font);
    ce::SetBkMode(compose.dc, ce::TRANSPARENT);
    ce::SetTextColor(compose.dc, ce::RGB(255, 255, 255));
    std::vector<std::u16string> labels;
    for (int i = 0; i < 50; ++i) labels.push_back(ce::Format(u"Setting %d: value %d", i, i * 37));
    const auto start = Clock::now();
    for (auto _ : state) {
        for (int i = 0; i < 50; ++i) {
            ce::RECT row{0, i * 16, kWidth, i * 16 + 24};
            ce::DrawText(compose.dc, labels[static_cast<std::size_t>(i)].c_str(), -1, &row,
                         ce::DT_SINGLELINE | ce::DT_VCENTER | ce::DT_CENTER | ce::DT_NOPREFIX);
        }
        benchmark::ClobberMemory();
    }
    ReportRatio(state, Clock::now() - start);
    ce::SelectObject(compose.dc, oldFont);
    ce::DeleteObject(font);
}
BENCHMARK(BM_DrawText50Labels);

}  // namespace
