// The camera driver as the camera program meets it: its library loaded by name, its exports
// called through the program's own declarations, and the sensor publication it does at boot.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "device/camera_driver/camera_driver.h"
#include "device/camera_driver/property_store.h"
#include "device/camera_driver/sensor_publisher.h"
#include "device/device_ini.h"
#include "device/exports/camera_driver_api.h"
#include "device/module_variants.h"
#include "platform/clock.h"
#include "platform/kernel.h"
#include "platform/modules.h"
#include "platform/registry.h"
#include "platform/registry/registry_service.h"
#include "platform/text.h"
#include "tests/support/device_fixture.h"

namespace {

// The records and callbacks are the program's (capture/); the driver's own names are phone::'s.
using phone::CameraDriver;
using phone::CameraDriverImage;
using phone::CameraPropertyStore;
using phone::DeviceSettings;
using phone::kCameraDriverKey;
using phone::kCameraDriverName;
using phone::kDriverErrorBusy;
using phone::kDriverErrorNoSuchCamera;
using phone::kDriverErrorNotReady;
using phone::kSensorTypeUnknown;
using phone::kSensorTypeValue;
using phone::ModuleCall;
using phone::ParseDeviceSettings;
using phone::RegisterWithoutExport;
using phone::SensorPublisher;

// --- the sensor publication ---

class SensorPublisherTest : public ce::test::DeviceTest {
protected:
    // The published value; nullopt when the key or the value is missing.
    static std::optional<ce::DWORD> SensorType() {
        ce::HKEY key = nullptr;
        // The key is opened afresh on each call, so a key that the publisher removes or rewrites
        // between two reads is seen as it stands.
        if (ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, kCameraDriverKey, 0, 0, &key) != ce::ERROR_SUCCESS) {
            return std::nullopt;
        }
        ce::DWORD value = 0, size = sizeof value, type = 0;
        const ce::LONG result =
            ce::RegQueryValueEx(key, kSensorTypeValue, nullptr, &type, reinterpret_cast<ce::BYTE*>(&value), &size);
        ce::RegCloseKey(key);
        // A value of another type counts as missing, since its bytes would not be a meaningful
        // DWORD.
        if (result != ce::ERROR_SUCCESS || type != ce::REG_DWORD) return std::nullopt;
        return value;
    }
    // SensorType gives nullopt both for a missing key and for a missing value; this tells the two
    // apart for the test that expects the whole key to go.
    static bool DriverKeyExists() {
        ce::HKEY key = nullptr;
        if (ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, kCameraDriverKey, 0, 0, &key) != ce::ERROR_SUCCESS) return false;
        ce::RegCloseKey(key);
        return true;
    }
};

