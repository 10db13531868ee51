// device.ini and the camera driver's boot step.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "device/camera_boot.h"
#include "device/device_ini.h"
#include "device/factory.h"
#include "host/session.h"
#include "platform/clock.h"
#include "platform/kernel.h"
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

TEST(DeviceSettingsTest, UptimeAndMemory) {
    struct Case {
        const char* text;
        ce::DWORD uptime;
        ce::DWORD memory;
        ce::DWORD free;
    };
    const Case cases[] = {
        {"", 60000, 128, 64},
        {"uptime-ms=0\n", 0, 128, 64},
        {"uptime-ms=0xFFFFFFF0\nmemory-mb=64\nmemory-free-mb=64\n", 0xFFFFFFF0, 64, 64},
        {"memory-free-mb=0\n", 60000, 128, 0},
        {"memory-free-mb=200\nmemory-mb=4095\n", 60000, 4095, 200},
    };
    for (const Case& c : cases) {
        const DeviceSettings settings = ParseDeviceSettings(c.text, "device.ini");
        EXPECT_EQ(settings.uptimeMs, c.uptime) << c.text;
        EXPECT_EQ(settings.memoryMb, c.memory) << c.text;
        EXPECT_EQ(settings.memoryFreeMb, c.free) << c.text;
        const ce::Device::Config config = DeviceConfigFor(settings, ce::ClockKind::Real, "dev");
        EXPECT_EQ(config.clock, ce::ClockKind::Real);
        EXPECT_EQ(config.folder, "dev");
        EXPECT_EQ(config.uptimeMs, c.uptime);
        EXPECT_EQ(config.memoryBytes, c.memory << 20);
        EXPECT_EQ(config.freeMemoryBytes, c.free << 20);
    }

    const struct {
        const char* text;
        const char* message;
    } errors[] = {
        {"uptime-ms=a minute\n", "device.ini:1: uptime-ms: expected milliseconds, not 'a minute'"},
        {"uptime-ms=4294967296\n", "device.ini:1: uptime-ms: expected milliseconds, not '4294967296'"},
        {"memory-mb=0\n", "device.ini:1: memory-mb: expected megabytes up to 4095, not '0'"},
        {"memory-mb=4096\n", "device.ini:1: memory-mb: expected megabytes up to 4095, not '4096'"},
        {"memory-free-mb=-1\n", "device.ini:1: memory-free-mb: expected megabytes up to 4095, not '-1'"},
        {"memory-free-mb=200\n", "device.ini:1: memory-free-mb (200) is more than memory-mb (128)"},
        {"memory-free-mb=64\n# less\nmemory-mb=32\n", "device.ini:3: memory-free-mb (64) is more than memory-mb (32)"},
    };
    for (const auto& c : errors) {
        try {
            ParseDeviceSettings(c.text, "device.ini");
            ADD_FAILURE() << c.text;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

// phone-sim boots the phone device.ini describes.
TEST(DeviceSettingsTest, TheHostBootsWithTheUptimeAndMemoryOfDeviceIni) {
    std::string pattern = (std::filesystem::temp_directory_path() / "uptime-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    const std::filesystem::path folder = std::filesystem::path(pattern) / "device";
    CreateDeviceFolder(folder);
    std::ofstream(folder / DeviceSettings::kFileName, std::ios::binary)
        << "uptime-ms=5000\nmemory-mb=256\nmemory-free-mb=100\n";
    {
        host::Session session(host::Session::Config{folder});
        EXPECT_EQ(ce::GetTickCount(), 5000u);
        ce::MEMORYSTATUS status{};
        ce::GlobalMemoryStatus(&status);
        EXPECT_EQ(status.dwTotalPhys, 256u << 20);
        EXPECT_EQ(status.dwAvailPhys, 100u << 20);
    }
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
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
