// Window classes, windows, their z-order and properties, and the Windows service itself.
#include "platform/window.h"

#include <algorithm>
#include <cstring>

#include "platform/device/device.h"
#include "platform/kernel.h"
#include "platform/kernel/kernel_service.h"
#include "platform/text.h"
#include "platform/window/window_core.h"
#include "platform/window/windows.h"

namespace ce {

namespace detail {

namespace {

// Win32 passes an integer in place of a name by giving a pointer value below 0x10000. Null also
// counts as an atom here, with value 0, so callers that must refuse null test for it first.
bool IsAtom(LPCWSTR name) { return reinterpret_cast<std::uintptr_t>(name) < 0x10000; }

ATOM AtomOf(LPCWSTR name) { return static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(name)); }

// An atom is compared by number and never dereferenced, because it is not a readable address. A
// real string is compared with the class name without regard to case.
bool ClassMatches(const WindowClass& windowClass, LPCWSTR name) {
    return IsAtom(name) ? windowClass.atom == AtomOf(name) : EqualNoCase(windowClass.name, name);
}

}  // namespace

// An inverted rectangle counts as empty, just like one of zero width or height.
bool Empty(const RECT& rect) { return rect.right <= rect.left || rect.bottom <= rect.top; }

// Rectangles that don't overlap come back as all zeros, not inverted. {0,0,10,10} and {20,0,30,10}
// first give {20,0,10,10}, whose right lies left of its left, so the result is {0,0,0,0}.
RECT Intersect(const RECT& a, const RECT& b) {
    RECT out{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
             std::min(a.bottom, b.bottom)};
    return Empty(out) ? RECT{} : out;
}

// The bounding box of both. Empty inputs are left out, since a zero rectangle would otherwise
// stretch the result to the origin: {0,0,0,0} with {50,50,60,60} stays {50,50,60,60} and does not
// become {0,0,60,60}.
RECT Union(const RECT& a, const RECT& b) {
    if (Empty(a)) return Empty(b) ? RECT{} : b;
    if (Empty(b)) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

RECT Offset(const RECT& rect, LONG dx, LONG dy) {
    return {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}

// The box class is registered before anything else and marked as a system class, so FindClass
// offers it to every process and UnregisterClass does not find it.
WindowState::WindowState(Kernel& kernel) : kernel(kernel), dcProvider(MakeMemoryDCProvider()) {
    auto box = std::make_shared<WindowClass>();
    box->name = kBoxClass;
    box->atom = nextAtom++;
    box->info.lpfnWndProc = BoxWindowProc;
    // The box keeps its type in its extra bytes.
    box->info.cbWndExtra = sizeof(LONG_PTR);
    // Points into the class's own string. The class lives on the heap behind a shared_ptr, so
    // moving that pointer into the list leaves this address valid.
    box->info.lpszClassName = box->name.c_str();
    box->system = true;
    classes.push_back(std::move(box));
}

// The state of the current device. No lock is taken here; callers take the kernel lock before they
// read or change windows, queues or classes.
WindowState& State() { return Device::Current().windows().state(); }

DWORD Me() { return GetCurrentThreadId(); }

// Also finds windows that are being destroyed. The pointer belongs to the map and dies when
// RemoveWindows erases the entry, so use it only under the kernel lock and look the handle up
// again after releasing it.
Window* WindowState::Find(HWND handle) {
    auto it = windows.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == windows.end() ? nullptr : it->second.get();
}

// For operations that must not touch a window once DestroyWindow or ThreadEnded has marked it.
Window* WindowState::FindLive(HWND handle) {
    Window* window = Find(handle);
    return window && !window->destroying ? window : nullptr;
}

// Creates the queue on first use. Because it is shared, a holder can keep using it after
// ThreadEnded has dropped it from the map.
std::shared_ptr<Queue> WindowState::QueueShared(DWORD thread) {
    auto& queue = queues[thread];
    if (!queue) {
        queue = std::make_shared<Queue>();
        queue->thread = thread;
    }
    return queue;
}

Queue& WindowState::QueueOf(DWORD thread) { return *QueueShared(thread); }

// Looks up without creating, so that waking or cleaning up after a thread that has no queue does
// not bring one into being.
Queue* WindowState::ExistingQueue(DWORD thread) {
    auto it = queues.find(thread);
    return it == queues.end() ? nullptr : it->second.get();
}

// The counter records a wake for this thread's queue, and the notification follows even when the
// thread has no queue. Call it with the lock held and after the state change it announces.
void WindowState::Wake(Lock& lock, DWORD thread) {
    if (Queue* queue = ExistingQueue(thread)) ++queue->wake;
    kernel.Notify(lock);
}

// Climbs parent links, not owner links, so an owned dialog is its own top-level window. Null when
// the handle or a parent on the way is unknown.
HWND WindowState::TopLevelOf(HWND handle) {
    Window* window = Find(handle);
    while (window && window->parent) {
        handle = window->parent;
        window = Find(handle);
    }
    return window ? handle : nullptr;
}

// Counts any depth of parents but not the window itself, so callers that mean "this window or
// something inside it" compare the handles as well. Ownership does not count.
bool WindowState::IsDescendant(HWND ancestor, HWND handle) {
    Window* window = Find(handle);
    while (window && window->parent) {
        if (window->parent == ancestor) return true;
        window = Find(window->parent);
    }
    return false;
}

// A window is visible only if it and every parent have WS_VISIBLE. An unknown handle, or a chain
// that breaks before a top-level window, counts as not visible.
bool WindowState::VisibleLocked(HWND handle) {
    for (Window* window = Find(handle); window; window = Find(window->parent)) {
        if (!(window->style & WS_VISIBLE)) return false;
        if (!window->parent) return true;
    }
    return false;
}

// Takes the whole parent chain into account, unlike IsWindowEnabled, which reads only the window's
// own bit.
bool WindowState::EnabledLocked(HWND handle) {
    for (Window* window = Find(handle); window; window = Find(window->parent)) {
        if (window->style & WS_DISABLED) return false;
        if (!window->parent) return true;
    }
    return false;
}

// Child rectangles are relative to their parent, so the screen origin is the sum up the chain: a
// child at (5,6) in a top-level window at (10,20) starts at (15,26). An unknown handle gives
// (0,0).
POINT WindowState::OriginOf(HWND handle) {
    POINT origin{0, 0};
    for (Window* window = Find(handle); window; window = Find(window->parent)) {
        origin.x += window->rect.left;
        origin.y += window->rect.top;
        if (!window->parent) break;
    }
    return origin;
}

RECT WindowState::ScreenRectOf(HWND handle) {
    Window* window = Find(handle);
    if (!window) return {};
    const POINT origin = OriginOf(handle);
    return {origin.x, origin.y, origin.x + (window->rect.right - window->rect.left),
            origin.y + (window->rect.bottom - window->rect.top)};
}

// The list that holds this window's z-order, front to back. If the parent has already been
// removed, the top-level list is returned, where erasing the child's handle finds nothing. The
// reference is good only while the parent exists.
std::vector<HWND>& WindowState::SiblingsOf(Window& window) {
    if (window.parent) {
        if (Window* parent = Find(window.parent)) return parent->children;
    }
    return topLevel;
}

namespace {

// Follows the owner chain all the way, so a dialog owned by a dialog of `owner` counts too. The
// window itself does not.
bool OwnedBy(WindowState& state, HWND handle, HWND owner) {
    for (Window* window = state.Find(handle); window && window->owner; window = state.Find(window->owner)) {
        if (window->owner == owner) return true;
    }
    return false;
}

bool Topmost(WindowState& state, HWND handle) {
    Window* window = state.Find(handle);
    return window && (window->exStyle & WS_EX_TOPMOST);
}

}  // namespace

// Brings a window to the front of its group. With top-level windows [T, A, D, B], where T is
// topmost and B owns D, raising B lifts out D and B, leaves [T, A], and puts them back after T:
// [T, D, B, A].
void WindowState::Raise(HWND handle) {
    Window* window = Find(handle);
    if (!window) return;
    std::vector<HWND>& list = SiblingsOf(*window);
    // Children have no topmost group and no owned windows to carry along; they just go first among
    // their siblings.
    if (window->parent) {
        std::erase(list, handle);
        list.insert(list.begin(), handle);
        return;
    }
    const bool topmost = (window->exStyle & WS_EX_TOPMOST) != 0;
    // Owned windows ride along above their owner, in their own order; a topmost one stays in
    // its group.
    std::vector<HWND> block;
    for (HWND other : list) {
        if (other != handle && OwnedBy(*this, other, handle) && (topmost || !Topmost(*this, other))) {
            block.push_back(other);
        }
    }
    // The window comes last in the block, which keeps what it owns in front of it.
    block.push_back(handle);
    std::erase_if(list, [&](HWND h) { return std::find(block.begin(), block.end(), h) != block.end(); });
    // A topmost window goes to the very front. Any other goes behind the leading run of topmost
    // windows, so it cannot cover them.
    std::size_t at = 0;
    if (!topmost) {
        while (at < list.size() && Topmost(*this, list[at])) ++at;
    }
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), block.begin(), block.end());
}

// The lists run front to back, so the end is the bottom.
void WindowState::Lower(HWND handle) {
    Window* window = Find(handle);
    if (!window) return;
    std::vector<HWND>& list = SiblingsOf(*window);
    std::erase(list, handle);
    list.push_back(handle);
}

// Breadth first, with the root first and parents ahead of their children. DestroyWindow depends on
// this order for WM_DESTROY and removal. The loop uses an index because `out` grows while it is
// walked, which would invalidate iterators.
std::vector<HWND> WindowState::Subtree(HWND root) {
    std::vector<HWND> out{root};
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (Window* window = Find(out[i])) out.insert(out.end(), window->children.begin(), window->children.end());
    }
    return out;
}

