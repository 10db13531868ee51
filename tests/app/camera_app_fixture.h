// The camera's application object inside a camera process on a fresh phone: the test's body
// runs on the process's main thread, with the foundation initialised on the program's strings
// and the per-user root set as the program's start sets it.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/camera_app.h"
#include "app/camera_strings.h"
#include "app/settings.h"
#include "device/boot.h"
#include "device/resource_libraries.h"
#include "foundation/cam_exception.h"
#include "platform/clock.h"
#include "platform/device/device.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/modules/modules_service.h"
#include "platform/process.h"
#include "platform/process/processes.h"
#include "platform/registry.h"
#include "platform/registry/registry_service.h"
#include "platform/text.h"
#include "platform/window.h"
#include "tests/support/device_fixture.h"

namespace camera::test {

inline constexpr char16_t kCameraPath[] = u"\\Windows\\Camera.exe";
inline constexpr char16_t kUserRoot[] = u"Software\\Orlix\\Camera\\6.06";

class CameraAppTest : public ce::test::DeviceTest {
protected:
    using Body = std::function<void(CZuCameraApp&)>;

    void SetUp() override {
        DeviceTest::SetUp();
        ce::ModuleImage image;
        image.strings = camera::CameraStringTable();
        device().processes().Register(kCameraPath, &CameraAppTest::Entry, image);
        // The program's own file, as the phone's boot gives every registered program.
        ce::CreateDirectory(u"\\Windows", nullptr);
        const ce::HANDLE file =
            ce::CreateFile(kCameraPath, ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, ce::INVALID_HANDLE_VALUE);
        ce::CloseHandle(file);
        // The resource libraries the on-screen sets are built from, as the phone's boot has them.
        for (const ce::WCHAR* name :
             {phone::kMainResourceLibrary, phone::kLaunchResourceLibrary, phone::kStartupResourceLibrary}) {
            phone::BootResourceLibrary(device(), phone::DeviceSettings{}, name);
        }
    }

    // Starts a camera process running the body; Finish waits for it to end.
    ce::HANDLE Start(Body body) {
        Bodies().push_back(std::move(body));
        const std::u16string index = ce::Utf8ToWide(std::to_string(Bodies().size() - 1));
        ce::PROCESS_INFORMATION info{};
        EXPECT_TRUE(ce::CreateProcess(kCameraPath, index.c_str(), nullptr, nullptr, ce::FALSE, 0, nullptr, nullptr,
                                      nullptr, &info));
        ce::CloseHandle(info.hThread);
        return info.hProcess;
    }
    static void Finish(ce::HANDLE process) {
        EXPECT_EQ(ce::WaitForSingleObject(process, ce::INFINITE), ce::WAIT_OBJECT_0);
        ce::CloseHandle(process);
    }
    void RunInCamera(Body body) { Finish(Start(std::move(body))); }

    // Whether the window's timer came due within `ms` of the phone's clock; every WM_TIMER of
    // the window is taken out of the queue.
    static bool TimerDueWithin(ce::HWND window, ce::UINT_PTR timer, ce::DWORD ms) {
        ce::Sleep(ms);
        bool due = false;
        ce::MSG msg{};
        while (ce::PeekMessage(&msg, window, ce::WM_TIMER, ce::WM_TIMER, ce::PM_REMOVE)) due |= msg.wParam == timer;
        return due;
    }

    // Adds keys and values in the registry's text form.
    void Registry(const std::string& text) { device().registry().Load(text); }

    // A value's type and bytes; type 0xFFFF when key or value is missing.
    static std::pair<ce::DWORD, std::vector<ce::BYTE>> Stored(ce::HKEY root, const char16_t* key,
                                                              const char16_t* name) {
        ce::HKEY opened = nullptr;
        if (ce::RegOpenKeyEx(root, key, 0, 0, &opened) != ce::ERROR_SUCCESS) return {0xFFFF, {}};
        ce::DWORD type = 0;
        ce::DWORD size = 0;
        std::vector<ce::BYTE> data;
        if (ce::RegQueryValueEx(opened, name, nullptr, &type, nullptr, &size) == ce::ERROR_SUCCESS) {
            data.resize(size);
            ce::RegQueryValueEx(opened, name, nullptr, &type, data.data(), &size);
        } else {
            type = 0xFFFF;
        }
        ce::RegCloseKey(opened);
        return {type, data};
    }

    // The stored settings record's bytes (empty when there is none).
    static std::vector<ce::BYTE> StoredRecord() {
        auto [type, data] = Stored(ce::HKEY_CURRENT_USER, u"Software\\Orlix\\Camera\\6.06\\Preferences", u"Values");
        if (type != ce::REG_BINARY) return {};
        return data;
    }

    void TearDown() override {
        Bodies().clear();
        DeviceTest::TearDown();
    }

private:
    static std::vector<Body>& Bodies() {
        static std::vector<Body> bodies;
        return bodies;
    }
    static int Entry(ce::HINSTANCE instance, ce::HINSTANCE, ce::LPWSTR commandLine, int) {
        CamLibInit(instance, instance, 35000);
        CZuCameraApp& app = CZuCameraApp::Get();
        std::memcpy(app.Settings().m_szRegRoot, kUserRoot, sizeof(kUserRoot));
        Bodies()[std::stoul(ce::WideToUtf8(commandLine))](app);
        return 0;
    }
};

}  // namespace camera::test
