// The controls' drawing path by path (straight into the target, keyed copy from the scratch
// image, turned copy) for one 160 x 96 button, and a label's draw with the font cache warm, each
// also reported as a multiple of a memcpy of the same pixels measured in the same run.
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/reference_ratio.h"
#include "bench/rgb565_section.h"
#include "display/osd_icon.h"
#include "display/osd_text.h"
#include "platform/device/device.h"
#include "platform/gdi.h"

namespace {

using bench::Clock;

constexpr int kWidth = 160;
constexpr int kHeight = 96;
constexpr std::size_t kControlBytes = static_cast<std::size_t>(kWidth) * kHeight * 2;

using Section = bench::Rgb565Section;

class Host : public CZuOSDControlHost {
public:
    bool GetImage(const CamDibBitmap** picture, ce::UINT) override {
        *picture = strip.get();
        return strip != nullptr;
    }
    int SendCommand(int, int, int, std::intptr_t) override { return 0; }
    std::unique_ptr<CamDibBitmap> strip;
};

// The paint handler's bitmaps: the compose bitmap and the two scratch images.
struct Frame {
    Section compose{480, 800, true};
    Section scratch{800, 480, false};
    Section turned{480, 800, false};
    CamRect clip{0, 0, 480, 800};
    CZuOSDDrawContext context;
    Frame() {
        context.hdcTarget = compose.dc;
        context.pClip = &clip;
        context.hScratch = scratch.bitmap;
        context.pScratchBits = scratch.bits;
        context.hTurned = turned.bitmap;
        context.pTurnedBits = turned.bits;
    }
};

CZuOSDCommonRecord Record(std::uint32_t style, int width, int height) {
    CZuOSDCommonRecord common{};
    common.type = kOsdTypeIcon;
    common.id = 7150;
    common.style = style;
    common.key = 0x000800;
    common.width = width;
    common.height = height;
    common.x0 = 10;
    common.y0 = 640;
    common.visible = 1;
    return common;
}

// A two-frame button strip: a ring of colours around a transparent middle, as the sets' buttons.
std::unique_ptr<CamDibBitmap> ButtonStrip() {
    auto strip = std::make_unique<CamDibBitmap>();
    strip->Create(2 * kWidth, kHeight, 1, false);
    for (int i = 0; i < 256; ++i) {
        strip->m_pPalette->palPalEntry[i] = {static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 7),
                                             0};
    }
    strip->m_nTransparent = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < 2 * kWidth; ++x) {
            const int fx = x % kWidth;
            const bool ring = fx < 12 || fx >= kWidth - 12 || y < 12 || y >= kHeight - 12;
            strip->m_pBits[y * strip->Stride() + x] = static_cast<BYTE>(ring ? 1 + (x + y) % 200 : 0);
        }
    }
    return strip;
}

void BM_MemcpyControl(benchmark::State& state) {
    const double reference = bench::MemcpyNanoseconds(kControlBytes, 1000);
    std::vector<char> from(kControlBytes, 1), to(kControlBytes);
    const auto start = Clock::now();
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kControlBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    bench::ReportRatio(state, "x_memcpy", Clock::now() - start, reference);
}
BENCHMARK(BM_MemcpyControl);

// range(0): 0 straight into the target, 1 keyed copy, 2 turned copy.
void BM_PaintToTarget(benchmark::State& state) {
    ce::Device device;
    Host host;
    host.strip = ButtonStrip();
    Frame frame;
    const int path = static_cast<int>(state.range(0));
    const std::uint32_t style = kOsdStyleButton | (path == 0 ? kOsdStyleDirect : 0);
    CZuOSDIcon icon;
    const CZuOSDCommonRecord common = Record(style, kWidth, kHeight);
    const CZuOSDIconRecord record{1200, 1, 2, 0, 0, 0xFFFFFFFF, 0, 1};
    if (!icon.Init(nullptr, CamRect(0, 0, kWidth, kHeight), common, record, &host)) {
        state.SkipWithError("no icon");
        return;
    }
    icon.SetScreenSize(480, 800);
    icon.SetOrientation(path == 2 ? 1 : 0, 0);
    const double reference = bench::MemcpyNanoseconds(kControlBytes, 1000);
    const auto start = Clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(icon.Draw(frame.context));
        benchmark::ClobberMemory();
    }
    bench::ReportRatio(state, "x_memcpy", Clock::now() - start, reference);
}
BENCHMARK(BM_PaintToTarget)->Arg(0)->Arg(1)->Arg(2)->ArgName("path");

// A profile-name label as the launch set has it, drawn through the scratch image.
void BM_TextDrawWarm(benchmark::State& state) {
    ce::Device device;
    Host host;
    Frame frame;
    CZuOSDCommonRecord common = Record(kOsdStyleCentre, 400, 50);
    common.type = kOsdTypeText;
    CZuOSDTextRecord record{};
    record.fontHeight = 40;
    record.fontWeight = 1200;
    record.face = u"HelveticaNeue LT 55 Roman";
    record.textColor = 0xFFFFFF;
    record.text = u"Profile name";
    CZuOSDText text;
    if (!text.Init(nullptr, CamRect(0, 0, 400, 50), common, record, &host)) {
        state.SkipWithError("no font");
        return;
    }
    text.SetScreenSize(480, 800);
    text.Draw(frame.context);  // the glyphs are cached from here on
    const double reference = bench::MemcpyNanoseconds(400 * 50 * 2, 1000);
    const auto start = Clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(text.Draw(frame.context));
        benchmark::ClobberMemory();
    }
    bench::ReportRatio(state, "x_memcpy", Clock::now() - start, reference);
}
BENCHMARK(BM_TextDrawWarm);

}  // namespace
