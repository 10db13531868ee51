// phone-sim with the camera looking at four coloured quadrants while the script turns the
// phone: the G-sensor's report reaches the camera, the display and the on-screen set turn with
// the phone, and each photo is turned for the way the phone was held, its pixels upright and
// its EXIF orientation normal.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/phone/phone_sim_test.h"
#include "tests/support/command_run.h"
#include "tests/support/png_picture.h"
#include "tests/support/scene_pictures.h"

namespace phone {
namespace {

namespace fs = std::filesystem;

// Which scene quadrant (0 red top left, 1 green, 2 blue, 3 yellow) each quarter of a picture
// shows: top left, top right, bottom left, bottom right; -1 for none.
struct Shot {
    int width = 0, height = 0;
    std::array<int, 4> quarters{-1, -1, -1, -1};
};

int QuadrantOf(const unsigned char* rgb) {
    for (int q = 0; q < 4; ++q) {
        const ce::COLORREF c = ce::test::kSceneQuadrants[static_cast<std::size_t>(q)];
        if (std::abs(rgb[0] - ce::GetRValue(c)) < 24 && std::abs(rgb[1] - ce::GetGValue(c)) < 24 &&
            std::abs(rgb[2] - ce::GetBValue(c)) < 24)
            return q;
    }
    return -1;
}

Shot ReadPhoto(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<unsigned char> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Shot shot;
    tjhandle tj = tjInitDecompress();
    int subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(tj, data.data(), static_cast<unsigned long>(data.size()), &shot.width, &shot.height,
                            &subsampling, &colourspace) == 0) {
        // An eighth is plenty to tell the quadrants apart.
        const int w = (shot.width + 7) / 8, h = (shot.height + 7) / 8;
        std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
        if (tjDecompress2(tj, data.data(), static_cast<unsigned long>(data.size()), rgb.data(), w, 0, h, TJPF_RGB,
                          0) == 0) {
            for (int i = 0; i < 4; ++i) {
                const int x = w / 4 + (i % 2) * w / 2, y = h / 4 + (i / 2) * h / 2;
                shot.quarters[static_cast<std::size_t>(i)] = QuadrantOf(&rgb[(static_cast<std::size_t>(y) * w + x) * 3]);
            }
        }
    }
    tjDestroy(tj);
    return shot;
}

class GSensorRunTest : public PhoneSimTest {
protected:
    GSensorRunTest() : PhoneSimTest("gsensor-run") {}
    void SetUp() override { ce::test::WritePngFile(root_ / "quadrants.png", ce::test::QuadrantPicture(800, 600)); }
    fs::path Photo(int number) const {
        return device_ / "fs" / "My Documents" / ("IMAGE_00" + std::to_string(number) + ".jpg");
    }
    // The quadrant at the middle of each quarter of the screenshot's area.
    static std::array<int, 4> Quarters(const ce::test::PngPicture& shot, const ce::RECT& area) {
        std::array<int, 4> found{};
        const ce::LONG w = area.right - area.left, h = area.bottom - area.top;
        for (int i = 0; i < 4; ++i) {
            const ce::COLORREF c = shot.At(area.left + w / 4 + (i % 2) * w / 2, area.top + h / 4 + (i / 2) * h / 2);
            const unsigned char rgb[3] = {ce::GetRValue(c), ce::GetGValue(c), ce::GetBValue(c)};
            found[static_cast<std::size_t>(i)] = QuadrantOf(rgb);
        }
        return found;
    }
};

TEST_F(GSensorRunTest, TurningThePhoneTurnsTheScreenAndThePhotos) {
    ASSERT_EQ(RunScript("wait 3000\nkey camera\nwait-window Zuvek20_Main\nwait 5000\n"
                        "sensor 90\nwait 2000\nscreenshot round.png\nkey camera\nwait 6000\n"
                        "sensor 0\nwait 2000\nscreenshot upright.png\nkey camera\nwait 6000\n"
                        "sensor 270\nwait 2000\nscreenshot sideways.png\nkey camera\nwait 6000\n"
                        "registry registry.txt\nquit\n",
                        {root_ / "quadrants.png"}),
              0)
        << err_.str();
    EXPECT_TRUE(Logged("[Dir-IR]: GSensor output orientation:1"));
    EXPECT_TRUE(Logged("[Dir-IR]: GSensor original orientation:0x4, now orientation:0x1"));
    EXPECT_TRUE(Logged("[Dir-IR]: GSensor original orientation:0x1, now orientation:0x0"));
    EXPECT_TRUE(Logged("+++[Camera]+++ CZuCameraApp::OrientationChanged()"));

    // The screen as the holder sees it: the set's band beside the preview, the shutter in it.
    const ce::COLORREF ring = ce::RGB(206, 28, 24);
    const auto spot = [](ce::LONG x, ce::LONG y) { return ce::RECT{x - 1, y - 1, x + 1, y + 1}; };
    struct ScreenCase {
        const char* file;
        int width, height;
        ce::RECT preview;
        std::array<int, 4> quarters;
        ce::POINT shutter;
    };
    const ScreenCase screens[] = {
        {"round.png", 800, 480, {160, 0, 800, 480}, {0, 1, 2, 3}, {79, 228}},
        {"upright.png", 480, 800, {0, 0, 480, 640}, {2, 0, 3, 1}, {228, 720}},
        {"sideways.png", 800, 480, {0, 0, 640, 480}, {0, 1, 2, 3}, {720, 251}},
    };
    for (const ScreenCase& c : screens) {
        SCOPED_TRACE(c.file);
        const ce::test::PngPicture shot = Screenshot(c.file);
        ASSERT_EQ(shot.width, c.width);
        ASSERT_EQ(shot.height, c.height);
        EXPECT_EQ(Quarters(shot, c.preview), c.quarters);
        EXPECT_EQ(shot.CountFar(spot(c.shutter.x, c.shutter.y), ring), 0) << "the shutter's ring";
    }

    // Held round the picture is turned a half, upright a quarter clockwise, in the camera's
    // own hold not at all.
    struct PhotoCase {
        int number;
        int width, height;
        std::array<int, 4> quarters;
    };
    const PhotoCase photos[] = {
        {1, 2592, 1944, {3, 2, 1, 0}},
        {2, 1944, 2592, {2, 0, 3, 1}},
        {3, 2592, 1944, {0, 1, 2, 3}},
    };
    for (const PhotoCase& c : photos) {
        SCOPED_TRACE(c.number);
        const Shot shot = ReadPhoto(Photo(c.number));
        EXPECT_EQ(shot.width, c.width);
        EXPECT_EQ(shot.height, c.height);
        EXPECT_EQ(shot.quarters, c.quarters);
        const ce::test::CommandRun exif =
            ce::test::RunCommandLine("exiftool -s3 -n -Orientation '" + Photo(c.number).string() + "' 2>&1");
        ASSERT_EQ(exif.status, 0) << "exiftool is missing (scripts/test installs it)\n" << exif.output;
        EXPECT_TRUE(exif.output.empty() || exif.output == "1\n") << "the pixels are upright: " << exif.output;
    }

    std::ifstream listing(device_ / "registry.txt");
    const std::string values{std::istreambuf_iterator<char>(listing), std::istreambuf_iterator<char>()};
    EXPECT_NE(values.find("\"EventChanged\"=dword:00010001"), std::string::npos) << values;
}

}  // namespace
}  // namespace phone
