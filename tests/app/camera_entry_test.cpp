// The camera program on the phone: its start gates, the driver's binding, the threads of a
// refused window, the hand-over between two instances, WM_COPYDATA and the close.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "app/camera_messages.h"
#include "app/camera_modes.h"
#include "app/commands.h"
#include "app/main_window.h"
#include "app/message_ids.h"
#include "app/settings.h"
#include "app/review.h"
#include "app/still_road.h"
#include "app/estimates.h"
#include "device/stand_ins.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/shell/shell_service.h"
#include "tests/app/camera_phone.h"

namespace camera::test {
namespace {

using ::testing::Contains;
using ::testing::Not;

// Every start gate: the exit code, the line it leaves, and the box it shows (0: none).
TEST_F(CameraPhoneTest, StartGatesRefuseWithTheirCodeAndLine) {
    struct Case {
        const char* name;
        ce::DWORD uptime;
        std::function<void(CameraPhoneTest&)> setUp;
        int exitCode;
        std::string line;
        ce::UINT boxType;  // MB_ flags of the box, 0 for none
        std::u16string boxText;
    };
    const auto busyAt = [](CameraPhoneTest& t) {
        t.SetMachineDword(u"SOFTWARE\\Orlix\\Camera\\General", u"SystemBusyPeriod", ce::GetTickCount());
    };
    const Case cases[] = {
        {"busy period equals the tick count", 60000, busyAt, 0,
         "[Camera] Camera should not be launched in system busy period 60000/60000", 0, u""},
        {"booted with uptime 0", 0, nullptr, 0, "[Camera] Camera should not be launched in system busy period 0/55000", 0,
         u""},
        {"no camera", 60000,
         [](CameraPhoneTest& t) { t.SetMachineDword(u"Drivers\\BuiltIn\\Camera", u"SensorType", 0); }, 0,
         "[Dir-IR] : None camera SKU", 0, u""},
        {"camera disabled by policy", 60000,
         [](CameraPhoneTest& t) {
             t.SetMachineDword(u"System\\Pictures\\Camera\\OEM\\DisablingConditions", u"CSPValue", 1);
         },
         0, "[Dir-IR] : Camera sensor type : 0x1010", ce::MB_SETFOREGROUND | ce::MB_TOPMOST,
         CameraStringTable().at(36047)},
        {"no driver library", 60000, [](CameraPhoneTest& t) { t.RegisterBrokenDriver(); }, kExitNoWindow,
         "Driver didn't exist", 0, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Boot(c.uptime);
        SetMachineDword(u"Drivers\\BuiltIn\\Camera", u"SensorType", 0x1010);
        if (c.setUp) c.setUp(*this);
        const Started camera = Start();
        EXPECT_EQ(WaitExit(camera.handle), c.exitCode);
        EXPECT_THAT(Log(), Contains(c.line));
        const auto shown = device().messageBoxes().Shown();
        if (c.boxType) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].type, c.boxType);
            EXPECT_EQ(shown[0].text, c.boxText);
            EXPECT_EQ(shown[0].caption, CameraStringTable().at(35000));
            EXPECT_EQ(shown[0].owner, nullptr);
        } else {
            EXPECT_TRUE(shown.empty());
        }
        // A refused start leaves no thread of the camera behind.
        EXPECT_EQ(camera.process->threadCount(), 0u);
        TearDown();
    }
}