// Depth first: each window is followed by its children, front to back, before the next sibling.
// Windows being destroyed are included.
std::vector<HWND> WindowState::AllInZOrder() {
    std::vector<HWND> out;
    std::function<void(const std::vector<HWND>&)> walk = [&](const std::vector<HWND>& list) {
        for (HWND handle : list) {
            out.push_back(handle);
            if (Window* window = Find(handle)) walk(window->children);
        }
    };
    walk(topLevel);
    return out;
}

// Picks the frontmost top-level window under the point, then goes down through the frontmost child
// under it until none is left. Null when no top-level window qualifies.
HWND WindowState::HitTest(POINT point, bool withDisabled) {
    const auto inside = [&](HWND handle) {
        const RECT rect = ScreenRectOf(handle);
        // Right and bottom edges are outside, so neighbours that share an edge don't both claim
        // it: a window from 0 to 100 holds x = 99 but not 100.
        return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
    };
    // Testing the window's own WS_VISIBLE is enough here, because the descent only enters children
    // of windows that have already passed.
    const auto candidate = [&](HWND handle) {
        Window* window = FindLive(handle);
        return window && (window->style & WS_VISIBLE) && inside(handle);
    };
    HWND found = nullptr;
    for (HWND handle : topLevel) {
        if (!candidate(handle)) continue;
        // A disabled top-level window is passed over and the search goes on behind it. A disabled
        // child is treated differently below: it ends the descent.
        if (!withDisabled && (Find(handle)->style & WS_DISABLED)) continue;
        found = handle;
        break;
    }
    while (found) {
        HWND deeper = nullptr;
        for (HWND child : Find(found)->children) {
            if (candidate(child)) {
                deeper = child;
                break;
            }
        }
        // When disabled windows don't count, a point over a disabled child belongs to its parent,
        // not to a sibling behind the child.
        if (!deeper || (!withDisabled && (Find(deeper)->style & WS_DISABLED))) break;
        found = deeper;
    }
    return found;
}

// Keys go to the focus window only while it is the foreground window or lies inside it; a focus
// left elsewhere is ignored in favour of the foreground window. Null without a live foreground
// window.
HWND WindowState::KeyTarget() {
    if (!FindLive(foreground)) return nullptr;
    if (focus && FindLive(focus) && (focus == foreground || IsDescendant(foreground, focus))) return focus;
    return foreground;
}

// Chooses who gets the foreground when `leaving` gives it up: its owner if that can take it, else
// the frontmost top-level window that can. Nothing is changed here; callers pass the result to
// Activate after releasing the lock.
HWND WindowState::NextForeground(HWND leaving) {
    // A candidate must be live, top-level, visible, enabled and willing to be activated. An owner
    // disabled behind a modal window must therefore be enabled again before that window goes, or
    // it is passed over.
    const auto takes = [&](HWND handle) {
        Window* window = FindLive(handle);
        return window && !window->parent && VisibleLocked(handle) && EnabledLocked(handle) &&
               !(window->exStyle & WS_EX_NOACTIVATE);
    };
    if (Window* window = Find(leaving); window && window->owner && takes(window->owner)) return window->owner;
    for (HWND handle : topLevel) {
        // Windows owned by the leaving one are left out, since DestroyWindow takes those on the
        // same thread down with it.
        if (handle != leaving && !OwnedBy(*this, handle, leaving) && takes(handle)) return handle;
    }
    return nullptr;
}

// A quarter turn either way swaps the sides: 480 by 800 upright, 800 by 480 on its side.
SIZE WindowState::ScreenSizeLocked() const {
    const bool turned = orientation == DMDO_90 || orientation == DMDO_270;
    return turned ? SIZE{800, 480} : SIZE{480, 800};
}

// The bar takes the top of the screen, so a height of 40 upright leaves {0,40,480,800}. The
// minimum keeps a bar taller than the screen from giving an inverted rectangle.
RECT WindowState::WorkAreaLocked() const {
    const SIZE size = ScreenSizeLocked();
    return {0, std::min(taskbarHeight, size.cy), size.cx, size.cy};
}

