// Message queues: sending across threads, posting, reading and dispatching.
#include <algorithm>
#include <cstring>

#include "platform/device/device.h"
#include "platform/kernel.h"
#include "platform/kernel/clock_service.h"
#include "platform/window.h"
#include "platform/window/window_core.h"

namespace ce {

namespace detail {

namespace {

// WM_COPYDATA as the receiver sees it: its own record and its own bytes.
struct CopiedData {
    // Once CopyOf has run, lpData in this record points into bytes below. Copying a CopiedData
    // would leave the copy pointing at the first one's buffer, so it is passed around by
    // shared_ptr instead.
    COPYDATASTRUCT record{};
    std::vector<BYTE> bytes;
};

// The message range is checked first, then the window. A filter without a window also takes thread
// messages, whose handle is null; a filter with a window refuses those and takes the window itself
// and its descendants.
bool FilterTakes(WindowState& state, const Filter& filter, HWND handle, UINT message) {
    if (!filter.Admits(message)) return false;
    if (!filter.window) return true;
    return handle && (handle == filter.window || state.IsDescendant(filter.window, handle));
}

// Time and stylus position are those of this call: the moment of posting for a posted message, but
// the moment of retrieval for WM_PAINT, WM_TIMER and WM_QUIT, which Pump makes on demand. The
// callers hold the kernel lock.
MSG MakeMsg(WindowState& state, HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    return MSG{handle, message, wParam, lParam, state.kernel.clock().GetTickCount(), state.stylus};
}

// Takes the first match in posting order. Messages the filter refuses keep their place, and
// without remove the match stays too, so the next look finds it again.
bool TakePosted(WindowState& state, Queue& queue, const Filter& filter, bool remove, MSG* msg) {
    for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
        if (!FilterTakes(state, filter, it->hwnd, it->message)) continue;
        *msg = *it;
        if (remove) queue.posted.erase(it);
        return true;
    }
    return false;
}

// WM_PAINT is never queued: it is made from a window's non-empty update rectangle. Nothing is
// removed here, so the same window comes back until its rectangle is emptied, as BeginPaint and
// ValidateRect do.
bool TakePaint(WindowState& state, DWORD me, const Filter& filter, MSG* msg) {
    if (!filter.Admits(WM_PAINT)) return false;
    for (HWND handle : state.AllInZOrder()) {
        Window* window = state.FindLive(handle);
        if (!window || window->thread != me || Empty(window->update) || !state.VisibleLocked(handle)) continue;
        if (!FilterTakes(state, filter, handle, WM_PAINT)) continue;
        *msg = MakeMsg(state, handle, WM_PAINT, 0, 0);
        return true;
    }
    return false;
}

// The earliest due timer of the thread that the filter takes; *next gets the earliest deadline
// of those not due yet.
bool TakeTimer(WindowState& state, DWORD me, const Filter& filter, bool remove, MSG* msg, TimePoint* next) {
    // Leaving here keeps *next as it was, so a Pump whose filter excludes timers does not wake for
    // their deadlines.
    if (!filter.Admits(WM_TIMER)) return false;
    const TimePoint now = state.kernel.clock().Now();
    Timer* due = nullptr;
    for (Timer& timer : state.timers) {
        if (timer.thread != me) continue;
        if (filter.window && !FilterTakes(state, filter, timer.hwnd, WM_TIMER)) continue;
        if (timer.due > now) {
            *next = std::min(*next, timer.due);
        } else if (!due || timer.due < due->due) {
            due = &timer;
        }
    }
    if (!due) return false;
    *msg = MakeMsg(state, due->hwnd, WM_TIMER, due->id, reinterpret_cast<LPARAM>(due->proc));
    // A mere look leaves the deadline alone, so the same tick is found again.
    if (remove) {
        // Ticks missed while the thread was busy fold into this one.
        due->due += due->elapse;
        // With elapse 100 and due 1000, a tick taken at 1030 moves due to 1100 and keeps the
        // rhythm. Taken at 1250, 1100 has already passed, so due becomes 1350 and the rhythm
        // starts anew from now.
        if (due->due <= now) due->due = now + due->elapse;
    }
    return true;
}

// Sets the reply of a sent message when its handling ends, even by an exception.
class ReplyOnExit {
public:
    explicit ReplyOnExit(const std::shared_ptr<SentMessage>& sent) : sent_(sent) {}
    ReplyOnExit(const ReplyOnExit&) = delete;
    ReplyOnExit& operator=(const ReplyOnExit&) = delete;
    // Takes the kernel lock itself, so HandleSent must run with it released. The result is stored
    // before done, and the notification wakes a sender asleep in WaitForReply.
    ~ReplyOnExit() {
        WindowState& state = State();
        Lock lock = state.kernel.Lock();
        sent_->result = result;
        sent_->done = true;
        state.kernel.Notify(lock);
    }
    // Stays 0 when the window procedure throws, and the sender then gets 0 as its reply.
    LRESULT result = 0;

private:
    std::shared_ptr<SentMessage> sent_;
};

// Entered with the kernel lock held. While it waits, the thread still handles messages sent to it,
// so two threads sending to each other do not block each other for good. Posted messages are left
// alone.
LRESULT WaitForReply(Lock& lock, const std::shared_ptr<SentMessage>& sent) {
    WindowState& state = State();
    const std::shared_ptr<Queue> mine = state.QueueShared(Me());
    while (!sent->done) {
        if (!mine->sent.empty()) {
            std::shared_ptr<SentMessage> incoming = mine->sent.front();
            // Taken off the queue before the lock is released: the handler may send or pump on
            // this same thread and would otherwise meet the message a second time.
            mine->sent.pop_front();
            lock.unlock();
            HandleSent(incoming);
            lock.lock();
            continue;
        }
        // Read under the same lock as the check for an empty queue, so a wake-up arriving between
        // that check and the sleep shows as a changed counter and is not lost.
        const std::uint64_t seen = mine->wake;
        const std::function<bool()> ready = [&] { return sent->done || mine->wake != seen; };
        state.kernel.WaitUntil(lock, ready, kNoDeadline);
    }
    return sent->result;
}

// A non-zero cbData needs a non-null lpData, which Prepare has checked. With zero bytes lpData is
// not read, and the copy gets a null pointer.
std::shared_ptr<CopiedData> CopyOf(const COPYDATASTRUCT& source) {
    auto copy = std::make_shared<CopiedData>();
    if (source.cbData > 0) {
        const auto* bytes = static_cast<const BYTE*>(source.lpData);
        copy->bytes.assign(bytes, bytes + source.cbData);
    }
    // Must follow the assignment of the bytes, which allocates the buffer this pointer refers to.
    copy->record = {source.dwData, source.cbData, source.cbData > 0 ? copy->bytes.data() : nullptr};
    return copy;
}

// With a window, the thread argument is replaced by the window's own thread, so callers pass 0
// there. Without one, the message goes to the given thread with a null handle.
bool PostTo(DWORD thread, HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowState& state = State();
    Lock lock = state.kernel.Lock();
    if (handle) {
        Window* window = state.FindLive(handle);
        if (!window) return Fail<bool>(ERROR_INVALID_WINDOW_HANDLE, false);
        thread = window->thread;
    }
    state.QueueOf(thread).posted.push_back(MakeMsg(state, handle, message, wParam, lParam));
    state.Wake(lock, thread);
    return true;
}

// Gives 0 for keys without a character. Shift is read as it stands at translation, not as it was
// when the key went down, and it changes letters only, not digits.
WCHAR CharOfKey(WindowState& state, UINT vk) {
    const bool shift = state.keyDown[VK_SHIFT] != 0;
    switch (vk) {
        case VK_RETURN: return u'\r';
        case VK_BACK: return 8;
        case VK_TAB: return u'\t';
        case VK_ESCAPE: return 27;
        case VK_SPACE: return u' ';
        default: break;
    }
    if (vk >= '0' && vk <= '9') return static_cast<WCHAR>(vk);
    // Key codes of letters equal their capitals: for 'A', 65 stays 65 with shift and becomes 65 -
    // 65 + 97 = 97, 'a', without it.
    if (vk >= 'A' && vk <= 'Z') return static_cast<WCHAR>(shift ? vk : vk - 'A' + 'a');
    return 0;
}

}  // namespace

// Broadcasts walk this copy without the lock, because a window procedure may create or destroy
// windows and change the list. A handle can die in the meantime; each send or post looks it up
// again.
std::vector<HWND> TopLevelSnapshot() {
    WindowState& state = State();
    Lock lock = state.kernel.Lock();
    std::vector<HWND> out;
    for (HWND handle : state.topLevel) {
        if (state.FindLive(handle)) out.push_back(handle);
    }
    return out;
}

// The procedure is looked up under the lock but called without it, since it will call back into
// functions that take the lock. A missing window or procedure gives 0.
LRESULT CallProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc = nullptr;
    {
        WindowState& state = State();
        Lock lock = state.kernel.Lock();
        Window* window = state.Find(handle);
        if (!window) return 0;
        proc = window->proc;
    }
    return proc ? proc(handle, message, wParam, lParam) : 0;
}

