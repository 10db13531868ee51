// The event and power threads as window creation starts them: what the named events and the
// power manager's notifications make them post, and what the window thread then does with the
// focus indicator, the timers, the driver and the capture's flags; the power thread's end on a
// broken queue, and a power thread the close gave up on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/camera_messages.h"
#include "app/camera_modes.h"
#include "app/camera_threads.h"
#include "app/command_ids.h"
#include "app/commands.h"
#include "app/main_window.h"
#include "app/setting_cyclers.h"
#include "app/settings.h"
#include "app/timer_ids.h"
#include "app/timers.h"
#include "platform/kernel.h"
#include "platform/power.h"
#include "platform/power/power_service.h"
#include "tests/app/camera_modes_fixture.h"
#include "tests/app/camera_phone.h"
#include "tests/app/recording_osd.h"

namespace camera::test {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

using Post = std::pair<ce::UINT, ce::WPARAM>;
const Post kBacklightFree{WM_KEEP_BACKLIGHT, 0};
const Post kBacklightHeld{WM_KEEP_BACKLIGHT, 1};
const Post kSuspended{WM_POWER_SUSPENDED, 0};
const Post kSuspendTimerOn{WM_SUSPEND_TIMER, 1};
const Post kResumed{WM_POWER_RESUMED, 0};
const Post kCancelSelfTimer{ce::WM_COMMAND, IDC_CMD_CANCEL_SELFTIMER};
const Post kLeaveReview{ce::WM_COMMAND, IDC_CMD_LEAVE_REVIEW};
const Post kReEnterPreview{WM_REENTER_PREVIEW, 0};
const Post kEnterKey{ce::WM_KEYDOWN, ce::VK_RETURN};
const Post kCheckDisable{WM_CHECK_DISABLE_CAMERA, 0};

class CameraThreadsTest : public CameraModesTest {
protected:
    // The body on a fresh camera in preview with both threads started as window creation starts
    // them, the recording manager as the current set; both threads are stopped after it.
    void WithThreads(const std::function<void(CZuCameraApp&, RecordingOsd&)>& body) {
        InFreshCamera([&](CZuCameraApp& app) {
            RecordingOsd osd;
            app.Painting().SetOsdMgr(&osd);
            ASSERT_EQ(app.DriverConnection().CameraInit(), 0);
            app.Modes().SetMode(CAMMODE_PREVIEW);
            ASSERT_TRUE(app.MainWindow().StartEventThread());
            ASSERT_TRUE(app.MainWindow().StartPowerThread());
            Pump(app);
            driver().calls().Clear();
            device().debug().Clear();
            body(app, osd);
            app.MainWindow().StopEventThread();
            app.MainWindow().StopPowerThread();
            app.Painting().SetOsdMgr(nullptr);
        });
    }

    // Lets the threads take what they were given, then takes the window's messages out in their
    // order. The hand-overs and the backlight and suspend-timer messages go on to the window
    // procedure, and what it posts is taken too; the rest is only noted, timers not at all.
    static std::vector<Post> Pump(CZuCameraApp& app) {
        static const std::set<ce::UINT> handedOn = {WM_POWER_SUSPENDED, WM_POWER_RESUMED, WM_FOCUS_EVENT,
                                                    WM_KEEP_BACKLIGHT, WM_SUSPEND_TIMER};
        const ce::HWND window = app.MainWindow().m_hWnd;
        ce::Sleep(10);
        std::vector<Post> posted;
        ce::MSG msg{};
        // From the keys up: a paint stays queued until the window is drawn.
        while (ce::PeekMessage(&msg, window, ce::WM_KEYDOWN, 0xFFFFFFFF, ce::PM_REMOVE)) {
            if (msg.message == ce::WM_TIMER) continue;
            posted.emplace_back(msg.message, msg.wParam);
            if (handedOn.count(msg.message)) app.MainWindow().OnWindowMessage(window, msg.message, msg.wParam, msg.lParam);
        }
        return posted;
    }

    static void SetNamedEvent(const ce::WCHAR* name) {
        const ce::HANDLE event = ce::OpenEvent(ce::EVENT_MODIFY_STATE, ce::FALSE, name);
        ASSERT_NE(event, nullptr);
        ce::SetEvent(event);
        ce::CloseHandle(event);
    }