// What a program polling the value sees over time, on the virtual clock; the driver's own view
// of the type follows the registry's.
TEST_F(SensorPublisherTest, PublishesAsConfigured) {
    struct Case {
        const char* ini;
        ce::DWORD before;  // ms after boot, still 0xFFFF
        std::optional<ce::DWORD> last;
    };
    // An empty ini stands for the default settings, which publish 0x1010 no sooner than 1999 ms.
    // The second row shows that 0 is a real published value, distinct from "not known". With
    // "none" the value stays at 0xFFFF to the end, so the last column equals the starting one.
    const Case cases[] = {
        {"", 1999, 0x1010},
        {"sensor=0\nsensor-delay-ms=500\n", 499, 0},
        {"sensor=none\n", 60000, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        ce::Registry& registry = device().registry();
        registry.Clear();
        // A value left from the boot before is taken back to "not known".
        registry.Load("[HKLM\\Drivers\\BuiltIn\\Camera]\n\"SensorType\"=dword:00001010\n");
        // Taken before the publisher exists, so the final wait can be counted from the boot and
        // not from the end of the first sleep.
        const ce::DWORD start = ce::GetTickCount();
        SensorPublisher publisher(ParseDeviceSettings(c.ini, "device.ini"));
        // No time has passed since the constructor, so the publisher must overwrite the leftover
        // 0x1010 while it is being built. Otherwise a polling program would take the old type for
        // a fresh one.
        EXPECT_EQ(SensorType(), kSensorTypeUnknown);
        ce::Sleep(c.before);
        EXPECT_EQ(SensorType(), kSensorTypeUnknown);
        EXPECT_EQ(publisher.published(), kSensorTypeUnknown);
        // Sleeps whatever is left of 100 seconds: after a first wait of 1999 ms that is 98001 ms.
        // The subtraction is unsigned, so a row's first wait has to stay below 100000.
        ce::Sleep(100000 - (ce::GetTickCount() - start));
        EXPECT_EQ(SensorType(), c.last);
        EXPECT_EQ(publisher.published(), c.last);
    }
}

TEST_F(SensorPublisherTest, NoDelayPublishesAtOnce) {
    // There is no sleep before the checks, so a delay of 0 has to publish inside the constructor.
    // The value is given in hexadecimal, and 0x2A must come through unchanged.
    SensorPublisher publisher(ParseDeviceSettings("sensor=0x2A\nsensor-delay-ms=0\n", "device.ini"));
    EXPECT_EQ(SensorType(), 0x2Au);
    EXPECT_EQ(publisher.published(), 0x2Au);
}

TEST_F(SensorPublisherTest, MissingDriverKeyIsRemovedAndNeverComes) {
    // The key is put there first, so its absence afterwards is the publisher's doing and not just
    // the state of an empty registry.
    device().registry().Load("[HKLM\\Drivers\\BuiltIn\\Camera]\n\"Prefix\"=\"CAM\"\n");
    SensorPublisher publisher(ParseDeviceSettings("driver-key=missing\n", "device.ini"));
    EXPECT_FALSE(DriverKeyExists());
    // Long past the delays used in the other tests, so a late publication that created the key
    // again would be caught.
    ce::Sleep(60000);
    EXPECT_FALSE(DriverKeyExists());
    EXPECT_EQ(publisher.published(), kSensorTypeUnknown);
}

// A phone shut down before the driver published: the publication ends without publishing.
TEST_F(SensorPublisherTest, EndsBeforeItsDelayWithoutPublishing) {
    {
        SensorPublisher publisher(ParseDeviceSettings("sensor-delay-ms=5000\n", "device.ini"));
        // The publisher is destroyed at 100 ms of its 5000. The sleep after the block then carries
        // the clock past the moment of publication, where a timer that outlived its owner would
        // write the value.
        ce::Sleep(100);
    }
    ce::Sleep(10000);
    EXPECT_EQ(SensorType(), kSensorTypeUnknown);
}

// --- the library, through the program's declarations ---

// The exports of the library now registered, looked up by name as the program does.
struct DriverApi {
    ce::HMODULE module = nullptr;
    PFN_Camera_Init init = nullptr;
    PFN_Camera_Deinit deinit = nullptr;
    PFN_Camera_Begin begin = nullptr;
    PFN_Camera_End end = nullptr;
    PFN_Camera_GetProperty getProperty = nullptr;
    PFN_Camera_SetProperty setProperty = nullptr;
    PFN_Camera_SetRecordParams setRecordParams = nullptr;
    PFN_Camera_SetStillImgParams setStillImgParams = nullptr;
    PFN_Camera_EncodeJPEG encodeJpeg = nullptr;
    PFN_Camera_JPEG_EXIF_INFO exifInfo = nullptr;
    PFN_Camera_FlashLight flashLight = nullptr;

    static DriverApi Load() {
        // The library is looked up by name at the time of the call, so the result depends on which
        // image is registered then. A field whose export is absent ends up null, which the test of
        // a variant without the flash light relies on.
        DriverApi api;
        api.module = ce::LoadLibrary(CAMERA_DRIVER_DLL);
        // The field is taken by reference with its own type, so one lambda serves entries with
        // different signatures.
        const auto get = [&](auto& field, const ce::WCHAR* name) {
            ce::BindProc(api.module, name, field);
        };
        get(api.init, u"Camera_Init");
        get(api.deinit, u"Camera_Deinit");
        get(api.begin, u"Camera_Begin");
        get(api.end, u"Camera_End");
        get(api.getProperty, u"Camera_GetProperty");
        get(api.setProperty, u"Camera_SetProperty");
        get(api.setRecordParams, u"Camera_SetRecordParams");
        get(api.setStillImgParams, u"Camera_SetStillImgParams");
        get(api.encodeJpeg, u"Camera_EncodeJPEG");
        get(api.exifInfo, u"Camera_JPEG_EXIF_INFO");
        get(api.flashLight, u"Camera_FlashLight");
        return api;
    }
};

// Neither callback does anything with a frame. The tests need them as addresses: Camera_Begin's
// checks turn on whether a callback is set, and one test compares the stored pointer with this
// function.
void StillCallback(ce::BYTE*, ce::DWORD, ce::DWORD) {}
void RecordCallback(ce::BYTE*, ce::DWORD, ce::DWORD) {}

// A preview of the main camera as the program fills it: 1280 x 960 cropped to 640 x 480.
CameraStartParam PreviewRecord() {
    CameraStartParam param{};
    param.byStartMode = CAMERA_START_PREVIEW;
    param.nSourceWidth = 1280;
    param.nSourceHeight = 960;
    // The crop's edges are inclusive: 320 to 959 is 640 columns and 240 to 719 is 480 rows. A
    // right edge equal to the source width is therefore already one column too far.
    param.nCropLeft = 320;
    param.nCropTop = 240;
    param.nCropRight = 959;
    param.nCropBottom = 719;
    param.byDisplay = 1;
    param.nScreenRight = 479;
    param.nScreenBottom = 639;
    param.byFixed[1] = 8;
    param.byDriverKind = CAMERA_KIND_PREVIEW;
    return param;
}

CameraStartParam StillRecord() {
    // Built on the preview, so fields not set again below, such as the screen's edges, keep the
    // preview's values. The mode, the kind and the callback have to change together, since a
    // record that mixes them is refused.
    CameraStartParam param = PreviewRecord();
    param.byStartMode = CAMERA_START_STILL;
    param.nSourceWidth = 2592;
    param.nSourceHeight = 1944;
    param.nCropLeft = param.nCropTop = 0;
    param.nCropRight = 2591;
    param.nCropBottom = 1943;
    param.byDisplay = 0;
    param.pfnCallback = ToCameraCallback(&StillCallback);
    param.byDriverKind = CAMERA_KIND_STILL;
    return param;
}

class CameraDriverTest : public ce::test::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        DeviceSettings settings;
        // With no delay the sensor type is published during the boot. At the default delay
        // Camera_Init would answer "not ready" until the virtual clock had moved on.
        settings.sensorDelayMs = 0;
        BootPhone(settings);
        api = DriverApi::Load();
        ASSERT_NE(api.module, nullptr);
    }
    CameraDriver& driver() { return CameraDriver::Of(device()); }
    // Opens the main camera; the log starts after it.
    void Open() {
        // 99 is no code that the tests expect, so reading 0 afterwards proves that Camera_Init
        // wrote the result. A failed assertion here ends only this helper, and the calling test
        // runs on.
        ce::DWORD error = 99;
        ASSERT_TRUE(api.init(CAMERA_INDEX_MAIN, &error));
        ASSERT_EQ(error, 0u);
        // Clearing the log drops the Camera_Init entry, so the tests can compare the log from
        // their own first call.
        driver().calls().Clear();
    }
    std::vector<std::string> Log() { return driver().calls().Texts(); }

    DriverApi api;
};

