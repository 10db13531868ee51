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

// A scene of four patches, one a quadrant, each exact in RGB565. The extremes show a
// studio-range encode; the mid tones a studio-range decode, which the extremes survive clipped.
struct Patch {
    const char* name;
    ce::COLORREF colour;
};
using PatchScene = std::array<Patch, 4>;
constexpr PatchScene kExtremes = {{{"white", ce::RGB(255, 255, 255)},
                                   {"black", ce::RGB(0, 0, 0)},
                                   {"red", ce::RGB(255, 0, 0)},
                                   {"blue", ce::RGB(0, 0, 255)}}};
constexpr PatchScene kMidTones = {{{"light grey", ce::RGB(222, 223, 222)},
                                   {"orange", ce::RGB(231, 130, 49)},
                                   {"dark grey", ce::RGB(33, 32, 33)},
                                   {"teal", ce::RGB(66, 162, 140)}}};
// The camera's 3:4 preview at the top of the screen.
constexpr ce::RECT kPreview{0, 0, 480, 640};
constexpr const char* kPreviewThenPhoto =
    "wait 3000\nkey camera\nwait-window Zuvek20_Main\nwait 5000\nscreenshot preview.png\n"
    "key camera\nwait 4000\nquit\n";

// A 4:3 picture; the quadrants meet in the middle, so every centred crop of it shows all four.
ce::test::ScenePicture PatchPicture(const PatchScene& scene, int width, int height) {
    ce::test::ScenePicture picture{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const ce::COLORREF c = scene[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)].colour;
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

// The preview's area turned back to the frame's way: the frame lies on the portrait panel a
// quarter turned clockwise, its top row along the area's right edge.
Rgb FromScreenshot(const ce::test::PngPicture& shot, const ce::RECT& area) {
    const ce::LONG w = area.right - area.left, h = area.bottom - area.top;
    Rgb out{h, w, {}};
    for (ce::LONG fy = 0; fy < w; ++fy) {
        for (ce::LONG fx = 0; fx < h; ++fx) {
            const ce::COLORREF c = shot.At(area.left + w - 1 - fy, area.top + fx);
            out.bytes.insert(out.bytes.end(), {ce::GetRValue(c), ce::GetGValue(c), ce::GetBValue(c)});
        }
    }
    return out;
}

// Each patch, taken as the mean of a 16 x 16 block at its quadrant's middle, within `tolerance`
// of its colour in every channel.
void ExpectPatches(const PatchScene& scene, const Rgb& picture, int tolerance) {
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
        const Patch& want = scene[static_cast<std::size_t>(q)];
        EXPECT_NEAR(sum[0] / 256, ce::GetRValue(want.colour), tolerance) << want.name << " red";
        EXPECT_NEAR(sum[1] / 256, ce::GetGValue(want.colour), tolerance) << want.name << " green";
        EXPECT_NEAR(sum[2] / 256, ce::GetBValue(want.colour), tolerance) << want.name << " blue";
    }
}

class PhotoColourRunTest : public PhoneSimTest {
protected:
    PhotoColourRunTest() : PhoneSimTest("photo-colour-run") {}
    // Each run on a fresh device.
    int RunScript(const std::string& script, std::vector<fs::path> scene) {
        fs::remove_all(device_);
        return PhoneSimTest::RunScript(script, std::move(scene));
    }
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
    for (const PatchScene* scene : {&kExtremes, &kMidTones}) {
        SCOPED_TRACE((*scene)[0].name);
        ce::test::WritePngFile(root_ / "patches.png", PatchPicture(*scene, 800, 600));
        ASSERT_EQ(RunScript(kPreviewThenPhoto, {root_ / "patches.png"}), 0) << err_.str();
        {
            SCOPED_TRACE("the preview");
            ExpectPatches(*scene, FromScreenshot(Screenshot("preview.png"), kPreview), 8);
        }
        const std::vector<fs::path> photos = Photos();
        ASSERT_EQ(photos.size(), 1u) << err_.str();
        SCOPED_TRACE("the photo");
        const Rgb photo = DecodeJpeg(photos[0]);
        EXPECT_EQ(photo.width * 3, photo.height * 4) << "a 4:3 photo";
        ExpectPatches(*scene, photo, 6);
    }
}

}  // namespace
}  // namespace phone
