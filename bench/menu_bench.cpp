// The settings menu over the camera's menu set and its resource library, on the real clock:
// opening it and drawing its first page into the compose bitmap, and a page change with the
// redraw it causes; each as a multiple of a memcpy of the compose bitmap measured in the same run.
#include <memory>

#include <benchmark/benchmark.h>

#include "app/camera_strings.h"
#include "app/osd_set_tables.h"
#include "bench/reference_ratio.h"
#include "bench/rgb565_section.h"
#include "device/device_ini.h"
#include "device/resource_libraries.h"
#include "display/osd_manager.h"
#include "display/osd_menu.h"
#include "foundation/cam_exception.h"
#include "foundation/cam_lib.h"
#include "platform/device/device.h"
#include "platform/modules.h"
#include "platform/modules/modules_service.h"
#include "platform/window.h"

namespace {

using bench::Clock;

constexpr int kScreenWidth = 480;
constexpr int kScreenHeight = 800;
constexpr std::size_t kScreenBytes = static_cast<std::size_t>(kScreenWidth) * kScreenHeight * 2;

ce::LRESULT Procedure(ce::HWND hwnd, ce::UINT message, ce::WPARAM wParam, ce::LPARAM lParam) {
    return ce::DefWindowProc(hwnd, message, wParam, lParam);
}

// range(0): 0 opening to the first painted page, 1 a page change.
void BM_MenuPage(benchmark::State& state) {
    ce::Device device(ce::Device::Config{ce::ClockKind::Real, {}});
    ce::HMODULE camera = device.modules().Add(u"Camera.exe", camera::CameraStringTable());
    device.modules().SetProgramModule(camera);
    CamLibInit(camera, camera, 0);
    {
        phone::BootResourceLibrary(device, phone::DeviceSettings{}, phone::kMainResourceLibrary);
        const ce::HMODULE library = ce::LoadLibrary(phone::kMainResourceLibrary);
        ce::WNDCLASS wc{};
        wc.lpfnWndProc = Procedure;
        wc.lpszClassName = u"MenuBenchOwner";
        ce::RegisterClass(&wc);
        const ce::HWND owner = ce::CreateWindow(u"MenuBenchOwner", u"", ce::WS_POPUP, 0, 0, kScreenWidth, kScreenHeight,
                                                nullptr, nullptr, nullptr, nullptr);
        CamOsdSetCopy set = CamOsdSetCopy::Of(MenuOsdSet());
        CZuOSDResManager cache;
        CZuOSDManager manager;
        if (!owner || !library ||
            !manager.Create(owner, library, set.Count(), set.common.data(), set.icons.data(), set.texts.data(),
                            set.bars.data(), &cache)) {
            state.SkipWithError("the menu set was not built");
            CamLibReset();
            return;
        }
        manager.SetScreenSize(kScreenWidth, kScreenHeight);
        manager.SetRotation(1);
        auto menu = std::make_unique<CZuOSDMenu>();
        menu->SetOwner(owner);
        menu->SetManager(&manager);
        menu->SetItemValue(kMenuCaptureMode, 0, 0);

        bench::Rgb565Section compose(kScreenWidth, kScreenHeight, true);
        bench::Rgb565Section scratch(kScreenHeight, kScreenWidth, false);
        bench::Rgb565Section turned(kScreenWidth, kScreenHeight, false);
        CamRect clip;
        CZuOSDDrawContext context;
        context.hdcTarget = compose.dc;
        context.pClip = &clip;
        context.hScratch = scratch.bitmap;
        context.pScratchBits = scratch.bits;
        context.hTurned = turned.bitmap;
        context.pTurnedBits = turned.bits;
        const auto draw = [&] {
            clip = CamRect(0, 0, kScreenWidth, kScreenHeight);
            return manager.Draw(context);
        };
        // Pictures and fonts are cached from here on, as after the first opening.
        menu->Open(kMenuOpenMainCamera);
        if (!draw()) state.SkipWithError("the menu did not draw");
        ce::LONG busy = 0;
        CamRect dirty;
        const bool pageChange = state.range(0) == 1;
        if (!pageChange) menu->Close();

        const double reference = bench::MemcpyNanoseconds(kScreenBytes);
        const auto start = Clock::now();
        for (auto _ : state) {
            if (pageChange) {
                benchmark::DoNotOptimize(menu->OnCommand(14015, &busy, &dirty));
            } else {
                benchmark::DoNotOptimize(menu->Open(kMenuOpenMainCamera));
            }
            benchmark::DoNotOptimize(draw());
            benchmark::ClobberMemory();
            if (!pageChange) {
                state.PauseTiming();
                menu->Close();
                state.ResumeTiming();
            }
        }
        bench::ReportRatio(state, "x_memcpy", Clock::now() - start, reference);
        menu.reset();
        manager.FreeAll();
        cache.FreeAll();
        ce::DestroyWindow(owner);
        ce::FreeLibrary(library);
    }
    CamLibReset();
}
BENCHMARK(BM_MenuPage)->Arg(0)->Arg(1)->ArgName("page_change");

}  // namespace
