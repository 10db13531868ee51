// One run of the phone in phone-sim: the device folder made from the factory image when it is
// missing, the Device booted on it through the device's boot step with the programs this host
// knows, the StartUp folder started, the script's commands, and the orderly end.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/camera_driver/scene_source.h"
#include "host/folder_lock.h"
#include "host/script.h"
#include "platform/device/device.h"
#include "platform/kernel/clock_service.h"
#include "platform/process.h"
#include "platform/process/processes.h"

namespace phone::host {

// A script command that could not be done; the runner adds the line.
class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Session {
public:
    struct Config {
        std::filesystem::path folder;
        ce::ClockKind clock = ce::ClockKind::Virtual;
        // Message boxes stay open until answered (a script or a person answers them).
        bool interactiveBoxes = false;
        // Registers the host's programs, after the device's own (one at the same path replaces
        // the device's) and before anything starts.
        std::function<void(ce::Processes&)> registerPrograms;
        // Where debug output and the host's notes go; null for nowhere.
        std::ostream* log = nullptr;
        // Where the host's warnings go (a StartUp entry that would not start...).
        std::ostream* warnings = nullptr;
        // How long a program's own shutdown may take, by its path, on the phone's clock: Close
        // gives it that beyond the host's grace before it asks again. Null: none takes longer.
        std::function<ce::DWORD(const std::u16string& path)> shutdownMs;
        // What the camera sees instead of device.ini's scene; null: device.ini's.
        std::shared_ptr<const SceneSource> scene;
    };

    // Locks the folder (see DeviceFolderLock), makes it from the factory image when it is
    // missing or empty, then boots. Throws std::runtime_error when another phone-sim has the
    // folder, or it cannot be made, or the phone cannot boot.
    explicit Session(Config config);
    // Ends the programs still running (see Close) and lets the phone go; one with programs that
    // did not end is not torn down under them.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    ce::Device& device() { return *device_; }
    // A line of the host's own on the warnings stream, in turn with the phone's debug output.
    void Report(const std::string& text);
    const std::filesystem::path& folder() const { return config_.folder; }

    // Starts every file of the StartUp folder, in name order, through the shell.
    void StartStartUpFolder();
    // Starts a program (a path, a bare name or a shortcut) with a command line. The first one
    // started this way is the main program. Throws CommandError.
    void Launch(const std::string& path, const std::string& commandLine);

    // Waits on the phone's clock (real time on the real clock) until ms pass or the main
    // program ends.
    void Wait(ce::DWORD ms);
    // Ends a Wait early, now and from then on (the window closed); from any thread.
    void Interrupt();
    bool Interrupted();
    // Lets the phone's threads take what the host just gave them: 1 ms of virtual time (time
    // moves only once every thread is blocked), or 50 ms on the real clock.
    void Settle();

    // --- input, also for the window ---
    void Key(const PhoneKey& key, KeyAction action);
    // The storage driver's name a card goes by in WM_DEVICECHANGE ("DSK1:"), one a card name.
    std::u16string CardDeviceName(const std::string& card);

    // --- the main program ---
    bool HasMainProgram() const { return mainProcess_ != nullptr; }
    bool MainProgramEnded();
    // Its exit code once it has ended.
    std::optional<ce::DWORD> MainExitCode();
    // Waits until every program this host started has ended.
    void WaitForPrograms();

    // Answers the open boxes, asks every running program to close (WM_CLOSE to its windows,
    // then WM_QUIT to its main thread), waits for them on the phone's clock (each at least as
    // long as its shutdown takes, Config::shutdownMs) and saves the registry. Idempotent.
    void Close();
    // False once Close could not save the registry (reported): the run's changes are lost.
    bool RegistrySaved() const { return registrySaved_; }
    // True once Close found programs that did not end when asked (reported): their threads
    // still run on the phone, so it must not be torn down under them.
    bool ProgramsLeftRunning() const { return programsLeftRunning_; }

private:
    void Note(const std::string& text);
    void Warn(const std::string& text);
    void SignalEvent(const char16_t* name);
    // Waits on the phone's clock for the process to end; true when it did.
    bool WaitProcess(ce::HANDLE process, ce::DWORD ms);

    Config config_;
    // Held until the phone is gone and its registry saved.
    std::unique_ptr<DeviceFolderLock> lock_;
    // The phone's threads echo debug output while the host writes its notes.
    std::mutex outputMutex_;
    std::unique_ptr<ce::Device> device_;
    ce::HANDLE mainProcess_ = nullptr;
    ce::HANDLE interrupt_ = nullptr;
    std::vector<ce::HANDLE> started_;
    std::map<std::string, int> cardNumbers_;
    // The last camera-key press went to the shell (it started or raised the button's program).
    bool cameraButtonTaken_ = false;
    std::optional<ce::DWORD> mainExitCode_;  // kept when Close lets the handles go
    bool closed_ = false;
    bool registrySaved_ = true;
    bool programsLeftRunning_ = false;
};

// The top-level windows of a process, in z-order.
std::vector<ce::HWND> TopLevelWindowsOf(ce::DWORD processId);

// Where a file named in a script goes: an absolute path as it is, a relative one in the device
// folder (which keeps the host's screenshots and dumps).
std::filesystem::path OutputPath(const std::filesystem::path& deviceFolder, const std::string& file);

}  // namespace phone::host