TEST_F(CameraDriverTest, ExportsEveryEntryByName) {
    for (const CameraDriverExport& entry : CAMERA_DRIVER_EXPORTS) {
        EXPECT_NE(ce::GetProcAddress(api.module, entry.name), nullptr) << ce::WideToUtf8(entry.name);
    }
    EXPECT_EQ(ce::GetProcAddress(api.module, u"camera_init"), nullptr) << "names compare with case";
    EXPECT_EQ(ce::GetProcAddress(api.module, u"Camera_Preview"), nullptr);
}

// Init, Begin, End and Deinit in and out of turn, read back from the call log.
TEST_F(CameraDriverTest, KeepsItsStateHonest) {
    CameraStartParam preview = PreviewRecord();
    CameraStartParam still = StillRecord();
    ce::DWORD value = 0, error = 0;
    RecordParam record{};
    // The steps form one sequence on one driver, so each row starts from the state the row before
    // left. Inserting or moving one changes what the later rows should answer. Among the rules
    // walked through are that a second Init is refused with 170 and keeps the first, that a valid
    // still cannot start while a preview runs, and that Deinit during a run ends it without a
    // separate Camera_End.
    const struct {
        std::function<ce::BOOL()> call;
        const char* logged;
        CameraDriver::State after;
    } steps[] = {
        {[&] { return api.begin(&preview); }, "Camera_Begin(2, 0) = 0", CameraDriver::State::Closed},
        {[&] { return api.end(); }, "Camera_End() = 0", CameraDriver::State::Closed},
        {[&] { return api.deinit(); }, "Camera_Deinit() = 0", CameraDriver::State::Closed},
        {[&] { return api.getProperty(CAMERA_PROPERTY_BRIGHTNESS, &value); }, "Camera_GetProperty(5) = 0",
         CameraDriver::State::Closed},
        {[&] { return api.setProperty(CAMERA_PROPERTY_BRIGHTNESS, &value); }, "Camera_SetProperty(5, 0) = 0",
         CameraDriver::State::Closed},
        {[&] { return api.init(CAMERA_INDEX_MAIN, &error); }, "Camera_Init(1) = 1 -> 0",
         CameraDriver::State::Initialised},
        {[&] { return api.init(CAMERA_INDEX_MAIN, &error); }, "Camera_Init(1) = 0 -> 170",
         CameraDriver::State::Initialised},
        {[&] { return api.end(); }, "Camera_End() = 0", CameraDriver::State::Initialised},
        {[&] { return api.begin(&preview); }, "Camera_Begin(2, 0) = 1", CameraDriver::State::Running},
        {[&] { return api.begin(&still); }, "Camera_Begin(4, 2) = 0", CameraDriver::State::Running},
        {[&] { return api.setRecordParams(&record); }, "Camera_SetRecordParams(0, 0, 0) = 0",
         CameraDriver::State::Running},
        {[&] { return api.end(); }, "Camera_End() = 1", CameraDriver::State::Initialised},
        {[&] { return api.begin(&still); }, "Camera_Begin(4, 2) = 1", CameraDriver::State::Running},
        {[&] { return api.deinit(); }, "Camera_Deinit() = 1", CameraDriver::State::Closed},
        {[&] { return api.end(); }, "Camera_End() = 0", CameraDriver::State::Closed},
        {[&] { return api.begin(nullptr); }, "Camera_Begin(null) = 0", CameraDriver::State::Closed},
        {[&] { return api.init(CAMERA_INDEX_MAIN, nullptr); }, "Camera_Init(1, null) = 0", CameraDriver::State::Closed},
    };
    std::vector<std::string> expected;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.logged);
        const std::string logged = step.logged;
        // The expected result is read out of the log text, so each row states it once.
        // "Camera_End() = 1" matches the first test; "Camera_Init(1) = 1 -> 0" matches the second,
        // because Init's error code follows the result. "Camera_Init(1) = 0 -> 170" matches
        // neither and so stands for a refusal.
        EXPECT_EQ(step.call() != 0, logged.ends_with(" = 1") || logged.find(" = 1 ->") != std::string::npos);
        EXPECT_EQ(driver().state(), step.after);
        expected.push_back(step.logged);
    }
    EXPECT_EQ(Log(), expected);
    // Deinit came while the still was running, so the stored record must have been dropped with
    // the run.
    EXPECT_FALSE(driver().run());
}

// The run's record is kept as it came; the call log holds a copy of it too.
TEST_F(CameraDriverTest, KeepsTheRunsRecord) {
    Open();
    CameraStartParam still = StillRecord();
    // StillRecord leaves this field alone, so finding 2591 in the driver shows that the caller's
    // own record was kept and not one filled in anew.
    still.nEncodeRight = 2591;
    ASSERT_TRUE(api.begin(&still));
    ASSERT_TRUE(driver().run());
    EXPECT_EQ(driver().run()->nEncodeRight, 2591);
    EXPECT_EQ(reinterpret_cast<void*>(driver().run()->pfnCallback), reinterpret_cast<void*>(&StillCallback));
    const std::vector<ModuleCall> calls = driver().calls().Calls();
    // Open cleared the log, so the only entry is Camera_Begin, and its attached record can be read
    // back by type.
    ASSERT_EQ(calls.size(), 1u);
    const auto logged = calls[0].Record<phone::CameraStartParam>();
    EXPECT_EQ(logged.nSourceWidth, 2592);
    EXPECT_EQ(logged.nCropBottom, 1943);
    EXPECT_EQ(logged.byDriverKind, CAMERA_KIND_STILL);
}

