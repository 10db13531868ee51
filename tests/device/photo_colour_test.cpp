// The colours of a photo, from the scene the driver sees to the file and the screen: a JPEG is
// full-range YCbCr, so white, black and saturated patches must come out of every encoder and
// every conversion to RGB565 as the scene showed them.
#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "capture/cam_pixels.h"
#include "capture/ipl_convert.h"
#include "capture/jpeg_photo_file.h"
#include "capture/orlix_vo_color_conv.h"
#include "capture/review_decode.h"
#include "device/camera_driver/camera_driver.h"
#include "device/camera_driver/scene_source.h"
#include "device/exports/camera_driver_api.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "tests/device/driver_run_fixture.h"

namespace {

using Bytes = std::vector<ce::BYTE>;

// Two columns of three patches, left to right and top to bottom, each exact in RGB565: the
// extremes show a studio-range encode, the mid tones a studio-range decode (which the
// extremes would survive, clipped).
constexpr std::array<ce::COLORREF, 6> kPatches = {ce::RGB(255, 255, 255), ce::RGB(0, 0, 0),
                                                  ce::RGB(255, 0, 0),     ce::RGB(0, 0, 255),
                                                  ce::RGB(222, 223, 222), ce::RGB(231, 130, 49)};
constexpr const char* kPatchNames[] = {"white", "black", "red", "blue", "light grey", "orange"};
// Which patch a pixel of a w x h picture shows, and the middle of patch q.
int PatchAt(int x, int y, int w, int h) { return std::min(y * 3 / h, 2) * 2 + (x >= w / 2 ? 1 : 0); }
int PatchX(int q, int w) { return w / 4 + (q % 2) * w / 2; }
int PatchY(int q, int h) { return h / 6 + (q / 2) * h / 3; }

class PatchScene : public phone::SceneSource {
public:
    void Render(ce::DWORD, ce::DWORD, const phone::SceneView& view, std::vector<ce::WORD>& pixels) const override {
        pixels.resize(static_cast<std::size_t>(view.width) * view.height);
        for (ce::LONG y = 0; y < view.height; ++y)
            for (ce::LONG x = 0; x < view.width; ++x)
                pixels[static_cast<std::size_t>(y) * view.width + x] =
                    ce::Rgb565(kPatches[static_cast<std::size_t>(PatchAt(x, y, view.width, view.height))]);
    }
};

// A picture as three bytes a pixel (red first), whatever it came from.
struct Rgb {
    int width = 0, height = 0;
    Bytes bytes;
    // The mean of channel c over the 16 x 16 block at the middle of patch q.
    int PatchMean(int q, int c) const {
        const int cx = PatchX(q, width), cy = PatchY(q, height);
        int sum = 0;
        for (int y = cy - 8; y < cy + 8; ++y)
            for (int x = cx - 8; x < cx + 8; ++x) sum += bytes[(static_cast<std::size_t>(y) * width + x) * 3 + c];
        return sum / 256;
    }
};

Rgb FromRgb565(const Bytes& pixels, int w, int h) {
    Rgb out{w, h, Bytes(static_cast<std::size_t>(w) * h * 3)};
    for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i) {
        const unsigned p = pixels[2 * i] | pixels[2 * i + 1] << 8;
        const unsigned r = p >> 11, g = p >> 5 & 0x3F, b = p & 0x1F;
        out.bytes[3 * i] = static_cast<ce::BYTE>(r << 3 | r >> 2);
        out.bytes[3 * i + 1] = static_cast<ce::BYTE>(g << 2 | g >> 4);
        out.bytes[3 * i + 2] = static_cast<ce::BYTE>(b << 3 | b >> 2);
    }
    return out;
}

Rgb FromJpeg(const ce::BYTE* jpeg, std::size_t size) {
    Rgb out;
    tjhandle tj = tjInitDecompress();
    int subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(tj, jpeg, static_cast<unsigned long>(size), &out.width, &out.height, &subsamp,
                            &colorspace) == 0) {
        out.bytes.resize(static_cast<std::size_t>(out.width) * out.height * 3);
        if (tjDecompress2(tj, jpeg, static_cast<unsigned long>(size), out.bytes.data(), out.width, 0, out.height,
                          TJPF_RGB, 0) != 0)
            out = {};
    }
    tjDestroy(tj);
    return out;
}

