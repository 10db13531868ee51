// The G-sensor in a camera process on a phone with the sensor library: the conversions between
// display orientations, rotation indexes and EXIF orientations (the slide keyboard making every
// picture upright), the turns of rectangles and points, the service's registry value reaching
// the window as WM_GSENSOR_CHANGED, opening and closing the service, and the one-shot reading.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/cam_gfunc.h"
#include "app/camera_messages.h"
#include "app/camera_modes.h"
#include "app/gsensor.h"
#include "app/main_window.h"
#include "device/exports/gsensor_api.h"
#include "device/gsensor.h"
#include "tests/app/camera_app_fixture.h"

namespace camera::test {
namespace {

constexpr ce::UINT_PTR kGiveUpTimer = 77;

class GSensorTest : public CameraAppTest {
protected:
    void SetUp() override {
        CameraAppTest::SetUp();
        if (BootsSensor()) phone::BootGSensor(device(), phone::DeviceSettings{}, phone::kGSensorName);
        Registry("[HKEY_LOCAL_MACHINE\\Software\\Orlix\\OrlixSensor\\GSensor]\n\"DeviceAvailability\"=dword:1\n");
    }
    virtual bool BootsSensor() const { return true; }
    phone::GSensor& Sensor() { return device().Extension<phone::GSensor>(); }
    static void SetDword(const char16_t* key, const char16_t* name, ce::DWORD value) {
        ce::HKEY opened = nullptr;
        ce::DWORD disposition = 0;
        ASSERT_EQ(ce::RegCreateKeyEx(ce::HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, 0, nullptr, &opened, &disposition),
                  ce::ERROR_SUCCESS);
        ce::RegSetValueEx(opened, name, 0, ce::REG_DWORD, reinterpret_cast<const ce::BYTE*>(&value), sizeof value);
        ce::RegCloseKey(opened);
    }
    static void SetSlide(ce::DWORD open) { SetDword(u"System\\GDI\\ROTATION", u"SlideKey", open); }
    static void SetEvent(ce::DWORD value) { SetDword(ORLIX_GSENSOR_KEY, ORLIX_GSENSOR_EVENT, value); }
    // The body in the camera with a main window.
    void InCamera(const std::function<void(CZuCameraApp&, ce::HWND)>& body) {
        RunInCamera([&](CZuCameraApp& app) {
            ce::WNDCLASS wc{};
            wc.lpfnWndProc = &ce::DefWindowProc;
            wc.lpszClassName = u"GSensorTestMain";
            ce::RegisterClass(&wc);
            const ce::HWND window = ce::CreateWindowEx(0, u"GSensorTestMain", u"Camera", 0, 0, 0, 480, 800, nullptr,
                                                       nullptr, nullptr, nullptr);
            app.MainWindow().m_hWnd = window;
            body(app, window);
            app.GSensor().Close();
            ce::DestroyWindow(window);
            app.MainWindow().m_hWnd = nullptr;
        });
    }
    // The orientation messages that reach the window before a second of the phone's clock
    // passes (wParam of each; lParam must be 1).
    static std::vector<ce::WPARAM> OrientationMessages(ce::HWND window) {
        std::vector<ce::WPARAM> got;
        ce::SetTimer(window, kGiveUpTimer, 1000, nullptr);
        ce::MSG msg{};
        while (ce::GetMessage(&msg, window, 0, 0) > 0) {
            if (msg.message == ce::WM_TIMER && msg.wParam == kGiveUpTimer) break;
            if (msg.message != WM_GSENSOR_CHANGED) continue;
            EXPECT_EQ(msg.lParam, 1);
            got.push_back(msg.wParam);
        }
        ce::KillTimer(window, kGiveUpTimer);
        return got;
    }
    bool Logged(const std::string& text) const {
        const std::vector<std::string> entries = DebugEntries();
        return std::any_of(entries.begin(), entries.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
};

TEST_F(GSensorTest, TheConversionTables) {
    EXPECT_EQ(CGSensor::DmdoToIndex(ce::DMDO_0), 0);
    EXPECT_EQ(CGSensor::DmdoToIndex(ce::DMDO_90), 3);
    EXPECT_EQ(CGSensor::DmdoToIndex(ce::DMDO_180), 2);
    EXPECT_EQ(CGSensor::DmdoToIndex(ce::DMDO_270), 1);
    EXPECT_EQ(CGSensor::DmdoToIndex(3), 1) << "no such orientation";
    EXPECT_EQ(CGSensor::DmdoToIndex(8), 1);
    const ce::DWORD back[] = {ce::DMDO_0, ce::DMDO_270, ce::DMDO_180, ce::DMDO_90, ce::DMDO_0, ce::DMDO_0};
    for (int index = 0; index < 6; ++index) EXPECT_EQ(CGSensor::IndexToDmdo(index), back[index]) << index;
    EXPECT_EQ(CGSensor::IndexToDmdo(-1), ce::DMDO_0);
    const ce::DWORD display[] = {ce::DMDO_90, ce::DMDO_270, ce::DMDO_0, ce::DMDO_180, ce::DMDO_0, ce::DMDO_0};
    for (ce::DWORD code = 0; code < 4; ++code) EXPECT_EQ(CGSensor::SensorCodeToDmdo(code), display[code]) << code;
    EXPECT_EQ(CGSensor::SensorCodeToDmdo(7), ce::DMDO_0);
    EXPECT_EQ(CGSensor::SensorCodeToDmdo(0x10000), ce::DMDO_0);

    struct Case {
        ce::DWORD orientation;
        int rotation;
        ce::WORD exif;
    };
    const Case cases[] = {
        {ce::DMDO_0, 1, 6}, {ce::DMDO_90, 2, 3}, {ce::DMDO_180, 3, 8}, {ce::DMDO_270, 0, 1}, {3, 0, 1},
    };
    InCamera([&](CZuCameraApp&, ce::HWND) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.orientation);
            EXPECT_EQ(CGSensor::GetRotationIndex(c.orientation), c.rotation);
            EXPECT_EQ(CGSensor::GetExifOrientation(c.orientation), c.exif);
        }
        SetSlide(0);
        EXPECT_EQ(CGSensor::GetRotationIndex(ce::DMDO_0), 1) << "the slide keyboard closed";
        EXPECT_FALSE(CamGFunc::IsSlideKeyRotation());
        SetSlide(2);
        EXPECT_TRUE(CamGFunc::IsSlideKeyRotation());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.orientation);
            EXPECT_EQ(CGSensor::GetRotationIndex(c.orientation), 0) << "the slide keyboard open";
            EXPECT_EQ(CGSensor::GetExifOrientation(c.orientation), 1) << "the slide keyboard open";
        }
    });
}

