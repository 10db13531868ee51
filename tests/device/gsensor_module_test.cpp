// The G-sensor library and its service on a booted phone: the library's reading follows the
// turns of the phone, its handles are given back by its close, and the service writes each
// change of the hold to "EventChanged" only between a client's start and stop.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "device/exports/gsensor_api.h"
#include "device/gsensor.h"
#include "platform/kernel.h"
#include "platform/modules.h"
#include "platform/registry.h"
#include "platform/window.h"
#include "platform/window/windows.h"
#include "tests/support/device_fixture.h"

namespace phone {
namespace {

// Turns the phone through GSensor::Turn and checks what comes out on two paths: the data call of
// the loaded library, and the registry value written by the service. Both carry the same
// orientation code, which differs from the display's DMDO number. The library path needs a handle
// from its open call, while the service path is switched on and off by named events. Turn's
// effects are read straight after it returns, without waiting.
class GSensorModuleTest : public ce::test::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        BootPhone();
    }
    GSensor& sensor() { return device().Extension<GSensor>(); }
    // A missing key or value gives an empty optional, which equals no number, so an unwritten
    // report cannot be mistaken for a value of 0.
    static std::optional<ce::DWORD> EventValue() {
        ce::HKEY key = nullptr;
        if (ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, ORLIX_GSENSOR_KEY, 0, 0, &key) != ce::ERROR_SUCCESS) return {};
        // The size goes in as the room available and comes back as the bytes read, so it must be
        // set before the query.
        ce::DWORD value = 0, type = 0, size = sizeof value;
        const bool read = ce::RegQueryValueEx(key, ORLIX_GSENSOR_EVENT, nullptr, &type,
                                              reinterpret_cast<ce::BYTE*>(&value), &size) == ce::ERROR_SUCCESS;
        ce::RegCloseKey(key);
        return read ? std::optional<ce::DWORD>(value) : std::nullopt;
    }
    // Opens the event and does not create it: if nobody has made one of that name, the assertion
    // fails instead of signalling an event no one waits for.
    static void Signal(const ce::WCHAR* name) {
        const ce::HANDLE event = ce::OpenEvent(ce::EVENT_ALL_ACCESS, ce::FALSE, name);
        ASSERT_NE(event, nullptr);
        ce::SetEvent(event);
        ce::CloseHandle(event);
    }
};

TEST_F(GSensorModuleTest, TheReadingFollowsTheTurnsAndTheHandleIsGivenBackByItsClose) {
    const ce::HMODULE library = ce::LoadLibrary(u"OrlixSensorSDK.dll");
    ASSERT_NE(library, nullptr);
    PFN_OrlixSensorQueryCapability query = nullptr;
    PFN_OrlixSensorOpen open = nullptr;
    PFN_OrlixSensorGetDataOutput read = nullptr;
    PFN_OrlixSensorClose close = nullptr;
    ASSERT_TRUE(ce::BindProc(library, u"OrlixSensorQueryCapability", query));
    ASSERT_TRUE(ce::BindProc(library, u"OrlixSensorOpen", open));
    ASSERT_TRUE(ce::BindProc(library, u"OrlixSensorGetDataOutput", read));
    ASSERT_TRUE(ce::BindProc(library, u"OrlixSensorClose", close));

    OrlixSensorCapability capability{};
    ce::WCHAR vendor[ORLIX_SENSOR_TEXT_LENGTH] = {}, version[ORLIX_SENSOR_TEXT_LENGTH] = {};
    EXPECT_EQ(query(ORLIX_SENSOR_GSENSOR, &capability, vendor, version), ce::TRUE);
    EXPECT_EQ(capability.dwDataSize, sizeof(OrlixSensorData));
    EXPECT_EQ(query(2, &capability, vendor, version), ce::FALSE) << "no other sensor";
    EXPECT_EQ(open(2), nullptr);

    const ce::HANDLE handle = open(ORLIX_SENSOR_GSENSOR);
    ASSERT_NE(handle, nullptr);
    struct Case {
        ce::DWORD display;
        ce::DWORD code;
    };
    // The codes follow no numeric order of the angles, so each pair is listed. DisplayOfSensorCode
    // is checked as the inverse: DMDO_90 reads as code 0, and code 0 leads back to DMDO_90.
    const Case cases[] = {{ce::DMDO_270, 1}, {ce::DMDO_0, 2}, {ce::DMDO_90, 0}, {ce::DMDO_180, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        ASSERT_TRUE(sensor().Turn(c.display));
        EXPECT_EQ(device().windows().DisplayOrientation(), c.display) << "the display follows the hold";
        OrlixSensorData data{};
        ASSERT_EQ(read(handle, &data), ce::TRUE);
        EXPECT_EQ(data.dwOrientation, c.code);
        EXPECT_EQ(DisplayOfSensorCode(c.code), c.display);
    }
    // The DMDO values of Windows CE are 0, 1, 2 and 4, so 3 lies among them yet names none. The
    // refused turn leaves the display at the last case, DMDO_180.
    EXPECT_FALSE(sensor().Turn(3)) << "no such orientation";
    EXPECT_EQ(device().windows().DisplayOrientation(), ce::DMDO_180);

    EXPECT_EQ(sensor().OpenHandles(), 1u);
    EXPECT_EQ(close(handle), ce::TRUE);
    EXPECT_EQ(sensor().OpenHandles(), 0u);
    EXPECT_EQ(ce::CloseHandle(handle), ce::FALSE) << "the close gave the platform handle back";
    OrlixSensorData data{};
    EXPECT_EQ(read(handle, &data), ce::FALSE);
    EXPECT_EQ(close(handle), ce::FALSE);
    // The count is 1 after the second library close: neither the failed platform CloseHandle nor
    // the failed read added to it.
    EXPECT_EQ(sensor().StaleCloses(), 1u);
    ce::FreeLibrary(library);
}

TEST_F(GSensorModuleTest, TheServiceReportsTheHoldBetweenAStartAndAStop) {
    // The low word is the orientation code, here 1 for DMDO_270; the high word is 1 in each report
    // checked here.
    EXPECT_EQ(EventValue(), 0x00010001u) << "the first report: the camera's own hold";
    ASSERT_TRUE(sensor().Turn(ce::DMDO_0));
    // A report of this turn to DMDO_0 would have been 0x00010002, so the old value shows that
    // nothing was written.
    EXPECT_EQ(EventValue(), 0x00010001u) << "not started";

    Signal(ORLIX_GSENSOR_SERVICESTART);
    ASSERT_TRUE(sensor().Turn(ce::DMDO_90));
    EXPECT_EQ(EventValue(), 0x00010000u);
    ASSERT_TRUE(sensor().Turn(ce::DMDO_180));
    EXPECT_EQ(EventValue(), 0x00010003u);

    Signal(ORLIX_GSENSOR_SERVICESTOP);
    ASSERT_TRUE(sensor().Turn(ce::DMDO_270));
    // DMDO_270 would have been reported as 0x00010001; the value stays at code 3, from the turn
    // before the stop.
    EXPECT_EQ(EventValue(), 0x00010003u) << "stopped";

    // A client that left and came back before the next change.
    Signal(ORLIX_GSENSOR_SERVICESTART);
    Signal(ORLIX_GSENSOR_SERVICESTOP);
    Signal(ORLIX_GSENSOR_SERVICESTART);
    // No turn came between the three signals, so the service has to take them in order and end up
    // started. If the stop won, the value would still be 0x00010003.
    ASSERT_TRUE(sensor().Turn(ce::DMDO_0));
    EXPECT_EQ(EventValue(), 0x00010002u);
}

}  // namespace
}  // namespace phone
