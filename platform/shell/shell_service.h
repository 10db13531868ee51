// The shell service of one phone (Device::shell()): special folders and language as the host
// and tests set them, screen chrome, memory and idle records, and the notifications' poster.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files/files_service.h"
#include "platform/registry/registry_service.h"
#include "platform/shell.h"

namespace ce {

// A shortcut's or a command line's parts.
struct ShellCommand {
    std::u16string target;
    std::u16string arguments;
};
// Splits a command into its target (unquoted) and its arguments: a quoted target ends at its
// closing quote; an unquoted one at the first blank after ".exe" or ".lnk", else it is the
// whole text.
ShellCommand SplitShellCommand(std::u16string_view command);
// The command of a shortcut file of the device; nullopt when unreadable or no shortcut.
std::optional<std::u16string> ReadShortcut(std::u16string_view path);
// A command with its shortcuts followed, as ShellExecuteEx follows them: the target it ends at,
// each shortcut's arguments before those given. nullopt when a shortcut on the way cannot be
// read or they nest too deep.
std::optional<ShellCommand> FollowShortcuts(ShellCommand command);

class Shell {
public:
    using MessagePoster = std::function<BOOL(HWND, UINT, WPARAM, LPARAM)>;

    struct Chrome {
        bool taskbar = true;
        bool sipButton = true;
        bool startIcon = true;
        bool sipShown = false;
        HWND fullScreenWindow = nullptr;  // the last window that hid the taskbar
    };

    // Hooks itself into the registry's and the file system's change hooks.
    Shell(Registry& registry, Files& files);
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // --- special folders and language ---
    std::optional<std::u16string> SpecialFolder(int csidl) const;
    // nullopt makes the query fail; a text (even empty) is what it answers.
    void SetSpecialFolder(int csidl, std::optional<std::u16string> path);
    void ResetSpecialFolders();
    LANGID UILanguage() const;
    void SetUILanguage(LANGID language);

    // --- screen chrome, memory, idle ---
    Chrome chrome() const;
    void SetAvailableMemory(DWORD bytes);
    // The byte counts SHCloseApps was asked for, in order.
    std::vector<DWORD> CloseAppsRequests() const;
    DWORD IdleTimerResets() const;
    // Each SHSipPreference, in order.
    std::vector<std::pair<HWND, SIPSTATE>> SipPreferences() const;

    // --- the desktop and the buttons (above) ---
    // Starts the desktop and the watch on the keys, on the booted phone. True once they run
    // (also when started before); false when the thread or the window cannot be made.
    bool StartDesktop();
    // Null until started.
    HWND Desktop() const;
    // What the host's keyboard calls a hardware button (Enter for the button 0xC1): the desktop
    // says which key starts the button's program. An empty name takes it away.
    void SetButtonKeyName(BYTE vk, std::u16string name);
    std::map<BYTE, std::u16string> ButtonKeyNames() const;

    // --- notifications ---
    // Null restores ce::PostMessage.
    void SetMessagePoster(MessagePoster poster);
    // File change records handed to windows and not yet freed.
    std::size_t OutstandingFileChanges() const;
    // Registry notifications registered now.
    std::size_t RegistryNotifications() const;

    // --- the calls above, with their results ---
    BOOL FullScreen(HWND window, DWORD state);
    BOOL ShowSip(DWORD flags);
    BOOL SipInfo(SIPINFO* info) const;
    BOOL SipPreference(HWND window, SIPSTATE state);
    BOOL CloseApps(DWORD bytes);
    void ResetIdleTimer();
    BOOL ChangeNotifyRegister(HWND window, const SHCHANGENOTIFYENTRY* entry);
    BOOL ChangeNotifyDeregister(HWND window);
    void ChangeNotifyFree(FILECHANGENOTIFY* notify);
    HRESULT NotifyRegistry(HKEY key, const WCHAR* subKey, const WCHAR* valueName, HWND window, UINT message,
                           REGISTRYNOTIFYCALLBACK callback, DWORD userData, NOTIFICATIONCONDITION* condition,
                           HREGNOTIFY* notify);
    HRESULT CloseRegistryNotification(HREGNOTIFY notify);

    // --- internal ---
    // Before the kernel shuts down: ends the notification thread and the desktop.
    void Shutdown();
    // The window service's key filter while the desktop runs: true for a key the shell took.
    bool FilterKey(UINT vk, bool down);
    void OnRegistryChange(const RegistryChange& change);
    void OnFileChange(const FileChange& change);

    struct RegWatch;
    // A notification whose handle was closed.
    void ForgetWatch(const RegWatch* watch);

private:
    struct FileWatch {
        HWND window;
        DWORD mask;
        std::u16string folder;  // empty: everywhere
        bool recursive;
    };
    struct ChangeRecord;
    struct Pending;

    static DWORD NotificationThread(void* self);
    static DWORD DesktopThread(void* self);
    void StopDesktop();
    // The hardware-button rule for a key down; true when the shell took the key.
    bool PressButton(BYTE vk);
    BOOL Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void EnsureThread();
    void Deliver(const std::vector<std::shared_ptr<RegWatch>>& watches, const std::optional<std::vector<BYTE>>& data,
                 DWORD type);

    Registry& registry_;
    Files& files_;

    mutable std::mutex mutex_;
    std::map<int, std::optional<std::u16string>> folders_;
    LANGID language_ = 0x0409;
    Chrome chrome_;
    DWORD availableMemory_ = 32u << 20;
    std::vector<DWORD> closeApps_;
    DWORD idleResets_ = 0;
    std::vector<std::pair<HWND, SIPSTATE>> sipPreferences_;
    MessagePoster poster_;
    std::vector<FileWatch> fileWatches_;
    std::map<FILECHANGENOTIFY*, std::unique_ptr<ChangeRecord>> changeRecords_;

    // Kept under the kernel lock: the registry watches and the notification thread's work.
    std::vector<std::shared_ptr<RegWatch>> regWatches_;
    std::vector<std::shared_ptr<Pending>> pending_;
    const RegWatch* inFlight_ = nullptr;
    bool stopping_ = false;
    DWORD threadId_ = 0;  // the notification thread's, written by that thread

    std::mutex threadMutex_;
    HANDLE thread_ = nullptr;

    // The desktop's thread and window, the keys the shell took that are still down, and the
    // host's names of the buttons' keys.
    mutable std::mutex desktopMutex_;
    HANDLE desktopThread_ = nullptr;
    DWORD desktopThreadId_ = 0;
    HWND desktop_ = nullptr;
    HANDLE desktopReady_ = nullptr;
    std::bitset<256> takenKeys_;
    std::map<BYTE, std::u16string> buttonKeyNames_;
};

}  // namespace ce