// The stress gate and the battery's check end the start before the driver is looked for (the
// driver library here is broken); the first instance asks the task manager for its memory
// after the stress gate.
TEST_F(CameraPhoneTest, TheStressGateTheBatteryAndTheTaskManagersRequest) {
    struct Case {
        const char* name;
        bool stressSeen, batteryLow;
        int exitCode;
        std::string linePrefix, lineEnd;  // a line of the log that ends the start
        bool requestWritten;
    };
    const Case cases[] = {
        {"a stress test was seen", true, false, 0, "[CamGFunc](", ")DT return ", false},
        {"the battery disabled the camera", false, true, 0, "[Dir-IR] : Low battery, then close camera AP", "", true},
        {"neither", false, false, kExitNoWindow, "Driver didn't exist", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Boot(60000);
        SetMachineDword(u"Drivers\\BuiltIn\\Camera", u"SensorType", 0x1010);
        SetMachineDword(u"ControlPanel\\AR", u"On", 1);
        if (c.stressSeen) SetMachineDword(u"ControlPanel\\Detect", u"On", 1);
        if (c.batteryLow) SetMachineDword(u"SOFTWARE\\Drivers\\VPD", u"DisableCamera", 1);
        RegisterBrokenDriver();
        const Started camera = Start();
        EXPECT_EQ(WaitExit(camera.handle), c.exitCode);
        bool ended = false;
        for (const std::string& line : Log())
            ended |= line.rfind(c.linePrefix, 0) == 0 && line.find(c.lineEnd) != std::string::npos;
        EXPECT_TRUE(ended);
        if (c.exitCode == 0) {
            EXPECT_THAT(Log(), Not(Contains("Driver didn't exist"))) << "nothing after the gate";
        }
        ce::HKEY request = nullptr;
        const bool written = ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orlix\\Skorvin\\Lite", 0, 0,
                                              &request) == ce::ERROR_SUCCESS;
        EXPECT_EQ(written, c.requestWritten);
        if (written) {
            ce::DWORD kb = 0, size = sizeof kb, type = 0;
            EXPECT_EQ(ce::RegQueryValueEx(request, u"DesiredMemory", nullptr, &type, reinterpret_cast<ce::BYTE*>(&kb),
                                          &size),
                      ce::ERROR_SUCCESS);
            EXPECT_EQ(kb, 7568u);
            ce::RegCloseKey(request);
        }
        TearDown();
    }
}

TEST_F(CameraPhoneTest, MissingDriverLibraryRefusesTheWindow) {
    Boot();
    device().modules().Register(ce::ModuleImage{u"OrlixCamera1.dll"});
    // A library with no exports at all stands for one that lacks the main ones.
    EXPECT_EQ(WaitExit(Start().handle), kExitNoWindow);
    EXPECT_THAT(Log(), Contains("Not export main APIs"));
}

// Each required export missing refuses the window with its group's line, before any thread
// starts; the two optional ones may be missing.
TEST_F(CameraPhoneTest, EachRequiredDriverExportIsNeeded) {
    struct Case {
        const char* missing;
        std::string line;  // empty: the camera starts
    };
    const Case cases[] = {
        {"Camera_Init", "Not export main APIs"},
        {"Camera_Deinit", "Not export main APIs"},
        {"Camera_Begin", "Not export main APIs"},
        {"Camera_End", "Not export main APIs"},
        {"Camera_GetProperty", "Not export main APIs"},
        {"Camera_SetProperty", "Not export main APIs"},
        {"Camera_SetRecordParams", "[Dir-IR] : Not export main APIs : Camera_SetRecordParams"},
        {"Camera_SetStillImgParams", "[Dir-IR] : Err, Not export image related APIs"},
        {"Camera_EncodeJPEG", "[Dir-IR] : Err, Not export image related APIs"},
        {"Camera_JPEG_EXIF_INFO", ""},
        {"Camera_FlashLight", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        Boot();
        RegisterDriver({c.missing});
        const Started camera = Start();
        if (c.line.empty()) {  // starts
            const ce::HWND window = WaitWindow();
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(camera.process->threadCount(), 3u);  // the window's, the power and event threads
            ce::PostMessage(window, ce::WM_CLOSE, 0, 0);
            EXPECT_EQ(WaitExit(camera.handle), 0);
        } else {
            EXPECT_EQ(WaitExit(camera.handle), kExitNoWindow);
            EXPECT_THAT(Log(), Contains(c.line));
            EXPECT_THAT(Log(), Not(Contains("[Dir-IR] : Err, Not export JPEG Exif info related APIs")));
        }
        EXPECT_EQ(camera.process->threadCount(), 0u);
        EXPECT_EQ(ce::FindWindow(kMainClass, nullptr), nullptr);
        TearDown();
    }
}

// A failure after the threads started takes them down again; the exit code is -102.
TEST_F(CameraPhoneTest, ARefusedWindowEndsTheThreadsItStarted) {
    Boot();
    SetMachineDword(u"System\\State", u"Lock", 2);
    const Started camera = Start();
    EXPECT_EQ(WaitExit(camera.handle), kExitNoWindow);
    EXPECT_EQ(camera.process->threadCount(), 0u);
    // Named events of the threads are gone with them: a new one is made, not opened.
    const ce::HANDLE exitEvent = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, u"ExitPowerHandlingThreadEvent");
    EXPECT_NE(ce::GetLastError(), ce::ERROR_ALREADY_EXISTS);
    ce::CloseHandle(exitEvent);
}

