// A storage card pulled while the camera saves a photo on it. The factory phone knows the card's
// folder from its storage-manager profile, so nothing made while the card is out takes the
// card's place in the root: the photo fails instead of landing in main memory under the card's
// name, and the card always goes back in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/files/files_service.h"
#include "platform/kernel.h"
#include "tests/phone/factory_device.h"
#include "tests/phone/phone_sim_test.h"

namespace phone {
namespace {

namespace fs = std::filesystem;

using FactoryCardTest = test::FactoryDeviceTest;

// Even a card the phone has not had since it booted keeps its name.
TEST_F(FactoryCardTest, TheFactoryPhoneKeepsTheCardsNameWhileTheCardIsOut) {
    Boot();
    ASSERT_TRUE(device().files().Cards().empty());
    EXPECT_FALSE(ce::CreateDirectory(u"\\Storage Card", nullptr));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_ACCESS_DENIED);
    EXPECT_EQ(ce::GetFileAttributes(u"\\Storage Card"), ce::INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(device().files().InsertCard(u"Storage Card"));
}

class CardPulledRunTest : public PhoneSimTest {
protected:
    CardPulledRunTest() : PhoneSimTest("card-pulled-run") {}

    std::size_t Count(const std::string& line) const {
        const std::string text = err_.str();
        std::size_t count = 0;
        for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
        return count;
    }
    // Drops the camera's own settings from the device's registry, so that its next start takes
    // the storage the maker's registry suggests.
    void ForgetCameraSettings() {
        const fs::path file = device_ / "registry.reg";
        std::ifstream in(file, std::ios::binary);
        std::string kept, line;
        bool skipping = false;
        while (std::getline(in, line)) {
            if (line.starts_with("[")) skipping = line.starts_with("[HKEY_CURRENT_USER\\Software\\Orlix\\Camera");
            if (!skipping) kept += line + "\n";
        }
        in.close();
        std::ofstream(file, std::ios::binary | std::ios::trunc) << kept;
    }
    // The photos below a host folder.
    static std::vector<fs::path> Photos(const fs::path& folder) {
        std::vector<fs::path> found;
        if (!fs::exists(folder)) return found;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file() && entry.path().extension() == ".jpg") found.push_back(entry.path());
        }
        return found;
    }
};

// On the real clock the card goes out right after the shutter, so that it goes between the
// shutter and the save. No save may land in main memory under the card's name and every insert
// succeeds (a script command that fails fails the run). Once it has seen its card go the camera
// saves to main memory, so each try is a start of the camera on the card, repeated until a pull
// has come before the photo's name was chosen (a pull during the write fails the save too, and
// did so before). The card, back in, takes a photo.
TEST_F(CardPulledRunTest, ACardPulledDuringSavesNeverLeavesItsNameInMainMemory) {
    constexpr int kTries = 6;
    // Once its controls are up the camera's first press takes the photo once the focus has locked
    // (at once here) and its sound has had the focus wait's 500 ms.
    constexpr char kStart[] =
        "focus focused 0\nwait 3000 real\nlaunch \\Windows\\Camera.exe\nwait-window Zuvek20_Main\nwait 3000 real\n";
    constexpr char kEnd[] = "close Camera.exe\nwait 30000\n";
    // A factory phone with the card in, the camera saving to the card.
    ASSERT_EQ(RunScript("wait 3000\n"), 0) << err_.str();
    fs::create_directories(device_ / "cards" / "Storage Card");
    std::ofstream(device_ / "registry.reg", std::ios::binary | std::ios::app)
        << "\n[HKEY_LOCAL_MACHINE\\Software\\Orlix\\Camera\\General]\n\"Storage\"=dword:00000001\n";

    // The driver holds the photo's frame while the card goes; the press after the card is back
    // answers the box of a failed save.
    const std::string pull = std::string(kStart) +
                             "still-delay 5000\nkey camera\nwait 1500 real\ncard remove \"Storage Card\"\n"
                             "wait 5000\nwait 1000 real\n"
                             "card insert \"Storage Card\"\nwait 1000 real\nkey camera\nwait 1500 real\n" + kEnd;
    // A save that goes on to encode has its name.
    std::size_t unnamed = 0;
    for (int tryCount = 0; tryCount < kTries && unnamed == 0; ++tryCount) {
        ForgetCameraSettings();
        ASSERT_EQ(RunScript(pull), 0) << err_.str();
        EXPECT_FALSE(fs::exists(device_ / "fs" / "Storage Card")) << err_.str();
        unnamed = Count("  +SaveSnapImage()") - Count("[Camera-AP] : Encode format : ");
    }
    EXPECT_GT(unnamed, 0u) << "no pull came between the shutter and the naming of the photo";

    ForgetCameraSettings();
    const std::size_t before = Photos(device_ / "cards" / "Storage Card").size();
    ASSERT_EQ(RunScript(std::string(kStart) + "key camera\nwait 3000 real\n" + kEnd), 0) << err_.str();
    EXPECT_EQ(Photos(device_ / "cards" / "Storage Card").size(), before + 1) << err_.str();
    EXPECT_FALSE(fs::exists(device_ / "fs" / "Storage Card"));
}

}  // namespace
}  // namespace phone
