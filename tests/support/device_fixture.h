// A fresh phone for each test: virtual clock, its own device folder, captured debug output.
// Its platform alone, until the test boots the device's modules on it (BootPhone).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/device_ini.h"
#include "platform/debug.h"
#include "platform/device/device.h"
#include "tests/support/temp_folder.h"

namespace ce::test {

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    Device& device() { return *device_; }
    // The device's boot step with phone-sim's programs, as phone-sim runs it (phone::BootDevice).
    void BootPhone(const phone::DeviceSettings& settings = {});
    // Every debug entry so far, in order, as UTF-8 for readable failures.
    std::vector<std::string> DebugEntries() const;
    std::string DebugText() const;
    const std::filesystem::path& folder() const { return folder_.path(); }

private:
    TempFolder folder_{"phone"};
    std::unique_ptr<Device> device_;
};

}  // namespace ce::test
