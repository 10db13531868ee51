// The screen and system values: metrics, the work area, system texts and colours, the
// display's orientation.
#include <algorithm>
#include <array>

#include "platform/device/device.h"
#include "platform/kernel.h"
#include "platform/window.h"
#include "platform/window/window_core.h"
#include "platform/window/windows.h"

namespace ce {

using detail::Fail;
using detail::Lock;
using detail::State;
using detail::WindowState;

namespace {

// Answers questions about the screen from the device's shared WindowState; the API functions and
// the Windows methods take the kernel lock around each read or write of it. Sizes are asked of the
// state on each call and not kept here. A new orientation goes from ChangeDisplaySettingsEx to
// Windows::SetDisplayOrientation, which checks it, stores it and then broadcasts the change.
bool ValidOrientation(DWORD orientation) {
    return orientation == DMDO_0 || orientation == DMDO_90 || orientation == DMDO_180 || orientation == DMDO_270;
}

// The size is in bytes and must cover the ending zero: three characters need (3 + 1) * 2 = 8. A
// smaller buffer is refused and left untouched, so no text is ever cut short.
BOOL CopyText(const std::u16string& text, UINT bytes, LPVOID buffer) {
    if (!buffer) return Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    if (bytes < (text.size() + 1) * sizeof(WCHAR)) return Fail<BOOL>(ERROR_INSUFFICIENT_BUFFER, FALSE);
    auto* out = static_cast<WCHAR*>(buffer);
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = 0;
    return TRUE;
}

}  // namespace

// Both values are read under one hold of the lock, so they belong to the same orientation. An
// unknown index gives 0 and sets no error.
int GetSystemMetrics(int index) {
    WindowState& state = State();
    Lock lock = state.kernel.Lock();
    const SIZE size = state.ScreenSizeLocked();
    const RECT work = state.WorkAreaLocked();
    switch (index) {
        case SM_CXSCREEN: return size.cx;
        case SM_CYSCREEN: return size.cy;
        case SM_CXFULLSCREEN: return work.right - work.left;
        case SM_CYFULLSCREEN: return work.bottom - work.top;
        default: return 0;
    }
}

// The texts are copied under the lock and written to the caller after it is released. uiParam is
// the buffer's size for them; the work area ignores it and needs room for a whole RECT.
BOOL SystemParametersInfo(UINT action, UINT uiParam, LPVOID pvParam, UINT) {
    WindowState& state = State();
    std::u16string text;
    {
        Lock lock = state.kernel.Lock();
        switch (action) {
            case SPI_GETWORKAREA:
                if (!pvParam) return Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
                *static_cast<RECT*>(pvParam) = state.WorkAreaLocked();
                return TRUE;
            case SPI_GETOEMINFO: text = state.oemInfo; break;
            case SPI_GETPLATFORMTYPE: text = state.platformType; break;
            default: return Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
        }
    }
    return CopyText(text, uiParam, pvParam);
}

COLORREF GetSysColor(int index) {
    static constexpr std::array<COLORREF, 25> kColors{
        RGB(200, 200, 200),  // scroll bar
        RGB(0, 0, 0),        // background
        RGB(0, 0, 128),      // active caption
        RGB(128, 128, 128),  // inactive caption
        RGB(192, 192, 192),  // menu
        RGB(255, 255, 255),  // window
        RGB(0, 0, 0),        // window frame
        RGB(0, 0, 0),        // menu text
        RGB(0, 0, 0),        // window text
        RGB(255, 255, 255),  // caption text
        RGB(192, 192, 192),  // active border
        RGB(192, 192, 192),  // inactive border
        RGB(128, 128, 128),  // application workspace
        RGB(0, 0, 128),      // highlight
        RGB(255, 255, 255),  // highlight text
        RGB(192, 192, 192),  // button face
        RGB(128, 128, 128),  // button shadow
        RGB(128, 128, 128),  // grey text
        RGB(0, 0, 0),        // button text
        RGB(192, 192, 192),  // inactive caption text
        RGB(255, 255, 255),  // button highlight
        RGB(0, 0, 0),        // 3D dark shadow
        RGB(223, 223, 223),  // 3D light
        RGB(0, 0, 0),        // tooltip text
        RGB(255, 255, 225),  // tooltip background
    };
    // An index means the same with SYS_COLOR_INDEX_FLAG or without it. What is left is a position
    // in the table, so the entries must keep their order: 5 is the window's white. Negative values
    // and 25 upwards give 0, which is also black.
    const int plain = index & ~SYS_COLOR_INDEX_FLAG;
    if (plain < 0 || plain >= static_cast<int>(kColors.size())) return 0;
    return kColors[static_cast<std::size_t>(plain)];
}

LONG ChangeDisplaySettingsEx(LPCWSTR, DEVMODE* mode, HWND, DWORD flags, LPVOID) {
    if (!mode) return DISP_CHANGE_BADPARAM;
    Windows& windows = Device::Current().windows();
    const bool test = (flags & CDS_TEST) != 0;
    // Tested first, so the query wins when both field bits are set. It needs CDS_TEST and gets the
    // four orientations or-ed into one mask.
    if (mode->dmFields & DM_DISPLAYQUERYORIENTATION) {
        if (!test) return DISP_CHANGE_BADFLAGS;
        mode->dmDisplayOrientation = DMDO_0 | DMDO_90 | DMDO_180 | DMDO_270;
        return DISP_CHANGE_SUCCESSFUL;
    }
    if (mode->dmFields & DM_DISPLAYORIENTATION) {
        if (test) {
            mode->dmDisplayOrientation = windows.DisplayOrientation();
            return DISP_CHANGE_SUCCESSFUL;
        }
        return windows.SetDisplayOrientation(mode->dmDisplayOrientation) ? DISP_CHANGE_SUCCESSFUL
                                                                           : DISP_CHANGE_BADMODE;
    }
    // Nothing else of the display can change.
    return test ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_BADMODE;
}

// The value is stored before the broadcast, so a window that then asks for the screen size gets
// the new one. The lock is released first, because window procedures must not run under it.
// Setting the present orientation succeeds without a broadcast.
bool Windows::SetDisplayOrientation(DWORD orientation) {
    if (!ValidOrientation(orientation)) return false;
    {
        Lock lock = state_->kernel.Lock();
        if (state_->orientation == orientation) return true;
        state_->orientation = orientation;
    }
    BroadcastSettingChange(SETTINGCHANGE_RESET, 0);
    return true;
}

DWORD Windows::DisplayOrientation() const {
    Lock lock = state_->kernel.Lock();
    return state_->orientation;
}

SIZE Windows::ScreenSize() const {
    Lock lock = state_->kernel.Lock();
    return state_->ScreenSizeLocked();
}

// A negative height counts as 0. Unlike a new orientation, this is not broadcast.
void Windows::SetTaskbarHeight(LONG height) {
    Lock lock = state_->kernel.Lock();
    state_->taskbarHeight = std::max<LONG>(height, 0);
}

RECT Windows::WorkArea() const {
    Lock lock = state_->kernel.Lock();
    return state_->WorkAreaLocked();
}

void Windows::SetOemInfo(std::u16string text) {
    Lock lock = state_->kernel.Lock();
    state_->oemInfo = std::move(text);
}

void Windows::SetPlatformType(std::u16string text) {
    Lock lock = state_->kernel.Lock();
    state_->platformType = std::move(text);
}

}  // namespace ce