TEST_F(CameraPhoneTest, AClassThatCannotBeRegisteredShowsItsBox) {
    Boot();
    RegisterCameraVariant([](CZuCameraApp&) {
        ce::WNDCLASS wc{};
        wc.lpfnWndProc = &ce::DefWindowProc;
        wc.lpszClassName = kAgentClass;
        ce::RegisterClass(&wc);
    });
    const Started camera = Start();
    EXPECT_EQ(WaitExit(camera.handle), 0);
    const auto shown = device().messageBoxes().Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_THAT(ce::WideToUtf8(shown[0].text), ::testing::HasSubstr(ce::WideToUtf8(CameraStringTable().at(30001))));
    EXPECT_EQ(shown[0].type & ce::MB_ICONEXCLAMATION, ce::MB_ICONEXCLAMATION);
}

// A second start hands over to the first: a capture command when the camera is in front,
// whatever its line; from behind, an empty line only brings it forward and an unknown switch
// asks for the photo kind.
TEST_F(CameraPhoneTest, ASecondStartHandsOverToTheFirst) {
    struct Case {
        const char* name;
        bool inFront;
        const ce::WCHAR* commandLine;
        std::string line;
    };
    const Case cases[] = {
        {"in front", true, u"", "Send WM_COPYDATA to 1st instance, nMode = 255"},
        {"in front with /v", true, u"/v", "Send WM_COPYDATA to 1st instance, nMode = 255"},
        {"behind, empty", false, u"", "SetForegroundWindow(1st instance)"},
        {"behind, unknown switch", false, u"/x", "Send WM_COPYDATA to 1st instance, nMode = 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Boot();
        SetMachineDword(u"SOFTWARE\\Orlix\\Camera\\P1", u"CaptureType", 1);
        SetMachineDword(u"SOFTWARE\\Orlix\\Camera\\P1", u"Enable", 1);
        const Started first = Start();
        const ce::HWND window = WaitWindow();
        ASSERT_NE(window, nullptr);
        if (!c.inFront) ce::SetForegroundWindow(device().shell().Desktop());
        EXPECT_EQ(ce::GetForegroundWindow() == window, c.inFront);
        device().debug().Clear();
        const Started second = Start(c.commandLine);
        EXPECT_EQ(WaitExit(second.handle), 0);
        Settle(window);
        EXPECT_THAT(Log(), Contains(c.line));
        if (c.line == "SetForegroundWindow(1st instance)") {
            EXPECT_THAT(Log(), Contains("+++[Camera]+++ WM_SET_FOREGROUND_WINDOW"));
            EXPECT_EQ(ce::GetForegroundWindow(), window);
        }
        // The second one made no object of the first's: the first runs on.
        EXPECT_EQ(first.process->threadCount(), 3u);
        ce::PostMessage(window, ce::WM_CLOSE, 0, 0);
        EXPECT_EQ(WaitExit(first.handle), 0);
        TearDown();
    }
}

// WM_COPYDATA's forms, while a box is up so that a requested kind waits in m_nRequestedMode.
TEST_F(CameraPhoneTest, CopyDataFormsAndBounds) {
    struct Case {
        const char* name;
        ce::ULONG_PTR form;
        std::u16string data;  // sent as bytes
        ce::DWORD bytes;      // cbData
        ce::LONG requested;   // m_nRequestedMode afterwards
        std::string line;     // a line it leaves; empty for none
    };
    const std::u16string notes(300, u'n');
    const Case cases[] = {
        {"a kind of a second instance", 4, u"/m", 6, 4, ""},
        {"a capture command", 255, u"", 2, -1, "+++[Camera] CAPTURE_COMMAND+++"},
        {"another form, like a kind", 42, u"", 0, 42, ""},
        {"foreign notes within the bound", 7, notes, 527, 7, ""},
        {"foreign notes above it", 7, notes, 528, -1, "[Dir-IR] : Error, receive WM_COPYDATA from Notes"},
        {"a command line, bounded by its bytes", 204, u"/v/c", 4, 1, "[Dir-IR] : CMD LINE : /v"},
        {"a command line with a terminator inside", 204, std::u16string(u"/c\0/v", 5), 10, -1,
         "+++[Camera] CAPTURE_COMMAND+++"},
        {"a picture, reviewed (last: it leaves the view)", 205, u"pict", 8, -1, "  +Switch2Review()"},
    };
    Boot();
    SetMachineDword(u"SOFTWARE\\Orlix\\Camera\\P1", u"CaptureType", 1);
    SetMachineDword(u"SOFTWARE\\Orlix\\Camera\\P1", u"Enable", 1);
    const Started camera = Start();
    const ce::HWND window = WaitWindow();
    ASSERT_NE(window, nullptr);
    CZuCameraApp* app = camera.process->FindGlobal<CZuCameraApp>();
    ASSERT_NE(app, nullptr);
    app->Modes().m_dwCurrentMode |= CAMMODE_MSGBOX;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app->MainWindow().m_nRequestedMode = -1;
        device().debug().Clear();
        ce::COPYDATASTRUCT copy{c.form, c.bytes, const_cast<char16_t*>(c.data.data())};
        ce::SendMessage(window, ce::WM_COPYDATA, 0, reinterpret_cast<ce::LPARAM>(&copy));
        Settle(window);
        EXPECT_EQ(app->MainWindow().m_nRequestedMode.load(), c.requested);
        if (!c.line.empty()) {
            EXPECT_THAT(Log(), Contains(c.line));
        }
    }
    ce::PostMessage(window, ce::WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitExit(camera.handle), 0);
}

