#include "platform/device.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/modules.h"
#include "platform/power.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/screen.h"
#include "platform/shell.h"
#include "platform/sound.h"
#include "platform/window.h"

namespace ce {

namespace {
std::atomic<Device*> g_current{nullptr};
}

Device::Device() : Device(Config{}) {}

Device::Device(Config config)
    : config_(std::move(config)),
      debug_(std::make_unique<DebugSink>()),
      kernel_(std::make_unique<Kernel>(config_.clock)),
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
    Device* expected = nullptr;
    if (!g_current.compare_exchange_strong(expected, this)) {
        std::fputs("ce::Device: a second phone booted while one is running\n", stderr);
        std::abort();
    }
    kernel_->AttachCurrentThread();
    screen_->FollowSize([this] { return windows_->ScreenSize(); });
    windows_->SetDCProvider(screen_->DCProvider());
    windows_->SetProcessOfThread([this](DWORD thread) { return processes_->ProcessIdOfThread(thread); });
    // A thread a program starts belongs to that program; the windows of an ended thread go.
    kernel_->SetThreadHooks([this](DWORD thread) { processes_->ThreadCreated(thread); },
                            [this](DWORD thread) { windows_->ThreadEnded(thread); });
}

Device::~Device() {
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
