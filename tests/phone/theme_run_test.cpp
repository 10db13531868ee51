// phone-sim taking a picture-theme photo: the camera started in the theme kind fills the built-in
// template's hole with the scene at the press of the camera key and saves one photo, which
// exiftool finds valid; a template copied to a storage card is found there and used.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/phone/phone_sim_test.h"
#include "tests/phone/saved_photos.h"
#include "tests/support/gif_fixtures.h"
#include "tests/support/command_run.h"
#include "tests/support/png_picture.h"
#include "tests/support/scene_pictures.h"

namespace phone {
namespace {

namespace fs = std::filesystem;

bool Near(ce::COLORREF a, ce::COLORREF b, int tolerance) {
    return std::abs(ce::GetRValue(a) - ce::GetRValue(b)) <= tolerance &&
           std::abs(ce::GetGValue(a) - ce::GetGValue(b)) <= tolerance &&
           std::abs(ce::GetBValue(a) - ce::GetBValue(b)) <= tolerance;
}

class ThemeRunTest : public PhoneSimTest {
protected:
    ThemeRunTest() : PhoneSimTest("theme-run") {}
    std::vector<fs::path> Photos() const { return SavedPhotos(device_); }
    void Validates(const fs::path& photo) {
        const ce::test::CommandRun validate =
            ce::test::RunCommandLine("exiftool -validate -warning -a '" + photo.string() + "' 2>&1");
        ASSERT_EQ(validate.status, 0) << "exiftool is missing (scripts/test installs it)\n" << validate.output;
        EXPECT_EQ(validate.output.find("Error"), std::string::npos) << validate.output;
        EXPECT_NE(validate.output.find("Validate"), std::string::npos) << validate.output;
    }
};

// The built-in template: a dark film frame around one rounded hole (40, 60)-(600, 420). A template
// copied to a card meanwhile is there for a search that takes in the cards.
TEST_F(ThemeRunTest, TheCameraKeyFillsTheBuiltInTemplateAndSavesOnePhoto) {
    ce::test::WriteJpegFile(root_ / "scene.jpg", ce::test::QuadrantPicture(640, 480));
    fs::remove_all(device_);
    const fs::path card = root_ / "Card.gif";
    {
        gif_fixtures::Picture picture;
        picture.width = 640;
        picture.height = 480;
        for (int i = 0; i < 2; ++i) {
            gif_fixtures::Frame frame;
            frame.width = 640;
            frame.height = 480;
            frame.local = {{10, 200, 10}, {0, 0, 0}};
            frame.pixels.assign(640 * 480, 0);
            picture.frames.push_back(frame);
        }
        const gif_fixtures::Bytes bytes = gif_fixtures::EncodeWithGiflib(picture);
        std::ofstream(card, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    ASSERT_EQ(RunScript("wait 3000\ncard insert \"Storage Card\"\n"
                        "copy \"" + card.string() + "\" \"\\Storage Card\\My Documents\\Templates\\Card.gif\"\n"
                        "files \"\\Storage Card\\My Documents\\Templates\"\n"
                        "launch \\Windows\\Camera.exe -t\nwait-window Zuvek20_Main\nwait 5000\n"
                        "screenshot preview.png\nkey camera\nwait 4000\nscreenshot after.png\nquit\n",
                        {root_ / "scene.jpg"}),
              0)
        << err_.str();
    EXPECT_NE(out_.str().find("Card.gif"), std::string::npos) << out_.str();
    EXPECT_TRUE(fs::is_regular_file(device_ / "cards" / "Storage Card" / "My Documents" / "Templates" / "Card.gif"));
    EXPECT_TRUE(Logged("  +CaptureCompositionImage()")) << err_.str();
    const std::vector<fs::path> photos = Photos();
    ASSERT_EQ(photos.size(), 1u) << err_.str();
    Photo photo;
    ASSERT_TRUE(DecodeJpeg(photos[0], photo)) << photos[0];
    EXPECT_EQ(photo.width, 640);
    EXPECT_EQ(photo.height, 480);
    // Inside the hole, the scene's quadrants; on the frame, the template's dark film.
    for (int q = 0; q < 4; ++q) {
        const int x = 160 + (q % 2) * 320, y = 120 + (q / 2) * 240;
        EXPECT_TRUE(Near(photo.At(x, y), ce::test::kSceneQuadrants[static_cast<std::size_t>(q)], 40))
            << "quadrant " << q << " at " << x << ", " << y;
    }
    for (const auto& [x, y] : {std::pair{4, 240}, std::pair{636, 240}, std::pair{320, 440}}) {
        const ce::COLORREF c = photo.At(x, y);
        EXPECT_LT(ce::GetRValue(c) + ce::GetGValue(c) + ce::GetBValue(c), 200) << x << ", " << y;
    }
    Validates(photos[0]);
    // The preview showed the template over the scene, turned to the screen: the film's light
    // sprocket holes down its left edge.
    const ce::test::PngPicture preview = Screenshot("preview.png");
    for (int y : {22, 302, 622}) {
        EXPECT_TRUE(Near(preview.At(24, y), ce::RGB(235, 235, 225), 24)) << "sprocket at 24, " << y;
    }
}

}  // namespace
}  // namespace phone
