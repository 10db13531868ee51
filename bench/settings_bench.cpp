// The camera's start reads its settings: LoadSettings, which loads the ten capture profiles, in
// a camera process on the simulated phone, with the settings record stored and on a first
// launch. Measured against reading the same record and profile values with the platform's
// calls alone (one key opened per profile).
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include <benchmark/benchmark.h>

#include "app/camera_app.h"
#include "app/camera_modes.h"
#include "app/camera_strings.h"
#include "app/settings.h"
#include "bench/reference_ratio.h"
#include "foundation/cam_exception.h"
#include "platform/device/device.h"
#include "platform/format.h"
#include "platform/kernel.h"
#include "platform/kernel/clock_service.h"
#include "platform/modules/modules_service.h"
#include "platform/process.h"
#include "platform/process/processes.h"
#include "platform/registry.h"
#include "platform/registry/registry_service.h"
#include "platform/text.h"

namespace {

using bench::Clock;
using ce::DWORD;

constexpr char16_t kCameraPath[] = u"\\Windows\\Camera.exe";
constexpr char16_t kUserRoot[] = u"Software\\Orlix\\Camera\\6.06";
constexpr const char16_t* kProfileValues[] = {
    u"Enable",         u"CaptureType",     u"EncodeFormat",         u"CaptureFormat",
    u"EnableRecLimit", u"RecLimitedType",  u"RecLimitSize",         u"Property",
    u"MainCamCaptSize", u"MainCamSupportCaptSize", u"2ndCamCaptSize", u"2ndCamSupportCaptSize"};

// A maker's configuration: the ten kinds, a 5-megapixel main camera and a VGA second one, and
// a few section values.
std::string MakerRegistry() {
    const DWORD properties[10] = {0x4000219, 0x20A, 0x11, 0x11, 0x2000A, 0x19, 0x19, 0x19, 0x219, 0xA};
    const DWORD sizes[10] = {0x800, 0x10, 0x40, 0x10, 8, 0x40, 0x40, 0x40, 0x800, 8};
    std::string text;
    for (int n = 1; n <= 10; ++n) {
        const bool video = properties[n - 1] & PROP_VIDEO;
        text += "[HKLM\\SOFTWARE\\Orlix\\Camera\\P" + std::to_string(n) + "]\n";
        const auto dword = [&](const char* name, DWORD value) {
            text += ce::WideToUtf8(ce::Format(u"\"%hs\"=dword:%x\n", name, value));
        };
        dword("Enable", 1);
        dword("CaptureType", static_cast<DWORD>(n - 1));
        dword("EncodeFormat", video ? 0x38 : 2);
        dword("CaptureFormat", video ? 0x10 : 2);
        dword("EnableRecLimit", video ? 1 : 0);
        dword("RecLimitedType", 0);
        dword("RecLimitSize", video ? 1024 : 0);
        dword("Property", properties[n - 1]);
        dword("MainCamCaptSize", sizes[n - 1]);
        dword("MainCamSupportCaptSize", video ? 0x3A : 0xED4);
        dword("2ndCamCaptSize", video ? 8 : 0x40);
        dword("2ndCamSupportCaptSize", video ? 0x1A : 0x54);
    }
    text += "[HKLM\\SOFTWARE\\Orlix\\Camera\\General]\n\"EnableActionScreen\"=dword:1\n\"KeepBacklight\"=dword:1\n"
            "\"TimeToEnterSuspend\"=dword:78\n";
    text += "[HKLM\\SOFTWARE\\Orlix\\Camera\\Image]\n\"JPEGQuality\"=dword:1\n\"EnableStamp\"=dword:0\n"
            "\"PrefixString\"=\"IMAGE\"\n";
    text += "[HKLM\\SOFTWARE\\Orlix\\Camera\\Captparam]\n\"SportCount\"=dword:1\n\"PanoramaShoots\"=dword:3\n"
            "\"OverlayRatio\"=dword:28\n";
    return text;
}

// What the platform alone takes to read the record and the ten profiles' values.
double RawReadNanoseconds() {
    return bench::BestNanoseconds(20, 50, [](int) {
        ce::HKEY key = nullptr;
        ce::BYTE record[200];
        DWORD type = 0;
        DWORD size = sizeof record;
        if (ce::RegOpenKeyEx(ce::HKEY_CURRENT_USER, u"Software\\Orlix\\Camera\\6.06\\Preferences", 0, 0, &key) ==
            ce::ERROR_SUCCESS) {
            ce::RegQueryValueEx(key, u"Values", nullptr, &type, record, &size);
            ce::RegCloseKey(key);
        }
        benchmark::DoNotOptimize(record);
        for (int n = 1; n <= 10; ++n) {
            const std::u16string path = ce::Format(u"SOFTWARE\\Orlix\\Camera\\P%d", n);
            if (ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, path.c_str(), 0, 0, &key) != ce::ERROR_SUCCESS) continue;
            for (const char16_t* name : kProfileValues) {
                DWORD value = 0;
                DWORD valueSize = sizeof value;
                ce::RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<ce::BYTE*>(&value), &valueSize);
                benchmark::DoNotOptimize(value);
            }
            ce::RegCloseKey(key);
        }
    });
}

