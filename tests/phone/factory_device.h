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
#include "platform/device.h"

namespace phone::test {

class FactoryDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "factory-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(pattern.data())) << "no temporary folder";
        root_ = pattern;
        folder_ = root_ / "device";
        CreateDeviceFolder(folder_);
    }
    void TearDown() override {
        device_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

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
    std::filesystem::path root_;
    std::filesystem::path folder_;
    std::unique_ptr<ce::Device> device_;
};

}  // namespace phone::test
