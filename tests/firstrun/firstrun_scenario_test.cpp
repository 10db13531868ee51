// Boots a factory phone, lets Firstrun run from the StartUp folder on the virtual clock, and
// compares what it leaves (exit code, debug lines, the registry dump and the file tree) with
// golden files. CAM_UPDATE_GOLDEN=1 writes the golden files instead. The template pictures are
// drawn at build time, so the golden files hold their names only and the test compares them with
// the factory image; the sensor polls are checked by count and spacing, not line by line.
#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/factory.h"
#include "firstrun/firstrun.h"
#include "host/listing.h"
#include "host/session.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/debug/debug_sink.h"
#include "platform/files.h"
#include "platform/kernel/clock_service.h"
#include "platform/process/processes.h"
#include "platform/registry.h"
#include "platform/registry/registry_service.h"
#include "platform/text.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using phone::host::Session;

struct Scenario {
    const char* name;
    const char* deviceIni;
    // Changes made on the booted phone before Firstrun starts.
    std::function<void()> prepare;
    // How often Firstrun finds the sensor type still unknown, once every kPollMs from 0.
    int polls;
};

constexpr ce::DWORD kPollMs = 100;
constexpr const char* kTemplates = "\\My Documents\\Templates\\";

// The debug text with the run of "Get default value N" lines replaced by one "<polls>" line; the
// N of each are appended to polls.
std::string WithoutPolls(const std::string& debug, std::vector<ce::DWORD>& polls) {
    static const std::regex poll(R"(\[Firstrun\] Get default value (\d+) \r?)");
    std::istringstream in(debug);
    std::string out;
    std::string line;
    std::smatch match;
    while (std::getline(in, line)) {
        if (std::regex_match(line, match, poll)) {
            if (polls.empty()) out += "<polls>\n";
            polls.push_back(static_cast<ce::DWORD>(std::stoul(match[1])));
            continue;
        }
        out += line + "\n";
    }
    return out;
}

// The listing with the sizes of the template pictures left out, and their device paths.
std::string WithoutTemplateSizes(const std::string& listing, std::vector<std::string>& templates) {
    static const std::regex entry(R"(^(\\My Documents\\Templates\\[^\\]+) \d+(( [RHS])*)$)");
    std::istringstream in(listing);
    std::string out;
    std::string line;
    std::smatch match;
    while (std::getline(in, line)) {
        if (std::regex_match(line, match, entry)) {
            templates.push_back(match[1]);
            line = match[1].str() + match[2].str();
        }
        out += line + "\n";
    }
    return out;
}

std::string FileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void SetDword(const char16_t* key, const char16_t* name, ce::DWORD value) {
    ce::HKEY handle = nullptr;
    ASSERT_EQ(ce::RegCreateKeyEx(ce::HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, 0, nullptr, &handle, nullptr),
              ce::ERROR_SUCCESS);
    ce::RegSetValueEx(handle, name, 0, ce::REG_DWORD, reinterpret_cast<const ce::BYTE*>(&value), sizeof(value));
    ce::RegCloseKey(handle);
}

void DeleteValue(const char16_t* key, const char16_t* name) {
    ce::HKEY handle = nullptr;
    ASSERT_EQ(ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, key, 0, 0, &handle), ce::ERROR_SUCCESS);
    ce::RegDeleteValue(handle, name);
    ce::RegCloseKey(handle);
}

constexpr const char16_t* kMmsKey = u"SOFTWARE\\Arcsoft\\ArcSoft MMS UA\\Config\\UI";

class FirstrunScenarioTest : public ::testing::TestWithParam<Scenario> {
protected:
    void SetUp() override {
        fs::remove(folder_);
        phone::CreateDeviceFolder(folder_);
        std::ofstream(folder_ / "device.ini") << GetParam().deviceIni;
    }

    ce::test::TempFolder temp_{"phone-firstrun"};
    const fs::path folder_ = temp_.path();
};

std::string Golden(const std::string& name) { return std::string(CAM_FIRSTRUN_GOLDEN) + "/" + name + ".txt"; }

