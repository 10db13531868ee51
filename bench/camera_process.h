// The camera's program on a benchmark's phone: registered with its strings, the driver and the
// concurrency manager booted with no sensor delay, and a body run inside a camera process.
#pragma once

#include <cstring>
#include <functional>

#include "app/camera_app.h"
#include "app/camera_strings.h"
#include "app/settings.h"
#include "device/camera_driver/camera_driver.h"
#include "device/concurrency_manager.h"
#include "foundation/cam_exception.h"
#include "platform/device/device.h"
#include "platform/kernel.h"
#include "platform/process.h"
#include "platform/process/processes.h"

namespace bench {

using CameraBody = std::function<void(CZuCameraApp&)>;

// The body the next camera process runs: the entry point is a plain function.
inline CameraBody& NextCameraBody() {
    static CameraBody body;
    return body;
}

inline constexpr char16_t kCameraPath[] = u"\\Windows\\Camera.exe";

inline int CameraEntry(ce::HINSTANCE instance, ce::HINSTANCE, ce::LPWSTR, int) {
    static constexpr char16_t kUserRoot[] = u"Software\\Orlix\\Camera\\6.06";
    CamLibInit(instance, instance, 35000);
    CZuCameraApp& app = CZuCameraApp::Get();
    std::memcpy(app.Settings().m_szRegRoot, kUserRoot, sizeof(kUserRoot));
    NextCameraBody()(app);
    return 0;
}

inline void BootCamera(ce::Device& device) {
    ce::ModuleImage image;
    image.strings = camera::CameraStringTable();
    device.processes().Register(kCameraPath, &CameraEntry, image);
    phone::DeviceSettings settings;
    settings.sensorDelayMs = 0;
    phone::BootCameraDriver(device, settings, phone::kCameraDriverName);
    phone::BootConcurrencyManager(device, settings, phone::kConcurrencyManagerName);
}

// Runs the body in a camera process and waits for its end; false when it did not start.
inline bool RunInCamera(CameraBody body) {
    NextCameraBody() = std::move(body);
    ce::PROCESS_INFORMATION info{};
    if (!ce::CreateProcess(kCameraPath, u"", nullptr, nullptr, ce::FALSE, 0, nullptr, nullptr, nullptr, &info))
        return false;
    ce::CloseHandle(info.hThread);
    ce::WaitForSingleObject(info.hProcess, ce::INFINITE);
    ce::CloseHandle(info.hProcess);
    return true;
}

}  // namespace bench
