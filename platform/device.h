// One simulated phone: the owner of every platform service of that phone.
#pragma once

#include <filesystem>
#include <memory>

namespace ce {

class Kernel;
class Clock;
class CalendarClock;
class DebugSink;
class Modules;
class MessageBoxHost;
class Windows;
class Gdi;
class Screen;
class Registry;
class Files;
class Processes;
class Shell;
class Power;
class Sound;

enum class ClockKind { Real, Virtual };

class Device {
public:
    struct Config {
        ClockKind clock = ClockKind::Virtual;
        // Where the phone keeps its registry, files and screenshots; empty for none yet.
        std::filesystem::path folder;
    };

    // Boots from the folder: what it holds and cannot be read (the registry, the file tree, the
    // attribute table) throws std::runtime_error naming it, and nothing is written there.
    Device();
    explicit Device(Config config);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // The phone the ce:: functions act on. One phone at a time per Linux process;
    // Current() aborts with a message when none is booted.
    static Device& Current();
    static Device* CurrentOrNull();

    const Config& config() const { return config_; }
    Kernel& kernel() { return *kernel_; }
    Gdi& gdi() { return *gdi_; }
    Screen& screen() { return *screen_; }
    Registry& registry() { return *registry_; }
    Files& files() { return *files_; }
    Clock& clock();
    CalendarClock& calendar() { return *calendar_; }
    DebugSink& debug() { return *debug_; }
    Modules& modules() { return *modules_; }
    MessageBoxHost& messageBoxes() { return *messageBoxes_; }
    Windows& windows() { return *windows_; }
    Processes& processes() { return *processes_; }
    Shell& shell() { return *shell_; }
    Power& power() { return *power_; }
    Sound& sound() { return *sound_; }

private:
    Config config_;
    std::unique_ptr<DebugSink> debug_;
    std::unique_ptr<Kernel> kernel_;
    std::unique_ptr<CalendarClock> calendar_;
    std::unique_ptr<Gdi> gdi_;
    std::unique_ptr<Screen> screen_;
    std::unique_ptr<Registry> registry_;
    std::unique_ptr<Files> files_;
    std::unique_ptr<Modules> modules_;
    std::unique_ptr<MessageBoxHost> messageBoxes_;
    std::unique_ptr<Windows> windows_;
    std::unique_ptr<Processes> processes_;
    std::unique_ptr<Shell> shell_;
    std::unique_ptr<Power> power_;
    std::unique_ptr<Sound> sound_;
};

}  // namespace ce
