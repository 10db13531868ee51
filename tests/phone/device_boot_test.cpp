// device.ini and the camera driver's boot step.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "device/camera_boot.h"
#include "device/device_ini.h"
#include "device/factory.h"
#include "host/run.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "tests/support/device_fixture.h"

namespace phone {
namespace {

TEST(DeviceSettingsTest, ParsesEveryForm) {
    struct Case {
        const char* text;
        std::optional<ce::DWORD> sensor;
        ce::DWORD delay;
        bool driverKey;
    };
    const Case cases[] = {
        {"", 0x1010, 2000, true},
        {"# nothing but a comment\n\n", 0x1010, 2000, true},
        {"sensor=0\n", 0, 2000, true},
        {"  sensor = 0x2A \r\nsensor-delay-ms=150\n", 0x2A, 150, true},
        {"sensor=4112", 0x1010, 2000, true},
        {"sensor=none\n", std::nullopt, 2000, true},
        {"; old style comment\ndriver-key=missing\n", 0x1010, 2000, false},
        {"driver-key=present\n", 0x1010, 2000, true},
    };
    for (const Case& c : cases) {
        const DeviceSettings settings = ParseDeviceSettings(c.text, "device.ini");
        EXPECT_EQ(settings.sensor, c.sensor) << c.text;
        EXPECT_EQ(settings.sensorDelayMs, c.delay) << c.text;
        EXPECT_EQ(settings.driverKey, c.driverKey) << c.text;
    }
}

TEST(DeviceSettingsTest, ErrorsNameTheLine) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"sensor=0\nsensor=camera\n", "device.ini:2: sensor: expected a number or none, not 'camera'"},
        {"\nsensor-delay-ms=-5\n", "device.ini:2: sensor-delay-ms: expected milliseconds, not '-5'"},
        {"driver-key=gone\n", "device.ini:1: driver-key: expected present or missing, not 'gone'"},
        {"flash=on\n", "device.ini:1: unknown setting 'flash'"},
        {"sensor\n", "device.ini:1: expected name=value"},
    };
    for (const auto& c : cases) {
        try {
            ParseDeviceSettings(c.text, "device.ini");
            ADD_FAILURE() << c.text;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST(DeviceSettingsTest, MissingFileGivesTheDefaults) {
    const DeviceSettings settings = LoadDeviceSettings(std::filesystem::temp_directory_path() / "no-such-device");
    EXPECT_EQ(settings.sensor, 0x1010u);
    EXPECT_EQ(settings.sensorDelayMs, 2000u);
    EXPECT_TRUE(settings.driverKey);
}

// What the phone keeps in its folder and cannot read stops the boot, naming it, and is left as it
// was: booting on without it would start from nothing and the next save would write over it.
TEST(DeviceBootTest, WhatCannotBeReadStopsTheBoot) {
    namespace fs = std::filesystem;
    using Make = std::function<void(const fs::path&)>;
    const auto folderAt = [](const char* name) -> Make {
        return [name](const fs::path& device) {
            fs::remove(device / name);
            fs::create_directory(device / name);
        };
    };
    const auto linkAt = [](const char* name, const char* target) -> Make {
        return [name, target](const fs::path& device) {
            fs::remove_all(device / name);
            fs::create_symlink(target, device / name);
        };
    };
    const auto fileAt = [](const char* name) -> Make {
        return [name](const fs::path& device) {
            fs::remove_all(device / name);
            std::ofstream(device / name) << "not a folder";
        };
    };
    const struct {
        const char* what;
        Make make;
        const char* named;  // nullptr: it boots
    } cases[] = {
        {"nothing wrong", [](const fs::path&) {}, nullptr},
        {"registry.reg is a folder", folderAt("registry.reg"), "registry.reg"},
        {"registry.reg is a dangling link", linkAt("registry.reg", "gone.reg"), "registry.reg"},
        {"registry.reg is a link to itself", linkAt("registry.reg", "registry.reg"), "registry.reg"},
        {"device.ini is a folder", folderAt("device.ini"), "device.ini"},
        {"device.ini is a dangling link", linkAt("device.ini", "gone.ini"), "device.ini"},
        {"fs-attributes is a folder", folderAt("fs-attributes"), "fs-attributes"},
        {"fs is a file", fileAt("fs"), "fs"},
        {"cards is a file", fileAt("cards"), "cards"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string pattern = (fs::temp_directory_path() / "boot-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        const fs::path root = pattern;
        const fs::path device = root / "device";
        CreateDeviceFolder(device);
        c.make(device);
        const auto before = c.named ? fs::symlink_status(device / c.named).type() : fs::file_type::none;
        std::ofstream(root / "script.txt") << "wait 1\n";

        host::Options options;
        options.action = host::Options::Action::Run;
        options.device = device;
        options.script = root / "script.txt";
        std::ostringstream out, err;
        const int code = host::Run(options, {}, out, err);
        if (!c.named) {
            EXPECT_EQ(code, 0) << err.str();
        } else {
            EXPECT_EQ(code, host::kExitFailure) << err.str();
            EXPECT_THAT(err.str(), ::testing::HasSubstr((device / c.named).string())) << err.str();
            EXPECT_EQ(fs::symlink_status(device / c.named).type(), before);
        }
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
}

class CameraBootTest : public ce::test::DeviceTest {
protected:
    // The published value; nullopt when the key or the value is missing.
    static std::optional<ce::DWORD> SensorType() {
        ce::HKEY key = nullptr;
        if (ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, kCameraDriverKey, 0, 0, &key) != ce::ERROR_SUCCESS) {
            return std::nullopt;
        }
        ce::DWORD value = 0, size = sizeof value, type = 0;
        const ce::LONG result =
            ce::RegQueryValueEx(key, kSensorTypeValue, nullptr, &type, reinterpret_cast<ce::BYTE*>(&value), &size);
        ce::RegCloseKey(key);
        if (result != ce::ERROR_SUCCESS || type != ce::REG_DWORD) return std::nullopt;
        return value;
    }
    static bool DriverKeyExists() {
        ce::HKEY key = nullptr;
        if (ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, kCameraDriverKey, 0, 0, &key) != ce::ERROR_SUCCESS) return false;
        ce::RegCloseKey(key);
        return true;
    }
};

// What a program polling the value sees over time, on the virtual clock.
TEST_F(CameraBootTest, PublishesAsConfigured) {
    struct Case {
        const char* ini;
        ce::DWORD before;  // ms after boot, still 0xFFFF
        std::optional<ce::DWORD> last;
    };
    const Case cases[] = {
        {"", 1999, 0x1010},
        {"sensor=0\nsensor-delay-ms=500\n", 499, 0},
        {"sensor=none\n", 60000, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        ce::Registry& registry = device().registry();
        registry.Clear();
        // A value left from the boot before is taken back to "not known".
        registry.Load("[HKLM\\Drivers\\BuiltIn\\Camera]\n\"SensorType\"=dword:00001010\n");
        const ce::DWORD start = ce::GetTickCount();
        CameraBoot boot(ParseDeviceSettings(c.ini, "device.ini"));
        EXPECT_EQ(SensorType(), kSensorTypeUnknown);
        ce::Sleep(c.before);
        EXPECT_EQ(SensorType(), kSensorTypeUnknown);
        ce::Sleep(100000 - (ce::GetTickCount() - start));
        EXPECT_EQ(SensorType(), c.last);
    }
}

TEST_F(CameraBootTest, NoDelayPublishesAtOnce) {
    CameraBoot boot(ParseDeviceSettings("sensor=0x2A\nsensor-delay-ms=0\n", "device.ini"));
    EXPECT_EQ(SensorType(), 0x2Au);
}

TEST_F(CameraBootTest, MissingDriverKeyIsRemovedAndNeverComes) {
    device().registry().Load("[HKLM\\Drivers\\BuiltIn\\Camera]\n\"Prefix\"=\"CAM\"\n");
    CameraBoot boot(ParseDeviceSettings("driver-key=missing\n", "device.ini"));
    EXPECT_FALSE(DriverKeyExists());
    ce::Sleep(60000);
    EXPECT_FALSE(DriverKeyExists());
}

// A phone shut down before the driver published: the boot step ends without publishing.
TEST_F(CameraBootTest, EndsBeforeItsDelayWithoutPublishing) {
    {
        CameraBoot boot(ParseDeviceSettings("sensor-delay-ms=5000\n", "device.ini"));
        ce::Sleep(100);
    }
    ce::Sleep(10000);
    EXPECT_EQ(SensorType(), kSensorTypeUnknown);
}

}  // namespace
}  // namespace phone
