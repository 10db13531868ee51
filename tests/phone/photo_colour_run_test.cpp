// phone-sim with a scene of white, black and saturated patches: the live preview and the photo
// the camera key takes both show the patches' own colours, so a photo and the screen agree with
// the scene (and with a video of it).
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/phone/phone_sim_test.h"
#include "tests/support/png_picture.h"
#include "tests/support/scene_pictures.h"

namespace phone {
namespace {

namespace fs = std::filesystem;

// Left to right, top to bottom, each exact in RGB565.
constexpr std::array<ce::COLORREF, 4> kPatches = {ce::RGB(255, 255, 255), ce::RGB(0, 0, 0), ce::RGB(255, 0, 0),
                                                  ce::RGB(0, 0, 255)};
constexpr const char* kPatchNames[] = {"white", "black", "red", "blue"};
// The camera's 3:4 preview at the top of the screen.
constexpr ce::RECT kPreview{0, 0, 480, 640};
constexpr const char* kPreviewThenPhoto =
    "wait 3000\nkey camera\nwait-window Zuvek20_Main\nwait 5000\nscreenshot preview.png\n"
    "key camera\nwait 4000\nquit\n";

// A 4:3 picture, so the sensor frame takes all of it.
ce::test::ScenePicture PatchPicture(int width, int height) {
    ce::test::ScenePicture picture{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const ce::COLORREF c = kPatches[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
            picture.rgb.insert(picture.rgb.end(), {ce::GetRValue(c), ce::GetGValue(c), ce::GetBValue(c)});
        }
    }
    return picture;
}

// Three bytes a pixel, red first.
struct Rgb {
    int width = 0, height = 0;
    std::vector<unsigned char> bytes;
};

Rgb DecodeJpeg(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<unsigned char> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Rgb out;
    tjhandle tj = tjInitDecompress();
    int subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(tj, data.data(), static_cast<unsigned long>(data.size()), &out.width, &out.height,
                            &subsampling, &colourspace) == 0) {
        out.bytes.resize(static_cast<std::size_t>(out.width) * out.height * 3);
        if (tjDecompress2(tj, data.data(), static_cast<unsigned long>(data.size()), out.bytes.data(), out.width, 0,
                          out.height, TJPF_RGB, 0) != 0)
            out = {};
    }
    tjDestroy(tj);
    return out;
}

Rgb FromScreenshot(const ce::test::PngPicture& shot, const ce::RECT& area) {
    Rgb out{area.right - area.left, area.bottom - area.top, {}};
    for (ce::LONG y = area.top; y < area.bottom; ++y) {
        for (ce::LONG x = area.left; x < area.right; ++x) {
            const ce::COLORREF c = shot.At(x, y);
            out.bytes.insert(out.bytes.end(), {ce::GetRValue(c), ce::GetGValue(c), ce::GetBValue(c)});
        }
    }
    return out;
}

// Each patch, taken as the mean of a 16 x 16 block at its middle, within `tolerance` of its
// colour in every channel.
void ExpectPatches(const Rgb& picture, int tolerance) {
    ASSERT_GT(picture.width, 64);
    ASSERT_GT(picture.height, 64);
    for (int q = 0; q < 4; ++q) {
        const int cx = picture.width / 4 + (q % 2) * picture.width / 2;
        const int cy = picture.height / 4 + (q / 2) * picture.height / 2;
        int sum[3] = {};
        for (int y = cy - 8; y < cy + 8; ++y)
            for (int x = cx - 8; x < cx + 8; ++x)
                for (int c = 0; c < 3; ++c)
                    sum[c] += picture.bytes[(static_cast<std::size_t>(y) * picture.width + x) * 3 + c];
        const ce::COLORREF want = kPatches[static_cast<std::size_t>(q)];
        EXPECT_NEAR(sum[0] / 256, ce::GetRValue(want), tolerance) << kPatchNames[q] << " red";
        EXPECT_NEAR(sum[1] / 256, ce::GetGValue(want), tolerance) << kPatchNames[q] << " green";
        EXPECT_NEAR(sum[2] / 256, ce::GetBValue(want), tolerance) << kPatchNames[q] << " blue";
    }
}

class PhotoColourRunTest : public PhoneSimTest {
protected:
    PhotoColourRunTest() : PhoneSimTest("photo-colour-run") {}
    std::vector<fs::path> Photos() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(device_)) {
            if (entry.is_regular_file() && entry.path().extension() == ".jpg" &&
                entry.path().generic_string().find("/My Documents/") != std::string::npos) {
                found.push_back(entry.path());
            }
        }
        return found;
    }
};

TEST_F(PhotoColourRunTest, ThePreviewAndThePhotoShowTheScenesColours) {
    ce::test::WritePngFile(root_ / "patches.png", PatchPicture(800, 600));
    ASSERT_EQ(RunScript(kPreviewThenPhoto, {root_ / "patches.png"}), 0) << err_.str();
    {
        SCOPED_TRACE("the preview");
        ExpectPatches(FromScreenshot(Screenshot("preview.png"), kPreview), 8);
    }
    const std::vector<fs::path> photos = Photos();
    ASSERT_EQ(photos.size(), 1u) << err_.str();
    {
        SCOPED_TRACE("the photo");
        const Rgb photo = DecodeJpeg(photos[0]);
        EXPECT_EQ(photo.width * 3, photo.height * 4) << "a 4:3 photo";
        ExpectPatches(photo, 6);
    }
}

}  // namespace
}  // namespace phone