// Each patch's colour within `tolerance` in each channel.
void ExpectPatches(const Rgb& picture, int tolerance) {
    ASSERT_GT(picture.width, 32);
    ASSERT_GT(picture.height, 32);
    for (int q = 0; q < static_cast<int>(kPatches.size()); ++q) {
        const ce::COLORREF want = kPatches[static_cast<std::size_t>(q)];
        EXPECT_NEAR(picture.PatchMean(q, 0), ce::GetRValue(want), tolerance) << kPatchNames[q] << " red";
        EXPECT_NEAR(picture.PatchMean(q, 1), ce::GetGValue(want), tolerance) << kPatchNames[q] << " green";
        EXPECT_NEAR(picture.PatchMean(q, 2), ce::GetBValue(want), tolerance) << kPatchNames[q] << " blue";
    }
}

// The review frame and the full frame of one photo, as the still callback gets them.
struct StillFrames {
    std::mutex mutex;
    std::vector<Bytes> frames;
    ce::HANDLE arrived = nullptr;
};
StillFrames* g_frames = nullptr;

void OnStill(ce::BYTE* frame, ce::DWORD length, ce::DWORD) {
    {
        std::lock_guard lock(g_frames->mutex);
        g_frames->frames.emplace_back(frame, frame + length);
    }
    ce::SetEvent(g_frames->arrived);
}

constexpr int kFullW = 1280, kFullH = 960;
// The review frame has the turned screen's size: the screen is 480 x 640.
constexpr int kReviewW = 640, kReviewH = 480;

class PhotoColourTest : public DriverRunTest {
protected:
    void SetUp() override {
        DriverRunTest::SetUp();
        frames_.arrived = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, nullptr);
        g_frames = &frames_;
        InitYUV2RGBTable();
        phone::CameraDriver::Of(device()).SetScene(std::make_shared<PatchScene>());
        CameraStartParam p = StillStart(&OnStill, kFullW, kFullH, kReviewH, kReviewW);
        ASSERT_TRUE(begin(&p));
        for (int i = 0; i < 2; ++i) ASSERT_EQ(ce::WaitForSingleObject(frames_.arrived, 20000), ce::WAIT_OBJECT_0);
        ASSERT_TRUE(end());
        review_ = frames_.frames.at(0);
        full_ = frames_.frames.at(1);
    }
    void TearDown() override {
        g_frames = nullptr;
        ce::CloseHandle(frames_.arrived);
        DriverRunTest::TearDown();
    }

public:  // for the cases' tables
    static Bytes Planar(const Bytes& linePacked, int w, int h) {
        Bytes planar(linePacked.size());
        Yuv420SemiToPlanarCopy(linePacked.data(), planar.data(), w, h);
        return planar;
    }
    // The full frame through the driver's encoder.
    Bytes DriverJpeg() {
        ce::DWORD size = 0;
        JpegEncodeParam record{JPEG_ENCODE_PARAM_SIZE, JPEG_ENCODE_FLAG | JPEG_ENCODE_ROTATE_0, full_.data(), kFullW,
                               kFullH, kFullW, kFullH, 'U', nullptr, &size};
        if (!encode(&record) || !record.pJpeg) return {};
        return Bytes(record.pJpeg, record.pJpeg + size);
    }
    // The full frame, its chroma split, through the program's own encoder.
    Bytes ProgramJpeg() {
        const Bytes planar = Planar(full_, kFullW, kFullH);
        Bytes work(38400), out(kFullW * kFullH * 2);
        ce::DWORD length = 0;
        if (CamGFunc::EncodeJpegWithExif(planar.data(), kFullW, kFullH, false, 0x20, CamGFunc::kVideoTypeI420,
                                         work.data(), 320, 240, static_cast<ce::DWORD>(work.size()), out.data(),
                                         static_cast<ce::DWORD>(out.size()), &length, nullptr, 1) != CamGFunc::kPhotoOk)
            return {};
        out.resize(length);
        return out;
    }

    StillFrames frames_;
    Bytes review_, full_;
    COrlixVoColorConv conv_;
};

// Either encoder's photo decodes to the patches: white stays white, black black, and the
// saturated colours keep their strength.
TEST_F(PhotoColourTest, EachEncodersPhotoDecodesToTheScenesColours) {
    const struct {
        const char* name;
        std::function<Bytes(PhotoColourTest&)> jpeg;
    } cases[] = {{"the driver's encoder", &PhotoColourTest::DriverJpeg},
                 {"the program's encoder", &PhotoColourTest::ProgramJpeg}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes jpeg = c.jpeg(*this);
        ASSERT_FALSE(jpeg.empty());
        const Rgb photo = FromJpeg(jpeg.data(), jpeg.size());
        EXPECT_EQ(photo.width, kFullW);
        ExpectPatches(photo, 6);
    }
}

