// The command dispatcher in a camera process with the device's driver: the mode gates by mode
// word and id, the commands that guard a profile index, the review and sequence cycles, the
// hold buttons, the recorder's messages, and the window procedure handing its commands over.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/camera_messages.h"
#include "app/camera_modes.h"
#include "app/capture_request.h"
#include "app/command_ids.h"
#include "app/commands.h"
#include "app/driver_connection.h"
#include "app/estimates.h"
#include "app/keys.h"
#include "app/main_window.h"
#include "app/recording.h"
#include "app/settings.h"
#include "app/storage.h"
#include "app/timers.h"
#include "device/note_prj.h"
#include "foundation/cam_registry.h"
#include "platform/clock.h"
#include "platform/files/files_service.h"
#include "platform/process/processes.h"
#include "recording/av_recorder.h"
#include "tests/app/camera_modes_fixture.h"

namespace camera::test {
namespace {

using testing::Contains;
using testing::IsEmpty;

std::string ToHex(ce::DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

class CommandsTest : public CameraModesTest {
protected:
    void SetUp() override {
        CameraModesTest::SetUp();
        device().modules().Register(phone::FlashCardLibraryImage(phone::kFlashCardLibraryName));
    }

    // The posted WM_KEYDOWN keys, taken out of the queue.
    static std::vector<ce::WPARAM> PostedKeys(ce::HWND window) {
        std::vector<ce::WPARAM> keys;
        ce::MSG msg{};
        while (ce::PeekMessage(&msg, window, ce::WM_KEYDOWN, ce::WM_KEYDOWN, ce::PM_REMOVE)) keys.push_back(msg.wParam);
        return keys;
    }
    // The posted WM_COMMAND ids, taken out of the queue.
    static std::vector<ce::WPARAM> PostedCommands(ce::HWND window) {
        std::vector<ce::WPARAM> ids;
        ce::MSG msg{};
        while (ce::PeekMessage(&msg, window, ce::WM_COMMAND, ce::WM_COMMAND, ce::PM_REMOVE)) ids.push_back(msg.wParam);
        return ids;
    }
    // Whether the timer came due, its WM_TIMERs taken out of the queue.
    static bool TimerDue(ce::HWND window, ce::UINT_PTR timer) {
        bool due = false;
        ce::MSG msg{};
        while (ce::PeekMessage(&msg, window, ce::WM_TIMER, ce::WM_TIMER, ce::PM_REMOVE)) due |= msg.wParam == timer;
        return due;
    }
    static void SetAllowChangeParams(CZuCameraApp& app, ce::DWORD value) {
        app.CaptureRequest().m_ipcRequest.dwAllowChangeParams = value;
    }
    int Count(const std::string& exportName) { return static_cast<int>(Calls(exportName).size()); }
};

// Every gate, with one probe id each: 4040 (review off) acts on the settings only, 7000 closes,
// 4018 is no command at all (1 when it gets past the gates).
TEST_F(CommandsTest, GateMatrix) {
    enum Probe { kReviewOff, kExit, kUnhandled };
    struct Case {
        const char* name;
        ce::DWORD mode;
        int profile;  // 0 photo, 1 burst
        bool startMenu;
        Probe probe;
        int result;
        bool acts;
    };
    constexpr ce::DWORD P = CAMMODE_PREVIEW, I = CAMMODE_IDLE;
    const Case cases[] = {
        {"plain preview", P, 0, false, kReviewOff, 0, true},
        {"idle", I, 0, false, kReviewOff, 0, true},
        {"no command in preview", P, 0, false, kUnhandled, 1, true},
        {"Start menu up", P, 0, true, kReviewOff, 0, false},
        {"Start menu up, exit", P, 0, true, kExit, 0, false},
        {"suspended", I | CAMMODE_SUSPENDED, 0, false, kReviewOff, 0, false},
        {"suspended, exit", I | CAMMODE_SUSPENDED, 0, false, kExit, 0, true},
        {"message box", I | CAMMODE_MSGBOX, 0, false, kReviewOff, 1, false},
        {"message box, exit", P | CAMMODE_MSGBOX, 0, false, kExit, 1, false},
        {"self-timer", P | CAMMODE_SELFTIMER, 0, false, kReviewOff, 0, false},
        {"self-timer, exit", P | CAMMODE_SELFTIMER, 0, false, kExit, 0, false},
        {"preview with menu", P | CAMMODE_MENU, 0, false, kReviewOff, 0, true},
        {"recording", CAMMODE_RECORDING, 0, false, kReviewOff, 0, false},
        {"recording, no command", CAMMODE_RECORDING, 0, false, kUnhandled, 0, false},
        {"recording, exit", CAMMODE_RECORDING, 0, false, kExit, 0, true},
        {"burst capturing", CAMMODE_CAPTURING, 1, false, kReviewOff, 0, false},
        {"burst capturing, exit", CAMMODE_CAPTURING, 1, false, kExit, 0, false},
        {"burst in review", CAMMODE_CAPTURING | CAMMODE_REVIEW, 1, false, kReviewOff, 0, true},
        {"photo capturing", CAMMODE_CAPTURING, 0, false, kReviewOff, 0, true},
    };
    InCamera([&](CZuCameraApp& app) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            app.Modes().m_dwCurrentMode = c.mode;
            app.Settings().SetProfile(c.profile);
            app.Timers().m_hStartMenuWnd = c.startMenu ? app.MainWindow().m_hWnd : nullptr;
            app.Settings().m_prefs.dwWordA |= PREFA_REVIEW;
            const ce::UINT id = c.probe == kReviewOff ? 4040u : c.probe == kExit ? IDC_CMD_EXIT : 4018u;
            EXPECT_EQ(app.Commands().OnCommand(id, 0), c.result);
            if (c.probe == kReviewOff) {
                EXPECT_EQ((app.Settings().m_prefs.dwWordA & PREFA_REVIEW) == 0, c.acts);
            }
            if (c.probe == kExit) {
                EXPECT_EQ(Posted(app.MainWindow().m_hWnd, ce::WM_CLOSE), c.acts);
            }
            EXPECT_EQ(app.Modes().CurrentMode(), c.mode);
            EXPECT_TRUE(Logged("OnCommand: CurrentMode()=0x" + ToHex(c.mode) + ", nID=" + std::to_string(id)));
        }
        app.Timers().m_hStartMenuWnd = nullptr;
        EXPECT_THAT(Beeps(), IsEmpty());
    });
}

// What passes a gate that lets only some ids through: the countdown's cancel, the shutter that
// turns into Enter, and the message box's own ids.
TEST_F(CommandsTest, GatesLetTheirIdsThrough) {
    InCamera([&](CZuCameraApp& app) {
        app.Modes().m_dwCurrentMode = CAMMODE_PREVIEW | CAMMODE_SELFTIMER;
        EXPECT_EQ(app.Commands().OnCommand(IDC_CMD_SHUTTER, kHoldPressed), 0);
        EXPECT_THAT(PostedKeys(app.MainWindow().m_hWnd), testing::ElementsAre(ce::VK_RETURN));
        EXPECT_EQ(app.Commands().OnCommand(IDC_CMD_CANCEL_SELFTIMER, 0), 0);
        EXPECT_EQ(app.Modes().CurrentMode(), CAMMODE_PREVIEW);

        app.Modes().m_dwCurrentMode = CAMMODE_RECORDING;
        EXPECT_EQ(app.Commands().OnCommand(IDC_CMD_SHUTTER, kHoldPressed), 0);
        EXPECT_EQ(app.Commands().OnCommand(IDC_CMD_SHUTTER, kHoldReleased), 0);
        EXPECT_THAT(PostedKeys(app.MainWindow().m_hWnd), testing::ElementsAre(ce::VK_RETURN)) << "a release posts nothing";

        // A box lets its ids through; those it does not know are still not handled.
        app.Modes().m_dwCurrentMode = CAMMODE_IDLE | CAMMODE_MSGBOX;
        for (ce::UINT id : {19004u, 20005u, 20012u}) EXPECT_EQ(app.Commands().OnCommand(id, 0), 1) << id;
        for (ce::UINT id : {20036u, 20040u}) EXPECT_EQ(app.Commands().OnCommand(id, 0), 1) << id;
        app.Modes().m_dwCurrentMode = CAMMODE_IDLE;
        for (ce::UINT id : {19005u, 19016u, 20031u}) EXPECT_EQ(app.Commands().OnCommand(id, 0), 0) << "no box: ignored";
    });
}

// Under a box only the box's ranges get past the gate: in review with a review time, an id
// that passes stops the review timer, one the box refuses (1) does not.
TEST_F(CommandsTest, BoxGateRangesAtTheirBounds) {
    const struct {
        ce::UINT id;
        bool passes;
    } cases[] = {
        {19003, false}, {19004, true}, {19009, false}, {19017, false}, {19023, false}, {19999, false},
        {20005, true},  {20009, true}, {20012, true},  {20013, false}, {20029, false}, {20033, false},
    };
    InCamera([&](CZuCameraApp& app) {
        const ce::HWND window = app.MainWindow().m_hWnd;
        app.Settings().m_prefs.dwWordC = CamSetBits(0, PREFC_REVIEW_TIME_SHIFT, 2, 1);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.id);
            app.Modes().m_dwCurrentMode = CAMMODE_IDLE | CAMMODE_MSGBOX | CAMMODE_REVIEW;
            ce::SetTimer(window, 134, 1000, nullptr);
            EXPECT_EQ(app.Commands().OnCommand(c.id, 0), 1);
            ce::Sleep(1000);
            EXPECT_EQ(TimerDue(window, 134), !c.passes);
            ce::KillTimer(window, 134);
        }
    });
}

