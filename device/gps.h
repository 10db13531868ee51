// The platform's GPS intermediate driver, "GPSAPI.dll": one multiplexed receiver whose readings
// come from the host's script ("gps LAT LON [ALT]", "gps lost"), from a track file named in
// device.ini (gps-track=FILE) or from a test.
//
// While the receiver has a signal its reading is current: every query finds it received just
// now, with the phone's UTC time. Once the signal is lost the last reading stays, received at the
// moment of the loss, and ages on the phone's clock: a query with a maximum age finds only what
// was received within it.
//
// Track file: one "MS LAT LON [ALT]" or "MS lost" a line, MS counted on the phone's clock from
// the boot, in ascending order; blank lines and lines starting with '#' are skipped. Before the
// first line the receiver has never had a signal.
//
// For tests: Receive with a partial mask, SetServiceState, SetMultiplexPrefix, FailOpen and
// FailPosition steer it; Calls() lists what the programs called.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "device/device_ini.h"
#include "device/exports/gps_api.h"
#include "platform/device/device.h"
#include "platform/modules/modules_service.h"
#include "platform/types.h"

namespace phone {

inline constexpr const ce::WCHAR* kGpsLibraryName = u"GPSAPI.dll";
// The prefix of the multiplexed port the driver offers programs.
inline constexpr const ce::WCHAR* kGpsMultiplexPrefix = u"GPD0:";

// What the receiver reads while it has a signal.
struct GpsReading {
    double latitude = 0;
    double longitude = 0;
    std::optional<double> altitude;  // metres above sea level
    // The fields the reading holds; a full reading: time, latitude and longitude (and the altitude
    // when given).
    ce::DWORD validFields = GPS_VALID_UTC_TIME | GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE;
};

// One line of a track: from `atMs` after the boot, the reading, or no signal.
struct GpsTrackPoint {
    ce::DWORD atMs = 0;
    std::optional<GpsReading> reading;
};

// Throws std::runtime_error "<source>:<line>: ..." for a line that is not a track point.
std::vector<GpsTrackPoint> ParseGpsTrack(std::string_view text, const std::string& source);
// A reading from its words: LAT LON [ALT], degrees -90..90 and -180..180; nullopt otherwise.
std::optional<GpsReading> GpsReadingFrom(const std::vector<std::string>& words);

class GpsReceiver {
public:
    static GpsReceiver& Of(ce::Device& device) { return device.Extension<GpsReceiver>(); }

    // The signal comes (or moves) with this reading, from now on the phone's clock.
    void Receive(const GpsReading& reading);
    // The signal goes: the last reading ages from now.
    void Lose();
    // The track replaces the script's readings; its times count from `bootTick`.
    void SetTrack(std::vector<GpsTrackPoint> track, ce::DWORD bootTick);
    void SetServiceState(ce::DWORD state);
    void SetMultiplexPrefix(std::u16string prefix);
    void FailOpen(bool fail);
    // GPSGetPosition answers this error (ERROR_SUCCESS: answers again).
    void FailPosition(ce::DWORD error);

    // The position a query of that maximum age finds now, as GPSGetPosition fills it.
    GPS_POSITION PositionNow(ce::DWORD maximumAgeMs);
    // "GPSOpenDevice", "GPSGetPosition 5000", "GPSGetDeviceState", "GPSCloseDevice 0"...
    std::vector<std::string> Calls() const;
    // Handles open now.
    std::size_t OpenCount() const;

    // The export bodies.
    ce::HANDLE Open(ce::HANDLE newLocation, ce::HANDLE stateChange, const ce::WCHAR* name, ce::DWORD flags);
    ce::DWORD Close(ce::HANDLE device);
    ce::DWORD Position(ce::HANDLE device, GPS_POSITION* position, ce::DWORD maximumAgeMs, ce::DWORD flags);
    ce::DWORD DeviceState(GPS_DEVICE* device);

private:
    struct Held {
        GpsReading reading;
        ce::SYSTEMTIME utc{};
        ce::DWORD receivedTick = 0;
    };
    // The reading and signal the track gives now.
    void FollowTrackLocked(ce::DWORD now);
    GPS_POSITION PositionLocked(ce::DWORD maximumAgeMs, ce::DWORD now);

    mutable std::mutex mutex_;
    std::optional<Held> held_;
    bool signal_ = false;
    std::vector<GpsTrackPoint> track_;
    ce::DWORD trackStart_ = 0;
    std::size_t trackNext_ = 0;
    ce::DWORD serviceState_ = SERVICE_STATE_ON;
    std::u16string prefix_ = kGpsMultiplexPrefix;
    bool failOpen_ = false;
    ce::DWORD positionError_ = ce::ERROR_SUCCESS;
    std::set<ce::HANDLE> open_;
    std::uintptr_t nextHandle_ = 0x47500;
    std::vector<std::string> calls_;
};

ce::ModuleImage GpsLibraryImage(const ce::WCHAR* name);
// The driver's line of the boot table: the library, with the track of device.ini when named.
void BootGps(ce::Device& device, const DeviceSettings& settings, const ce::WCHAR* name);

}  // namespace phone