    void Suspend() { device().power().Broadcast(ce::PBT_TRANSITION, ce::POWER_STATE_SUSPEND, u"suspend"); }
    void Unattended() { device().power().Broadcast(ce::PBT_TRANSITION, ce::POWER_STATE_UNATTENDED, u"unattended"); }
    void Resume() {
        device().power().Broadcast(ce::PBT_RESUME, 0, u"");
        device().power().Broadcast(ce::PBT_TRANSITION, ce::POWER_STATE_ON, u"on");
    }

    bool HasLineStarting(const std::string& start) const {
        for (const std::string& line : LogLines()) {
            if (line.starts_with(start)) return true;
        }
        return false;
    }
    bool HasLineEnding(const std::string& end) const {
        for (const std::string& line : LogLines()) {
            if (line.ends_with(end)) return true;
        }
        return false;
    }

    // The focus indicator's commands, as (command, value) in their order.
    static std::vector<std::pair<int, std::intptr_t>> Indicator(const RecordingOsd& osd) {
        std::vector<std::pair<int, std::intptr_t>> out;
        for (const RecordingOsd::Sent& sent : osd.sent) {
            if (sent.id == IDC_OSD_FOCUS) out.emplace_back(sent.command, sent.command == kOsdCmdShow ? sent.a : sent.b);
        }
        return out;
    }
};

// The power manager's notifications, in the order given, post what a suspend and its resume ask
// of the window thread, and the window thread then posts what the capture under way needs.
TEST_F(CameraThreadsTest, PowerNotificationsPostTheirWorkInOrder) {
    struct Case {
        const char* name;
        const char* steps;  // s suspend, u unattended, r resume, i a capture meets the power-off
        ce::DWORD mode;
        ce::DWORD kind;
        bool backlightKept;
        std::vector<Post> posted;
        ce::DWORD suspendedAfter;
        ce::DWORD stopSequenceAfter;
        ce::DWORD interruptedAfter;
    };
    const Case cases[] = {
        {"suspend and resume in preview", "sr", CAMMODE_PREVIEW, CAPTYPE_PHOTO, true,
         {kBacklightFree, kSuspended, kBacklightHeld, kSuspendTimerOn, kResumed}, 0, 0, 0},
        {"the backlight was not held", "sr", CAMMODE_PREVIEW, CAPTYPE_PHOTO, false,
         {kBacklightFree, kSuspended, kSuspendTimerOn, kResumed}, 0, 0, 0},
        {"a second suspend changes nothing", "ss", CAMMODE_PREVIEW, CAPTYPE_PHOTO, true,
         {kBacklightFree, kSuspended}, 1, 0, 0},
        {"once per suspend", "srsr", CAMMODE_PREVIEW, CAPTYPE_PHOTO, false,
         {kBacklightFree, kSuspended, kSuspendTimerOn, kResumed, kBacklightFree, kSuspended, kSuspendTimerOn, kResumed},
         0, 0, 0},
        {"a resume without a suspend does nothing", "r", CAMMODE_PREVIEW, CAPTYPE_PHOTO, true, {}, 0, 0, 0},
        {"the unattended state suspends too", "u", CAMMODE_PREVIEW, CAPTYPE_PHOTO, false, {kBacklightFree, kSuspended},
         1, 0, 0},
        {"the self-timer is cancelled", "s", CAMMODE_PREVIEW | CAMMODE_SELFTIMER, CAPTYPE_PHOTO, false,
         {kBacklightFree, kSuspended, kCancelSelfTimer}, 1, 0, 0},
        {"a burst under way is stopped", "s", CAMMODE_CAPTURING, CAPTYPE_BURST, false, {kBacklightFree, kSuspended}, 1,
         1, 0},
        {"a sport sequence under way is stopped", "s", CAMMODE_CAPTURING, CAPTYPE_SPORT, false,
         {kBacklightFree, kSuspended}, 1, 1, 0},
        {"a burst in review is left", "s", CAMMODE_CAPTURING | CAMMODE_REVIEW, CAPTYPE_BURST, false,
         {kBacklightFree, kSuspended}, 1, 0, 0},
        {"a photo under way is no sequence", "s", CAMMODE_CAPTURING, CAPTYPE_PHOTO, false,
         {kBacklightFree, kSuspended}, 1, 0, 0},
        {"an interrupted photo leaves review", "sir", CAMMODE_PREVIEW, CAPTYPE_PHOTO, false,
         {kBacklightFree, kSuspended, kSuspendTimerOn, kResumed, kLeaveReview}, 1, 0, 1},
        {"an interrupted template preview starts again", "sir", CAMMODE_PREVIEW, CAPTYPE_TEMPLATE, false,
         {kBacklightFree, kSuspended, kSuspendTimerOn, kResumed, kReEnterPreview}, 1, 0, 1},
        {"a recording is ended by the key", "sir", CAMMODE_RECORDING, CAPTYPE_VIDEO, false,
         {kBacklightFree, kSuspended, kSuspendTimerOn, kResumed, kEnterKey}, 1, 0, 1},
        {"the GPS photo's wait is interrupted", "sr", CAMMODE_PREVIEW, CAPTYPE_GPS_PHOTO, false,
         {kBacklightFree, kSuspended, kSuspendTimerOn, kResumed, kLeaveReview}, 1, 0, 1},
        {"the GPS photo outside preview", "sr", CAMMODE_IDLE, CAPTYPE_GPS_PHOTO, false,
         {kBacklightFree, kSuspended, kSuspendTimerOn, kResumed}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WithThreads([&](CZuCameraApp& app, RecordingOsd&) {
            app.Settings().m_profiles[0].dwKind = c.kind;
            app.Modes().SetStateField(STATE_CAPTURE_PATH_SHIFT, 8, c.kind);
            app.Modes().SetMode(c.mode);
            app.MainWindow().m_bBacklightKeeped = c.backlightKept ? 1 : 0;
            std::vector<Post> posted;
            for (const char* step = c.steps; *step; ++step) {
                if (*step == 's') Suspend();
                if (*step == 'u') Unattended();
                if (*step == 'r') Resume();
                if (*step == 'i') app.Modes().SetInterruptedBySuspend(1);
                for (const Post& post : Pump(app)) posted.push_back(post);
            }
            EXPECT_THAT(posted, ElementsAreArray(c.posted));
            EXPECT_EQ(app.Modes().m_bSuspendedByPower, c.suspendedAfter);
            EXPECT_EQ(app.Modes().m_bStopSequence, c.stopSequenceAfter);
            EXPECT_EQ(app.Modes().m_bInterruptedBySuspend, c.interruptedAfter);
            EXPECT_EQ(Logged("[Dir-IR] camera have suspend!!----------------"), std::string(c.steps) == "ss");
            EXPECT_EQ(Logged("[Dir-IR] : Power handling thread stop sport function"), c.stopSequenceAfter != 0);
            EXPECT_EQ(Logged("[Power Off] : Detect GPS Mode"),
                      c.kind == CAPTYPE_GPS_PHOTO && (c.mode & CAMMODE_PREVIEW));
            // Without a fix the wait for one ends with the suspend.
            EXPECT_EQ(Logged("[CZuCameraApp::CloseGPS()] : Close Message Box"),
                      c.kind == CAPTYPE_GPS_PHOTO && (c.mode & CAMMODE_PREVIEW));
        });
    }
}

// Each notification is framed by its lines, the message and flags in hex; a suspend also
// resets the focus at the driver, a resume does not.
TEST_F(CameraThreadsTest, ANotificationIsLoggedAndASuspendResetsTheFocus) {
    WithThreads([&](CZuCameraApp& app, RecordingOsd&) {
        const ce::DWORD start = ce::GetTickCount();
        Suspend();
        Pump(app);
        EXPECT_THAT(Calls("Camera_SetProperty"), ElementsAre("Camera_SetProperty(15, 2) = 1"));
        driver().calls().Clear();
        Resume();
        Pump(app);
        EXPECT_TRUE(Calls("Camera_SetProperty").empty());
        const auto at = [&](const char16_t* format, ce::DWORD message, ce::DWORD flags) {
            return ce::WideToUtf8(ce::Format(format, start, message, flags));
        };
        std::vector<std::string> lines;
        for (const std::string& line : LogLines()) {
            if (line.find("ProcWaitPowerEvent") != std::string::npos) lines.push_back(line);
        }
        EXPECT_THAT(lines, ElementsAre(at(u"[Dir-IR](%lu)ProcWaitPowerEvent = %x, %x +++++", 1, 0x200000),
                                       at(u"[Dir-IR](%lu)ProcWaitPowerEvent = %x, %x ----", 1, 0x200000),
                                       testing::EndsWith("ProcWaitPowerEvent = 2, 0 +++++"),
                                       testing::EndsWith("ProcWaitPowerEvent = 2, 0 ----"),
                                       testing::EndsWith("ProcWaitPowerEvent = 1, 10000 +++++"),
                                       testing::EndsWith("ProcWaitPowerEvent = 1, 10000 ----")));
        EXPECT_TRUE(HasLineStarting(ce::WideToUtf8(ce::Format(u"[Dir-IR](%lu) ReleaseBackLight()", start))));
        EXPECT_TRUE(HasLineEnding("Power ON Notification"));
    });
}

// The suspend timer stops at a suspend in preview and runs again after the resume; the review's
// timer stops at a suspend in review. The backlight is let go and held again.
TEST_F(CameraThreadsTest, ASuspendStopsTheTimersAndTheResumeArmsTheSuspendTimer) {
    struct Case {
        const char* name;
        ce::DWORD mode;
        ce::UINT timer;
        bool stopped;
    };
    const Case cases[] = {
        {"preview, suspend timer", CAMMODE_PREVIEW, kTimerSuspend, true},
        {"review, review timer", CAMMODE_REVIEW, kTimerReviewDuration, true},
        {"idle, suspend timer", CAMMODE_IDLE, kTimerSuspend, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WithThreads([&](CZuCameraApp& app, RecordingOsd&) {
            const ce::HWND window = app.MainWindow().m_hWnd;
            app.Settings().m_dwSuspendTime = 3000;
            app.Settings().m_prefs.dwKeepBacklight = 1;
            app.MainWindow().KeepBackLight();
            ASSERT_EQ(device().power().RequiredState(u"BKL1:"), ce::D0);
            app.Modes().SetMode(c.mode);
            ce::SetTimer(window, c.timer, 1000, nullptr);
            Suspend();
            Pump(app);
            EXPECT_EQ(TimerDueWithin(window, c.timer, 1500), !c.stopped);
            EXPECT_FALSE(device().power().RequiredState(u"BKL1:").has_value());
            ce::KillTimer(window, c.timer);
            Resume();
            Pump(app);
            EXPECT_EQ(TimerDueWithin(window, kTimerSuspend, 3500), (c.mode & CAMMODE_PREVIEW) != 0);
            EXPECT_EQ(device().power().RequiredState(u"BKL1:"), ce::D0);
            ce::KillTimer(window, kTimerSuspend);
        });
    }
}

// The named events reach the focus logic on the window thread in their order: the half press
// focuses, the lock shows its frame without a capture, the release hides it; the camera-disable
// event ends the thread, and a later half press reaches nobody.
TEST_F(CameraThreadsTest, NamedEventsDriveTheFocusIndicatorInOrder) {
    WithThreads([&](CZuCameraApp& app, RecordingOsd& osd) {
        const ce::HWND window = app.MainWindow().m_hWnd;
        app.MainWindow().SetFocusState(AF_USABLE);
        app.Commands().SetOsdShowState(1);
        app.Settings().m_prefs.dwShootOption = 0;
        std::vector<Post> posted;
        for (const ce::WCHAR* name : {u"EVT_AF_PRESSED", u"EVT_AF_LOCK", u"EVT_AF_RELEASE"}) {
            SetNamedEvent(name);
            for (const Post& post : Pump(app)) posted.push_back(post);
        }
        EXPECT_THAT(posted, ElementsAre(Post{WM_FOCUS_EVENT, kFocusEventPressed}, Post{WM_FOCUS_EVENT, kFocusEventLock},
                                        Post{WM_FOCUS_EVENT, kFocusEventRelease}));
        EXPECT_THAT(Indicator(osd), ElementsAre(std::pair<int, std::intptr_t>{kOsdCmdSetFrame, kFocusFrameNone},
                                                std::pair<int, std::intptr_t>{kOsdCmdShow, 1},
                                                std::pair<int, std::intptr_t>{kOsdCmdSetFrame, kFocusFrameLocked},
                                                std::pair<int, std::intptr_t>{kOsdCmdShow, 1},
                                                std::pair<int, std::intptr_t>{kOsdCmdSetFrame, kFocusFrameNone},
                                                std::pair<int, std::intptr_t>{kOsdCmdShow, 0}));
        EXPECT_EQ(app.MainWindow().AutoFocusState(), AF_USABLE);
        EXPECT_FALSE(HasLineStarting("[Dir-IR] : Has Focused and capture"));
        EXPECT_FALSE(TimerDueWithin(window, kTimerFocusTimeout, 11000));

        SetNamedEvent(u"VPDDisableCameraEvent");
        EXPECT_THAT(Pump(app), ElementsAre(kCheckDisable));
        EXPECT_TRUE(Logged("    Receive low battery event"));
        SetNamedEvent(u"EVT_AF_PRESSED");
        EXPECT_TRUE(Pump(app).empty());
        EXPECT_EQ(ce::WaitForSingleObject(app.MainWindow().m_htEventThread, 0), ce::WAIT_OBJECT_0);
    });
}

// What a half press and its release post, by the shoot option and what the camera is doing; a
// half press is ignored while focusing, during a call and under the Start menu.
TEST_F(CameraThreadsTest, TheHalfPressPostsByShootOptionAndState) {
    struct Case {
        const char* name;
        const ce::WCHAR* event;
        ce::DWORD shootOption;
        ce::DWORD mode;
        ce::DWORD focusState;
        ce::DWORD kind;
        bool inCall;
        bool underStartMenu;
        std::vector<Post> posted;  // after the hand-over
        bool focuses;
    };
    const Post capture{ce::WM_COMMAND, IDC_CMD_CAPTURE};
    const Post keyUp{ce::WM_KEYUP, ce::VK_RETURN};
    const Case cases[] = {
        {"option 0 focuses", u"EVT_AF_PRESSED", 0, CAMMODE_PREVIEW, AF_USABLE, CAPTYPE_PHOTO, false, false, {}, true},
        {"option 1 captures at once", u"EVT_AF_PRESSED", 1, CAMMODE_PREVIEW, AF_USABLE, CAPTYPE_PHOTO, false, false,
         {capture}, false},
        {"option 1 while recording presses the key", u"EVT_AF_PRESSED", 1, CAMMODE_RECORDING, 0, CAPTYPE_VIDEO, false,
         false, {kEnterKey}, false},
        {"another option does nothing", u"EVT_AF_PRESSED", 2, CAMMODE_PREVIEW, AF_USABLE, CAPTYPE_PHOTO, false, false,
         {}, false},
        {"ignored while focusing", u"EVT_AF_PRESSED", 1, CAMMODE_PREVIEW, AF_USABLE | AF_FOCUSING, CAPTYPE_PHOTO,
         false, false, {}, false},
        {"ignored during a call", u"EVT_AF_PRESSED", 1, CAMMODE_PREVIEW, AF_USABLE, CAPTYPE_PHOTO, true, false, {},
         false},
        {"ignored under the Start menu", u"EVT_AF_PRESSED", 1, CAMMODE_PREVIEW, AF_USABLE, CAPTYPE_PHOTO, false, true,
         {}, false},
        {"option 1's release in sport lets the key go", u"EVT_AF_RELEASE", 1, CAMMODE_PREVIEW, AF_USABLE,
         CAPTYPE_SPORT, false, false, {keyUp}, false},
        {"option 0's release in sport", u"EVT_AF_RELEASE", 0, CAMMODE_PREVIEW, AF_USABLE, CAPTYPE_SPORT, false, false,
         {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WithThreads([&](CZuCameraApp& app, RecordingOsd&) {
            const ce::HWND window = app.MainWindow().m_hWnd;
            app.Settings().m_profiles[0].dwKind = c.kind;
            app.Settings().m_prefs.dwShootOption = c.shootOption;
            app.Settings().m_dwSuspendTime = 3000;
            app.Commands().SetOsdShowState(1);
            app.Modes().SetMode(c.mode);
            app.MainWindow().SetFocusState(c.focusState);
            if (c.inCall) Registry("[HKEY_LOCAL_MACHINE\\System\\State\\Phone]\n\"Active Call Count\"=dword:1\n");
            if (c.underStartMenu) app.Timers().SetStartMenuWnd(window);
            SetNamedEvent(c.event);
            std::vector<Post> posted = Pump(app);
            ASSERT_FALSE(posted.empty());
            EXPECT_EQ(posted.front().first, WM_FOCUS_EVENT);
            posted.erase(posted.begin());
            EXPECT_THAT(posted, ElementsAreArray(c.posted));
            EXPECT_EQ(!Calls("Camera_SetProperty").empty(), c.focuses);
            // A half press taken in preview restarts the suspend timer.
            const bool taken = std::u16string(c.event) == u"EVT_AF_PRESSED" && !c.inCall && !c.underStartMenu &&
                               !(c.focusState & AF_FOCUSING) && (c.mode & CAMMODE_PREVIEW);
            EXPECT_EQ(TimerDueWithin(window, kTimerSuspend, 3500), taken);
            app.Timers().SetStartMenuWnd(nullptr);
            app.SettingCyclers().CancelAutoFocus();
        });
    }
}

// A half press during the suspend still focuses; the suspend resets the focus at the driver
// after it, on the window thread.
TEST_F(CameraThreadsTest, BothThreadsHandOverInTheirOrder) {
    WithThreads([&](CZuCameraApp& app, RecordingOsd& osd) {
        app.MainWindow().SetFocusState(AF_USABLE);
        app.Commands().SetOsdShowState(1);
        SetNamedEvent(u"EVT_AF_PRESSED");
        Pump(app);
        Suspend();
        EXPECT_THAT(Pump(app), ElementsAre(kBacklightFree, kSuspended));
        EXPECT_THAT(Calls("Camera_SetProperty"), ElementsAre("Camera_SetProperty(15, 1) = 1", "Camera_SetProperty(15, 2) = 1"));
        EXPECT_EQ(osd.frames[IDC_OSD_FOCUS], kFocusFrameNone);
    });
}

// A queue that breaks (the power manager stopped writing to it) fails its read: the thread
// stops the notifications, closes the queue and ends at its next wait.
TEST_F(CameraThreadsTest, ABrokenQueueEndsThePowerThread) {
    WithThreads([&](CZuCameraApp& app, RecordingOsd&) {
        CamMainWindow& window = app.MainWindow();
        const ce::HANDLE queue = window.m_hPowerMsgQueue;
        ASSERT_EQ(ce::StopPowerNotifications(window.m_hPowerNotify), ce::ERROR_SUCCESS);
        EXPECT_EQ(ce::WaitForSingleObject(window.m_htPowerHandling, 1000), ce::WAIT_OBJECT_0);
        EXPECT_EQ(window.m_hPowerMsgQueue, nullptr);
        EXPECT_EQ(window.m_hPowerNotify, nullptr);
        EXPECT_FALSE(ce::CloseMsgQueue(queue));
        EXPECT_EQ(device().power().NotificationRequests(), 0u);
        EXPECT_TRUE(HasLineEnding("ReadMsgQueue() fail 233 : Message Queue Handle : " +
                                  ce::WideToUtf8(ce::Format(u"%d", queue))));
        EXPECT_TRUE(HasLineEnding("ProcWaitPowerEvent  Wait fail"));
        EXPECT_TRUE(HasLineEnding("Proc4Powerhandling Thread ---n"));
    });
}

// The link lets its worker reach the object until it is let go.
TEST_F(CameraThreadsTest, ALinkReachesNothingOnceLetGo) {
    InFreshCamera([&](CZuCameraApp& app) {
        CamThreadLink link(app);
        int reached = 0;
        EXPECT_TRUE(link.With([&](CZuCameraApp& linked) { reached += &linked == &app; }));
        link.Release();
        EXPECT_FALSE(link.With([&](CZuCameraApp&) { reached += 10; }));
        EXPECT_EQ(reached, 1);
    });
}

std::atomic<bool> g_letLinkedThreadGo{false};
std::atomic<int> g_linkedThreadReached{-1};

// A power thread that does not end in the close's bound and reaches for the object afterwards.
ce::DWORD LateLinkedPowerThread(void* app) {
    const std::shared_ptr<CamThreadLink> link = static_cast<CZuCameraApp*>(app)->MainWindow().m_pPowerLink;
    while (!g_letLinkedThreadGo) ce::Sleep(1000);
    g_linkedThreadReached = link && link->With([](CZuCameraApp&) {}) ? 1 : 0;
    return 1;
}

class PowerThreadCloseTest : public CameraPhoneTest {};

// The close gives up on the power thread after its bound: from then on the thread reaches
// nothing of the object, which goes with the program.
TEST_F(PowerThreadCloseTest, AThreadThatOutlivesTheCloseTouchesNothing) {
    Boot();
    g_letLinkedThreadGo = false;
    g_linkedThreadReached = -1;
    RegisterCameraVariant([](CZuCameraApp& app) { app.MainWindow().m_pfnPowerThread = &LateLinkedPowerThread; });
    const Started camera = Start();
    const ce::HWND window = WaitWindow();
    ASSERT_NE(window, nullptr);
    ce::PostMessage(window, ce::WM_CLOSE, 0, 0);
    for (int i = 0; i < 100 && camera.process->threadCount() > 1; ++i) ce::Sleep(1000);
    EXPECT_TRUE(Logged("[Dir-IR] : the power thread did not end, its queue and events are kept"));
    g_letLinkedThreadGo = true;
    EXPECT_EQ(WaitExit(camera.handle), 0);
    for (int i = 0; i < 100 && g_linkedThreadReached < 0; ++i) ce::Sleep(100);
    EXPECT_EQ(g_linkedThreadReached, 0);
}

}  // namespace
}  // namespace camera::test