// A handed-in picture fits the review bitmap (two screen frames) or is refused whole; one of
// 64800 bytes is a contact picture. The review shows the first frame of what came.
TEST_F(CameraPhoneTest, AHandedInPictureIsBoundedByTheReviewBuffer) {
    constexpr ce::DWORD kReviewBytes = 480 * 800 * 2 * 2;
    struct Case {
        ce::DWORD bytes;
        bool copied;
    };
    const Case cases[] = {{kReviewBytes, true}, {kReviewBytes + 1, false}, {kContactPictureBytes, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        Boot();
        const Started camera = Start();
        const ce::HWND window = WaitWindow();
        ASSERT_NE(window, nullptr);
        CZuCameraApp* app = camera.process->FindGlobal<CZuCameraApp>();
        // The program's own colour converter, made at its start.
        EXPECT_NE(app->StillRoad().m_pColorConv, nullptr);
        const CamDIB& review = app->StillRoad().m_dibReview;
        ASSERT_NE(review.pBits, nullptr);
        ce::BITMAP bitmap{};
        ASSERT_TRUE(ce::GetObject(review.hBitmap, sizeof(bitmap), &bitmap));
        ASSERT_EQ(static_cast<ce::DWORD>(bitmap.bmWidthBytes * bitmap.bmHeight), kReviewBytes);
        auto* bits = static_cast<ce::BYTE*>(review.pBits);
        std::fill_n(bits, kReviewBytes, ce::BYTE{0xEE});

        std::vector<ce::BYTE> picture(c.bytes, 0x5A);
        ce::COPYDATASTRUCT copy{kCopyReviewPicture, c.bytes, picture.data()};
        ce::SendMessage(window, ce::WM_COPYDATA, 0, reinterpret_cast<ce::LPARAM>(&copy));
        Settle(window);
        const ce::DWORD mode = app->Modes().m_dwCurrentMode;
        EXPECT_EQ((mode & CAMMODE_FILE_REVIEW) != 0, c.copied);
        EXPECT_EQ((mode & CAMMODE_REVIEW) != 0, c.copied);
        EXPECT_EQ(bits[0], c.copied ? 0x5A : 0xEE);
        // The review's own frame, the second half, was drawn from the first.
        EXPECT_EQ(bits[kReviewBytes / 2], c.copied ? 0x5A : 0xEE);
        if (c.bytes == kContactPictureBytes) {
            EXPECT_EQ(bits[kContactPictureBytes], 0xEE);
            EXPECT_EQ(app->Settings().Profile(), 3);
            EXPECT_EQ(CamBits(app->Modes().m_dwStateFlags, STATE_CAPTURE_PATH_SHIFT, 8), CAPTYPE_CONTACT);
            EXPECT_EQ(app->Estimates().m_rcPreview.left, kContactPreviewLeft);
        }
        ce::PostMessage(window, ce::WM_CLOSE, 0, 0);
        EXPECT_EQ(WaitExit(camera.handle), 0);
        TearDown();
    }
}

// Messages the procedure answers itself.
TEST_F(CameraPhoneTest, OwnMessagesOfTheProcedure) {
    Boot();
    const Started camera = Start();
    const ce::HWND window = WaitWindow();
    ASSERT_NE(window, nullptr);
    CZuCameraApp* app = camera.process->FindGlobal<CZuCameraApp>();
    EXPECT_EQ(ce::SendMessage(window, ce::WM_ERASEBKGND, 0, 0), 1);

    // A tap while suspended wakes the camera as the Enter key: a key down is posted.
    app->Modes().m_dwCurrentMode |= CAMMODE_SUSPENDED;
    device().debug().Clear();
    ce::SendMessage(window, ce::WM_LBUTTONDOWN, 0, 0);
    EXPECT_THAT(Log(), Not(Contains("[Dir-IR] : OnLButtonDown +")));
    app->Modes().m_dwCurrentMode &= ~CAMMODE_SUSPENDED;
    ce::SendMessage(window, ce::WM_LBUTTONDOWN, 0, 0);
    EXPECT_THAT(Log(), Contains("[Dir-IR] : OnLButtonDown +"));

    // The policy's notification shows its box and asks for the close; the box takes the
    // activation, and the camera, active again, carries the close out.
    SetMachineDword(u"System\\Pictures\\Camera\\OEM\\DisablingConditions", u"CSPValue", 1);
    ce::SendMessage(window, WM_CAMERA_DISABLE_KEY, 0, 0);
    EXPECT_THAT(Log(), Contains("[Dir-IR] : Camera_DISABLE_KEY 1"));
    const auto shown = device().messageBoxes().Shown();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().text, CameraStringTable().at(36047));
    EXPECT_EQ(shown.back().owner, window);
    EXPECT_EQ(WaitExit(camera.handle), 0);
    EXPECT_THAT(Log(), Contains("[Dir-IR] : -WM_CLOSE"));
}