TEST_F(GSensorTest, RectanglesAndPointsTurn) {
    struct RectCase {
        const char* what;
        void (*turn)(int, int, ce::RECT&, int);
        int code;
        ce::RECT in, out;
    };
    const RectCase rects[] = {
        {"the example", &CamGFunc::RotateRect, 3, {10, 20, 110, 220}, {260, 10, 460, 110}},
        {"the other way", &CamGFunc::RotateRect, 1, {10, 20, 110, 220}, {20, 690, 220, 790}},
        {"no quarter", &CamGFunc::RotateRect, 2, {10, 20, 110, 220}, {10, 20, 110, 220}},
        {"by size, 90", &CamGFunc::RotateRectBySize, 2, {10, 20, 110, 220}, {580, 10, 780, 110}},
        {"by size, 270", &CamGFunc::RotateRectBySize, 3, {10, 20, 110, 220}, {20, 370, 220, 470}},
        {"by size, 180", &CamGFunc::RotateRectBySize, 4, {10, 20, 110, 220}, {370, 580, 470, 780}},
        {"by size, upright", &CamGFunc::RotateRectBySize, 1, {10, 20, 110, 220}, {10, 20, 110, 220}},
    };
    for (const RectCase& c : rects) {
        SCOPED_TRACE(c.what);
        ce::RECT r = c.in;
        c.turn(480, 800, r, c.code);
        EXPECT_EQ(r.left, c.out.left);
        EXPECT_EQ(r.top, c.out.top);
        EXPECT_EQ(r.right, c.out.right);
        EXPECT_EQ(r.bottom, c.out.bottom);
    }
    struct PointCase {
        int code;
        ce::POINT in, out;
    };
    const PointCase points[] = {{1, {10, 20}, {20, 790}}, {3, {10, 20}, {460, 10}}, {2, {10, 20}, {10, 20}}};
    for (const PointCase& c : points) {
        SCOPED_TRACE(c.code);
        ce::POINT p = c.in;
        CamGFunc::RotatePoint(480, 800, p, c.code);
        EXPECT_EQ(p.x, c.out.x);
        EXPECT_EQ(p.y, c.out.y);
    }
}