// The confirm action is six signed bits: -32..31 come back as set.
TEST_F(CommandsTest, ConfirmActionKeepsItsSign) {
    InCamera([&](CZuCameraApp& app) {
        for (int action : {-32, -17, -16, -1, 0, 6, 15, 16, 31}) {
            app.Commands().SetConfirmAction(action);
            EXPECT_EQ(app.Commands().ConfirmAction(), action);
            EXPECT_EQ(CamBits(app.Modes().m_dwOptions, OPT_REVIEW_CONFIRM_SHIFT, 6), static_cast<ce::DWORD>(action) & 0x3F);
        }
    });
}

// A command in preview is activity: the suspend timer starts again. In review with a review
// time, a command stops the automatic leave.
TEST_F(CommandsTest, CommandsRestartTheSuspendTimerAndStopTheReviewTimer) {
    InCamera([&](CZuCameraApp& app) {
        app.Modes().m_dwCurrentMode = CAMMODE_PREVIEW;
        app.Settings().m_dwSuspendTime = 1000;
        ce::SetTimer(app.MainWindow().m_hWnd, 137, 1000, nullptr);
        ce::Sleep(600);
        app.Commands().OnCommand(4041, 0);
        ce::Sleep(600);
        EXPECT_FALSE(TimerDue(app.MainWindow().m_hWnd, 137));
        ce::Sleep(500);
        EXPECT_TRUE(TimerDue(app.MainWindow().m_hWnd, 137));
        ce::KillTimer(app.MainWindow().m_hWnd, 137);

        // On external power the suspend timer stays off.
        app.Timers().m_bOnExternalPower = 1;
        app.Commands().OnCommand(4041, 0);
        ce::Sleep(1100);
        EXPECT_FALSE(TimerDue(app.MainWindow().m_hWnd, 137));

        struct Case {
            ce::DWORD reviewTime;
            bool stopped;
        };
        for (const Case& c : {Case{0, false}, Case{1, true}, Case{3, true}}) {
            SCOPED_TRACE(c.reviewTime);
            app.Modes().m_dwCurrentMode = CAMMODE_IDLE | CAMMODE_REVIEW;
            app.Settings().m_prefs.dwWordC = CamSetBits(app.Settings().m_prefs.dwWordC, PREFC_REVIEW_TIME_SHIFT, 2, c.reviewTime);
            ce::SetTimer(app.MainWindow().m_hWnd, 134, 100, nullptr);
            app.Commands().OnCommand(4018, 0);
            ce::Sleep(150);
            EXPECT_EQ(TimerDue(app.MainWindow().m_hWnd, 134), !c.stopped);
            ce::KillTimer(app.MainWindow().m_hWnd, 134);
        }
    });
}

