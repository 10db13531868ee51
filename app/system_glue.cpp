#include "app/system_glue.h"

#include <string>
#include <string_view>

#include "app/camera_app.h"
#include "app/camera_modes.h"
#include "app/command_ids.h"
#include "app/driver_connection.h"
#include "app/main_window.h"
#include "app/memory_plan.h"
#include "app/message_ids.h"
#include "app/settings.h"
#include "device/exports/camera_driver_api.h"
#include "display/osd_msg_box.h"
#include "foundation/cam_registry.h"
#include "foundation/cam_string.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/modules.h"
#include "platform/power.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/window.h"

using namespace ce;
using namespace camera;
using ce::Log;

namespace {

constexpr WCHAR kSkorvinKey[] = u"SOFTWARE\\Orlix\\Skorvin\\Lite\\";
constexpr UINT kSkorvinDescription = 35046;
constexpr WCHAR kDescriptionFallback[] = u"Please stop running some programs and free up about %4d KB of memory.";
constexpr WCHAR kSkorvinProgram[] = u"SkorvinLite.exe";

// Memory the first activation needs beyond the buffers.
constexpr DWORD kFirstActivationBytes = 3036000;
constexpr int kFreeMemoryTries = 15;
constexpr DWORD kFreeMemoryPauseMs = 200;

bool KeyExists(const WCHAR* path) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, 0, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

}  // namespace

void SetSkorvinRequest(DWORD desiredKB, bool withTexts) {
    const CamString key(kSkorvinKey);
    if (withTexts) {
        CamRegWriteString(key + u"ActivatedModule", u"\\Windows\\Camera.exe", HKEY_LOCAL_MACHINE);
        CamString title(MAKEINTRESOURCE(IDS_CAM_CAPTION));
        if (title.IsEmpty()) title = u"Camera";
        CamRegWriteString(key + u"Title", title, HKEY_LOCAL_MACHINE);
        CamString format(MAKEINTRESOURCE(kSkorvinDescription));
        if (format.IsEmpty()) format = kDescriptionFallback;
        CamString description;
        description.Format(format, desiredKB);
        CamRegWriteString(key + u"Description", description, HKEY_LOCAL_MACHINE);
    }
    CamRegWriteDword(key + u"DesiredMemory", desiredKB, HKEY_LOCAL_MACHINE);
}

bool StartBesideTheProgram(const WCHAR* name, bool programAsCommandLine) {
    WCHAR modulePath[MAX_PATH] = {};
    GetModuleFileName(nullptr, modulePath, MAX_PATH);
    const std::u16string_view own(modulePath);
    const std::size_t slash = own.rfind(u'\\');
    const std::u16string folder(slash == std::u16string_view::npos ? std::u16string_view() : own.substr(0, slash + 1));
    CamString program = CamString(folder.c_str()) + name;
    if (GetFileAttributes(program) == INVALID_FILE_ATTRIBUTES) program = CamString(u"\\Windows\\") + name;
    if (GetFileAttributes(program) == INVALID_FILE_ATTRIBUTES) return false;
    PROCESS_INFORMATION info{};
    if (!CreateProcess(program, programAsCommandLine ? modulePath : nullptr, nullptr, nullptr, FALSE, 0, nullptr,
                       nullptr, nullptr, &info))
        return false;
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return true;
}

void LaunchSkorvinLite() { StartBesideTheProgram(kSkorvinProgram, true); }

namespace CamGFunc {

bool IsStressTestRunning() {
    if (!KeyExists(u"ControlPanel\\AR")) {
        Log(u"[CamGFunc](%lu)AR return\n", GetTickCount());
        return false;
    }
    if (KeyExists(u"ControlPanel\\Detect")) {
        Log(u"[CamGFunc](%lu)DT return \n", GetTickCount());
        return true;
    }
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        Log(u"[CamGFunc](%lu)CTH32S fail)\n", GetTickCount());
        return false;
    }
    bool found = false;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more && !found; more = Process32Next(snapshot, &entry)) {
        if (CamString(entry.szExeFile).CompareNoCase(u"Hopper.exe") != 0) continue;
        HKEY detect = nullptr;
        DWORD disposition = 0;
        if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, u"ControlPanel\\Detect", 0, nullptr, 0, 0, nullptr, &detect,
                           &disposition) == ERROR_SUCCESS) {
            RegCloseKey(detect);
        }
        Log(u"[CamGFunc](%lu)DT WREG\n", GetTickCount());
        found = true;
    }
    CloseToolhelp32Snapshot(snapshot);
    return found;
}

bool IsRTLLanguage() { return ZuIsRtlLanguage(GetUserDefaultUILanguage()); }

void SetFullScreen(HWND window) {
    if (!window) return;
    // The shell's second call here (aygshell ordinal 21 with 2) is not the platform's to give;
    // the camera relies only on the hidden taskbar and input-panel button.
    SHFullScreen(window, SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON);
    if (const HWND sipButton = FindWindow(u"MS_SIPBUTTON", nullptr)) ShowWindow(sipButton, SW_HIDE);
    MoveWindow(window, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), FALSE);
}

