// Calendar time: a point in time as seconds since 1970-01-01 00:00:00 UTC, converted to and from
// local calendar parts by the library's own make-time and local-time routines over the
// platform's zone.
//
// The zone is read from the platform on first use and kept: a later change of the phone's zone
// is not seen. Until a query succeeds the zone counts as UTC without daylight saving, and the
// next use asks again.
#pragma once

#include <compare>

#include "platform/clock.h"
#include "platform/types.h"

// The record the conversions exchange, in the C library's order and widths.
struct CamTimeParts {
    int tm_sec;
    int tm_min;
    int tm_hour;
    int tm_mday;   // 1-31
    int tm_mon;    // 0-11
    int tm_year;   // years since 1900
    int tm_wday;   // 0 = Sunday
    int tm_yday;   // 0-365
    int tm_isdst;  // set by CamLocalTime; ignored by CamMakeTime, which decides from the date
};
static_assert(sizeof(CamTimeParts) == 36);

class CamTime {
public:
    CamTime() = default;
    explicit CamTime(ce::DWORD seconds) : m_time(seconds) {}
    // Local time; month 1-12. The daylight flag is kept for the caller's sake only.
    CamTime(int year, int month, int day, int hour, int minute, int second, int daylight = -1);
    // Local time; 0 before 1900.
    explicit CamTime(const ce::SYSTEMTIME& local, int daylight = -1);
    // A UTC file time, read in local time; 0 when a conversion fails.
    explicit CamTime(const ce::FILETIME& utc, int daylight = -1);

    static CamTime Now();

    CamTime& operator=(ce::DWORD seconds) {
        m_time = seconds;
        return *this;
    }
    ce::DWORD GetTime() const { return m_time; }

    // Local calendar fields; Month is 1-12.
    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const;
    int Minute() const;
    int Second() const;

    friend bool operator==(CamTime, CamTime) = default;
    friend auto operator<=>(CamTime a, CamTime b) { return a.m_time <=> b.m_time; }

private:
    ce::DWORD m_time = 0;
};

// Local parts to seconds since 1970 (0 when the parts are out of range); sets tm_yday.
ce::DWORD CamMakeTime(CamTimeParts* parts);
// Seconds (read as unsigned) to local parts, in a record of the calling thread that its next
// call overwrites. All zero when the conversion fails.
CamTimeParts* CamLocalTime(ce::DWORD seconds);
// The body of CamTime::Now: a local system time to seconds.
ce::DWORD CamTimeFromSystemTime(const ce::SYSTEMTIME& local);

// Parts of a system time: tm_isdst 0, tm_yday from CamDayOfYear.
void CamSystemTimeToParts(CamTimeParts* parts, const ce::SYSTEMTIME& time);
// Whole days since 1 January of the time's year (0 for an invalid time).
int CamDayOfYear(const ce::SYSTEMTIME& time);
// 1 January 00:00:00.000 of a year (1601 onward).
bool CamYearStartFileTime(ce::FILETIME* fileTime, int year);

// In seconds: UTC = local + zoneOffset, + daylightDelta inside daylight saving. False (and 0,
// 0) when the zone cannot be read.
bool CamZoneBias(ce::LONG* zoneOffset, ce::LONG* daylightDelta);
// Whether local parts (tm_year, tm_yday and the time of day) lie inside daylight saving.
bool CamIsDst(const CamTimeParts& parts);

// One transition of a year: its day of year and millisecond of that day.
struct CamDstDay {
    int yday;
    long ms;
};
enum CamDstKind { CAM_DST_END = 0, CAM_DST_START = 1 };
// year is years since 1900; week 1-5 with 5 the last such weekday of the month. The end
// (kind 0) is given in daylight time and returned in standard time; when that moves it out of
// its day, the day moves with it.
void CamDstRule(int kind, int year, int month, int week, int dayOfWeek, int hour, int minute, int second,
                int milliseconds, CamDstDay* result);

// Forgets the zone read from the platform, so that a test can read another.
void CamTimeReset();
