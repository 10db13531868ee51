/*
 * Boots a phone on a device folder, starts programs on it, passes key presses to it and shuts it
 * down in order. The constructor locks the folder, fills it from the factory image if needed, and
 * only then reads the settings and boots. StartStartUpFolder and Launch put process handles into
 * started_, which WaitForPrograms waits on and Close releases; the first handle from Launch is
 * also mainProcess_, which ends a Wait. Output from the host and from the phone's debug echo
 * shares outputMutex_. The destructor runs Close first, and what Close finds decides whether the
 * device is torn down.
 */
#include "host/session.h"

#include <algorithm>
#include <ostream>
#include <utility>

#include "device/boot.h"
#include "device/camera_driver/camera_driver.h"
#include "device/device_ini.h"
#include "device/factory.h"
#include "platform/debug.h"
#include "platform/debug/debug_sink.h"
#include "platform/device/device.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/kernel/clock_service.h"
#include "platform/process/processes.h"
#include "platform/registry.h"
#include "platform/registry/registry_service.h"
#include "platform/shell.h"
#include "platform/shell/shell_service.h"
#include "platform/text.h"
#include "platform/window.h"
#include "platform/window/message_box_host.h"
#include "platform/window/windows.h"

namespace phone::host {

namespace fs = std::filesystem;

namespace {

// How long the host gives programs to end when it closes them, on the phone's clock.
constexpr ce::DWORD kCloseGraceMs = 2000;
// The second wait in Close, after WM_QUIT. Config::shutdownMs does not extend this one.
constexpr ce::DWORD kQuitGraceMs = 3000;

std::string ErrorText(ce::DWORD error) { return "error " + std::to_string(error); }

// Either sign is enough. The error_code overloads make a folder that cannot be examined count as
// no device folder instead of throwing.
bool IsDeviceFolder(const fs::path& folder) {
    std::error_code error;
    return fs::exists(folder / ce::Registry::kFileName, error) || fs::is_directory(folder / "fs", error);
}

// Shared by HoldsOnlyTheLock and FillFromFactoryImage: the name must match in both, or the
// leftovers of a broken run would not be recognised and cleared.
constexpr const char* kStagingFolder = "factory-image.new";

// Nothing in the folder but the lock, the hardware a person wrote first, and a copy of the image
// that a run ended half-way left: a device folder still to be made.
bool HoldsOnlyTheLock(const fs::path& folder) {
    return NeedsFactoryImage(folder, {DeviceFolderLock::kFileName, kStagingFolder});
}

// The factory image, made beside the lock in a folder of its own and then moved in: the image
// is copied into an empty folder only.
void FillFromFactoryImage(const fs::path& folder) {
    const fs::path staging = folder / kStagingFolder;
    std::error_code error;
    fs::remove_all(staging, error);
    try {
        // The hardware file goes in first, so the image is checked against it and keeps it.
        const fs::path ini = folder / DeviceSettings::kFileName;
        if (fs::exists(ini, error)) {
            // Made only when there is a hardware file to put in it; otherwise CreateDeviceFolder
            // gets a path that is still to be made.
            fs::create_directories(staging);
            fs::copy_file(ini, staging / DeviceSettings::kFileName);
        }
        CreateDeviceFolder(staging);
        for (const fs::directory_entry& entry : fs::directory_iterator(staging)) {
            // Staging lies inside the device folder, so this moves entries by name without copying
            // their contents again. The staged hardware file takes the place of the one it was
            // copied from.
            fs::rename(entry.path(), folder / entry.path().filename());
        }
        // Removes an empty folder only, so an entry that was not moved raises an error here.
        fs::remove(staging);
    } catch (...) {
        // The error_code overload keeps a failed cleanup from replacing the exception that is
        // rethrown.
        fs::remove_all(staging, error);
        throw;
    }
}

struct WindowsOfProcess {
    ce::DWORD process;
    std::vector<ce::HWND> windows;
};

// Called by EnumWindows for each top-level window. The parameter carries the address of a
// WindowsOfProcess on the caller's stack, which is valid because EnumWindows returns only after
// the last call. TRUE keeps the enumeration going, also past windows of other processes.
ce::BOOL CollectWindow(ce::HWND window, ce::LPARAM parameter) {
    auto* collect = reinterpret_cast<WindowsOfProcess*>(parameter);
    ce::DWORD process = 0;
    ce::GetWindowThreadProcessId(window, &process);
    if (process == collect->process) collect->windows.push_back(window);
    return ce::TRUE;
}

}  // namespace

std::vector<ce::HWND> TopLevelWindowsOf(ce::DWORD processId) {
    WindowsOfProcess collect{processId, {}};
    ce::EnumWindows(&CollectWindow, reinterpret_cast<ce::LPARAM>(&collect));
    return collect.windows;
}

fs::path OutputPath(const fs::path& deviceFolder, const std::string& file) {
    const fs::path path(file);
    return path.is_absolute() ? path : deviceFolder / path;
}

Session::Session(Config config) : config_(std::move(config)) {
    const fs::path& folder = config_.folder;
    const auto notADeviceFolder = [&] {
        return std::runtime_error(folder.string() + " is not a device folder (it holds neither " +
                                  ce::Registry::kFileName + " nor fs/)");
    };
    // A folder of something else gets no lock file.
    std::error_code error;
    // A lock file alone lets the folder through, because a run that ended while making it can
    // leave just the lock and the staging folder. What else it holds is judged again below, under
    // the lock.
    if (!NeedsFactoryImage(folder) && !IsDeviceFolder(folder) && !fs::exists(folder / DeviceFolderLock::kFileName, error)) {
        throw notADeviceFolder();
    }
    lock_ = std::make_unique<DeviceFolderLock>(folder);
    // Asked only once the lock is held, so two runs cannot both decide to fill the same folder.
    if (HoldsOnlyTheLock(folder)) {
        FillFromFactoryImage(folder);
        Note("made " + folder.string() + " from the factory image");
    } else if (!IsDeviceFolder(folder)) {
        throw notADeviceFolder();
    }
    DeviceSettings settings = LoadDeviceSettings(config_.folder);
    // Not decoded only to be replaced.
    if (config_.scene) settings.scene.clear();

    device_ = std::make_unique<ce::Device>(DeviceConfigFor(settings, config_.clock, config_.folder));
    if (config_.log) {
        device_->debug().SetEcho([this](std::u16string_view text) {
            std::string line = ce::WideToUtf8(text);
            // Gives each echoed text its own line: "abc" becomes "abc\n", while "abc\n" stays as
            // it is.
            if (line.empty() || line.back() != '\n') line += '\n';
            std::lock_guard guard(outputMutex_);
            *config_.log << line << std::flush;
        });
    }
    device_->messageBoxes().SetInteractive(config_.interactiveBoxes);
    // The window's Enter is the camera key; a script's is "key camera".
    device_->shell().SetButtonKeyName(kCameraButton, u"Enter");
    BootDevice(*device_, settings, config_.registerPrograms);
    if (config_.scene) CameraDriver::Of(*device_).SetScene(config_.scene);
    // Manual reset and unset at first: once Interrupt sets it, it stays set, so every later Wait
    // returns at once.
    interrupt_ = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr);
}

