// Brushes, pens, fills, lines, single pixels, the check box and the frame-buffer escape.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/device/device.h"
#include "platform/gdi.h"
#include "platform/gdi/gdi_core.h"
#include "platform/gdi/gdi_service.h"
#include "platform/gdi/screen.h"
#include "platform/window.h"

namespace ce {

using gdi::Canvas;
using detail::Fail;
using gdi::Lock;

namespace gdi {

bool BrushColor(Gdi& gdi, Lock& lock, HBRUSH brush, COLORREF& color) {
    const auto value = reinterpret_cast<std::uintptr_t>(brush);
    // Window classes and FillRect take a system colour index + 1 where a brush goes.
    if (value > 0 && value <= 0x40) {
        color = GetSysColor(static_cast<int>(value - 1));
        return true;
    }
    const auto* object = gdi.ResolveAs<Brush>(lock, brush, Kind::Brush);
    if (!object) return Fail<bool>(ERROR_INVALID_HANDLE, false);
    if (object->style == BS_NULL) return false;
    color = object->color;
    return true;
}

}  // namespace gdi

namespace {

// A line from a to b (b left out), in device pixels, with the pen's width and dashes.
void Line(Canvas& canvas, POINT a, POINT b, const gdi::Pen& pen, DWORD pixel, bool withEnd = false) {
    const LONG width = std::max(pen.width, 1);
    const LONG before = (width - 1) / 2;
    const LONG dx = std::abs(b.x - a.x), dy = std::abs(b.y - a.y);
    const LONG sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    LONG steps = std::max(dx, dy);
    if (withEnd) ++steps;
    LONG error = dx - dy;
    LONG x = a.x, y = a.y;
    for (LONG i = 0; i < steps; ++i) {
        const bool on = pen.style != PS_DASH || i % 8 < 6;
        if (on) {
            if (width == 1) {
                canvas.Plot(x, y, pixel);
            } else {
                canvas.Fill(RECT{x - before, y - before, x - before + width, y - before + width}, pixel);
            }
        }
        const LONG twice = 2 * error;
        if (twice > -dy) {
            error -= dy;
            x += sx;
        }
        if (twice < dx) {
            error += dx;
            y += sy;
        }
    }
}

// The DC's pen, or null for none (PS_NULL); false for a bad DC.
bool PenOf(Gdi& gdi, Lock& lock, HDC dc, Canvas& canvas, const gdi::Pen*& pen) {
    if (!gdi::MakeCanvas(gdi, lock, dc, canvas)) return false;
    pen = gdi.ResolveAs<gdi::Pen>(lock, canvas.dc->pen, gdi::Kind::Pen);
    if (pen && pen->style == PS_NULL) pen = nullptr;
    return true;
}

}  // namespace

HBRUSH CreateSolidBrush(COLORREF color) {
    Gdi& gdi = gdi::TheGdi();
    auto lock = gdi.Lock();
    auto brush = std::make_unique<gdi::Brush>();
    brush->color = color;
    return static_cast<HBRUSH>(gdi.Add(lock, std::move(brush)));
}

HPEN CreatePen(int style, int width, COLORREF color) {
    if (style != PS_SOLID && style != PS_DASH && style != PS_NULL) return Fail<HPEN>(ERROR_INVALID_PARAMETER, nullptr);
    Gdi& gdi = gdi::TheGdi();
    auto lock = gdi.Lock();
    auto pen = std::make_unique<gdi::Pen>();
    pen->style = style;
    pen->width = std::max(width, 1);
    pen->color = color;
    return static_cast<HPEN>(gdi.Add(lock, std::move(pen)));
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
    if (!pen) return Fail<HPEN>(ERROR_INVALID_PARAMETER, nullptr);
    return CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    if (!rect) return Fail<int>(ERROR_INVALID_PARAMETER, 0);
    Gdi& gdi = gdi::TheGdi();
    auto lock = gdi.Lock();
    Canvas canvas;
    if (!gdi::MakeCanvas(gdi, lock, dc, canvas)) return 0;
    COLORREF color = 0;
    SetLastError(ERROR_SUCCESS);
    if (!gdi::BrushColor(gdi, lock, brush, color)) return GetLastError() == ERROR_SUCCESS ? 1 : 0;
    canvas.Fill(canvas.Device(*rect), canvas.PixelFor(color));
    return 1;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
    if (!rect) return Fail<int>(ERROR_INVALID_PARAMETER, 0);
    Gdi& gdi = gdi::TheGdi();
    auto lock = gdi.Lock();
    Canvas canvas;
    if (!gdi::MakeCanvas(gdi, lock, dc, canvas)) return 0;
    COLORREF color = 0;
    SetLastError(ERROR_SUCCESS);
    if (!gdi::BrushColor(gdi, lock, brush, color)) return GetLastError() == ERROR_SUCCESS ? 1 : 0;
    const RECT r = canvas.Device(*rect);
    if (gdi::Empty(r)) return 1;
    const DWORD pixel = canvas.PixelFor(color);
    canvas.Fill(RECT{r.left, r.top, r.right, r.top + 1}, pixel);
    canvas.Fill(RECT{r.left, r.bottom - 1, r.right, r.bottom}, pixel);
    canvas.Fill(RECT{r.left, r.top, r.left + 1, r.bottom}, pixel);
    canvas.Fill(RECT{r.right - 1, r.top, r.right, r.bottom}, pixel);
    return 1;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    Gdi& gdi = gdi::TheGdi();
    auto lock = gdi.Lock();
    Canvas canvas;
    const gdi::Pen* pen = nullptr;
    if (!PenOf(gdi, lock, dc, canvas, pen)) return FALSE;
    const RECT r = canvas.Device(gdi::Normalised(RECT{left, top, right, bottom}));
    COLORREF color = 0;
    const bool filled = gdi::BrushColor(gdi, lock, canvas.dc->brush, color);
    if (!pen) {
        // Without a pen the shape is one pixel smaller, as with an outline of nothing.
        if (filled) canvas.Fill(RECT{r.left, r.top, r.right - 1, r.bottom - 1}, canvas.PixelFor(color));
        return TRUE;
    }
    const LONG w = pen->width;
    if (filled) canvas.Fill(RECT{r.left + w, r.top + w, r.right - w, r.bottom - w}, canvas.PixelFor(color));
    const DWORD ink = canvas.PixelFor(pen->color);
    canvas.Fill(RECT{r.left, r.top, r.right, std::min(r.top + w, r.bottom)}, ink);
    canvas.Fill(RECT{r.left, std::max(r.bottom - w, r.top), r.right, r.bottom}, ink);
    canvas.Fill(RECT{r.left, r.top, std::min(r.left + w, r.right), r.bottom}, ink);
    canvas.Fill(RECT{std::max(r.right - w, r.left), r.top, r.right, r.bottom}, ink);
    return TRUE;
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
    Gdi& gdi = gdi::TheGdi();
    auto lock = gdi.Lock();
    auto* context = gdi.ResolveAs<gdi::DC>(lock, dc, gdi::Kind::DC);
    if (!context) return Fail<BOOL>(ERROR_INVALID_HANDLE, FALSE);
    if (previous) *previous = context->position;
    context->position = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
    Gdi& gdi = gdi::TheGdi();
    auto lock = gdi.Lock();
    Canvas canvas;
    const gdi::Pen* pen = nullptr;
    if (!PenOf(gdi, lock, dc, canvas, pen)) return FALSE;
    if (pen) {
        const POINT from = canvas.Device(canvas.dc->position.x, canvas.dc->position.y);
        Line(canvas, from, canvas.Device(x, y), *pen, canvas.PixelFor(pen->color));
    }
    canvas.dc->position = POINT{x, y};
    return TRUE;
}

BOOL Polyline(HDC dc, const POINT* points, int count) {
    if (!points || count < 2) return Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    Gdi& gdi = gdi::TheGdi();
    auto lock = gdi.Lock();
    Canvas canvas;
    const gdi::Pen* pen = nullptr;
    if (!PenOf(gdi, lock, dc, canvas, pen)) return FALSE;
    if (!pen) return TRUE;
    const DWORD pixel = canvas.PixelFor(pen->color);
    for (int i = 1; i < count; ++i) {
        Line(canvas, canvas.Device(points[i - 1].x, points[i - 1].y), canvas.Device(points[i].x, points[i].y), *pen,
             pixel);
    }
    return TRUE;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
    Gdi& gdi = gdi::TheGdi();
    auto lock = gdi.Lock();
    Canvas canvas;
    if (!gdi::MakeCanvas(gdi, lock, dc, canvas)) return CLR_INVALID;
    const POINT p = canvas.Device(x, y);
    if (p.x < canvas.clip.left || p.x >= canvas.clip.right || p.y < canvas.clip.top || p.y >= canvas.clip.bottom) {
        return CLR_INVALID;
    }
    BYTE* row = canvas.bitmap->Row(p.y);
    gdi::WritePixel(canvas.bitmap->format, row, p.x, canvas.PixelFor(color));
    return gdi::ReadPixel(canvas.bitmap->format, row, p.x, canvas.table);
}

COLORREF GetPixel(HDC dc, int x, int y) {
    Gdi& gdi = gdi::TheGdi();
    auto lock = gdi.Lock();
    Canvas canvas;
    if (!gdi::MakeCanvas(gdi, lock, dc, canvas)) return CLR_INVALID;
    const POINT p = canvas.Device(x, y);
    if (p.x < canvas.clip.left || p.x >= canvas.clip.right || p.y < canvas.clip.top || p.y >= canvas.clip.bottom) {
        return CLR_INVALID;
    }
    return gdi::ReadPixel(canvas.bitmap->format, canvas.bitmap->Row(p.y), p.x, canvas.table);
}

BOOL DrawFrameControl(HDC dc, RECT* rect, UINT type, UINT state) {
    if (!rect) return Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    if (type != DFC_BUTTON || (state & 0xFF) != DFCS_BUTTONCHECK) return Fail<BOOL>(ERROR_NOT_SUPPORTED, FALSE);
    Gdi& gdi = gdi::TheGdi();
    auto lock = gdi.Lock();
    Canvas canvas;
    if (!gdi::MakeCanvas(gdi, lock, dc, canvas)) return FALSE;
    const RECT r = canvas.Device(*rect);
    if (gdi::Empty(r)) return TRUE;
    const DWORD ink = canvas.PixelFor((state & DFCS_INACTIVE) ? RGB(128, 128, 128) : RGB(0, 0, 0));
    const DWORD paper = canvas.PixelFor((state & DFCS_PUSHED) ? RGB(192, 192, 192) : RGB(255, 255, 255));
    canvas.Fill(r, ink);
    const RECT inside{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    canvas.Fill(inside, paper);
    if ((state & DFCS_CHECKED) && !gdi::Empty(inside)) {
        // The tick stays inside the box.
        Canvas within = canvas;
        within.clip = gdi::Intersect(canvas.clip, inside);
        const LONG w = inside.right - inside.left, h = inside.bottom - inside.top;
        gdi::Pen pen;
        pen.width = std::max<LONG>(1, std::min(w, h) / 6);
        const POINT a{inside.left + w / 5, inside.top + h / 2};
        const POINT b{inside.left + 2 * w / 5, inside.top + 7 * h / 10};
        const POINT c{inside.left + 4 * w / 5, inside.top + h / 4};
        Line(within, a, b, pen, ink, true);
        Line(within, b, c, pen, ink, true);
    }
    return TRUE;
}

int ExtEscape(HDC dc, int escape, int inputSize, const char* input, int outputSize, char* output) {
    Screen* screenOfPhone = Device::CurrentOrNull() ? &Device::Current().screen() : nullptr;
    const Screen::FrameBufferEscapes offered =
        screenOfPhone ? screenOfPhone->GetFrameBufferEscapes() : Screen::FrameBufferEscapes{};
    // The panel's memory, not what the DC draws into: the two differ while the display is turned.
    const Screen::FrameBuffer panel = screenOfPhone && (escape == GETRAWFRAMEBUFFER || escape == GETGXINFO)
                                          ? screenOfPhone->GetFrameBuffer()
                                          : Screen::FrameBuffer{};
    Gdi& gdi = gdi::TheGdi();
    auto lock = gdi.Lock();
    Canvas canvas;
    if (!gdi::MakeCanvas(gdi, lock, dc, canvas)) return -1;
    const bool screen = canvas.dc->window;
    if (screen && screenOfPhone && (escape == GETRAWFRAMEBUFFER || escape == GETGXINFO)) {
        screenOfPhone->RecordEscape(escape);
    }
    const auto fill = [&](const auto& record) {
        if (!output || outputSize < static_cast<int>(sizeof record)) return Fail<int>(ERROR_INVALID_PARAMETER, -1);
        std::memcpy(output, &record, sizeof record);
        return 1;
    };
    switch (escape) {
        case QUERYESCSUPPORT: {
            if (!input || inputSize < static_cast<int>(sizeof(DWORD))) return Fail<int>(ERROR_INVALID_PARAMETER, -1);
            DWORD asked = 0;
            std::memcpy(&asked, input, sizeof asked);
            if (asked == QUERYESCSUPPORT) return 1;
            if (asked == static_cast<DWORD>(GETRAWFRAMEBUFFER)) return screen && offered.raw ? 1 : 0;
            if (asked == static_cast<DWORD>(GETGXINFO)) return screen && offered.gxInfo ? 1 : 0;
            return 0;
        }
        case GETRAWFRAMEBUFFER: {
            if (!screen || !offered.raw || !panel.pixels) return 0;
            RawFrameBufferInfo info{};
            info.wFormat = FORMAT_565;
            info.wBPP = 16;
            info.pFramePointer = panel.pixels;
            info.cxStride = 2;
            info.cyStride = panel.stride;
            info.cxPixels = panel.width;
            info.cyPixels = panel.height;
            return fill(info);
        }
        case GETGXINFO: {
            if (!screen || !offered.gxInfo || !panel.pixels) return 0;
            GXDeviceInfo info{};
            info.idVersion = 100;
            info.pvFrameBuffer = panel.pixels;
            info.cbStride = static_cast<DWORD>(panel.stride);
            info.cxWidth = static_cast<DWORD>(panel.width);
            info.cyHeight = static_cast<DWORD>(panel.height);
            info.cBPP = 16;
            info.ffFormat = kfDirect | kfDirect565;
            return fill(info);
        }
        default: return 0;
    }
}

}  // namespace ce
