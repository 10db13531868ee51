// A fresh phone booted as phone-sim boots it, with a camera driver of the test's own (its
// eleven exports, any of them left out), and the camera program started on it as a process.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/camera_app.h"
#include "app/camera_strings.h"
#include "app/entry.h"
#include "device/boot.h"
#include "device/exports/camera_driver_api.h"
#include "host/programs.h"
#include "platform/debug/debug_sink.h"
#include "platform/device/device.h"
#include "platform/kernel.h"
#include "platform/kernel/clock_service.h"
#include "platform/modules/modules_service.h"
#include "platform/process.h"
#include "platform/process/processes.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/window.h"
#include "platform/window/message_box_host.h"
#include "tests/support/temp_folder.h"

namespace camera::test {

// The eleven exports of the camera driver, in the order the camera looks for them, each a
// stand-in of its own type that succeeds.
struct DriverExport {
    const char* name;
    ce::FARPROC succeeds;
};
inline const DriverExport kDriverExports[] = {
    {"Camera_Init", ce::ToFarProc(PFN_Camera_Init{[](ce::DWORD, ce::DWORD*) { return ce::TRUE; }})},
    {"Camera_Deinit", ce::ToFarProc(PFN_Camera_Deinit{[] { return ce::TRUE; }})},
    {"Camera_Begin", ce::ToFarProc(PFN_Camera_Begin{[](CameraStartParam*) { return ce::TRUE; }})},
    {"Camera_End", ce::ToFarProc(PFN_Camera_End{[] { return ce::TRUE; }})},
    {"Camera_GetProperty", ce::ToFarProc(PFN_Camera_GetProperty{[](ce::DWORD, ce::DWORD*) { return ce::TRUE; }})},
    {"Camera_SetProperty", ce::ToFarProc(PFN_Camera_SetProperty{[](ce::DWORD, ce::DWORD*) { return ce::TRUE; }})},
    {"Camera_SetRecordParams", ce::ToFarProc(PFN_Camera_SetRecordParams{[](RecordParam*) { return ce::TRUE; }})},
    {"Camera_SetStillImgParams", ce::ToFarProc(PFN_Camera_SetStillImgParams{[](void*) { return ce::TRUE; }})},
    {"Camera_EncodeJPEG", ce::ToFarProc(PFN_Camera_EncodeJPEG{[](JpegEncodeParam*) { return ce::TRUE; }})},
    {"Camera_JPEG_EXIF_INFO", ce::ToFarProc(PFN_Camera_JPEG_EXIF_INFO{[](ExifInfoParam*) { return ce::TRUE; }})},
    {"Camera_FlashLight", ce::ToFarProc(PFN_Camera_FlashLight{[](ce::DWORD) { return ce::TRUE; }})},
};

class CameraPhoneTest : public ::testing::Test {
public:
    void TearDown() override {
        for (ce::HANDLE process : processes_) {
            ce::WaitForSingleObject(process, 60000);
            ce::CloseHandle(process);
        }
        processes_.clear();
        device_.reset();
    }

    // Boots the phone with the given tick count at boot, phone-sim's programs and a driver.
    void Boot(ce::DWORD uptimeMs = ce::kDefaultUptimeMs) {
        // A fresh folder each boot: nothing saved by a phone before.
        std::filesystem::remove_all(folder_.path());
        std::filesystem::create_directories(folder_.path());
        ce::Device::Config config{ce::ClockKind::Virtual, folder_.path()};
        config.uptimeMs = uptimeMs;
        device_ = std::make_unique<ce::Device>(config);
        phone::BootDevice(*device_, phone::DeviceSettings{}, &phone::host::RegisterBuiltInPrograms);
        RegisterDriver({});
    }

    // A driver library the phone cannot load.
    void RegisterBrokenDriver() {
        ce::ModuleImage image;
        image.name = u"OrlixCamera1.dll";
        image.entry = [](ce::HMODULE, ce::DWORD) { return ce::FALSE; };
        device_->modules().Register(std::move(image));
    }

