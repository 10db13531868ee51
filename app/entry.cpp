// The program's entry: start gates, one instance, the message loop and the final save.
#include "app/entry.h"
#include "app/message_ids.h"

#include <string>

#include "app/camera_app.h"
#include "app/camera_messages.h"
#include "app/capture_request.h"
#include "app/camera_strings.h"
#include "app/command_line.h"
#include "app/main_window.h"
#include "app/settings.h"
#include "app/system_glue.h"
#include "foundation/cam_exception.h"
#include "foundation/cam_registry.h"
#include "foundation/cam_string.h"
#include "platform/debug.h"
#include "platform/kernel.h"
#include "platform/registry.h"
#include "platform/window.h"

namespace camera {

namespace {

using namespace ce;
using namespace camera;

constexpr DWORD kDefaultBusyPeriodMs = 55000;
constexpr DWORD kDefaultSensorType = 0x1010;
constexpr DWORD kNoCameraSensor = 0;
constexpr DWORD kUnreadableSensor = 0xFFFF;
constexpr UINT kDisabledTextId = 36047;

DWORD ReadMachineDword(const WCHAR* path, DWORD fallback) {
    DWORD value = fallback;
    return CamRegReadDword(path, &value, HKEY_LOCAL_MACHINE) ? value : fallback;
}

// A second start: the running instance gets the request, or only comes forward.
void HandOver(const WCHAR* commandLine) {
    const HWND first = FindWindow(kMainClass, nullptr);
    if (!first) return;
    int mode = CamGFunc::ParseCommandLine(commandLine, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    const bool inFront = GetForegroundWindow() == first;
    // A start while the camera is in front acts as its capture key.
    if (inFront) mode = CamGFunc::kModeCaptureCommand;
    if ((mode >= 0 && mode <= 9) || mode == CamGFunc::kModeCaptureCommand) {
        const std::u16string line = commandLine;
        COPYDATASTRUCT copy{static_cast<ULONG_PTR>(mode), static_cast<DWORD>((line.size() + 1) * sizeof(WCHAR)),
                            const_cast<WCHAR*>(line.c_str())};
        Log(u"Send WM_COPYDATA to 1st instance, nMode = %d", mode);
        SendMessage(first, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
        return;
    }
    if (inFront) return;
    Log(u"SetForegroundWindow(1st instance)");
    EnumWindows(&CloseContactChooser, reinterpret_cast<LPARAM>(first));
    PostMessage(first, WM_SET_FOREGROUND_WINDOW, 0, 0);
}

// The policy box comes before any window: no owner, the camera's caption.
void ShowDisabledByPolicy() {
    const CamString text(MAKEINTRESOURCE(kDisabledTextId));
    const CamString caption(MAKEINTRESOURCE(IDS_CAM_CAPTION));
    MessageBox(nullptr, text, caption, MB_SETFOREGROUND | MB_TOPMOST);
}

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show) {
    const WCHAR* line = commandLine ? commandLine : u"";
    CZuCameraApp& app = CZuCameraApp::Get();
    Log(u"Enter WinMain(), lpCmdLine = %s", line);

    const DWORD busyPeriod =
        ReadMachineDword(u"SOFTWARE\\Orlix\\Camera\\General\\SystemBusyPeriod", kDefaultBusyPeriodMs);
    const DWORD tick = GetTickCount();
    if (tick <= busyPeriod) {
        Log(u"[Camera] Camera should not be launched in system busy period %d/%d", tick, busyPeriod);
        return 0;
    }

    app.Settings().SetSensorType(ReadMachineDword(u"Drivers\\BuiltIn\\Camera\\SensorType", kDefaultSensorType));
    if (app.Settings().m_dwSensorType == kNoCameraSensor) {
        Log(u"[Dir-IR] : None camera SKU");
        return 0;
    }
    if (app.Settings().m_dwSensorType == kUnreadableSensor) {
        Log(u"[Dir-IR] : fail, can't read the correct sensor value");
        app.Settings().SetSensorType(kDefaultSensorType);
    }
    Log(u"[Dir-IR] : Camera sensor type : 0x%x", app.Settings().m_dwSensorType);

    const HANDLE mutex = CreateMutex(nullptr, FALSE, kInstanceMutex);
    if (!mutex) return 0;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        HandOver(line);
        return 0;
    }
    if (CamGFunc::IsStressTestRunning()) {
        CloseHandle(mutex);
        return 0;
    }
    SetSkorvinRequest(kSkorvinRequestKB, true);

    CamLibInit(instance, instance, IDS_CAM_CAPTION);

    if (ReadMachineDword(u"System\\Pictures\\Camera\\OEM\\DisablingConditions\\CSPValue", 0) == 1) {
        ShowDisabledByPolicy();
        CloseHandle(mutex);
        return 0;
    }
    if (app.MainWindow().RegisterWindowClasses(instance, previous, line) != 0) {
        CloseHandle(mutex);
        return 0;
    }
    if (!app.MainWindow().InitInstance(line, show)) {
        CloseHandle(mutex);
        return kExitNoWindow;
    }

    MSG msg{};
    while (GetMessage(&msg, nullptr, 0, 0) == 1) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    app.Settings().SaveSettings();
    CloseHandle(mutex);
    return static_cast<int>(msg.wParam);
}

void RegisterCamera(Processes& processes) { RegisterProgram(processes, kCameraPath, &WinMain, CameraStringTable()); }

}  // namespace camera
