// The window service's shared state, for the window sources only. Everything here is guarded
// by the kernel lock unless it says otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/clock.h"
#include "platform/kernel.h"
#include "platform/kernel/clock_service.h"
#include "platform/kernel/kernel_service.h"
#include "platform/window.h"
#include "platform/window/windows.h"

namespace ce::detail {

using Lock = std::unique_lock<std::mutex>;

struct WindowClass {
    std::u16string name;
    ATOM atom = 0;
    WNDCLASS info{};
    std::u16string menuName;
    DWORD process = 0;
    bool system = false;
    int windows = 0;
};

struct Window {
    HWND handle = nullptr;
    std::shared_ptr<WindowClass> windowClass;
    WNDPROC proc = nullptr;
    std::u16string title;
    DWORD style = 0;  // WS_VISIBLE here is the window's own flag
    DWORD exStyle = 0;
    RECT rect{};  // in the parent's client coordinates (the screen's for a top-level window)
    HWND parent = nullptr;
    HWND owner = nullptr;
    std::vector<HWND> children;  // z-order, top first
    DWORD thread = 0;
    DWORD process = 0;
    HINSTANCE instance = nullptr;
    LONG_PTR userData = 0;
    LONG_PTR id = 0;
    std::vector<BYTE> extra;
    RECT update{};  // damaged area, client coordinates; empty when none
    bool erase = false;
    bool destroying = false;
};

// A message sent to a window of another thread.
struct SentMessage {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    // What lParam points into when the sender's memory must not be reached (copied data).
    std::shared_ptr<void> payload;
    bool wantsReply = true;
    bool done = false;
    LRESULT result = 0;
};

struct Timer {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    UINT elapse = 0;
    TIMERPROC proc = nullptr;
    TimePoint due = 0;
    DWORD thread = 0;
};

struct Queue {
    DWORD thread = 0;
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    bool quit = false;
    int quitCode = 0;
    // Moves on with every change a waiting reader must look at.
    std::uint64_t wake = 0;
};

// What a reader takes.
struct Filter {
    HWND window = nullptr;  // null: any; else that window and its children
    UINT minimum = 0;
    UINT maximum = 0;

    bool Admits(UINT message) const {
        return (minimum == 0 && maximum == 0) || (message >= minimum && message <= maximum);
    }
};

class WindowState {
public:
    explicit WindowState(Kernel& kernel);

    Kernel& kernel;

    // --- lookups; lock held ---
    Window* Find(HWND handle);
    Window* FindLive(HWND handle);  // not being destroyed
    // The queue of a thread, made on first use.
    Queue& QueueOf(DWORD thread);
    std::shared_ptr<Queue> QueueShared(DWORD thread);
    Queue* ExistingQueue(DWORD thread);
    // Wakes a thread's reader: call after changing what it may take.
    void Wake(Lock& lock, DWORD thread);
    HWND TopLevelOf(HWND handle);
    bool IsDescendant(HWND ancestor, HWND handle);
    bool VisibleLocked(HWND handle);
    bool EnabledLocked(HWND handle);
    POINT OriginOf(HWND handle);  // client (0, 0) on the screen
    RECT ScreenRectOf(HWND handle);
    std::vector<HWND>& SiblingsOf(Window& window);
    // Top of its group (topmost windows above the rest), owned windows above it.
    void Raise(HWND handle);
    void Lower(HWND handle);
    // The deepest visible window at a screen point; disabled windows stop the search (they are
    // skipped, or end it at their parent) unless `withDisabled`.
    HWND HitTest(POINT point, bool withDisabled);
    // Where keys go now: the focus window inside the foreground window, else the foreground one.
    HWND KeyTarget();
    // Top-level windows then their children, z-order, depth first.
    std::vector<HWND> AllInZOrder();
    // Every window of a subtree, the root first.
    std::vector<HWND> Subtree(HWND root);
    // The window that takes the foreground when `leaving` goes: its owner, else the first
    // visible, enabled top-level window in z-order; null when none.
    HWND NextForeground(HWND leaving);
    SIZE ScreenSizeLocked() const;
    RECT WorkAreaLocked() const;
    // Adds to a window's damaged area (client coordinates, clipped to the client area).
    void Damage(Window& window, const RECT* rect, bool erase);

