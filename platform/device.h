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
class Gdi;
class Registry;
class Files;

enum class ClockKind { Real, Virtual };

class Device {
public:
    struct Config {
        ClockKind clock = ClockKind::Virtual;
        // Where the phone keeps its registry, files and screenshots; empty for none yet.
        std::filesystem::path folder;
    };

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
    Registry& registry() { return *registry_; }
    Files& files() { return *files_; }
    Clock& clock();
    CalendarClock& calendar() { return *calendar_; }
    DebugSink& debug() { return *debug_; }
    Modules& modules() { return *modules_; }
    MessageBoxHost& messageBoxes() { return *messageBoxes_; }

private:
    Config config_;
    std::unique_ptr<DebugSink> debug_;
    std::unique_ptr<Kernel> kernel_;
    std::unique_ptr<CalendarClock> calendar_;
    std::unique_ptr<Gdi> gdi_;
    std::unique_ptr<Registry> registry_;
    std::unique_ptr<Files> files_;
    std::unique_ptr<Modules> modules_;
    std::unique_ptr<MessageBoxHost> messageBoxes_;
};

}  // namespace ce