// A profile index from a command is checked against the loaded table; a kind with no loaded
// profile keeps the current one and beeps.
TEST_F(CommandsTest, ProfileCommandsGuardTheirIndex) {
    struct Case {
        const char* name;
        ce::UINT id;
        bool switches;
        bool beeps;
        int profileAfter;
    };
    const Case cases[] = {
        {"profile 0", IDC_CMD_SELECT_PROFILE, true, false, 0},
        {"profile 1", IDC_CMD_SELECT_PROFILE + 1, true, false, 1},
        {"profile 2 of 2", IDC_CMD_SELECT_PROFILE + 2, false, false, 0},
        {"profile 9 of 2", IDC_CMD_LAST_PROFILE, false, false, 0},
        {"no kind", IDC_CMD_NO_KIND, false, true, 0},
        {"photo kind", IDC_CMD_SELECT_KIND + CAPTYPE_PHOTO, true, false, 0},
        {"burst kind", IDC_CMD_SELECT_KIND + CAPTYPE_BURST, true, false, 1},
        {"video kind, none loaded", IDC_CMD_SELECT_KIND + CAPTYPE_VIDEO, false, true, 0},
        {"kind 9, none loaded", IDC_CMD_LAST_KIND, false, true, 0},
    };
    InCamera([&](CZuCameraApp& app) {
        ASSERT_EQ(app.Modes().ToCameraView(), 0);
        ASSERT_EQ(app.Modes().CurrentMode(), CAMMODE_PREVIEW);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            device().windows().ClearBeeps();
            app.Settings().SetProfile(0);
            app.Settings().m_prefs.byZoomStep = 7;
            const int begins = Count("Camera_Begin");
            const int ends = Count("Camera_End");
            EXPECT_EQ(app.Commands().OnCommand(c.id, 0), 0);
            // A switch ends on its target; the others keep 0.
            EXPECT_EQ(app.Settings().Profile(), c.profileAfter);
            EXPECT_EQ(app.Modes().CurrentMode(), CAMMODE_PREVIEW);
            // A switch leaves the preview, resets the zoom and enters the preview again.
            EXPECT_EQ(app.Settings().m_prefs.byZoomStep, c.switches ? 0 : 7);
            EXPECT_EQ(Count("Camera_End") - ends, c.switches ? 1 : 0);
            EXPECT_EQ(Count("Camera_Begin") - begins, c.switches ? 1 : 0);
            EXPECT_EQ(Beeps(), c.beeps ? std::vector<ce::UINT>{1} : std::vector<ce::UINT>{});
        }
    });
}

