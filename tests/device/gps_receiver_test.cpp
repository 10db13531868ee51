// The GPS intermediate driver, GPSAPI.dll, loaded by name as the camera loads it: its position
// follows a track file named in device.ini, what it answers ages on the phone's clock, and a
// track that is not one names its line.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "device/exports/gps_api.h"
#include "device/gps.h"
#include "platform/kernel/clock_service.h"
#include "platform/modules.h"
#include "tests/support/device_fixture.h"

namespace phone {
namespace {

// Checks a GPS receiver from both ends: through the entry points a program calls, and through the
// parser that reads its track. The fixture writes the track and device.ini to the device's folder,
// boots the phone, then binds the exports and opens the device, in that order. From there the
// phone's clock is the input: a test advances it and queries, and the answer depends on the track
// line reached and on the age the query allows. The parser test needs no phone and checks the
// exact error texts.
constexpr ce::DWORD kPlace = GPS_VALID_UTC_TIME | GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE;

class GpsReceiverTest : public ce::test::DeviceTest {
protected:
    // Boots with the track that device.ini names and opens the device as a program does.
    void BootWithTrack(const std::string& track) {
        // Each temporary stream closes at the end of its statement, so both files are complete on
        // disk before the settings are loaded.
        std::ofstream(folder() / "track.txt") << track;
        std::ofstream(folder() / DeviceSettings::kFileName) << "gps-track = track.txt\n";
        const DeviceSettings settings = LoadDeviceSettings(folder());
        // The ini gives a bare file name; the loaded setting is that name joined to the ini's own
        // folder.
        EXPECT_EQ(settings.gpsTrack, folder() / "track.txt");
        BootPhone(settings);
        library_ = ce::LoadLibrary(kGpsLibraryName);
        ASSERT_NE(library_, nullptr);
        ASSERT_TRUE(ce::BindProc(library_, u"GPSOpenDevice", open_));
        ASSERT_TRUE(ce::BindProc(library_, u"GPSCloseDevice", close_));
        ASSERT_TRUE(ce::BindProc(library_, u"GPSGetPosition", position_));
        ASSERT_TRUE(ce::BindProc(library_, u"GPSGetDeviceState", state_));
        device_ = open_(nullptr, nullptr, nullptr, 0);
        ASSERT_NE(device_, nullptr);
    }
    // The device is closed while the library is still loaded, because close_ points into it. The
    // null checks let a boot that stopped at a failed assertion be torn down too.
    void TearDown() override {
        if (device_) {
            EXPECT_EQ(close_(device_), ce::ERROR_SUCCESS);
        }
        if (library_) ce::FreeLibrary(library_);
        DeviceTest::TearDown();
    }
    // Version and size are filled in before the call, as the receiver refuses a record without
    // them. Success does not mean a position was found: with nothing to report, dwValidFields has
    // no place bits.
    GPS_POSITION Query(ce::DWORD maximumAgeMs) {
        GPS_POSITION position{};
        position.dwVersion = GPS_VERSION_1;
        position.dwSize = sizeof(position);
        EXPECT_EQ(position_(device_, &position, maximumAgeMs, 0), ce::ERROR_SUCCESS);
        return position;
    }