TEST_P(FirstrunScenarioTest, LeavesThePhoneAsTheGoldenFileSays) {
    const Scenario& scenario = GetParam();
    std::ostringstream result;
    {
        Session session(Session::Config{folder_, ce::ClockKind::Virtual, false, RegisterFirstrun, nullptr, nullptr});
        if (scenario.prepare) scenario.prepare();
        session.device().debug().Clear();
        const ce::DWORD start = ce::GetTickCount();
        session.Launch("\\Windows\\StartUp\\Firstrun.lnk", "");
        session.Wait(120000);
        ASSERT_TRUE(session.MainProgramEnded()) << "Firstrun still runs after two minutes";
        // The longest wait is the 60-second time-out and its last polls.
        EXPECT_LT(ce::GetTickCount() - start, 61000u);
        std::vector<ce::DWORD> polls;
        std::vector<std::string> templates;
        result << "# exit code\n" << session.MainExitCode().value_or(0xFFFFFFFF) << "\n";
        result << "# debug output\n" << WithoutPolls(ce::WideToUtf8(session.device().debug().Text()), polls);
        result << "# files\n" << WithoutTemplateSizes(phone::host::ListFiles(u"\\"), templates);
        result << "# registry\n" << session.device().registry().Dump();

        ASSERT_EQ(polls.size(), static_cast<std::size_t>(scenario.polls));
        for (std::size_t i = 0; i < polls.size(); ++i) {
            ASSERT_EQ(polls[i], i * kPollMs) << "poll " << i;
        }
        // What Firstrun leaves of the templates is the factory's pictures, unchanged.
        for (const std::string& path : templates) {
            SCOPED_TRACE(path);
            const std::string name = path.substr(std::string(kTemplates).size());
            EXPECT_EQ(FileBytes(folder_ / "fs" / "My Documents" / "Templates" / name),
                      FileBytes(phone::FactoryImage() / "fs" / "My Documents" / "Templates" / name));
        }
    }

    const std::string file = Golden(scenario.name);
    if (std::getenv("CAM_UPDATE_GOLDEN")) {
        std::ofstream(file, std::ios::binary) << result.str();
        GTEST_SKIP() << "wrote " << file;
    }
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << "no golden file " << file << " (run with CAM_UPDATE_GOLDEN=1)";
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(result.str(), expected.str()) << "see " << file;
}

// The StartUp folder runs Firstrun at the first boot; once it has seen the sensor type its
// shortcut is gone, so the next boot does not run it again.
TEST(FirstrunBootTest, RunsAtTheFirstBootOnly) {
    const ce::test::TempFolder temp("phone-firstrun");
    const fs::path folder = temp.path();
    fs::remove(folder);
    phone::CreateDeviceFolder(folder);
    const Session::Config config{folder, ce::ClockKind::Virtual, false, RegisterFirstrun, nullptr, nullptr};
    for (int boot = 1; boot <= 2; ++boot) {
        SCOPED_TRACE(boot);
        Session session(config);
        session.StartStartUpFolder();
        session.WaitForPrograms();
        const auto launches = session.device().processes().Launches();
        ASSERT_EQ(launches.size(), boot == 1 ? 1u : 0u);
        if (boot == 1) {
            EXPECT_EQ(ce::WideToUtf8(launches[0].path), "\\Windows\\Firstrun.exe");
        }
        EXPECT_EQ(ce::GetFileAttributes(u"\\Windows\\StartUp\\Firstrun.lnk"), ce::INVALID_FILE_ATTRIBUTES);
    }
}

void ReadOnlyShortcuts() {
    for (const char16_t* path : {u"\\Windows\\AppButtons\\Camera.lnk", u"\\Windows\\Start Menu\\Programs\\Camera.lnk",
                                 u"\\Windows\\Start Menu\\Camera.lnk", u"\\My Documents\\Templates\\Cook.gif"}) {
        ce::SetFileAttributes(path, ce::FILE_ATTRIBUTE_READONLY);
    }
}

void MmsVersion30() {
    DeleteValue(kMmsKey, u"CaptureEnable");
    SetDword(kMmsKey, u"CameraEnable", 1);
    SetDword(kMmsKey, u"CaptureVideoEnable", 1);
}

void MmsWithNeither() { DeleteValue(kMmsKey, u"CaptureEnable"); }

INSTANTIATE_TEST_SUITE_P(
    Boots, FirstrunScenarioTest,
    // Polls: 60 seconds of them and the last at 60000 when the type never comes; 2000 ms of them
    // with the default delay; none without the driver's key.
    ::testing::Values(Scenario{"sensor-never-known", "sensor=none\n", nullptr, 601},
                      Scenario{"driver-key-missing", "driver-key=missing\n", nullptr, 0},
                      Scenario{"camera-0x1010", "sensor=0x1010\nsensor-delay-ms=2000\n", nullptr, 20},
                      Scenario{"no-camera-read-only-shortcuts", "sensor=0\n", ReadOnlyShortcuts, 20},
                      Scenario{"no-camera-mms-3-2", "sensor=0\n", nullptr, 20},
                      Scenario{"no-camera-mms-3-0", "sensor=0\n", MmsVersion30, 20},
                      Scenario{"no-camera-no-mms", "sensor=0\n", MmsWithNeither, 20}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name) {
            if (c == '-') c = '_';
        }
        return name;
    });

}  // namespace