// The body the camera process runs; the benchmark's thread waits for the process meanwhile.
std::function<void(CZuCameraApp&)>& Body() {
    static std::function<void(CZuCameraApp&)> body;
    return body;
}

int CameraEntry(ce::HINSTANCE instance, ce::HINSTANCE, ce::LPWSTR, int) {
    CamLibInit(instance, instance, 35000);
    CZuCameraApp& app = CZuCameraApp::Get();
    std::memcpy(app.Settings().m_szRegRoot, kUserRoot, sizeof(kUserRoot));
    Body()(app);
    return 0;
}

void RunInCamera(benchmark::State& state, bool storedRecord) {
    ce::Device device(ce::Device::Config{ce::ClockKind::Virtual, {}});
    device.registry().Load(MakerRegistry());
    ce::ModuleImage image;
    image.strings = camera::CameraStringTable();
    device.processes().Register(kCameraPath, &CameraEntry, image);
    Body() = [&](CZuCameraApp& app) {
        // The reference reads a stored record in both cases.
        app.Settings().LoadSettings();
        app.Settings().WritePrefsRecord();
        // The reference is taken just before and just after the loop, and the better kept, so
        // that a moment of load on either side moves the figure less.
        double reference = RawReadNanoseconds();
        if (!storedRecord) ce::RegDeleteKey(ce::HKEY_CURRENT_USER, u"Software\\Orlix\\Camera\\6.06\\Preferences");
        const auto start = Clock::now();
        for (auto _ : state) {
            // Loading writes nothing back, so a first launch stays one.
            benchmark::DoNotOptimize(app.Settings().LoadSettings());
        }
        const auto spent = Clock::now() - start;
        if (app.Settings().m_nProfileCount != 10) state.SkipWithError("the ten profiles did not load");
        if (app.Modes().m_bFirstLaunch != (storedRecord ? 0u : 1u)) state.SkipWithError("the record was not as meant");
        app.Settings().WritePrefsRecord();
        reference = std::min(reference, RawReadNanoseconds());
        bench::ReportRatio(state, "x_raw_reads", spent, reference);
    };
    ce::PROCESS_INFORMATION info{};
    if (!ce::CreateProcess(kCameraPath, u"", nullptr, nullptr, ce::FALSE, 0, nullptr, nullptr, nullptr, &info)) {
        state.SkipWithError("the camera process did not start");
        return;
    }
    ce::WaitForSingleObject(info.hProcess, ce::INFINITE);
    ce::CloseHandle(info.hThread);
    ce::CloseHandle(info.hProcess);
    Body() = nullptr;
}

void BM_LoadSettings_StoredRecord(benchmark::State& state) { RunInCamera(state, true); }
BENCHMARK(BM_LoadSettings_StoredRecord);

void BM_LoadSettings_FirstLaunch(benchmark::State& state) { RunInCamera(state, false); }
BENCHMARK(BM_LoadSettings_FirstLaunch);

}  // namespace
