// The two window classes and the instance start: the settings, one start's command-line
// overrides, the agent window below the screen and the full-screen main window.
#include <iterator>
#include <memory>
#include <new>
#include <string>

#include "app/camera_messages.h"
#include "app/camera_modes.h"
#include "app/command_line.h"
#include "app/entry.h"
#include "app/main_window.h"
#include "app/message_ids.h"
#include "app/painting.h"
#include "app/settings.h"
#include "app/still_road.h"
#include "app/system_glue.h"
#include "app/window_proc.h"
#include "capture/cam_pixels.h"
#include "capture/orlix_vo_color_conv.h"
#include "foundation/cam_exception.h"
#include "foundation/cam_string.h"
#include "platform/debug.h"
#include "platform/format.h"
#include "platform/gdi.h"
#include "platform/modules.h"
#include "platform/window.h"

using namespace ce;
using namespace camera;
using ce::Log;

namespace {

// Registers the two window classes, then builds one instance: settings, the command line's
// overrides, the preview buffer, the agent window and finally the main window. The order matters,
// since the overrides edit a profile that must already be loaded, and the main window's creation
// handler runs before its handle is returned. Each failure after the preview buffer exists frees
// it again before 0 is returned. The overrides store the old values through the settings object
// before they replace them.
constexpr UINT kIconId = 1100;
constexpr int kAgentHeight = 20;
// Quality 0 is a real choice ('Z'), so zero cannot mean "not given" here as it does for format,
// resolution and audio.
constexpr DWORD kUnsetQuality = 0xFFFF;
constexpr DWORD kLargestSizeCode = 2048;

bool RegisterCameraClass(HINSTANCE instance, const WCHAR* name, WNDPROC procedure) {
    WNDCLASS wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = procedure;
    wc.hInstance = instance;
    wc.hIcon = LoadIcon(instance, MAKEINTRESOURCE(kIconId));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH));
    wc.lpszClassName = name;
    return RegisterClass(&wc) != 0;
}

// Format bits 16, 32 and 4096 become the small codes 1, 2 and 3; any other format becomes 0.
BYTE RecordFormatOf(DWORD captureFormat) {
    switch (captureFormat) {
        case 16: return 1;
        case 32: return 2;
        case 4096: return 3;
        default: return 0;
    }
}

// 2 and every value above 3 share the letter 'K' with no error, so an out-of-range quality still
// gives a usable setting.
BYTE QualityLetterOf(DWORD quality) {
    switch (quality) {
        case 0: return 'Z';
        case 1: return 'U';
        case 3: return 'A';
        default: return 'K';
    }
}

}  // namespace

int CamMainWindow::RegisterWindowClasses(HINSTANCE instance, HINSTANCE previous, const WCHAR*) {
    Settings().LoadRecMemLimit();
    // Checked before any class is registered, so a disabled camera leaves with its own exit code
    // and nothing to undo.
    if (CheckVpdDisableCamera()) return kExitCameraDisabled;
    if (previous) return 0;
    if (!RegisterCameraClass(instance, camera::kMainClass, &MainWndProc) ||
        !RegisterCameraClass(instance, camera::kAgentClass, &WndProcAgent)) {
        Modes().AddState(STATE_CLOSE_REQUESTED);
        CamShowError(nullptr, IDS_CANNOT_START, IDS_NO_WINDOWS, MB_ICONEXCLAMATION, 0, 0, 0, nullptr);
        return -101;
    }
    return 0;
}

