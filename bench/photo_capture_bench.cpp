// A 5 MP photo on the simulated phone on the real clock: from the capture command to the
// photo's file closed under its name, against TurboJPEG's tjCompressFromYUVPlanes of the same
// 2592 x 1944 frame the driver delivered, at the same quality (90, the letter 'Z'), in the same
// run. The capture is driven as the capture key drives a photo with review off (the preview
// left, still capture entered, StartCaptureImage on the window thread, the encode inline);
// the command's own gates (the camera view, the on-screen state, the auto focus) are passed by,
// so the time is the still road's: the driver's two frames, the encode and the file.
// x_turbojpeg is our time per photo over TurboJPEG's encode of the frame, one encode timed after
// each photo, so that both see the same machine.
#include <libyuv.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/camera_app.h"
#include "app/camera_modes.h"
#include "app/camera_strings.h"
#include "app/driver_connection.h"
#include "app/main_window.h"
#include "app/memory_plan.h"
#include "app/settings.h"
#include "app/still_road.h"
#include "app/storage.h"
#include "bench/camera_process.h"
#include "bench/reference_ratio.h"
#include "capture/cam_video_type.h"
#include "device/camera_driver/camera_driver.h"
#include "device/concurrency_manager.h"
#include "foundation/cam_exception.h"
#include "platform/device/device.h"
#include "platform/files.h"
#include "platform/files/files_service.h"
#include "platform/kernel.h"
#include "platform/modules/modules_service.h"
#include "platform/process.h"
#include "platform/process/processes.h"
#include "platform/window.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr int kWidth = 2592;
constexpr int kHeight = 1944;
constexpr int kQuality = 90;  // the driver's and the program's encoders at 'Z'

// The camera object ready for photos of the size code: the driver bound, the arena, a main
// window, the main camera, the save buffer; review off, so the encode runs inline.
bool PrepareCamera(CZuCameraApp& app, ce::DWORD sizeCode) {
    if (!app.DriverConnection().BindCameraDriver() || !app.MainWindow().ReserveArena(32u << 20)) return false;
    ce::WNDCLASS wc{};
    wc.lpfnWndProc = &ce::DefWindowProc;
    wc.lpszClassName = u"PhotoBenchMain";
    ce::RegisterClass(&wc);
    app.MainWindow().m_hWnd = ce::CreateWindowEx(0, u"PhotoBenchMain", u"Camera", ce::WS_VISIBLE, 0, 0, 480, 800, nullptr,
                                    nullptr, nullptr, nullptr);
    app.MainWindow().m_rcScreen = CamRect(0, 0, 480, 800);
    app.Settings().m_nProfileCount = 1;
    app.Settings().m_profiles[0].dwKind = CAPTYPE_PHOTO;
    app.Settings().m_profiles[0].dwProperty = PROP_STILL;
    app.Settings().m_profiles[0].dwCaptureFormat = 2;
    app.Settings().m_profiles[0].dwSizeCode[1] = sizeCode;
    app.Settings().SetProfile(0);
    app.Modes().m_dwOptions = CamSetBits(app.Modes().m_dwOptions, OPT_ACTIVE_CAMERA_SHIFT, 2, 1);
    app.Settings().m_prefs.byFlicker = 1;
    std::fill(std::begin(app.Settings().m_prefs.nAdjust), std::end(app.Settings().m_prefs.nAdjust), -1);
    std::fill(std::begin(app.Settings().m_prefs.nDriverDefaults), std::end(app.Settings().m_prefs.nDriverDefaults), -1);
    app.Settings().m_prefs.byZoomStep = 0;
    app.Settings().m_prefs.byJpegQuality = 'Z';
    app.Settings().m_prefs.dwNextImageNumber = 1;
    app.Settings().m_prefs.dwWordA &= ~PREFA_REVIEW;
    app.Settings().m_strImagePrefix = u"IMAGE";
    app.Modes().m_dwCurrentMode = CAMMODE_IDLE;
    if (app.DriverConnection().CameraInit() != 0) return false;
    app.Storage().SetupSavePath(0);
    return app.MemoryPlan().AllocateBuffer(CamMemoryPlan::BUF_SAVE) == 1;
}

void CloseCamera(CZuCameraApp& app) {
    app.StillRoad().WaitCaptureThreads(0);
    app.Modes().LeaveCurrentMode();
    for (ce::HANDLE event : {app.StillRoad().m_hImgSnapEvent.exchange(nullptr), app.StillRoad().m_hCbSyncEvent.exchange(nullptr)}) {
        if (event) ce::CloseHandle(event);
    }
    app.DriverConnection().m_pCMClient.reset();
    ce::DestroyWindow(app.MainWindow().m_hWnd);
    app.MainWindow().m_hWnd = nullptr;
}

// The full frame the driver delivered for the photo being saved, as planes: it is in the
// driver's buffer until the next driver start, line-packed (Cr first) or split in place.
std::vector<ce::BYTE> DeliveredFrame(const CZuCameraApp& app) {
    const std::size_t luma = static_cast<std::size_t>(kWidth) * kHeight;
    std::vector<ce::BYTE> planes(luma * 3 / 2);
    const ce::BYTE* frame = app.StillRoad().m_pFrame;
    if (app.Settings().m_dwFrameFormat == CAM_YUV420_PLANAR) {
        std::copy_n(frame, planes.size(), planes.begin());
    } else {
        libyuv::NV21ToI420(frame, kWidth, frame + luma, kWidth, planes.data(), kWidth, planes.data() + luma,
                           kWidth / 2, planes.data() + luma + luma / 4, kWidth / 2, kWidth, kHeight);
    }
    return planes;
}