// Adds to the area waiting to be painted, in client coordinates; null means the whole client area.
// It does not wake the window's thread, so callers follow it with Wake.
void WindowState::Damage(Window& window, const RECT* rect, bool erase) {
    const RECT client{0, 0, window.rect.right - window.rect.left, window.rect.bottom - window.rect.top};
    const RECT area = rect ? Intersect(*rect, client) : client;
    // An area outside the client, or any area in a window of zero size, leaves the pending update
    // and its erase flag untouched.
    if (Empty(area)) return;
    // One bounding box is kept, not a list: {0,0,10,10} and then {90,90,100,100} make the whole
    // {0,0,100,100} pending.
    window.update = Union(window.update, area);
    // Once an erase has been asked for, later damage without one does not cancel it.
    window.erase = window.erase || erase;
}

// A process's own classes are searched before the system ones, so it can register a class under a
// system name and get its own. The shared_ptr keeps the class usable after the lock is released,
// even if it is unregistered meanwhile.
std::shared_ptr<WindowClass> WindowState::FindClass(DWORD process, LPCWSTR name) {
    // Null must stop here, or it would be taken for atom 0.
    if (!name) return nullptr;
    for (const auto& windowClass : classes) {
        if (!windowClass->system && windowClass->process == process && ClassMatches(*windowClass, name)) {
            return windowClass;
        }
    }
    for (const auto& windowClass : classes) {
        if (windowClass->system && ClassMatches(*windowClass, name)) return windowClass;
    }
    return nullptr;
}

// Finishes messages that will not be handled now, for one window or, with null, for the whole
// queue. Each record is marked done with result 0 before it leaves the queue, so another holder of
// it sees the send as finished.
void AbandonSends(Lock& lock, Queue& queue, HWND onlyWindow) {
    std::erase_if(queue.sent, [&](const std::shared_ptr<SentMessage>& sent) {
        if (onlyWindow && sent->hwnd != onlyWindow) return false;
        sent->done = true;
        sent->result = 0;
        return true;
    });
    State().kernel.Notify(lock);
}

// Erases every trace of these windows from the shared state without sending them any message;
// callers send WM_DESTROY beforehand if it is wanted. The kernel lock must be held throughout.
void RemoveWindows(Lock& lock, const std::vector<HWND>& handles) {
    WindowState& state = State();
    for (HWND handle : handles) {
        Window* window = state.Find(handle);
        if (!window) continue;
        // When a parent comes earlier in the list it is already gone, and its children's own list
        // went with it.
        std::erase(state.SiblingsOf(*window), handle);
        // UnregisterClass refuses a class while this count is above zero.
        if (window->windowClass) --window->windowClass->windows;
        std::erase_if(state.timers, [&](const Timer& timer) { return timer.hwnd == handle; });
        if (Queue* queue = state.ExistingQueue(window->thread)) {
            std::erase_if(queue->posted, [&](const MSG& msg) { return msg.hwnd == handle; });
            AbandonSends(lock, *queue, handle);
        }
        // Owner links are plain handles, so windows that outlive their owner must forget it here.
        for (auto& [value, other] : state.windows) {
            if (other->owner == handle) other->owner = nullptr;
        }
        if (state.foreground == handle) state.foreground = nullptr;
        if (state.focus == handle) state.focus = nullptr;
        if (state.capture == handle) state.capture = nullptr;
        // This frees the Window, so everything that reads it has to come earlier in the loop.
        state.windows.erase(reinterpret_cast<std::uintptr_t>(handle));
    }
    state.kernel.Notify(lock);
}

// Changes visibility under the lock and returns true when the foreground should move. The caller
// then passes `*activateOut`, which may be null when nobody can take over, to Activate once the
// lock is released.
bool ShowLocked(Lock& lock, Window& window, bool show, bool activate, HWND* activateOut) {
    WindowState& state = State();
    const bool topLevel = window.parent == nullptr;
    if (show) {
        // A window that is already visible is not damaged again, but it can still be raised and
        // activated below.
        if (!(window.style & WS_VISIBLE)) {
            window.style |= WS_VISIBLE;
            state.Damage(window, nullptr, true);
            state.Wake(lock, window.thread);
        }
        if (!activate || !topLevel) return false;
        // A disabled or WS_EX_NOACTIVATE window still comes to the front; it just does not take
        // the foreground.
        state.Raise(window.handle);
        if ((window.style & WS_DISABLED) || (window.exStyle & WS_EX_NOACTIVATE)) return false;
        *activateOut = window.handle;
        return true;
    }
    if (!(window.style & WS_VISIBLE)) return false;
    window.style &= ~WS_VISIBLE;
    // A hidden window must not go on receiving captured input, and neither must anything inside
    // it.
    if (state.capture && (state.capture == window.handle || state.IsDescendant(window.handle, state.capture))) {
        state.capture = nullptr;
    }
    // Only hiding the foreground window itself moves the foreground; hiding another window leaves
    // it where it is.
    if (topLevel && state.foreground == window.handle) {
        *activateOut = state.NextForeground(window.handle);
        return true;
    }
    return false;
}

