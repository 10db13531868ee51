// phone-sim with the camera started by its key from the desktop and a second press of the key
// taking a photo: a JPEG in the documents folder of the scene the driver saw, from the built-in
// moving scene or from a picture given by --scene.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "host/programs.h"
#include "host/run.h"
#include "tests/phone/phone_sim_test.h"
#include "tests/phone/saved_photos.h"
#include "tests/support/png_picture.h"
#include "tests/support/scene_pictures.h"
#include "tests/support/temp_folder.h"

namespace phone {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPhotoFromTheKey =
    "wait 3000\nkey camera\nwait-window Zuvek20_Main\nwait 5000\n"
    "key camera\nwait 4000\nscreenshot review.png\nquit\n";

class CameraPhotoRunTest : public PhoneSimTest {
protected:
    CameraPhotoRunTest() : PhoneSimTest("camera-photo-run") {}
    // Each run on a fresh device.
    int RunScript(const std::string& script, std::vector<fs::path> scene = {}) {
        fs::remove_all(device_);
        return PhoneSimTest::RunScript(script, std::move(scene));
    }
    std::vector<fs::path> Photos() const { return SavedPhotos(device_); }
};

TEST_F(CameraPhotoRunTest, TheCameraKeyTakesAPhotoOfTheScene) {
    ASSERT_EQ(RunScript(kPhotoFromTheKey), 0) << err_.str();
    std::vector<fs::path> photos = Photos();
    ASSERT_EQ(photos.size(), 1u) << err_.str();
    Photo moving;
    ASSERT_TRUE(DecodeJpeg(photos[0], moving)) << photos[0];
    EXPECT_EQ(moving.width * 3, moving.height * 4) << "a 4:3 photo";
    ce::test::PngPicture review;
    ASSERT_TRUE(ce::test::ReadPng(device_ / "review.png", review));
    EXPECT_GT(review.CountOther({0, 0, 480, 640}, ce::RGB(0, 0, 0)), 100000) << "the screen shows a picture";

    ce::test::WriteJpegFile(root_ / "photo.jpg", ce::test::QuadrantPicture(800, 600));
    ASSERT_EQ(RunScript(kPhotoFromTheKey, {root_ / "photo.jpg"}), 0) << err_.str();
    photos = Photos();
    ASSERT_EQ(photos.size(), 1u) << err_.str();
    Photo quadrants;
    ASSERT_TRUE(DecodeJpeg(photos[0], quadrants)) << photos[0];
    for (int q = 0; q < 4; ++q) {
        const int x = quadrants.width / 4 + (q % 2) * quadrants.width / 2;
        const int y = quadrants.height / 4 + (q / 2) * quadrants.height / 2;
        const ce::COLORREF got = quadrants.At(x, y), want = ce::test::kSceneQuadrants[static_cast<std::size_t>(q)];
        EXPECT_NEAR(ce::GetRValue(got), ce::GetRValue(want), 24) << "quadrant " << q;
        EXPECT_NEAR(ce::GetGValue(got), ce::GetGValue(want), 24) << "quadrant " << q;
        EXPECT_NEAR(ce::GetBValue(got), ce::GetBValue(want), 24) << "quadrant " << q;
    }
}

}  // namespace
}  // namespace phone