// TurboJPEG's encode of the frame, its handle and buffer kept from call to call.
class TurboJpeg {
public:
    TurboJpeg() : tj_(tjInitCompress()) {}
    ~TurboJpeg() {
        tjFree(jpeg_);
        tjDestroy(tj_);
    }
    TurboJpeg(const TurboJpeg&) = delete;
    TurboJpeg& operator=(const TurboJpeg&) = delete;
    // The time of one encode.
    bench::Clock::duration Encode(const std::vector<ce::BYTE>& frame) {
        const std::size_t luma = static_cast<std::size_t>(kWidth) * kHeight;
        const unsigned char* planes[3] = {frame.data(), frame.data() + luma, frame.data() + luma + luma / 4};
        const int strides[3] = {kWidth, kWidth / 2, kWidth / 2};
        const auto start = bench::Clock::now();
        tjCompressFromYUVPlanes(tj_, planes, kWidth, strides, kHeight, TJSAMP_420, &jpeg_, &size_, kQuality, 0);
        benchmark::DoNotOptimize(jpeg_);
        return bench::Clock::now() - start;
    }

private:
    tjhandle tj_;
    unsigned char* jpeg_ = nullptr;
    unsigned long size_ = 0;
};

// The 5 MP photo goes to the driver's encoder: the road takes the program's own encoder only
// for sizes the sensor has no mode for, all of them small (jpeg_photo_bench measures that
// encoder on a 5 MP frame).
void BM_PhotoCaptureToFile(benchmark::State& state) {
    constexpr ce::DWORD kSizeCode = 2048;
    ce::test::TempFolder folder{"photo-bench"};
    ce::Device device(ce::Device::Config{ce::ClockKind::Real, folder.path()});
    bench::BootCamera(device);

    // The moment the photo takes its name, written whole and closed (on the window thread,
    // which saves inline). The hook takes the shell's place; no window here listens.
    // The first photo's frame is kept then too: the return to the preview frees it.
    std::optional<bench::Clock::time_point> named;
    std::vector<ce::BYTE> frame;
    device.files().SetChangeHook([&](const ce::FileChange& change) {
        if (change.kind != ce::FileChange::Kind::Renamed || !change.path.ends_with(u".jpg")) return;
        named = bench::Clock::now();
        const CZuCameraApp& app = CZuCameraApp::Get();
        if (frame.empty() && app.DriverConnection().m_sizeSensor.cx == kWidth && app.DriverConnection().m_sizeSensor.cy == kHeight) frame = DeliveredFrame(app);
    });

    std::string error;
    TurboJpeg turboJpeg;
    bench::Clock::duration spent{}, reference{};
    const bool ran = bench::RunInCamera([&](CZuCameraApp& app) {
        if (!PrepareCamera(app, kSizeCode)) {
            error = "the camera could not be made ready";
            return;
        }
        // One photo: the capture key's steps from the preview to the file; false when none came.
        const auto photo = [&](bench::Clock::duration* took) {
            named.reset();
            const auto start = bench::Clock::now();
            if (app.Modes().m_dwCurrentMode & CAMMODE_PREVIEW) app.Modes().LeaveCurrentMode();
            app.Modes().m_dwCurrentMode = CAMMODE_IDLE;
            app.Modes().OnEnterRecImage();
            app.StillRoad().StartCaptureImage();
            if (app.StillRoad().m_dwCaptureError != 0 || !named || app.Storage().m_strLastCapture.IsEmpty()) return false;
            if (took) *took = *named - start;
            return true;
        };
        const auto driverEncodes = [&] {
            const auto calls = phone::CameraDriver::Of(device).calls().Calls();
            return std::count_if(calls.begin(), calls.end(),
                                 [](const auto& call) { return call.exportName == "Camera_EncodeJPEG"; });
        };
        if (!photo(nullptr)) {
            error = "the first photo was not saved";
        } else {
            if (driverEncodes() != 1) error = "the photo did not go to the driver's encoder";
            if (frame.empty()) error = "the photo's frame was not 2592 x 1944";
            turboJpeg.Encode(frame);
            ce::DeleteFile(app.Storage().m_strLastCapture.CStr());
        }
        for (auto _ : state) {
            if (!error.empty()) break;
            bench::Clock::duration took{};
            if (!photo(&took)) {
                error = "a photo was not saved";
                break;
            }
            spent += took;
            state.SetIterationTime(std::chrono::duration<double>(took).count());
            ce::DeleteFile(app.Storage().m_strLastCapture.CStr());
            reference += turboJpeg.Encode(frame);
        }
        CloseCamera(app);
    });
    if (!ran) {
        state.SkipWithError("the camera process did not start");
        return;
    }
    device.files().SetChangeHook(nullptr);
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    bench::ReportRatio(state, "x_turbojpeg", spent,
                       std::chrono::duration<double, std::nano>(reference).count() / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_PhotoCaptureToFile)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