// Record limits and video formats name their profile in the code; a code past the table
// changes nothing.
TEST_F(CommandsTest, RecordLimitAndVideoFormatOfTheProfileInTheCode) {
    InCamera([&](CZuCameraApp& app) {
        // Two sizes in KB, then two times in seconds.
        app.Estimates().ParseRecordLimitList(u"300|600|-1|15|60", 0, 0);
        ASSERT_EQ(app.Estimates().m_arrRecLimits.Count(), 4);
        struct Case {
            const char* name;
            ce::UINT id;
            ce::UINT code;
            ce::DWORD flags;  // of profile 1, which starts with 0x3 and limit 5
            ce::DWORD limit;
            ce::LONG index;
            int result;
        };
        const Case cases[] = {
            {"off", IDC_CMD_REC_LIMIT_OFF, 1, 0x2, 5, 9, 0},
            {"first size", IDC_CMD_REC_LIMIT_OFF + 1, 1, 0x1, 300, 0, 0},
            {"second size", IDC_CMD_REC_LIMIT_OFF + 2, 1, 0x1, 600, 1, 0},
            {"first time", IDC_CMD_REC_LIMIT_OFF + 3, 1, 0x3, 15, 2, 0},
            {"last time", IDC_CMD_REC_LIMIT_OFF + 4, 1, 0x3, 60, 3, 0},
            {"past the list", IDC_CMD_REC_LIMIT_OFF + 5, 1, 0x3, 5, 9, 1},
            {"profile past the table", IDC_CMD_REC_LIMIT_OFF + 1, 2, 0x3, 5, 9, 0},
            {"profile far past the table", IDC_CMD_REC_LIMIT_OFF, 4000, 0x3, 5, 9, 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            app.Settings().m_profiles[1].dwLimitFlags = 0x3;
            app.Settings().m_profiles[1].dwRecLimitSize = 5;
            app.Estimates().m_nRecLimitIndex = 9;
            EXPECT_EQ(app.Commands().OnCommand(c.id, c.code), c.result);
            EXPECT_EQ(app.Settings().m_profiles[1].dwLimitFlags, c.flags);
            EXPECT_EQ(app.Settings().m_profiles[1].dwRecLimitSize, c.limit);
            EXPECT_EQ(app.Estimates().m_nRecLimitIndex, c.index);
            EXPECT_EQ(app.Settings().m_profiles[0].dwLimitFlags, 0u);
        }

        const ce::DWORD formats[] = {0x8, 0x10, 0x20, 0x1000};
        for (ce::UINT i = 0; i < 4; ++i) {
            EXPECT_EQ(app.Commands().OnCommand(IDC_CMD_VIDEO_FORMAT + i, 1), 0);
            EXPECT_EQ(app.Settings().m_prefs.byRecordFormat, i);
            EXPECT_EQ(app.Settings().m_profiles[1].dwCaptureFormat, formats[i]);
        }
        EXPECT_EQ(app.Settings().m_dwMaxVideoSize, 32u);
        EXPECT_EQ(app.Commands().OnCommand(IDC_CMD_VIDEO_FORMAT, 2), 0);
        EXPECT_EQ(app.Settings().m_prefs.byRecordFormat, 3);
        EXPECT_EQ(app.Settings().m_profiles[0].dwCaptureFormat, 2u);
    });
}

// The review settings, the self-timer setting and the zoom presets.
TEST_F(CommandsTest, SettingCommands) {
    struct Review {
        ce::UINT id;
        bool on;
        ce::DWORD timeBits;
        ce::DWORD reviewTime;  // 77: unchanged
    };
    const Review reviews[] = {{4040, false, 0, 0}, {4041, true, 1, 3000}, {4042, true, 2, 10000}, {4060, true, 3, 77}};
    InCamera([&](CZuCameraApp& app) {
        for (const Review& r : reviews) {
            SCOPED_TRACE(r.id);
            app.Settings().m_prefs.dwWordA ^= PREFA_REVIEW;
            app.Settings().m_dwReviewTime = 77;
            EXPECT_EQ(app.Commands().OnCommand(r.id, 0), 0);
            EXPECT_EQ((app.Settings().m_prefs.dwWordA & PREFA_REVIEW) != 0, r.on);
            EXPECT_EQ(CamBits(app.Settings().m_prefs.dwWordC, PREFC_REVIEW_TIME_SHIFT, 2), r.timeBits);
            EXPECT_EQ(app.Settings().m_dwReviewTime, r.reviewTime);
        }
        for (ce::UINT id : {4026u, 4027u, 4025u}) {
            app.Modes().m_dwSelfTimer = 0x3;
            app.Commands().OnCommand(id, 0);
            EXPECT_EQ(app.Modes().m_dwSelfTimer, ((id - 4025) << 2) | 0x3);
        }

        // Outside the preview a preset does nothing.
        app.Settings().m_prefs.byZoomStep = 3;
        app.Commands().OnCommand(4031, 0);
        EXPECT_EQ(app.Settings().m_prefs.byZoomStep, 3);
        ASSERT_EQ(app.Modes().ToCameraView(), 0);
        struct Zoom {
            ce::UINT id;
            ce::BYTE step;
            bool again;  // the preview entered again
        };
        for (const Zoom& z : {Zoom{4031, 10, true}, Zoom{4031, 10, false}, Zoom{4032, 15, true}, Zoom{4030, 5, true},
                              Zoom{4028, 0, true}}) {
            SCOPED_TRACE(z.id);
            const int begins = Count("Camera_Begin");
            EXPECT_EQ(app.Commands().OnCommand(z.id, 0), 0);
            EXPECT_EQ(app.Settings().m_prefs.byZoomStep, z.step);
            EXPECT_EQ(Count("Camera_Begin") - begins, z.again ? 1 : 0);
        }
        // Unused ids in the ranges are no commands.
        for (ce::UINT id : {4018u, 4020u, 4029u, 4033u, 4039u, 4053u, 4059u, 4069u, 4070u, 14000u, 15549u}) {
            EXPECT_EQ(app.Commands().OnCommand(id, 0), 1) << id;
        }
    });
}

// The confirm action and the burst picture on the review screen wrap.
TEST_F(CommandsTest, ReviewCycles) {
    struct Confirm {
        bool ipc;
        ce::UINT id;
        int from;
        int to;
    };
    const Confirm confirms[] = {
        {false, 7027, 0, 3}, {false, 7028, 3, 0}, {false, 7028, 1, 2}, {false, 7027, 2, 1},
        {true, 7027, 4, 6},  {true, 7028, 6, 4},  {true, 7028, 4, 5},
    };
    InCamera([&](CZuCameraApp& app) {
        for (const Confirm& c : confirms) {
            SCOPED_TRACE(testing::Message() << c.id << " from " << c.from);
            app.Modes().m_dwCurrentMode = CAMMODE_IDLE | CAMMODE_REVIEW | (c.ipc ? CAMMODE_IPC : 0);
            app.Commands().SetConfirmAction(c.from);
            EXPECT_EQ(app.Commands().OnCommand(c.id, 0), 0);
            EXPECT_EQ(app.Commands().ConfirmAction(), c.to);
            EXPECT_TRUE(Logged(std::string(c.ipc ? "VK_TLEFT ConfirmAction() for IPC = " : "VK_TLEFT ConfirmAction() = ") +
                               std::to_string(c.to)));
        }
        // The review buttons set their action; the sign of the six bits holds.
        app.Modes().m_dwCurrentMode = CAMMODE_IDLE | CAMMODE_REVIEW;
        const std::pair<ce::UINT, int> buttons[] = {{7003, 0}, {7004, 1}, {7005, 2}, {7006, 3},
                                                    {7031, 4}, {7032, 5}, {7033, 6}, {7148, 3}};
        for (const auto& [id, action] : buttons) {
            // Delete asks first in the camera's box; each button starts from the bare review.
            app.Modes().m_dwCurrentMode = CAMMODE_IDLE | CAMMODE_REVIEW;
            app.Commands().OnCommand(id, 0);
            EXPECT_EQ(app.Commands().ConfirmAction(), action) << id;
        }
        app.Commands().SetConfirmAction(-1);
        EXPECT_EQ(app.Commands().ConfirmAction(), -1);

        struct Burst {
            ce::UINT id;
            ce::LONG count;
            ce::LONG from;
            ce::LONG to;
        };
        for (const Burst& b : {Burst{7029, 5, 0, 4}, Burst{7030, 5, 4, 0}, Burst{7030, 5, 1, 2}, Burst{7029, 1, 0, 0},
                               Burst{7029, 0, 0, 0}}) {
            SCOPED_TRACE(testing::Message() << b.id << " of " << b.count << " from " << b.from);
            app.Modes().m_dwCurrentMode = CAMMODE_IDLE | CAMMODE_REVIEW;
            app.Modes().m_nFrameCount = b.count;
            app.Modes().m_nReviewIndex = b.from;
            app.Commands().OnCommand(b.id, 0);
            EXPECT_EQ(app.Modes().m_nReviewIndex, b.to);
        }
    });
}

// Leaving review enters the camera view when it was left, else the preview again.
TEST_F(CommandsTest, LeaveReview) {
    InCamera([&](CZuCameraApp& app) {
        app.Modes().m_dwCurrentMode = CAMMODE_IDLE | CAMMODE_REVIEW;
        app.Modes().m_nFrameCount = 3;
        EXPECT_EQ(app.Commands().OnCommand(IDC_CMD_LEAVE_REVIEW, 0), 0);
        EXPECT_TRUE(app.Modes().IsCameraView());
        EXPECT_EQ(app.Modes().CurrentMode(), CAMMODE_PREVIEW);
        EXPECT_EQ(app.Modes().m_nFrameCount, 0);

        app.Modes().LeaveCurrentMode();
        app.Modes().m_dwCurrentMode = app.Modes().m_dwCurrentMode | CAMMODE_REVIEW;
        const int begins = Count("Camera_Begin");
        EXPECT_EQ(app.Commands().OnCommand(IDC_CMD_LEAVE_REVIEW, 0), 0);
        EXPECT_EQ(app.Modes().CurrentMode(), CAMMODE_PREVIEW);
        EXPECT_EQ(Count("Camera_Begin") - begins, 1);
    });
}

// The shutter hold button: with the main camera outside recording and the countdown the event
// thread is told; otherwise a press is the Enter key.
TEST_F(CommandsTest, ShutterHoldButton) {
    struct Case {
        const char* name;
        ce::DWORD mode;
        int camera;
        ce::UINT code;
        bool pressed;
        bool released;
        bool enter;
    };
    const Case cases[] = {
        {"press in preview", CAMMODE_PREVIEW, 1, kHoldPressed, true, false, false},
        {"release in preview", CAMMODE_PREVIEW, 1, kHoldReleased, false, true, false},
        {"press, second camera", CAMMODE_PREVIEW, 2, kHoldPressed, false, false, true},
        {"release, second camera", CAMMODE_PREVIEW, 2, kHoldReleased, false, false, false},
        {"press in the countdown", CAMMODE_PREVIEW | CAMMODE_SELFTIMER, 1, kHoldPressed, false, false, true},
        {"press while recording", CAMMODE_RECORDING, 1, kHoldPressed, false, false, true},
    };
    InCamera([&](CZuCameraApp& app) {
        app.MainWindow().m_hAfPressedEvent = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr);
        app.MainWindow().m_hAfReleaseEvent = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            app.Modes().m_dwCurrentMode = c.mode;
            app.Modes().m_dwOptions = CamSetBits(app.Modes().m_dwOptions, OPT_ACTIVE_CAMERA_SHIFT, 2, static_cast<ce::DWORD>(c.camera));
            EXPECT_EQ(app.Commands().OnCommand(IDC_CMD_SHUTTER, c.code), 0);
            EXPECT_EQ(ce::WaitForSingleObject(app.MainWindow().m_hAfPressedEvent, 0) == ce::WAIT_OBJECT_0, c.pressed);
            EXPECT_EQ(ce::WaitForSingleObject(app.MainWindow().m_hAfReleaseEvent, 0) == ce::WAIT_OBJECT_0, c.released);
            EXPECT_EQ(PostedKeys(app.MainWindow().m_hWnd), c.enter ? std::vector<ce::WPARAM>{ce::VK_RETURN} : std::vector<ce::WPARAM>{});
            ce::ResetEvent(app.MainWindow().m_hAfPressedEvent);
            ce::ResetEvent(app.MainWindow().m_hAfReleaseEvent);
        }
        ce::CloseHandle(app.MainWindow().m_hAfPressedEvent);
        ce::CloseHandle(app.MainWindow().m_hAfReleaseEvent);
        app.MainWindow().m_hAfPressedEvent = app.MainWindow().m_hAfReleaseEvent = nullptr;
    });
}