// What the screen shows of the frames: the review frame turned to RGB565 by each converter the
// camera uses, and the stored photo decoded for review, all show the scene's colours.
TEST_F(PhotoColourTest, EveryConversionToTheScreenShowsTheScenesColours) {
    const int n = kReviewW * kReviewH;
    const struct {
        const char* name;
        std::function<bool(PhotoColourTest&, Bytes&)> convert;
        int shrink = 1;  // the picture's size is the review frame's divided by this
    } cases[] = {
        {"line-packed through the colour converter",
         [](PhotoColourTest& t, Bytes& rgb) {
             return t.conv_.fnConvertRotateFrame(t.review_.data(), rgb.data(), CAM_YUV420_LINE_PACKED, CAM_RGB565,
                                                 kReviewW, kReviewH, kReviewW, kReviewH, CAM_ROTATE_NONE, 0, 0, 0) == 1;
         }},
        {"planar through the colour converter",
         [](PhotoColourTest& t, Bytes& rgb) {
             const Bytes planar = Planar(t.review_, kReviewW, kReviewH);
             return t.conv_.fnConvertRotateFrame(planar.data(), rgb.data(), CAM_YUV420_PLANAR, CAM_RGB565, kReviewW,
                                                 kReviewH, kReviewW, kReviewH, CAM_ROTATE_NONE, 0, 0, 0) == 1;
         }},
        {"planar scaled to half size by the colour converter",
         [](PhotoColourTest& t, Bytes& rgb) {
             const Bytes planar = Planar(t.review_, kReviewW, kReviewH);
             return t.conv_.fnConvertRotateFrame(planar.data(), rgb.data(), CAM_YUV420_PLANAR, CAM_RGB565, kReviewW,
                                                 kReviewH, kReviewW / 2, kReviewH / 2, CAM_ROTATE_NONE, 0, 0, 0) == 1;
         },
         2},
        {"the image kit",
         [](PhotoColourTest& t, Bytes& rgb) {
             return CamGFunc::IplScaleRotateConvert(t.review_.data(), kReviewW, kReviewH, rgb.data(), kReviewW,
                                                    kReviewH, 0, CAM_RGB565) == 1;
         }},
        {"the photo decoded for review",
         [](PhotoColourTest& t, Bytes& rgb) {
             const Bytes jpeg = t.DriverJpeg();
             Bytes decoded(static_cast<std::size_t>(kFullW) * kFullH * 2), scaled(static_cast<std::size_t>(n) * 3 / 2);
             CamVideoType type = 0;
             const CamDecodeTarget420 target{decoded.data(), static_cast<ce::DWORD>(decoded.size()), kFullW, kFullH};
             return DecodeJpegVo(jpeg.data(), static_cast<ce::DWORD>(jpeg.size()), target, &type, nullptr) == 1 &&
                    type == CAM_YUV420_PLANAR &&
                    t.conv_.fnScaleFrame(decoded.data(), scaled.data(), kFullW, kFullH, kReviewW, kReviewH,
                                         CAM_YUV420_PLANAR) == 1 &&
                    t.conv_.fnConvertRotateFrame(scaled.data(), rgb.data(), CAM_YUV420_PLANAR, CAM_RGB565, kReviewW,
                                                 kReviewH, kReviewW, kReviewH, CAM_ROTATE_NONE, 0, 0, 0) == 1;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes rgb(static_cast<std::size_t>(n) * 2);
        ASSERT_TRUE(c.convert(*this, rgb));
        ExpectPatches(FromRgb565(rgb, kReviewW / c.shrink, kReviewH / c.shrink), 8);
    }
}

// A zoomed review picture written back into the driver's frame by the image kit keeps the
// frame's range: it comes back as the driver made it.
TEST_F(PhotoColourTest, TheReviewPictureWrittenBackKeepsTheFramesRange) {
    const int n = kReviewW * kReviewH;
    Bytes rgb(static_cast<std::size_t>(n) * 2), back(review_.size());
    ASSERT_EQ(conv_.fnConvertRotateFrame(review_.data(), rgb.data(), CAM_YUV420_LINE_PACKED, CAM_RGB565, kReviewW,
                                         kReviewH, kReviewW, kReviewH, CAM_ROTATE_NONE, 0, 0, 0),
              1);
    ASSERT_EQ(CamGFunc::IplRgb565ToLinePacked(rgb.data(), back.data(), kReviewW, kReviewH), 1);
    int worst = 0;
    for (std::size_t i = 0; i < back.size(); ++i) worst = std::max(worst, std::abs(back[i] - review_[i]));
    EXPECT_LE(worst, 4);
    // The frame's white and black are the JPEG's: full range.
    const auto luma = [this](int q) {
        return review_[static_cast<std::size_t>(PatchY(q, kReviewH)) * kReviewW + PatchX(q, kReviewW)];
    };
    EXPECT_GE(luma(0), 253) << "white";
    EXPECT_LE(luma(1), 2) << "black";
}

}  // namespace
