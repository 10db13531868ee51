// The question after a recording of the video-share kind: asked only with quick sharing on, no
// capture request served and video share offered; the box of 13279 / 35053 with yes and no.
#include <functional>

#include <gtest/gtest.h>

#include "app/camera_modes.h"
#include "app/commands.h"
#include "app/main_window.h"
#include "app/review.h"
#include "app/settings.h"
#include "app/video_share.h"
#include "display/osd_msg_box.h"
#include "tests/app/camera_modes_fixture.h"

namespace camera::test {
namespace {

class VideoSharePromptTest : public CameraModesTest {};

TEST_F(VideoSharePromptTest, TheQuestionComesOnlyWhenVideoShareCanTakeTheClip) {
    struct Case {
        const char* what;
        ce::DWORD kind;
        ce::DWORD quick;
        ce::DWORD mode;
        ce::DWORD is3G;
        bool asked;
    };
    const Case cases[] = {
        {"a video-share clip", CAPTYPE_VIDEO_SHARE, 1, CAMMODE_IDLE, 1, true},
        {"quick sharing off", CAPTYPE_VIDEO_SHARE, 0, CAMMODE_IDLE, 1, false},
        {"a capture request served", CAPTYPE_VIDEO_SHARE, 1, CAMMODE_IDLE | CAMMODE_IPC, 1, false},
        {"video share not offered", CAPTYPE_VIDEO_SHARE, 1, CAMMODE_IDLE, 0, false},
        {"a plain video", CAPTYPE_VIDEO, 1, CAMMODE_IDLE, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Registry("[HKEY_LOCAL_MACHINE\\Software\\Orlix\\Phone\\VSData]\n\"VS_ServiceONOFF\"=dword:1\n"
                 "\"VS_ServiceReady\"=dword:1\n[HKEY_LOCAL_MACHINE\\Software\\Orlix\\PhoneInfo]\n"
                 "\"TotalCallCount\"=dword:0\n[HKEY_LOCAL_MACHINE\\Software\\Orlix\\VideoShare]\n\"Is3G\"=dword:" +
                 std::to_string(c.is3G) + "\n");
        InCamera([&](CZuCameraApp& app) {
            CZuOSDMsgBox& box = MakeMessageBox(app);
            CVideoShare& share = app.VideoShare().m_VideoShare;
            ASSERT_EQ(share.Register(&app), 1);
            share.Refresh();
            app.Settings().m_profiles[0].dwKind = c.kind;
            app.Settings().m_prefs.dwEnableQuickSendVideoShare = c.quick;
            app.Modes().m_dwCurrentMode = c.mode;
            app.Review().PromptQuickVideoShare();
            EXPECT_EQ(box.IsShown(), c.asked);
            if (c.asked) {
                EXPECT_EQ(app.Commands().m_nMsgBoxCaller, 10);
                EXPECT_NE(app.Modes().CurrentMode() & CAMMODE_MSGBOX, 0u);
            }
            share.Unregister();
        });
    }
}

}  // namespace
}  // namespace camera::test