// The arrow buttons post their keys turned to the screen; the zoom hold buttons repeat on a
// timer while pressed in preview.
TEST_F(CommandsTest, ArrowAndZoomButtons) {
    InCamera([&](CZuCameraApp& app) {
        app.Modes().m_dwCurrentMode = CAMMODE_PREVIEW;
        app.Commands().OnCommand(7019, 0);
        app.Commands().OnCommand(7020, 0);
        EXPECT_THAT(PostedKeys(app.MainWindow().m_hWnd), testing::ElementsAre(ce::VK_RIGHT, ce::VK_LEFT));
        app.Modes().m_nOSAngle = 2;
        app.Commands().OnCommand(7019, 0);
        EXPECT_THAT(PostedKeys(app.MainWindow().m_hWnd),
                    testing::ElementsAre(CamKeys::RemapArrowKey(ce::VK_RIGHT, 2, app.Settings().m_nOsdComponentRotation)));
        app.Modes().m_nOSAngle = 1;

        struct Case {
            ce::UINT id;
            ce::UINT key;
            ce::UINT_PTR timer;
        };
        for (const Case& c : {Case{7021, ce::VK_UP, 153}, Case{7023, ce::VK_UP, 153}, Case{7022, ce::VK_DOWN, 154},
                              Case{7024, ce::VK_DOWN, 154}}) {
            SCOPED_TRACE(c.id);
            app.Modes().m_dwCurrentMode = CAMMODE_PREVIEW;
            app.Commands().OnCommand(c.id, kHoldPressed);
            EXPECT_THAT(PostedKeys(app.MainWindow().m_hWnd), testing::ElementsAre(c.key));
            ce::Sleep(30);
            EXPECT_TRUE(TimerDue(app.MainWindow().m_hWnd, c.timer));
            app.Commands().OnCommand(c.id, kHoldReleased);
            ce::Sleep(30);
            EXPECT_FALSE(TimerDue(app.MainWindow().m_hWnd, c.timer));
            // Without the preview a press only stops the repeat.
            app.Modes().m_dwCurrentMode = CAMMODE_IDLE;
            app.Commands().OnCommand(c.id, kHoldPressed);
            ce::Sleep(30);
            EXPECT_FALSE(TimerDue(app.MainWindow().m_hWnd, c.timer));
            EXPECT_THAT(PostedKeys(app.MainWindow().m_hWnd), IsEmpty());
        }
    });
}

// The capture command: closed by policy, refused before the OSD is up, focusing first with the
// main camera's focus usable.
TEST_F(CommandsTest, CaptureCommand) {
    InCamera([&](CZuCameraApp& app) {
        app.Modes().m_dwCurrentMode = CAMMODE_PREVIEW;
        app.Commands().m_nOsdShowState = 0;
        app.MainWindow().m_dwAutoFocusState = AF_USABLE;
        app.Commands().OnCommand(IDC_CMD_CAPTURE, 0);
        EXPECT_FALSE(Logged("IDC_CMD_CAPTURE, 0x1")) << "the OSD is not up yet";

        app.Commands().m_nOsdShowState = 3;
        app.Commands().OnCommand(IDC_CMD_CAPTURE, 0);
        EXPECT_TRUE(Logged("IDC_CMD_CAPTURE, 0x1"));
        EXPECT_TRUE(Logged("[Dir-IR] : IDC_CMD_CAPTURE : VK_RETURN - AF Enable"));

        // Focusing: capture as soon as it locks.
        app.MainWindow().m_dwAutoFocusState = AF_USABLE | AF_FOCUSING | AF_BUSY;
        app.Commands().OnCommand(IDC_CMD_CAPTURE, 0);
        EXPECT_EQ(app.MainWindow().AutoFocusState(), AF_USABLE | AF_FOCUSING | AF_LOCK_B);
        EXPECT_TRUE(Logged("[Dir-IR] : IDC_CMD_CAPTURE : Camera Focusing"));

        CamRegWriteDword(u"System\\Pictures\\Camera\\OEM\\DisablingConditions\\CSPValue", 1, ce::HKEY_LOCAL_MACHINE);
        EXPECT_FALSE(Posted(app.MainWindow().m_hWnd, ce::WM_CLOSE));
        app.Commands().OnCommand(IDC_CMD_CAPTURE, 0);
        EXPECT_TRUE(Posted(app.MainWindow().m_hWnd, ce::WM_CLOSE));
    });
}

