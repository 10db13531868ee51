// The window service of one phone (Device::windows()): the screen's metrics and orientation,
// the DC provider the drawing side plugs in, keys and stylus injected as the hardware gives
// them, system broadcasts, and the records tests read.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/kernel_service.h"
#include "platform/window.h"

namespace ce {

namespace detail {
class WindowState;
}

// The drawing side's share of window DCs. Until one is set, window DCs are memory DCs that
// draw nowhere and erasing does nothing.
class WindowDCProvider {
public:
    virtual ~WindowDCProvider() = default;
    // A DC whose (0, 0) is `origin` on the screen and that draws only inside `clip` (screen
    // coordinates, inside the screen; may be empty). Null, with the last error set, when none
    // can be made. `window` is null for the screen's DC.
    virtual HDC Acquire(HWND window, POINT origin, const RECT& clip) = 0;
    // Ends a DC that Acquire gave.
    virtual bool Release(HDC dc) = 0;
    // Fills rect (the DC's coordinates) with the brush: a window's default erase. False when
    // nothing was drawn.
    virtual bool Fill(HDC dc, const RECT& rect, HBRUSH brush) = 0;
};

enum class StylusAction { Down, Move, Up };

struct KeyEventRecord {
    BYTE vk = 0;
    BYTE scan = 0;
    DWORD flags = 0;
    ULONG_PTR extraInfo = 0;
};

// The window service of one phone. State is kept under the kernel lock, so that message waits
// are platform waits; window procedures are never called with it held.
class Windows {
public:
    explicit Windows(Kernel& kernel);
    ~Windows();
    Windows(const Windows&) = delete;
    Windows& operator=(const Windows&) = delete;

    // --- the screen ---
    // DMDO_0 (as booted) or DMDO_180: 480 x 800; DMDO_90 or DMDO_270: 800 x 480. A change is
    // announced to every top-level window with WM_SETTINGCHANGE (SETTINGCHANGE_RESET). False
    // for another value.
    bool SetDisplayOrientation(DWORD orientation);
    DWORD DisplayOrientation() const;
    SIZE ScreenSize() const;
    // The taskbar across the top of the screen (52 pixels unless set); the work area is the rest.
    void SetTaskbarHeight(LONG height);
    RECT WorkArea() const;
    void SetOemInfo(std::u16string text);
    void SetPlatformType(std::u16string text);

    // --- DCs: null restores the memory-DC stand-in ---
    void SetDCProvider(std::shared_ptr<WindowDCProvider> provider);
    std::shared_ptr<WindowDCProvider> DCProvider() const;

    // --- processes ---
    // Which process a thread belongs to (0 for every thread unless set); asked when a window or
    // class is made, never with the kernel lock held.
    void SetProcessOfThread(std::function<DWORD(DWORD threadId)> processOf);
    DWORD ProcessOfThread(DWORD threadId) const;
    // For a thread that has ended: its windows, timers and queue go without messages, and
    // threads waiting on messages sent to it get 0.
    void ThreadEnded(DWORD threadId);

    // --- input, as the hardware gives it; false when no window takes it ---
    // The shell's look at every key before a window gets it (keybd_event's too): true when the
    // shell took the key, which then goes to no window. Called on the injecting thread, without
    // the kernel lock; null for none.
    void SetKeyFilter(std::function<bool(UINT vk, bool down)> filter);
    // To the focus or foreground window (see SetFocus). lParam carries the repeat count, and in
    // its high half `flags`, or when not given: previous state (0x4000) for a release or a
    // repeat, transition (0x8000) for a release.
    bool InjectKey(UINT vk, bool down, WORD repeat = 1);
    bool InjectKey(UINT vk, bool down, WORD repeat, WORD flags);
    // At a screen point, to the capture window or else the window there (a tap on a top-level
    // window that is not in front activates it, WA_CLICKACTIVE). lParam is the point in the
    // target's client coordinates; wParam the key flags (MK_LBUTTON unless given, 0 for Up).
    // Disabled windows take nothing.
    bool InjectStylus(StylusAction action, LONG x, LONG y);
    bool InjectStylus(StylusAction action, LONG x, LONG y, WPARAM keyFlags);

    // --- system messages, sent without waiting (each window takes it on its own thread) ---
    // WM_CANCELMODE to the foreground window, which also loses the capture.
    bool SendCancelMode();
    // Makes a top-level window the foreground window where it stands in the z-order (the
    // shell's desktop at the bottom, when nothing else is in front).
    void ActivateInPlace(HWND window);
    void BroadcastSettingChange(WPARAM what, LPARAM detail = 0);
    // WM_DEVICECHANGE with a DEV_BROADCAST_PORT record naming the device; each window gets a
    // copy that lives while it handles the message.
    void BroadcastDeviceChange(WPARAM event, DWORD deviceType, std::u16string_view name);
    void BroadcastHibernate();
    // WM_HELP to the foreground window.
    bool SendHelp();
    // WM_HOTKEY (wParam id, lParam modifiers and key) posted to the foreground window.
    bool PostHotKey(int id, UINT modifiers, UINT vk);

    // --- records ---
    std::vector<UINT> Beeps() const;
    void ClearBeeps();
    std::vector<KeyEventRecord> KeyEvents() const;
    HCURSOR Cursor() const;
    bool IsWaitCursor() const;

    // --- internal ---
    detail::WindowState& state() { return *state_; }

private:
    std::unique_ptr<detail::WindowState> state_;
};

}  // namespace ce
