// phone-sim with the panorama profile the first one the camera offers: three presses of the
// camera key take the factory's three shots to the right, and the camera saves one stitched
// JPEG of them that validators accept, showing it on the review screen.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/phone/phone_sim_test.h"
#include "tests/support/command_run.h"

namespace phone {
namespace {

namespace fs = std::filesystem;

// P1 .. P5 off: the panorama profile (P6) comes first, with `shots` shots at the first start.
std::string PanoramaFirst(int shots) {
    std::string script = "wait 3000\nregistry-set HKLM\\Software\\Orlix\\Camera\\Captparam PanoramaShoots " +
                         std::to_string(shots) + "\n";
    for (int i = 1; i <= 5; ++i) script += "registry-set HKLM\\Software\\Orlix\\Camera\\P" + std::to_string(i) + " Enable 0\n";
    return script + "key camera\nwait-window Zuvek20_Main\nwait 5000\n";
}

class PanoramaRunTest : public PhoneSimTest {
protected:
    PanoramaRunTest() : PhoneSimTest("panorama-run") {}
    std::vector<fs::path> Photos() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(device_)) {
            const std::string text = entry.path().generic_string();
            if (entry.is_regular_file() && entry.path().extension() == ".jpg" &&
                text.find("/My Documents/") != std::string::npos) {
                found.push_back(entry.path());
            }
        }
        return found;
    }
    static bool JpegSize(const fs::path& file, int& width, int& height) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        tjhandle tj = tjInitDecompress();
        int subsampling = 0, colourspace = 0;
        const bool ok = tjDecompressHeader3(tj, bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height,
                                            &subsampling, &colourspace) == 0;
        tjDestroy(tj);
        return ok;
    }
};

TEST_F(PanoramaRunTest, ThreeShotsMakeOneStitchedPhotoThatValidates) {
    const std::string script = PanoramaFirst(3) +
                               "key camera\nwait 3000\nkey camera\nwait 3000\nkey camera\nwait 1500\nscreenshot review.png\nquit\n";
    ASSERT_EQ(RunScript(script), 0) << err_.str();
    EXPECT_TRUE(Logged("m_pPanoramaBuf  +malloc(1454080)++")) << "the canvas of 3 shots of 640 x 480 at 40%";
    const std::vector<fs::path> photos = Photos();
    ASSERT_EQ(photos.size(), 1u) << "the shots are not photos of their own with the stitch on";
    int width = 0, height = 0;
    ASSERT_TRUE(JpegSize(photos[0], width, height));
    EXPECT_EQ(width, 1408);
    EXPECT_EQ(height, 480);

    const ce::test::CommandRun validate = ce::test::RunCommandLine("exiftool -validate -warning -a '" +
                                                                   photos[0].string() + "' 2>&1");
    ASSERT_NE(validate.status, -1);
    // The comment's character code is the one thing a validator objects to, as with every photo.
    EXPECT_EQ(validate.output,
              "Validate                        : 1 Warning\n"
              "Warning                         : Invalid EXIF text encoding for UserComment\n");

    // The review: the panorama fitted into the preview and turned, 220 wide and centred at 130,
    // black beside it.
    const ce::test::PngPicture review = Screenshot("review.png");
    ASSERT_EQ(review.width, 480);
    EXPECT_EQ(review.CountOther(ce::RECT{0, 0, 128, 640}, ce::RGB(0, 0, 0)), 0);
    EXPECT_EQ(review.CountOther(ce::RECT{352, 0, 480, 640}, ce::RGB(0, 0, 0)), 0);
    EXPECT_GT(review.CountOther(ce::RECT{132, 0, 348, 640}, ce::RGB(0, 0, 0)), 200 * 600);
}

// The finish button after two of four shots saves the part taken: two shots, 1024 x 480.
TEST_F(PanoramaRunTest, FinishingEarlySavesThePartTaken) {
    const std::string script = PanoramaFirst(4) + "key camera\nwait 3000\nkey camera\nwait 3000\n"
                                                   "tap 162 592\nwait 1500\nquit\n";
    ASSERT_EQ(RunScript(script), 0) << err_.str();
    EXPECT_TRUE(Logged("m_pPanoramaBuf  +malloc(1822720)++")) << "the canvas of 4 shots";
    const std::vector<fs::path> photos = Photos();
    ASSERT_EQ(photos.size(), 1u);
    int width = 0, height = 0;
    ASSERT_TRUE(JpegSize(photos[0], width, height));
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 480);
}

// A shot whose frame never comes ends in the camera's box; the shots taken stay, and two more
// finish the three.
TEST_F(PanoramaRunTest, AShotWithoutItsFrameShowsTheBoxAndKeepsTheShotsTaken) {
    const std::string script = PanoramaFirst(3) + "key camera\nwait 3000\nstill-delay 11000\nkey camera\n"
                                                   "wait 12000\nanswer done\nwait 2000\nstill-delay 0\n"
                                                   "key camera\nwait 3000\nkey camera\nwait 3000\nquit\n";
    ASSERT_EQ(RunScript(script), 0) << err_.str();
    EXPECT_TRUE(Logged(" SetEvent CB sync"));
    const std::vector<fs::path> photos = Photos();
    ASSERT_EQ(photos.size(), 1u);
    int width = 0, height = 0;
    ASSERT_TRUE(JpegSize(photos[0], width, height));
    EXPECT_EQ(width, 1408);
}

// With the stitch off every shot is a photo of its own at the capture size, past the shot
// count too.
TEST_F(PanoramaRunTest, WithoutTheStitchEachShotIsAPhoto) {
    std::string script = "wait 3000\nregistry-set HKLM\\Software\\Orlix\\Camera\\Captparam AutoStitch 0\n" +
                         PanoramaFirst(3).substr(std::string("wait 3000\n").size());
    for (int shot = 0; shot < 4; ++shot) script += "key camera\nwait 3000\n";
    ASSERT_EQ(RunScript(script + "quit\n"), 0) << err_.str();
    const std::vector<fs::path> photos = Photos();
    ASSERT_EQ(photos.size(), 4u);
    for (const fs::path& photo : photos) {
        int width = 0, height = 0;
        ASSERT_TRUE(JpegSize(photo, width, height));
        EXPECT_EQ(width, 640) << photo;
        EXPECT_EQ(height, 480) << photo;
    }
}

}  // namespace
}  // namespace phone