// Stopping needs a recorder that wrote more than two frames; the recorder's messages become the
// stop command with the error's text and whether the file is kept.
TEST_F(CommandsTest, RecorderMessagesAndTheStopGate) {
    InCamera([&](CZuCameraApp& app) {
        app.Modes().m_dwCurrentMode = CAMMODE_RECORDING;
        EXPECT_EQ(app.Commands().OnCommand(IDC_CMD_STOPCAPTURE, 0), 0);
        app.Commands().OnEncoderMessage(WM_RECORDER_LIMIT_REACHED, 0);
        EXPECT_THAT(PostedCommands(app.MainWindow().m_hWnd), IsEmpty()) << "no recorder";

        auto recorder = std::make_unique<AVRecorder>();
        app.Recording().m_pRecorder = recorder.get();
        app.Recording().m_nIsStopRecByUser = 0;
        EXPECT_EQ(app.Commands().OnCommand(IDC_CMD_STOPCAPTURE, 0), 0);
        EXPECT_EQ(app.Recording().m_nIsStopRecByUser, 0) << "no frame written yet";
        EXPECT_EQ(app.Modes().CurrentMode(), CAMMODE_RECORDING);

        // No error: the error message does nothing.
        app.Commands().OnEncoderMessage(WM_RECORDER_ERROR, 0);
        EXPECT_THAT(PostedCommands(app.MainWindow().m_hWnd), IsEmpty());
        EXPECT_TRUE(Logged("Get message from AV Encorder: 0"));

        app.Recording().m_bAbortSave = 1;
        app.Commands().OnEncoderMessage(WM_RECORDER_LIMIT_REACHED, 5);
        EXPECT_EQ(app.Recording().m_bAbortSave, 0u);
        EXPECT_TRUE(app.Recording().m_strRecError.IsEmpty());
        EXPECT_THAT(PostedCommands(app.MainWindow().m_hWnd), testing::ElementsAre(IDC_CMD_STOPCAPTURE));

        app.Commands().OnEncoderMessage(WM_RECORDER_LIMIT_REACHED, -31);
        CamString lowMemory;
        lowMemory.LoadString(46040);
        EXPECT_FALSE(lowMemory.IsEmpty());
        EXPECT_EQ(ce::WideToUtf8(app.Recording().m_strRecError.CStr()), ce::WideToUtf8(lowMemory.CStr()));
        EXPECT_THAT(PostedCommands(app.MainWindow().m_hWnd), testing::ElementsAre(IDC_CMD_STOPCAPTURE));
        EXPECT_THAT(LogLines(), Contains(testing::HasSubstr(" : Mem is not enough and prepare stop.")));

        // Other messages are not the recorder's.
        app.Commands().OnEncoderMessage(WM_RECORDER_ERROR + 7, 0);
        EXPECT_THAT(PostedCommands(app.MainWindow().m_hWnd), IsEmpty());
        app.Recording().m_pRecorder = nullptr;
    });
}

// The storage switch: not before the storage check, refused with a beep by a capture request
// that forbids it, else to the next storage (code 0) or the current one again.
TEST_F(CommandsTest, StorageSwitch) {
    ASSERT_TRUE(device().files().InsertCard(u"Storage Card"));
    InCamera([&](CZuCameraApp& app) {
        app.Settings().m_strImagePrefix = u"IMAGE";
        app.Commands().OnCommand(IDC_CMD_SWITCH_STORAGE, 0);
        EXPECT_EQ(app.Storage().StorageIndex(), 0);
        EXPECT_TRUE(app.Storage().m_strStorageName.IsEmpty()) << "before the storage check";

        app.Timers().m_bStorageChecked = 1;
        app.Commands().OnCommand(IDC_CMD_SWITCH_STORAGE, 0);
        EXPECT_EQ(app.Storage().StorageIndex(), 1);
        EXPECT_EQ(ce::WideToUtf8(app.Storage().m_strStorageName.CStr()), "Storage Card");
        app.Commands().OnCommand(IDC_CMD_SWITCH_STORAGE, 1);
        EXPECT_EQ(app.Storage().StorageIndex(), 1) << "code 1 keeps the storage";
        EXPECT_EQ(app.Commands().m_nDuringUpdateOsd, 0);

        app.Modes().m_dwCurrentMode = CAMMODE_IDLE | CAMMODE_IPC;
        SetAllowChangeParams(app, 0x1F);
        app.Commands().OnCommand(IDC_CMD_SWITCH_STORAGE, 0);
        EXPECT_EQ(app.Storage().StorageIndex(), 1);
        EXPECT_EQ(Beeps(), std::vector<ce::UINT>{1});
        SetAllowChangeParams(app, 0x20);
        app.Commands().OnCommand(IDC_CMD_SWITCH_STORAGE, 0);
        EXPECT_EQ(app.Storage().StorageIndex(), 0) << "past the last storage";
    });
}

