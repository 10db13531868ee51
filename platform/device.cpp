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
#include "platform/registry.h"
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
      registry_(std::make_unique<Registry>(config_.folder)),
      files_(std::make_unique<Files>(config_.folder)),
      modules_(std::make_unique<Modules>()),
      messageBoxes_(std::make_unique<MessageBoxHost>()) {
    Device* expected = nullptr;
    if (!g_current.compare_exchange_strong(expected, this)) {
        std::fputs("ce::Device: a second phone booted while one is running\n", stderr);
        std::abort();
    }
    kernel_->AttachCurrentThread();
}

Device::~Device() {
    kernel_->Shutdown();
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
