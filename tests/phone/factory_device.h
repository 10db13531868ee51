// A fresh phone booted on a copy of the factory image as phone-sim boots it (phone::BootDevice):
// virtual clock, its own device folder, and optionally a device.ini of the test's own and the
// programs of a host.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "device/boot.h"
#include "device/device_ini.h"
#include "device/factory.h"
#include "platform/device/device.h"
#include "platform/kernel/clock_service.h"
#include "platform/process/processes.h"
#include "tests/support/temp_folder.h"

namespace phone::test {

class FactoryDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { CreateDeviceFolder(folder_); }
    void TearDown() override { device_.reset(); }

    // Boots the phone; a non-empty ini replaces the image's device.ini first.
    ce::Device& Boot(const std::string& ini = "", const std::function<void(ce::Processes&)>& programs = nullptr) {
        if (!ini.empty()) std::ofstream(folder_ / "device.ini", std::ios::binary) << ini;
        const DeviceSettings settings = LoadDeviceSettings(folder_);
        device_ = std::make_unique<ce::Device>(ce::Device::Config{ce::ClockKind::Virtual, folder_});
        BootDevice(*device_, settings, programs);
        return *device_;
    }
    // Lets the phone go (its registry is saved), as at the end of a run.
    void ShutDown() { device_.reset(); }

    ce::Device& device() { return *device_; }
    const std::filesystem::path& folder() const { return folder_; }

private:
    ce::test::TempFolder root_{"factory"};
    std::filesystem::path folder_ = root_.path() / "device";
    std::unique_ptr<ce::Device> device_;
};

}  // namespace phone::test