// The policy's notification while the camera's own box is up: the policy's box comes once, and
// the activation its closing causes carries the close out instead of asking again.
TEST_F(CameraPhoneTest, ThePolicyBoxOverTheCamerasOwnBoxComesOnce) {
    Boot();
    const Started camera = Start();
    const ce::HWND window = WaitWindow();
    ASSERT_NE(window, nullptr);
    CZuCameraApp* app = camera.process->FindGlobal<CZuCameraApp>();
    app->Modes().m_dwCurrentMode |= CAMMODE_MSGBOX;
    SetMachineDword(u"System\\Pictures\\Camera\\OEM\\DisablingConditions", u"CSPValue", 1);
    const std::size_t before = device().messageBoxes().Shown().size();
    ce::SendMessage(window, WM_CAMERA_DISABLE_KEY, 0, 0);
    EXPECT_EQ(WaitExit(camera.handle), 0);
    EXPECT_EQ(device().messageBoxes().Shown().size(), before + 1);
}

// The memory planner's call for the task manager: a running one comes forward, else it is
// started, else the box says it cannot be, and its answer goes back to the camera.
TEST_F(CameraPhoneTest, TheTaskManagerIsStartedOrItsBoxComes) {
    for (const bool present : {false, true}) {
        SCOPED_TRACE(present ? "the task manager on the phone" : "no task manager");
        Boot();
        if (present) {
            phone::RegisterStandIn(device(), u"\\Windows\\Zu_Skorvin.exe");
            const ce::HANDLE file = ce::CreateFile(u"\\Windows\\Zu_Skorvin.exe", ce::GENERIC_WRITE, 0, nullptr,
                                                   ce::CREATE_ALWAYS, 0, nullptr);
            ASSERT_NE(file, ce::INVALID_HANDLE_VALUE);
            ce::CloseHandle(file);
        }
        const Started camera = Start();
        const ce::HWND window = WaitWindow();
        ASSERT_NE(window, nullptr);
        CZuCameraApp* app = camera.process->FindGlobal<CZuCameraApp>();
        ce::SendMessage(window, WM_SHOW_TASK_MANAGER, 0, 0);
        Settle(window);
        if (present) {
            for (ce::DWORD waited = 0; waited < 1000 && phone::StandInStarts(device()).empty(); waited += 10) ce::Sleep(10);
            const auto starts = phone::StandInStarts(device());
            ASSERT_EQ(starts.size(), 1u);
            EXPECT_EQ(starts[0].path, u"\\Windows\\Zu_Skorvin.exe");
            EXPECT_NE(app->Commands().m_nMsgBoxAction, kMsgBoxBackToCamera);
        } else {
            EXPECT_EQ(app->Commands().m_nMsgBoxAction, kMsgBoxBackToCamera);
        }
        ce::PostMessage(window, ce::WM_CLOSE, 0, 0);
        EXPECT_EQ(WaitExit(camera.handle), 0);
        TearDown();
    }
}

