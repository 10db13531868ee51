// The upload agent in a camera process: binding it at the start (and uploading switched off
// when it cannot be bound), the agent's reports driving the indicator 7142 and its placement
// 7143, where the indicator may show, and the queued-for-upload note.
#include <algorithm>
#include <cstdlib>
#include <utility>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/camera_messages.h"
#include "app/camera_modes.h"
#include "app/commands.h"
#include "app/main_window.h"
#include "app/osd_screen.h"
#include "app/painting.h"
#include "app/settings.h"
#include "app/command_ids.h"
#include "app/timer_ids.h"
#include "app/timers.h"
#include "app/upload_agent.h"
#include "device/module_variants.h"
#include "device/upload_agent.h"
#include "display/osd_command.h"
#include "platform/files.h"
#include "tests/app/camera_app_fixture.h"

namespace camera::test {
namespace {

constexpr char16_t kPhoto[] = u"\\My Documents\\IMAGE_001.jpg";

class UploadAgentTest : public CameraAppTest {
protected:
    void SetUp() override {
        CameraAppTest::SetUp();
        phone::BootUploadAgent(device(), phone::DeviceSettings{}, phone::kUploadAgentName);
        ce::CreateDirectory(u"\\My Documents", nullptr);
        const ce::HANDLE file = ce::CreateFile(kPhoto, ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, ce::INVALID_HANDLE_VALUE);
        ce::CloseHandle(file);
    }
    phone::UploadAgent& Agent() { return device().Extension<phone::UploadAgent>(); }