Session::~Session() {
    Close();
    // Programs that did not end still run on the phone: it is let go without its teardown.
    if (programsLeftRunning_) {
        static_cast<void>(device_.release());
        return;
    }
    // Let go while the other members still live, since the debug echo reaches config_ and
    // outputMutex_ through this.
    device_.reset();
}

void Session::Note(const std::string& text) {
    std::lock_guard guard(outputMutex_);
    if (config_.log) *config_.log << "phone-sim: " << text << std::endl;
}

void Session::Warn(const std::string& text) {
    std::lock_guard guard(outputMutex_);
    if (config_.warnings) *config_.warnings << "phone-sim: " << text << std::endl;
}

void Session::Report(const std::string& text) { Warn(text); }

// Collects the file names and closes the search before starting anything, so a program that
// changes the folder cannot disturb the listing. An entry that fails is warned about and the rest
// still start. None of them becomes the main program.
void Session::StartStartUpFolder() {
    ce::WCHAR folder[ce::MAX_PATH] = {};
    if (!ce::SHGetSpecialFolderPath(nullptr, folder, ce::CSIDL_STARTUP, ce::FALSE)) {
        Warn("no StartUp folder (" + ErrorText(ce::GetLastError()) + ")");
        return;
    }
    std::vector<std::u16string> entries;
    const std::u16string pattern = std::u16string(folder) + u"\\*";
    ce::WIN32_FIND_DATA data{};
    ce::HANDLE find = ce::FindFirstFile(pattern.c_str(), &data);
    if (find != ce::INVALID_HANDLE_VALUE) {
        do {
            if (!(data.dwFileAttributes & ce::FILE_ATTRIBUTE_DIRECTORY)) {
                entries.push_back(std::u16string(folder) + u"\\" + data.cFileName);
            }
        } while (ce::FindNextFile(find, &data));
        ce::FindClose(find);
    }
    for (const std::u16string& entry : entries) {
        ce::SHELLEXECUTEINFO info{};
        info.cbSize = sizeof info;
        // The first flag asks for a process handle, which the session then owns until Close. The
        // second keeps the shell from showing an error box, so a failure comes back as an error
        // code.
        info.fMask = ce::SEE_MASK_NOCLOSEPROCESS | ce::SEE_MASK_FLAG_NO_UI;
        info.lpFile = entry.c_str();
        info.nShow = ce::SW_SHOW;
        if (!ce::ShellExecuteEx(&info)) {
            Warn("cannot start " + ce::WideToUtf8(entry) + " (" + ErrorText(ce::GetLastError()) + ")");
            continue;
        }
        Note("started " + ce::WideToUtf8(entry));
        if (info.hProcess) started_.push_back(info.hProcess);
    }
}

