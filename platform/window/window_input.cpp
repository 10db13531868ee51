// Input injected by the host or a test, the system messages, and what the programs leave on
// record: beeps, key events, the cursor.
#include <algorithm>
#include <cstring>

#include "platform/kernel.h"
#include "platform/kernel/clock_service.h"
#include "platform/window.h"
#include "platform/window/window_core.h"
#include "platform/window/windows.h"

namespace ce {

using detail::Lock;
using detail::State;
using detail::Window;
using detail::WindowState;

namespace {

// Common path of InjectKey and keybd_event. True means the filter took the key or it was posted;
// false means there was no enabled window to receive it.
bool PostKey(WindowState& state, UINT vk, bool down, WORD repeat, WORD flags, bool autoFlags) {
    std::function<bool(UINT, bool)> filter;
    {
        std::lock_guard guard(state.processMutex);
        // The filter is copied under its own mutex and called with no lock held, so it may itself
        // call functions that take either lock.
        filter = state.keyFilter;
    }
    const bool taken = filter && filter(vk, down);
    Lock lock = state.kernel.Lock();
    BYTE& keyDown = state.keyDown[vk & 0xFF];
    const bool wasDown = keyDown != 0;
    // Recorded before the filter's answer and the target are looked at, so GetKeyState also
    // reports keys that no window receives. The old value must be read first, for the repeat flag
    // below.
    keyDown = down ? 1 : 0;
    if (taken) return true;
    if (autoFlags) {
        // These become the top bits of lParam: 0x4000 says the key was down before, 0x8000 that it
        // is being released. A first press adds nothing, a held repeat 0x4000, a release 0xC000.
        flags = static_cast<WORD>(flags | ((!down || wasDown) ? 0x4000 : 0) | (down ? 0 : 0x8000));
    }
    const HWND target = state.KeyTarget();
    if (!target || !state.EnabledLocked(target)) return false;
    Window* window = state.Find(target);
    // Repeat count in the low word, flags in the high one: a release with count 1 and no other
    // flags gives 0xC0000001 in the low 32 bits.
    const LPARAM lParam = static_cast<LPARAM>(MAKELONG(repeat, flags));
    state.QueueOf(window->thread)
        .posted.push_back(MSG{target, down ? WM_KEYDOWN : WM_KEYUP, vk, lParam, state.kernel.clock().GetTickCount(),
                              state.stylus});
    state.Wake(lock, window->thread);
    return true;
}

// Sends to each live top-level window on its own thread, without waiting. makePayload, when
// given, makes each window's own copy of what lParam points to.
void Broadcast(UINT message, WPARAM wParam, LPARAM lParam,
               const std::function<std::shared_ptr<void>(LPARAM*)>& makePayload = nullptr) {
    for (HWND handle : detail::TopLevelSnapshot()) {
        LPARAM param = lParam;
        // Must run before Deliver, since it points param at this window's own copy.
        std::shared_ptr<void> payload = makePayload ? makePayload(&param) : nullptr;
        detail::Deliver(handle, message, wParam, param, false, std::move(payload));
    }
}

}  // namespace

void Windows::SetKeyFilter(std::function<bool(UINT vk, bool down)> filter) {
    // Pairs with the copy in PostKey: a key already being handled finishes with the filter it
    // copied.
    std::lock_guard guard(state_->processMutex);
    state_->keyFilter = std::move(filter);
}

bool Windows::InjectKey(UINT vk, bool down, WORD repeat) { return PostKey(*state_, vk, down, repeat, 0, true); }

bool Windows::InjectKey(UINT vk, bool down, WORD repeat, WORD flags) {
    // The caller's flags go out unchanged; nothing is added for repeats or releases.
    return PostKey(*state_, vk, down, repeat, flags, false);
}

bool Windows::InjectStylus(StylusAction action, LONG x, LONG y) {
    WPARAM flags = MK_LBUTTON;
    if (action == StylusAction::Up) flags = 0;
    if (action == StylusAction::Move) {
        Lock lock = state_->kernel.Lock();
        // A move carries the button only while an earlier Down is still on record. The lock ends
        // with this block because the overload called below takes it again.
        flags = state_->keyDown[VK_LBUTTON] ? MK_LBUTTON : 0;
    }
    return InjectStylus(action, x, y, flags);
}

bool Windows::InjectStylus(StylusAction action, LONG x, LONG y, WPARAM keyFlags) {
    WindowState& state = *state_;
    HWND activate = nullptr;
    {
        Lock lock = state.kernel.Lock();
        state.stylus = POINT{x, y};
        // The stylus shares the key table, so GetKeyState(VK_LBUTTON) follows it. Position and
        // button are recorded even when no window takes the event.
        if (action != StylusAction::Move) state.keyDown[VK_LBUTTON] = action == StylusAction::Down ? 1 : 0;
        const bool captured = state.FindLive(state.capture) != nullptr;
        // A live capture wins over the position, so a drag that leaves the window still reaches
        // it. Disabled windows are included in the search so that one under the stylus stops the
        // event at the next check.
        const HWND target = captured ? state.capture : state.HitTest(POINT{x, y}, true);
        if (!target || !state.EnabledLocked(target)) return false;
        if (action == StylusAction::Down && !captured) {
            const HWND top = state.TopLevelOf(target);
            Window* window = state.Find(top);
            // The no-activate style is read from the top-level window, not from the child that was
            // hit.
            if (top != state.foreground && !(window->exStyle & WS_EX_NOACTIVATE)) activate = top;
        }
        const POINT origin = state.OriginOf(target);
        const UINT message = action == StylusAction::Down ? WM_LBUTTONDOWN
                             : action == StylusAction::Up ? WM_LBUTTONUP
                                                          : WM_MOUSEMOVE;
        // Client coordinates, cut to 16 bits each. With capture they can be negative: x 5 against
        // an origin of 10 gives -5, stored as 0xFFFB, so readers must take the words as signed.
        const LPARAM lParam = MAKELPARAM(static_cast<WORD>(x - origin.x), static_cast<WORD>(y - origin.y));
        Window* window = state.Find(target);
        state.QueueOf(window->thread)
            .posted.push_back(MSG{target, message, keyFlags, lParam, state.kernel.clock().GetTickCount(), state.stylus});
        state.Wake(lock, window->thread);
    }
    // Left until the lock is released, as Activate takes it. The button message is already queued
    // by then.
    if (activate) detail::Activate(activate, WA_CLICKACTIVE, true);
    return true;
}

bool Windows::SendCancelMode() {
    HWND target = nullptr;
    {
        Lock lock = state_->kernel.Lock();
        // Capture is dropped even when there is no live foreground window to tell and the result
        // is false.
        state_->capture = nullptr;
        if (state_->FindLive(state_->foreground)) target = state_->foreground;
    }
    if (!target) return false;
    detail::Deliver(target, WM_CANCELMODE, 0, 0, false);
    return true;
}

void Windows::BroadcastSettingChange(WPARAM what, LPARAM detail) { Broadcast(WM_SETTINGCHANGE, what, detail); }

void Windows::BroadcastDeviceChange(WPARAM event, DWORD deviceType, std::u16string_view name) {
    // The size counts the fixed part, the name and its terminator. A four-character name needs 12
    // + 10 = 22 bytes, rounded up below to six DWORDs; dbcp_size still says 22.
    const std::size_t bytes = offsetof(DEV_BROADCAST_PORT, dbcp_name) + (name.size() + 1) * sizeof(WCHAR);
    Broadcast(WM_DEVICECHANGE, event, 0, [&](LPARAM* lParam) {
        // Whole DWORDs keep the record aligned.
        auto storage = std::make_shared<std::vector<DWORD>>((bytes + sizeof(DWORD) - 1) / sizeof(DWORD), 0);
        auto* record = reinterpret_cast<DEV_BROADCAST_PORT*>(storage->data());
        record->dbcp_size = static_cast<DWORD>(bytes);
        record->dbcp_devicetype = deviceType;
        record->dbcp_reserved = 0;
        // Copies no terminator, as a string_view need not have one; the zero-filled storage
        // supplies it.
        std::memcpy(record->dbcp_name, name.data(), name.size() * sizeof(WCHAR));
        *lParam = reinterpret_cast<LPARAM>(record);
        // Shares ownership of the storage, so the record lParam points to lives as long as the
        // payload is held.
        return std::shared_ptr<void>(storage);
    });
}

void Windows::BroadcastHibernate() { Broadcast(WM_HIBERNATE, 0, 0); }

bool Windows::SendHelp() {
    HWND target = nullptr;
    {
        Lock lock = state_->kernel.Lock();
        if (state_->FindLive(state_->foreground)) target = state_->foreground;
    }
    if (!target) return false;
    detail::Deliver(target, WM_HELP, 0, 0, false);
    // Means that a live foreground window was there, not that it acted on the help request.
    return true;
}

bool Windows::PostHotKey(int id, UINT modifiers, UINT vk) {
    HWND target = nullptr;
    {
        Lock lock = state_->kernel.Lock();
        if (state_->FindLive(state_->foreground)) target = state_->foreground;
    }
    // Modifiers go in the low word and the key in the high one: modifiers 2 with key 0x41 give
    // 0x00410002.
    return target && PostMessage(target, WM_HOTKEY, static_cast<WPARAM>(id),
                                 MAKELPARAM(static_cast<WORD>(modifiers), static_cast<WORD>(vk)));
}

std::vector<UINT> Windows::Beeps() const {
    Lock lock = state_->kernel.Lock();
    return state_->beeps;
}

void Windows::ClearBeeps() {
    Lock lock = state_->kernel.Lock();
    state_->beeps.clear();
}

std::vector<KeyEventRecord> Windows::KeyEvents() const {
    Lock lock = state_->kernel.Lock();
    return state_->keyEvents;
}

HCURSOR Windows::Cursor() const {
    Lock lock = state_->kernel.Lock();
    return state_->cursor;
}

// A null cursor is ruled out first, so it cannot match a null result from LoadCursor.
bool Windows::IsWaitCursor() const { return Cursor() != nullptr && Cursor() == LoadCursor(nullptr, IDC_WAIT); }

BOOL MessageBeep(UINT type) {
    WindowState& state = State();
    Lock lock = state.kernel.Lock();
    state.beeps.push_back(type);
    return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) {
    WindowState& state = State();
    Lock lock = state.kernel.Lock();
    const HCURSOR previous = state.cursor;
    state.cursor = cursor;
    return previous;
}

HCURSOR GetCursor() {
    WindowState& state = State();
    Lock lock = state.kernel.Lock();
    return state.cursor;
}

void keybd_event(BYTE vk, BYTE scan, DWORD flags, ULONG_PTR extraInfo) {
    WindowState& state = State();
    const bool down = !(flags & KEYEVENTF_KEYUP);
    {
        Lock lock = state.kernel.Lock();
        // Logged before PostKey runs, so events the filter takes are on record too. The block
        // frees the lock that PostKey needs.
        state.keyEvents.push_back(KeyEventRecord{vk, scan, flags, extraInfo});
    }
    // The scan code fills the low byte and the extended flag is bit 8: scan 0x1C becomes 0x11C,
    // and PostKey makes it 0xC11C on release.
    const WORD high = static_cast<WORD>(scan | ((flags & KEYEVENTF_EXTENDEDKEY) ? 0x100 : 0));
    PostKey(state, vk, down, 1, high, true);
}

SHORT GetKeyState(int vk) {
    WindowState& state = State();
    Lock lock = state.kernel.Lock();
    // A held key sets only the top bit, which makes the result negative; the low bit stays 0.
    return state.keyDown[static_cast<std::size_t>(vk) & 0xFF] ? static_cast<SHORT>(-0x8000) : 0;
}

SHORT GetAsyncKeyState(int vk) { return GetKeyState(vk); }

}  // namespace ce