    // A driver library without the named exports (by a later registration under its name).
    void RegisterDriver(const std::set<std::string>& without) {
        ce::ModuleImage image;
        image.name = u"OrlixCamera1.dll";
        for (const DriverExport& e : kDriverExports) {
            if (!without.count(e.name)) image.exports[e.name] = e.succeeds;
        }
        device_->modules().Register(std::move(image));
    }

    void SetMachineDword(const ce::WCHAR* key, const ce::WCHAR* name, ce::DWORD value) {
        ce::HKEY opened = nullptr;
        ASSERT_EQ(ce::RegCreateKeyEx(ce::HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, 0, nullptr, &opened, nullptr),
                  ce::ERROR_SUCCESS);
        ce::RegSetValueEx(opened, name, 0, ce::REG_DWORD, reinterpret_cast<const ce::BYTE*>(&value), sizeof value);
        ce::RegCloseKey(opened);
    }

    // Runs `before` inside the camera's process, then the camera's entry: a program of the
    // test's own at the camera's path.
    void RegisterCameraVariant(std::function<void(CZuCameraApp&)> before) {
        ce::RegisterProgram(device_->processes(), kCameraPath,
                            [before](ce::HINSTANCE instance, ce::HINSTANCE previous, ce::LPWSTR line, int show) {
                                before(CZuCameraApp::Get());
                                return WinMain(instance, previous, line, show);
                            },
                            ce::StringTable(CameraStringTable()));
    }

    struct Started {
        ce::HANDLE handle;  // closed by the fixture
        std::shared_ptr<ce::Process> process;
    };
    // Starts the camera.
    Started Start(const ce::WCHAR* commandLine = u"") {
        ce::PROCESS_INFORMATION info{};
        EXPECT_TRUE(ce::CreateProcess(kCameraPath, commandLine, nullptr, nullptr, ce::FALSE, ce::CREATE_SUSPENDED,
                                      nullptr, nullptr, nullptr, &info));
        Started started{info.hProcess, device_->processes().Find(info.dwProcessId)};
        ce::ResumeThread(info.hThread);
        ce::CloseHandle(info.hThread);
        processes_.push_back(info.hProcess);
        return started;
    }
    // Waits on the phone's clock until the process ends; its exit code as an int.
    int WaitExit(ce::HANDLE process, ce::DWORD ms = 60000) {
        EXPECT_EQ(ce::WaitForSingleObject(process, ms), ce::WAIT_OBJECT_0);
        ce::DWORD code = 0;
        ce::GetExitCodeProcess(process, &code);
        return static_cast<int>(code);
    }
    // Waits on the phone's clock until the camera's main window is up, the pictures its entry
    // left to the resource loader loaded and its queue idle.
    ce::HWND WaitWindow() {
        for (int i = 0; i < 1000; ++i) {
            if (const ce::HWND window = ce::FindWindow(kMainClass, nullptr)) {
                ce::SendMessage(window, ce::WM_NULL, 0, 0);
                if (HasLine("[Dir-IR] : Load main and menu UI time : ")) {
                    for (int j = 0; j < 1000 && !HasLine("\"[Dir-IR]: -- Load resource time : "); ++j) ce::Sleep(10);
                    Settle(window);
                }
                return window;
            }
            ce::Sleep(10);
        }
        ADD_FAILURE() << "the camera's window did not come up";
        return nullptr;
    }
    // Lets the camera's thread take what it was sent.
    void Settle(ce::HWND window) {
        ce::Sleep(1);
        ce::SendMessage(window, ce::WM_NULL, 0, 0);
        ce::Sleep(1);
    }

    std::vector<std::string> Log() const {
        std::vector<std::string> out;
        for (const auto& entry : device_->debug().Entries()) {
            std::string line = ce::WideToUtf8(entry);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            out.push_back(line);
        }
        return out;
    }
    bool HasLine(const std::string& start) const {
        for (const std::string& entry : Log()) {
            if (entry.rfind(start, 0) == 0) return true;
        }
        return false;
    }
    bool Logged(const std::string& line) const {
        for (const std::string& entry : Log()) {
            if (entry == line) return true;
        }
        return false;
    }

    ce::Device& device() { return *device_; }

private:
    ce::test::TempFolder folder_{"camera"};
    std::unique_ptr<ce::Device> device_;
    std::vector<ce::HANDLE> processes_;
};

}  // namespace camera::test