    // --- classes ---
    std::shared_ptr<WindowClass> FindClass(DWORD process, LPCWSTR name);
    std::vector<std::shared_ptr<WindowClass>> classes;
    ATOM nextAtom = 0xC000;

    // --- windows ---
    std::unordered_map<std::uintptr_t, std::unique_ptr<Window>> windows;
    std::vector<HWND> topLevel;  // z-order, top first
    std::uintptr_t nextHandle = 0x00C00010;
    HWND foreground = nullptr;
    HWND focus = nullptr;
    HWND capture = nullptr;

    // --- queues and timers ---
    std::unordered_map<DWORD, std::shared_ptr<Queue>> queues;
    std::vector<Timer> timers;
    UINT_PTR nextThreadTimer = 0x7FFF0000;

    // --- painting ---
    std::shared_ptr<WindowDCProvider> dcProvider;
    // DCs given out and not yet released, with the provider that made each.
    std::unordered_map<HDC, std::shared_ptr<WindowDCProvider>> givenDCs;

    // --- screen and system values ---
    DWORD orientation = DMDO_0;
    LONG taskbarHeight = 52;
    std::u16string oemInfo = u"Orlix Phone";
    std::u16string platformType = u"PocketPC";

    // --- input and records ---
    std::array<BYTE, 256> keyDown{};
    POINT stylus{};
    HCURSOR cursor = nullptr;
    std::vector<UINT> beeps;
    std::vector<KeyEventRecord> keyEvents;

    // Read outside the kernel lock.
    mutable std::mutex processMutex;
    std::function<DWORD(DWORD)> processOf;
    std::function<bool(UINT, bool)> keyFilter;  // under processMutex too
};

// The booted phone's window state.
WindowState& State();
// The calling thread's id.
DWORD Me();

// --- shared between the window sources; none is called with the lock held ---

// The live top-level windows now, front first.
std::vector<HWND> TopLevelSnapshot();
// Calls the window's procedure on the calling thread; 0 when the window is gone.
LRESULT CallProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);
// Delivers a message on the window's thread: directly when that is the caller, else as a sent
// message (waiting for the reply when wantsReply). payload keeps lParam's target alive.
LRESULT Deliver(HWND handle, UINT message, WPARAM wParam, LPARAM lParam, bool wantsReply,
                std::shared_ptr<void> payload = nullptr);
// Makes `window` the foreground window (null for none) and sends the WM_ACTIVATE pair.
void Activate(HWND window, WORD state, bool raise);
// Shows or hides under the lock. True when the foreground must change (to *activateOut, which
// may be null): a top-level window shown with activation, or the foreground window hidden.
bool ShowLocked(Lock& lock, Window& window, bool show, bool activate, HWND* activateOut);
// Completes sends that wait on a window or thread that is gone, under the lock.
void AbandonSends(Lock& lock, Queue& queue, HWND onlyWindow);
// Removes a subtree's records (no messages), under the lock.
void RemoveWindows(Lock& lock, const std::vector<HWND>& handles);
// One message for a reader: handles sent messages, then takes a posted one, WM_QUIT, WM_PAINT
// or WM_TIMER. Waits when `wait` (until one comes or `stop` says so). Returns false without one.
bool Pump(MSG* msg, const Filter& filter, bool remove, bool wait, const std::function<bool()>* stop = nullptr);
// Whether a filter window may be read by the calling thread.
bool FilterWindowValid(HWND window);
// Runs a message sent by another thread and hands the result back.
void HandleSent(const std::shared_ptr<SentMessage>& sent);
// Makes a window of a known class: CreateWindowEx's work after the class lookup.
HWND CreateWindowOf(const std::shared_ptr<WindowClass>& windowClass, DWORD exStyle, LPCWSTR windowName,
                    DWORD style, int x, int y, int width, int height, HWND parent, HMENU menu,
                    HINSTANCE instance, LPVOID param, DWORD process);
// The system's own class of message boxes.
LRESULT BoxWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
inline constexpr const char16_t* kBoxClass = u"Dialog";
// Window DCs that draw nowhere: the stand-in until the drawing side sets its provider.
std::shared_ptr<WindowDCProvider> MakeMemoryDCProvider();
// Rectangle helpers that need no phone.
bool Empty(const RECT& rect);
RECT Intersect(const RECT& a, const RECT& b);
RECT Union(const RECT& a, const RECT& b);
RECT Offset(const RECT& rect, LONG dx, LONG dy);

}  // namespace ce::detail
