#include "platform/device/device.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/clock/calendar_clock.h"
#include "platform/debug.h"
#include "platform/debug/debug_sink.h"
#include "platform/files.h"
#include "platform/files/files_service.h"
#include "platform/gdi.h"
#include "platform/gdi/gdi_service.h"
#include "platform/gdi/screen.h"
#include "platform/kernel.h"
#include "platform/kernel/clock_service.h"
#include "platform/kernel/kernel_service.h"
#include "platform/modules.h"
#include "platform/modules/modules_service.h"
#include "platform/power.h"
#include "platform/power/power_service.h"
#include "platform/process.h"
#include "platform/process/processes.h"
#include "platform/registry.h"
#include "platform/registry/registry_service.h"
#include "platform/shell.h"
#include "platform/shell/shell_service.h"
#include "platform/sound.h"
#include "platform/sound/sound_service.h"
#include "platform/window.h"
#include "platform/window/message_box_host.h"
#include "platform/window/windows.h"

namespace ce {

namespace {
std::atomic<Device*> g_current{nullptr};
}

Device::Device() : Device(Config{}) {}

Device::Device(Config config)
    : config_(std::move(config)),
      debug_(std::make_unique<DebugSink>()),
      kernel_(std::make_unique<Kernel>(config_.clock, config_.uptimeMs)),
      calendar_(std::make_unique<CalendarClock>(kernel_->clock())),
      gdi_(std::make_unique<Gdi>()),
      screen_(std::make_unique<Screen>(*gdi_)),
      registry_(std::make_unique<Registry>(config_.folder)),
      files_(std::make_unique<Files>(config_.folder, debug_.get())),
      modules_(std::make_unique<Modules>()),
      messageBoxes_(std::make_unique<MessageBoxHost>()),
      windows_(std::make_unique<Windows>(*kernel_)),
      processes_(std::make_unique<Processes>(*modules_)),
      shell_(std::make_unique<Shell>(*registry_, *files_)),
      power_(std::make_unique<Power>()),
      sound_(std::make_unique<Sound>(*kernel_)) {
    kernel_->SetPhysicalMemory(config_.memoryBytes, config_.freeMemoryBytes);
    Device* expected = nullptr;
    if (!g_current.compare_exchange_strong(expected, this)) {
        std::fputs("ce::Device: a second phone booted while one is running\n", stderr);
        std::abort();
    }
    kernel_->AttachCurrentThread();
    files_->AddStreamDevice(u"WAV1:", sound_->AudioDriver());
    screen_->FollowOrientation([this] { return windows_->DisplayOrientation(); });
    windows_->SetDCProvider(screen_->DCProvider());
    windows_->SetProcessOfThread([this](DWORD thread) { return processes_->ProcessIdOfThread(thread); });
    // A thread a program starts belongs to that program; an ended thread's windows go and its
    // process counts it no more.
    kernel_->SetThreadHooks([this](DWORD thread) { processes_->ThreadCreated(thread); },
                            [this](DWORD thread) {
                                windows_->ThreadEnded(thread);
                                processes_->ThreadEnded(thread);
                            });
}

Device::~Device() {
    extensions_.DestroyAll();
    shell_->Shutdown();
    sound_->Shutdown();
    kernel_->Shutdown();
    processes_->Shutdown();
    g_current.store(nullptr);
}

Clock& Device::clock() { return kernel_->clock(); }

Device& Device::Current() {
    Device* device = g_current.load();
    if (!device) {
        std::fputs("ce::Device: no phone is booted\n", stderr);
        std::abort();
    }
    return *device;
}

Device* Device::CurrentOrNull() { return g_current.load(); }

}  // namespace ce
