// phone-sim with the settings menu opened from the preview's settings prompt: a quality and an
// effect chosen with the keys as the sideways screen turns them (left is down the rows, down the
// next page), the menu closed with its button and a photo taken; the settings record the camera
// saves on its way out holds both choices.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "tests/phone/phone_sim_test.h"
#include "tests/support/png_picture.h"

namespace phone {
namespace {

namespace fs = std::filesystem;

// Preview, the OSD shown, the settings prompt tapped; Quality (row 3) one option down; the
// third page's Effect one option down, marked and applied; Close; the camera key.
constexpr const char* kMenuScript =
    "wait 3000\n"
    "key camera\n"
    "wait-window Zuvek20_Main\n"
    "wait 5000\n"
    "tap 55 720\n"
    "wait 500\n"
    "tap 132 320\n"
    "wait 1000\n"
    "screenshot menu-list.png\n"
    "key left\n"
    "wait 400\n"
    "key left\n"
    "wait 400\n"
    "key left\n"
    "wait 400\n"
    "key enter\n"
    "wait 400\n"
    "key left\n"
    "wait 400\n"
    "key enter\n"
    "wait 400\n"
    "key enter\n"
    "wait 400\n"
    "key down\n"
    "wait 400\n"
    "key down\n"
    "wait 400\n"
    "key left\n"
    "wait 400\n"
    "key left\n"
    "wait 400\n"
    "key left\n"
    "wait 400\n"
    "key enter\n"
    "wait 400\n"
    "key left\n"
    "wait 400\n"
    "screenshot menu-option.png\n"
    "key enter\n"
    "wait 400\n"
    "key enter\n"
    "wait 400\n"
    "tap 45 660\n"
    "wait 2000\n"
    "key camera\n"
    "wait 4000\n"
    "quit\n";

class MenuRunTest : public PhoneSimTest {
protected:
    MenuRunTest() : PhoneSimTest("menu-run") {}
    // The per-user settings record as the device's registry file keeps it.
    std::vector<unsigned char> SettingsRecord() const {
        std::ifstream in(device_ / "registry.reg");
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const std::size_t key = text.find("\\6.06\\Preferences]");
        if (key == std::string::npos) return {};
        const std::size_t value = text.find("\"Values\"=hex:", key);
        const std::size_t end = text.find("\n\n", value);
        const std::string hex = text.substr(value, end - value);
        std::vector<unsigned char> bytes;
        static const std::regex pair("[0-9a-f]{2}");
        for (auto it = std::sregex_iterator(hex.begin(), hex.end(), pair); it != std::sregex_iterator(); ++it)
            bytes.push_back(static_cast<unsigned char>(std::stoi(it->str(), nullptr, 16)));
        return bytes;
    }
    int Photos() const {
        int count = 0;
        for (const auto& entry : fs::recursive_directory_iterator(device_))
            count += entry.is_regular_file() && entry.path().extension() == ".jpg" &&
                     entry.path().generic_string().find("/My Documents/") != std::string::npos;
        return count;
    }
};

TEST_F(MenuRunTest, TheMenusChoicesReachTheSettingsRecord) {
    ASSERT_EQ(RunScript(kMenuScript), 0) << err_.str();
    const std::vector<unsigned char> record = SettingsRecord();
    ASSERT_EQ(record.size(), 200u);
    EXPECT_EQ(record[0x63], 'Z') << "quality: from Fine one down to Super fine";
    EXPECT_EQ(record[0x67], 2) << "effect: black and white";
    EXPECT_EQ(Photos(), 1);

    // The list page and the effect's option page: the middle band, and the focus bar across a row.
    const ce::COLORREF band = ce::RGB(0xF7, 0xF7, 0xF7),
                       bar = ce::RGB(0, 77, 173);  // the focus colour as the 16-bit screen shows it
    for (const char* name : {"menu-list.png", "menu-option.png"}) {
        const ce::test::PngPicture screen = Screenshot(name);
        const ce::RECT all{0, 0, screen.width, screen.height};
        EXPECT_GT(screen.width * screen.height - screen.CountOther(all, band), 40000) << name;
        EXPECT_GT(screen.width * screen.height - screen.CountOther(all, bar), 10000) << name;
    }
}

}  // namespace
}  // namespace phone