HWND CreateWindowOf(const std::shared_ptr<WindowClass>& windowClass, DWORD exStyle, LPCWSTR windowName,
                    DWORD style, int x, int y, int width, int height, HWND parent, HMENU menu,
                    HINSTANCE instance, LPVOID param, DWORD process) {
    // The window is entered into the state under the lock, and its procedure is then called
    // without it, since handlers may call back into functions that take the lock. A handler may
    // also destroy the window, so its existence is checked again after the calls.
    WindowState& state = State();
    const DWORD me = Me();
    HWND handle = nullptr;
    RECT rect{};
    {
        Lock lock = state.kernel.Lock();
        HWND owner = nullptr;
        // A child needs a live parent. For any other window the `parent` argument names an owner,
        // which is moved up to its top-level window, so a dialog opened from a button belongs to
        // the button's frame.
        if (style & WS_CHILD) {
            if (!parent || !state.FindLive(parent)) return Fail<HWND>(ERROR_TLW_WITH_WSCHILD, nullptr);
        } else if (parent) {
            if (!state.FindLive(parent)) return Fail<HWND>(ERROR_INVALID_WINDOW_HANDLE, nullptr);
            owner = state.TopLevelOf(parent);
            parent = nullptr;
        }
        if (style & WS_CHILD) {
            // CW_USEDEFAULT in x or in width decides for its partner too; y and height are then
            // ignored. A child gets position 0,0 or size 0 by 0.
            if (x == CW_USEDEFAULT) x = y = 0;
            if (width == CW_USEDEFAULT) width = height = 0;
        } else {
            const RECT work = state.WorkAreaLocked();
            if (x == CW_USEDEFAULT) {
                x = work.left;
                y = work.top;
            }
            // A default size reaches from the window's position to the far corner of the work
            // area. With a work area of {0,40,480,800} and a window at (20,60), that is 460 by
            // 740.
            if (width == CW_USEDEFAULT) {
                width = work.right - x;
                height = work.bottom - y;
            }
        }
        // Negative sizes become 0. This also covers a default width for a window placed past the
        // right edge: at x = 500 on a 480 wide area, 480 - 500 = -20 gives width 0.
        rect = {x, y, x + std::max(width, 0), y + std::max(height, 0)};

        auto window = std::make_unique<Window>();
        handle = reinterpret_cast<HWND>(state.nextHandle);
        // The counter only goes up here, so a destroyed window's handle is not given to the next
        // window.
        state.nextHandle += 0x10;
        window->handle = handle;
        window->windowClass = windowClass;
        // Each window has its own copy of the procedure, so replacing it through GWL_WNDPROC
        // changes this window and not the others of the class.
        window->proc = windowClass->info.lpfnWndProc;
        window->title = windowName ? windowName : u"";
        // Shown after WM_CREATE, as the caller asked.
        window->style = style & ~WS_VISIBLE;
        window->exStyle = exStyle;
        window->rect = rect;
        window->parent = (style & WS_CHILD) ? parent : nullptr;
        window->owner = owner;
        window->thread = me;
        window->process = process;
        window->instance = instance;
        // For a child, the menu argument carries its numeric id, as in Win32.
        window->id = (style & WS_CHILD) ? reinterpret_cast<LONG_PTR>(menu) : 0;
        // The extra bytes start at zero. GetLongOf and SetLongOf check offsets against this size.
        window->extra.assign(static_cast<std::size_t>(std::max(windowClass->info.cbWndExtra, 0)), 0);
        // Counted before the lock is released, so the class cannot be unregistered while WM_CREATE
        // runs.
        ++windowClass->windows;
        // Read out now, because `window` is empty once it has been moved into the map.
        const HWND childOf = window->parent;
        state.windows.emplace(reinterpret_cast<std::uintptr_t>(handle), std::move(window));
        if (childOf) {
            // Children go to the bottom, so that a walk meets them in the order they were made.
            state.Find(childOf)->children.push_back(handle);
        } else {
            state.topLevel.push_back(handle);
            state.Raise(handle);
        }
        // Makes the creating thread's queue now, so that ExistingQueue finds one for this window's
        // thread.
        state.QueueOf(me);
    }

    // The Win32 layout puts height before width and y before x. The style is the one the caller
    // asked for, WS_VISIBLE included, although the window does not have that bit yet.
    CREATESTRUCT create{param,
                        instance,
                        menu,
                        (style & WS_CHILD) ? parent : nullptr,
                        static_cast<int>(rect.bottom - rect.top),
                        static_cast<int>(rect.right - rect.left),
                        static_cast<int>(rect.top),
                        static_cast<int>(rect.left),
                        static_cast<LONG>(style),
                        windowName,
                        windowClass->name.c_str(),
                        exStyle};
    // A procedure refuses creation by returning -1 from WM_CREATE. By then the window is fully
    // entered, so it goes through the normal DestroyWindow path and gets its WM_DESTROY.
    if (CallProc(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(handle);
        return Fail<HWND>(ERROR_CANCELLED, nullptr);
    }
    // The WM_CREATE handler may have destroyed the window without returning -1.
    if (!IsWindow(handle)) return Fail<HWND>(ERROR_CANCELLED, nullptr);
    // Width goes in the low word and height in the high word: 240 by 320 is sent as 0x014000F0.
    CallProc(handle, WM_SIZE, SIZE_RESTORED,
             MAKELPARAM(static_cast<WORD>(rect.right - rect.left), static_cast<WORD>(rect.bottom - rect.top)));
    if ((style & WS_VISIBLE) && IsWindow(handle)) ShowWindow(handle, SW_SHOW);
    // The WM_SIZE handler may have destroyed the window as well, and a dead handle must not be
    // returned.
    if (!IsWindow(handle)) return Fail<HWND>(ERROR_CANCELLED, nullptr);
    // Handlers may have left an error behind from their own calls; success is reported without it.
    SetLastError(ERROR_SUCCESS);
    return handle;
}

}  // namespace detail

using detail::Fail;
using detail::Lock;
using detail::Me;
using detail::State;
using detail::Window;
using detail::WindowClass;
using detail::WindowState;

// --- classes ---------------------------------------------------------------------------------

ATOM RegisterClass(const WNDCLASS* wc) {
    // Atoms and empty strings are refused as names, since the name is copied as text below.
    // Negative extra sizes are refused too.
    if (!wc || !wc->lpfnWndProc || !wc->lpszClassName || detail::IsAtom(wc->lpszClassName) ||
        !wc->lpszClassName[0] || wc->cbWndExtra < 0 || wc->cbClsExtra < 0) {
        return Fail<ATOM>(ERROR_INVALID_PARAMETER, 0);
    }
    WindowState& state = State();
    // Asked before the kernel lock is taken, so the installed callback does not run under it.
    const DWORD process = Device::Current().windows().ProcessOfThread(Me());
    Lock lock = state.kernel.Lock();
    // Names are unique within one process, without regard to case. Another process may use the
    // same name, and a system class's name may be reused.
    for (const auto& existing : state.classes) {
        if (!existing->system && existing->process == process && EqualNoCase(existing->name, wc->lpszClassName)) {
            return Fail<ATOM>(ERROR_CLASS_ALREADY_EXISTS, 0);
        }
    }
    auto windowClass = std::make_shared<WindowClass>();
    windowClass->name = wc->lpszClassName;
    windowClass->menuName = (wc->lpszMenuName && !detail::IsAtom(wc->lpszMenuName)) ? wc->lpszMenuName : u"";
    windowClass->info = *wc;
    // The copied structure still points at the caller's strings, which may not outlive this call,
    // so its pointers are turned to the class's own copies. A menu given as a number needs no copy
    // and stays as it was.
    windowClass->info.lpszClassName = windowClass->name.c_str();
    if (wc->lpszMenuName && !detail::IsAtom(wc->lpszMenuName)) windowClass->info.lpszMenuName = windowClass->menuName.c_str();
    windowClass->atom = state.nextAtom++;
    windowClass->process = process;
    // Read before the move below empties `windowClass`.
    const ATOM atom = windowClass->atom;
    state.classes.push_back(std::move(windowClass));
    return atom;
}

BOOL UnregisterClass(LPCWSTR className, HINSTANCE) {
    WindowState& state = State();
    const DWORD process = Device::Current().windows().ProcessOfThread(Me());
    Lock lock = state.kernel.Lock();
    auto it = std::find_if(state.classes.begin(), state.classes.end(), [&](const auto& windowClass) {
        // Only the caller's own classes can match, never a system class. The null test comes
        // before ClassMatches, which would read null as atom 0.
        return !windowClass->system && windowClass->process == process && className &&
               detail::ClassMatches(*windowClass, className);
    });
    if (it == state.classes.end()) return Fail<BOOL>(ERROR_CLASS_DOES_NOT_EXIST, FALSE);
    // Windows still rely on their class for its name and background brush, so they have to be
    // destroyed first.
    if ((*it)->windows > 0) return Fail<BOOL>(ERROR_CLASS_HAS_WINDOWS, FALSE);
    state.classes.erase(it);
    return TRUE;
}

