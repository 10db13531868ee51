/*
 * Answers a program's four GPS calls from one receiver kept by the device. The free functions find
 * the current device and hand the call to its GpsReceiver; with no current device they answer a
 * null handle or ERROR_INVALID_HANDLE. Readings come in through Receive and Lose or from a track,
 * whose points are applied when a position or the device state is asked for, not by a timer.
 * Methods named Locked expect the caller to hold the mutex, which is not recursive; the public
 * ones take it themselves.
 */
#include "device/gps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "platform/clock.h"
#include "platform/device/host_file.h"
#include "platform/kernel.h"
#include "platform/text.h"

namespace phone {

namespace {

// Reported for a reading that has both coordinates; a reading carries no count of its own.
constexpr ce::DWORD kSatellitesOfAFix = 6;
// The platform's ERROR_NOT_READY: the service is off.
constexpr ce::DWORD kErrorNotReady = 21;

// Cuts the text to N - 1 characters so that the closing zero fits: ten characters into an array of
// 8 keep the first 7.
template <std::size_t N>
void CopyName(ce::WCHAR (&to)[N], std::u16string_view from) {
    const std::size_t count = std::min(from.size(), N - 1);
    std::copy_n(from.begin(), count, to);
    to[count] = 0;
}

ce::HANDLE GPSOpenDevice(ce::HANDLE newLocation, ce::HANDLE stateChange, const ce::WCHAR* name, ce::DWORD flags) {
    ce::Device* device = ce::Device::CurrentOrNull();
    return device ? GpsReceiver::Of(*device).Open(newLocation, stateChange, name, flags) : nullptr;
}

ce::DWORD GPSCloseDevice(ce::HANDLE handle) {
    ce::Device* device = ce::Device::CurrentOrNull();
    return device ? GpsReceiver::Of(*device).Close(handle) : ce::ERROR_INVALID_HANDLE;
}

ce::DWORD GPSGetPosition(ce::HANDLE handle, GPS_POSITION* position, ce::DWORD maximumAgeMs, ce::DWORD flags) {
    ce::Device* device = ce::Device::CurrentOrNull();
    return device ? GpsReceiver::Of(*device).Position(handle, position, maximumAgeMs, flags) : ce::ERROR_INVALID_HANDLE;
}

ce::DWORD GPSGetDeviceState(GPS_DEVICE* record) {
    ce::Device* device = ce::Device::CurrentOrNull();
    return device ? GpsReceiver::Of(*device).DeviceState(record) : ce::ERROR_INVALID_HANDLE;
}

// The phone's UTC time `agoMs` before now.
ce::SYSTEMTIME UtcBefore(ce::DWORD agoMs) {
    ce::FILETIME now{};
    ce::GetSystemTimeAsFileTime(&now);
    // The two 32-bit halves are joined so that the subtraction can borrow from the high one.
    std::uint64_t units = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    // Widened before the product: in 32 bits it would wrap from 429497 ms on, about seven minutes.
    units -= static_cast<std::uint64_t>(agoMs) * 10000;  // 100 ns units
    const ce::FILETIME then{static_cast<ce::DWORD>(units), static_cast<ce::DWORD>(units >> 32)};
    ce::SYSTEMTIME utc{};
    ce::FileTimeToSystemTime(&then, &utc);
    return utc;
}

// Serves the altitude too, with a wider limit. The whole word must be a number, so "12.5x" is
// refused, as are "nan" and "inf", which strtod accepts. The limit itself passes: 90 is a good
// latitude.
std::optional<double> Degrees(const std::string& word, double limit) {
    if (word.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(word.c_str(), &end);
    if (end != word.c_str() + word.size() || !std::isfinite(value) || std::fabs(value) > limit) return std::nullopt;
    return value;
}

// The carriage return counts as a blank, so a line ended by CR LF leaves nothing stuck to its last
// word. A blank line gives an empty list.
std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t\r", at);
        if (start == std::string_view::npos) break;
        const std::size_t end = line.find_first_of(" \t\r", start);
        words.emplace_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        at = end == std::string_view::npos ? line.size() : end;
    }
    return words;
}

}  // namespace

