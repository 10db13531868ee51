// phone-sim with its own programs on a fresh device: Firstrun at boot, the camera from the
// camera key on the desktop or from a launch, and a script that ends it with its settings saved.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "host/programs.h"
#include "host/run.h"
#include "tests/phone/phone_sim_test.h"
#include "tests/support/temp_folder.h"

namespace phone {
namespace {

namespace fs = std::filesystem;

class CameraRunTest : public PhoneSimTest {
protected:
    CameraRunTest() : PhoneSimTest("camera-run") {}
    std::string Registry() {
        std::ifstream in(root_ / "device" / "registry.reg", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// Each way in, each way out: the camera runs, ends in its fixed close, and the saved registry
// holds its settings record.
TEST_F(CameraRunTest, TheCameraStartsAndEndsWithItsSettingsSaved) {
    struct Case {
        const char* name;
        std::string script;
    };
    const Case cases[] = {
        {"camera key, close", "wait 3000\nkey 0xc1\nwait-window Zuvek20_Main\nclose \\Windows\\Camera.exe\nwait 30000\n"},
        {"camera key, quit", "wait 3000\nkey 0xc1\nwait-window Zuvek20_Main\nquit\n"},
        {"launch, close", "launch \\Windows\\Camera.exe\nwait-window Zuvek20_Main\nclose Camera.exe\nwait 30000\n"},
        {"launch, quit", "launch \\Windows\\Camera.exe\nwait-window Zuvek20_Main\nquit\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root_ / "device");
        EXPECT_EQ(RunScript(c.script), 0) << err_.str();
        EXPECT_TRUE(Logged("[Firstrun] Sensor Type = 4112")) << err_.str();
        EXPECT_TRUE(Logged("[Dir-IR] : Camera sensor type : 0x1010")) << err_.str();
        EXPECT_TRUE(Logged("[Dir-IR] : -WM_CLOSE")) << err_.str();
        EXPECT_FALSE(Logged("did not end when asked to")) << err_.str();
        const std::string registry = Registry();
        EXPECT_NE(registry.find("[HKEY_CURRENT_USER\\Software\\Orlix\\Camera\\6.06\\Preferences]"), std::string::npos);
        EXPECT_NE(registry.find("\"Values\"="), std::string::npos);
    }
}

// The camera as the main program: phone-sim ends with its exit code, a refused window's -102
// reading 255.
// A storage card goes in and out while the camera runs: every window takes the device change,
// the card's folder shows in the root while it is in, and the camera still ends cleanly.
TEST_F(CameraRunTest, ACardGoesInAndOutWhileTheCameraRuns) {
    const std::string script =
        "launch \\Windows\\Camera.exe\nwait-window Zuvek20_Main\n"
        "card insert \"Storage Card\"\nwait 500\nfiles \\ in.txt\n"
        "card remove \"Storage Card\"\nwait 500\nfiles \\ out.txt\n"
        "close Camera.exe\nwait 30000\n";
    ASSERT_EQ(RunScript(script), 0) << err_.str();
    const auto read = [&](const char* name) {
        std::ifstream in(root_ / "device" / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_NE(read("in.txt").find("Storage Card"), std::string::npos) << read("in.txt");
    EXPECT_EQ(read("out.txt").find("Storage Card"), std::string::npos) << read("out.txt");
    EXPECT_TRUE(fs::is_directory(root_ / "device" / "cards" / "Storage Card"));
    EXPECT_TRUE(Logged("[Dir-IR] : -WM_CLOSE")) << err_.str();
}

TEST_F(CameraRunTest, PhoneSimExitsWithTheCamerasCode) {
    ASSERT_EQ(RunScript("wait 10\n"), 0) << err_.str();
    std::ofstream(root_ / "device" / "registry.reg", std::ios::binary | std::ios::app)
        << "\n[HKEY_LOCAL_MACHINE\\System\\State]\n\"Lock\"=dword:00000002\n";
    EXPECT_EQ(RunScript("launch \\Windows\\Camera.exe\nwait 60000\n"), 255) << err_.str();
    EXPECT_TRUE(Logged("[Dir-IR] : Camera sensor type : 0x1010")) << err_.str();
}

}  // namespace
}  // namespace phone
