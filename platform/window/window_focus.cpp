// Foreground and activation, keyboard focus and the stylus capture.
#include <algorithm>

#include "platform/device/device.h"
#include "platform/kernel.h"
#include "platform/window.h"
#include "platform/window/window_core.h"
#include "platform/window/windows.h"

namespace ce {

namespace detail {

namespace {

// Raises a top-level window; what other windows covered of it is damaged, so that it shows
// itself again.
void RaiseExposing(Lock& lock, WindowState& windows, HWND target) {
    const RECT rect = windows.ScreenRectOf(target);
    bool covered = false;
    // The list runs top first, so this meets only the windows above the target. It has to run
    // before Raise, which changes that order.
    for (HWND other : windows.topLevel) {
        if (other == target) break;
        Window* window = windows.FindLive(other);
        // Windows the target owns stay above it after the raise too, so they uncover nothing.
        if (!window || window->owner == target || !windows.VisibleLocked(other)) continue;
        if (!Empty(Intersect(windows.ScreenRectOf(other), rect))) covered = true;
    }
    windows.Raise(target);
    if (!covered || !windows.VisibleLocked(target)) return;
    // Each child keeps its own damaged area and may belong to another thread, so every member is
    // damaged and its own thread woken.
    for (HWND member : windows.Subtree(target)) {
        Window* window = windows.Find(member);
        if (!window) continue;
        windows.Damage(*window, nullptr, true);
        windows.Wake(lock, window->thread);
    }
}

}  // namespace

// Switches the foreground and focus records under the lock, then sends the messages after the
// block has released it, because Deliver must not be called with the lock held.
void Activate(HWND target, WORD state, bool raise) {
    WindowState& windows = State();
    HWND old = nullptr;
    {
        Lock lock = windows.kernel.Lock();
        if (target) {
            if (!windows.FindLive(target)) return;
            target = windows.TopLevelOf(target);
            if (raise) RaiseExposing(lock, windows, target);
        }
        old = windows.foreground;
        // The raise has already happened here: activating the foreground window again can still
        // bring it to the top, but sends no messages.
        if (old == target) return;
        // A window on its way out still hears that it lost the foreground.
        if (old && !windows.Find(old)) old = nullptr;
        windows.foreground = target;
        if (!target) {
            windows.focus = nullptr;
        } else if (!windows.focus || (windows.focus != target && !windows.IsDescendant(target, windows.focus))) {
            // Focus already on the target or inside it is kept, so a focused child survives the
            // switch; focus anywhere else moves to the target itself.
            windows.focus = target;
        }
    }
    // Each on its own thread, without waiting: a busy thread must not hold up the switch.
    if (old) {
        Deliver(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(target), false);
    }
    if (target) Deliver(target, WM_ACTIVATE, MAKEWPARAM(state, 0), reinterpret_cast<LPARAM>(old), false);
}

}  // namespace detail

using detail::Fail;
using detail::Lock;
using detail::Me;
using detail::State;
using detail::Window;
using detail::WindowState;

HWND GetForegroundWindow() {
    WindowState& state = State();
    Lock lock = state.kernel.Lock();
    return state.foreground;
}

BOOL SetForegroundWindow(HWND window) {
    // Drops the lowest bit, so 0x00C00011 is looked up as 0x00C00010.
    window = reinterpret_cast<HWND>(reinterpret_cast<std::uintptr_t>(window) & ~std::uintptr_t{1});
    {
        WindowState& state = State();
        Lock lock = state.kernel.Lock();
        if (!window || !state.FindLive(window)) return Fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    }
    // Runs after the block above because Activate locks the same mutex, which is not recursive.
    detail::Activate(window, WA_ACTIVE, true);
    return TRUE;
}

HWND GetActiveWindow() {
    WindowState& state = State();
    Lock lock = state.kernel.Lock();
    Window* window = state.FindLive(state.foreground);
    // A thread sees the foreground window here only if it owns it; GetForegroundWindow answers any
    // thread.
    return window && window->thread == Me() ? state.foreground : nullptr;
}

HWND SetFocus(HWND window) {
    WindowState& state = State();
    Lock lock = state.kernel.Lock();
    // Null passes and clears the focus; a handle that is not live leaves the old focus in place.
    if (window && !state.FindLive(window)) return Fail<HWND>(ERROR_INVALID_WINDOW_HANDLE, nullptr);
    const HWND previous = state.focus;
    state.focus = window;
    return previous;
}

HWND GetFocus() {
    WindowState& state = State();
    Lock lock = state.kernel.Lock();
    Window* window = state.FindLive(state.focus);
    return window && window->thread == Me() ? state.focus : nullptr;
}

HWND SetCapture(HWND window) {
    WindowState& state = State();
    Lock lock = state.kernel.Lock();
    if (!state.FindLive(window)) return Fail<HWND>(ERROR_INVALID_WINDOW_HANDLE, nullptr);
    const HWND previous = state.capture;
    // While this window lives, InjectStylus sends stylus events to it instead of hit testing.
    state.capture = window;
    return previous;
}

BOOL ReleaseCapture() {
    WindowState& state = State();
    Lock lock = state.kernel.Lock();
    state.capture = nullptr;
    return TRUE;
}

HWND GetCapture() {
    WindowState& state = State();
    Lock lock = state.kernel.Lock();
    return state.capture;
}

// Without the raise the z-order stays as it is; foreground, focus and messages change as in any
// activation.
void Windows::ActivateInPlace(HWND window) { detail::Activate(window, WA_ACTIVE, false); }

}  // namespace ce
