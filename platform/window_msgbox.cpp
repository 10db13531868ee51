// System message boxes: each a window of the system's own "Dialog" class, modal on the thread
// that shows it, answered at once or by the host or a test.
#include <algorithm>

#include "platform/device.h"
#include "platform/kernel.h"
#include "platform/window.h"
#include "platform/window_core.h"

namespace ce {

// Shows a modal box and settles which button it returns. Show takes the first answer it finds: a
// queued one, the answerer's, or the default button. Only an interactive host leaves the box
// waiting: Show then lists an OpenBox in open_ and pumps messages until its answer is no longer 0
// or WM_QUIT comes. BoxWindowProc sets that answer from a key or a close, and Answer sets it from
// the host's side. mutex_ guards the lists and settings and is released before the kernel lock is
// taken or the answerer runs.
struct MessageBoxHost::OpenBox {
    MessageBoxRecord record;
    DWORD thread = 0;
    std::atomic<int> answer{0};
};

// The order counts, since MessageBoxDefaultButton picks by position. An unknown type gets a single
// OK, so the list is never empty.
std::vector<int> MessageBoxButtons(UINT type) {
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL: return {IDOK, IDCANCEL};
        case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
        case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO: return {IDYES, IDNO};
        case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
        default: return {IDOK};
    }
}

// The shift turns the default-button bits into a position: MB_YESNO with MB_DEFBUTTON2 gives 0x100
// >> 8 = 1, which is IDNO. A position past the last button, such as MB_DEFBUTTON3 on a single OK,
// falls back to the first.
int MessageBoxDefaultButton(UINT type) {
    const std::vector<int> buttons = MessageBoxButtons(type);
    const std::size_t index = (type & MB_DEFMASK) >> 8;
    return buttons[index < buttons.size() ? index : 0];
}

namespace detail {

namespace {

bool Offers(UINT type, int button) {
    const std::vector<int> buttons = MessageBoxButtons(type);
    return std::find(buttons.begin(), buttons.end(), button) != buttons.end();
}

// The box's window, owned by the owner's top-level window, which it disables meanwhile.
struct BoxWindow {
    HWND window = nullptr;
    HWND disabledOwner = nullptr;
};

BoxWindow OpenBoxWindow(HWND owner, const std::u16string& caption, UINT type) {
    WindowState& state = State();
    BoxWindow box;
    std::shared_ptr<WindowClass> boxClass;
    HWND top = nullptr;
    SIZE screen{};
    {
        Lock lock = state.kernel.Lock();
        for (const auto& windowClass : state.classes) {
            if (windowClass->system && windowClass->name == kBoxClass) boxClass = windowClass;
        }
        if (owner) top = state.TopLevelOf(owner);
        screen = state.ScreenSizeLocked();
    }
    // Only an owner found enabled is disabled and remembered, so closing a nested box does not
    // enable a window that an outer box still holds disabled.
    if (top && IsWindowEnabled(top)) {
        EnableWindow(top, FALSE);
        box.disabledOwner = top;
    }
    // Capped to the screen and centred: at 480 x 800 the box is 440 x 240, at x = (480 - 440) / 2
    // = 20 and y = (800 - 240) / 2 = 280.
    const int width = std::min<int>(screen.cx, 440);
    const int height = std::min<int>(screen.cy, 240);
    const DWORD exStyle = (type & MB_TOPMOST) ? WS_EX_TOPMOST : 0;
    box.window = CreateWindowOf(boxClass, exStyle, caption.c_str(), WS_POPUP | WS_CAPTION | WS_VISIBLE,
                                (screen.cx - width) / 2, (screen.cy - height) / 2, width, height, top, nullptr,
                                nullptr, nullptr, Device::Current().windows().ProcessOfThread(Me()));
    return box;
}

void CloseBoxWindow(const BoxWindow& box) {
    // The owner takes input again before the box hands it the foreground.
    if (box.disabledOwner) EnableWindow(box.disabledOwner, TRUE);
    if (box.window) DestroyWindow(box.window);
}

}  // namespace

// Show keeps the box's type in the window's long at 0 and the address of its answer in
// GWL_USERDATA. The address is null except while Show waits, and without it a press does nothing.
LRESULT BoxWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* answer = reinterpret_cast<std::atomic<int>*>(GetWindowLongPtr(window, GWL_USERDATA));
    const UINT type = static_cast<UINT>(GetWindowLongPtr(window, 0));
    const auto press = [&](int button) {
        int expected = 0;
        // The first press wins, and only for a button the box has: Escape on MB_YESNO changes
        // nothing.
        if (answer && Offers(type, button)) answer->compare_exchange_strong(expected, button);
    };
    switch (message) {
        case WM_KEYDOWN:
            if (wParam == VK_RETURN) press(MessageBoxDefaultButton(type));
            if (wParam == VK_ESCAPE) press(IDCANCEL);
            return 0;
        // MB_YESNO has neither a cancel nor a single button, so 0 is pressed, which no box offers,
        // and the box stays open.
        case WM_CLOSE:
            // Closing is cancelling, where the box can be cancelled; a single button closes too.
            press(Offers(type, IDCANCEL) ? IDCANCEL : MessageBoxButtons(type).size() == 1 ? IDOK : 0);
            return 0;
        default: return DefWindowProc(window, message, wParam, lParam);
    }
}

}  // namespace detail

void MessageBoxHost::QueueAnswer(int button) {
    std::lock_guard lock(mutex_);
    queued_.push_back(button);
}

