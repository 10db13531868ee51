// The shell's desktop, the Today screen, and its rule for the hardware buttons (shell.h).
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/debug.h"
#include "platform/device/device.h"
#include "platform/format.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/process.h"
#include "platform/process/processes.h"
#include "platform/shell.h"
#include "platform/shell/shell_service.h"
#include "platform/shell/today_screen.h"
#include "platform/text.h"
#include "platform/window.h"
#include "platform/window/windows.h"

namespace ce {

namespace {

// Runs a full-screen window behind the programs that shows the Today picture, and decides which
// key presses the shell keeps for itself. StartDesktop makes the thread that owns the window and
// its DesktopState, waits until the window is published, then installs FilterKey; StopDesktop
// takes the filter away first and then ends the thread. In DesktopProc a change marks the picture
// stale, and the next WM_PAINT renders it and copies it out. Taps and button presses both end in
// BringOrStart, which prefers a running program's window to a new start. desktopMutex_ guards what
// the threads share: handles, taken keys and key names.
constexpr const WCHAR* kDesktopClass = u"DesktopExplorerWindow";
constexpr const WCHAR* kButtonKeys = u"Software\\Microsoft\\Shell\\Keys";
constexpr UINT_PTR kClockTimer = 1;
// What the desktop shows may have changed: it draws itself again.
constexpr UINT kRefresh = WM_USER + 1;

struct DesktopState {
    TodayScreen today;
    // True at first, so the first WM_PAINT renders; it stays true after a failed render, so the
    // next paint tries again.
    bool stale = true;
    std::optional<std::u16string> pressed;  // the shortcut the stylus went down on
};

DesktopState* StateOf(HWND window) { return reinterpret_cast<DesktopState*>(GetWindowLongPtr(window, GWL_USERDATA)); }

SIZE ScreenSize() { return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

// The registry key of a button under HKEY_LOCAL_MACHINE: "40" and the key code as two hex digits,
// so 0xC1 gives "Software\Microsoft\Shell\Keys\40C1".
std::u16string ButtonKey(BYTE vk) { return Format(u"%s\\40%02X", kButtonKeys, static_cast<unsigned>(vk)); }

// The command of a button: "Default", else "ResetCmd"; nullopt when it is no button.
std::optional<std::u16string> ButtonCommand(BYTE vk) {
    const std::u16string key = ButtonKey(vk);
    for (const WCHAR* value : {u"Default", u"ResetCmd"}) {
        WCHAR command[2 * MAX_PATH] = {};
        // An empty value counts as missing, so an empty "Default" still falls through to
        // "ResetCmd".
        if (RegistryGetString(HKEY_LOCAL_MACHINE, key.c_str(), value, command, 2 * MAX_PATH) == S_OK && command[0]) {
            return std::u16string(command);
        }
    }
    return std::nullopt;
}

// For each button the host has a key for, a line saying which key starts which program.
std::vector<std::u16string> ButtonNotes(const std::map<BYTE, std::u16string>& keyNames) {
    std::vector<std::u16string> notes;
    for (const auto& [vk, keyName] : keyNames) {
        WCHAR name[MAX_PATH] = {};
        // A button without a "Name" value gets no line, even when the host has a key for it.
        if (RegistryGetString(HKEY_LOCAL_MACHINE, ButtonKey(vk).c_str(), u"Name", name, MAX_PATH) != S_OK || !name[0]) {
            continue;
        }
        notes.push_back(Format(u"The %s key (%s) starts %s.", name, keyName.c_str(), name));
    }
    return notes;
}

// Path of the program that owns the window; empty for a null window, a window without a process,
// or a process no longer found. Callers compare the result with a program's path, so an empty text
// means "not this program".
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
    // EnumWindows walks from the top of the z-order down, and returning FALSE ends the walk, so
    // the first match is the topmost one. The lambda captures nothing because it must convert to a
    // plain function pointer; its input and result travel through the LPARAM.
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

// The program a command ends at, through its shortcuts.
std::optional<std::u16string> ProgramOf(const ShellCommand& parts) {
    const auto followed = FollowShortcuts(parts);
    return followed ? Device::Current().processes().Resolve(followed->target) : std::nullopt;
}

// Brings the first window of the command's program forward when it runs, else carries out the
// command; a failure goes to the debug output as "Shell: <what> (error N)".
void BringOrStart(const ShellCommand& parts, const std::optional<std::u16string>& program, std::u16string_view what) {
    if (program) {
        if (const HWND running = WindowOfProgram(*program)) {
            SetForegroundWindow(running);
            return;
        }
    }
    SHELLEXECUTEINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_NO_UI;
    // The command goes in as given, not as the resolved program, because ShellExecuteEx follows
    // the shortcuts itself and adds their arguments. The pointers refer to strings in parts, which
    // outlive the call.
    info.lpFile = parts.target.c_str();
    info.lpParameters = parts.arguments.empty() ? nullptr : parts.arguments.c_str();
    info.nShow = SW_SHOW;
    if (!ShellExecuteEx(&info)) {
        // Read before anything else, as later calls may overwrite the thread's last error.
        const DWORD error = GetLastError();
        const std::u16string line = Format(u"Shell: %s (error %u)\n", std::u16string(what).c_str(),
                                           static_cast<unsigned>(error));
        OutputDebugString(line.c_str());
    }
}

// Marks the picture stale and leaves the rendering to WM_PAINT, so several changes in a row cost
// one render. The FALSE asks for no erase, since Paint covers the area itself.
void Refresh(HWND window, DesktopState& state) {
    state.stale = true;
    InvalidateRect(window, nullptr, FALSE);
}

void Paint(HWND window, DesktopState& state) {
    PAINTSTRUCT paint{};
    const HDC dc = BeginPaint(window, &paint);
    // The picture is brought up to date even when the window is not in front. ButtonKeyNames locks
    // desktopMutex_, so no thread may hold that mutex while it waits for this one.
    if (dc && state.stale) {
        state.stale = !state.today.Render(ScreenSize(), ButtonNotes(Device::Current().shell().ButtonKeyNames()));
    }
    // Only while in front: behind a program, drawing would show through its window.
    if (dc && GetForegroundWindow() == window) {
        const RECT& area = paint.rcPaint;
        if (const HDC picture = state.today.Picture()) {
            BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, picture, area.left,
                   area.top, SRCCOPY);
        } else {
            FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        }
    }
    // Ends the paint even when nothing was drawn; the area then counts as valid, and WM_ACTIVATE
    // invalidates the whole window when the desktop comes forward.
    EndPaint(window, &paint);
}

POINT PointOf(LPARAM lParam) { return {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

LRESULT DesktopProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
        // Keeps the DesktopState that DesktopThread passed to CreateWindowEx; StateOf finds it
        // here for the messages that follow.
        SetWindowLongPtr(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return 0;
    }
    DesktopState* state = StateOf(window);
    // Messages that arrive before WM_CREATE find no state yet and get the default handling.
    if (!state) return DefWindowProc(window, message, wParam, lParam);
    switch (message) {
        case WM_ERASEBKGND:
            // Says the background is erased, so no blank frame flashes before Paint copies the
            // picture.
            return 1;
        case WM_ACTIVATE:
            // The clock runs on only while it shows.
            if (LOWORD(wParam) == WA_INACTIVE) {
                KillTimer(window, kClockTimer);
            } else {
                SetTimer(window, kClockTimer, TodayScreen::UntilNextMinute(), nullptr);
                Refresh(window, *state);
            }
            return 0;
        case WM_TIMER:
            if (wParam != kClockTimer) return 0;
            // Setting a timer with the same id replaces it, so each tick aims afresh at the next
            // full minute and delays do not add up.
            SetTimer(window, kClockTimer, TodayScreen::UntilNextMinute(), nullptr);
            Refresh(window, *state);
            return 0;
        case WM_PAINT:
            Paint(window, *state);
            return 0;
        case WM_DEVICECHANGE:
            Refresh(window, *state);
            return TRUE;
        case WM_FILECHANGEINFO:
            // The window that receives the record has to hand it back; nothing after this line may
            // read it.
            SHChangeNotifyFree(reinterpret_cast<FILECHANGENOTIFY*>(lParam));
            Refresh(window, *state);
            return 0;
        case kRefresh:
            Refresh(window, *state);
            return 0;
        case WM_LBUTTONDOWN:
            state->pressed = state->today.ShortcutAt(PointOf(lParam));
            return 0;
        case WM_LBUTTONUP: {
            // A tap: down and up on the same shortcut.
            const auto pressed = std::exchange(state->pressed, std::nullopt);
            if (!pressed || state->today.ShortcutAt(PointOf(lParam)) != pressed) return 0;
            const ShellCommand parts{*pressed, u""};
            BringOrStart(parts, ProgramOf(parts), Format(u"the shortcut %s cannot start", pressed->c_str()));
            return 0;
        }
        case WM_SETTINGCHANGE:
            MoveWindow(window, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), FALSE);
            // The picture is fitted to the new screen size at the next paint, as Render gets
            // ScreenSize() each time.
            Refresh(window, *state);
            return 0;
        case WM_CLOSE:
            return 0;  // no program closes the desktop
        default:
            return DefWindowProc(window, message, wParam, lParam);
    }
}

}  // namespace

bool Shell::StartDesktop() {
    std::unique_lock lock(desktopMutex_);
    // The thread handle marks a start already made. It stays set when the window could not be
    // made, so later calls answer false without another try until StopDesktop clears it.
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
    // DesktopThread needs desktopMutex_ to publish its window before it signals, so waiting with
    // the lock held would block both threads for good.
    lock.unlock();
    WaitForSingleObject(ready, INFINITE);
    lock.lock();
    if (!desktop_) return false;
    // Installed last, so no key reaches FilterKey before the desktop window exists.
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
    // Lives on this thread's stack while the window holds a bare pointer to it, so the window must
    // be destroyed before this function returns.
    DesktopState state;
    WNDCLASS wc{};
    wc.lpfnWndProc = &DesktopProc;
    wc.lpszClassName = kDesktopClass;
    HWND window = nullptr;
    if (RegisterClass(&wc)) {
        window = CreateWindowEx(0, kDesktopClass, u"", 0, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                                GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, nullptr, &state);
    }
    if (window) {
        // A shortcut put in or taken out of the Start Menu shows at once.
        WCHAR startMenu[MAX_PATH] = {};
        if (SHGetSpecialFolderPath(nullptr, startMenu, CSIDL_STARTMENU, FALSE)) {
            SHCHANGENOTIFYENTRY entry{static_cast<DWORD>(SHCNE_CREATE | SHCNE_DELETE | SHCNE_RENAMEITEM), startMenu,
                                      FALSE};
            SHChangeNotifyRegister(window, &entry);
        }
        // Shown at the bottom and without activation, so programs already open keep their place;
        // the desktop takes the foreground below only when no window has it.
        SetWindowPos(window, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        if (!GetForegroundWindow()) Device::Current().windows().ActivateInPlace(window);
    }
    HANDLE ready = nullptr;
    {
        std::lock_guard lock(shell.desktopMutex_);
        shell.desktop_ = window;
        ready = shell.desktopReady_;
    }
    // Signalled on failure too, with desktop_ left null; otherwise StartDesktop would wait for
    // ever.
    SetEvent(ready);
    if (!window) return 1;
    MSG msg{};
    while (GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
    SHChangeNotifyDeregister(window);
    DestroyWindow(window);
    UnregisterClass(kDesktopClass, nullptr);
    return 0;
}

void Shell::StopDesktop() {
    HANDLE thread = nullptr;
    DWORD threadId = 0;
    {
        std::lock_guard lock(desktopMutex_);
        // Taking the handle out under the lock lets one caller do the stopping; a second call
        // finds null and returns.
        std::swap(thread, desktopThread_);
        threadId = desktopThreadId_;
    }
    if (!thread) return;
    Device::Current().windows().SetKeyFilter(nullptr);
    PostThreadMessage(threadId, WM_QUIT, 0, 0);
    // Waits without desktopMutex_, because the desktop thread may still need it for a last paint.
    // The ready event is closed only after the wait, when the thread can no longer use it.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    std::lock_guard lock(desktopMutex_);
    desktop_ = nullptr;
    CloseHandle(desktopReady_);
    desktopReady_ = nullptr;
}

// Once the shell takes a key down, it also takes the repeats and the key up, so programs never see
// half a press. For example, VK_THOME down brings the desktop forward and sets its bit, a repeated
// down returns true without acting again, and the up clears the bit and returns true. A key that
// was not taken passes through, its up included.
bool Shell::FilterKey(UINT vk, bool down) {
    const std::size_t key = vk & 0xFF;
    {
        std::lock_guard lock(desktopMutex_);
        if (takenKeys_[key]) {
            if (!down) takenKeys_[key] = false;
            return true;
        }
    }
    // The lock is released by now: Desktop() takes the same mutex, which is not recursive.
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
    const auto program = ProgramOf(parts);
    // The button's program is already in front, so the key is left to it as ordinary input.
    if (program && EqualNoCase(ProgramOfWindow(GetForegroundWindow()), *program)) return false;
    // The key counts as taken even when the start fails; the failure goes to the debug output.
    BringOrStart(parts, program,
                 Format(u"the button %02X cannot start %s", static_cast<unsigned>(vk), command->c_str()));
    return true;
}

void Shell::SetButtonKeyName(BYTE vk, std::u16string name) {
    HWND desktop = nullptr;
    {
        std::lock_guard lock(desktopMutex_);
        if (name.empty()) {
            buttonKeyNames_.erase(vk);
        } else {
            buttonKeyNames_[vk] = std::move(name);
        }
        desktop = desktop_;
    }
    // Posted rather than called, since the picture belongs to the desktop's thread, and outside
    // the lock, which Paint takes to read the names.
    if (desktop) PostMessage(desktop, kRefresh, 0, 0);
}

// Returns a copy, so the caller can walk the names without holding the lock.
std::map<BYTE, std::u16string> Shell::ButtonKeyNames() const {
    std::lock_guard lock(desktopMutex_);
    return buttonKeyNames_;
}

}  // namespace ce