// Refused user actions with their own feedback beep once.
TEST_F(CommandsTest, RefusedActionsBeep) {
    struct Case {
        const char* name;
        ce::DWORD mode;
        ce::UINT id;
        ce::BYTE effect;
        ce::DWORD allow;
        bool beeps;
    };
    const Case cases[] = {
        {"menu outside the preview", CAMMODE_IDLE, 7002, 1, 0, true},
        {"menu outside the preview (6018)", CAMMODE_IDLE, 6018, 1, 0, true},
        {"menu in preview", CAMMODE_PREVIEW, 7002, 1, 0, false},
        {"flash outside the preview", CAMMODE_IDLE, 7009, 1, 0, true},
        {"flash in preview", CAMMODE_PREVIEW, 7009, 1, 0, false},
        {"white balance with an effect", CAMMODE_PREVIEW, 7001, 3, 0, true},
        {"white balance without one", CAMMODE_PREVIEW, 7001, 1, 0, false},
        {"size forbidden by a request", CAMMODE_PREVIEW | CAMMODE_IPC, 7008, 1, 0x21, true},
        {"size allowed by a request", CAMMODE_PREVIEW | CAMMODE_IPC, 7008, 1, 0x2, false},
        {"size without a request", CAMMODE_PREVIEW, 7008, 1, 0, false},
        {"live video share", CAMMODE_PREVIEW, 7141, 1, 0, true},
    };
    InCamera([&](CZuCameraApp& app) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            device().windows().ClearBeeps();
            app.Modes().m_dwCurrentMode = c.mode;
            app.Settings().m_prefs.byEffect = c.effect;
            SetAllowChangeParams(app, c.allow);
            EXPECT_EQ(app.Commands().OnCommand(c.id, 0), 0);
            // The command's refusal is beep 1; a setting the profile does not change beeps -1.
            const std::vector<ce::UINT> beeps = Beeps();
            EXPECT_EQ(std::count(beeps.begin(), beeps.end(), 1u), c.beeps ? 1 : 0);
            // An allowed menu command opens the menu.
            EXPECT_EQ(app.Modes().CurrentMode(), c.id == 7002 && !c.beeps ? c.mode | CAMMODE_MENU : c.mode);
            app.Modes().m_dwCurrentMode = c.mode;
        }
    });
}

// Opening the menu during the countdown cancels it first; the menu's close result clears the mode
// bit, its reset sends the default adjustments.
TEST_F(CommandsTest, MenuAndItsResults) {
    InCamera([&](CZuCameraApp& app) {
        // The countdown's gate lets no menu id through; opened otherwise, the menu ends it.
        app.Modes().m_dwCurrentMode = CAMMODE_PREVIEW | CAMMODE_SELFTIMER;
        EXPECT_EQ(app.Commands().OnCommand(7002, 0), 0);
        EXPECT_EQ(app.Modes().CurrentMode(), CAMMODE_PREVIEW | CAMMODE_SELFTIMER);
        app.Commands().OnOpenMenuCommand(IDC_CMD_MENU, 0);
        EXPECT_EQ(app.Modes().CurrentMode(), CAMMODE_PREVIEW | CAMMODE_MENU);
        EXPECT_THAT(Beeps(), IsEmpty());

        app.Modes().m_dwCurrentMode = CAMMODE_PREVIEW | CAMMODE_MENU;
        app.Commands().OnMenuResult(0x20);
        EXPECT_EQ(app.Modes().CurrentMode(), CAMMODE_PREVIEW);
        EXPECT_EQ(app.Commands().m_nDuringUpdateOsd, 0);

        app.Modes().m_dwCurrentMode = CAMMODE_IDLE;
        ASSERT_EQ(app.Modes().ToCameraView(), 0);
        const int defaults[6] = {5, 3, 4, 2, 3, 1};
        std::copy(std::begin(defaults), std::end(defaults), std::begin(app.Settings().m_prefs.nDriverDefaults));
        std::fill(std::begin(app.Settings().m_prefs.nAdjust), std::end(app.Settings().m_prefs.nAdjust), 9);
        const std::size_t before = Calls("Camera_SetProperty").size();
        app.Commands().OnMenuResult(8);
        const std::vector<std::string> sets = Calls("Camera_SetProperty");
        ASSERT_EQ(sets.size() - before, 3u);
        EXPECT_EQ(app.Settings().m_prefs.nAdjust[0], 9) << "brightness stays";
        EXPECT_EQ(app.Settings().m_prefs.nAdjust[1], 3);
        EXPECT_EQ(app.Settings().m_prefs.nAdjust[2], 4);
        EXPECT_EQ(app.Settings().m_prefs.nAdjust[3], 2);
        EXPECT_EQ(app.Settings().m_prefs.nAdjust[4], 9) << "gamma stays";
        EXPECT_EQ(app.Settings().m_prefs.nAdjust[5], 1);
        ce::DWORD contrast = 0, saturation = 0, sharpness = 0;
        app.DriverConnection().m_pfnCameraGetProperty(CAMERA_PROPERTY_CONTRAST, &contrast);
        app.DriverConnection().m_pfnCameraGetProperty(CAMERA_PROPERTY_SATURATION, &saturation);
        app.DriverConnection().m_pfnCameraGetProperty(CAMERA_PROPERTY_SHARPNESS, &sharpness);
        EXPECT_EQ(contrast, 2u);
        EXPECT_EQ(saturation, 3u);
        EXPECT_EQ(sharpness, 0u);
    });
}

// The OSD brought back by the show command while the auto-hide hid it, and hidden again.
TEST_F(CommandsTest, ShowAndHideTheOsd) {
    InCamera([&](CZuCameraApp& app) {
        app.Modes().m_dwCurrentMode = CAMMODE_PREVIEW;
        app.Settings().m_dwDisableOsdShowMode = 0x31;
        app.Commands().m_nOsdShowState = 2;
        app.Settings().m_dwTimer4OsdShowMode = 4000;
        app.Commands().OnCommand(7150, 0);
        EXPECT_TRUE(Logged("[Dir-IR] : Hide UI Show OSD Control "));
        EXPECT_EQ(app.Commands().m_bOsdTapShown, 1u);
        EXPECT_EQ(app.Settings().m_dwDisableOsdShowMode, 0x30u);
        EXPECT_EQ(app.Commands().m_nOsdShowState, 3);
        ce::Sleep(4100);
        EXPECT_TRUE(TimerDue(app.MainWindow().m_hWnd, 136));
        ce::KillTimer(app.MainWindow().m_hWnd, 136);

        app.Modes().m_dwCurrentMode = CAMMODE_PREVIEW | CAMMODE_CONTROL_PANEL;
        app.Commands().OnCommand(7151, 0);
        EXPECT_TRUE(Logged("[Dir-IR] : Hide UI Hide OSD Control "));
        EXPECT_TRUE(Logged("[Dir-IR] : Hide UI Hide control panel"));

        // Shown without the tap: nothing.
        app.Commands().m_bOsdTapShown = 0;
        const std::size_t lines = LogLines().size();
        app.Commands().OnCommand(7149, 0);
        EXPECT_EQ(LogLines().size(), lines + 1) << "only the dispatcher's own line";
    });
}

