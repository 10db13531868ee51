// The driver's live preview: a preview run draws the moving scene into the screen's preview
// layer at the record's screen rectangle, on the phone's clock, mirrored when asked, and stops
// with the run; a delayed export answers late on the same clock.
#include <gtest/gtest.h>

#include <vector>

#include "device/camera_driver/camera_driver.h"
#include "device/exports/camera_driver_api.h"
#include "platform/gdi/screen.h"
#include "platform/kernel.h"
#include "platform/modules.h"
#include "tests/device/driver_run_fixture.h"
#include "tests/support/device_fixture.h"

namespace {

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
    // The preview area of the composed screen (the surface is the key colour there).
    std::vector<ce::WORD> PreviewArea() {
        ce::Screen& screen = device().screen();
        const ce::HDC dc = ce::GetDC(nullptr);
        const ce::HBRUSH key = ce::CreateSolidBrush(ce::kScreenKeyColor);
        const ce::RECT all{0, 0, 480, 800};
        ce::FillRect(dc, &all, key);
        ce::DeleteObject(key);
        ce::ReleaseDC(nullptr, dc);
        const std::vector<ce::WORD> composed = screen.Compose();
        return {composed.begin() + 80 * 480, composed.begin() + 720 * 480};
    }
    phone::CameraDriver& driver() { return phone::CameraDriver::Of(device()); }

};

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
    // The colour bars sit at the top of the rectangle: white at the left, not black.
    EXPECT_NE(first[10 * 480 + 5], 0);
    EXPECT_NE(first[10 * 480 + 5], first[10 * 480 + 470]);

    ce::DWORD mirror = CAMERA_IMAGE_MIRROR_LEFTRIGHT;
    ASSERT_TRUE(setProperty(CAMERA_PROPERTY_MIRROR, &mirror));
    ce::Sleep(100);
    const std::vector<ce::WORD> mirrored = PreviewArea();
    EXPECT_EQ(mirrored[10 * 480 + 474], first[10 * 480 + 5]) << "the bars run the other way";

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
