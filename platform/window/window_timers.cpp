// Window and thread timers on the device's clock. WM_TIMER is made when a reader finds a timer
// due, so a timer killed or re-armed never leaves a stale tick in a queue.
#include <algorithm>

#include "platform/kernel.h"
#include "platform/kernel/clock_service.h"
#include "platform/window.h"
#include "platform/window/window_core.h"

namespace ce {

using detail::Fail;
using detail::Lock;
using detail::Me;
using detail::State;
using detail::Timer;
using detail::Window;
using detail::WindowState;

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    WindowState& state = State();
    const DWORD me = Me();
    elapse = std::max(elapse, USER_TIMER_MINIMUM);
    Lock lock = state.kernel.Lock();
    DWORD thread = me;
    if (window) {
        Window* target = state.FindLive(window);
        if (!target) return Fail<UINT_PTR>(ERROR_INVALID_WINDOW_HANDLE, 0);
        thread = target->thread;
    }
    const auto matches = [&](const Timer& timer) {
        return timer.hwnd == window && timer.id == id && (window || timer.thread == me);
    };
    auto it = std::find_if(state.timers.begin(), state.timers.end(), matches);
    if (it == state.timers.end()) {
        // A thread timer always gets a fresh id unless it re-arms one of its own.
        if (!window) id = state.nextThreadTimer++;
        state.timers.push_back(Timer{window, id, elapse, proc, 0, thread});
        it = state.timers.end() - 1;
    }
    it->elapse = elapse;
    it->proc = proc;
    it->due = state.kernel.clock().Now() + elapse;
    state.Wake(lock, thread);
    return id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
    WindowState& state = State();
    Lock lock = state.kernel.Lock();
    if (window && !state.Find(window)) return Fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    auto it = std::find_if(state.timers.begin(), state.timers.end(),
                           [&](const Timer& timer) { return timer.hwnd == window && timer.id == id; });
    if (it == state.timers.end()) return Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    const DWORD thread = it->thread;
    state.timers.erase(it);
    state.Wake(lock, thread);
    return TRUE;
}

}  // namespace ce