// The show command brings the display back only in preview and only while the low four bits of
// the show-mode word are 1.
TEST_F(CommandsTest, ShowCommandReadsTheLowFourBits) {
    const struct {
        ce::DWORD showMode;
        ce::DWORD mode;
        bool shown;
    } cases[] = {
        {0x01, CAMMODE_PREVIEW, true},  {0x31, CAMMODE_PREVIEW, true}, {0x09, CAMMODE_PREVIEW, false},
        {0x11, CAMMODE_PREVIEW, true},  {0x03, CAMMODE_PREVIEW, false}, {0x00, CAMMODE_PREVIEW, false},
        {0x01, CAMMODE_IDLE, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.showMode << " mode " << c.mode);
        InFreshCamera([&](CZuCameraApp& app) {
            app.Modes().m_dwCurrentMode = c.mode;
            app.Settings().m_dwDisableOsdShowMode = c.showMode;
            app.Commands().m_nOsdShowState = 2;
            app.Commands().OnCommand(7150, 0);
            EXPECT_EQ(Logged("[Dir-IR] : Hide UI Show OSD Control "), c.shown);
            EXPECT_EQ(app.Commands().m_nOsdShowState, c.shown ? 3 : 2);
            EXPECT_EQ(app.Settings().m_dwDisableOsdShowMode, c.shown ? (c.showMode & ~0xFu) : c.showMode);
            ce::KillTimer(app.MainWindow().m_hWnd, 136);
        });
    }
}

// A tap on a box control answers the box as Enter does (19016 stands for 19010): the box goes,
// and 19016's answer leaves for the preview.
TEST_F(CommandsTest, MessageBoxControlsAnswerTheBox) {
    InCamera([&](CZuCameraApp& app) {
        // The route alone: no box is up to take the focus.
        DropMessageBox(app);
        const struct {
            ce::UINT id;
            ce::DWORD mode;
        } cases[] = {{19016u, CAMMODE_PREVIEW}, {20008u, CAMMODE_IDLE}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.id);
            app.Modes().m_dwCurrentMode = CAMMODE_IDLE | CAMMODE_MSGBOX;
            EXPECT_EQ(app.Commands().OnCommand(c.id, 0), 0);
            EXPECT_EQ(app.Modes().CurrentMode(), c.mode);
            EXPECT_EQ(app.Commands().m_nDuringUpdateOsd, 0);
        }
    });
}

// The window procedure hands WM_COMMAND, WM_HELP and the capture-mode request to the dispatcher.
TEST_F(CommandsTest, WindowProcedureReachesTheDispatcher) {
    device().processes().RegisterStandIn(u"\\Windows\\peghelp.exe");
    InCamera([&](CZuCameraApp& app) {
        app.Modes().m_dwCurrentMode = CAMMODE_IDLE;
        app.Settings().m_dwReviewTime = 0;
        EXPECT_EQ(app.MainWindow().OnWindowMessage(app.MainWindow().m_hWnd, ce::WM_COMMAND, ce::MAKEWPARAM(4042, 0), 0), 0);
        EXPECT_EQ(app.Settings().m_dwReviewTime, 10000u);
        EXPECT_TRUE(Logged("OnCommand: CurrentMode()=0x1, nID=4042"));

        // The code is the high word: the record limit of profile 1.
        app.Estimates().ParseRecordLimitList(u"300|-1|15", 0, 0);
        app.Settings().m_profiles[1].dwLimitFlags = 0;
        app.MainWindow().OnWindowMessage(app.MainWindow().m_hWnd, ce::WM_COMMAND, ce::MAKEWPARAM(4063, 1), 0);
        EXPECT_EQ(app.Settings().m_profiles[1].dwLimitFlags, 0x3u);
        EXPECT_EQ(app.Settings().m_profiles[1].dwRecLimitSize, 15u);

        app.MainWindow().OnWindowMessage(app.MainWindow().m_hWnd, ce::WM_HELP, 0, 0);
        bool helped = false;
        for (const auto& launch : device().processes().Launches()) {
            if (launch.path == u"\\Windows\\peghelp.exe") {
                EXPECT_EQ(ce::WideToUtf8(launch.commandLine), "file:camera.htm#cameraintro");
                helped = true;
            }
        }
        EXPECT_TRUE(helped);

        // A requested kind: video has no loaded profile (a beep), burst is profile 1.
        app.MainWindow().m_nRequestedMode = static_cast<ce::LONG>(CAPTYPE_VIDEO);
        app.MainWindow().OnWindowMessage(app.MainWindow().m_hWnd, camera::WM_CAPTURE_MODE_REQUEST, 0, 0);
        EXPECT_EQ(app.MainWindow().m_nRequestedMode, -1);
        EXPECT_EQ(Beeps(), std::vector<ce::UINT>{1});
        EXPECT_TRUE(Logged("OnCommand: CurrentMode()=0x1, nID=4009"));
        app.Settings().m_prefs.byZoomStep = 4;
        app.MainWindow().m_nRequestedMode = static_cast<ce::LONG>(CAPTYPE_BURST);
        app.MainWindow().OnWindowMessage(app.MainWindow().m_hWnd, camera::WM_CAPTURE_MODE_REQUEST, 0, 0);
        EXPECT_TRUE(Logged("OnCommand: CurrentMode()=0x1, nID=4015"));
        EXPECT_EQ(app.Settings().m_prefs.byZoomStep, 0) << "the switch ran";

        // The recorder's messages reach OnEncoderMessage.
        auto recorder = std::make_unique<AVRecorder>();
        app.Recording().m_pRecorder = recorder.get();
        app.MainWindow().OnWindowMessage(app.MainWindow().m_hWnd, WM_RECORDER_LIMIT_REACHED, 0, 0);
        EXPECT_THAT(PostedCommands(app.MainWindow().m_hWnd), testing::ElementsAre(IDC_CMD_STOPCAPTURE));
        app.Recording().m_pRecorder = nullptr;

        // Exit closes.
        app.MainWindow().OnWindowMessage(app.MainWindow().m_hWnd, ce::WM_COMMAND, IDC_CMD_EXIT, 0);
        EXPECT_TRUE(Posted(app.MainWindow().m_hWnd, ce::WM_CLOSE));
    });
}

}  // namespace
}  // namespace camera::test
