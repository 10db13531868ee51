// device.ini, the device's boot step and what it registers, the camera driver's boot stand-in,
// and the shell of the booted phone: its desktop and the camera key.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "device/boot.h"
#include "device/camera_boot.h"
#include "device/device_ini.h"
#include "device/factory.h"
#include "device/hello_program.h"
#include "device/stand_ins.h"
#include "host/run.h"
#include "host/session.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/debug/debug_sink.h"
#include "platform/device/device.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/kernel.h"
#include "platform/kernel/clock_service.h"
#include "platform/modules.h"
#include "platform/modules/modules_service.h"
#include "platform/process.h"
#include "platform/process/processes.h"
#include "platform/registry.h"
#include "platform/registry/registry_service.h"
#include "platform/shell.h"
#include "platform/shell/shell_service.h"
#include "platform/text.h"
#include "platform/window.h"
#include "platform/window/windows.h"
#include "tests/phone/factory_device.h"
#include "tests/support/device_fixture.h"
#include "tests/support/temp_folder.h"

namespace phone {
namespace {

namespace fs = std::filesystem;

std::string U8(std::u16string_view text) { return ce::WideToUtf8(text); }

// Starts a program through the shell and waits on the phone's clock for it to end; its exit code.
ce::DWORD RunToEnd(const ce::WCHAR* file, const ce::WCHAR* parameters) {
    ce::SHELLEXECUTEINFO info{};
    info.cbSize = sizeof info;
    // Asks for the process handle to be left in hProcess. Without it there would be nothing to
    // wait on or read the exit code from, and with it the handle is ours to close.
    info.fMask = ce::SEE_MASK_NOCLOSEPROCESS;
    info.lpFile = file;
    info.lpParameters = parameters;
    if (!ce::ShellExecuteEx(&info)) {
        ADD_FAILURE() << "cannot start " << U8(file) << " (error " << ce::GetLastError() << ")";
        // A value no caller here expects, so a failed start also fails the caller's comparison
        // instead of passing for an exit code of 0.
        return 0xFFFFFFFF;
    }
    // Waits up to ten seconds of phone time. A timeout is recorded but does not return, so the
    // handle is still closed below.
    EXPECT_EQ(ce::WaitForSingleObject(info.hProcess, 10000), ce::WAIT_OBJECT_0) << U8(file);
    ce::DWORD code = 0xFFFFFFFF;
    ce::GetExitCodeProcess(info.hProcess, &code);
    ce::CloseHandle(info.hProcess);
    return code;
}

TEST(DeviceSettingsTest, ParsesEveryForm) {
    struct Case {
        const char* text;
        std::optional<ce::DWORD> sensor;
        ce::DWORD delay;
        bool driverKey;
    };
    // A number may be decimal or hex: 4112 is 0x1010. The fourth row has blanks around the name
    // and the value and a carriage return before the newline, and all of them are dropped. A
    // sensor of 0 is a real value, while none gives nullopt.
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
            // Reached only when the parser accepts the bad text, which must fail the test just as
            // a wrong message does.
            ADD_FAILURE() << c.text;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST(DeviceSettingsTest, MissingFileGivesTheDefaults) {
    // A folder that does not exist is no error and gives the same values as an empty text. A
    // device.ini that is there but cannot be read is another matter, and stops the boot in
    // WhatCannotBeReadStopsTheBoot.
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
    // 0xFFFFFFF0 is 16 ms before a 32-bit tick count wraps to 0. In the last row 200 MB free is
    // more than the default 128, yet it is accepted because memory-mb follows with 4095: the two
    // are compared once both are known, not as each line is read.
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
        // Megabytes become bytes by a shift of 20 bits. The largest setting, 4095, gives
        // 0xFFF00000, which still fits 32 bits; 4096 would wrap to 0, which is why the parser must
        // refuse it.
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
    const ce::test::TempFolder temp("uptime");
    const std::filesystem::path folder = temp.path() / "device";
    CreateDeviceFolder(folder);
    std::ofstream(folder / DeviceSettings::kFileName, std::ios::binary)
        << "uptime-ms=5000\nmemory-mb=256\nmemory-free-mb=100\n";
    {
        host::Session session(host::Session::Config{folder});
        // The exact match needs the uptime to be where the clock starts and no phone time to pass
        // before this read.
        EXPECT_EQ(ce::GetTickCount(), 5000u);
        ce::MEMORYSTATUS status{};
        ce::GlobalMemoryStatus(&status);
        EXPECT_EQ(status.dwTotalPhys, 256u << 20);
        EXPECT_EQ(status.dwAvailPhys, 100u << 20);
    }
}

// What the phone keeps in its folder and cannot read stops the boot, naming it, and is left as it
// was: booting on without it would start from nothing and the next save would write over it.
TEST(DeviceBootTest, WhatCannotBeReadStopsTheBoot) {
    namespace fs = std::filesystem;
    using Make = std::function<void(const fs::path&)>;
    // Each helper returns a function that spoils one entry of a device folder already made.
    // Removing a name that is not there does nothing, so this works whether or not the new folder
    // has the file.
    const auto folderAt = [](const char* name) -> Make {
        return [name](const fs::path& device) {
            fs::remove(device / name);
            fs::create_directory(device / name);
        };
    };
    // The target is relative, so it is looked up in the device folder itself: gone.reg is missing
    // there, and registry.reg pointing to registry.reg is a loop. The old entry has to go first
    // because a link cannot be created over it.
    const auto linkAt = [](const char* name, const char* target) -> Make {
        return [name, target](const fs::path& device) {
            fs::remove_all(device / name);
            fs::create_symlink(target, device / name);
        };
    };
    // Uses remove_all because the entry being replaced may be a folder with files in it, which a
    // plain remove refuses.
    const auto fileAt = [](const char* name) -> Make {
        return [name](const fs::path& device) {
            fs::remove_all(device / name);
            std::ofstream(device / name) << "not a folder";
        };
    };
    // The first row spoils nothing and must boot with code 0. It shows that a failure in the other
    // rows comes from the spoiled entry and not from the folder or the script.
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
        const ce::test::TempFolder temp("boot");
        const fs::path& root = temp.path();
        const fs::path device = root / "device";
        CreateDeviceFolder(device);
        c.make(device);
        // symlink_status looks at the entry itself and does not follow it. A dangling link
        // therefore counts as a link here and not as missing, and the check after the run notices
        // if the boot replaced it with a file.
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
            // The message must hold the full path on the host, not just the name of the entry.
            EXPECT_THAT(err.str(), ::testing::HasSubstr((device / c.named).string())) << err.str();
            EXPECT_EQ(fs::symlink_status(device / c.named).type(), before);
        }
    }
}

// Here the tests construct CameraBoot themselves, so its lifetime is theirs to choose: the
// constructor sets the starting state, and leaving the scope stands for the phone shutting down.
// The helpers read the registry through the same calls a program would use.
class CameraBootTest : public ce::test::DeviceTest {
protected:
    // The published value; nullopt when the key or the value is missing.
    static std::optional<ce::DWORD> SensorType() {
        ce::HKEY key = nullptr;
        if (ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, kCameraDriverKey, 0, 0, &key) != ce::ERROR_SUCCESS) {
            return std::nullopt;
        }
        // The size goes in as the room available, four bytes, and comes back as the bytes stored.
        // The type is checked too, so a value of the right name that is not a DWORD counts as
        // missing.
        ce::DWORD value = 0, size = sizeof value, type = 0;
        const ce::LONG result =
            ce::RegQueryValueEx(key, kSensorTypeValue, nullptr, &type, reinterpret_cast<ce::BYTE*>(&value), &size);
        ce::RegCloseKey(key);
        if (result != ce::ERROR_SUCCESS || type != ce::REG_DWORD) return std::nullopt;
        return value;
    }
    // SensorType gives nullopt both for a missing key and for a missing value, so a test about the
    // key itself needs this.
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
    // The first two waits stop one millisecond short of the delay: 1999 of the default 2000 and
    // 499 of 500. With no sensor nothing is due, so the value is checked after a minute and again
    // at the end.
    const Case cases[] = {
        {"", 1999, 0x1010},
        {"sensor=0\nsensor-delay-ms=500\n", 499, 0},
        {"sensor=none\n", 60000, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        ce::Registry& registry = device().registry();
        // The cases share one device. Without this the value published by the case before would
        // still be there.
        registry.Clear();
        // A value left from the boot before is taken back to "not known".
        registry.Load("[HKLM\\Drivers\\BuiltIn\\Camera]\n\"SensorType\"=dword:00001010\n");
        const ce::DWORD start = ce::GetTickCount();
        CameraBoot boot(ParseDeviceSettings(c.ini, "device.ini"));
        EXPECT_EQ(SensorType(), kSensorTypeUnknown);
        ce::Sleep(c.before);
        EXPECT_EQ(SensorType(), kSensorTypeUnknown);
        // Tops the wait up to 100000 ms after the start: the first case has used 1999, so it
        // sleeps another 98001. The longest earlier wait is 60000, so the unsigned subtraction
        // cannot go below zero.
        ce::Sleep(100000 - (ce::GetTickCount() - start));
        EXPECT_EQ(SensorType(), c.last);
    }
}

TEST_F(CameraBootTest, NoDelayPublishesAtOnce) {
    // There is no sleep before the read, so with a delay of 0 the value must be in place when the
    // constructor returns.
    CameraBoot boot(ParseDeviceSettings("sensor=0x2A\nsensor-delay-ms=0\n", "device.ini"));
    EXPECT_EQ(SensorType(), 0x2Au);
}

TEST_F(CameraBootTest, MissingDriverKeyIsRemovedAndNeverComes) {
    // The key is put there first so that its removal can be seen. The wait of 60000 ms then goes
    // far beyond the default delay of 2000, when a late publish would have brought the key back.
    device().registry().Load("[HKLM\\Drivers\\BuiltIn\\Camera]\n\"Prefix\"=\"CAM\"\n");
    CameraBoot boot(ParseDeviceSettings("driver-key=missing\n", "device.ini"));
    EXPECT_FALSE(DriverKeyExists());
    ce::Sleep(60000);
    EXPECT_FALSE(DriverKeyExists());
}

// A phone shut down before the driver published: the boot step ends without publishing.
TEST_F(CameraBootTest, EndsBeforeItsDelayWithoutPublishing) {
    {
        // The object lives for 100 ms of its 5000 ms delay. The sleep after the block reaches
        // 10100 ms, past the moment it would have published, and the value must still be the
        // unknown one the constructor wrote.
        CameraBoot boot(ParseDeviceSettings("sensor-delay-ms=5000\n", "device.ini"));
        ce::Sleep(100);
    }
    ce::Sleep(10000);
    EXPECT_EQ(SensorType(), kSensorTypeUnknown);
}

// --- the boot step ---

class BootTest : public test::FactoryDeviceTest {
protected:
    // Holds copies of the names, so the lists of one phone can still be compared after that phone
    // is gone.
    struct Booted {
        std::vector<std::u16string> modules;
        std::vector<std::u16string> programs;
    };
    static Booted WhatBooted(ce::Device& device) { return {BootedModules(device), device.processes().Programs()}; }
};

// phone-sim's Session and the fixture boot the same phone: every module of the table, in order,
// and the same programs.
TEST_F(BootTest, PhoneSimAndTheFixtureBootTheSameModules) {
    Booted sim;
    {
        // Uses a folder of its own beside the fixture's, so neither boot finds files the other
        // made. The session ends with this block, before the fixture boots.
        host::Session session(host::Session::Config{folder().parent_path() / "sim", ce::ClockKind::Virtual, false,
                                                    nullptr, nullptr, nullptr});
        sim = WhatBooted(session.device());
    }
    const Booted fixture = WhatBooted(Boot());
    // Comparing whole vectors checks the order and the length as well as the names, so a module
    // left out, added or moved fails.
    std::vector<std::u16string> table;
    for (const DeviceModule& module : DeviceModules()) table.emplace_back(module.name);
    EXPECT_EQ(fixture.modules, table);
    EXPECT_EQ(sim.modules, fixture.modules);
    EXPECT_EQ(sim.programs, fixture.programs);
    for (const ce::WCHAR* program : {kPictureViewerPath, kAlbumPath, kMailPath, kMediaPlayerPath, kTaskManagerPath,
                                     kHelpPath, kHelloPath}) {
        EXPECT_EQ(device().processes().Resolve(program), std::u16string(program)) << U8(program);
    }
    EXPECT_NE(device().shell().Desktop(), nullptr);
    // A device boots once. The second attempt must throw and leave the list of modules as it was,
    // with nothing registered twice.
    EXPECT_THROW(BootDevice(device(), DeviceSettings{}), std::runtime_error);
    EXPECT_EQ(BootedModules(device()), table);
}

// The plain fixture's phone takes the same boot on its empty folder, making the folders its
// program files need.
using EmptyFolderBootTest = ce::test::DeviceTest;

TEST_F(EmptyFolderBootTest, BootsWithoutTheFactoryImage) {
    BootPhone();
    EXPECT_EQ(BootedModules(device()).size(), DeviceModules().size());
    EXPECT_EQ(ce::GetFileAttributes(u"\\Windows"), ce::FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(ce::GetFileAttributes(kHelloPath), ce::FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(ce::GetForegroundWindow(), device().shell().Desktop());
}

// The camera driver's stand-in publishes as the folder's device.ini says, on the phone's clock.
TEST_F(BootTest, TheCameraDriverPublishesAsDeviceIniSays) {
    Boot("sensor=0x2A\nsensor-delay-ms=300\n");
    ce::DWORD type = 0;
    ASSERT_EQ(ce::RegistryGetDWORD(ce::HKEY_LOCAL_MACHINE, kCameraDriverKey, kSensorTypeValue, &type), ce::S_OK);
    EXPECT_EQ(type, kSensorTypeUnknown);
    // One millisecond past the delay of 300. The read before it relies on the boot itself using
    // less than that on the phone's clock.
    ce::Sleep(301);
    ASSERT_EQ(ce::RegistryGetDWORD(ce::HKEY_LOCAL_MACHINE, kCameraDriverKey, kSensorTypeValue, &type), ce::S_OK);
    EXPECT_EQ(type, 0x2Au);
}

// Each stand-in says how it was started, in the debug output and in the device's list.
TEST_F(BootTest, StandInsRecordTheirCommandLines) {
    Boot();
    const struct {
        const ce::WCHAR* file;  // as the camera names it
        const ce::WCHAR* commandLine;
        const ce::WCHAR* path;
    } cases[] = {
        {u"\\Windows\\pimg.exe", u"\"\\My Documents\\My Pictures\\IMAGE_001.jpg\"", kPictureViewerPath},
        {u"\\Windows\\OrlixAlbum.exe", u"-mode:camera -type:video \\Storage Card\\VIDEO_002.mp4", kAlbumPath},
        {u"\\Windows\\tmail.exe", u"-attach \"\\My Documents\\My Pictures\\IMAGE_001.jpg\"", kMailPath},
        {u"\\Windows\\wmplayer.exe", u"\"\\My Documents\\My Pictures\\VIDEO_003.3gp\"", kMediaPlayerPath},
        {u"\\Windows\\SkorvinLite.exe", u"\\Windows\\Camera.exe", kTaskManagerPath},
        {u"peghelp.exe", u"file:camera.htm#cameraintro", kHelpPath},
        {u"\\Windows\\pimg.exe", nullptr, kPictureViewerPath},
    };
    // Drops what the boot printed, because the whole debug text is compared at the end. RunToEnd
    // waits for each program before the next starts, so the records come in the order of the
    // cases.
    device().debug().Clear();
    std::vector<StandInStart> expected;
    std::u16string debug;
    for (const auto& c : cases) {
        EXPECT_EQ(RunToEnd(c.file, c.commandLine), 0u) << U8(c.file);
        const std::u16string commandLine = c.commandLine ? c.commandLine : u"";
        expected.push_back({c.path, commandLine});
        debug += ce::Format(u"%s started: %s\n", c.path, commandLine.c_str());
    }
    const std::vector<StandInStart> starts = StandInStarts(device());
    ASSERT_EQ(starts.size(), expected.size());
    for (std::size_t i = 0; i < starts.size(); ++i) {
        EXPECT_EQ(starts[i].path, expected[i].path) << i;
        EXPECT_EQ(starts[i].commandLine, expected[i].commandLine) << i;
    }
    EXPECT_EQ(U8(device().debug().Text()), U8(debug));
}

std::atomic<int> g_variantRuns{0};

int ViewerVariant(ce::HINSTANCE, ce::HINSTANCE, ce::LPWSTR, int) {
    ++g_variantRuns;
    return 7;
}

// A variant registered after the boot under a module's name is what the phone runs; the
// stand-in it replaced records nothing.
TEST_F(BootTest, AVariantRegisteredAfterTheBootReplacesAModule) {
    Boot();
    g_variantRuns = 0;
    device().processes().Register(kPictureViewerPath, &ViewerVariant);
    EXPECT_EQ(RunToEnd(u"\\Windows\\Start Menu\\Programs\\Pictures & Videos.lnk", u"-directory:\\My Documents"), 7u);
    EXPECT_EQ(g_variantRuns, 1);
    EXPECT_TRUE(StandInStarts(device()).empty());
    EXPECT_EQ(RunToEnd(kMailPath, u"-attach \"x.jpg\""), 0u);
    EXPECT_EQ(StandInStarts(device()).size(), 1u);
}

// Every program is a read-only file at its path, as GetModuleFileName names it; the files stay
// from one boot to the next, and one made before is kept as it is.
TEST_F(BootTest, ProgramsAreFilesWhereTheirModulesSayTheyAre) {
    // Written before the first boot, so the boot finds a file already in the mail program's place.
    // It must keep both its text and its lack of the read-only attribute, which is why kMailPath
    // is the exception below.
    fs::create_directories(folder() / "fs" / "Windows");
    std::ofstream(folder() / "fs" / "Windows" / "tmail.exe", std::ios::binary) << "mail";
    for (int boot = 1; boot <= 2; ++boot) {
        SCOPED_TRACE(boot);
        Boot("", [](ce::Processes& processes) { processes.RegisterStandIn(u"\\Program Files\\Tool\\tool.exe"); });
        const std::vector<std::u16string> programs = device().processes().Programs();
        const std::span<const DeviceModule> table = DeviceModules();
        // Table names that start with a backslash are program paths, and these are the ones
        // counted. The count is a lower limit because programs outside the table, such as the tool
        // registered here, are in the list too.
        const auto programLines = std::count_if(table.begin(), table.end(),
                                                [](const DeviceModule& module) { return module.name[0] == u'\\'; });
        ASSERT_GE(programs.size(), static_cast<std::size_t>(programLines));
        for (const std::u16string& path : programs) {
            ce::WCHAR name[ce::MAX_PATH] = {};
            ASSERT_GT(ce::GetModuleFileName(device().modules().Find(path.c_str()), name, ce::MAX_PATH), 0u) << U8(path);
            EXPECT_EQ(std::u16string(name), path);
            const ce::DWORD attributes = ce::GetFileAttributes(name);
            ASSERT_NE(attributes, ce::INVALID_FILE_ATTRIBUTES) << U8(path);
            // The mask leaves out other attribute bits a file may carry. What remains says that
            // the entry is a file and not a folder, and whether it is read-only.
            EXPECT_EQ(attributes & (ce::FILE_ATTRIBUTE_DIRECTORY | ce::FILE_ATTRIBUTE_READONLY),
                      path == kMailPath ? 0u : ce::FILE_ATTRIBUTE_READONLY)
                << U8(path);
        }
        // The phone must be down before the next pass boots on the same folder. That second pass
        // then meets the program files the first one made.
        ShutDown();
    }
    std::ifstream mail(folder() / "fs" / "Windows" / "tmail.exe", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(mail), {}), "mail");
}

TEST_F(BootTest, AFolderInAProgramsPlaceStopsTheBoot) {
    fs::create_directories(folder() / "fs" / "Windows" / "wmplayer.exe");
    EXPECT_THROW(Boot(), std::runtime_error);
}

// A phone-sim script presses the album button and reads the stand-in's start in the debug output.
TEST_F(BootTest, AScriptSeesAStandInStartedByItsButton) {
    // 0xc2 is the album button. The wait gives the program time to start and print its line before
    // the script ends.
    std::ofstream(folder().parent_path() / "s.txt") << "key 0xc2\nwait 100\n";
    host::Options options;
    options.action = host::Options::Action::Run;
    options.device = folder().parent_path() / "sim";
    options.script = folder().parent_path() / "s.txt";
    std::ostringstream out, err;
    ASSERT_EQ(host::Run(options, nullptr, out, err), 0) << err.str();
    // The newline right after the colon and space shows that the button passes an empty command
    // line.
    EXPECT_NE(err.str().find("\\Windows\\pimg.exe started: \n"), std::string::npos) << err.str();
}

// --- the shell of the booted phone ---

std::atomic<ce::HWND> g_cameraWindow{nullptr};

// WM_CLOSE is left to DefWindowProc, which destroys the window, and that brings WM_DESTROY here.
// Clearing g_cameraWindow there tells the waiting test that the window is going, and the quit
// message ends the loop in CameraStandIn.
ce::LRESULT CameraStandInProc(ce::HWND window, ce::UINT message, ce::WPARAM wParam, ce::LPARAM lParam) {
    switch (message) {
        case ce::WM_KEYDOWN:
        case ce::WM_KEYUP:
            ce::OutputDebugString(ce::Format(u"camera: key %s %02X\n", message == ce::WM_KEYDOWN ? u"down" : u"up",
                                             static_cast<unsigned>(wParam))
                                      .c_str());
            return 0;
        case ce::WM_DESTROY:
            g_cameraWindow = nullptr;
            ce::PostQuitMessage(0);
            return 0;
        default:
            return ce::DefWindowProc(window, message, wParam, lParam);
    }
}

// "\Windows\Camera.exe" for the scenario below: a full-screen window that logs its keys.
int CameraStandIn(ce::HINSTANCE instance, ce::HINSTANCE, ce::LPWSTR, int) {
    ce::WNDCLASS wc{};
    wc.lpfnWndProc = &CameraStandInProc;
    wc.hInstance = instance;
    wc.lpszClassName = u"CameraStandIn";
    // On failure g_cameraWindow stays null, which the tests catch before they use the window.
    if (!ce::RegisterClass(&wc)) return 1;
    g_cameraWindow = ce::CreateWindowEx(0, u"CameraStandIn", u"Camera", ce::WS_VISIBLE, 0, 0, 480, 800, nullptr,
                                        nullptr, instance, nullptr);
    // The loop does not translate messages, so a key reaches the window as a down and an up
    // without a character message between them, and the log has just those two lines.
    ce::MSG msg{};
    while (ce::GetMessage(&msg, nullptr, 0, 0) > 0) ce::DispatchMessage(&msg);
    return 0;
}

class PhoneShellTest : public test::FactoryDeviceTest {
protected:
    // The camera is registered while the phone boots, so its button has a program to start. The
    // window is reset first because the global outlives a single test, and the debug text is
    // cleared last to drop the boot's own output.
    void SetUp() override {
        FactoryDeviceTest::SetUp();
        g_cameraWindow = nullptr;
        Boot("", [](ce::Processes& processes) { processes.Register(u"\\Windows\\Camera.exe", &CameraStandIn); });
        device().debug().Clear();
    }
    void TearDown() override {
        // A test may end with the camera still open. It is asked to close and given up to 100
        // waits of 10 ms, one second of phone time, to end before the base class takes the device
        // down.
        if (const ce::HWND window = g_cameraWindow) ce::PostMessage(window, ce::WM_CLOSE, 0, 0);
        for (int i = 0; i < 100 && !device().processes().Running().empty(); ++i) ce::Sleep(10);
        FactoryDeviceTest::TearDown();
    }

    // Sends the key down and up as the hardware would, then sleeps so that the phone's programs
    // get to handle them before the test looks.
    void Press(ce::UINT vk) {
        EXPECT_TRUE(device().windows().InjectKey(vk, true));
        EXPECT_TRUE(device().windows().InjectKey(vk, false));
        ce::Sleep(10);
    }
    // Counts the launches recorded, not the programs running, so a second start would show even if
    // that copy had ended at once.
    std::size_t CameraStarts() {
        std::size_t count = 0;
        for (const auto& launch : device().processes().Launches()) count += launch.path == u"\\Windows\\Camera.exe";
        return count;
    }
    std::string Debug() { return U8(device().debug().Text()); }
};

// The camera key, 0xC1, through the factory's button key: from the desktop it starts the camera;
// with the camera in front the camera gets it; from the desktop again (home) it brings the
// running camera forward. When the camera ends the desktop is in front again.
TEST_F(PhoneShellTest, TheCameraKeyStartsTheCameraOrReachesIt) {
    const ce::HWND desktop = device().shell().Desktop();
    ASSERT_EQ(ce::GetForegroundWindow(), desktop);
    ASSERT_EQ(ce::SHGetAppKeyAssoc(u"Camera.exe"), 0xC1);

    Press(0xC1);
    ASSERT_NE(g_cameraWindow.load(), nullptr) << Debug();
    // Kept in a local because the global goes back to null when the window is destroyed, and the
    // handle is compared again after that key press and the trip to the desktop.
    const ce::HWND camera = g_cameraWindow;
    EXPECT_EQ(CameraStarts(), 1u);
    EXPECT_EQ(ce::GetForegroundWindow(), camera);
    EXPECT_EQ(Debug(), "") << "the key that started the camera reaches no window";

    Press(0xC1);
    EXPECT_EQ(Debug(), "camera: key down C1\ncamera: key up C1\n");
    EXPECT_EQ(CameraStarts(), 1u);

    device().debug().Clear();
    Press(ce::VK_THOME);
    EXPECT_EQ(ce::GetForegroundWindow(), desktop);
    Press(0xC1);
    EXPECT_EQ(ce::GetForegroundWindow(), camera);
    EXPECT_EQ(CameraStarts(), 1u);
    EXPECT_EQ(Debug(), "") << "home and the key that brought the camera back reach no window";

    ce::PostMessage(camera, ce::WM_CLOSE, 0, 0);
    // The global is cleared while the window is still being destroyed, so one more short sleep
    // follows to let the desktop come to the front.
    for (int i = 0; i < 100 && g_cameraWindow; ++i) ce::Sleep(10);
    ce::Sleep(10);
    EXPECT_EQ(ce::GetForegroundWindow(), desktop);
}

// The album key starts the picture viewer stand-in through its shortcut; keys of no button go to
// the window in front as before.
TEST_F(PhoneShellTest, OtherButtonsAndKeys) {
    Press(0xC2);
    // The program starts on its own, so the test polls for up to one second of phone time instead
    // of expecting the record right after the key press.
    for (int i = 0; i < 100 && StandInStarts(device()).empty(); ++i) ce::Sleep(10);
    ASSERT_EQ(StandInStarts(device()).size(), 1u);
    EXPECT_EQ(StandInStarts(device())[0].path, kPictureViewerPath);
    EXPECT_EQ(ce::GetForegroundWindow(), device().shell().Desktop());

    Press(0xC1);
    ASSERT_NE(g_cameraWindow.load(), nullptr);
    // The picture viewer's start line and anything printed since are dropped, so that the
    // comparison sees the Return key alone, 0D in hex.
    device().debug().Clear();
    Press(ce::VK_RETURN);
    EXPECT_EQ(Debug(), "camera: key down 0D\ncamera: key up 0D\n");
}

}  // namespace
}  // namespace phone