// Runs on the receiving thread with the lock released. The reply object comes first so that its
// destructor runs last, after the result is stored.
void HandleSent(const std::shared_ptr<SentMessage>& sent) {
    ReplyOnExit reply(sent);
    reply.result = CallProc(sent->hwnd, sent->message, sent->wParam, sent->lParam);
}

// A window of the calling thread gets a direct call, ahead of anything queued, whatever wantsReply
// says. Otherwise the message joins the other thread's sent queue, and the caller either waits for
// the reply or gets 0 at once.
LRESULT Deliver(HWND handle, UINT message, WPARAM wParam, LPARAM lParam, bool wantsReply,
                std::shared_ptr<void> payload) {
    WindowState& state = State();
    const DWORD me = Me();
    Lock lock = state.kernel.Lock();
    Window* window = state.Find(handle);
    if (!window) return 0;
    if (window->thread == me) {
        lock.unlock();
        return CallProc(handle, message, wParam, lParam);
    }
    auto sent = std::make_shared<SentMessage>();
    sent->hwnd = handle;
    sent->message = message;
    sent->wParam = wParam;
    sent->lParam = lParam;
    // The message owns the copied data, because a sender that does not wait has returned before
    // the receiver reads lParam.
    sent->payload = std::move(payload);
    sent->wantsReply = wantsReply;
    const DWORD thread = window->thread;
    state.QueueOf(thread).sent.push_back(sent);
    state.Wake(lock, thread);
    return wantsReply ? WaitForReply(lock, sent) : 0;
}

