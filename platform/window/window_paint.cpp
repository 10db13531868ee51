// Painting: damaged areas, WM_PAINT, and the DCs the drawing side makes for windows.
#include <algorithm>

#include "platform/device/device.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/window.h"
#include "platform/window/window_core.h"
#include "platform/window/windows.h"

namespace ce {

namespace detail {

namespace {

// Keeps each window's damage as a single update rectangle with an erase flag, and hands out the
// DCs to draw with. InvalidateRect adds damage and wakes the window's thread, whose message loop
// then makes WM_PAINT; BeginPaint takes the damage and clears it, and EndPaint returns the DC. DCs
// come from a replaceable provider, called without the kernel lock, and the maker of each is
// remembered so that the DC goes back to it. The memory provider is the fallback and ignores
// window, origin and clip.
class MemoryDCProvider : public WindowDCProvider {
public:
    HDC Acquire(HWND, POINT, const RECT&) override { return CreateCompatibleDC(nullptr); }
    bool Release(HDC dc) override { return DeleteDC(dc) != FALSE; }
    bool Fill(HDC, const RECT&, HBRUSH) override { return false; }
};

// The DC for a window (null: the screen), clipped as the caller says, recorded as given.
HDC AcquireFor(HWND window, const RECT* clientClip) {
    WindowState& state = State();
    std::shared_ptr<WindowDCProvider> provider;
    POINT origin{0, 0};
    RECT clip{};
    {
        Lock lock = state.kernel.Lock();
        const SIZE size = state.ScreenSizeLocked();
        const RECT screen{0, 0, size.cx, size.cy};
        clip = screen;
        if (window) {
            if (!state.FindLive(window)) return Fail<HDC>(ERROR_INVALID_WINDOW_HANDLE, nullptr);
            origin = state.OriginOf(window);
            clip = Intersect(state.ScreenRectOf(window), screen);
            // The caller's rectangle is in client coordinates and is moved to the screen first:
            // (10, 10, 50, 50) in a window with origin (100, 200) becomes (110, 210, 150, 250).
            if (clientClip) clip = Intersect(clip, Offset(*clientClip, origin.x, origin.y));
        }
        provider = state.dcProvider;
    }
    HDC dc = provider->Acquire(window, origin, clip);
    if (!dc) return nullptr;
    Lock lock = state.kernel.Lock();
    state.givenDCs[dc] = std::move(provider);
    return dc;
}

// The entry is removed before the provider is called, so releasing the same DC twice gives false
// the second time.
bool ReleaseGiven(HDC dc) {
    WindowState& state = State();
    std::shared_ptr<WindowDCProvider> provider;
    {
        Lock lock = state.kernel.Lock();
        auto it = state.givenDCs.find(dc);
        if (it == state.givenDCs.end()) return false;
        provider = std::move(it->second);
        state.givenDCs.erase(it);
    }
    return provider->Release(dc);
}

}  // namespace

std::shared_ptr<WindowDCProvider> MakeMemoryDCProvider() { return std::make_shared<MemoryDCProvider>(); }

}  // namespace detail

using detail::Fail;
using detail::Lock;
using detail::State;
using detail::Window;
using detail::WindowState;

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
    WindowState& state = State();
    Lock lock = state.kernel.Lock();
    // No window means every live top-level window.
    if (!window) {
        for (HWND handle : state.topLevel) {
            if (Window* target = state.FindLive(handle)) {
                state.Damage(*target, rect, erase != FALSE);
                state.Wake(lock, target->thread);
            }
        }
        return TRUE;
    }
    Window* target = state.FindLive(window);
    if (!target) return Fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    state.Damage(*target, rect, erase != FALSE);
    state.Wake(lock, target->thread);
    return TRUE;
}

BOOL ValidateRect(HWND window, const RECT* rect) {
    WindowState& state = State();
    Lock lock = state.kernel.Lock();
    Window* target = state.Find(window);
    if (!target) return Fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    if (!rect) {
        target->update = {};
        target->erase = false;
        return TRUE;
    }
    // One rectangle holds the damage: what is left must be a rectangle too, else it stays.
    RECT left{};
    // SubtractRect cuts only where the rectangle spans the damage fully in one direction. From (0,
    // 0, 100, 100), taking (0, 0, 100, 40) leaves (0, 40, 100, 100), while taking (0, 0, 50, 50)
    // leaves all of it.
    if (!SubtractRect(&left, &target->update, rect) || detail::Empty(left)) {
        target->update = {};
        target->erase = false;
    } else {
        target->update = left;
    }
    return TRUE;
}

// Only reports: the damage stays. A null rect just asks whether there is any.
BOOL GetUpdateRect(HWND window, RECT* rect, BOOL) {
    WindowState& state = State();
    Lock lock = state.kernel.Lock();
    Window* target = state.Find(window);
    if (!target) return Fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    if (rect) *rect = target->update;
    return detail::Empty(target->update) ? FALSE : TRUE;
}

BOOL UpdateWindow(HWND window) {
    {
        WindowState& state = State();
        Lock lock = state.kernel.Lock();
        Window* target = state.FindLive(window);
        if (!target) return Fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
        if (detail::Empty(target->update) || !state.VisibleLocked(window)) return TRUE;
    }
    // Goes straight to the window procedure, past the posted messages, and returns once it is
    // done, even on another thread. The lock is released first because Deliver takes it.
    detail::Deliver(window, WM_PAINT, 0, 0, true);
    return TRUE;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
    if (!paint) return Fail<HDC>(ERROR_INVALID_PARAMETER, nullptr);
    *paint = PAINTSTRUCT{};
    RECT damaged{};
    bool erase = false;
    {
        WindowState& state = State();
        Lock lock = state.kernel.Lock();
        Window* target = state.Find(window);
        if (!target) return Fail<HDC>(ERROR_INVALID_WINDOW_HANDLE, nullptr);
        damaged = target->update;
        erase = target->erase;
        // Cleared before any drawing, so damage added while the window paints is kept and leads to
        // another WM_PAINT.
        target->update = {};
        target->erase = false;
    }
    HDC dc = detail::AcquireFor(window, &damaged);
    if (!dc) return nullptr;
    paint->hdc = dc;
    paint->rcPaint = damaged;
    if (erase) {
        // A procedure that returns 0 has not erased the background, and fErase then tells the
        // painter to do it.
        paint->fErase = detail::Deliver(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0, true) == 0 ? TRUE : FALSE;
    }
    return dc;
}

// Only the DC in paint matters; the window is ignored. FALSE means the DC was not on record or its
// provider failed to release it.
BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
    if (!paint) return Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    return detail::ReleaseGiven(paint->hdc) ? TRUE : FALSE;
}

HDC GetDC(HWND window) { return detail::AcquireFor(window, nullptr); }

HDC GetWindowDC(HWND window) { return detail::AcquireFor(window, nullptr); }

int ReleaseDC(HWND, HDC dc) { return detail::ReleaseGiven(dc) ? 1 : 0; }

// Null brings back the memory provider. DCs already given out still return to the provider that
// made them.
void Windows::SetDCProvider(std::shared_ptr<WindowDCProvider> provider) {
    Lock lock = state_->kernel.Lock();
    state_->dcProvider = provider ? std::move(provider) : detail::MakeMemoryDCProvider();
}

std::shared_ptr<WindowDCProvider> Windows::DCProvider() const {
    Lock lock = state_->kernel.Lock();
    return state_->dcProvider;
}

}  // namespace ce