TEST_F(CameraPhoneTest, HibernateClosesTheProgram) {
    Boot();
    const Started camera = Start();
    const ce::HWND window = WaitWindow();
    ASSERT_NE(window, nullptr);
    device().debug().Clear();
    ce::PostMessage(window, ce::WM_HIBERNATE, 0, 0);
    EXPECT_EQ(WaitExit(camera.handle), 0);
    EXPECT_THAT(Log(), Contains("[Dir-IR] : -WM_CLOSE"));
}

std::vector<std::string> CloseLines(const std::vector<std::string>& log) {
    std::vector<std::string> out;
    bool inClose = false;
    for (const std::string& line : log) {
        if (line.rfind("[Dir-IR] : +WM_CLOSE", 0) == 0) inClose = true;
        if (inClose) out.push_back(line);
        if (line == "[Dir-IR] : -WM_CLOSE") inClose = false;
    }
    return out;
}

// The power thread's end on its exit event, written while the close waits for it (the wait's
// first line may come before or after): taken out of the close's lines; true when both came,
// in their order, before the wait's end.
bool TakePowerThreadEnd(std::vector<std::string>& lines, ce::DWORD tick) {
    const std::string waited = ce::WideToUtf8(ce::Format(u"[Dir-IR](%d) : WaitForSingleObject m_htPowerHandling ---", tick));
    for (const char16_t* format :
         {u"[Dir-IR](%d)Receive exit Proc4Powerhandling Thread", u"[Dir-IR](%d)Proc4Powerhandling Thread ---n"}) {
        const auto at = std::find(lines.begin(), lines.end(), ce::WideToUtf8(ce::Format(format, tick)));
        if (at >= std::find(lines.begin(), lines.end(), waited)) return false;
        lines.erase(at);
    }
    return true;
}

