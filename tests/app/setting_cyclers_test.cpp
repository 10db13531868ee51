// The capture-size cycler: the next supported size, the video-only sizes of 3GP, and the
// record's size codes and frame rate that follow the profile.
#include <gtest/gtest.h>

#include "app/estimates.h"
#include "app/setting_cyclers.h"
#include "app/settings.h"
#include "tests/app/camera_modes_fixture.h"

namespace camera::test {
namespace {

using SettingCyclersTest = CameraModesTest;

TEST_F(SettingCyclersTest, ChangeResolutionStepsToTheNextSizeTheProfileTakes) {
    struct Case {
        const char* name;
        ce::DWORD property;
        ce::DWORD format;  // the profile's capture format
        ce::DWORD size;
        ce::DWORD supported;
        ce::BOOL step;
        ce::DWORD given;
        ce::DWORD after;
    };
    const Case cases[] = {
        {"doubles to a supported size", PROP_STILL | PROP_SIZE_CHANGEABLE, 2, 0x10, 0x2D0, 1, 0, 0x40},
        {"skips what is not supported", PROP_STILL | PROP_SIZE_CHANGEABLE, 2, 0x40, 0x2D0, 1, 0, 0x80},
        {"wraps to the lowest supported size", PROP_STILL | PROP_SIZE_CHANGEABLE, 2, 0x800, 0x2D0, 1, 0, 0x10},
        {"a given size first", PROP_STILL | PROP_SIZE_CHANGEABLE, 2, 0x10, 0x2D0, 1, 0x200, 0x200},
        {"3GP takes only its video sizes", PROP_VIDEO | PROP_SIZE_CHANGEABLE, 0x20, 8, 0x3A, 1, 0, 0x20},
        {"nothing to find keeps the size", PROP_STILL | PROP_SIZE_CHANGEABLE, 2, 0x10, 0, 1, 0, 0x10},
        {"3GP without a video size keeps it", PROP_VIDEO | PROP_SIZE_CHANGEABLE, 0x20, 0x10, 0x50, 1, 0, 0x10},
        {"a fixed size is not stepped", PROP_STILL, 2, 0x10, 0x2D0, 1, 0, 0x10},
        {"no step refreshes only", PROP_STILL | PROP_SIZE_CHANGEABLE, 2, 0x10, 0x2D0, 0, 0, 0x10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InFreshCamera([&](CZuCameraApp& app) {
            CaptureProfile& profile = app.Settings().m_profiles[0];
            profile.dwProperty = c.property;
            profile.dwCaptureFormat = c.format;
            profile.dwSizeCode[1] = c.size;
            profile.dwSupportedSizes[1] = c.supported;
            app.Settings().m_prefs.byRecordFormat = 0;
            app.Settings().m_prefs.dwVideoFrameRate = 99;
            app.SettingCyclers().ChangeResolution(c.step, c.given);
            EXPECT_EQ(profile.dwSizeCode[1], c.after);
            EXPECT_EQ(app.Settings().m_prefs.wStillSizeCode, c.after);
            EXPECT_EQ(app.Settings().m_prefs.wVideoSizeCode, c.after);
            // A video profile's frame rate is the recording parameter of its size (AVI defaults).
            const ce::DWORD rate = (c.property & PROP_VIDEO) ? app.Estimates().GetRecParam(0, c.after, 0, false) : 99u;
            EXPECT_EQ(app.Settings().m_prefs.dwVideoFrameRate, rate);
        });
    }
}

// A step lays the preview out again for the new size: 480 x 576 for codes 8 and 0x20, else
// 480 x 640; without a step the preview is left as it was.
TEST_F(SettingCyclersTest, AStepLaysThePreviewOutForTheNewSize) {
    struct Case {
        ce::DWORD size;
        ce::DWORD supported;
        ce::BOOL step;
        ce::LONG height;
    };
    const Case cases[] = {{0x10, 0x30, 1, 576}, {0x20, 0x50, 1, 640}, {0x4, 0x0C, 1, 576}, {0x10, 0x30, 0, 640}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.size << " step " << c.step);
        InFreshCamera([&](CZuCameraApp& app) {
            CaptureProfile& profile = app.Settings().m_profiles[0];
            profile.dwProperty = PROP_STILL | PROP_SIZE_CHANGEABLE;
            profile.dwSizeCode[1] = c.size;
            profile.dwSupportedSizes[1] = c.supported;
            app.Estimates().UpdatePreviewRect();
            ASSERT_EQ(app.Estimates().m_rcPreview.Height(), c.size == 0x4 ? 640 : c.size == 0x20 ? 576 : 640);
            app.SettingCyclers().ChangeResolution(c.step, 0);
            EXPECT_EQ(app.Estimates().m_rcPreview.Height(), c.height);
            EXPECT_EQ(app.Estimates().m_rcPreview.Width(), 480);
        });
    }
}

}  // namespace
}  // namespace camera::test