int CamMainWindow::InitInstance(const WCHAR* commandLine, int) {
    // An existing converter is kept. The nothrow form turns a failed allocation into a null that
    // can be tested here instead of an exception.
    if (!StillRoad().m_pColorConv) {
        std::unique_ptr<COrlixVoColorConv> conv(new (std::nothrow) COrlixVoColorConv());
        if (!conv) {
            Log(u"[Camera] Memory not enough for ColorConv.");
            return 0;
        }
        StillRoad().AdoptColorConv(std::move(conv));
    }
    // The result is Software\Orlix\Camera\6.06: %02d pads the second 6 to two digits.
    swprintf(Settings().m_szRegRoot, std::size(Settings().m_szRegRoot), u"%s\\%s\\%s\\%d.%02d", u"Software", u"Orlix",
             u"Camera", 6, 6);
    RECT workArea{};
    SystemParametersInfo(SPI_GETWORKAREA, 0, &workArea, 0);
    m_rcWorkArea = CamRect(workArea.left, workArea.top, workArea.right, workArea.bottom);
    m_rcScreen = CamRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    InitYUV2RGBTable();
    if (!Settings().LoadSettings()) return 0;
    ApplyCommandLine(commandLine);

    // Two bytes per pixel for RGB565, so 320 by 240 needs 153600 bytes. Both factors are widened
    // before they are multiplied.
    const std::size_t previewBytes =
        static_cast<std::size_t>(m_sizePreview.cx) * static_cast<std::size_t>(m_sizePreview.cy) * 2;
    // The buffer is only requested once the animation bitmaps exist, so the one null test below
    // answers for both allocations.
    if (Painting().AllocAnimationDibs()) m_pPreviewRgb = new (std::nothrow) BYTE[previewBytes];
    if (!m_pPreviewRgb) {
        if (CamShowError(nullptr, IDS_LOW_MEMORY, 0, MB_YESNO | MB_ICONEXCLAMATION, 0, 0, 0, nullptr) == IDYES)
            LaunchSkorvinLite();
        return 0;
    }

    // The top edge lies on the screen's bottom edge: on a 480 by 800 screen the strip starts at y
    // 800, 480 wide and 20 high, outside the visible area.
    m_hWndAgent = CreateWindowEx(0, camera::kAgentClass, u"", WS_DISABLED, 0, m_rcScreen.bottom, m_rcScreen.right,
                                 kAgentHeight, nullptr, nullptr, GetModuleHandle(nullptr), nullptr);
    if (!m_hWndAgent) {
        ReleasePreviewBuffer();
        return 0;
    }
    m_rcAgent = CamRect(0, 0, 0, 0);
    GetWindowRect(m_hWndAgent, &m_rcAgent);
    SetWindowPos(m_hWndAgent, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    // WM_CREATE runs OnCreate inside this call.
    const HWND main =
        CreateWindowEx(0, camera::kMainClass, Settings().m_strTitle, WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                       CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, GetModuleHandle(nullptr), nullptr);
    // A -1 from WM_CREATE also makes CreateWindowEx return null, so a refusal in OnCreate ends
    // here. The agent window has no owner or parent that would take it down, so it is destroyed
    // explicitly.
    if (!main) {
        DestroyWindow(m_hWndAgent);
        m_hWndAgent = nullptr;
        m_hWnd = nullptr;
        ReleasePreviewBuffer();
        return 0;
    }
    m_hWnd = main;
    // From here on m_rcWorkArea holds the main window's real rectangle instead of the system work
    // area read earlier.
    GetWindowRect(m_hWnd, &m_rcWorkArea);
    ShowWindow(m_hWnd, SW_SHOW);
    // Posted rather than sent, so the request waits in the queue until messages are dispatched.
    if (CamGFunc::HasSwitch(commandLine, u"a")) {
        Log(u"Post WM_ACTIONSCREEN");
        PostMessage(m_hWnd, camera::WM_ACTIONSCREEN, 0, 0);
    }
    return 1;
}

void CamMainWindow::ApplyCommandLine(const WCHAR* commandLine) {
    DWORD ipc = 0, format = 0, resolution = 0, audio = 0, quality = kUnsetQuality;
    const int mode = CamGFunc::ParseCommandLine(commandLine, nullptr, &ipc, &format, &resolution, &audio, &quality);
    // The profile index must be saved before the mode below can switch to another profile.
    if (ipc) {
        Settings().SetCmdLineSavedProfile(Settings().Profile());
        Modes().SetLaunchedForIpc(1);
    }
    // The mode is a capture type, not a profile index, so it is looked up first; a type without a
    // profile leaves the current one in place.
    if (mode >= 0 && mode <= 9) {
        const int index = Settings().FindProfileByCaptureType(static_cast<DWORD>(mode));
        if (index >= 0 && index < Settings().m_nProfileCount) Settings().SetProfile(index);
    }
    // Read again because the mode may have switched it; the options below change this profile.
    const int current = Settings().Profile();
    if (current < 0 || current >= kMaxProfiles) return;
    CaptureProfile& profile = Settings().EditProfile(current);
    const int camera = Modes().ActiveCamera();
    if (format) {
        Log(u"[Dir-IR] : Real capture format  :%u", format);
        Settings().SetCmdLineSavedFormat(profile.dwCaptureFormat);
        if (IsVideoKind(profile.Kind())) {
            Settings().EditPrefs().byRecordFormat = RecordFormatOf(format);
            profile.dwCaptureFormat = format;
        } else {
            profile.dwCaptureFormat = 2;
        }
    }
    // The active camera indexes the per-camera size arrays, so a value outside 0 to 2 skips the
    // resolution.
    if (resolution && camera >= 0 && camera < 3) {
        Log(u"[Dir-IR] : Real resolution :%u", resolution);
        Settings().SetCmdLineSavedSize(profile.dwSizeCode[camera]);
        DWORD code = resolution;
        // Size codes are single bits tested against the camera's mask. An unsupported request
        // falls to the lowest supported bit: with a mask of 12 (4 and 8), asking for 16 gives 4.
        // When no bit from 1 to 1024 is set, 2048 stays.
        if (!(profile.dwSupportedSizes[camera] & code)) {
            code = kLargestSizeCode;
            for (DWORD bit = 1; bit <= 1024; bit <<= 1) {
                if (profile.dwSupportedSizes[camera] & bit) {
                    code = bit;
                    break;
                }
            }
        }
        profile.dwSizeCode[camera] = code;
    }
    if (audio) {
        Log(u"[Dir-IR] : Real recording audio : %u", audio);
        Settings().SetCmdLineSavedAudio(Settings().m_prefs.dwWordA & PREFA_RECORD_AUDIO);
        // 1 turns the sound off and any other nonzero value turns it on; 0 never gets here and
        // keeps the setting.
        if (audio == 1) {
            Settings().EditPrefs().dwWordA &= ~PREFA_RECORD_AUDIO;
        } else {
            Settings().EditPrefs().dwWordA |= PREFA_RECORD_AUDIO;
        }
    }
    if (quality != kUnsetQuality) {
        Log(u"[Dir-IR] : Real Image Quality : %u", quality);
        Settings().SetCmdLineSavedQuality(Settings().m_prefs.byJpegQuality);
        Settings().EditPrefs().byJpegQuality = QualityLetterOf(quality);
    }
}

// Clearing the pointer makes a second call harmless, as delete[] accepts null.
void CamMainWindow::ReleasePreviewBuffer() {
    delete[] m_pPreviewRgb;
    m_pPreviewRgb = nullptr;
}

// Zero ids and empty resources are skipped, and a space goes only between two texts that are
// present. The extra text is appended without one, so a caller that wants a gap must include it.
int CamMainWindow::ShowSystemMessageBox(HWND owner, UINT titleId, UINT textId, UINT secondTextId, const WCHAR* extra,
                                       UINT flags) {
    CamString caption = titleId ? CamString(MAKEINTRESOURCE(titleId)) : CamString(u"Camera");
    std::u16string text;
    for (const UINT id : {textId, secondTextId}) {
        if (!id) continue;
        const CamString part(MAKEINTRESOURCE(id));
        if (part.IsEmpty()) continue;
        if (!text.empty()) text += u' ';
        text += part.CStr();
    }
    if (extra) text += extra;
    const int result = MessageBox(owner, text.c_str(), caption, flags);
    // MessageBox returns 0 only when the box could not be shown; the owner is then asked to close,
    // and the caller still receives the 0.
    if (result == 0) {
        Log(u"[Dir-IR] : There is not enough memory to create the windows message box ");
        PostMessage(owner, WM_CLOSE, 0, 0);
    }
    return result;
}
