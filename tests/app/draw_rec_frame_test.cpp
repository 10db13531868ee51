// A recording frame handed to the window thread: made a motion-JPEG frame for an AVI
// recording and given to the recorder; before the first block it also shows on the screen.
#include <vector>

#include <gtest/gtest.h>

#include "app/camera_messages.h"
#include "app/camera_modes.h"
#include "app/command_ids.h"
#include "app/commands.h"
#include "app/estimates.h"
#include "app/memory_plan.h"
#include "app/recording.h"
#include "app/settings.h"
#include "app/still_road.h"
#include "app/storage.h"
#include "app/timers.h"
#include "platform/window.h"
#include "recording/av_recorder.h"
#include "tests/app/camera_modes_fixture.h"

namespace camera::test {
namespace {

class DrawRecFrameTest : public CameraModesTest {};

TEST_F(DrawRecFrameTest, AFrameGoesToTheRecorderAndToTheScreenBeforeTheFirstBlock) {
    InFreshCamera([&](CZuCameraApp& app) {
        CaptureProfile& video = app.Settings().m_profiles[1];
        video = CaptureProfile{};
        video.dwKind = CAPTYPE_VIDEO;
        video.dwProperty = PROP_VIDEO;
        video.dwCaptureFormat = 8;  // AVI
        video.dwSizeCode[1] = 16;
        app.Settings().SetProfile(1);
        app.Settings().m_prefs.byRecordFormat = 0;
        app.Settings().m_prefs.wVideoSizeCode = 16;
        app.Settings().m_prefs.dwVideoFrameRate = 15;
        app.Estimates().m_dwRemainRecordSec = 100;
        app.Settings().m_strVideoPrefix = u"VIDEO";
        app.Estimates().UpdatePreviewRect();
        app.Storage().SetupSavePath(0);
        app.Timers().m_bStorageChecked = 1;
        // The sensor loses every frame: only the frames drawn here reach the recorder.
        driver().recordFaults().framesToDrop = 1000000;
        ce::SetForegroundWindow(app.MainWindow().m_hWnd);
        ASSERT_EQ(app.Modes().ToCameraView(), 0);
        app.Recording().OnCaptureButton();
        ASSERT_NE(app.Modes().CurrentMode() & CAMMODE_RECORDING, 0u);
        AVRecorder* recorder = app.Recording().m_pRecorder;
        ASSERT_NE(recorder, nullptr);
        ASSERT_NE(app.Recording().m_pJpegEncoder, nullptr);
        // As the driver's first callback would.
        recorder->Record();

        // A kept frame of the sensor's size: mid grey, line-packed.
        const CamSize sensor = app.DriverConnection().m_sizeSensor;
        std::vector<ce::BYTE> frame(static_cast<std::size_t>(sensor.cx) * sensor.cy * 3 / 2, 128);
        app.StillRoad().m_pFrame = frame.data();
        app.StillRoad().m_dwFrameLength = static_cast<ce::DWORD>(frame.size());
        app.Modes().m_dwStateFlags &= ~STATE_FIRST_FRAME;
        ce::WORD* review = static_cast<ce::WORD*>(app.StillRoad().m_dibReview.pBits);
        ASSERT_NE(review, nullptr);
        const CamRect preview = app.Estimates().m_rcPreview;
        const int row = 480 + app.StillRoad().m_dibReview.nPadding;
        ce::WORD* middle = review + (preview.top + preview.Height() / 2) * row + preview.left + preview.Width() / 2;
        *middle = 0;

        const std::uint32_t before = recorder->GetFrameCount();
        ce::PostMessage(app.MainWindow().m_hWnd, WM_DRAW_RECORD_FRAME, 0, 0);
        ce::PostMessage(app.MainWindow().m_hWnd, WM_DRAW_RECORD_FRAME, 0, 0);
        app.Recording().DrawRecFrame();
        const auto drawn = [&] {
            int count = 0;
            for (const std::string& line : LogLines()) count += line.rfind("Draw rec frame time : ", 0) == 0;
            return count;
        };
        EXPECT_EQ(drawn(), 1) << "one frame for the queued repeats too";
        EXPECT_EQ(recorder->GetFrameCount(), before + 1);
        EXPECT_FALSE(Posted(app.MainWindow().m_hWnd, WM_DRAW_RECORD_FRAME));
        EXPECT_NE(*middle, 0) << "grey on the screen";

        // After the first block the screen is left to the driver.
        *middle = 0;
        app.Modes().m_dwStateFlags |= STATE_FIRST_FRAME;
        app.Recording().DrawRecFrame();
        EXPECT_EQ(drawn(), 2);
        EXPECT_EQ(recorder->GetFrameCount(), before + 2);
        EXPECT_EQ(*middle, 0);

        app.StillRoad().m_pFrame = nullptr;
        app.Recording().DrawRecFrame();
        EXPECT_EQ(drawn(), 2) << "no kept frame, nothing";
        EXPECT_TRUE(Logged("[Dir-IR] : No recording frame to draw"));
        app.Commands().OnCommand(IDC_CMD_STOPCAPTURE, 0);
    });
}

}  // namespace
}  // namespace camera::test