// The strings in the result belong to the registered class, so they last only as long as it does.
BOOL GetClassInfo(HINSTANCE, LPCWSTR className, WNDCLASS* wc) {
    if (!wc) return Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    WindowState& state = State();
    const DWORD process = Device::Current().windows().ProcessOfThread(Me());
    Lock lock = state.kernel.Lock();
    auto windowClass = state.FindClass(process, className);
    if (!windowClass) return Fail<BOOL>(ERROR_CLASS_DOES_NOT_EXIST, FALSE);
    *wc = windowClass->info;
    return TRUE;
}

namespace {

// Icon and cursor handles are a base plus the resource number, which stays below 0x10000, so the
// two ranges cannot overlap.
constexpr std::uintptr_t kIconBase = 0x01000000;
constexpr std::uintptr_t kCursorBase = 0x02000000;

// Accepts numbered resources only; null and names given as text yield 0, which the loaders report
// as not found.
std::uintptr_t ResourceId(LPCWSTR name) {
    const auto value = reinterpret_cast<std::uintptr_t>(name);
    return value != 0 && value < 0x10000 ? value : 0;
}

}  // namespace

// No image is loaded; the handle just encodes the number. Resource 100 becomes 0x01000064 as an
// icon and 0x02000064 as a cursor.
HICON LoadIcon(HINSTANCE, LPCWSTR name) {
    const std::uintptr_t id = ResourceId(name);
    if (!id) return Fail<HICON>(ERROR_RESOURCE_NAME_NOT_FOUND, nullptr);
    return reinterpret_cast<HICON>(kIconBase + id);
}

HCURSOR LoadCursor(HINSTANCE, LPCWSTR name) {
    const std::uintptr_t id = ResourceId(name);
    if (!id) return Fail<HCURSOR>(ERROR_RESOURCE_NAME_NOT_FOUND, nullptr);
    return reinterpret_cast<HCURSOR>(kCursorBase + id);
}

// --- windows ---------------------------------------------------------------------------------

HWND CreateWindowEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    WindowState& state = State();
    const DWORD process = Device::Current().windows().ProcessOfThread(Me());
    std::shared_ptr<WindowClass> windowClass;
    {
        Lock lock = state.kernel.Lock();
        // The lock ends after the lookup. The shared_ptr keeps the class alive until
        // CreateWindowOf takes the lock again.
        windowClass = state.FindClass(process, className);
    }
    if (!windowClass) return Fail<HWND>(ERROR_CANNOT_FIND_WND_CLASS, nullptr);
    return detail::CreateWindowOf(windowClass, exStyle, windowName, style, x, y, width, height, parent, menu,
                                  instance, param, process);
}

// Works in stages: mark the subtree under the lock, destroy owned windows, hand on the foreground,
// send WM_DESTROY, then remove everything. Handlers run between the locked parts, so state must be
// looked up afresh in each.
BOOL DestroyWindow(HWND handle) {
    WindowState& state = State();
    const DWORD me = Me();
    std::vector<HWND> subtree;
    std::vector<HWND> owned;
    {
        Lock lock = state.kernel.Lock();
        Window* window = state.Find(handle);
        if (!window) return Fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
        // Only the thread that created a window may destroy it.
        if (window->thread != me) return Fail<BOOL>(ERROR_ACCESS_DENIED, FALSE);
        // A handler that destroys the window again while it is going down gets TRUE and causes no
        // second round of messages.
        if (window->destroying) return TRUE;
        subtree = state.Subtree(handle);
        // From here FindLive rejects the whole subtree, so it can no longer be shown, hit or
        // chosen as foreground, while Find still reaches it.
        for (HWND member : subtree) state.Find(member)->destroying = true;
        for (auto& [value, other] : state.windows) {
            if (other->owner == handle && !other->destroying) {
                // Owned windows go down with their owner, but those of another thread cannot be
                // destroyed from here and are only detached. The others are collected first,
                // because the recursive call takes the lock itself.
                if (other->thread == me) {
                    owned.push_back(other->handle);
                } else {
                    other->owner = nullptr;
                }
            }
        }
    }
    for (HWND member : owned) DestroyWindow(member);

    HWND next = nullptr;
    bool handOn = false;
    {
        Lock lock = state.kernel.Lock();
        Window* window = state.Find(handle);
        if (state.foreground == handle) {
            next = state.NextForeground(handle);
            handOn = true;
        }
        // Hides the window and, through the parent chain, everything inside it before any
        // WM_DESTROY is handled.
        window->style &= ~WS_VISIBLE;
        for (HWND member : subtree) {
            if (state.capture == member) state.capture = nullptr;
            if (state.focus == member) state.focus = nullptr;
        }
    }
    // Done without the lock and before WM_DESTROY, so the next window is already chosen when the
    // handlers run. `next` is null when no window can take over.
    if (handOn) detail::Activate(next, WA_ACTIVE, false);
    // Parents hear of it before their children. The handles still work inside the handlers, since
    // the windows are removed only afterwards.
    for (HWND member : subtree) detail::CallProc(member, WM_DESTROY, 0, 0);
    Lock lock = state.kernel.Lock();
    detail::RemoveWindows(lock, subtree);
    return TRUE;
}

// Stays TRUE while a window is being destroyed and turns FALSE once RemoveWindows has run.
BOOL IsWindow(HWND handle) {
    if (!handle) return FALSE;
    WindowState& state = State();
    Lock lock = state.kernel.Lock();
    return state.Find(handle) ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND handle) {
    WindowState& state = State();
    Lock lock = state.kernel.Lock();
    return state.VisibleLocked(handle) ? TRUE : FALSE;
}

// Looks at this window alone; a disabled parent does not count here.
BOOL IsWindowEnabled(HWND handle) {
    WindowState& state = State();
    Lock lock = state.kernel.Lock();
    Window* window = state.Find(handle);
    if (!window) return Fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    return (window->style & WS_DISABLED) ? FALSE : TRUE;
}

// Returns the state before the call: TRUE if the window was disabled, whichever way it is being
// switched.
BOOL EnableWindow(HWND handle, BOOL enable) {
    WindowState& state = State();
    Lock lock = state.kernel.Lock();
    Window* window = state.FindLive(handle);
    if (!window) return Fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    const BOOL wasDisabled = (window->style & WS_DISABLED) ? TRUE : FALSE;
    if (enable) {
        window->style &= ~WS_DISABLED;
    } else {
        window->style |= WS_DISABLED;
        // A disabled window gives up the mouse capture, also when one of its descendants holds it.
        if (state.capture && (state.capture == handle || state.IsDescendant(handle, state.capture))) {
            state.capture = nullptr;
        }
    }
    return wasDisabled;
}

BOOL IsChild(HWND parent, HWND handle) {
    WindowState& state = State();
    Lock lock = state.kernel.Lock();
    return parent && state.IsDescendant(parent, handle) ? TRUE : FALSE;
}