void Session::Launch(const std::string& path, const std::string& commandLine) {
    const std::u16string file = ce::Utf8ToWide(path);
    const std::u16string parameters = ce::Utf8ToWide(commandLine);
    ce::SHELLEXECUTEINFO info{};
    info.cbSize = sizeof info;
    info.fMask = ce::SEE_MASK_NOCLOSEPROCESS | ce::SEE_MASK_FLAG_NO_UI;
    info.lpFile = file.c_str();
    info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    info.nShow = ce::SW_SHOW;
    if (!ce::ShellExecuteEx(&info)) {
        const ce::DWORD error = ce::GetLastError();
        throw CommandError("cannot start " + ErrorWord(path) + " (" +
                           (error == ce::ERROR_FILE_NOT_FOUND ? std::string("no such program") : ErrorText(error)) + ")");
    }
    Note("launched " + path + (commandLine.empty() ? "" : " " + commandLine));
    // The shell can succeed without giving a process handle. Nothing is tracked then, and a later
    // Launch can still supply the main program.
    if (!info.hProcess) return;
    started_.push_back(info.hProcess);
    // The same handle as in started_, not a second one, so it must be closed only once.
    if (!mainProcess_) mainProcess_ = info.hProcess;
}

// A timeout and a failed wait both give false. With 0 ms it only polls.
bool Session::WaitProcess(ce::HANDLE process, ce::DWORD ms) {
    return ce::WaitForSingleObject(process, ms) == ce::WAIT_OBJECT_0;
}

bool Session::MainProgramEnded() { return mainProcess_ && WaitProcess(mainProcess_, 0); }

// Checks for the end first, because GetExitCodeProcess also succeeds on a running process and
// gives STILL_ACTIVE. After Close the handle is gone and the kept code answers, empty if the main
// program had not ended.
std::optional<ce::DWORD> Session::MainExitCode() {
    if (closed_) return mainExitCode_;
    if (!MainProgramEnded()) return std::nullopt;
    ce::DWORD code = 0;
    if (!ce::GetExitCodeProcess(mainProcess_, &code)) return std::nullopt;
    return code;
}

// Waits for one after another without a limit; those already ended return at once. Interrupt does
// not cut this short, and programs started by other programs are not waited for.
void Session::WaitForPrograms() {
    for (ce::HANDLE process : started_) WaitProcess(process, ce::INFINITE);
}

void Session::Wait(ce::DWORD ms) {
    // The interrupt comes first so that a count of 1 leaves out the null handle when there is no
    // main program. The caller learns why the wait ended from Interrupted or MainProgramEnded.
    const ce::HANDLE handles[] = {interrupt_, mainProcess_};
    ce::WaitForMultipleObjects(mainProcess_ ? 2 : 1, handles, ce::FALSE, ms);
}

void Session::Interrupt() { ce::SetEvent(interrupt_); }

bool Session::Interrupted() { return ce::WaitForSingleObject(interrupt_, 0) == ce::WAIT_OBJECT_0; }

void Session::Settle() { ce::Sleep(config_.clock == ce::ClockKind::Virtual ? 1 : 50); }

void Session::SignalEvent(const char16_t* name) {
    // The camera program makes these events; without it the half press reaches nobody.
    ce::HANDLE event = ce::OpenEvent(ce::EVENT_MODIFY_STATE, ce::FALSE, name);
    if (!event) return;
    ce::SetEvent(event);
    ce::CloseHandle(event);
}

