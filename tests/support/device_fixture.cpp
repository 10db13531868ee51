#include "tests/support/device_fixture.h"

#include <cstdlib>

#include "device/boot.h"
#include "platform/text.h"

namespace ce::test {

void DeviceTest::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "phone-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) FAIL() << "no temporary device folder";
    folder_ = pattern;
    device_ = std::make_unique<Device>(Device::Config{ClockKind::Virtual, folder_});
}

void DeviceTest::BootPhone(const phone::DeviceSettings& settings) { phone::BootDevice(*device_, settings); }

void DeviceTest::TearDown() {
    device_.reset();
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

std::vector<std::string> DeviceTest::DebugEntries() const {
    std::vector<std::string> out;
    for (const auto& entry : device_->debug().Entries()) out.push_back(WideToUtf8(entry));
    return out;
}

std::string DeviceTest::DebugText() const { return WideToUtf8(device_->debug().Text()); }

}  // namespace ce::test
