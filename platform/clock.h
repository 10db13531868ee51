// The phone's clock: the tick count and Sleep, on real time or on virtual time for tests.
//
// On the virtual clock nothing moves by itself: time jumps to the earliest deadline only when
// every device thread is blocked in a platform wait (see kernel.h), or when a test calls
// Clock::Advance() (platform/kernel/clock_service.h). The calendar half below runs the system
// time and the time zone on the same timeline (CalendarClock, platform/clock/calendar_clock.h).
#pragma once

#include "platform/types.h"

namespace ce {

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