// A child answers with its parent and a WS_POPUP window with its owner. Any other top-level window
// gives null even if it has an owner, which GetWindow with GW_OWNER does report.
HWND GetParent(HWND handle) {
    WindowState& state = State();
    Lock lock = state.kernel.Lock();
    Window* window = state.Find(handle);
    if (!window) return Fail<HWND>(ERROR_INVALID_WINDOW_HANDLE, nullptr);
    if (window->parent) return window->parent;
    return (window->style & WS_POPUP) ? window->owner : nullptr;
}

HWND GetWindow(HWND handle, UINT relation) {
    WindowState& state = State();
    Lock lock = state.kernel.Lock();
    Window* window = state.Find(handle);
    if (!window) return Fail<HWND>(ERROR_INVALID_WINDOW_HANDLE, nullptr);
    // Siblings run front to back, so GW_HWNDNEXT is the window behind and GW_HWNDPREV the one in
    // front. Stepping past either end gives null without setting an error.
    const std::vector<HWND>& siblings = state.SiblingsOf(*window);
    const auto at = std::find(siblings.begin(), siblings.end(), handle);
    switch (relation) {
        case GW_HWNDFIRST: return siblings.empty() ? nullptr : siblings.front();
        case GW_HWNDLAST: return siblings.empty() ? nullptr : siblings.back();
        case GW_HWNDNEXT: return (at == siblings.end() || at + 1 == siblings.end()) ? nullptr : *(at + 1);
        case GW_HWNDPREV: return (at == siblings.end() || at == siblings.begin()) ? nullptr : *(at - 1);
        case GW_OWNER: return window->owner;
        case GW_CHILD: return window->children.empty() ? nullptr : window->children.front();
        default: return Fail<HWND>(ERROR_INVALID_PARAMETER, nullptr);
    }
}

// Works from a copy of the list, as the callback runs without the lock and may create or destroy
// windows. Windows made meanwhile are not visited. FALSE also results when the callback stops the
// walk.
BOOL EnumWindows(WNDENUMPROC callback, LPARAM lParam) {
    if (!callback) return Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    WindowState& state = State();
    std::vector<HWND> snapshot;
    {
        Lock lock = state.kernel.Lock();
        for (HWND handle : state.topLevel) {
            if (state.FindLive(handle)) snapshot.push_back(handle);
        }
    }
    for (HWND handle : snapshot) {
        // An earlier callback may have destroyed this one.
        if (!IsWindow(handle)) continue;
        if (!callback(handle, lParam)) return FALSE;
    }
    return TRUE;
}

// Searches top-level windows from the front, so the frontmost match wins. A null class or title
// matches anything.
HWND FindWindow(LPCWSTR className, LPCWSTR windowName) {
    WindowState& state = State();
    Lock lock = state.kernel.Lock();
    for (HWND handle : state.topLevel) {
        Window* window = state.FindLive(handle);
        if (!window) continue;
        if (className && !detail::ClassMatches(*window->windowClass, className)) continue;
        if (windowName && !EqualNoCase(window->title, windowName)) continue;
        return handle;
    }
    return nullptr;
}

HWND WindowFromPoint(POINT point) {
    WindowState& state = State();
    Lock lock = state.kernel.Lock();
    // Disabled windows don't count, so a disabled child reports its parent.
    return state.HitTest(point, false);
}

namespace {

// Cuts the text to fit and always terminates it: "Hello" into a buffer of 5 stores "Hell" and a
// zero, and returns 4. The count leaves out the terminator.
int CopyOut(const std::u16string& text, LPWSTR buffer, int size) {
    if (!buffer || size <= 0) return 0;
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::copy_n(text.data(), count, buffer);
    buffer[count] = 0;
    return static_cast<int>(count);
}

}  // namespace

int GetClassName(HWND handle, LPWSTR buffer, int size) {
    WindowState& state = State();
    Lock lock = state.kernel.Lock();
    Window* window = state.Find(handle);
    if (!window) return Fail<int>(ERROR_INVALID_WINDOW_HANDLE, 0);
    if (!buffer || size <= 0) return Fail<int>(ERROR_INVALID_PARAMETER, 0);
    return CopyOut(window->windowClass->name, buffer, size);
}

int GetWindowText(HWND handle, LPWSTR buffer, int size) {
    WindowState& state = State();
    Lock lock = state.kernel.Lock();
    Window* window = state.Find(handle);
    if (!window) return Fail<int>(ERROR_INVALID_WINDOW_HANDLE, 0);
    // A window without a title also returns 0, so the error is cleared to let callers tell that
    // from a failure.
    SetLastError(ERROR_SUCCESS);
    return CopyOut(window->title, buffer, size);
}

// Leaves out the terminator, so a buffer for GetWindowText needs one more unit than this.
int GetWindowTextLength(HWND handle) {
    WindowState& state = State();
    Lock lock = state.kernel.Lock();
    Window* window = state.Find(handle);
    if (!window) return Fail<int>(ERROR_INVALID_WINDOW_HANDLE, 0);
    return static_cast<int>(window->title.size());
}

BOOL SetWindowText(HWND handle, LPCWSTR text) {
    WindowState& state = State();
    Lock lock = state.kernel.Lock();
    Window* window = state.Find(handle);
    if (!window) return Fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    // Stores the title directly without sending WM_SETTEXT. DefWindowProc answers that message by
    // calling this function, so sending it from here would go round in a circle.
    window->title = text ? text : u"";
    return TRUE;
}

BOOL GetWindowRect(HWND handle, RECT* rect) {
    if (!rect) return Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    WindowState& state = State();
    Lock lock = state.kernel.Lock();
    if (!state.Find(handle)) return Fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    *rect = state.ScreenRectOf(handle);
    return TRUE;
}

// Windows have no separate border or caption area here: the client area is as large as the window
// rectangle and starts at its corner.
BOOL GetClientRect(HWND handle, RECT* rect) {
    if (!rect) return Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    WindowState& state = State();
    Lock lock = state.kernel.Lock();
    Window* window = state.Find(handle);
    if (!window) return Fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    *rect = {0, 0, window->rect.right - window->rect.left, window->rect.bottom - window->rect.top};
    return TRUE;
}