// The service's value, written as the sensor service writes it, reaches the window on its own
// thread's callback: orientations for type 1, nothing for other types, and nothing once closed.
TEST_F(GSensorTest, TheServicesValuePostsTheOrientationToTheWindow) {
    InCamera([&](CZuCameraApp& app, ce::HWND window) {
        CGSensor& sensor = app.GSensor().m_GSensor;
        ASSERT_EQ(sensor.Open(window), 1);
        EXPECT_TRUE(Sensor().ServiceStarted());
        struct Case {
            ce::DWORD value;
            std::vector<ce::WPARAM> posted;
        };
        const Case cases[] = {
            {0x00010000, {ce::DMDO_90}}, {0x00010001, {ce::DMDO_270}}, {0x00010002, {ce::DMDO_0}},
            {0x00010003, {ce::DMDO_180}}, {0x00010007, {ce::DMDO_0}},  {0x00020001, {}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.value);
            SetEvent(c.value);
            EXPECT_EQ(OrientationMessages(window), c.posted);
        }
        EXPECT_TRUE(Logged("[Dir-IR]: GSensor event type:0x2"));
        EXPECT_TRUE(Logged("[Dir-IR]: GSensor output orientation:4"));

        // The window thread keeps what the message brings.
        app.Modes().m_dwCurrentMode = CAMMODE_PREVIEW;
        sensor.SetOrientation(ce::DMDO_270);
        app.GSensor().OnOrientationMessage(WM_GSENSOR_CHANGED, ce::DMDO_90);
        EXPECT_EQ(sensor.Orientation(), ce::DMDO_90);
        app.GSensor().OnOrientationMessage(WM_GSENSOR_CHANGED + 1, ce::DMDO_180);
        EXPECT_EQ(sensor.Orientation(), ce::DMDO_90) << "another message is only logged";
        EXPECT_TRUE(Logged("[Dir-IR]: GSensor command, Msg:0x53e, CurrentMode:0x2"));
        EXPECT_TRUE(Logged("[Dir-IR]: GSensor original orientation:0x4, now orientation:0x1"));

        ASSERT_EQ(sensor.Close(), 1);
        EXPECT_FALSE(Sensor().ServiceStarted());
        EXPECT_EQ(sensor.Orientation(), 0u);
        SetEvent(0x00010000);
        EXPECT_TRUE(OrientationMessages(window).empty()) << "closed";
    });
    EXPECT_TRUE(Logged("[Dir-IR]: --Gensor open, bRet:1"));
    EXPECT_TRUE(Logged("[Dir-IR]: --GSensor close, RetCode:0x0"));
}

TEST_F(GSensorTest, AValueWithoutDataIsAnInvalidCallback) {
    InCamera([&](CZuCameraApp& app, ce::HWND window) {
        ASSERT_EQ(app.GSensor().m_GSensor.Open(window), 1);
        ce::HKEY key = nullptr;
        ASSERT_EQ(ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, ORLIX_GSENSOR_KEY, 0, 0, &key), ce::ERROR_SUCCESS);
        ce::RegDeleteValue(key, ORLIX_GSENSOR_EVENT);
        ce::RegCloseKey(key);
        EXPECT_TRUE(OrientationMessages(window).empty());
    });
    EXPECT_TRUE(Logged("[Dir-IR]: Invalid GSensor callback"));
}

TEST_F(GSensorTest, OpenFailsWithoutTheSensorItsServiceOrAWindow) {
    struct Case {
        const char* what;
        const char* registry;
        bool withWindow;
        const char* line;
    };
    const Case cases[] = {
        {"not available", "\"DeviceAvailability\"=dword:0\n", true, "[Dir-IR]: GSensor is not available"},
        {"no window", "", false, "[Dir-IR]: ++GSensor close"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Registry(std::string("[HKEY_LOCAL_MACHINE\\Software\\Orlix\\OrlixSensor\\GSensor]\n") + c.registry);
        InCamera([&](CZuCameraApp& app, ce::HWND window) {
            CGSensor& sensor = app.GSensor().m_GSensor;
            EXPECT_EQ(sensor.Open(c.withWindow ? window : nullptr), 0);
            EXPECT_EQ(sensor.m_hNotify, nullptr);
            EXPECT_EQ(sensor.m_bStarted, 0);
            EXPECT_FALSE(Sensor().ServiceStarted());
        });
        EXPECT_TRUE(Logged(c.line));
        EXPECT_TRUE(Logged("[Dir-IR]: --Gensor open, bRet:0"));
    }
}

// A phone without the sensor's library has no service to start.
class GSensorWithoutServiceTest : public GSensorTest {
protected:
    bool BootsSensor() const override { return false; }
};

TEST_F(GSensorWithoutServiceTest, OpenFailsWithoutTheServicesEvent) {
    InCamera([&](CZuCameraApp& app, ce::HWND window) {
        EXPECT_EQ(app.GSensor().m_GSensor.Open(window), 0);
        EXPECT_EQ(app.GSensor().m_GSensor.m_hNotify, nullptr);
        ce::DWORD orientation = 99;
        EXPECT_EQ(app.GSensor().m_GSensor.QueryOrientation(&orientation), 0);
        EXPECT_EQ(orientation, 0u);
    });
    EXPECT_TRUE(Logged("[Dir-IR]: Open GSensor event failed"));
    EXPECT_TRUE(Logged("[Dir-IR]: Can't query GSensor capability, code:0x7e"));
}

// The one-shot reading converts the sensor's code, and gives the sensor's handle back once.
TEST_F(GSensorTest, TheReadingConvertsTheCodeAndClosesTheHandleOnce) {
    struct Case {
        ce::DWORD turn;
        ce::DWORD orientation;
    };
    const Case cases[] = {{ce::DMDO_0, ce::DMDO_0}, {ce::DMDO_90, ce::DMDO_90}, {ce::DMDO_180, ce::DMDO_180},
                          {ce::DMDO_270, ce::DMDO_270}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.turn);
        InCamera([&](CZuCameraApp& app, ce::HWND) {
            ASSERT_TRUE(Sensor().Turn(c.turn));
            ce::DWORD orientation = 99;
            ce::SetLastError(0);
            EXPECT_EQ(app.GSensor().m_GSensor.QueryOrientation(&orientation), 1);
            EXPECT_EQ(ce::GetLastError(), 0u) << "no close of a handle that was closed already";
            EXPECT_EQ(orientation, c.orientation);
        });
        EXPECT_EQ(Sensor().OpenHandles(), 0u);
        EXPECT_EQ(Sensor().StaleCloses(), 0u);
    }
    EXPECT_TRUE(Logged("[Dir-IR]: GSensor vendor:Orlix, version:1.0"));
    EXPECT_TRUE(Logged("[Dir-IR]: Get GSensor data output. bRet:1, dwSensorOrientation:4"));
}