std::optional<GpsReading> GpsReadingFrom(const std::vector<std::string>& words) {
    if (words.size() < 2 || words.size() > 3) return std::nullopt;
    const auto latitude = Degrees(words[0], 90);
    const auto longitude = Degrees(words[1], 180);
    if (!latitude || !longitude) return std::nullopt;
    GpsReading reading;
    reading.latitude = *latitude;
    reading.longitude = *longitude;
    if (words.size() == 3) {
        // A third word that is not a number within 100000 either way refuses the whole reading;
        // the altitude is not quietly dropped.
        reading.altitude = Degrees(words[2], 100000);
        if (!reading.altitude) return std::nullopt;
        reading.validFields |= GPS_VALID_ALTITUDE_WRT_SEA_LEVEL;
    }
    return reading;
}

// Takes one line at a time off the front of the text. Skipped lines are counted too, so an error
// names the line by its place in the file. Equal times pass and the later line wins; descending
// ones are refused, because FollowTrackLocked stops at the first point that is not yet due.
std::vector<GpsTrackPoint> ParseGpsTrack(std::string_view text, const std::string& source) {
    std::vector<GpsTrackPoint> track;
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::vector<std::string> words = Words(text.substr(0, end));
        // A last line without a newline leaves the text empty, which ends the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        if (words.empty() || words[0].starts_with('#')) continue;
        const auto fail = [&](const std::string& what) {
            throw std::runtime_error(source + ":" + std::to_string(number) + ": " + what);
        };
        char* stop = nullptr;
        const unsigned long long ms = std::strtoull(words[0].c_str(), &stop, 10);
        // strtoull takes "-5" and wraps it to a huge number, hence the look at the first
        // character. The largest time accepted is 4294967294; a number too long for strtoull comes
        // back as its largest value and is refused here as well.
        if (stop != words[0].c_str() + words[0].size() || words[0][0] == '-' || ms >= 0xFFFFFFFFull) {
            fail("expected milliseconds, not '" + words[0] + "'");
        }
        GpsTrackPoint point;
        point.atMs = static_cast<ce::DWORD>(ms);
        if (!track.empty() && point.atMs < track.back().atMs) fail("the times go backwards");
        // A point left without a reading stands for the loss of the signal.
        if (words.size() == 2 && words[1] == "lost") {
            track.push_back(point);
            continue;
        }
        point.reading = GpsReadingFrom(std::vector<std::string>(words.begin() + 1, words.end()));
        if (!point.reading) fail("expected MS LAT LON [ALT] or MS lost");
        track.push_back(point);
    }
    return track;
}

void GpsReceiver::Receive(const GpsReading& reading) {
    std::lock_guard lock(mutex_);
    held_ = Held{reading, UtcBefore(0), ce::GetTickCount()};
    signal_ = true;
}

void GpsReceiver::Lose() {
    std::lock_guard lock(mutex_);
    // Stamps the reading only when a signal really ends: a second Lose must not make an old
    // reading young again.
    if (signal_ && held_) {
        held_->utc = UtcBefore(0);
        held_->receivedTick = ce::GetTickCount();
    }
    signal_ = false;
}

// The held reading and the signal stay as they are until a query finds the first point due.
void GpsReceiver::SetTrack(std::vector<GpsTrackPoint> track, ce::DWORD bootTick) {
    std::lock_guard lock(mutex_);
    track_ = std::move(track);
    trackStart_ = bootTick;
    trackNext_ = 0;
}

void GpsReceiver::SetServiceState(ce::DWORD state) {
    std::lock_guard lock(mutex_);
    serviceState_ = state;
}

void GpsReceiver::SetMultiplexPrefix(std::u16string prefix) {
    std::lock_guard lock(mutex_);
    prefix_ = std::move(prefix);
}

void GpsReceiver::FailOpen(bool fail) {
    std::lock_guard lock(mutex_);
    failOpen_ = fail;
}

void GpsReceiver::FailPosition(ce::DWORD error) {
    std::lock_guard lock(mutex_);
    positionError_ = error;
}

std::vector<std::string> GpsReceiver::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::size_t GpsReceiver::OpenCount() const {
    std::lock_guard lock(mutex_);
    return open_.size();
}