BOOL ClientToScreen(HWND handle, POINT* point) {
    if (!point) return Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    WindowState& state = State();
    Lock lock = state.kernel.Lock();
    if (!state.Find(handle)) return Fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    const POINT origin = state.OriginOf(handle);
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

BOOL ScreenToClient(HWND handle, POINT* point) {
    if (!point) return Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    WindowState& state = State();
    Lock lock = state.kernel.Lock();
    if (!state.Find(handle)) return Fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    const POINT origin = state.OriginOf(handle);
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

// The null `after` has no effect, because SWP_NOZORDER is set.
BOOL MoveWindow(HWND handle, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(handle, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Position, z-order and visibility change together under one lock; WM_SIZE and the change of
// foreground follow once it is released, because they involve window procedures.
BOOL SetWindowPos(HWND handle, HWND after, int x, int y, int width, int height, UINT flags) {
    WindowState& state = State();
    bool sized = false;
    RECT rect{};
    HWND activate = nullptr;
    bool changeForeground = false;
    {
        Lock lock = state.kernel.Lock();
        Window* window = state.FindLive(handle);
        if (!window) return Fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
        rect = window->rect;
        // Moves without changing the size: {10,10,110,60} sent to x = 30, y = 10 becomes
        // {30,10,130,60}. The new size is then measured from the moved corner, so this has to come
        // first.
        if (!(flags & SWP_NOMOVE)) rect = detail::Offset(rect, x - rect.left, y - rect.top);
        if (!(flags & SWP_NOSIZE)) {
            rect.right = rect.left + std::max(width, 0);
            rect.bottom = rect.top + std::max(height, 0);
        }
        // Compared before the window's rectangle is overwritten below.
        sized = (rect.right - rect.left) != (window->rect.right - window->rect.left) ||
                (rect.bottom - rect.top) != (window->rect.bottom - window->rect.top);
        const bool moved = rect.left != window->rect.left || rect.top != window->rect.top;
        window->rect = rect;
        if ((moved || sized) && !(flags & SWP_NOREDRAW) && state.VisibleLocked(handle)) {
            state.Damage(*window, nullptr, true);
            state.Wake(lock, window->thread);
        }
        // The foreground window sent back hands the foreground to the window now in front.
        bool sentBack = false;
        if (!(flags & SWP_NOZORDER)) {
            if (after == HWND_BOTTOM) {
                state.Lower(handle);
                sentBack = !window->parent && state.foreground == handle;
            } else if (after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
                // A child keeps its style and is merely raised among its siblings.
                if (!window->parent) {
                    // The bit is changed before Raise, which reads it to decide which group the
                    // window joins.
                    if (after == HWND_TOPMOST) {
                        window->exStyle |= WS_EX_TOPMOST;
                    } else {
                        window->exStyle &= ~WS_EX_TOPMOST;
                    }
                }
                state.Raise(handle);
            } else if (after == HWND_TOP) {
                state.Raise(handle);
            } else if (Window* sibling = state.FindLive(after); sibling && sibling->parent == window->parent) {
                // Places the window directly behind `after`, which must be live and have the same
                // parent. With any other handle the z-order stays as it is.
                std::vector<HWND>& list = state.SiblingsOf(*window);
                std::erase(list, handle);
                list.insert(std::find(list.begin(), list.end(), after) + 1, handle);
            }
        }
        if (flags & SWP_SHOWWINDOW) {
            // Shown without activation at this point; whether the window takes the foreground is
            // settled below from SWP_NOACTIVATE.
            changeForeground = detail::ShowLocked(lock, *window, true, false, &activate);
        } else if (flags & SWP_HIDEWINDOW) {
            changeForeground = detail::ShowLocked(lock, *window, false, false, &activate);
        }
        // Without SWP_NOACTIVATE, a visible top-level window takes the foreground even when only
        // its position changed. A window just hidden fails the visibility test, and one sent to
        // the bottom is left out.
        if (!changeForeground && !(flags & SWP_NOACTIVATE) && !window->parent && after != HWND_BOTTOM &&
            state.VisibleLocked(handle) && state.foreground != handle) {
            activate = handle;
            changeForeground = true;
        }
        // If no other window can take over, the one sent back keeps the foreground.
        if (!changeForeground && sentBack) {
            activate = state.NextForeground(handle);
            changeForeground = activate != nullptr;
        }
    }
    // Sent only when width or height really changed, not for a plain move.
    if (sized) {
        detail::Deliver(handle, WM_SIZE, SIZE_RESTORED,
                        MAKELPARAM(static_cast<WORD>(rect.right - rect.left), static_cast<WORD>(rect.bottom - rect.top)),
                        false);
    }
    if (changeForeground) detail::Activate(activate, WA_ACTIVE, false);
    return TRUE;
}

BOOL ShowWindow(HWND handle, int command) {
    WindowState& state = State();
    BOOL wasVisible = FALSE;
    HWND activate = nullptr;
    bool changeForeground = false;
    {
        Lock lock = state.kernel.Lock();
        Window* window = state.FindLive(handle);
        if (!window) return Fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
        wasVisible = (window->style & WS_VISIBLE) ? TRUE : FALSE;
        // Every command other than SW_HIDE shows the window.
        const bool show = command != SW_HIDE;
        // These two commands show the window where it stands in the z-order, neither raising nor
        // activating it.
        const bool withActivation = command != SW_SHOWNA && command != SW_SHOWNOACTIVATE;
        changeForeground = detail::ShowLocked(lock, *window, show, show && withActivation, &activate);
    }
    if (changeForeground) detail::Activate(activate, WA_ACTIVE, false);
    return wasVisible;
}

namespace {

// Negative indexes name fixed fields; indexes from 0 up are byte offsets into the extra bytes.
// `width` is the size of the value to read there, LONG or LONG_PTR.
LONG_PTR GetLongOf(HWND handle, int index, std::size_t width) {
    WindowState& state = State();
    Lock lock = state.kernel.Lock();
    Window* window = state.Find(handle);
    if (!window) return Fail<LONG_PTR>(ERROR_INVALID_WINDOW_HANDLE, 0);
    // Zero is a valid value, so the cleared error is what tells it from a failure.
    SetLastError(ERROR_SUCCESS);
    switch (index) {
        case GWL_STYLE: return static_cast<LONG>(window->style);
        case GWL_EXSTYLE: return static_cast<LONG>(window->exStyle);
        case GWL_USERDATA: return window->userData;
        case GWL_ID: return window->id;
        case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(window->proc);
        default: break;
    }
    // The whole value has to fit: with 8 extra bytes and a width of 4, offset 4 is the last one
    // allowed, since 5 + 4 = 9 is past the end.
    if (index < 0 || static_cast<std::size_t>(index) + width > window->extra.size()) {
        return Fail<LONG_PTR>(ERROR_INVALID_INDEX, 0);
    }
    if (width == sizeof(LONG)) {
        LONG value = 0;
        // Copied byte by byte, because the offset need not be aligned for the type.
        std::memcpy(&value, window->extra.data() + index, sizeof value);
        return value;
    }
    LONG_PTR value = 0;
    std::memcpy(&value, window->extra.data() + index, sizeof value);
    return value;
}

// Stores the value and returns the one it replaces. Setting a style this way changes only the
// bits: nothing is repainted or activated, and WS_EX_TOPMOST affects the order only at the next
// Raise.
LONG_PTR SetLongOf(HWND handle, int index, LONG_PTR value, std::size_t width) {
    WindowState& state = State();
    Lock lock = state.kernel.Lock();
    Window* window = state.Find(handle);
    if (!window) return Fail<LONG_PTR>(ERROR_INVALID_WINDOW_HANDLE, 0);
    LONG_PTR previous = 0;
    switch (index) {
        case GWL_STYLE:
            previous = static_cast<LONG>(window->style);
            window->style = static_cast<DWORD>(value);
            break;
        case GWL_EXSTYLE:
            previous = static_cast<LONG>(window->exStyle);
            window->exStyle = static_cast<DWORD>(value);
            break;
        case GWL_USERDATA:
            previous = window->userData;
            window->userData = value;
            break;
        case GWL_ID:
            previous = window->id;
            window->id = value;
            break;
        case GWL_WNDPROC:
            // A window must keep a procedure to call, so null is refused and the old one stays.
            if (!value) return Fail<LONG_PTR>(ERROR_INVALID_PARAMETER, 0);
            previous = reinterpret_cast<LONG_PTR>(window->proc);
            window->proc = reinterpret_cast<WNDPROC>(value);
            break;
        default:
            if (index < 0 || static_cast<std::size_t>(index) + width > window->extra.size()) {
                return Fail<LONG_PTR>(ERROR_INVALID_INDEX, 0);
            }
            if (width == sizeof(LONG)) {
                LONG old = 0;
                const LONG now = static_cast<LONG>(value);
                // The old value is read before the new one overwrites the same bytes.
                std::memcpy(&old, window->extra.data() + index, sizeof old);
                std::memcpy(window->extra.data() + index, &now, sizeof now);
                previous = old;
            } else {
                std::memcpy(&previous, window->extra.data() + index, sizeof previous);
                std::memcpy(window->extra.data() + index, &value, sizeof value);
            }
            break;
    }
    SetLastError(ERROR_SUCCESS);
    return previous;
}

}  // namespace

// The result is cut to a LONG, so pointers kept in a window should be read with GetWindowLongPtr.
LONG GetWindowLong(HWND handle, int index) { return static_cast<LONG>(GetLongOf(handle, index, sizeof(LONG))); }

LONG SetWindowLong(HWND handle, int index, LONG value) {
    return static_cast<LONG>(SetLongOf(handle, index, value, sizeof(LONG)));
}

LONG_PTR GetWindowLongPtr(HWND handle, int index) { return GetLongOf(handle, index, sizeof(LONG_PTR)); }

LONG_PTR SetWindowLongPtr(HWND handle, int index, LONG_PTR value) {
    return SetLongOf(handle, index, value, sizeof(LONG_PTR));
}

DWORD GetWindowThreadProcessId(HWND handle, DWORD* processId) {
    WindowState& state = State();
    Lock lock = state.kernel.Lock();
    Window* window = state.Find(handle);
    if (!window) return Fail<DWORD>(ERROR_INVALID_WINDOW_HANDLE, 0);
    // The process id is optional, and is left untouched when the handle is unknown.
    if (processId) *processId = window->process;
    return window->thread;
}

LRESULT DefWindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE: DestroyWindow(handle); return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint{};
            // Nothing further is drawn; a window that does not handle WM_PAINT still goes through
            // the matched pair.
            if (BeginPaint(handle, &paint)) EndPaint(handle, &paint);
            return 0;
        }
        // Brush, size and DC provider are collected under the lock and the fill runs after it. The
        // shared_ptr keeps the provider alive in between.
        case WM_ERASEBKGND: {
            HBRUSH brush = nullptr;
            RECT client{};
            std::shared_ptr<WindowDCProvider> provider;
            {
                WindowState& state = State();
                Lock lock = state.kernel.Lock();
                Window* window = state.Find(handle);
                if (!window) return 0;
                brush = window->windowClass->info.hbrBackground;
                client = {0, 0, window->rect.right - window->rect.left, window->rect.bottom - window->rect.top};
                auto given = state.givenDCs.find(reinterpret_cast<HDC>(wParam));
                if (given != state.givenDCs.end()) provider = given->second;
            }
            // Returning 0 tells the sender that the background was not erased, either for want of
            // a class brush or because this DC is not among those handed out.
            if (!brush || !provider) return 0;
            return provider->Fill(reinterpret_cast<HDC>(wParam), client, brush) ? 1 : 0;
        }
        case WM_SETTEXT: return SetWindowText(handle, reinterpret_cast<LPCWSTR>(lParam));
        case WM_GETTEXT: return GetWindowText(handle, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
        case WM_GETTEXTLENGTH: return GetWindowTextLength(handle);
        case WM_CANCELMODE:
            // Only the window that holds the capture may release it here; another window's capture
            // is left alone.
            if (GetCapture() == handle) ReleaseCapture();
            return 0;
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE) {
                WindowState& state = State();
                Lock lock = state.kernel.Lock();
                // A focus already on this window or inside it is kept, so a control that had it
                // does not lose it when its window is activated again.
                if (!state.focus || (state.focus != handle && !state.IsDescendant(handle, state.focus))) {
                    state.focus = handle;
                }
            }
            return 0;
        default: return 0;
    }
}

LRESULT CallWindowProc(WNDPROC proc, HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(handle, message, wParam, lParam) : 0;
}

// --- the service -----------------------------------------------------------------------------

Windows::Windows(Kernel& kernel) : state_(std::make_unique<detail::WindowState>(kernel)) {}

Windows::~Windows() = default;

void Windows::SetProcessOfThread(std::function<DWORD(DWORD)> processOf) {
    // The callback has a mutex of its own, apart from the kernel lock.
    std::lock_guard lock(state_->processMutex);
    state_->processOf = std::move(processOf);
}

DWORD Windows::ProcessOfThread(DWORD threadId) const {
    std::function<DWORD(DWORD)> processOf;
    {
        std::lock_guard lock(state_->processMutex);
        // Copied so that the callback runs without the mutex and may take its time or install
        // another one. With none installed, every thread belongs to process 0.
        processOf = state_->processOf;
    }
    return processOf ? processOf(threadId) : 0;
}

// Clears away what a finished thread leaves behind. Its windows get no WM_DESTROY, as the thread
// can no longer run their procedures. RemoveWindows works on the current device's state, so this
// device must be the current one.
void Windows::ThreadEnded(DWORD threadId) {
    WindowState& state = *state_;
    HWND next = nullptr;
    bool handOn = false;
    {
        Lock lock = state.kernel.Lock();
        std::vector<HWND> gone;
        for (HWND handle : state.AllInZOrder()) {
            Window* window = state.Find(handle);
            if (window && window->thread == threadId) gone.push_back(handle);
        }
        const bool hadForeground = state.foreground && std::find(gone.begin(), gone.end(), state.foreground) != gone.end();
        // Marked before the next foreground window is chosen, so that none of the thread's own
        // windows is picked.
        for (HWND handle : gone) {
            if (Window* window = state.Find(handle)) window->destroying = true;
        }
        if (hadForeground) {
            next = state.NextForeground(state.foreground);
            handOn = true;
        }
        detail::RemoveWindows(lock, gone);
        // Timers tied to the windows went with them; this removes the thread's remaining ones.
        std::erase_if(state.timers, [&](const detail::Timer& timer) { return timer.thread == threadId; });
        if (detail::Queue* queue = state.ExistingQueue(threadId)) {
            // Sends still waiting in the queue are finished with 0 first, or their senders would
            // wait for a thread that is gone.
            detail::AbandonSends(lock, *queue, nullptr);
            state.queues.erase(threadId);
        }
    }
    // RemoveWindows has already cleared the foreground, so this fills the gap, outside the lock.
    // `next` may be null.
    if (handOn) detail::Activate(next, WA_ACTIVE, false);
}

}  // namespace ce
