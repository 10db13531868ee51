// The phone's clock: the tick count and Sleep, on real time or on virtual time for tests.
//
// On the virtual clock nothing moves by itself: time jumps to the earliest deadline only when
// every device thread is blocked in a platform wait (see kernel.h), or when a test calls
// Advance(). The calendar half below runs the system time and the time zone on the same
// timeline.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/device.h"
#include "platform/types.h"

namespace ce {

namespace detail {
class KernelCore;
}

// Milliseconds since boot on the clock's own timeline. Unlike the tick count it never wraps, so
// deadlines are kept in it.
using TimePoint = std::uint64_t;
inline constexpr TimePoint kNoDeadline = UINT64_MAX;

class Clock {
public:
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;

    ClockKind kind() const { return kind_; }

    // Milliseconds since boot, plus the tick the phone booted with (Device::Config::uptimeMs)
    // or the offset SetTick() chose since; wraps at 2^32.
    DWORD GetTickCount() const;
    // Sleep(0) only yields; Sleep(INFINITE) never returns.
    void Sleep(DWORD ms);

    // Moves time on by ms and wakes every waiter now due. On the real clock the shift adds to
    // steady time, so ticks and pending time-outs move on alike.
    void Advance(DWORD ms);
    // Makes the tick count read `tick` now; deadlines already set are not moved.
    void SetTick(DWORD tick);

    TimePoint Now() const;
    // The deadline of a time-out of ms from now; INFINITE gives kNoDeadline.
    TimePoint DeadlineAfter(DWORD ms) const;

private:
    friend class detail::KernelCore;
    Clock(ClockKind kind, detail::KernelCore& core, DWORD bootTick);

    const ClockKind kind_;
    detail::KernelCore& core_;
    const std::chrono::steady_clock::time_point boot_;
    // Written under the kernel lock, read anywhere.
    std::atomic<TimePoint> virtualNow_{0};
    std::atomic<TimePoint> shift_{0};
    std::atomic<DWORD> tickBase_;
};

// On the booted phone's clock.
DWORD GetTickCount();
void Sleep(DWORD ms);

}  // namespace ce

// ---------------------------------------------------------------------------------------------
// Calendar time: the system time (UTC), the time zone and local time.
//
// The system time is set once (a fresh phone reads 2009-06-01 12:00:00 UTC on the virtual
// clock and the host's time on the real one) and from then on runs with the clock's own
// timeline, so Advance() and virtual waits move it too. A fresh phone's zone is UTC without
// daylight saving.

#include <cstddef>
#include <memory>


namespace ce {

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;  // 1-12
    WORD wDayOfWeek;  // 0 = Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
static_assert(sizeof(SYSTEMTIME) == 16);

// StandardDate is when standard time begins (given in daylight time), DaylightDate when
// daylight time begins (given in standard time). With wYear 0 a date is a yearly rule: wMonth,
// wDayOfWeek, wDay the week 1-5 of the month (5 = the last such weekday), then the time of day.
// A zone without daylight saving has wMonth 0 in both. Local time = UTC - (Bias + StandardBias
// or DaylightBias) minutes.
struct TIME_ZONE_INFORMATION {
    LONG Bias;
    WCHAR StandardName[32];
    SYSTEMTIME StandardDate;
    LONG StandardBias;
    WCHAR DaylightName[32];
    SYSTEMTIME DaylightDate;
    LONG DaylightBias;
};
static_assert(offsetof(TIME_ZONE_INFORMATION, StandardName) == 4);
static_assert(offsetof(TIME_ZONE_INFORMATION, StandardDate) == 68);
static_assert(offsetof(TIME_ZONE_INFORMATION, StandardBias) == 84);
static_assert(offsetof(TIME_ZONE_INFORMATION, DaylightName) == 88);
static_assert(offsetof(TIME_ZONE_INFORMATION, DaylightDate) == 152);
static_assert(offsetof(TIME_ZONE_INFORMATION, DaylightBias) == 168);
static_assert(sizeof(TIME_ZONE_INFORMATION) == 172);

inline constexpr DWORD TIME_ZONE_ID_UNKNOWN = 0;
inline constexpr DWORD TIME_ZONE_ID_STANDARD = 1;
inline constexpr DWORD TIME_ZONE_ID_DAYLIGHT = 2;
inline constexpr DWORD TIME_ZONE_ID_INVALID = 0xFFFFFFFF;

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

// On the booted phone.
void GetSystemTime(SYSTEMTIME* utc);
void GetSystemTimeAsFileTime(FILETIME* utc);
void GetLocalTime(SYSTEMTIME* local);
// FALSE with ERROR_INVALID_PARAMETER for an invalid time.
BOOL SetSystemTime(const SYSTEMTIME* utc);
BOOL SetLocalTime(const SYSTEMTIME* local);
// TIME_ZONE_ID_UNKNOWN for a zone without daylight saving, otherwise STANDARD or DAYLIGHT for
// the present moment; TIME_ZONE_ID_INVALID when the query fails.
DWORD GetTimeZoneInformation(TIME_ZONE_INFORMATION* zone);
BOOL SetTimeZoneInformation(const TIME_ZONE_INFORMATION* zone);

// Pure conversions (no phone needed). Years 1601-30827; the day of week is ignored on input
// and computed on output. FALSE with ERROR_INVALID_PARAMETER out of range.
BOOL SystemTimeToFileTime(const SYSTEMTIME* time, FILETIME* fileTime);
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* time);
// -1, 0 or 1.
LONG CompareFileTime(const FILETIME* a, const FILETIME* b);

// By the zone's rule for that instant (not the rule of the present moment).
BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local);
BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc);

}  // namespace ce
