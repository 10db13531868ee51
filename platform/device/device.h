// One simulated phone: the owner of every platform service of that phone. Each service is
// declared in its area's folder (platform/kernel/kernel_service.h, platform/window/windows.h,
// platform/files/files_service.h...), next to its sources; programs include none of them,
// only the headers at platform/.
#pragma once

#include <filesystem>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <utility>

#include "platform/device/object_slots.h"
#include "platform/kernel/clock_service.h"
#include "platform/types.h"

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

// How long a fresh phone has been on: the tick count it boots with.
inline constexpr DWORD kDefaultUptimeMs = 60000;
// The phone's memory, and how much of it is free for programs to commit at boot.
inline constexpr DWORD kDefaultMemoryBytes = 128u << 20;
inline constexpr DWORD kDefaultFreeMemoryBytes = 64u << 20;

class Device {
public:
    struct Config {
        ClockKind clock = ClockKind::Virtual;
        // Where the phone keeps its registry, files and screenshots; empty for none yet.
        std::filesystem::path folder;
        // GetTickCount at boot, on either clock; 0 meets a program that measures time since boot
        // at its earliest.
        DWORD uptimeMs = kDefaultUptimeMs;
        // See Kernel::SetPhysicalMemory; a free figure above the total throws
        // std::invalid_argument at boot.
        DWORD memoryBytes = kDefaultMemoryBytes;
        DWORD freeMemoryBytes = kDefaultFreeMemoryBytes;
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

    // The state of the phone's own hardware and maker modules (a driver's holder, a stand-in's
    // record): one T a type, made on first use. They go newest first when the phone shuts down,
    // before its services, so that a holder can still end its threads and wait for them.
    template <class T>
    T& Extension() {
        return *static_cast<T*>(extensions_.Find(typeid(T), [] { return std::shared_ptr<void>(std::make_shared<T>()); }));
    }
    // Null when the phone has none yet.
    template <class T>
    T* FindExtension() {
        return static_cast<T*>(extensions_.Find(typeid(T), nullptr));
    }
    // Puts `object` in the type's place, letting the one there before go.
    template <class T>
    T& SetExtension(std::unique_ptr<T> object) {
        return *static_cast<T*>(extensions_.Replace(typeid(T), std::shared_ptr<T>(std::move(object))));
    }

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

    detail::ObjectSlots extensions_;
};

}  // namespace ce
