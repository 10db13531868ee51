// The shell's desktop and its rule for the hardware buttons (shell.h).
#include <string>

#include "platform/debug.h"
#include "platform/device/device.h"
#include "platform/format.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/process.h"
#include "platform/process/processes.h"
#include "platform/shell.h"
#include "platform/shell/shell_service.h"
#include "platform/text.h"
#include "platform/window.h"
#include "platform/window/windows.h"

namespace ce {

namespace {

constexpr const WCHAR* kDesktopClass = u"DesktopExplorerWindow";
constexpr const WCHAR* kButtonKeys = u"Software\\Microsoft\\Shell\\Keys";

LRESULT DesktopProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            return 1;
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE) InvalidateRect(window, nullptr, FALSE);
            return 0;
        case WM_PAINT: {
            // Only while in front: behind a program, drawing would show through its window.
            PAINTSTRUCT paint{};
            const HDC dc = BeginPaint(window, &paint);
            if (dc && GetForegroundWindow() == window) {
                FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            }
            EndPaint(window, &paint);
            return 0;
        }
        case WM_SETTINGCHANGE:
            MoveWindow(window, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), FALSE);
            return 0;
        case WM_CLOSE:
            return 0;  // no program closes the desktop
        default:
            return DefWindowProc(window, message, wParam, lParam);
    }
}

// The command of a button: "Default", else "ResetCmd"; nullopt when it is no button.
std::optional<std::u16string> ButtonCommand(BYTE vk) {
    const std::u16string key = Format(u"%s\\40%02X", kButtonKeys, static_cast<unsigned>(vk));
    for (const WCHAR* value : {u"Default", u"ResetCmd"}) {
        WCHAR command[2 * MAX_PATH] = {};
        if (RegistryGetString(HKEY_LOCAL_MACHINE, key.c_str(), value, command, 2 * MAX_PATH) == S_OK && command[0]) {
            return std::u16string(command);
        }
    }
    return std::nullopt;
}

std::u16string ProgramOfWindow(HWND window) {
    DWORD processId = 0;
    if (!window || !GetWindowThreadProcessId(window, &processId) || processId == 0) return u"";
    const auto process = Device::Current().processes().Find(processId);
    return process ? process->path() : u"";
}

// The first window in z-order of a running program that can take the foreground.
HWND WindowOfProgram(const std::u16string& program) {
    struct Search {
        const std::u16string* program;
        HWND found;
    } search{&program, nullptr};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto* search = reinterpret_cast<Search*>(parameter);
            if (!IsWindowVisible(window) || !IsWindowEnabled(window)) return TRUE;
            if (!EqualNoCase(ProgramOfWindow(window), *search->program)) return TRUE;
            search->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

bool Shell::StartDesktop() {
    std::unique_lock lock(desktopMutex_);
    if (desktopThread_) return desktop_ != nullptr;
    desktopReady_ = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    if (!desktopReady_) return false;
    desktopThread_ = CreateThread(nullptr, 0, &Shell::DesktopThread, this, 0, &desktopThreadId_);
    if (!desktopThread_) {
        CloseHandle(desktopReady_);
        desktopReady_ = nullptr;
        return false;
    }
    const HANDLE ready = desktopReady_;
    lock.unlock();
    WaitForSingleObject(ready, INFINITE);
    lock.lock();
    if (!desktop_) return false;
    Device::Current().windows().SetKeyFilter([this](UINT vk, bool down) { return FilterKey(vk, down); });
    return true;
}

HWND Shell::Desktop() const {
    std::lock_guard lock(desktopMutex_);
    return desktop_;
}

DWORD Shell::DesktopThread(void* self) {
    Shell& shell = *static_cast<Shell*>(self);
    // Whichever thread booted the phone, the desktop is the shell's.
    Device::Current().processes().DisownCurrentThread();
    WNDCLASS wc{};
    wc.lpfnWndProc = &DesktopProc;
    wc.lpszClassName = kDesktopClass;
    HWND window = nullptr;
    if (RegisterClass(&wc)) {
        window = CreateWindowEx(0, kDesktopClass, u"Desktop", 0, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                                GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, nullptr, nullptr);
    }
    if (window) {
        SetWindowPos(window, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        if (!GetForegroundWindow()) Device::Current().windows().ActivateInPlace(window);
    }
    HANDLE ready = nullptr;
    {
        std::lock_guard lock(shell.desktopMutex_);
        shell.desktop_ = window;
        ready = shell.desktopReady_;
    }
    SetEvent(ready);
    if (!window) return 1;
    MSG msg{};
    while (GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
    DestroyWindow(window);
    UnregisterClass(kDesktopClass, nullptr);
    return 0;
}

void Shell::StopDesktop() {
    HANDLE thread = nullptr;
    DWORD threadId = 0;
    {
        std::lock_guard lock(desktopMutex_);
        std::swap(thread, desktopThread_);
        threadId = desktopThreadId_;
    }
    if (!thread) return;
    Device::Current().windows().SetKeyFilter(nullptr);
    PostThreadMessage(threadId, WM_QUIT, 0, 0);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    std::lock_guard lock(desktopMutex_);
    desktop_ = nullptr;
    CloseHandle(desktopReady_);
    desktopReady_ = nullptr;
}

bool Shell::FilterKey(UINT vk, bool down) {
    const std::size_t key = vk & 0xFF;
    {
        std::lock_guard lock(desktopMutex_);
        if (takenKeys_[key]) {
            if (!down) takenKeys_[key] = false;
            return true;
        }
    }
    if (!down) return false;
    bool taken = false;
    if (key == VK_THOME) {
        if (const HWND desktop = Desktop()) SetForegroundWindow(desktop);
        taken = true;
    } else {
        taken = PressButton(static_cast<BYTE>(key));
    }
    if (taken) {
        std::lock_guard lock(desktopMutex_);
        takenKeys_[key] = true;
    }
    return taken;
}

bool Shell::PressButton(BYTE vk) {
    const auto command = ButtonCommand(vk);
    if (!command) return false;
    const ShellCommand parts = SplitShellCommand(*command);
    const auto followed = FollowShortcuts(parts);
    const auto program = followed ? Device::Current().processes().Resolve(followed->target) : std::nullopt;
    if (program) {
        if (EqualNoCase(ProgramOfWindow(GetForegroundWindow()), *program)) return false;
        if (const HWND running = WindowOfProgram(*program)) {
            SetForegroundWindow(running);
            return true;
        }
    }
    SHELLEXECUTEINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpFile = parts.target.c_str();
    info.lpParameters = parts.arguments.empty() ? nullptr : parts.arguments.c_str();
    info.nShow = SW_SHOW;
    if (!ShellExecuteEx(&info)) {
        const DWORD error = GetLastError();
        OutputDebugString(Format(u"Shell: the button %02X cannot start %s (error %u)\n", static_cast<unsigned>(vk),
                                 command->c_str(), static_cast<unsigned>(error))
                              .c_str());
    }
    return true;
}

}  // namespace ce
