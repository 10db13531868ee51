// A burst on the simulated phone on the real clock: from entering still capture to the last of
// its photos saved, with the driver's frames as fast as it can draw them (a period of 1 ms) and
// no interval between shots, so that the time is the road's: the callback's copies, the
// driver's stop, the encodes and the files. fps is the burst's shots a second, over the whole
// sequence; kept_fps over the time the frames took to be kept (up to the driver's stop).
#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>

#include <benchmark/benchmark.h>

#include "app/camera_app.h"
#include "app/camera_messages.h"
#include "app/camera_modes.h"
#include "app/camera_strings.h"
#include "app/driver_connection.h"
#include "app/main_window.h"
#include "app/memory_plan.h"
#include "app/sequences.h"
#include "app/settings.h"
#include "app/still_road.h"
#include "app/storage.h"
#include "bench/camera_process.h"
#include "bench/reference_ratio.h"
#include "device/camera_driver/camera_driver.h"
#include "device/concurrency_manager.h"
#include "foundation/cam_exception.h"
#include "platform/device/device.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/process.h"
#include "platform/process/processes.h"
#include "platform/window.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr ce::DWORD kShots = 10;

// A VGA burst of kShots with review off, ready in the camera view.
bool PrepareBurst(CZuCameraApp& app) {
    if (!app.DriverConnection().BindCameraDriver() || !app.MainWindow().ReserveArena(32u << 20)) return false;
    ce::WNDCLASS wc{};
    wc.lpfnWndProc = &ce::DefWindowProc;
    wc.lpszClassName = u"BurstBenchMain";
    ce::RegisterClass(&wc);
    app.MainWindow().m_hWnd = ce::CreateWindowEx(0, u"BurstBenchMain", u"Camera", ce::WS_VISIBLE, 0, 0, 480, 800,
                                                 nullptr, nullptr, nullptr, nullptr);
    app.MainWindow().m_rcScreen = CamRect(0, 0, 480, 800);
    app.Settings().m_nProfileCount = 1;
    app.Settings().m_profiles[0].dwKind = CAPTYPE_BURST;
    app.Settings().m_profiles[0].dwProperty = PROP_STILL;
    app.Settings().m_profiles[0].dwCaptureFormat = 2;
    app.Settings().m_profiles[0].dwSizeCode[1] = 64;
    app.Settings().SetProfile(0);
    app.Modes().m_dwOptions = CamSetBits(app.Modes().m_dwOptions, OPT_ACTIVE_CAMERA_SHIFT, 2, 1);
    app.Settings().m_prefs.byFlicker = 1;
    std::fill(std::begin(app.Settings().m_prefs.nAdjust), std::end(app.Settings().m_prefs.nAdjust), -1);
    std::fill(std::begin(app.Settings().m_prefs.nDriverDefaults), std::end(app.Settings().m_prefs.nDriverDefaults), -1);
    app.Settings().m_prefs.byJpegQuality = 'Z';
    app.Settings().m_prefs.dwWordB = CamSetBits(app.Settings().m_prefs.dwWordB, PREFB_BURST_COUNT_SHIFT, 6, kShots);
    app.Settings().m_prefs.dwBurstInterval = 0;
    app.Settings().m_prefs.dwWordA &= ~PREFA_REVIEW;
    app.Settings().m_strImagePrefix = u"IMAGE";
    if (app.DriverConnection().CameraInit() != 0) return false;
    app.Storage().SetupSavePath(0);
    ce::SetForegroundWindow(app.MainWindow().m_hWnd);
    return app.MemoryPlan().AllocateBuffer(CamMemoryPlan::BUF_SAVE | CamMemoryPlan::BUF_BURST) == 1;
}

void BM_BurstFramesPerSecond(benchmark::State& state) {
    ce::test::TempFolder folder{"burst-bench"};
    ce::Device device(ce::Device::Config{ce::ClockKind::Real, folder.path()});
    bench::BootCamera(device);
    phone::BurstPlan plan;
    plan.periodMs = 1;
    phone::CameraDriver::Of(device).SetBurstPlan(plan);

    std::string error;
    bench::Clock::duration spent{}, keeping{};
    const bool ran = bench::RunInCamera([&](CZuCameraApp& app) {
        if (!PrepareBurst(app)) {
            error = "the camera could not be made ready";
            return;
        }
        for (auto _ : state) {
            app.Settings().m_prefs.dwNextImageNumber = 1;
            if (!app.Storage().MakeNextFileName()) {
                error = "no names for the burst";
                break;
            }
            const auto start = bench::Clock::now();
            app.Modes().m_dwCurrentMode = CAMMODE_IDLE;
            app.Modes().OnEnterRecImage();
            if (!app.Sequences().StartBurstThread()) {
                error = "the burst thread did not start";
                break;
            }
            // The frames are kept once the driver stopped (the thread's wait for the end).
            while (!app.Modes().m_bCaptureDone) ce::Sleep(1);
            const auto kept = bench::Clock::now();
            ce::MSG msg{};
            while (ce::WaitForSingleObject(app.StillRoad().m_htBurstThread, 1) == ce::WAIT_TIMEOUT) {
                // The window's end of the sequence: no review, so the thread goes straight on.
                if (ce::PeekMessage(&msg, app.MainWindow().m_hWnd, camera::WM_BURST_FINISHED, camera::WM_BURST_FINISHED,
                                    ce::PM_REMOVE))
                    ce::SetEvent(app.Modes().m_hBurstFinishEvent);
            }
            const auto took = bench::Clock::now() - start;
            if (app.Modes().m_nFrameCount != static_cast<ce::LONG>(kShots) || app.StillRoad().m_dwCaptureError) {
                error = "the burst did not save its shots";
                break;
            }
            spent += took;
            keeping += kept - start;
            state.SetIterationTime(std::chrono::duration<double>(took).count());
            app.StillRoad().WaitCaptureThreads(0);
            app.Modes().OnLeaveRecImage();
            app.Modes().SetFrameCount(0);
            for (ce::LONG i = 0; i < app.Sequences().NameCount(); ++i) ce::DeleteFile(app.Sequences().NameAt(i).CStr());
        }
        app.StillRoad().WaitCaptureThreads(0);
        app.Modes().LeaveCurrentMode();
        app.DriverConnection().m_pCMClient.reset();
        ce::DestroyWindow(app.MainWindow().m_hWnd);
        app.MainWindow().m_hWnd = nullptr;
    });
    if (!ran) {
        state.SkipWithError("the camera process did not start");
        return;
    }
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    const double shots = static_cast<double>(kShots) * static_cast<double>(state.iterations());
    state.counters["fps"] = shots / std::chrono::duration<double>(spent).count();
    state.counters["kept_fps"] = shots / std::chrono::duration<double>(keeping).count();
}
BENCHMARK(BM_BurstFramesPerSecond)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
