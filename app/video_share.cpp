// Video share: the four watched values, the enabled flag, the kind's icons and the start of
// the video-share program.
#include "app/video_share.h"

#include "app/camera_messages.h"
#include "app/main_window.h"
#include "app/osd_screen.h"
#include "app/settings.h"
#include "app/message_ids.h"
#include "display/osd_command.h"
#include "foundation/cam_string.h"
#include "platform/debug.h"
#include "platform/format.h"
#include "platform/gdi.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/window.h"

using namespace ce;
using ce::Log;

namespace {

struct Watched {
    const WCHAR* key;
    const WCHAR* value;
    const WCHAR* failure;
    HREGNOTIFY CVideoShare::*handle;
};

// In the order they are registered.
const Watched kWatched[] = {
    {u"SoftWare\\Orlix\\Phone\\VSData", u"VS_ServiceReady", u"[Dir-IR] : Register video share status key failed",
     &CVideoShare::m_hReadyNotify},
    {u"SoftWare\\Orlix\\Phone\\VSData", u"VS_ServiceONOFF",
     u"[Dir-IR] : Register video share service on/off key failed", &CVideoShare::m_hOnOffNotify},
    {u"software\\orlix\\phoneinfo", u"TotalCallCount", u"[Dir-IR] : Register call count status key failed",
     &CVideoShare::m_hCallCountNotify},
    {u"software\\orlix\\VideoShare", u"Is3G", u"[Dir-IR] : Register 3G Service key failed", &CVideoShare::m_h3GNotify},
};

constexpr int kSendButton = 7005;
constexpr int kLiveShareButton = 7141;
constexpr int kImageShareOn = 1554;
constexpr int kImageShareOff = 1555;

constexpr const WCHAR kVideoShareProgram[] = u"\\Windows\\Wistrobel.exe";
constexpr UINT IDS_VIDEO_SHARE = 13279;
constexpr UINT IDS_PROGRAM_NOT_STARTED = 30039;

// The 4-byte value, 0 when it cannot be read. The key is only opened for reading: the values
// belong to the phone software, and a read must not make their keys.
DWORD ReadValue(const WCHAR* key, const WCHAR* value) {
    HKEY opened = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return 0;
    DWORD data = 0;
    DWORD type = 0;
    DWORD size = sizeof data;
    const bool read = RegQueryValueEx(opened, value, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) ==
                          ERROR_SUCCESS &&
                      size == sizeof data;
    RegCloseKey(opened);
    return read ? data : 0;
}

}  // namespace

std::u16string ProgramNotStartedText(const WCHAR* name) {
    CamString text;
    text.LoadString(IDS_PROGRAM_NOT_STARTED);
    return Format(text.CStr(), name);
}

BOOL CVideoShare::Register(CZuCameraApp* owner) {
    m_pOwner = owner;
    const HWND window = owner ? owner->MainWindow().m_hWnd : nullptr;
    for (const Watched& watched : kWatched) {
        HKEY key = nullptr;
        bool registered = false;
        if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, watched.key, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
            registered = RegistryNotifyWindow(key, nullptr, watched.value, window, camera::WM_VIDEO_SHARE_STATUS, 0,
                                              nullptr, &(this->*watched.handle)) == S_OK;
            RegCloseKey(key);
        }
        if (!registered) {
            Log(watched.failure);
            this->*watched.handle = nullptr;
            for (const Watched& made : kWatched) {
                if (this->*made.handle) RegistryCloseNotification(this->*made.handle);
                this->*made.handle = nullptr;
            }
            return 0;
        }
    }
    return 1;
}

void CVideoShare::Unregister() {
    for (const Watched& watched : kWatched) {
        if (this->*watched.handle) RegistryCloseNotification(this->*watched.handle);
        this->*watched.handle = nullptr;
    }
    m_bEnabled = 0;
    m_pOwner = nullptr;
}

BOOL CVideoShare::IsServiceOn() {
    const DWORD value = ReadValue(kWatched[1].key, kWatched[1].value);
    Log(u"[Dir-IR] : Video Share - Service ON/Off : %d", value);
    return value != 0 ? 1 : 0;
}

BOOL CVideoShare::IsServiceReady() {
    const DWORD value = ReadValue(kWatched[0].key, kWatched[0].value);
    Log(u"[Dir-IR] : Video Share - Service Ready : %d", value);
    return value != 0 ? 1 : 0;
}

DWORD CVideoShare::IsCallActive() {
    const DWORD value = ReadValue(kWatched[2].key, kWatched[2].value);
    Log(u"[Dir-IR] : Video Share - Call Count : %d", value);
    return value;
}

BOOL CVideoShare::Is3G() {
    const DWORD value = ReadValue(kWatched[3].key, kWatched[3].value);
    Log(u"[Dir-IR] : Video Share - 3GService ON/Off : %d", value);
    return value != 0 ? 1 : 0;
}

BOOL CVideoShare::Refresh() {
    const bool registered = m_hReadyNotify && m_hOnOffNotify && m_hCallCountNotify && m_h3GNotify;
    m_bEnabled = registered && IsServiceOn() && IsServiceReady() && IsCallActive() == 0 && Is3G() ? 1 : 0;
    Log(u"[Dir-IR] : Video share enable status : %d", m_bEnabled);
    return m_bEnabled;
}

void CVideoShare::UpdateOsd() {
    if (!m_pOwner) return;
    CZuOSDManager& osd = m_pOwner->OsdScreen().m_OsdMainMgr;
    const bool inFront = GetForegroundWindow() == m_pOwner->MainWindow().m_hWnd;
    if (m_pOwner->Settings().CurrentKind() == CAPTYPE_VIDEO_SHARE && inFront) {
        osd.SendCommand(kSendButton, kOsdCmdSetImage, 0, m_bEnabled ? kImageShareOn : kImageShareOff);
        osd.SendCommand(kLiveShareButton, kOsdCmdShow, m_bEnabled && m_bLiveShare ? 1 : 0, 0);
    } else {
        osd.SendCommand(kLiveShareButton, kOsdCmdShow, 0, 0);
    }
}

bool CamVideoShare::StartVideoShare(const WCHAR* commandLine) {
    PROCESS_INFORMATION info{};
    if (CreateProcess(kVideoShareProgram, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info)) {
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
        return true;
    }
    CamString name;
    name.LoadString(IDS_VIDEO_SHARE);
    const std::u16string message = ProgramNotStartedText(Format(u" <%s> ", name.CStr()).c_str());
    InvalidateRect(MainWindow().m_hWnd, nullptr, FALSE);
    MainWindow().ShowMessageBox(IDS_VIDEO_SHARE, 0, 0, message.c_str(), camera::kStyleSingle, 0);
    return false;
}
