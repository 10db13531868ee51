// The recording tick's own drawing: the indicator, the time or the remaining-time bar go into
// the compose bitmap at their places and from there straight into the frame buffer, without a
// paint of the window.
#include <algorithm>
#include <cstdint>

#include "app/cam_gfunc.h"
#include "app/camera_app.h"
#include "app/estimates.h"
#include "app/osd_screen.h"
#include "app/painting.h"
#include "app/timers.h"
#include "display/frame_buffer.h"
#include "foundation/cam_registry.h"
#include "platform/gdi.h"

using namespace ce;

namespace {

constexpr COLORREF kKeyColour = 0x000800;
constexpr COLORREF kBarColour = 0;
constexpr COLORREF kCapWhite = 0xFFFFFF;
constexpr COLORREF kCapRed = 0x0000FF;
constexpr DWORD kDefaultWarnMs = 3000;
constexpr int kBarInset = 4;
constexpr const WCHAR* kEnableShowRecbar = u"Software\\Orlix\\Camera\\General\\EnableShowRecbar";
constexpr const WCHAR* kWarnBarValue = u"Software\\Orlix\\Camera\\General\\TimeShowRecWarnbar";

enum { kIndicator = 0, kTime = 1, kBar = 2 };  // CamOsdScreen::m_RecordingControls

DWORD ReadMachineDword(const WCHAR* path, DWORD fallback) {
    DWORD value = fallback;
    if (!CamRegReadDword(path, &value, HKEY_LOCAL_MACHINE)) value = fallback;
    return value;
}

void Fill(HDC dc, const CamRect& rect, COLORREF colour) {
    if (!IsRectEmpty(&rect)) CamFillRect(dc, rect, colour);
}

}  // namespace

void CamTimers::DrawRecordTick(bool indicatorShown, bool withRecorder, DWORD elapsed) {
    CamPainting& painting = Painting();
    const CamDIB& compose = painting.m_dibCompose;
    if (!compose.hBitmap || !compose.pBits) return;
    CamOsdScreen& osd = OsdScreen();
    const HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return;
    const HGDIOBJ old = SelectObject(dc, compose.hBitmap);
    const int stride = (painting.m_sizeOsdScreen.cx + compose.nPadding) * 2;
    const auto copy = [&](const CamRect& rect) {
        if (painting.IsFrameBufferMapped() && !IsRectEmpty(&rect))
            ZuFrameBufferWrite(painting.m_FrameBuffer, rect, static_cast<const WORD*>(compose.pBits), stride);
    };
    const auto draw = [&](const CamOsdScreen::KeptControl& kept, const WCHAR* text) {
        if (kept.index < 0) return;
        CamRect clip = kept.placed;
        CZuOSDDrawContext context = painting.ScratchContext(dc, &clip);
        osd.m_OsdMainMgr.DrawItem(context, kept.index, text);
    };

    const CamOsdScreen::KeptControl& indicator = osd.m_RecordingControls[kIndicator];
    Fill(dc, indicator.placed, kKeyColour);
    if (indicatorShown) draw(indicator, nullptr);
    copy(indicator.placed);

    if (withRecorder) {
        if (ReadMachineDword(kEnableShowRecbar, 0) != 1) {
            const CamOsdScreen::KeptControl& time = osd.m_RecordingControls[kTime];
            const CamString text = CamGFunc::FormatDuration(elapsed, 0, true);
            Fill(dc, time.placed, kKeyColour);
            draw(time, text.CStr());
            copy(time.placed);
        } else {
            // The bar empties from the top as the time left runs out; its cap blinks near the end.
            const CamRect& bar = osd.m_RecordingControls[kBar].placed;
            const std::uint64_t total = std::uint64_t{Estimates().m_dwRemainRecordSec} * 1000;
            const DWORD warn = ReadMachineDword(kWarnBarValue, kDefaultWarnMs);
            const LONG l = bar.left, r = bar.right, t = bar.top, h = bar.Height();
            const LONG used = total ? static_cast<LONG>(h * std::min<std::uint64_t>(elapsed, total) / total) : h;
            const LONG capLine = t + (warn == 0 ? 8 : 15);
            LONG y = (h - used) + t - kBarInset;
            const bool nearEnd = total <= std::uint64_t{elapsed} + warn;
            if (y <= capLine || nearEnd) y = capLine;
            Fill(dc, CamRect(l + kBarInset, y, r - kBarInset, t + h - kBarInset), kBarColour);
            if (y == capLine) {
                const bool white = warn == 0 || indicatorShown;
                Fill(dc, CamRect(l + kBarInset, t + kBarInset, r - kBarInset, y), white ? kCapWhite : kCapRed);
            }
            copy(bar);
        }
    }
    SelectObject(dc, old);
    DeleteDC(dc);
}
