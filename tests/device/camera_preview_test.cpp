// The driver's live preview: a preview run draws the moving scene into the screen's preview
// layer at the record's screen rectangle, on the phone's clock, mirrored when asked, and stops
// with the run; a delayed export answers late on the same clock.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <vector>

#include "capture/capture_geometry.h"
#include "device/camera_driver/camera_driver.h"
#include "device/camera_driver/preview_geometry.h"
#include "device/camera_driver/scene_source.h"
#include "device/exports/camera_driver_api.h"
#include "platform/gdi/screen.h"
#include "platform/kernel.h"
#include "platform/modules.h"
#include "platform/window.h"
#include "platform/window/windows.h"
#include "tests/device/driver_run_fixture.h"
#include "tests/device/marked_scene.h"
#include "tests/support/device_fixture.h"

namespace {

// The sensor mode and the crop in its middle, as the program writes them.
void SetCentredCrop(CameraStartParam& p, ce::LONG sourceW, ce::LONG sourceH, ce::LONG cropW, ce::LONG cropH) {
    p.nSourceWidth = sourceW;
    p.nSourceHeight = sourceH;
    p.nCropLeft = (sourceW - cropW) / 2;
    p.nCropTop = (sourceH - cropH) / 2;
    p.nCropRight = p.nCropLeft + cropW - 1;
    p.nCropBottom = p.nCropTop + cropH - 1;
}

class CameraPreviewTest : public DriverRunTest {
protected:
    // A preview of the main camera shown at (0, 80) 480 x 640.
    static CameraStartParam Preview() {
        CameraStartParam p{};
        p.byStartMode = CAMERA_START_PREVIEW;
        p.nSourceWidth = 1280;
        p.nSourceHeight = 960;
        p.nCropLeft = 320;
        p.nCropTop = 240;
        p.nCropRight = 959;
        p.nCropBottom = 719;
        p.byDisplay = 1;
        p.nScreenTop = 80;
        p.nScreenRight = 479;
        p.nScreenBottom = 719;
        p.byFixed[1] = 8;
        p.byDriverKind = CAMERA_KIND_PREVIEW;
        return p;
    }
    // The composed screen over a key-coloured surface.
    std::vector<ce::WORD> Screen() {
        const ce::HDC dc = ce::GetDC(nullptr);
        const ce::HBRUSH key = ce::CreateSolidBrush(ce::kScreenKeyColor);
        const ce::RECT all{0, 0, 800, 800};
        ce::FillRect(dc, &all, key);
        ce::DeleteObject(key);
        ce::ReleaseDC(nullptr, dc);
        return device().screen().Compose();
    }
    // The preview area of the composed screen.
    std::vector<ce::WORD> PreviewArea() {
        const std::vector<ce::WORD> composed = Screen();
        return {composed.begin() + 80 * 480, composed.begin() + 720 * 480};
    }
    // The colours of a composed screen `width` pixels wide.
    static auto Colours(const std::vector<ce::WORD>& screen, ce::LONG width) {
        return [&screen, width](ce::LONG x, ce::LONG y) {
            const ce::WORD p = screen[static_cast<std::size_t>(y * width + x)];
            return ce::RGB((p >> 11) << 3, ((p >> 5) & 0x3F) << 2, (p & 0x1F) << 3);
        };
    }
    phone::CameraDriver& driver() { return phone::CameraDriver::Of(device()); }
};

// The preview shows the whole field the frame is cut from, at the zoom step's narrowing, turned a
// quarter clockwise onto the portrait screen and fitted to the screen rectangle at its own aspect,
// black bars beside it where the aspects differ.
TEST_F(CameraPreviewTest, ShowsTheWholeFieldTurnedAtItsAspect) {
    const std::filesystem::path file = folder() / "marked.png";
    ce::test::WritePngFile(file, ce::test::MarkedPicture());
    driver().SetScene(phone::MakePictureScene({file}));
    struct Case {
        const char* what;
        ce::LONG sourceW, sourceH, cropW, cropH;
        ce::RECT screen;  // inclusive, as the record has it
        ce::DWORD zoom;
        ce::RECT shown;   // where the picture lands (exclusive)
        bool corners;     // the corner squares show
        double across;    // the disc's width on the screen
    };
    // The disc's share of the picture's height, and the zoom step's narrowing of the view.
    const double disc = static_cast<double>(ce::test::kMarkedDiscDiameter) / ce::test::kMarkedHeight;
    const auto narrowing = [](int step) {
        const CamRect area = capture::ZoomArea(capture::ZoomAreaTable::Main, step);
        return static_cast<double>(capture::InclusiveHeight(area)) / 1944;
    };
    const Case cases[] = {
        {"photo preview", 1280, 960, 320, 240, {0, 0, 479, 639}, 0, {0, 0, 480, 640}, true, 480 * disc},
        {"video preview", 1280, 960, 640, 480, {0, 0, 479, 639}, 0, {0, 0, 480, 640}, true, 480 * disc},
        {"second camera", 640, 480, 640, 480, {0, 80, 479, 719}, 0, {0, 80, 480, 720}, true, 480 * disc},
        {"lower rectangle: bars beside", 1280, 960, 1280, 960, {0, 32, 479, 607}, 0, {24, 32, 456, 608}, true,
         432 * disc},
        {"wider rectangle: bars above and below", 1280, 960, 640, 480, {0, 0, 479, 799}, 0, {0, 80, 480, 720}, true,
         480 * disc},
        // The wide frame is the 5:3 band of the sensor: its top and bottom rows are cut, not squeezed.
        {"wide frame", 1280, 960, 640, 384, {0, 0, 479, 799}, 0, {0, 0, 480, 800}, false, 480 * disc * 960 / 768},
        {"zoom step 10", 1280, 960, 320, 240, {0, 0, 479, 639}, 10, {0, 0, 480, 640}, false,
         480 * disc / narrowing(10)},
        {"zoom step 15", 1280, 960, 640, 480, {0, 0, 479, 639}, 15, {0, 0, 480, 640}, false,
         480 * disc / narrowing(15)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ce::DWORD zoom = c.zoom;
        ASSERT_TRUE(setProperty(CAMERA_PROPERTY_ZOOM, &zoom));
        CameraStartParam param = Preview();
        SetCentredCrop(param, c.sourceW, c.sourceH, c.cropW, c.cropH);
        param.nScreenLeft = c.screen.left;
        param.nScreenTop = c.screen.top;
        param.nScreenRight = c.screen.right;
        param.nScreenBottom = c.screen.bottom;
        ASSERT_TRUE(begin(&param));
        ce::Sleep(100);
        const std::vector<ce::WORD> screen = Screen();
        const auto at = Colours(screen, 480);
        const ce::RECT area{c.screen.left, c.screen.top, c.screen.right + 1, c.screen.bottom + 1};
        const ce::test::MarkedView view = ce::test::ReadMarkedView(at, c.shown, area);
        EXPECT_TRUE(view.barsBlack);
        const double across = view.disc.right - view.disc.left, down = view.disc.bottom - view.disc.top;
        EXPECT_NEAR(across, c.across, c.across * 0.02) << "the field's width";
        EXPECT_NEAR(down, across, across * 0.02) << "a circle stays round";
        EXPECT_NEAR((view.disc.left + view.disc.right) / 2.0, (c.shown.left + c.shown.right) / 2.0, 2);
        EXPECT_NEAR((view.disc.top + view.disc.bottom) / 2.0, (c.shown.top + c.shown.bottom) / 2.0, 2);
        for (std::size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(ce::test::Near(view.corners[i], c.corners ? ce::test::kMarkedCornersTurned[i]
                                                                  : ce::test::kMarkedBackground));
        }
        ASSERT_TRUE(end());
    }
}

// Seen from the side the panel shows the frame upright: at 270 degrees as the sensor reads it in
// the camera's own hold, at 90 degrees held the other way round, the sensor seeing the scene half
// a turn round; each where the turned panel shows the rectangle.
TEST_F(CameraPreviewTest, ATurnedDisplayTurnsThePictureWithThePanel) {
    const std::filesystem::path file = folder() / "marked.png";
    ce::test::WritePngFile(file, ce::test::MarkedPicture());
    driver().SetScene(phone::MakePictureScene({file}));
    using ce::test::kMarkedCorners;
    struct Case {
        ce::DWORD orientation;
        ce::RECT shown;
        std::array<ce::COLORREF, 4> corners;
    } const cases[] = {
        {ce::DMDO_270, {80, 0, 720, 480}, kMarkedCorners},
        {ce::DMDO_90, {80, 0, 720, 480}, kMarkedCorners},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        ASSERT_TRUE(device().windows().SetDisplayOrientation(c.orientation));
        CameraStartParam param = Preview();
        ASSERT_TRUE(begin(&param));
        ce::Sleep(100);
        const std::vector<ce::WORD> screen = Screen();
        const auto at = Colours(screen, 800);
        const ce::test::MarkedView view = ce::test::ReadMarkedView(at, c.shown, c.shown);
        EXPECT_NEAR(view.disc.right - view.disc.left, 480.0 * 2 / 3, 480 * 0.02);
        EXPECT_NEAR(view.disc.bottom - view.disc.top, 480.0 * 2 / 3, 480 * 0.02);
        for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(ce::test::Near(view.corners[i], c.corners[i])) << i;
        ASSERT_TRUE(end());
    }
}

// The sensor's zoom keeps at each step the program's zoom area of that step, scaled from the full
// frame onto the sensor mode: the 4:3 areas for a 4:3 frame, the wide ones for a 5:3 frame.
TEST(PreviewFieldTest, TheZoomStepKeepsTheProgramsZoomArea) {
    struct Case {
        capture::ZoomAreaTable table;
        ce::LONG cropW, cropH;
    } const cases[] = {{capture::ZoomAreaTable::Main, 320, 240}, {capture::ZoomAreaTable::MainWide, 640, 384}};
    for (const Case& c : cases) {
        for (const int step : {0, 1, 5, 10, 21, 30, 51}) {
            SCOPED_TRACE(testing::Message() << c.cropW << "x" << c.cropH << " step " << step);
            CameraStartParam param{};
            SetCentredCrop(param, 1280, 960, c.cropW, c.cropH);
            param.nScreenRight = 479;
            param.nScreenBottom = 639;
            const ce::RECT field = phone::PlacePreview(param, static_cast<ce::DWORD>(step)).view.crop;
            const CamRect area = capture::ZoomArea(c.table, step);
            // The wide areas' band is 1552 rows, the nearest the full frame has to 5:3.
            const double width = capture::InclusiveWidth(area) * 1280.0 / 2592;
            const double height = capture::InclusiveHeight(area) * 960.0 / 1944;
            EXPECT_NEAR(field.right - field.left, width, width * 0.01);
            EXPECT_NEAR(field.bottom - field.top, height, height * 0.01);
            EXPECT_NEAR(field.left + field.right, 1280, 1) << "about the middle";
            EXPECT_NEAR(field.top + field.bottom, 960, 1);
        }
    }
}

TEST_F(CameraPreviewTest, DrawsALivePictureUntilTheRunEnds) {
    CameraStartParam param = Preview();
    ASSERT_TRUE(begin(&param));
    ce::Sleep(100);
    EXPECT_TRUE(device().screen().HasPreview());
    const std::vector<ce::WORD> first = PreviewArea();
    const ce::DWORD framesBefore = driver().previewFrames();
    ce::Sleep(1000);
    const std::vector<ce::WORD> second = PreviewArea();
    EXPECT_NE(first, second) << "a virtual second later the scene has moved";
    // About the frame rate, on the phone's clock.
    const ce::DWORD frames = driver().previewFrames() - framesBefore;
    EXPECT_GE(frames, phone::CameraDriver::kPreviewFrameRate - 1);
    EXPECT_LE(frames, phone::CameraDriver::kPreviewFrameRate + 1);
    // The colour bars along the frame's top run down the right of the rectangle, turned: white at
    // the top, not black.
    EXPECT_NE(first[5 * 480 + 470], 0);
    EXPECT_NE(first[5 * 480 + 470], first[634 * 480 + 470]);

    ce::DWORD mirror = CAMERA_IMAGE_MIRROR_LEFTRIGHT;
    ASSERT_TRUE(setProperty(CAMERA_PROPERTY_MIRROR, &mirror));
    ce::Sleep(100);
    const std::vector<ce::WORD> mirrored = PreviewArea();
    EXPECT_EQ(mirrored[634 * 480 + 470], first[5 * 480 + 470]) << "the bars run the other way";

    ASSERT_TRUE(end());
    EXPECT_FALSE(device().screen().HasPreview());
    const ce::DWORD stopped = driver().previewFrames();
    ce::Sleep(500);
    EXPECT_EQ(driver().previewFrames(), stopped);
}

TEST_F(CameraPreviewTest, DelayedCallAnswersLateOnThePhonesClock) {
    driver().SetCallDelay("Camera_Begin", 750);
    CameraStartParam param = Preview();
    const ce::DWORD before = ce::GetTickCount();
    ASSERT_TRUE(begin(&param));
    EXPECT_EQ(ce::GetTickCount() - before, 750u);
    driver().SetCallDelay("Camera_Begin", 0);
    ASSERT_TRUE(end());
}

}  // namespace
