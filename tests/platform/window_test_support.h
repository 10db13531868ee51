// Windows for tests: a window procedure that records what it gets and lets a test answer, and
// windows that live on threads of their own.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kernel.h"
#include "platform/window.h"
#include "platform/window/windows.h"
#include "tests/support/device_fixture.h"

namespace ce::test {

struct Received {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD thread;
};

// What a test window does: every message is recorded, then `on` may answer it; without an
// answer it goes to DefWindowProc.
class Behaviour {
public:
    using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

    explicit Behaviour(Handler on = nullptr) : on(std::move(on)) {}

    void Record(const Received& received) {
        std::lock_guard lock(mutex_);
        log_.push_back(received);
    }
    std::vector<Received> Log() const {
        std::lock_guard lock(mutex_);
        return log_;
    }
    // The messages received, in order, leaving out those not in `only` (all when empty).
    std::vector<UINT> Messages(std::vector<UINT> only = {}) const {
        std::vector<UINT> out;
        for (const Received& received : Log()) {
            if (only.empty() || std::find(only.begin(), only.end(), received.message) != only.end()) {
                out.push_back(received.message);
            }
        }
        return out;
    }
    std::vector<Received> Of(UINT message) const {
        std::vector<Received> out;
        for (const Received& received : Log()) {
            if (received.message == message) out.push_back(received);
        }
        return out;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        log_.clear();
    }

    Handler on;

private:
    mutable std::mutex mutex_;
    std::vector<Received> log_;
};

// The procedure of the test class: its Behaviour comes in CREATESTRUCT's parameter and is kept
// in the window's first extra slot.
inline LRESULT TestWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Behaviour* behaviour = nullptr;
    if (message == WM_CREATE) {
        behaviour = static_cast<Behaviour*>(reinterpret_cast<CREATESTRUCT*>(lParam)->lpCreateParams);
        SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(behaviour));
    } else {
        behaviour = reinterpret_cast<Behaviour*>(GetWindowLongPtr(hwnd, 0));
    }
    if (!behaviour) return DefWindowProc(hwnd, message, wParam, lParam);
    behaviour->Record({hwnd, message, wParam, lParam, GetCurrentThreadId()});
    if (behaviour->on) {
        if (auto result = behaviour->on(hwnd, message, wParam, lParam)) return *result;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

inline constexpr const WCHAR* kTestClass = u"TestWindow";

// Registers the test class for the calling thread's process.
inline void RegisterTestClass() {
    WNDCLASS wc{};
    wc.lpfnWndProc = TestWindowProc;
    wc.cbWndExtra = sizeof(LONG_PTR) * 2;
    wc.lpszClassName = kTestClass;
    ASSERT_NE(RegisterClass(&wc), 0);
}

inline HWND MakeWindow(Behaviour* behaviour, DWORD style = WS_VISIBLE, RECT rect = {0, 0, 100, 100},
                       HWND parent = nullptr, const WCHAR* title = u"", DWORD exStyle = 0) {
    return CreateWindowEx(exStyle, kTestClass, title, style, rect.left, rect.top, rect.right - rect.left,
                          rect.bottom - rect.top, parent, nullptr, nullptr, behaviour);
}

// Dispatches everything queued now for the calling thread.
inline int PumpAll() {
    int count = 0;
    MSG msg{};
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
        ++count;
    }
    return count;
}

// Runs a body on a new device thread.
inline HANDLE StartThread(std::function<DWORD()> body, DWORD* id = nullptr) {
    auto* heap = new std::function<DWORD()>(std::move(body));
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void* arg) -> DWORD {
            std::unique_ptr<std::function<DWORD()>> run(static_cast<std::function<DWORD()>*>(arg));
            return (*run)();
        },
        heap, 0, id);
    if (!thread) delete heap;
    return thread;
}

inline DWORD JoinThread(HANDLE thread) {
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_TRUE(CloseHandle(thread));
    return code;
}

// The message that ends a WindowThread's loop.
inline constexpr UINT kStopLoop = WM_APP + 0x3FF;

// A window on a thread of its own, running the usual message loop until Stop().
class WindowThread {
public:
    explicit WindowThread(Behaviour* behaviour, DWORD style = WS_VISIBLE, RECT rect = {0, 0, 100, 100},
                          const WCHAR* title = u"") {
        HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        thread_ = StartThread(
            [this, behaviour, style, rect, title, ready]() -> DWORD {
                hwnd_ = MakeWindow(behaviour, style, rect, nullptr, title);
                SetEvent(ready);
                MSG msg{};
                while (GetMessage(&msg, nullptr, 0, 0) == TRUE) {
                    if (msg.message == kStopLoop) {
                        DestroyWindow(hwnd_);
                        return 0;
                    }
                    TranslateMessage(&msg);
                    DispatchMessage(&msg);
                }
                return static_cast<DWORD>(msg.wParam);
            },
            &id_);
        EXPECT_EQ(WaitForSingleObject(ready, INFINITE), WAIT_OBJECT_0);
        CloseHandle(ready);
    }
    ~WindowThread() { Stop(); }
    WindowThread(const WindowThread&) = delete;
    WindowThread& operator=(const WindowThread&) = delete;

    HWND hwnd() const { return hwnd_; }
    DWORD id() const { return id_; }
    void Stop() {
        if (!thread_) return;
        PostThreadMessage(id_, kStopLoop, 0, 0);
        JoinThread(thread_);
        thread_ = nullptr;
    }

private:
    HANDLE thread_ = nullptr;
    DWORD id_ = 0;
    HWND hwnd_ = nullptr;
};

// A fresh phone with the test class registered.
class WindowTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        RegisterTestClass();
    }
    Windows& windows() { return device().windows(); }
};

}  // namespace ce::test