void MessageBoxHost::QueueFailure() {
    std::lock_guard lock(mutex_);
    ++failures_;
}

void MessageBoxHost::SetAnswerer(Answerer answerer) {
    std::lock_guard lock(mutex_);
    answerer_ = std::move(answerer);
}

void MessageBoxHost::SetInteractive(bool interactive) {
    std::lock_guard lock(mutex_);
    interactive_ = interactive;
}

bool MessageBoxHost::Interactive() const {
    std::lock_guard lock(mutex_);
    return interactive_;
}

// Answers the box opened last. The shared pointer keeps it alive if Show finishes meanwhile. The
// exchange fails once an answer is set, so a second call returns false. The wake is needed because
// the box's thread may be asleep in its pump.
bool MessageBoxHost::Answer(int button) {
    std::shared_ptr<OpenBox> box;
    {
        std::lock_guard lock(mutex_);
        if (open_.empty()) return false;
        box = open_.back();
    }
    if (!detail::Offers(box->record.type, button)) return false;
    int expected = 0;
    if (!box->answer.compare_exchange_strong(expected, button)) return false;
    detail::WindowState& state = detail::State();
    detail::Lock lock = state.kernel.Lock();
    state.Wake(lock, box->thread);
    return true;
}

std::vector<MessageBoxRecord> MessageBoxHost::Open() const {
    std::lock_guard lock(mutex_);
    std::vector<MessageBoxRecord> out;
    for (const auto& box : open_) out.push_back(box->record);
    return out;
}

// The test reads the atomic openCount_ instead of open_, so it needs no mutex_ under the kernel
// lock. Show raises the count after listing the box, so a waiter let through can find it.
bool MessageBoxHost::WaitForOpen(DWORD ms, std::size_t count) {
    Kernel& kernel = Device::Current().kernel();
    detail::Lock lock = kernel.Lock();
    const std::function<bool()> ready = [&] { return openCount_.load() >= count; };
    return kernel.WaitUntil(lock, ready, kernel.clock().DeadlineAfter(ms));
}

std::vector<MessageBoxRecord> MessageBoxHost::Shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

void MessageBoxHost::ClearShown() {
    std::lock_guard lock(mutex_);
    shown_.clear();
}

int MessageBoxHost::Show(HWND owner, const WCHAR* text, const WCHAR* caption, UINT type) {
    MessageBoxRecord record{owner, text ? text : u"", caption ? caption : u"", type, 0, nullptr};
    Answerer answerer;
    bool interactive = false;
    {
        std::lock_guard lock(mutex_);
        // A queued failure comes before a queued answer and leaves that answer for the next box.
        if (failures_ > 0) {
            --failures_;
            return detail::Fail(ERROR_NOT_ENOUGH_MEMORY, 0);
        }
        if (!queued_.empty()) {
            record.answer = queued_.front();
            queued_.pop_front();
        }
        answerer = answerer_;
        interactive = interactive_;
    }
    const detail::BoxWindow box = detail::OpenBoxWindow(owner, record.caption, type);
    if (!box.window) {
        detail::CloseBoxWindow(box);
        return 0;
    }
    record.window = box.window;
    SetWindowLongPtr(box.window, 0, static_cast<LONG_PTR>(type));
    // The answerer sees the box up, as a person would.
    if (record.answer == 0 && answerer) record.answer = answerer(record);
    if (record.answer == 0 && !interactive) record.answer = MessageBoxDefaultButton(type);
    if (record.answer == 0) {
        auto open = std::make_shared<OpenBox>();
        open->record = record;
        open->thread = GetCurrentThreadId();
        SetWindowLongPtr(box.window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(&open->answer));
        {
            std::lock_guard lock(mutex_);
            open_.push_back(open);
        }
        {
            Kernel& kernel = Device::Current().kernel();
            detail::Lock lock = kernel.Lock();
            ++openCount_;
            kernel.Notify(lock);
        }
        // Modal: this thread's windows keep working until the answer comes.
        const std::function<bool()> answered = [&] { return open->answer.load() != 0; };
        bool quit = false;
        WPARAM quitCode = 0;
        while (!answered()) {
            MSG msg{};
            if (!detail::Pump(&msg, detail::Filter{}, true, true, &answered)) continue;
            // WM_QUIT is meant for the loop outside: the box ends with 0, and the message is
            // posted again below with its exit code.
            if (msg.message == WM_QUIT) {
                quit = true;
                quitCode = msg.wParam;
                break;
            }
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        record.answer = quit ? 0 : open->answer.load();
        // Cleared while the answer still exists, because destroying the window can send more
        // messages to BoxWindowProc, which reads this address.
        SetWindowLongPtr(box.window, GWL_USERDATA, 0);
        {
            std::lock_guard lock(mutex_);
            std::erase(open_, open);
        }
        --openCount_;
        if (quit) PostQuitMessage(static_cast<int>(quitCode));
    }
    detail::CloseBoxWindow(box);
    std::lock_guard lock(mutex_);
    shown_.push_back(record);
    return record.answer;
}

int MessageBox(HWND owner, const WCHAR* text, const WCHAR* caption, UINT type) {
    if (owner && !IsWindow(owner)) return detail::Fail(ERROR_INVALID_WINDOW_HANDLE, 0);
    return Device::Current().messageBoxes().Show(owner, text, caption, type);
}

}  // namespace ce
