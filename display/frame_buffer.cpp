#include "display/frame_buffer.h"

#include <algorithm>
#include <cstring>

#include "platform/debug.h"
#include "platform/gdi.h"
#include "platform/modules.h"
#include "platform/window.h"

namespace {

constexpr const ce::WCHAR* kGapiLibrary = u"gx.dll";
constexpr ce::DWORD kGapiDirectFormats = ce::kfDirect555 | ce::kfDirect565 | ce::kfDirect888 | ce::kfDirect444;

ce::WORD FormatOf(ce::DWORD flags) {
    if (flags & ce::kfDirect565) return ce::FORMAT_565;
    if (flags & ce::kfDirect555) return ce::FORMAT_555;
    return ce::FORMAT_OTHER;
}

template <class F>
F Export(ce::HMODULE module, const ce::WCHAR* name) {
    return module ? ce::FromFarProc<F>(ce::GetProcAddress(module, name)) : nullptr;
}

bool RawFrameBuffer(ce::HDC dc, CZuFrameBufferInfo* info) {
    return ce::ExtEscape(dc, ce::GETRAWFRAMEBUFFER, 0, nullptr, sizeof *info, reinterpret_cast<char*>(info)) >= 1;
}

bool GxInfo(ce::HDC dc, CZuFrameBufferInfo* info) {
    ce::GXDeviceInfo device{};
    if (ce::ExtEscape(dc, ce::GETGXINFO, 0, nullptr, sizeof device, reinterpret_cast<char*>(&device)) < 1) {
        return false;
    }
    if (device.cxWidth == 0 || device.cBPP < 8) return false;
    info->wFormat = FormatOf(device.ffFormat);
    info->wBPP = static_cast<ce::WORD>(device.cBPP);
    info->pFramePointer = device.pvFrameBuffer;
    info->cxStride = static_cast<int>(device.cBPP / 8);
    info->cyStride = static_cast<int>(device.cbStride);
    info->cxPixels = static_cast<int>(device.cxWidth);
    info->cyPixels = static_cast<int>(device.cyHeight);
    return true;
}

// GAPI stays loaded while its display is open (mode 3), and is found again by name to close it.
bool Gapi(ce::HWND window, CZuFrameBufferInfo* info) {
    ce::HMODULE gx = ce::LoadLibrary(kGapiLibrary);
    const auto properties = Export<GXGetDisplayPropertiesFn>(gx, u"GXGetDisplayProperties");
    const auto open = Export<GXOpenDisplayFn>(gx, u"GXOpenDisplay");
    const auto begin = Export<GXBeginDrawFn>(gx, u"GXBeginDraw");
    const auto close = Export<GXCloseDisplayFn>(gx, u"GXCloseDisplay");
    const auto end = Export<GXEndDrawFn>(gx, u"GXEndDraw");
    const auto fail = [&] {
        if (gx) ce::FreeLibrary(gx);
        return false;
    };
    if (!properties || !open || !begin || !close || !end) return fail();
    const GXDisplayProperties display = properties();
    if (display.cBPP < 9 || !(display.ffFormat & kGapiDirectFormats)) return fail();
    info->wFormat = FormatOf(display.ffFormat);
    info->wBPP = static_cast<ce::WORD>(display.cBPP);
    info->cxStride = display.cbxPitch;
    info->cyStride = display.cbyPitch;
    info->cxPixels = static_cast<int>(display.cxWidth);
    info->cyPixels = static_cast<int>(display.cyHeight);
    if (open(window, 0) == 0) return fail();
    info->pFramePointer = begin();
    if (!info->pFramePointer) {
        close();
        return fail();
    }
    return true;
}

}  // namespace

bool ZuGapiOpen(ce::HWND window, CZuFrameBufferInfo* info, int* mode) {
    if (mode) *mode = ZUGAPI_NONE;
    if (!info || !mode) return false;
    std::memset(info, 0, sizeof *info);
    ce::HDC dc = ce::GetDC(window);
    int opened = ZUGAPI_NONE;
    if (dc && RawFrameBuffer(dc, info)) {
        opened = ZUGAPI_RAW;
    } else if (dc && GxInfo(dc, info)) {
        opened = ZUGAPI_GXINFO;
    } else if (Gapi(window, info)) {
        opened = ZUGAPI_GAPI;
    }
    if (dc) ce::ReleaseDC(window, dc);
    if (opened == ZUGAPI_NONE) {
        std::memset(info, 0, sizeof *info);
        ce::OutputDebugString(u"[Dir-IR] : GAPI Open error");
        return false;
    }
    *mode = opened;
    return true;
}

void ZuGapiClose(int mode) {
    if (mode != ZUGAPI_GAPI) return;
    ce::HMODULE gx = ce::GetModuleHandle(kGapiLibrary);
    const auto end = Export<GXEndDrawFn>(gx, u"GXEndDraw");
    const auto close = Export<GXCloseDisplayFn>(gx, u"GXCloseDisplay");
    if (end) end();
    if (close) close();
    if (gx) ce::FreeLibrary(gx);
}

bool ZuFrameBufferWrite(const CZuFrameBufferInfo& info, const ce::RECT& rect, const ce::WORD* source,
                        int sourceStride) {
    if (info.wFormat != ce::FORMAT_565 || info.wBPP != 16 || !info.pFramePointer || !source) return false;
    const ce::LONG left = std::max<ce::LONG>(rect.left, 0);
    const ce::LONG top = std::max<ce::LONG>(rect.top, 0);
    const ce::LONG right = std::min<ce::LONG>(rect.right, info.cxPixels);
    const ce::LONG bottom = std::min<ce::LONG>(rect.bottom, info.cyPixels);
    if (left >= right || top >= bottom) return true;
    auto* frame = static_cast<ce::BYTE*>(info.pFramePointer);
    const auto* from = reinterpret_cast<const ce::BYTE*>(source);
    for (ce::LONG y = top; y < bottom; ++y) {
        const ce::BYTE* row = from + static_cast<std::ptrdiff_t>(y) * sourceStride;
        ce::BYTE* to = frame + static_cast<std::ptrdiff_t>(y) * info.cyStride;
        if (info.cxStride == 2) {
            std::memcpy(to + left * 2, row + left * 2, static_cast<std::size_t>(right - left) * 2);
            continue;
        }
        for (ce::LONG x = left; x < right; ++x) {
            std::memcpy(to + static_cast<std::ptrdiff_t>(x) * info.cxStride, row + x * 2, 2);
        }
    }
    return true;
}
