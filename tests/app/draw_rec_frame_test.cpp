// A recording frame handed to the window thread: made a motion-JPEG frame for an AVI
// recording and given to the recorder; before the first block it also shows on the screen.
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "app/camera_messages.h"
#include "app/camera_modes.h"
#include "app/command_ids.h"
#include "app/commands.h"
#include "app/driver_connection.h"
#include "app/estimates.h"
#include "app/memory_plan.h"
#include "app/recording.h"
#include "app/settings.h"
#include "app/still_road.h"
#include "app/storage.h"
#include "app/timers.h"
#include "capture/start_record.h"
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

// The preview conversion of a grey planar sensor frame: straight into the destination when the
// turned target is the sensor's size (the second buffer untouched), else scaled first and
// converted through the second buffer; turned only when asked and the frames are turned.
TEST_F(DrawRecFrameTest, ConvertPreviewFrameSizesAndBuffers) {
    struct Case {
        const char* what;
        int targetW, targetH;
        bool scale, turn, framesTurned;
        int outW, outH;
        bool throughSecond;
    };
    const Case cases[] = {
        {"the sensor's size turned", 6, 8, true, false, false, 8, 6, false},
        {"scaled up", 12, 16, true, false, false, 16, 12, true},
        {"not scaled when not asked", 12, 16, false, false, false, 8, 6, false},
        {"turned frames", 6, 8, true, true, true, 6, 8, false},
        {"turn asked, frames not turned", 6, 8, true, true, false, 8, 6, false},
    };
    for (const Case& c : cases) {
        InFreshCamera([&](CZuCameraApp& app) {
            SCOPED_TRACE(c.what);
            app.DriverConnection().m_sizeSensor = CamSize(8, 6);
            app.DriverConnection().m_dwFrameFlags = c.framesTurned ? capture::FRAME_FLAG_TURNED : 0;
            app.Settings().m_nSensorSourceRotation = 1;
            std::vector<ce::BYTE> save(4096, 0), second(4096, 0xAB), destination(4096, 0xCD);
            app.MemoryPlan().m_pSaveBuf = save.data();
            app.MemoryPlan().m_nSaveBufSize = static_cast<ce::DWORD>(save.size());
            const std::vector<ce::BYTE> source(8 * 6 * 3 / 2, 128);
            EXPECT_EQ(app.Recording().ConvertPreviewFrame(destination.data(), source.data(), c.scale, c.targetW,
                                                          c.targetH, c.turn, second.data()),
                      1);
            const auto* pixels = reinterpret_cast<const ce::WORD*>(destination.data());
            const int count = c.outW * c.outH;
            for (int i = 0; i < count; ++i) {
                // Mid grey: each channel about half.
                ASSERT_NEAR((pixels[i] >> 11) & 0x1F, 16, 1) << i;
                ASSERT_NEAR((pixels[i] >> 5) & 0x3F, 32, 2) << i;
            }
            EXPECT_EQ(destination[count * 2], 0xCD) << "nothing past the picture";
            EXPECT_EQ(second[0] != 0xAB, c.throughSecond);

            // The frame's top row bright: it lies along a side of the picture as it is turned.
            std::vector<ce::BYTE> striped = source;
            std::fill_n(striped.begin(), 8, ce::BYTE{255});
            app.Recording().ConvertPreviewFrame(destination.data(), striped.data(), c.scale, c.targetW, c.targetH,
                                                c.turn, second.data());
            const auto bright = [&](int x, int y) { return ((pixels[y * c.outW + x] >> 11) & 0x1F) > 24; };
            const bool turned = c.turn && c.framesTurned;
            int brightAlongSide = 0;
            for (int i = 0; i < (turned ? c.outH : c.outW); ++i) {
                brightAlongSide += turned ? (bright(0, i) || bright(c.outW - 1, i)) : bright(i, 0);
            }
            EXPECT_EQ(brightAlongSide, turned ? c.outH : c.outW);
            app.MemoryPlan().m_pSaveBuf = nullptr;
            app.MemoryPlan().m_nSaveBufSize = 0;
        });
    }
}

}  // namespace
}  // namespace camera::test