TEST_F(GSensorTest, AFailedReadingGivesZero) {
    struct Case {
        const char* what;
        const char* exportName;
        std::int64_t result;
        const char* line;
        unsigned opened;
    };
    const Case cases[] = {
        {"no capability", "OrlixSensorQueryCapability", 0, "[Dir-IR]: Can't query GSensor capability, code:0x57", 0},
        {"no handle", "OrlixSensorOpen", 0, "[Dir-IR]: Open GSensor failed", 0},
        {"no data", "OrlixSensorGetDataOutput", 0, "[Dir-IR]: Get GSensor data output. bRet:0, dwSensorOrientation:0",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sensor().calls().Clear();
        Sensor().calls().SetOverride(c.exportName, {c.result, 0x57, 1});
        InCamera([&](CZuCameraApp& app, ce::HWND) {
            ce::DWORD orientation = 99;
            EXPECT_EQ(app.GSensor().m_GSensor.QueryOrientation(&orientation), 0);
            EXPECT_EQ(orientation, 0u);
        });
        EXPECT_TRUE(Logged(c.line));
        const std::vector<std::string> texts = Sensor().calls().Texts();
        EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                                [](const std::string& t) { return t.rfind("OrlixSensorClose", 0) == 0; }),
                  c.opened)
            << "a handle given is given back";
        EXPECT_EQ(Sensor().OpenHandles(), 0u);
    }
}

// Entering the camera view keeps the reading, else the hold of the on-screen display's rotation.
TEST_F(GSensorTest, TheCameraViewTakesTheReadingOrTheDisplaysRotation) {
    struct Case {
        const char* what;
        bool available;
        const char* failing;
        ce::LONG componentRotation;
        ce::DWORD orientation;
    };
    const Case cases[] = {
        {"read", true, nullptr, 1, ce::DMDO_0},
        {"not available", false, nullptr, 1, ce::DMDO_270},
        {"not read", true, "OrlixSensorGetDataOutput", 0, ce::DMDO_0},
        {"not read, half turned", true, "OrlixSensorGetDataOutput", 2, ce::DMDO_180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sensor().calls().ClearOverrides();
        if (c.failing) Sensor().calls().SetOverride(c.failing, {0, std::nullopt, 1});
        Registry(std::string("[HKEY_LOCAL_MACHINE\\Software\\Orlix\\OrlixSensor\\GSensor]\n\"DeviceAvailability\"=") +
                 (c.available ? "dword:1\n" : "dword:0\n"));
        InCamera([&](CZuCameraApp& app, ce::HWND) {
            ASSERT_TRUE(Sensor().Turn(ce::DMDO_0));
            app.Settings().SetOsdOrientation(c.componentRotation, 0, 1);
            app.GSensor().OnEnterCameraView();
            EXPECT_EQ(app.GSensor().m_GSensor.Orientation(), c.orientation);
            app.GSensor().TakeCaptureKeyOrientation();
            EXPECT_EQ(app.GSensor().CaptureRotationIndex(), CGSensor::GetRotationIndex(c.orientation));
        });
    }
}

}  // namespace
}  // namespace camera::test
