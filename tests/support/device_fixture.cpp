/*
 * Builds each test's device in SetUp and destroys it in TearDown; booting and the debug readers
 * work on it in between.
 */
#include "tests/support/device_fixture.h"

#include "device/boot.h"
#include "host/programs.h"
#include "platform/debug/debug_sink.h"
#include "platform/device/device.h"
#include "platform/kernel/clock_service.h"
#include "platform/text.h"

namespace ce::test {

void DeviceTest::SetUp() { device_ = std::make_unique<Device>(Device::Config{ClockKind::Virtual, folder_.path()}); }

// Dereferences device_, which is null before SetUp and after TearDown.
void DeviceTest::BootPhone(const phone::DeviceSettings& settings) {
    phone::BootDevice(*device_, settings, &phone::host::RegisterBuiltInPrograms);
}

// The folder goes with the fixture, after the phone has saved into it.
void DeviceTest::TearDown() { device_.reset(); }

// Converts the entries afresh on each call, so the returned list is a snapshot that later output
// doesn't change.
std::vector<std::string> DeviceTest::DebugEntries() const {
    std::vector<std::string> out;
    for (const auto& entry : device_->debug().Entries()) out.push_back(WideToUtf8(entry));
    return out;
}

std::string DeviceTest::DebugText() const { return WideToUtf8(device_->debug().Text()); }

}  // namespace ce::test