    ce::HMODULE library_ = nullptr;
    PFN_GPSOpenDevice open_ = nullptr;
    PFN_GPSCloseDevice close_ = nullptr;
    PFN_GPSGetPosition position_ = nullptr;
    PFN_GPSGetDeviceState state_ = nullptr;
    ce::HANDLE device_ = nullptr;
};

// Before the track's first line nothing; then its readings, current while the signal lasts; a
// lost signal leaves the last reading, found only by a query whose age reaches back to the loss.
TEST_F(GpsReceiverTest, ThePositionFollowsTheTrackAndAges) {
    BootWithTrack("# a walk\n1000 48.8584 2.2945\n4000 -33.8568 151.2153 58\n6000 lost\n");
    struct Step {
        ce::DWORD atMs;
        ce::DWORD maximumAgeMs;
        ce::DWORD fields;
        double latitude;
    };
    // The signal is lost at 6000. At 9000 the last reading is 3000 ms old, within 5000. At 11001
    // it is 5001 ms old, so an age of 5000 finds nothing while 6000 still does. An age of 0
    // suffices at 1000 because the signal is present.
    const Step steps[] = {
        {500, 5000, 0, 0},
        {1000, 0, kPlace, 48.8584},
        {3999, 5000, kPlace, 48.8584},
        {4000, 5000, kPlace | GPS_VALID_ALTITUDE_WRT_SEA_LEVEL, -33.8568},
        {9000, 5000, kPlace | GPS_VALID_ALTITUDE_WRT_SEA_LEVEL, -33.8568},
        {11001, 5000, 0, 0},
        {11001, 6000, kPlace | GPS_VALID_ALTITUDE_WRT_SEA_LEVEL, -33.8568},
    };
    ce::DWORD now = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.atMs);
        // Advance takes a difference, so the steps must be in rising order: the subtraction is
        // unsigned. From 9000 to 11001 it moves 2001 ms, and for the second query at 11001 it
        // moves 0.
        device().clock().Advance(s.atMs - now);
        now = s.atMs;
        const GPS_POSITION position = Query(s.maximumAgeMs);
        // The satellite count bit is masked out, so the comparison holds whether or not the
        // receiver reports one.
        EXPECT_EQ(position.dwValidFields & ~GPS_VALID_SATELLITE_COUNT, s.fields);
        EXPECT_DOUBLE_EQ(position.dblLatitude, s.latitude);
        if (s.fields & GPS_VALID_ALTITUDE_WRT_SEA_LEVEL) {
            EXPECT_FLOAT_EQ(position.flAltitudeWRTSeaLevel, 58.0f);
        }
        if (s.fields & GPS_VALID_UTC_TIME) {
            EXPECT_GE(position.stUTCTime.wYear, 2000);
        }
    }
    GPS_DEVICE state{};
    state.dwVersion = GPS_VERSION_1;
    state.dwSize = sizeof(state);
    ASSERT_EQ(state_(&state), ce::ERROR_SUCCESS);
    EXPECT_EQ(state.dwServiceState, SERVICE_STATE_ON);
    EXPECT_EQ(std::u16string(state.szGPSMultiplexPrefix), kGpsMultiplexPrefix);
}

// A record of another version or size, a foreign handle and a second close are refused.
TEST_F(GpsReceiverTest, BadCallsAreRefused) {
    BootWithTrack("0 1 2\n");
    GPS_POSITION position{};
    position.dwVersion = 2;
    position.dwSize = sizeof(position);
    EXPECT_EQ(position_(device_, &position, 5000, 0), ce::ERROR_INVALID_PARAMETER);
    // With the version now right, the handle is the one wrong argument left, which gives a
    // different error.
    position.dwVersion = GPS_VERSION_1;
    EXPECT_EQ(position_(reinterpret_cast<ce::HANDLE>(0x1234), &position, 5000, 0), ce::ERROR_INVALID_HANDLE);
    GPS_DEVICE state{};
    state.dwVersion = GPS_VERSION_1;
    state.dwSize = 100;
    EXPECT_EQ(state_(&state), ce::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(close_(device_), ce::ERROR_SUCCESS);
    EXPECT_EQ(close_(device_), ce::ERROR_INVALID_HANDLE);
    // Cleared so that TearDown does not close the device again and fail its own check.
    device_ = nullptr;
}

TEST(GpsTrackTest, ALineThatIsNoPointNamesItsLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"1000 1\n", "t.txt:1: expected MS LAT LON [ALT] or MS lost"},
        {"0 1 2\n\n-5 1 2\n", "t.txt:3: expected milliseconds, not '-5'"},
        {"2000 1 2\n1000 lost\n", "t.txt:2: the times go backwards"},
        {"0 91 2\n", "t.txt:1: expected MS LAT LON [ALT] or MS lost"},
        {"0 1 2 3 4\n", "t.txt:1: expected MS LAT LON [ALT] or MS lost"},
        {"soon 1 2\n", "t.txt:1: expected milliseconds, not 'soon'"},
    };
    for (const Case& c : cases) {
        try {
            ParseGpsTrack(c.text, "t.txt");
            // Reached when the parser accepts a bad line, which would otherwise pass unnoticed.
            ADD_FAILURE() << c.text;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), c.message) << c.text;
        }
    }
    const std::vector<GpsTrackPoint> track = ParseGpsTrack("0 -1.5 2.25 -3\n10 lost\n", "t.txt");
    ASSERT_EQ(track.size(), 2u);
    ASSERT_TRUE(track[0].reading);
    EXPECT_DOUBLE_EQ(track[0].reading->latitude, -1.5);
    EXPECT_DOUBLE_EQ(*track[0].reading->altitude, -3);
    EXPECT_FALSE(track[1].reading);
}

}  // namespace
}  // namespace phone