TEST_F(CameraDriverTest, InitOpensOnlyACameraThePhoneHas) {
    // The default type 0x1010 offers cameras 1 and 2, while 0x0010 offers only camera 1. Index 0
    // is no camera at all. A type of 0, an unpublished type, a missing key and a delay still
    // running give the same "not ready" code, so the caller cannot tell them apart by it.
    const struct {
        const char* ini;
        ce::DWORD index;
        ce::DWORD error;  // 0: opened
    } cases[] = {
        {"sensor-delay-ms=0\n", 1, 0},
        {"sensor-delay-ms=0\n", 2, 0},
        {"sensor-delay-ms=0\n", 0, kDriverErrorNoSuchCamera},
        {"sensor-delay-ms=0\n", 3, kDriverErrorNoSuchCamera},
        {"sensor=0x0010\nsensor-delay-ms=0\n", 1, 0},
        {"sensor=0x0010\nsensor-delay-ms=0\n", 2, kDriverErrorNoSuchCamera},
        {"sensor=0\nsensor-delay-ms=0\n", 1, kDriverErrorNotReady},
        {"sensor=none\n", 1, kDriverErrorNotReady},
        {"driver-key=missing\n", 1, kDriverErrorNotReady},
        {"sensor-delay-ms=5000\n", 1, kDriverErrorNotReady},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ini) + " camera " + std::to_string(c.index));
        // Each row has a driver of its own, apart from the one the phone booted with, because the
        // settings are fixed at construction. Init is called on it directly, since the exports
        // would reach the device's driver instead.
        CameraDriver driver(ParseDeviceSettings(c.ini, "device.ini"));
        ce::DWORD error = 99;
        ce::SetLastError(0);
        EXPECT_EQ(driver.Init(c.index, &error) != 0, c.error == 0);
        EXPECT_EQ(error, c.error);
        // The code is reported twice, through the pointer and as the last error. Both were preset,
        // so a success must clear the 99 to 0 as well.
        EXPECT_EQ(ce::GetLastError(), c.error);
        EXPECT_EQ(driver.cameraIndex(), c.error == 0 ? c.index : 0u);
    }
}

// Once the delay has passed, the camera opens.
TEST_F(CameraDriverTest, InitWaitsForThePublishedType) {
    CameraDriver later(ParseDeviceSettings("sensor-delay-ms=2000\n", "device.ini"));
    ce::DWORD error = 0;
    // The refusal must leave the driver closed but usable: the same object opens once the clock is
    // 1 ms past the delay.
    EXPECT_FALSE(later.Init(1, &error));
    ce::Sleep(2001);
    EXPECT_TRUE(later.Init(1, &error));
    EXPECT_EQ(error, 0u);
}

