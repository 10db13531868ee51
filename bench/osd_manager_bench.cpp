// A manager drawing a set of 40 controls (buttons, labels and bands) into the 480 x 800 compose
// bitmap, as the paint handler repaints the whole screen, reported as a multiple of a memcpy of
// the compose bitmap's pixels measured in the same run.
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/camera_strings.h"
#include "bench/reference_ratio.h"
#include "bench/rgb565_section.h"
#include "display/osd_bar.h"
#include "display/osd_manager.h"
#include "display/osd_text.h"
#include "foundation/cam_exception.h"
#include "foundation/cam_lib.h"
#include "platform/device/device.h"
#include "platform/gdi.h"
#include "platform/modules.h"
#include "platform/modules/modules_service.h"
#include "platform/window.h"
#include "tests/support/gif_fixtures.h"

namespace {

using bench::Clock;

constexpr int kScreenWidth = 480;
constexpr int kScreenHeight = 800;
constexpr std::size_t kScreenBytes = static_cast<std::size_t>(kScreenWidth) * kScreenHeight * 2;
constexpr ce::UINT kButtonImage = 600;
constexpr int kButton = 80;

using Section = bench::Rgb565Section;

// A two-frame button strip with a ring around a transparent middle, as the sets' buttons.
std::vector<ce::BYTE> ButtonGif() {
    gif_fixtures::Picture picture;
    picture.width = 2 * kButton;
    picture.height = kButton;
    picture.global = gif_fixtures::MakePalette(16, 3);
    picture.global[0] = {0, 8, 0};
    gif_fixtures::Frame frame;
    frame.width = picture.width;
    frame.height = picture.height;
    frame.control = true;
    frame.transparent = 0;
    for (int y = 0; y < kButton; ++y) {
        for (int x = 0; x < 2 * kButton; ++x) {
            const int fx = x % kButton;
            const bool ring = fx < 10 || fx >= kButton - 10 || y < 10 || y >= kButton - 10;
            frame.pixels.push_back(static_cast<std::uint8_t>(ring ? 1 + (x + y) % 15 : 0));
        }
    }
    picture.frames.push_back(frame);
    const gif_fixtures::Bytes bytes = gif_fixtures::EncodeWithGiflib(picture);
    return {bytes.begin(), bytes.end()};
}

ce::LRESULT Procedure(ce::HWND hwnd, ce::UINT message, ce::WPARAM wParam, ce::LPARAM lParam) {
    return ce::DefWindowProc(hwnd, message, wParam, lParam);
}

CZuOSDCommonRecord Record(std::int32_t type, int id, std::uint32_t style, int w, int h, int x, int y) {
    CZuOSDCommonRecord record{};
    record.type = type;
    record.id = id;
    record.style = style;
    record.key = 0x000800;
    record.width = w;
    record.height = h;
    record.x0 = record.x1 = record.x2 = x;
    record.y0 = record.y1 = record.y2 = y;
    record.visible = 1;
    return record;
}

// range(0): the orientation of the pictures, 0 upright or 1 turned.
void BM_ManagerDraw40(benchmark::State& state) {
    ce::Device device(ce::Device::Config{ce::ClockKind::Virtual, {}});
    ce::HMODULE camera = device.modules().Add(u"Camera.exe", camera::CameraStringTable());
    device.modules().SetProgramModule(camera);
    CamLibInit(camera, camera, 0);
    {
        ce::ModuleImage image;
        image.name = u"OsdBench.dll";
        image.Resource(u"OSDGIFSRC", kButtonImage, ButtonGif());
        ce::HMODULE library = device.modules().Register(image);

        ce::WNDCLASS wc{};
        wc.lpfnWndProc = Procedure;
        wc.lpszClassName = u"OsdBenchOwner";
        ce::RegisterClass(&wc);
        ce::HWND owner = ce::CreateWindow(u"OsdBenchOwner", u"", ce::WS_POPUP, 0, 0, kScreenWidth, kScreenHeight,
                                          nullptr, nullptr, nullptr, nullptr);

        // 20 buttons in rows of five, 10 labels, 10 bands: 40 controls.
        std::vector<CZuOSDCommonRecord> common;
        std::vector<CZuOSDIconRecord> icons;
        std::vector<CZuOSDTextRecord> texts;
        std::vector<CZuOSDBarRecord> bars;
        for (int i = 0; i < 10; ++i) {
            common.push_back(Record(kOsdTypeBar, 300 + i, kOsdBarGradient, kScreenWidth, 40, 0, 80 * i));
            bars.push_back({kScreenWidth, static_cast<ce::COLORREF>(0x101010 * (i + 1))});
        }
        for (int i = 0; i < 20; ++i) {
            common.push_back(Record(kOsdTypeIcon, 100 + i, kOsdStyleButton, kButton, kButton, 16 + 92 * (i % 5),
                                    100 + 120 * (i / 5)));
            icons.push_back({kButtonImage, 1, 2, 0, 0, 0xFFFFFFFF, 0, 1});
        }
        for (int i = 0; i < 10; ++i) {
            common.push_back(Record(kOsdTypeText, 200 + i, kOsdStyleCentre, 220, 32, 10 + 240 * (i % 2), 40 + 150 * (i / 2)));
            CZuOSDTextRecord text{};
            text.fontHeight = 24;
            text.fontWeight = ce::FW_NORMAL;
            text.textColor = 0xFFFFFF;
            text.text = u"Label text";
            texts.push_back(text);
        }
        CZuOSDResManager cache;
        CZuOSDManager manager;
        if (!owner || !manager.Create(owner, library, static_cast<int>(common.size()), common.data(), icons.data(),
                                      texts.data(), bars.data(), &cache)) {
            state.SkipWithError("the set was not built");
            CamLibReset();
            return;
        }
        for (int i = 0; i < 10; ++i) manager.SendCommand(300 + i, kOsdCmdSetColours, 0x402000, 0x000000);
        manager.SetScreenSize(kScreenWidth, kScreenHeight);
        manager.SetOrientation(static_cast<ce::DWORD>(state.range(0)), 0, false);

        Section compose(kScreenWidth, kScreenHeight, true);
        Section scratch(kScreenHeight, kScreenWidth, false);
        Section turned(kScreenWidth, kScreenHeight, false);
        CamRect clip;
        CZuOSDDrawContext context;
        context.hdcTarget = compose.dc;
        context.pClip = &clip;
        context.hScratch = scratch.bitmap;
        context.pScratchBits = scratch.bits;
        context.hTurned = turned.bitmap;
        context.pTurnedBits = turned.bits;
        clip = CamRect(0, 0, kScreenWidth, kScreenHeight);
        if (!manager.Draw(context)) state.SkipWithError("the set did not draw");  // fonts cached from here on

        const double reference = bench::MemcpyNanoseconds(kScreenBytes);
        const auto start = Clock::now();
        for (auto _ : state) {
            clip = CamRect(0, 0, kScreenWidth, kScreenHeight);
            benchmark::DoNotOptimize(manager.Draw(context));
            benchmark::ClobberMemory();
        }
        bench::ReportRatio(state, "x_memcpy", Clock::now() - start, reference);
        manager.FreeAll();
        cache.FreeAll();
        ce::DestroyWindow(owner);
    }
    CamLibReset();
}
BENCHMARK(BM_ManagerDraw40)->Arg(0)->Arg(1)->ArgName("orientation");

}  // namespace