bool FilterWindowValid(HWND handle) {
    WindowState& state = State();
    Lock lock = state.kernel.Lock();
    Window* window = state.FindLive(handle);
    return window && window->thread == Me();
}

// The order is fixed: sent messages, the stop check, posted messages, quit, paint, timers. Returns
// true with msg filled; false means that stop asked for it, or that nothing was there and wait is
// false.
bool Pump(MSG* msg, const Filter& filter, bool remove, bool wait, const std::function<bool()>* stop) {
    WindowState& state = State();
    const DWORD me = Me();
    Lock lock = state.kernel.Lock();
    const std::shared_ptr<Queue> queue = state.QueueShared(me);
    for (;;) {
        if (!queue->sent.empty()) {
            std::shared_ptr<SentMessage> sent = queue->sent.front();
            queue->sent.pop_front();
            lock.unlock();
            HandleSent(sent);
            lock.lock();
            // The handler may have changed the queues, the damage or the timers, so everything is
            // looked at afresh.
            continue;
        }
        // Checked before a posted message is taken, so that once a modal loop has its answer, what
        // remains queued is left for the outer loop.
        if (stop && (*stop)()) return false;
        if (TakePosted(state, *queue, filter, remove, msg)) return true;
        // Quit is a flag rather than a queue entry, so posted messages that pass the filter come
        // first, even those posted after PostQuitMessage.
        if (queue->quit && filter.Admits(WM_QUIT)) {
            *msg = MakeMsg(state, nullptr, WM_QUIT, static_cast<WPARAM>(queue->quitCode), 0);
            if (remove) queue->quit = false;
            return true;
        }
        if (TakePaint(state, me, filter, msg)) return true;
        TimePoint next = kNoDeadline;
        if (TakeTimer(state, me, filter, remove, msg, &next)) return true;
        if (!wait) return false;
        const std::uint64_t seen = queue->wake;
        const std::function<bool()> ready = [&] { return queue->wake != seen || (stop && (*stop)()); };
        // Sleeps until a wake-up or the earliest timer deadline, then goes round again, where
        // TakeTimer picks up the timer that fell due.
        state.kernel.WaitUntil(lock, ready, next);
    }
}

}  // namespace detail

using detail::Fail;
using detail::Lock;
using detail::Me;
using detail::State;
using detail::Window;
using detail::WindowState;

// Errors give -1, which is not FALSE: a loop that merely tests for non-zero goes on after a
// failure.
BOOL GetMessage(MSG* msg, HWND window, UINT minimum, UINT maximum) {
    if (!msg) return Fail<BOOL>(ERROR_INVALID_PARAMETER, -1);
    if (window && !detail::FilterWindowValid(window)) return Fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, -1);
    // The result can be ignored: with wait set and no stop function, Pump returns only once it has
    // filled msg.
    detail::Pump(msg, detail::Filter{window, minimum, maximum}, true, true);
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

// Even a look without PM_REMOVE runs the procedures of messages sent from other threads, since
// Pump handles those first.
BOOL PeekMessage(MSG* msg, HWND window, UINT minimum, UINT maximum, UINT flags) {
    if (!msg) return Fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
    if (window && !detail::FilterWindowValid(window)) return Fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    return detail::Pump(msg, detail::Filter{window, minimum, maximum}, (flags & PM_REMOVE) != 0, false) ? TRUE
                                                                                                      : FALSE;
}

// The message that ends the wait is not removed, so the next GetMessage or PeekMessage still finds
// it.
BOOL WaitMessage() {
    MSG msg{};
    detail::Pump(&msg, detail::Filter{}, false, true);
    return TRUE;
}