    // The body in the camera with its main set built and in use, a photo profile of the kind,
    // the controls shown and uploading with its indicator on.
    void InCamera(ce::DWORD kind, const std::function<void(CZuCameraApp&)>& body) {
        RunInCamera([&](CZuCameraApp& app) {
            ce::WNDCLASS wc{};
            wc.lpfnWndProc = &ce::DefWindowProc;
            wc.lpszClassName = u"UploadTestMain";
            ce::RegisterClass(&wc);
            app.MainWindow().m_hWnd = ce::CreateWindowEx(0, u"UploadTestMain", u"Camera", 0, 0, 0, 480, 800, nullptr,
                                                         nullptr, nullptr, nullptr);
            app.Modes().m_nOSAngle = 1;
            app.Painting().SetOsdMgr(&app.OsdScreen().m_OsdMainMgr);
            ASSERT_TRUE(app.MainWindow().CreateBoxAndMenu());
            ASSERT_TRUE(app.OsdScreen().SetupOsdControls(OSDSET_MAIN));
            app.Settings().EditProfile(0).dwKind = kind;
            app.Settings().m_nProfileCount = 1;
            app.Settings().SetProfile(0);
            app.Modes().m_dwCurrentMode = CAMMODE_PREVIEW;
            app.Commands().m_nOsdShowState = 3;
            app.Settings().m_prefs.dwEnableUpload = 1;
            app.Settings().m_bShowUploadIndicator = 1;
            body(app);
            app.UploadAgent().m_Uploader.Close();
            ce::DestroyWindow(app.MainWindow().m_hWnd);
            app.MainWindow().m_hWnd = nullptr;
        });
    }
    static int Indicator(CZuCameraApp& app, int command, int id = 7142) {
        return app.OsdScreen().m_OsdMainMgr.SendCommand(id, command, 0, 0);
    }
    bool Logged(const std::string& text) const {
        const std::vector<std::string> entries = DebugEntries();
        return std::any_of(entries.begin(), entries.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
};

TEST_F(UploadAgentTest, TheStartBindsTheAgentOrSwitchesUploadingOff) {
    struct Case {
        const char* what;
        std::function<void(ce::Device&)> variant;
        ce::BOOL bound;
        const char* line;
    };
    const Case cases[] = {
        {"the agent", [](ce::Device&) {}, 1, "[Dir-IR][Upload] Create Uploader success! Address:"},
        {"no library", [](ce::Device& d) { phone::RegisterMissingModule(d, phone::kUploadAgentName); },
         0, "[Dir-IR][Upload] Load Brisquel.dll Fail"},
        {"no export",
         [](ce::Device& d) { phone::RegisterWithoutExport(d, phone::kUploadAgentName, "CreateBrisquel"); },
         0, "[Dir-IR][Upload] GetProcAddress Fail error code:"},
        {"no agent made", [](ce::Device& d) { d.Extension<phone::UploadAgent>().calls().SetOverride("CreateBrisquel", {}); }, 0,
         "[Dir-IR][Upload] Uploader Create Fail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Agent().calls().ClearOverrides();
        phone::BootUploadAgent(device(), phone::DeviceSettings{}, phone::kUploadAgentName);
        c.variant(device());
        InCamera(CAPTYPE_PHOTO, [&](CZuCameraApp& app) {
            CamUploadAgent& upload = app.UploadAgent();
            upload.SetupUploader();
            EXPECT_EQ(app.Settings().m_prefs.dwEnableUpload, c.bound);
            EXPECT_EQ(app.Settings().m_bShowUploadIndicator, c.bound);
            EXPECT_EQ(upload.m_Uploader.AddUploadPhotoTasks(kPhoto), c.bound);
            EXPECT_EQ(Agent().HasCallback(), c.bound != 0);
            upload.SetupUploader();
            EXPECT_EQ(Agent().LiveAgents(), c.bound) << "bound once";
            EXPECT_EQ(Indicator(app, kOsdCmdIsShown), c.bound) << "the queued photo shows";
        });
        EXPECT_TRUE(Logged(c.line));
        EXPECT_EQ(Agent().LiveAgents(), 0) << "closed";
        EXPECT_FALSE(Agent().HasCallback());
    }
}

TEST_F(UploadAgentTest, TheAgentsReportsDriveTheIndicator) {
    struct Step {
        const char* what;
        std::function<void(phone::UploadAgent&)> report;
        ce::BOOL queued, uploading;
    };
    const Step steps[] = {
        {"queued by another program", [](phone::UploadAgent& a) { a.Queue(kPhoto, false); }, 1, 0},
        {"uploading", [](phone::UploadAgent& a) { a.Step(); }, 1, 1},
        {"uploaded, nothing left", [](phone::UploadAgent& a) { a.Step(); }, 0, 0},
        {"an uploading report while the queue is empty", [](phone::UploadAgent& a) { a.Report(2); }, 1, 1},
        {"a report of another status changes nothing", [](phone::UploadAgent& a) { a.Report(7); }, 1, 1},
        {"pending takes the queue from the agent again", [](phone::UploadAgent& a) { a.Report(1); }, 0, 0},
        {"two queued", [](phone::UploadAgent& a) { a.Queue(kPhoto, false), a.Queue(kPhoto, true); }, 1, 0},
        {"the first uploaded, one still waits", [](phone::UploadAgent& a) { a.Step(), a.Step(); }, 1, 0},
    };
    InCamera(CAPTYPE_PHOTO, [&](CZuCameraApp& app) {
        CZuUploader& uploader = app.UploadAgent().m_Uploader;
        ASSERT_EQ(uploader.Create(&app), 1);
        EXPECT_EQ(Indicator(app, kOsdCmdIsShown), 0) << "nothing queued at the start";
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            step.report(Agent());
            EXPECT_EQ(uploader.IsFileInQueue(), step.queued);
            EXPECT_EQ(uploader.IsUploading(), step.uploading);
            EXPECT_EQ(Indicator(app, kOsdCmdIsShown), step.queued);
            EXPECT_EQ(Indicator(app, kOsdCmdGetFrame), step.uploading ? 0 : 1);
        }
    });
}

TEST_F(UploadAgentTest, AReportOnAnAgentThreadIsDrawnOnTheWindowThread) {
    InCamera(CAPTYPE_PHOTO, [&](CZuCameraApp& app) {
        CZuUploader& uploader = app.UploadAgent().m_Uploader;
        ASSERT_EQ(uploader.Create(&app), 1);
        // A thread of the agent's.
        const ce::HANDLE agentThread = ce::CreateThread(
            nullptr, 0,
            [](void* agent) -> ce::DWORD {
                static_cast<phone::UploadAgent*>(agent)->Queue(kPhoto, false);
                return 0;
            },
            &Agent(), 0, nullptr);
        ASSERT_NE(agentThread, nullptr);
        ASSERT_EQ(ce::WaitForSingleObject(agentThread, ce::INFINITE), ce::WAIT_OBJECT_0);
        ce::CloseHandle(agentThread);
        EXPECT_EQ(uploader.IsFileInQueue(), 1) << "the flag is set at once";
        EXPECT_EQ(Indicator(app, kOsdCmdIsShown), 0) << "the indicator is not touched off the window thread";
        ce::MSG msg{};
        ASSERT_TRUE(ce::PeekMessage(&msg, app.MainWindow().m_hWnd, 0, 0, ce::PM_REMOVE));
        EXPECT_EQ(msg.message, WM_UPLOAD_REFRESH);
        app.MainWindow().OnWindowMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
        EXPECT_EQ(Indicator(app, kOsdCmdIsShown), 1);
    });
}

TEST_F(UploadAgentTest, TheIndicatorShowsOnlyWhereTheScreenHasIt) {
    struct Case {
        const char* what;
        ce::DWORD kind;
        ce::DWORD mode;
        ce::LONG showState;
        ce::DWORD indicatorOption;
        ce::BOOL shown;
    };
    const Case cases[] = {
        {"photo preview", CAPTYPE_PHOTO, CAMMODE_PREVIEW, 3, 1, 1},
        {"controls half shown", CAPTYPE_VIDEO, CAMMODE_PREVIEW, 2, 1, 1},
        {"controls hidden", CAPTYPE_PHOTO, CAMMODE_PREVIEW, 0, 1, 0},
        {"indicator option off", CAPTYPE_PHOTO, CAMMODE_PREVIEW, 3, 0, 0},
        {"panorama", CAPTYPE_PANORAMA, CAMMODE_PREVIEW, 3, 1, 1},
        {"GPS photo", CAPTYPE_GPS_PHOTO, CAMMODE_PREVIEW, 3, 1, 1},
        {"contact picture", CAPTYPE_CONTACT, CAMMODE_PREVIEW, 3, 1, 0},
        {"MMS video", CAPTYPE_MMS_VIDEO, CAMMODE_PREVIEW, 3, 1, 0},
        {"video share", CAPTYPE_VIDEO_SHARE, CAMMODE_PREVIEW, 3, 1, 0},
        {"review", CAPTYPE_PHOTO, CAMMODE_REVIEW, 3, 1, 0},
        {"suspended", CAPTYPE_PHOTO, CAMMODE_PREVIEW | CAMMODE_SUSPENDED, 3, 1, 0},
        {"a box", CAPTYPE_PHOTO, CAMMODE_PREVIEW | CAMMODE_MSGBOX, 3, 1, 0},
        {"a control panel", CAPTYPE_PHOTO, CAMMODE_PREVIEW | CAMMODE_CONTROL_PANEL, 3, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InCamera(c.kind, [&](CZuCameraApp& app) {
            ASSERT_EQ(app.UploadAgent().m_Uploader.Create(&app), 1);
            app.Modes().m_dwCurrentMode = c.mode;
            app.Commands().m_nOsdShowState = c.showState;
            app.Settings().m_bShowUploadIndicator = c.indicatorOption;
            // As the on-screen update leaves it before the refresh decides.
            app.OsdScreen().m_OsdMainMgr.SendCommand(7142, kOsdCmdShow, 0, 0);
            Agent().Queue(kPhoto, false);
            EXPECT_EQ(Indicator(app, kOsdCmdIsShown), c.shown);
        });
    }
}

TEST_F(UploadAgentTest, ThePictureThemeMovesTheIndicatorUpOnce) {
    InCamera(CAPTYPE_PHOTO, [&](CZuCameraApp& app) {
        CamUploadAgent& upload = app.UploadAgent();
        const auto place = [&] { return std::pair(Indicator(app, kOsdCmdGetX, 7143), Indicator(app, kOsdCmdGetY, 7143)); };
        const auto normal = place();
        ASSERT_EQ(upload.m_Uploader.Create(&app), 1);
        EXPECT_EQ(place(), normal);
        app.Settings().EditProfile(0).dwKind = CAPTYPE_TEMPLATE;
        upload.RefreshUploadIcon();
        const auto moved = place();
        EXPECT_NE(moved, normal);
        EXPECT_EQ(std::abs(moved.first - normal.first) + std::abs(moved.second - normal.second), 80);
        upload.RefreshUploadIcon();
        EXPECT_EQ(place(), moved) << "once";
        app.Settings().EditProfile(0).dwKind = CAPTYPE_BURST;
        upload.RefreshUploadIcon();
        EXPECT_EQ(place(), normal);
        upload.RefreshUploadIcon();
        EXPECT_EQ(place(), normal);
        app.Settings().EditProfile(0).dwKind = CAPTYPE_TEMPLATE;
        app.Settings().m_prefs.dwEnableUpload = 0;
        upload.RefreshUploadIcon();
        EXPECT_EQ(place(), normal) << "nothing changes with uploading off";
    });
}

TEST_F(UploadAgentTest, TheQueuedNoteShowsOnlyWhenTheAgentShowsNothing) {
    struct Case {
        const char* what;
        int silent;  // ShowUploadSilentMsg, -1 absent
        int showUi;  // the agent's ShowUI, -1 absent
        int kind;
        ce::BOOL shows;
    };
    const Case cases[] = {
        {"silent note asked, photo", 1, -1, 3, 1},
        {"silent note asked, video", 5, 0, 4, 1},
        {"another note kind", 1, -1, 2, 0},
        {"not asked", 0, -1, 3, 0},
        {"the agent shows its own", 1, 2, 3, 0},
        {"nothing set", -1, -1, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device().registry().Clear();
        if (c.silent >= 0) {
            Registry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orlix\\Camera\\Image]\n\"ShowUploadSilentMsg\"=dword:" +
                     std::to_string(c.silent) + "\n");
        }
        if (c.showUi >= 0) {
            Registry("[HKEY_LOCAL_MACHINE\\Software\\Orlix\\Uploader]\n\"ShowUI\"=dword:" + std::to_string(c.showUi) +
                     "\n");
        }
        InCamera(CAPTYPE_PHOTO, [&](CZuCameraApp& app) {
            CZuUploader& uploader = app.UploadAgent().m_Uploader;
            ASSERT_EQ(uploader.Create(&app), 1);
            EXPECT_EQ(uploader.ShouldShowSilentMsg(c.kind), c.shows);
        });
    }
}

TEST_F(UploadAgentTest, TheUploaderTimerEndsReviewOnlyWhileTheCameraIsInFront) {
    for (const bool inFront : {true, false}) {
        SCOPED_TRACE(inFront ? "in front" : "behind");
        InCamera(CAPTYPE_PHOTO, [&](CZuCameraApp& app) {
            const ce::HWND window = app.MainWindow().m_hWnd;
            const ce::HWND other = ce::CreateWindowEx(0, u"UploadTestMain", u"Uploader", ce::WS_VISIBLE, 0, 0, 10, 10,
                                                      nullptr, nullptr, nullptr, nullptr);
            ce::SetForegroundWindow(inFront ? window : other);
            ce::SetTimer(window, kTimerIpcIdle, 5000, nullptr);
            app.Timers().OnTimer(kTimerIpcIdle);
            ce::MSG msg{};
            const bool posted = ce::PeekMessage(&msg, window, ce::WM_COMMAND, ce::WM_COMMAND, ce::PM_REMOVE);
            EXPECT_EQ(posted, inFront);
            if (posted) {
                EXPECT_EQ(msg.wParam, IDC_CMD_LEAVE_REVIEW);
            }
            EXPECT_EQ(TimerDueWithin(window, kTimerIpcIdle, 6000), !inFront) << "killed only when it acted";
            ce::DestroyWindow(other);
        });
    }
}

}  // namespace
}  // namespace camera::test