void Session::Key(const PhoneKey& key, KeyAction action) {
    ce::Windows& windows = device_->windows();
    // An action that is neither Up nor Down makes both true: a full press, down and then up.
    const bool down = action != KeyAction::Up;
    const bool up = action != KeyAction::Down;
    switch (key.kind) {
        case PhoneKey::Kind::Virtual:
            if (down) windows.InjectKey(key.vk, true);
            if (up) windows.InjectKey(key.vk, false);
            break;
        case PhoneKey::Kind::Camera:
            if (down) {
                // The shell is asked first, and the windows get the keys only if it declines. The
                // answer is kept so that the release, perhaps in a later call, goes the same way
                // as the press.
                cameraButtonTaken_ = device_->shell().FilterKey(kCameraButton, true);
                if (!cameraButtonTaken_) {
                    windows.InjectKey(kCameraKey, true);
                    windows.InjectKey(ce::VK_RETURN, true);
                }
            }
            if (up) {
                if (cameraButtonTaken_) {
                    device_->shell().FilterKey(kCameraButton, false);
                } else {
                    // Released in the reverse order of the press, so Enter goes down and up while
                    // the camera key is held.
                    windows.InjectKey(ce::VK_RETURN, false);
                    windows.InjectKey(kCameraKey, false);
                }
                cameraButtonTaken_ = false;
            }
            break;
        case PhoneKey::Kind::CameraHalf:
            if (down) SignalEvent(u"EVT_AF_PRESSED");
            if (up) SignalEvent(u"EVT_AF_RELEASE");
            break;
    }
}

std::u16string Session::CardDeviceName(const std::string& card) {
    // The number is worked out before the insertion, and emplace leaves a known name alone: "a"
    // gives DSK1:, "b" gives DSK2:, and "a" again DSK1:.
    auto [it, added] = cardNumbers_.emplace(card, static_cast<int>(cardNumbers_.size()) + 1);
    return ce::Utf8ToWide("DSK" + std::to_string(it->second) + ":");
}

void Session::Close() {
    if (closed_ || !device_) return;
    closed_ = true;
    ce::MessageBoxHost& boxes = device_->messageBoxes();
    // Switched off before the open boxes are answered, so that one opened during the shutdown does
    // not wait for an answer nobody will give.
    boxes.SetInteractive(false);
    for (const ce::MessageBoxRecord& box : boxes.Open()) boxes.Answer(ce::MessageBoxDefaultButton(box.type));

    ce::Processes& processes = device_->processes();
    for (const auto& process : processes.Running()) {
        // Posted, not sent, so a program that has stopped handling messages cannot hold up the
        // host. One without windows gets nothing here and is first asked by WM_QUIT below.
        for (ce::HWND window : TopLevelWindowsOf(process->id())) ce::PostMessage(window, ce::WM_CLOSE, 0, 0);
    }
    // Every program counts, also those the programs started themselves; each running one has
    // at least its own shutdown's time.
    const auto waitAll = [&](ce::DWORD ms, bool ownShutdown) {
        const ce::DWORD start = ce::GetTickCount();
        for (;;) {
            // Read anew each round, so programs started meanwhile count and the limit follows
            // those still running. With 2000 ms of grace and a program allowed 5000 more, the
            // limit is 7000; if that program ends at 3000, the limit drops to 2000 and the wait is
            // over.
            const auto running = processes.Running();
            if (running.empty()) return;
            ce::DWORD allowed = ms;
            if (ownShutdown && config_.shutdownMs) {
                for (const auto& process : running) allowed = std::max(allowed, ms + config_.shutdownMs(process->path()));
            }
            // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
            // is 32 ms.
            if (ce::GetTickCount() - start >= allowed) return;
            // Sleeping also lets a virtual clock advance, since its time moves only when every
            // thread is blocked.
            ce::Sleep(10);
        }
    };
    waitAll(kCloseGraceMs, true);
    for (const auto& process : processes.Running()) ce::PostThreadMessage(process->mainThreadId(), ce::WM_QUIT, 0, 0);
    waitAll(kQuitGraceMs, false);
    for (const auto& process : processes.Running()) {
        Warn(ce::WideToUtf8(process->path()) + " did not end when asked to");
        programsLeftRunning_ = true;
    }
    // The exit code has to be read before the handles are closed below.
    if (MainProgramEnded()) {
        ce::DWORD code = 0;
        if (ce::GetExitCodeProcess(mainProcess_, &code)) mainExitCode_ = code;
    }
    for (ce::HANDLE process : started_) ce::CloseHandle(process);
    started_.clear();
    mainProcess_ = nullptr;
    ce::CloseHandle(interrupt_);
    interrupt_ = nullptr;
    // Saved after the waits, so that what programs write to the registry while ending is included.
    if (!device_->registry().Save()) {
        registrySaved_ = false;
        Warn("cannot save the registry to " + device_->registry().FilePath().string() +
             ": the changes of this run are lost");
    }
}

}  // namespace phone::host
