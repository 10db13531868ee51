// The GPS-photo kind on a phone with the device's GPS receiver: which positions the camera keeps
// and for how long, the start-up's wait text, the start-up and poll ticks with their boxes, and
// the position a GPS photo's EXIF carries, read back with exiftool.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "app/camera_messages.h"
#include "app/command_ids.h"
#include "app/gps.h"
#include "app/keys.h"
#include "app/memory_plan.h"
#include "app/message_ids.h"
#include "app/startup_threads.h"
#include "app/storage.h"
#include "app/timer_ids.h"
#include "app/timers.h"
#include "app/camera_strings.h"
#include "device/gps.h"
#include "platform/files/files_service.h"
#include "platform/kernel/clock_service.h"
#include "tests/app/camera_modes_fixture.h"
#include "tests/support/command_run.h"

namespace camera::test {
namespace {

constexpr ce::DWORD kFull = GPS_VALID_UTC_TIME | GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE;

class GpsTest : public CameraModesTest {
public:
    void SetUp() override {
        CameraModesTest::SetUp();
        phone::BootGps(device(), phone::DeviceSettings{}, phone::kGpsLibraryName);
    }
    phone::GpsReceiver& receiver() { return phone::GpsReceiver::Of(device()); }
    static phone::GpsReading Reading(double latitude, double longitude, ce::DWORD fields = kFull) {
        phone::GpsReading reading;
        reading.latitude = latitude;
        reading.longitude = longitude;
        reading.validFields = fields;
        return reading;
    }
    // The GPS-photo kind current as the second profile.
    static void GpsKind(CZuCameraApp& app) {
        CaptureProfile& p = app.Settings().m_profiles[1];
        p.dwKind = CAPTYPE_GPS_PHOTO;
        p.dwProperty = PROP_STILL;
        app.Settings().SetProfile(1);
    }
    std::u16string Text(ce::UINT id) { return CameraStringTable().at(id); }
    // The camera view entered in the GPS-photo kind, the storage checks done and a minute's
    // start-up; false when the sets or the view cannot be made.
    static bool EnterGpsView(CZuCameraApp& app) {
        if (!app.OsdScreen().SetupOsdControls(OSDSET_MAIN)) return false;
        GpsKind(app);
        app.Timers().m_bStorageChecked = 1;
        app.Timers().m_bStoragePromptDone = 1;
        app.Settings().m_dwGpsInitTime = 60000;
        return app.Modes().ToCameraView() == 0;
    }
};

// A full fix is kept and counts while younger than the maximum age, also across the tick
// count's wrap; a partial position is never kept, and without any fix kept nothing counts, even
// while the phone's uptime is below the maximum age.
TEST_F(GpsTest, AFixCountsByItsFieldsAndItsAge) {
    struct Case {
        const char* name;
        std::optional<ce::DWORD> fields;  // the reading's, none: no signal ever
        ce::DWORD lostForMs;              // since the fix was kept; 0: the signal stays
        std::optional<ce::DWORD> startTick;
        bool valid;
        bool storedNow;
    };
    const Case cases[] = {
        {"a full fix read now", kFull, 0, {}, true, true},
        {"a full fix with its altitude", kFull | GPS_VALID_ALTITUDE_WRT_SEA_LEVEL, 0, {}, true, true},
        {"time and latitude, no longitude", GPS_VALID_UTC_TIME | GPS_VALID_LATITUDE, 0, {}, false, false},
        {"latitude and longitude, no time", GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE, 0, {}, false, false},
        {"no signal ever", {}, 0, {}, false, false},
        {"a lost fix 299 s old", kFull, 299000, {}, true, false},
        {"a lost fix 300 s old", kFull, 300000, {}, false, false},
        {"299 s across the tick count's wrap", kFull, 299000, 0xFFFFFFFFu - 1000, true, false},
        {"300 s across the tick count's wrap", kFull, 300000, 0xFFFFFFFFu - 1000, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.startTick) device().clock().SetTick(*c.startTick);
        if (c.fields) receiver().Receive(Reading(-33.8568, 151.2153, *c.fields));
        InCamera([&](CZuCameraApp& app) {
            CCameraGPS& gps = app.Gps().m_CameraGPS;
            gps.SetMaxAge(300000);
            ASSERT_EQ(gps.InitialGPS(), 1);
            if (c.lostForMs) {
                receiver().Lose();
                ce::Sleep(c.lostForMs);
            }
            bool storedNow = !c.storedNow;
            EXPECT_EQ(gps.IsPositionValid(&storedNow), c.valid);
            EXPECT_EQ(storedNow, c.storedNow);
            const bool kept = c.fields && (*c.fields & kFull) == kFull;
            EXPECT_EQ(gps.HasFix(), kept ? 1 : 0);
            GPS_POSITION fix{};
            EXPECT_EQ(gps.GetPosition(&fix), kept ? 1 : 0);
            if (kept) {
                EXPECT_DOUBLE_EQ(fix.dblLatitude, -33.8568);
                EXPECT_DOUBLE_EQ(fix.dblLongitude, 151.2153);
                EXPECT_EQ(fix.dwSize, sizeof(GPS_POSITION));
            }
            EXPECT_TRUE(Logged(c.storedNow ? "+++[Camera]+++ Position data Valid" : "+++[Camera]+++ Position data Invalid"));
            gps.Reset();
            EXPECT_EQ(gps.HasFix(), 0);
            EXPECT_EQ(receiver().OpenCount(), 0u);
        });
    }
}

// A receiver whose service is off, or that is not multiplexed, stays closed: no position is read.
TEST_F(GpsTest, AReceiverThatCannotOpenGivesNoPosition) {
    struct Case {
        const char* name;
        ce::DWORD service;
        const char16_t* prefix;
        bool failOpen;
    };
    const Case cases[] = {
        {"service off", SERVICE_STATE_OFF, phone::kGpsMultiplexPrefix, false},
        {"not multiplexed", SERVICE_STATE_ON, u"", false},
        {"the open refused", SERVICE_STATE_ON, phone::kGpsMultiplexPrefix, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        receiver().Receive(Reading(1, 2));
        receiver().SetServiceState(c.service);
        receiver().SetMultiplexPrefix(c.prefix);
        receiver().FailOpen(c.failOpen);
        InCamera([&](CZuCameraApp& app) {
            EXPECT_EQ(app.Gps().m_CameraGPS.InitialGPS(), 0);
            EXPECT_FALSE(app.Gps().m_CameraGPS.IsOpen());
            EXPECT_EQ(app.Gps().m_CameraGPS.HasFix(), 0);
        });
        for (const std::string& call : receiver().Calls()) EXPECT_NE(call.rfind("GPSGetPosition", 0), 0u) << call;
        EXPECT_FALSE(Logged("[CGPSControl::GPSOpen] : GPSOpen"));
    }
}

// Dots while 11 s or more of the start-up remain (one more pair a refresh, four steps round),
// then the seconds left, never below 0.
TEST_F(GpsTest, TheWaitTextCountsTheSecondsBelowElevenSeconds) {
    struct Case {
        ce::LONG remainingMs;
        ce::DWORD dots;
        std::u16string tail;
    };
    const Case cases[] = {
        {12000, 0, u""},
        {11000, 1, u". "},
        {30000, 3, u". . . "},
        {30000, 5, u". "},
        {10999, 0, u"\nAbout 10 seconds left"},
        {10000, 2, u"\nAbout 10 seconds left"},
        {500, 0, u"\nAbout 0 seconds left"},
        {-2000, 0, u"\nAbout 0 seconds left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remainingMs);
        InFreshCamera([&](CZuCameraApp& app) {
            const CZuOSDMsgBox& box = MakeMessageBox(app);
            ASSERT_TRUE(app.OsdScreen().SetupOsdControls(OSDSET_MAIN));
            app.Settings().m_dwGpsInitTime = 60000;
            app.Timers().m_dwGpsWaitStart = ce::GetTickCount() - static_cast<ce::DWORD>(60000 - c.remainingMs);
            app.Gps().m_nGpsWaitDots = c.dots;
            app.Gps().UpdateGpsWaitText();
            EXPECT_EQ(ce::WideToUtf8(BoxText(box, kMsgBoxBody)), ce::WideToUtf8(Text(IDS_GPS_SEARCHING) + c.tail));
            EXPECT_EQ(app.Gps().m_nGpsWaitDots, c.dots + 1);
        });
    }
}

// A GPS photo from the program's own encoder carries the kept fix in its GPS directory, south
// and west as negative degrees (to the whole second the writer keeps), with the fix's UTC date;
// without a fix the photo has no GPS directory.
TEST_F(GpsTest, AGpsPhotoCarriesItsFixInItsExif) {
    struct Case {
        const char* name;
        std::optional<phone::GpsReading> reading;
        double tolerance;  // degrees
    };
    const Case cases[] = {
        {"north and east, whole seconds", Reading(52.5, 13.375), 1e-9},
        {"south and west, whole seconds", Reading(-22.75, -43.125), 1e-9},
        {"half a degree south", Reading(-0.5, 0.25), 1e-9},
        {"south and east, cut to the second", Reading(-33.8568, 151.2153), 1.0 / 3600},
        {"no fix", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.reading) receiver().Receive(*c.reading);
        std::u16string saved;
        std::string date;
        InCamera([&](CZuCameraApp& app) {
            GpsKind(app);
            CaptureProfile& p = app.Settings().m_profiles[1];
            p.dwCaptureFormat = 2;
            p.dwSizeCode[1] = 4;  // the program's own encoder
            app.Settings().m_prefs.dwNextGpsNumber = 1;
            app.Settings().m_strGpsPrefix = u"GPS";
            app.Gps().m_CameraGPS.SetMaxAge(300000);
            app.Gps().m_CameraGPS.InitialGPS();
            GPS_POSITION fix{};
            if (app.Gps().m_CameraGPS.GetPosition(&fix)) {
                char text[32];
                std::snprintf(text, sizeof text, "%04u:%02u:%02u", fix.stUTCTime.wYear, fix.stUTCTime.wMonth,
                              fix.stUTCTime.wDay);
                date = text;
            }
            ASSERT_EQ(app.DriverConnection().CameraInit(), 0);
            app.Storage().SetupSavePath(0);
            ASSERT_EQ(app.MemoryPlan().AllocateBuffer(CamMemoryPlan::BUF_SAVE), 1);
            app.Modes().m_dwCurrentMode = CAMMODE_IDLE;
            app.Modes().OnEnterRecImage();
            ASSERT_EQ(app.Modes().CurrentMode() & CAMMODE_CAPTURING, CAMMODE_CAPTURING);
            // The driver's record says whether the photo has a position.
            ASSERT_TRUE(driver().exifInfo());
            EXPECT_EQ(driver().exifInfo()->dwGpsPosition, c.reading ? 1u : 0u);
            app.StillRoad().StartCaptureImage();
            app.StillRoad().WaitCaptureThreads(0);
            EXPECT_EQ(app.StillRoad().m_dwCaptureError, 0u);
            saved = app.Storage().m_strLastCapture.CStr();
        });
        ASSERT_FALSE(saved.empty());
        const std::filesystem::path file = device().files().HostPath(saved.c_str());
        if (std::system("command -v exiftool >/dev/null 2>&1") != 0) {
            ADD_FAILURE() << "exiftool is missing (scripts/test installs it)";
            continue;
        }
        const ce::test::CommandRun read = ce::test::RunCommandLine(
            "exiftool -s3 -n -f -Composite:GPSLatitude -Composite:GPSLongitude -GPS:GPSLatitudeRef "
            "-GPS:GPSLongitudeRef -GPS:GPSDateStamp '" + file.string() + "' 2>/dev/null");
        std::istringstream lines(read.output);
        std::string latitude, longitude, latitudeRef, longitudeRef, stamp;
        std::getline(lines, latitude);
        std::getline(lines, longitude);
        std::getline(lines, latitudeRef);
        std::getline(lines, longitudeRef);
        std::getline(lines, stamp);
        if (!c.reading) {
            EXPECT_EQ(read.output, "-\n-\n-\n-\n-\n");
            continue;
        }
        EXPECT_NEAR(std::stod(latitude), c.reading->latitude, c.tolerance) << read.output;
        EXPECT_NEAR(std::stod(longitude), c.reading->longitude, c.tolerance) << read.output;
        EXPECT_EQ(latitudeRef, c.reading->latitude > 0 ? "N" : "S");
        EXPECT_EQ(longitudeRef, c.reading->longitude > 0 ? "E" : "W");
        EXPECT_EQ(stamp, date);
    }
}

// The start-up tick opens the receiver, shows the wait box with the camera released and, once a
// fix is kept, answers it: the camera opens again and the poll (145) follows. A receiver that
// cannot open shows its box and stops the start-up; a start-up that runs out of time switches to
// the photo kind.
TEST_F(GpsTest, TheStartUpTickWaitsForAFixInItsBox) {
    struct Case {
        const char* name;
        bool fix;
        bool opens;
        ce::DWORD initTimeMs;
        ce::LONG caller;  // of the box shown
        bool answered;
        ce::DWORD kindAfter;
    };
    const Case cases[] = {
        {"a fix at once", true, true, 60000, kMsgBoxCallerGpsWait, true, CAPTYPE_GPS_PHOTO},
        {"no fix yet", false, true, 60000, kMsgBoxCallerGpsWait, false, CAPTYPE_GPS_PHOTO},
        {"no fix in the time", false, true, 1000, kMsgBoxCallerGpsWait, true, CAPTYPE_PHOTO},
        {"the receiver cannot open", true, false, 60000, kMsgBoxCallerGpsFailed, false, CAPTYPE_GPS_PHOTO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.fix) receiver().Receive(Reading(48.8584, 2.2945));
        receiver().SetServiceState(c.opens ? SERVICE_STATE_ON : SERVICE_STATE_OFF);
        InCamera([&](CZuCameraApp& app) {
            const CZuOSDMsgBox& box = MakeMessageBox(app);
            ASSERT_TRUE(app.OsdScreen().SetupOsdControls(OSDSET_MAIN));
            GpsKind(app);
            app.Settings().m_profiles[1].dwCaptureFormat = 2;
            app.Settings().m_profiles[1].dwSizeCode[1] = 4;
            app.Timers().m_bStorageChecked = 1;
            app.Timers().m_bStoragePromptDone = 1;
            app.Settings().m_dwGpsInitTime = c.initTimeMs;
            app.Gps().m_CameraGPS.SetMaxAge(300000);
            ASSERT_EQ(app.Modes().ToCameraView(), 0);
            const ce::HWND window = app.MainWindow().m_hWnd;
            // The preview's entry starts the start-up.
            EXPECT_TRUE(TimerDueWithin(window, kTimerGpsInit, 200));
            app.Timers().OnTimer(kTimerGpsInit);
            if (c.initTimeMs < 60000) {
                // The next tick after the start-up's time.
                ce::Sleep(c.initTimeMs + 1);
                app.Timers().OnTimer(kTimerGpsInit);
            }
            EXPECT_EQ(app.Commands().m_nMsgBoxCaller, c.answered ? 0 : c.caller);
            EXPECT_EQ(box.IsShown(), !c.answered);
            EXPECT_EQ(ce::WideToUtf8(BoxText(box, kMsgBoxTitle)), ce::WideToUtf8(Text(IDS_GPS_TITLE)));
            EXPECT_EQ(app.Settings().CurrentKind(), c.kindAfter);
            if (c.caller == kMsgBoxCallerGpsFailed) {
                EXPECT_EQ(ce::WideToUtf8(BoxText(box, kMsgBoxBody)), ce::WideToUtf8(Text(IDS_GPS_CANNOT_OPEN)));
                EXPECT_FALSE(TimerDueWithin(window, kTimerGpsInit, 400));
                return;
            }
            if (!c.answered) {
                // Waiting without the camera.
                EXPECT_EQ(driver().state(), phone::CameraDriver::State::Closed);
                EXPECT_TRUE(TimerDueWithin(window, kTimerGpsInit, 200));
                return;
            }
            EXPECT_TRUE(Logged("+++[Camera]+++ GPS initial successed"));
            if (c.kindAfter != CAPTYPE_GPS_PHOTO) return;
            EXPECT_EQ(app.Gps().m_CameraGPS.HasFix(), 1);
            // The camera is back for the photo.
            EXPECT_NE(driver().state(), phone::CameraDriver::State::Closed);
            EXPECT_FALSE(TimerDueWithin(window, kTimerGpsInit, 400));
            EXPECT_TRUE(TimerDueWithin(window, kTimerGpsPoll, 1000));
            // The poll finds the fix, and the controls show the GPS indicator at its fix frame.
            app.Timers().OnTimer(kTimerGpsPoll);
            EXPECT_FALSE(box.IsShown());
            app.Commands().SetOsdShowState(1);
            app.OsdScreen().UpdateOsdScreen(0);
            CZuOSDManager& osd = *app.Painting().m_pOsdMgr;
            EXPECT_EQ(osd.SendCommand(7018, kOsdCmdIsShown, 0, 0), 1);
            EXPECT_EQ(osd.SendCommand(7018, kOsdCmdGetFrame, 0, 0), 1);
            // Then loses it: the lost box, and the fix is gone.
            receiver().Lose();
            app.Gps().m_CameraGPS.SetMaxAge(0);
            ce::Sleep(6000);
            app.Timers().OnTimer(kTimerGpsPoll);
            EXPECT_TRUE(box.IsShown());
            EXPECT_EQ(app.Commands().m_nMsgBoxCaller, kMsgBoxCallerGpsLost);
            EXPECT_EQ(ce::WideToUtf8(BoxText(box, kMsgBoxBody)), ce::WideToUtf8(Text(IDS_GPS_LOST)));
            EXPECT_EQ(app.Gps().m_CameraGPS.HasFix(), 0);
            EXPECT_FALSE(TimerDueWithin(window, kTimerGpsPoll, 1000));
        });
    }
}

// The power thread's close reaches the window thread as a message: from its own thread it
// leaves the box, the timers and the driver alone; the window thread then closes.
TEST_F(GpsTest, ACloseFromAnotherThreadRunsOnTheWindowThread) {
    receiver().SetServiceState(SERVICE_STATE_ON);
    InCamera([&](CZuCameraApp& app) {
        const CZuOSDMsgBox& box = MakeMessageBox(app);
        ASSERT_TRUE(EnterGpsView(app));
        app.Timers().OnTimer(kTimerGpsInit);
        ASSERT_TRUE(box.IsShown());
        ASSERT_EQ(driver().state(), phone::CameraDriver::State::Closed);
        const auto close = [](void* object) -> ce::DWORD {
            static_cast<CZuCameraApp*>(object)->Gps().CloseGPS(1);
            return 0;
        };
        const ce::HANDLE thread = ce::CreateThread(nullptr, 0, close, &app, 0, nullptr);
        ASSERT_EQ(ce::WaitForSingleObject(thread, ce::INFINITE), ce::WAIT_OBJECT_0);
        ce::CloseHandle(thread);
        EXPECT_TRUE(box.IsShown());
        EXPECT_EQ(driver().state(), phone::CameraDriver::State::Closed);
        EXPECT_TRUE(app.Gps().m_CameraGPS.IsOpen());
        ce::MSG msg{};
        ASSERT_TRUE(ce::PeekMessage(&msg, app.MainWindow().m_hWnd, WM_CLOSE_GPS, WM_CLOSE_GPS, ce::PM_REMOVE));
        EXPECT_EQ(msg.wParam, 1u);
        // As the window procedure hands it on.
        app.Gps().CloseGPS(static_cast<int>(msg.wParam));
        EXPECT_FALSE(box.IsShown());
        EXPECT_FALSE(app.Gps().m_CameraGPS.IsOpen());
        EXPECT_TRUE(Logged("[CZuCameraApp::CloseGPS()] : After Close Message Box"));
    });
}

// Leaving the camera view (suspend, a file review, the close) while a GPS box is up answers the
// box without entering the view again: the driver stays closed, the receiver closed and the
// start-up is not armed again.
TEST_F(GpsTest, LeavingTheViewWithItsBoxUpStaysOutOfIt) {
    for (const bool lost : {false, true}) {
        SCOPED_TRACE(lost ? "the lost box" : "the wait box");
        TearDown();
        SetUp();
        if (lost) receiver().Receive(Reading(48.8584, 2.2945));
        receiver().SetServiceState(SERVICE_STATE_ON);
        InCamera([&](CZuCameraApp& app) {
            const CZuOSDMsgBox& box = MakeMessageBox(app);
            app.Gps().m_CameraGPS.SetMaxAge(300000);
            ASSERT_TRUE(EnterGpsView(app));
            app.StartupThreads().WaitLoadRcThread(1);
            const ce::HWND window = app.MainWindow().m_hWnd;
            app.Timers().OnTimer(kTimerGpsInit);
            if (lost) {
                ASSERT_EQ(app.Gps().m_CameraGPS.HasFix(), 1);
                receiver().Lose();
                app.Gps().m_CameraGPS.SetMaxAge(0);
                ce::Sleep(6000);
                app.Timers().OnTimer(kTimerGpsPoll);
                ASSERT_EQ(app.Commands().m_nMsgBoxCaller, kMsgBoxCallerGpsLost);
                ASSERT_TRUE(app.Modes().IsCameraView());
            } else {
                ASSERT_EQ(app.Commands().m_nMsgBoxCaller, kMsgBoxCallerGpsWait);
            }
            ASSERT_TRUE(box.IsShown());
            TimerDueWithin(window, kTimerGpsInit, 0);
            const std::size_t before = LogLines().size();
            app.Modes().ExitCameraView();
            EXPECT_FALSE(box.IsShown());
            EXPECT_FALSE(app.Modes().IsCameraView());
            EXPECT_EQ(driver().state(), phone::CameraDriver::State::Closed);
            EXPECT_EQ(app.StartupThreads().m_htLoadRc, nullptr);
            EXPECT_FALSE(app.Gps().m_CameraGPS.IsOpen());
            EXPECT_FALSE(TimerDueWithin(window, kTimerGpsInit, 400));
            const std::vector<std::string> lines = LogLines();
            EXPECT_EQ(std::count(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end(), "  ToCameraView() OK"), 0);
        });
    }
}

}  // namespace
}  // namespace camera::test