// TRUE means a key message, not that a character was made: key releases and keys without a
// character give TRUE and post nothing.
BOOL TranslateMessage(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_KEYUP)) return FALSE;
    if (msg->message == WM_KEYUP) return TRUE;
    WindowState& state = State();
    Lock lock = state.kernel.Lock();
    const WCHAR ch = detail::CharOfKey(state, static_cast<UINT>(msg->wParam));
    if (ch == 0) return TRUE;
    Window* window = state.FindLive(msg->hwnd);
    const DWORD thread = window ? window->thread : Me();
    // The character comes before anything already queued.
    state.QueueOf(thread).posted.push_front(detail::MakeMsg(state, msg->hwnd, WM_CHAR, ch, msg->lParam));
    state.Wake(lock, thread);
    return TRUE;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg || !msg->hwnd) return 0;
    // TakeTimer puts the timer's callback in lParam. It is called directly, and the window
    // procedure does not see the tick.
    if (msg->message == WM_TIMER && msg->lParam) {
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    {
        WindowState& state = State();
        Lock lock = state.kernel.Lock();
        Window* window = state.Find(msg->hwnd);
        if (!window) return Fail<LRESULT>(ERROR_INVALID_WINDOW_HANDLE, 0);
        // Keeps a window procedure on the thread that owns its window.
        if (window->thread != Me()) return Fail<LRESULT>(ERROR_WINDOW_OF_OTHER_THREAD, 0);
    }
    return detail::CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Its lParam points to the sender's data, which is copied only on the sending path, so it
    // cannot be posted.
    if (message == WM_COPYDATA) return Fail<BOOL>(ERROR_MESSAGE_SYNC_ONLY, FALSE);
    if (!window) return detail::PostTo(Me(), nullptr, message, wParam, lParam) ? TRUE : FALSE;
    if (window == HWND_BROADCAST) {
        for (HWND handle : detail::TopLevelSnapshot()) detail::PostTo(0, handle, message, wParam, lParam);
        return TRUE;
    }
    return detail::PostTo(0, window, message, wParam, lParam) ? TRUE : FALSE;
}

// The message carries no window and DispatchMessage drops such messages, so the receiving loop
// must handle it before dispatching.
BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    if (threadId == 0) return Fail<BOOL>(ERROR_INVALID_THREAD_ID, FALSE);
    if (message == WM_COPYDATA) return Fail<BOOL>(ERROR_MESSAGE_SYNC_ONLY, FALSE);
    return detail::PostTo(threadId, nullptr, message, wParam, lParam) ? TRUE : FALSE;
}

// A second call before the quit is taken only replaces the exit code; a single WM_QUIT results.
void PostQuitMessage(int exitCode) {
    WindowState& state = State();
    const DWORD me = Me();
    Lock lock = state.kernel.Lock();
    detail::Queue& queue = state.QueueOf(me);
    queue.quit = true;
    queue.quitCode = exitCode;
    state.Wake(lock, me);
}

namespace {

// Checks the target and makes the receiver's copy of WM_COPYDATA; false (last error set) when
// the message cannot go.
bool Prepare(HWND window, UINT message, LPARAM* lParam, std::shared_ptr<void>* payload) {
    {
        WindowState& state = State();
        Lock lock = state.kernel.Lock();
        if (!state.Find(window)) return Fail<bool>(ERROR_INVALID_WINDOW_HANDLE, false);
    }
    if (message != WM_COPYDATA) return true;
    const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(*lParam);
    // A null data pointer is accepted as long as the byte count is zero.
    if (!record || (record->cbData > 0 && !record->lpData)) return Fail<bool>(ERROR_INVALID_PARAMETER, false);
    auto copy = detail::CopyOf(*record);
    *lParam = reinterpret_cast<LPARAM>(&copy->record);
    *payload = std::move(copy);
    return true;
}

}  // namespace

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window == HWND_BROADCAST) {
        // Goes through SendMessage for each window, so each gets its own copy of WM_COPYDATA, and
        // waits for one reply before sending the next.
        for (HWND handle : detail::TopLevelSnapshot()) SendMessage(handle, message, wParam, lParam);
        return 0;
    }
    std::shared_ptr<void> payload;
    if (!Prepare(window, message, &lParam, &payload)) return 0;
    return detail::Deliver(window, message, wParam, lParam, true, std::move(payload));
}

// A window of the calling thread has handled the message by the time this returns; for another
// thread's window, it is only queued.
BOOL SendNotifyMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window == HWND_BROADCAST) {
        for (HWND handle : detail::TopLevelSnapshot()) SendNotifyMessage(handle, message, wParam, lParam);
        return TRUE;
    }
    std::shared_ptr<void> payload;
    if (!Prepare(window, message, &lParam, &payload)) return FALSE;
    detail::Deliver(window, message, wParam, lParam, false, std::move(payload));
    return TRUE;
}

}  // namespace ce
