// The phone's system time and time zone (Device::calendar()), on the tick clock's timeline,
// with the test hook that makes time-zone queries fail.
#pragma once

#include <memory>

#include "platform/clock.h"
#include "platform/kernel/clock_service.h"

namespace ce {

// The phone's system time and zone (Device::calendar()).
class CalendarClock {
public:
    explicit CalendarClock(Clock& clock);
    ~CalendarClock();
    CalendarClock(const CalendarClock&) = delete;
    CalendarClock& operator=(const CalendarClock&) = delete;

    // The system time reads `utc` now and runs on from here. False for an invalid time.
    bool SetNow(const SYSTEMTIME& utc);
    bool SetNow(const FILETIME& utc);
    FILETIME Now() const;

    // False, zone unchanged, for a rule outside the ranges above.
    bool SetTimeZone(const TIME_ZONE_INFORMATION& zone);
    TIME_ZONE_INFORMATION TimeZone() const;

    // The zone's reading of an instant. A local time that occurs twice (the hour repeated when
    // daylight time ends) reads as daylight time, one that is skipped as daylight time too.
    // False when the result leaves the file-time range.
    bool UtcToLocal(ULONGLONG utc, ULONGLONG& local) const;
    bool LocalToUtc(ULONGLONG local, ULONGLONG& utc) const;
    bool IsDaylight(ULONGLONG utc) const;

    // Test hook: the next `count` GetTimeZoneInformation calls fail with ERROR_NOT_SUPPORTED
    // (INFINITE: all of them, until called again with 0); the conversions go on working. Each
    // call, failed or not, is counted.
    void FailTimeZoneQueries(DWORD count);
    DWORD TimeZoneQueries() const;
    // GetTimeZoneInformation.
    DWORD QueryTimeZone(TIME_ZONE_INFORMATION* zone);

private:
    struct State;
    Clock& clock_;
    std::unique_ptr<State> state_;
};

}  // namespace ce