bool IsPocketPC() {
    WCHAR type[260] = {};
    if (!SystemParametersInfo(SPI_GETPLATFORMTYPE, sizeof type, type, 0)) return false;
    return CamString(type) == u"PocketPC";
}

void FlushInputMessages(HWND window, bool commands, DWORD mask) {
    const auto drain = [window](UINT first, UINT last) {
        MSG msg{};
        while (PeekMessage(&msg, window, first, last, PM_REMOVE)) {
        }
    };
    if (mask & 0x1) drain(WM_KEYDOWN, WM_KEYDOWN);
    if (mask & 0x2) drain(0x200, 0x20D);
    if (mask & 0x4) drain(WM_HOTKEY, WM_HOTKEY);
    if (commands) drain(WM_COMMAND, WM_COMMAND);
}

}  // namespace CamGFunc

void CamMainWindow::KeepBackLight() {
    Log(u"++++++++KeepBackLight== m_bBacklightKeeped: %d, m_hLCDPower: %d", m_bBacklightKeeped.load(), m_hLCDPower);
    if (m_bBacklightKeeped || Settings().m_prefs.dwKeepBacklight == 0) return;
    if (!m_hLCDPower) {
        WCHAR backlight[] = u"BKL1:";
        m_hLCDPower = SetPowerRequirement(backlight, D0, POWER_NAME, nullptr, 0);
        if (!m_hLCDPower) {
            Log(u"[Dir-IR] : SetPowerRequirement Error : %x", GetLastError());
            return;
        }
    }
    m_bBacklightKeeped = 1;
    Log(u"--------KeepBackLight== m_bBacklightKeeped: %d, m_hLCDPower: %d", m_bBacklightKeeped.load(), m_hLCDPower);
    DWORD held = 1;
    if (DriverConnection().m_pfnCameraSetProperty)
        DriverConnection().m_pfnCameraSetProperty(CAMERA_PROPERTY_DISPLAY_HELD, &held);
}

void CamMainWindow::ReleaseBacklight() {
    Log(u"++++++++ReleaseBacklight== m_bBacklightKeeped: %d, m_hLCDPower: %d", m_bBacklightKeeped.load(), m_hLCDPower);
    if (!m_bBacklightKeeped || Settings().m_prefs.dwKeepBacklight == 0) return;
    if (m_hLCDPower) {
        if (ReleasePowerRequirement(m_hLCDPower) != ERROR_SUCCESS)
            Log(u"++++++++ReleaseBacklight Failed----------------Error handle: %d", m_hLCDPower);
        m_hLCDPower = nullptr;
    }
    m_bBacklightKeeped = 0;
    Log(u"--------ReleaseBacklight== m_bBacklightKeeped: %d, m_hLCDPower: %d", m_bBacklightKeeped.load(), m_hLCDPower);
}

int CamMainWindow::CheckVpdDisableCamera() {
    DWORD disabled = 0;
    CamRegReadDword(u"SOFTWARE\\Drivers\\VPD\\DisableCamera", &disabled, HKEY_LOCAL_MACHINE);
    if (disabled == 0) return 0;
    Modes().AddState(STATE_CLOSE_REQUESTED);
    if (const HANDLE warning = CreateEvent(nullptr, FALSE, FALSE, u"VPDWarningCameraEvent")) {
        SetEvent(warning);
        CloseHandle(warning);
    }
    Modes().LeaveCurrentMode();
    PostMessage(m_hWnd, WM_COMMAND, IDC_CMD_EXIT, 0);
    Log(u"[Dir-IR] : Low battery, then close camera AP");
    return 1;
}

int CamMainWindow::IsInCall() {
    DWORD calls = 0;
    CamRegReadDword(u"System\\State\\Phone\\Active Call Count", &calls, HKEY_LOCAL_MACHINE);
    return calls != 0 ? 1 : 0;
}

void CamMainWindow::FreeMemoryForCamera() {
    if (Modes().m_bLaunchedForIpc || (Modes().CurrentMode() & CAMMODE_IPC)) return;
    DWORD bytes = 0;
    MemoryPlan().CalMemRequired(FALSE, 15, &bytes);
    if (Modes().m_dwOptions & OPT_FIRST_ACTIVATION) bytes += kFirstActivationBytes;
    const CaptureProfile* profile = Settings().CurrentProfile();
    if (profile && (profile->dwProperty & PROP_VIDEO)) bytes += Settings().m_dwRecMemLimit;
    for (int attempt = 0; attempt < kFreeMemoryTries; ++attempt) {
        if (attempt > 0) Sleep(kFreeMemoryPauseMs);
        if (SHCloseApps(bytes)) return;
    }
}
