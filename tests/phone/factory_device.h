// A fresh phone booted on a copy of the factory image: virtual clock, its own device folder,
// and optionally a device.ini of the test's own. The camera driver's boot step is the test's to
// start (CameraBoot), so that a test can change the registry before the driver publishes.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "device/factory.h"
#include "platform/device.h"
#include "tests/support/temp_folder.h"

namespace phone::test {

class FactoryDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { CreateDeviceFolder(folder_); }
    void TearDown() override { device_.reset(); }

    // Boots the phone; a non-empty ini replaces the image's device.ini first.
    ce::Device& Boot(const std::string& ini = "") {
        if (!ini.empty()) std::ofstream(folder_ / "device.ini", std::ios::binary) << ini;
        device_ = std::make_unique<ce::Device>(ce::Device::Config{ce::ClockKind::Virtual, folder_});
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