TEST_F(CameraDriverTest, BeginChecksItsRecord) {
    using Change = std::function<void(CameraStartParam&)>;
    // Each change is applied to a valid preview, so a refused row differs from an accepted record
    // in the one thing its name says. For the crops, 1280 is one past the last column of a 1280
    // wide source, and 960 to 959 holds no columns. A burst is told from a still by the display
    // flag alone.
    const struct {
        const char* what;
        Change change;
        bool started;
    } cases[] = {
        {"a preview", [](CameraStartParam&) {}, true},
        {"a preview with the light", [](CameraStartParam& p) { p.byStartMode = CAMERA_START_PREVIEW_LIGHT; }, true},
        {"a still", [](CameraStartParam& p) { p = StillRecord(); }, true},
        {"a still with the flash", [](CameraStartParam& p) { p = StillRecord(), p.byStartMode = CAMERA_START_STILL_FLASH; },
         true},
        {"a burst",
         [](CameraStartParam& p) { p = StillRecord(), p.byDisplay = 1, p.pfnCallback = ToCameraCallback(&RecordCallback); },
         true},
        {"a video",
         [](CameraStartParam& p) {
             // A video keeps the preview's source and crop but needs all three of these changes:
             // its own mode, its own kind and a callback, which a preview must not have.
             p.byStartMode = CAMERA_START_VIDEO, p.byDriverKind = CAMERA_KIND_VIDEO;
             p.pfnCallback = ToCameraCallback(&RecordCallback);
         },
         true},
        {"a square source",
         [](CameraStartParam& p) {
             p.nSourceWidth = p.nSourceHeight = 400;
             p.nCropLeft = p.nCropTop = 0, p.nCropRight = p.nCropBottom = 399;
         },
         true},
        {"start mode 0", [](CameraStartParam& p) { p.byStartMode = 0; }, false},
        {"start mode 7", [](CameraStartParam& p) { p.byStartMode = 7; }, false},
        {"a still mode in the preview kind", [](CameraStartParam& p) { p.byStartMode = CAMERA_START_STILL; }, false},
        {"a video mode in the still kind", [](CameraStartParam& p) { p = StillRecord(), p.byStartMode = CAMERA_START_VIDEO; },
         false},
        {"a preview with a callback", [](CameraStartParam& p) { p.pfnCallback = ToCameraCallback(&StillCallback); },
         false},
        {"a still without one", [](CameraStartParam& p) { p = StillRecord(), p.pfnCallback = nullptr; }, false},
        {"a source no sensor gives", [](CameraStartParam& p) { p.nSourceWidth = 1281; }, false},
        {"a crop past the right", [](CameraStartParam& p) { p.nCropRight = 1280; }, false},
        {"a crop above the top", [](CameraStartParam& p) { p.nCropTop = -1; }, false},
        {"a crop turned round", [](CameraStartParam& p) { p.nCropLeft = 960, p.nCropRight = 959; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Open();
        CameraStartParam param = PreviewRecord();
        c.change(param);
        EXPECT_EQ(api.begin(&param) != 0, c.started);
        EXPECT_EQ(driver().state(), c.started ? CameraDriver::State::Running : CameraDriver::State::Initialised);
        // Only the preview with the light leaves it on. A still with the flash starts too, but the
        // light must read off afterwards.
        EXPECT_EQ(driver().lightOn(), c.started && param.byStartMode == CAMERA_START_PREVIEW_LIGHT);
        // In the refused rows there is no run to end, so this call fails and its result is
        // ignored. The light is switched off by its own call, as it does not depend on the camera
        // being open, so the next row starts dark and closed.
        api.end();
        api.flashLight(CAMERA_FLASH_OFF);
        api.deinit();
    }
}

// The second camera is a VGA one: a source above 640 x 480 is not its own.
TEST_F(CameraDriverTest, TheSecondCameraStopsAtVga) {
    ce::DWORD error = 0;
    ASSERT_TRUE(api.init(CAMERA_INDEX_SECOND, &error));
    CameraStartParam param = PreviewRecord();
    // The main camera takes this same record, so the refusal comes from the camera and not from
    // the record. The camera stays initialised, and the smaller source below starts without
    // another Camera_Init.
    EXPECT_FALSE(api.begin(&param));
    param.nSourceWidth = 640, param.nSourceHeight = 480;
    param.nCropLeft = param.nCropTop = 0;
    param.nCropRight = 639, param.nCropBottom = 479;
    EXPECT_TRUE(api.begin(&param));
}

// Each property with its range, through the exports; unknown and read-only ids are refused and
// a refused value leaves the one before.
TEST_F(CameraDriverTest, PropertiesKeepTheirRanges) {
    // Hue and frame rate accept nothing: hue refuses even 2, the value it already holds, which
    // marks it as read-only and not just narrow. Ids 3, 14 and 36 are unknown, and reading them
    // fails as well.
    const struct {
        ce::DWORD id;
        ce::DWORD initial;
        std::vector<ce::DWORD> accepted;
        std::vector<ce::DWORD> refused;
    } cases[] = {
        {CAMERA_PROPERTY_FLICKER, 1, {1, 2, 4}, {0, 3, 8}},
        {CAMERA_PROPERTY_WHITE_BALANCE, 1, {1, 2, 4, 8}, {0, 16, 3}},
        {CAMERA_PROPERTY_CONTRAST, 2, {0, 4}, {5, 0xFFFFFFFF}},
        {CAMERA_PROPERTY_BRIGHTNESS, 4, {0, 8}, {9}},
        {CAMERA_PROPERTY_SATURATION, 2, {0, 4}, {5}},
        {CAMERA_PROPERTY_HUE, 2, {}, {0, 2, 4}},
        {CAMERA_PROPERTY_GAMMA, 2, {0, 4}, {5}},
        {CAMERA_PROPERTY_SHARPNESS, 2, {0, 4}, {5}},
        {CAMERA_PROPERTY_EFFECT, 1, {1, 2, 4, 8, CAMERA_EFFECT_WHITE_BALANCE_16}, {0, 3, 16, 0xF3, 0xF8}},
        {CAMERA_PROPERTY_FRAME_RATE, 0, {}, {15}},
        {CAMERA_PROPERTY_METERING, 1, {1, 2}, {0, 3}},
        {CAMERA_PROPERTY_DISPLAY_HELD, 0, {1, 0}, {2}},
        {CAMERA_PROPERTY_FOCUS, 0, {CAMERA_FOCUS_START, CAMERA_FOCUS_STOP, CAMERA_FOCUS_RESET, CameraFocusCell(0, 0),
                                    CameraFocusCell(1, 15), CameraFocusCell(15, 15)},
         {3, 0xFE, 0x1FF00, 0x100FF}},
        {CAMERA_PROPERTY_MIRROR, CAMERA_IMAGE_MIRROR_NORMAL, {CAMERA_IMAGE_MIRROR_LEFTRIGHT, CAMERA_IMAGE_MIRROR_NORMAL},
         {0, 2}},
        {CAMERA_PROPERTY_ZOOM, 0, {51, 0, 21}, {52}},
        {3, 0, {}, {0}},
        {14, 0, {}, {0}},
        {36, 0, {}, {0}},
    };
    Open();
    for (const auto& c : cases) {
        SCOPED_TRACE("property " + std::to_string(c.id));
        const bool known = c.id != 3 && c.id != 14 && c.id != 36;
        ce::DWORD value = 0xDEAD;
        EXPECT_EQ(api.getProperty(c.id, &value) != 0, known);
        if (known) {
            EXPECT_EQ(value, c.initial);
        }
        ce::DWORD last = c.initial;
        // The loops copy each value because the export takes a pointer to non-const and the table
        // is const.
        for (ce::DWORD accepted : c.accepted) {
            EXPECT_TRUE(api.setProperty(c.id, &accepted)) << accepted;
            last = accepted;
        }
        for (ce::DWORD refused : c.refused) EXPECT_FALSE(api.setProperty(c.id, &refused)) << refused;
        if (known) {
            ASSERT_TRUE(api.getProperty(c.id, &value));
            // Read after the refused values have been tried. For the zoom, 51, 0 and 21 are
            // accepted in turn and 52 is refused, so 21 must remain.
            EXPECT_EQ(value, last);
        }
    }
    EXPECT_FALSE(api.setProperty(CAMERA_PROPERTY_ZOOM, nullptr));
    EXPECT_FALSE(api.getProperty(CAMERA_PROPERTY_ZOOM, nullptr));

    // Every id the store knows is in the table above, and a new Camera_Init starts them afresh.
    EXPECT_EQ(CameraPropertyStore::Definitions().size(), 15u);
    // The loops above left many properties away from their initial values, so the check after
    // reopening would fail if Camera_Init kept the old ones.
    api.deinit();
    Open();
    for (const auto& definition : CameraPropertyStore::Definitions()) {
        ce::DWORD value = 0xDEAD;
        ASSERT_TRUE(api.getProperty(definition.id, &value));
        EXPECT_EQ(value, definition.initial) << definition.id;
    }
}

// An effect's end value gives way to none only when it ends the effect in use.
TEST_F(CameraDriverTest, AnEffectEndsByItsOwnValue) {
    // Setting an end value that does not match is still a successful call; it just changes
    // nothing. In the last row effect 4 is told to end by the value for 2 and stays 4, so the
    // result of the call does not tell whether an effect ended.
    const struct {
        ce::DWORD effect;
        ce::DWORD end;
        ce::DWORD after;
    } cases[] = {
        {2, CAMERA_EFFECT_END_2, CAMERA_EFFECT_NONE},
        {4, CAMERA_EFFECT_END_4, CAMERA_EFFECT_NONE},
        {8, CAMERA_EFFECT_END_8, CAMERA_EFFECT_NONE},
        {4, CAMERA_EFFECT_END_2, 4},
    };
    Open();
    for (auto c : cases) {
        ASSERT_TRUE(api.setProperty(CAMERA_PROPERTY_EFFECT, &c.effect));
        EXPECT_TRUE(api.setProperty(CAMERA_PROPERTY_EFFECT, &c.end));
        ce::DWORD value = 0;
        ASSERT_TRUE(api.getProperty(CAMERA_PROPERTY_EFFECT, &value));
        EXPECT_EQ(value, c.after) << c.effect << " ended by " << c.end;
    }
}

// A value the driver itself puts, out of range or read-only, is what the program reads back.
TEST_F(CameraDriverTest, TheDriverMayPutAnyValue) {
    Open();
    // Through the export both values would be refused: hue is read-only and brightness stops at 8.
    // PutProperty skips those rules but still needs a known id, hence the refusal of 3.
    EXPECT_TRUE(driver().PutProperty(CAMERA_PROPERTY_HUE, 4));
    EXPECT_TRUE(driver().PutProperty(CAMERA_PROPERTY_BRIGHTNESS, 12));
    EXPECT_FALSE(driver().PutProperty(3, 0));
    ce::DWORD value = 0;
    ASSERT_TRUE(api.getProperty(CAMERA_PROPERTY_HUE, &value));
    EXPECT_EQ(value, 4u);
    ASSERT_TRUE(api.getProperty(CAMERA_PROPERTY_BRIGHTNESS, &value));
    EXPECT_EQ(value, 12u);
    EXPECT_EQ(driver().Property(CAMERA_PROPERTY_BRIGHTNESS), 12u);
}

// The test's overrides: refused calls (the program's retried Camera_Begin), Camera_Init's
// error codes with either result, each answered without touching the driver.
TEST_F(CameraDriverTest, OverridesRefuseCallsAndReturnErrorCodes) {
    CameraDriver& d = driver();
    // The fields are the result, the error code and the number of calls to answer. Camera_Init is
    // therefore refused once with a code, and Camera_Begin twice without one; the calls after that
    // reach the driver.
    d.calls().SetOverride("Camera_Init", {0, CAMERA_INIT_ERROR_OUT_OF_MEMORY, 1});
    d.calls().SetOverride("Camera_Begin", {0, std::nullopt, 2});
    ce::DWORD error = 0;
    EXPECT_FALSE(api.init(CAMERA_INDEX_MAIN, &error));
    EXPECT_EQ(error, CAMERA_INIT_ERROR_OUT_OF_MEMORY);
    EXPECT_EQ(ce::GetLastError(), CAMERA_INIT_ERROR_OUT_OF_MEMORY);
    EXPECT_EQ(d.state(), CameraDriver::State::Closed);
    EXPECT_TRUE(api.init(CAMERA_INDEX_MAIN, &error)) << "the override answered once";
    CameraStartParam preview = PreviewRecord();
    EXPECT_FALSE(api.begin(&preview));
    EXPECT_FALSE(api.begin(&preview));
    EXPECT_TRUE(api.begin(&preview));
    EXPECT_EQ(d.state(), CameraDriver::State::Running);

    // A driver that opens but reports a code of its own; an override for every call.
    api.end();
    api.deinit();
    // Without a count the override answers until it is cleared. Because the driver is not touched,
    // three successful Inits in a row are possible here, where a real second one would be refused
    // as busy.
    d.calls().SetOverride("Camera_Init", {1, 7});
    d.calls().SetOverride("Camera_SetProperty", {0});
    for (int i = 0; i < 3; ++i) {
        error = 0;
        EXPECT_TRUE(api.init(CAMERA_INDEX_MAIN, &error));
        EXPECT_EQ(error, 7u);
        ce::DWORD zoom = 1;
        EXPECT_FALSE(api.setProperty(CAMERA_PROPERTY_ZOOM, &zoom));
    }
    // The overridden Inits reported success, yet the driver never opened. That is why the real
    // Camera_Init after ClearOverrides succeeds and writes 0 in place of 7.
    EXPECT_EQ(d.state(), CameraDriver::State::Closed);
    d.calls().ClearOverrides();
    EXPECT_TRUE(api.init(CAMERA_INDEX_MAIN, &error));
    EXPECT_EQ(error, 0u);

    const std::vector<ModuleCall> calls = d.calls().Calls();
    std::vector<std::string> texts;
    std::vector<bool> overridden;
    // Overridden calls are logged like the others, with the answer the program saw, and only this
    // flag tells them apart. The two lists have to stay in step, 14 entries each.
    for (const ModuleCall& call : calls) texts.push_back(call.Text()), overridden.push_back(call.overridden);
    const std::vector<std::string> expected = {
        "Camera_Init(1) = 0 -> 4",     "Camera_Init(1) = 1 -> 0",     "Camera_Begin(2, 0) = 0",
        "Camera_Begin(2, 0) = 0",      "Camera_Begin(2, 0) = 1",      "Camera_End() = 1",
        "Camera_Deinit() = 1",         "Camera_Init(1) = 1 -> 7",     "Camera_SetProperty(35, 1) = 0",
        "Camera_Init(1) = 1 -> 7",     "Camera_SetProperty(35, 1) = 0", "Camera_Init(1) = 1 -> 7",
        "Camera_SetProperty(35, 1) = 0", "Camera_Init(1) = 1 -> 0",
    };
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(overridden, (std::vector<bool>{true, false, true, true, false, false, false, true, true, true, true, true,
                                             true, false}));
}

TEST_F(CameraDriverTest, RecordParamsGiveBackTheLastFrameBuffer) {
    // 240 * 640 * 3 is 460800 bytes, the same as 640 * 480 * 3 / 2: a 4:2:0 frame of the preview.
    // It does not follow the 320 x 240 set in the record below.
    ce::DWORD frameBytes = 480 / 2 * 640 * 3;
    RecordParam record{};
    // The record's size is a constant and not sizeof, because sizeof(RecordParam) in this build is
    // larger than the size the driver accepts. The first refused row sets exactly that.
    record.dwSize = RECORD_PARAM_SIZE;
    record.dwFlags = RECORD_FLAG_MP4 | RECORD_FLAG_SOUND | RECORD_FLAG_SIZE_LIMIT;
    record.dwWidth = 320;
    record.dwHeight = 240;
    record.dwLimitType = RECORD_LIMIT_SIZE;
    record.dwMagic = RECORD_PARAM_MAGIC;
    record.pdwFrameSize = &frameBytes;
    EXPECT_FALSE(api.setRecordParams(&record)) << "closed";
    Open();

    using Change = std::function<void(RecordParam&)>;
    const struct {
        const char* what;
        Change change;
    } refused[] = {
        {"the 64-bit size", [](RecordParam& r) { r.dwSize = sizeof(RecordParam); }},
        {"another magic", [](RecordParam& r) { r.dwMagic = 96113; }},
        {"no width", [](RecordParam& r) { r.dwWidth = 0; }},
        {"no frame size", [](RecordParam& r) { r.pdwFrameSize = nullptr; }},
    };
    for (const auto& c : refused) {
        // A copy takes the change, so the good record stays intact for the successful call further
        // down.
        RecordParam bad = record;
        c.change(bad);
        EXPECT_FALSE(api.setRecordParams(&bad)) << c.what;
        EXPECT_EQ(bad.pLastFrame, nullptr) << c.what;
    }
    // The frame is 4:2:0 of the preview, at most of the largest sensor frame.
    const struct {
        ce::DWORD bytes;
        bool taken;
    } sizes[] = {{0, false},
                 {frameBytes + 1, false},
                 {2592 * 1944 * 3 / 2, true},
                 {2592 * 1944 * 3 / 2 + 3, false},
                 {2592 * 1944 * 3, false},
                 {3, true}};
    for (const auto& c : sizes) {
        // The record holds a pointer to the size, so each row needs a variable of its own. The
        // size must be a nonzero multiple of 3 up to 2592 * 1944 * 3 / 2, which is 7558272. 460801
        // fails on the multiple, 7558275 only on the limit, and 3 is the smallest that passes.
        ce::DWORD bytes = c.bytes;
        RecordParam sized = record;
        sized.pdwFrameSize = &bytes;
        EXPECT_EQ(api.setRecordParams(&sized) != ce::FALSE, c.taken) << c.bytes;
        EXPECT_EQ(sized.pLastFrame != nullptr, c.taken) << c.bytes;
    }

    ASSERT_TRUE(api.setRecordParams(&record));
    ASSERT_NE(record.pLastFrame, nullptr);
    // Black until frames flow: luma 0 (the frames are full range), chroma 128.
    EXPECT_EQ(record.pLastFrame[0], 0);
    // Luma fills the first two thirds, 307200 of the 460800 bytes, so bytes 307199 and 307200 lie
    // on either side of the border. Together with the first and last byte they pin down both
    // planes.
    EXPECT_EQ(record.pLastFrame[frameBytes / 3 * 2 - 1], 0);
    EXPECT_EQ(record.pLastFrame[frameBytes / 3 * 2], 128);
    EXPECT_EQ(record.pLastFrame[frameBytes - 1], 128);
    ASSERT_TRUE(driver().recordParams());
    EXPECT_EQ(driver().recordParams()->dwWidth, 320u);
    EXPECT_EQ(Log().back(), "Camera_SetRecordParams(2577, 320, 240) = 1");
}

TEST_F(CameraDriverTest, StillRecordsAndTheLight) {
    Open();
    ExifInfoParam exif{};
    exif.dwSize = EXIF_INFO_PARAM_SIZE;
    exif.dwFlashFired = 1;
    exif.dwLargePicture = 1;
    exif.sFixedOne = 1;
    // Four units, so the terminator is copied along with the three letters.
    std::char_traits<ce::WCHAR>::copy(exif.szOwnerName, u"Ada", 4);
    EXPECT_TRUE(api.exifInfo(&exif));
    ASSERT_TRUE(driver().exifInfo());
    EXPECT_EQ(std::u16string(driver().exifInfo()->szOwnerName), u"Ada");
    // A wrong size is refused, but the log still shows the record's other numbers, so the first
    // two entries expected below differ only in their result.
    exif.dwSize = 541;
    EXPECT_FALSE(api.exifInfo(&exif));
    EXPECT_FALSE(api.exifInfo(nullptr));

    // A letter the settings never hold: the program sees no JPEG.
    ce::BYTE frame[16] = {};
    // Starts at 5 so that the 0 checked below shows that the refused call wrote it. The letter Q
    // appears in the expected log as its character code, 81.
    ce::DWORD jpegSize = 5;
    JpegEncodeParam jpeg{JPEG_ENCODE_PARAM_SIZE, JPEG_ENCODE_FLAG | JPEG_ENCODE_ROTATE_0, frame, 4, 2, 4, 2, 'Q',
                         frame, &jpegSize};
    EXPECT_FALSE(api.encodeJpeg(&jpeg));
    EXPECT_EQ(jpeg.pJpeg, nullptr);
    EXPECT_EQ(jpegSize, 0u);
    EXPECT_FALSE(api.setStillImgParams(&jpeg));

    // The light answers with the camera closed too: the program turns it off after Deinit.
    api.deinit();
    // Modes 0 and 3 come while the light is on, so the rows show that a refused mode leaves the
    // light as it was and does not switch it off.
    const struct {
        ce::DWORD mode;
        bool accepted;
        bool on;
    } light[] = {{CAMERA_FLASH_ON, true, true}, {0, false, true}, {3, false, true}, {CAMERA_FLASH_OFF, true, false}};
    for (const auto& c : light) {
        EXPECT_EQ(api.flashLight(c.mode) != 0, c.accepted) << c.mode;
        EXPECT_EQ(driver().lightOn(), c.on) << c.mode;
    }
    // The log outlives Camera_Deinit and goes on recording while the camera is closed, so the
    // light's calls follow it in the same list.
    const std::vector<std::string> log = Log();
    const std::vector<std::string> expected = {
        "Camera_JPEG_EXIF_INFO(1, 0, 1) = 1",
        "Camera_JPEG_EXIF_INFO(1, 0, 1) = 0",
        "Camera_JPEG_EXIF_INFO(null) = 0",
        "Camera_EncodeJPEG(4098, 4, 2, 81) = 0",
        "Camera_SetStillImgParams() = 0",
        "Camera_Deinit() = 1",
        "Camera_FlashLight(1) = 1",
        "Camera_FlashLight(0) = 0",
        "Camera_FlashLight(3) = 0",
        "Camera_FlashLight(2) = 1",
    };
    EXPECT_EQ(log, expected);
}

// A variant without one export, registered under the driver's name, is what the next load
// finds; every other export stays, and a handle loaded before keeps the whole library.
TEST_F(CameraDriverTest, AVariantLacksEachExportInTurn) {
    for (const CameraDriverExport& removed : CAMERA_DRIVER_EXPORTS) {
        const std::string name = ce::WideToUtf8(removed.name);
        SCOPED_TRACE(name);
        // The whole library is registered again on each pass. Otherwise the variant would be made
        // from the one before, and the missing exports would add up.
        device().modules().Register(CameraDriverImage(kCameraDriverName));
        RegisterWithoutExport(device(), kCameraDriverName, name);
        const ce::HMODULE variant = ce::LoadLibrary(CAMERA_DRIVER_DLL);
        ASSERT_NE(variant, nullptr);
        for (const CameraDriverExport& entry : CAMERA_DRIVER_EXPORTS) {
            // Both names come from the same table, so exactly the removed entry compares equal.
            // The check works in both directions: the removed export must be missing and the
            // others must be found.
            EXPECT_EQ(ce::GetProcAddress(variant, entry.name) == nullptr, entry.name == removed.name)
                << ce::WideToUtf8(entry.name);
        }
        // This handle was loaded in SetUp, before any variant existed, so a new registration must
        // not change what it finds.
        EXPECT_NE(ce::GetProcAddress(api.module, removed.name), nullptr);
        ce::FreeLibrary(variant);
    }
    // A misspelt export or library name throws, so a test cannot go on believing that it removed
    // something when it did not.
    EXPECT_THROW(RegisterWithoutExport(device(), kCameraDriverName, "Camera_Preview"), std::invalid_argument);
    EXPECT_THROW(RegisterWithoutExport(device(), u"Nowhere.dll", "Camera_Init"), std::invalid_argument);
}

// A variant keeps the driver's state: the program's calls through it reach the same driver.
TEST_F(CameraDriverTest, AVariantSharesTheDriver) {
    RegisterWithoutExport(device(), kCameraDriverName, "Camera_FlashLight");
    // From here two sets of entries are in use: api from the whole library and this one from the
    // variant. Opening through the variant and then getting "busy" through api shows that there is
    // one driver behind both.
    const DriverApi variant = DriverApi::Load();
    ASSERT_NE(variant.init, nullptr);
    EXPECT_EQ(variant.flashLight, nullptr);
    ce::DWORD error = 0;
    EXPECT_TRUE(variant.init(CAMERA_INDEX_MAIN, &error));
    EXPECT_EQ(driver().state(), CameraDriver::State::Initialised);
    EXPECT_FALSE(api.init(CAMERA_INDEX_MAIN, &error));
    EXPECT_EQ(error, kDriverErrorBusy);
}

}  // namespace
