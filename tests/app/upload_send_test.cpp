// The review's upload commands (4157 photo, 4158 video): the last capture handed to the upload
// agent, the notes that tell it was queued when the agent shows nothing of its own, the timers
// that end review, and the failure without an agent.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "app/camera_modes.h"
#include "app/commands.h"
#include "app/main_window.h"
#include "app/review.h"
#include "app/settings.h"
#include "app/sharing.h"
#include "app/storage.h"
#include "app/timer_ids.h"
#include "app/upload_agent.h"
#include "device/upload_agent.h"
#include "display/osd_msg_box.h"
#include "platform/files.h"
#include "tests/app/camera_modes_fixture.h"

namespace camera::test {
namespace {

constexpr char16_t kCapture[] = u"\\My Documents\\IMAGE_007.jpg";

class UploadSendTest : public CameraModesTest {
protected:
    void SetUp() override {
        CameraModesTest::SetUp();
        phone::BootUploadAgent(device(), phone::DeviceSettings{}, phone::kUploadAgentName);
        ce::CreateDirectory(u"\\My Documents", nullptr);
        const ce::HANDLE file = ce::CreateFile(kCapture, ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, ce::INVALID_HANDLE_VALUE);
        ce::CloseHandle(file);
    }
    phone::UploadAgent& Agent() { return device().Extension<phone::UploadAgent>(); }
};

TEST_F(UploadSendTest, TheLastCaptureIsQueuedAndReviewEndsByItsTimer) {
    struct Case {
        const char* what;
        ce::UINT command;
        ce::DWORD silentNote;
        bool bound;
        bool queued;
        bool noteShown;
        ce::UINT timer;  // 0: none
    };
    const Case cases[] = {
        {"a photo, the agent shows its own screen", IDC_SEND_UPLOAD_PHOTO, 0, true, true, false, kTimerIpcIdle},
        {"a photo with the note", IDC_SEND_UPLOAD_PHOTO, 1, true, true, true, kTimerCloseBox},
        {"a video with the note", IDC_SEND_UPLOAD_VIDEO, 1, true, true, true, kTimerCloseBox},
        {"no agent", IDC_SEND_UPLOAD_PHOTO, 1, false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Registry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orlix\\Camera\\Image]\n\"ShowUploadSilentMsg\"=dword:" +
                 std::to_string(c.silentNote) + "\n");
        Agent().Cancel();
        InCamera([&](CZuCameraApp& app) {
            CZuOSDMsgBox& box = MakeMessageBox(app);
            app.Settings().m_prefs.dwEnableUpload = 1;
            if (c.bound) {
                ASSERT_EQ(app.UploadAgent().m_Uploader.Create(&app), 1);
            }
            app.Storage().m_strLastCapture = kCapture;
            app.Modes().m_dwCurrentMode = CAMMODE_REVIEW;
            EXPECT_EQ(app.Review().OnSendCommand(c.command), 0);
            const auto tasks = Agent().Tasks();
            EXPECT_EQ(tasks.size(), c.queued ? 1u : 0u);
            if (!tasks.empty()) {
                EXPECT_EQ(tasks[0].video, c.command == IDC_SEND_UPLOAD_VIDEO);
            }
            EXPECT_EQ(box.IsShown(), c.noteShown);
            if (c.noteShown) {
                EXPECT_EQ(app.Commands().m_nDuringUpdateOsd, 1) << "the note is held for its timer";
            }
            const ce::HWND window = app.MainWindow().m_hWnd;
            for (const ce::UINT timer : {kTimerIpcIdle, kTimerCloseBox}) {
                EXPECT_EQ(TimerDueWithin(window, timer, 6000), timer == c.timer) << timer;
            }
            if (!c.bound) {
                EXPECT_EQ(app.Modes().CurrentMode() & (CAMMODE_MSGBOX | CAMMODE_REVIEW), 0u) << "review is left";
            }
            app.UploadAgent().m_Uploader.Close();
        });
        EXPECT_TRUE(Logged(std::string("[Dir-IR][Upload] Add task \\My Documents\\IMAGE_007.jpg ") +
                           (c.bound ? "success" : "fail")));
    }
}

}  // namespace
}  // namespace camera::test