void GpsReceiver::FollowTrackLocked(ce::DWORD now) {
    // Unsigned, so the difference survives a wrap of the tick count: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    const ce::DWORD elapsed = now - trackStart_;
    // The place is kept between queries: each point is applied once, and those that fell due since
    // the last query are applied in order.
    for (; trackNext_ < track_.size() && track_[trackNext_].atMs <= elapsed; ++trackNext_) {
        const GpsTrackPoint& point = track_[trackNext_];
        // A point is dated to the moment it was due, not to the query: one due at 1000 and seen at
        // 4500 is 3500 ms old.
        const ce::DWORD ago = elapsed - point.atMs;
        if (point.reading) {
            held_ = Held{*point.reading, UtcBefore(ago), now - ago};
            signal_ = true;
        } else {
            // The last reading is dated to the loss. Further "lost" points find no signal and
            // leave that date alone.
            if (signal_ && held_) held_ = Held{held_->reading, UtcBefore(ago), now - ago};
            signal_ = false;
        }
    }
}

GPS_POSITION GpsReceiver::PositionLocked(ce::DWORD maximumAgeMs, ce::DWORD now) {
    FollowTrackLocked(now);
    GPS_POSITION position{};
    position.dwVersion = GPS_VERSION_1;
    position.dwSize = sizeof(GPS_POSITION);
    // A record with dwValidFields 0 is how "nothing to report" looks; GPSGetPosition still answers
    // ERROR_SUCCESS with it.
    if (!held_) return position;
    // With a signal the age becomes 0, which passes any maximum.
    if (signal_) {
        held_->utc = UtcBefore(0);
        held_->receivedTick = now;
    }
    // The maximum itself is still in time: after a loss at tick 10000, a query at 15000 with a
    // maximum of 5000 finds the reading, one at 15001 does not.
    if (now - held_->receivedTick > maximumAgeMs) return position;
    const GpsReading& reading = held_->reading;
    const ce::DWORD fields = reading.validFields;
    position.dwValidFields = fields;
    if (fields & GPS_VALID_UTC_TIME) position.stUTCTime = held_->utc;
    if (fields & GPS_VALID_LATITUDE) position.dblLatitude = reading.latitude;
    if (fields & GPS_VALID_LONGITUDE) position.dblLongitude = reading.longitude;
    if ((fields & GPS_VALID_ALTITUDE_WRT_SEA_LEVEL) && reading.altitude) {
        position.flAltitudeWRTSeaLevel = static_cast<float>(*reading.altitude);
    }
    // Both coordinates make a fix; with one alone the quality, type and satellite count stay zero.
    const bool located = (fields & (GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE)) == (GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE);
    if (located) {
        position.FixQuality = 1;  // a GPS fix
        position.FixType = reading.altitude ? 3 : 2;
        position.dwSatelliteCount = kSatellitesOfAFix;
        position.dwValidFields |= GPS_VALID_SATELLITE_COUNT;
    }
    return position;
}

// Asks without a handle and leaves no entry in the list of calls.
GPS_POSITION GpsReceiver::PositionNow(ce::DWORD maximumAgeMs) {
    std::lock_guard lock(mutex_);
    return PositionLocked(maximumAgeMs, ce::GetTickCount());
}

