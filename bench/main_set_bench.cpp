// The camera's screen: a full-screen compose of the main set with every control shown (the key
// colour and the bars filled, the 145 controls drawn, the rows copied into a frame buffer) per
// OSD rotation, as a multiple of a memcpy of the screen measured in the same run; and the
// camera's start on the real clock up to its first painted main set, as a multiple of Hello.exe's
// start and close in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "app/camera_strings.h"
#include "app/entry.h"
#include "app/osd_set_tables.h"
#include "bench/reference_ratio.h"
#include "bench/rgb565_section.h"
#include "device/boot.h"
#include "device/hello_program.h"
#include "display/frame_buffer.h"
#include "display/osd_command.h"
#include "display/osd_manager.h"
#include "display/osd_res_manager.h"
#include "foundation/cam_exception.h"
#include "foundation/cam_lib.h"
#include "host/programs.h"
#include "platform/device/device.h"
#include "platform/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/kernel.h"
#include "platform/modules.h"
#include "platform/modules/modules_service.h"
#include "platform/process.h"
#include "platform/window.h"
#include "tests/support/temp_folder.h"

namespace {

using bench::Clock;

constexpr int kScreenWidth = 480;
constexpr int kScreenHeight = 800;
constexpr std::size_t kScreenBytes = static_cast<std::size_t>(kScreenWidth) * kScreenHeight * 2;
constexpr ce::COLORREF kKey = ce::RGB(0, 8, 0);
// The preview's rows between the bars, as the camera's first profile has them.
constexpr ce::RECT kPreview{0, 0, 480, 640};

ce::LRESULT Procedure(ce::HWND hwnd, ce::UINT message, ce::WPARAM wParam, ce::LPARAM lParam) {
    return ce::DefWindowProc(hwnd, message, wParam, lParam);
}

void Fill(ce::HDC dc, const ce::RECT& rect, ce::COLORREF colour) {
    const ce::HBRUSH brush = ce::CreateSolidBrush(colour);
    ce::FillRect(dc, &rect, brush);
    ce::DeleteObject(brush);
}

// range(0): the OSD rotation, 1 the sideways layout, 0 the upright one, 3 half a turn round.
void BM_MainSetCompose(benchmark::State& state) {
    const auto rotation = static_cast<ce::DWORD>(state.range(0));
    ce::test::TempFolder folder{"main-set-bench"};
    ce::Device device(ce::Device::Config{ce::ClockKind::Virtual, folder.path()});
    phone::BootDevice(device, phone::DeviceSettings{}, &phone::host::RegisterBuiltInPrograms);
    ce::HMODULE camera = device.modules().Add(u"Camera.exe", camera::CameraStringTable());
    device.modules().SetProgramModule(camera);
    CamLibInit(camera, camera, 0);
    {
        const ce::HMODULE library = ce::LoadLibrary(u"Vaskelo.dll");
        ce::WNDCLASS wc{};
        wc.lpfnWndProc = Procedure;
        wc.lpszClassName = u"MainSetBenchOwner";
        ce::RegisterClass(&wc);
        const ce::HWND owner = ce::CreateWindow(u"MainSetBenchOwner", u"", ce::WS_POPUP, 0, 0, kScreenWidth,
                                                kScreenHeight, nullptr, nullptr, nullptr, nullptr);
        CamOsdSetCopy set = CamOsdSetCopy::Of(MainOsdSet());
        // Half a turn round, each control's place comes from its sideways one.
        for (CZuOSDCommonRecord& row : set.common) {
            row.x2 = kScreenWidth - row.x0 - row.height;
            row.y2 = kScreenHeight - row.y0 - row.width;
        }
        CZuOSDResManager cache;
        CZuOSDManager manager;
        if (!library || !owner ||
            !manager.Create(owner, library, set.Count(), set.common.data(), set.icons.data(), set.texts.data(),
                            set.bars.data(), &cache)) {
            state.SkipWithError("the main set was not built");
            CamLibReset();
            return;
        }
        manager.SetScreenSize(kScreenWidth, kScreenHeight);
        manager.SetOrientation(rotation, rotation == 3 ? 2 : rotation == 0 ? 1 : 0, false);
        for (const CZuOSDCommonRecord& row : set.common) manager.SendCommand(row.id, kOsdCmdShow, 1, 0);

        bench::Rgb565Section compose(kScreenWidth, kScreenHeight, true);
        bench::Rgb565Section scratch(kScreenHeight, kScreenWidth, false);
        bench::Rgb565Section turned(kScreenWidth, kScreenHeight, false);
        std::vector<ce::WORD> frame(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
        const CZuFrameBufferInfo frameBuffer{ce::FORMAT_565, 16, frame.data(), 2, kScreenWidth * 2, kScreenWidth,
                                             kScreenHeight};
        const ce::RECT screen{0, 0, kScreenWidth, kScreenHeight};
        CamRect clip;
        CZuOSDDrawContext context;
        context.hdcTarget = compose.dc;
        context.pClip = &clip;
        context.hScratch = scratch.bitmap;
        context.pScratchBits = scratch.bits;
        context.hTurned = turned.bitmap;
        context.pTurnedBits = turned.bits;
        context.nRotation = rotation;
        const auto paint = [&] {
            Fill(compose.dc, screen, kKey);
            Fill(compose.dc, {0, kPreview.bottom, kScreenWidth, kScreenHeight}, 0);
            clip = CamRect(0, 0, kScreenWidth, kScreenHeight);
            const bool drawn = manager.Draw(context);
            ZuFrameBufferWrite(frameBuffer, screen, static_cast<const ce::WORD*>(compose.bits), kScreenWidth * 2);
            return drawn;
        };
        if (!paint()) state.SkipWithError("the main set did not draw");  // pictures and fonts cached from here on

        const double reference = bench::MemcpyNanoseconds(kScreenBytes);
        const auto start = Clock::now();
        for (auto _ : state) {
            benchmark::DoNotOptimize(paint());
            benchmark::ClobberMemory();
        }
        bench::ReportRatio(state, "x_memcpy", Clock::now() - start, reference);
        manager.FreeAll();
        cache.FreeAll();
        ce::DestroyWindow(owner);
        ce::FreeLibrary(library);
    }
    CamLibReset();
}
BENCHMARK(BM_MainSetCompose)->Arg(1)->Arg(0)->Arg(3)->ArgName("rotation")->Unit(benchmark::kMicrosecond);

constexpr Clock::duration kStartLimit = std::chrono::seconds(20);

// The main set is up once the button that shows and hides the controls (main set only, below the
// preview at the left) shows its body on the screen.
bool MainSetShown(ce::Device& device) {
    const std::vector<ce::WORD> screen = device.screen().Compose();
    return screen.size() == kScreenBytes / 2 && screen[700 * kScreenWidth + 20] == 0x2146;
}

ce::HANDLE Start(const ce::WCHAR* path) {
    ce::PROCESS_INFORMATION info{};
    if (!ce::CreateProcess(path, u"", nullptr, nullptr, ce::FALSE, 0, nullptr, nullptr, nullptr, &info)) return nullptr;
    ce::CloseHandle(info.hThread);
    return info.hProcess;
}

// Asks again while the program lives: one still starting up may let the first request pass.
void Close(ce::HANDLE process, const ce::WCHAR* windowClass, ce::UINT message, ce::WPARAM wParam) {
    do {
        if (const ce::HWND window = ce::FindWindow(windowClass, nullptr)) ce::PostMessage(window, message, wParam, 0);
    } while (ce::WaitForSingleObject(process, 100) == ce::WAIT_TIMEOUT);
    ce::CloseHandle(process);
}

void BM_CameraStartToFirstMainSet(benchmark::State& state) {
    ce::test::TempFolder folder{"main-set-start-bench"};
    ce::Device device(ce::Device::Config{ce::ClockKind::Real, folder.path()});
    phone::DeviceSettings settings;
    settings.sensorDelayMs = 0;  // the driver ready at once: the camera's own start is measured
    phone::BootDevice(device, settings, &phone::host::RegisterBuiltInPrograms);
    const double helloNs = bench::BestNanoseconds(3, 3, [](int) {
        const ce::HANDLE hello = Start(phone::kHelloPath);
        while (!ce::FindWindow(phone::kHelloClass, nullptr) && ce::WaitForSingleObject(hello, 1) == ce::WAIT_TIMEOUT) {
        }
        Close(hello, phone::kHelloClass, ce::WM_KEYDOWN, ce::VK_TBACK);
    });
    bench::Clock::duration spent{};
    for (auto _ : state) {
        const auto start = Clock::now();
        const ce::HANDLE camera = Start(camera::kCameraPath);
        bool shown = false;
        // Bounded: a camera that never shows its main set fails the benchmark.
        while (camera && !(shown = MainSetShown(device)) && Clock::now() - start < kStartLimit &&
               ce::WaitForSingleObject(camera, 1) == ce::WAIT_TIMEOUT) {
        }
        spent += Clock::now() - start;
        state.PauseTiming();
        if (camera) Close(camera, camera::kMainClass, ce::WM_CLOSE, 0);
        if (!shown) {
            state.SkipWithError("the camera ended before its main set showed");
            break;
        }
        state.ResumeTiming();
    }
    bench::ReportRatio(state, "x_hello_start_and_close", spent, helloNs);
}
BENCHMARK(BM_CameraStartToFirstMainSet)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