// The camera view left: first by the close, from the preview the first activation started,
// then again, with nothing left to end, by the deactivation of the destroyed window.
std::vector<testing::Matcher<const std::string&>> ExitViewLines(bool fromPreview) {
    if (!fromPreview) {
        return {"  +ExitCameraView()",
                "  +LeaveCurrentMode(0x1)",
                "  -LeaveCurrentMode(0x1)",
                "[Dir-IR]: ++GSensor close",
                "[Dir-IR]: --GSensor close, RetCode:0x0",
                " [Dir-IR] ExitCameraView SetFilePath as empty",
                "  -ExitCameraView()"};
    }
    return {"  +ExitCameraView()",
            "  +LeaveCurrentMode(0x2)",
            "  +OnLeavePreview()",
            "    +Camera_End()",
            "    -Camera_End() = 1",
            testing::StartsWith("++++++++ReleaseBacklight== m_bBacklightKeeped: 1, m_hLCDPower: "),
            "--------ReleaseBacklight== m_bBacklightKeeped: 0, m_hLCDPower: 0",
            "  -OnLeavePreview()",
            "  -LeaveCurrentMode(0x1)",
            "    +Camera_Deinit()",
            "    -Camera_Deinit()",
            "[Dir-IR] : Camera release HW resource",
            "[Dir-IR]: ++GSensor close",
            "[Dir-IR]: --GSensor close, RetCode:0x0",
            " [Dir-IR] ExitCameraView SetFilePath as empty",
            "  -ExitCameraView()"};
}
// The event thread ends first, on its exit event.
std::vector<testing::Matcher<const std::string&>> EventThreadEndLines() {
    return {"    Receive exit thread event", "-ProcEvents thread"};
}
std::vector<testing::Matcher<const std::string&>> DeactivationLines() {
    std::vector<testing::Matcher<const std::string&>> lines = {"+OnActivate(0)"};
    for (auto& line : ExitViewLines(false)) lines.push_back(line);
    lines.push_back(testing::StartsWith("    Invalidate ForegroundWindow=0x"));
    lines.push_back("-OnActivate(0)");
    return lines;
}
std::vector<testing::Matcher<const std::string&>> Joined(
    std::initializer_list<std::vector<testing::Matcher<const std::string&>>> parts) {
    std::vector<testing::Matcher<const std::string&>> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The close in its order; the settings saved in the per-user root.
TEST_F(CameraPhoneTest, CloseRunsInItsOrderAndSavesTheSettings) {
    Boot();
    const Started camera = Start();
    const ce::HWND window = WaitWindow();
    ASSERT_NE(window, nullptr);
    device().debug().Clear();
    const ce::DWORD start = ce::GetTickCount();
    ce::PostMessage(window, ce::WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitExit(camera.handle), 0);
    const auto expected = Joined({
        {ce::WideToUtf8(ce::Format(u"[Dir-IR] : +WM_CLOSE : %d", start))},
        EventThreadEndLines(),
        ExitViewLines(true),
        {ce::WideToUtf8(ce::Format(u"[Dir-IR](%d) : WaitForSingleObject m_htPowerHandling +++", start)),
         ce::WideToUtf8(ce::Format(u"[Dir-IR](%d) : WaitForSingleObject m_htPowerHandling ---", start))},
        DeactivationLines(),
        {"[Dir-IR] : -WM_CLOSE"},
    });
    std::vector<std::string> lines = CloseLines(Log());
    EXPECT_TRUE(TakePowerThreadEnd(lines, start));
    EXPECT_THAT(lines, testing::ElementsAreArray(expected));
    EXPECT_EQ(camera.process->threadCount(), 0u);
    ce::HKEY key = nullptr;
    ASSERT_EQ(ce::RegOpenKeyEx(ce::HKEY_CURRENT_USER, u"Software\\Orlix\\Camera\\6.06\\Preferences", 0, 0, &key),
              ce::ERROR_SUCCESS);
    ce::DWORD type = 0, size = 0;
    EXPECT_EQ(ce::RegQueryValueEx(key, u"Values", nullptr, &type, nullptr, &size), ce::ERROR_SUCCESS);
    EXPECT_EQ(type, ce::REG_BINARY);
    EXPECT_EQ(size, 200u);
    ce::RegCloseKey(key);
}

std::atomic<bool> g_letPowerThreadGo{false};

ce::DWORD StubbornPowerThread(void*) {
    while (!g_letPowerThreadGo) ce::Sleep(1000);
    return 1;
}

// A power thread that does not end is waited for 20 s of the phone's clock; the program then
// ends without taking what the thread uses.
TEST_F(CameraPhoneTest, ThePowerThreadIsWaitedForTwentySeconds) {
    Boot();
    g_letPowerThreadGo = false;
    RegisterCameraVariant([](CZuCameraApp& app) { app.MainWindow().m_pfnPowerThread = &StubbornPowerThread; });
    const Started camera = Start();
    const ce::HWND window = WaitWindow();
    ASSERT_NE(window, nullptr);
    device().debug().Clear();
    const ce::DWORD start = ce::GetTickCount();
    ce::PostMessage(window, ce::WM_CLOSE, 0, 0);
    // Its main thread ends; the power thread runs on until let go.
    for (int i = 0; i < 100 && camera.process->threadCount() > 1; ++i) ce::Sleep(1000);
    const auto expected = Joined({
        {ce::WideToUtf8(ce::Format(u"[Dir-IR] : +WM_CLOSE : %d", start))},
        EventThreadEndLines(),
        ExitViewLines(true),
        {ce::WideToUtf8(ce::Format(u"[Dir-IR](%d) : WaitForSingleObject m_htPowerHandling +++", start)),
         ce::WideToUtf8(ce::Format(u"[Dir-IR](%d):WAIT_TIMEOUT WaitForSingleObject m_htPowerHandling", start + 10000)),
         ce::WideToUtf8(ce::Format(u"[Dir-IR](%d):WAIT_TIMEOUT WaitForSingleObject m_htPowerHandling", start + 20000)),
         ce::WideToUtf8(ce::Format(u"[Dir-IR](%d) : WaitForSingleObject m_htPowerHandling ---", start + 20000)),
         "[Dir-IR] : the power thread did not end, its queue and events are kept"},
        DeactivationLines(),
        {"[Dir-IR] : -WM_CLOSE"},
    });
    EXPECT_THAT(CloseLines(Log()), testing::ElementsAreArray(expected));
    // Its exit event is still there for it.
    const ce::HANDLE exitEvent = ce::OpenEvent(ce::EVENT_ALL_ACCESS, ce::FALSE, u"ExitPowerHandlingThreadEvent");
    EXPECT_NE(exitEvent, nullptr);
    if (exitEvent) ce::CloseHandle(exitEvent);
    g_letPowerThreadGo = true;
    EXPECT_EQ(WaitExit(camera.handle), 0);
}

}  // namespace
}  // namespace camera::test