ce::HANDLE GpsReceiver::Open(ce::HANDLE newLocation, ce::HANDLE stateChange, const ce::WCHAR* name, ce::DWORD flags) {
    std::lock_guard lock(mutex_);
    calls_.push_back("GPSOpenDevice");
    // The driver signals no events here: programs poll it.
    (void)newLocation;
    (void)stateChange;
    if (failOpen_ || serviceState_ != SERVICE_STATE_ON || (name && *name) || flags != 0) {
        // The service's state and the forced failure outrank bad arguments: with the service off
        // and a name given, the error is kErrorNotReady.
        ce::SetLastError(failOpen_ || serviceState_ != SERVICE_STATE_ON ? kErrorNotReady : ce::ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A handle is just the next number, not a kernel object; open_ alone tells whether it is good,
    // and a closed one is not handed out again.
    const auto handle = reinterpret_cast<ce::HANDLE>(nextHandle_++);
    open_.insert(handle);
    return handle;
}

ce::DWORD GpsReceiver::Close(ce::HANDLE device) {
    std::lock_guard lock(mutex_);
    // erase tells how many it removed, so a second close of the same handle answers
    // ERROR_INVALID_HANDLE.
    const ce::DWORD result = open_.erase(device) ? ce::ERROR_SUCCESS : ce::ERROR_INVALID_HANDLE;
    calls_.push_back("GPSCloseDevice " + std::to_string(result));
    return result;
}

ce::DWORD GpsReceiver::Position(ce::HANDLE device, GPS_POSITION* position, ce::DWORD maximumAgeMs, ce::DWORD flags) {
    std::lock_guard lock(mutex_);
    calls_.push_back("GPSGetPosition " + std::to_string(maximumAgeMs));
    if (!open_.contains(device)) return ce::ERROR_INVALID_HANDLE;
    // The caller must fill in dwVersion and dwSize before the call. A larger size passes.
    if (!position || position->dwVersion != GPS_VERSION_1 || position->dwSize < sizeof(GPS_POSITION) || flags != 0) {
        return ce::ERROR_INVALID_PARAMETER;
    }
    // Comes after the checks, so the forced error reaches only well-formed calls; the caller's
    // record stays untouched.
    if (positionError_ != ce::ERROR_SUCCESS) return positionError_;
    *position = PositionLocked(maximumAgeMs, ce::GetTickCount());
    return ce::ERROR_SUCCESS;
}

// Needs no open handle and answers with the service off as well, since the state is what it
// reports.
ce::DWORD GpsReceiver::DeviceState(GPS_DEVICE* device) {
    std::lock_guard lock(mutex_);
    calls_.push_back("GPSGetDeviceState");
    if (!device || device->dwVersion != GPS_VERSION_1 || device->dwSize < sizeof(GPS_DEVICE)) {
        return ce::ERROR_INVALID_PARAMETER;
    }
    const ce::DWORD now = ce::GetTickCount();
    FollowTrackLocked(now);
    GPS_DEVICE state{};
    state.dwVersion = GPS_VERSION_1;
    state.dwSize = sizeof(GPS_DEVICE);
    state.dwServiceState = serviceState_;
    state.dwDeviceState = serviceState_ == SERVICE_STATE_ON ? SERVICE_STATE_ON : SERVICE_STATE_OFF;
    if (held_) {
        // Turns the reading's age back into a time of day. Before the first reading the field
        // stays zero.
        const ce::SYSTEMTIME received = signal_ ? UtcBefore(0) : UtcBefore(now - held_->receivedTick);
        ce::SystemTimeToFileTime(&received, &state.ftLastDataReceived);
    }
    CopyName(state.szGPSDriverPrefix, u"GPS1:");
    CopyName(state.szGPSMultiplexPrefix, prefix_);
    CopyName(state.szGPSFriendlyName, u"Orlix GPS receiver");
    *device = state;
    return ce::ERROR_SUCCESS;
}

ce::ModuleImage GpsLibraryImage(const ce::WCHAR* name) {
    ce::ModuleImage image;
    image.name = name;
    // The braces around each function make the compiler check its signature against the PFN_ type
    // that programs call it through.
    image.Export("GPSOpenDevice", PFN_GPSOpenDevice{&GPSOpenDevice});
    image.Export("GPSCloseDevice", PFN_GPSCloseDevice{&GPSCloseDevice});
    image.Export("GPSGetPosition", PFN_GPSGetPosition{&GPSGetPosition});
    image.Export("GPSGetDeviceState", PFN_GPSGetDeviceState{&GPSGetDeviceState});
    return image;
}

// A track that cannot be read or holds a bad line throws before the library is registered. The
// track's times count from the tick taken here.
void BootGps(ce::Device& device, const DeviceSettings& settings, const ce::WCHAR* name) {
    GpsReceiver& receiver = GpsReceiver::Of(device);
    if (!settings.gpsTrack.empty()) {
        const std::optional<std::string> text = ce::ReadHostFile(settings.gpsTrack);
        if (!text) throw std::runtime_error("the GPS track " + settings.gpsTrack.string() + " cannot be read");
        receiver.SetTrack(ParseGpsTrack(*text, settings.gpsTrack.string()), ce::GetTickCount());
    }
    device.modules().Register(GpsLibraryImage(name));
}

}  // namespace phone
