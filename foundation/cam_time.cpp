/*
 * Converts between a 32-bit count of seconds since the start of 1970 in UTC and local calendar
 * parts. The platform's file times do the calendar arithmetic; zone offset and daylight saving
 * come from a copy of the time zone, read once and kept until CamTimeReset. CamMakeTime goes from
 * parts to seconds and CamLocalTime back, leaving its result in a record per thread that the
 * CamTime getters read. Both ask CamIsDst, which compares the day of year with the two switch days
 * that CamDstRule works out.
 */
#include "foundation/cam_time.h"

#include <atomic>
#include <limits>

#include "platform/kernel.h"
#include "platform/process.h"

using ce::DWORD;
using ce::FILETIME;
using ce::LONG;
using ce::SYSTEMTIME;
using ce::WORD;

namespace {

constexpr long long kTicksPerSecond = 10'000'000;
constexpr long kMsPerDay = 86'400'000;

// Day of year of the last day of each month, counted from 0, with -1 before January.
constexpr int kDayTable[2][13] = {
    {-1, 30, 58, 89, 119, 150, 180, 211, 242, 272, 303, 333, 364},
    {-1, 30, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
};

bool IsLeap(int yearsSince1900) {
    const int year = yearsSince1900 + 1900;
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Leap days from 1900 up to the start of the year (Gregorian, so 2100 has none).
long long LeapDaysBefore(int yearsSince1900) {
    const long long last = yearsSince1900 + 1900 - 1;
    // For 1972, last is 1971: 492 - 19 + 4 = 477, less the 460 up to 1899, gives 17, the leap
    // years 1904 to 1968.
    return last / 4 - last / 100 + last / 400 - (1899 / 4 - 1899 / 100 + 1899 / 400);
}

unsigned long long Ticks(const FILETIME& f) {
    return static_cast<unsigned long long>(f.dwHighDateTime) << 32 | f.dwLowDateTime;
}

FILETIME FileTimeOf(unsigned long long ticks) {
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Both are fixed, but come from the platform's own conversion so that the two never disagree.
unsigned long long Epoch1970() {
    static const unsigned long long ticks = [] {
        FILETIME f{};
        CamYearStartFileTime(&f, 1970);
        return Ticks(f);
    }();
    return ticks;
}

long long Seconds1601To1970() {
    static const long long seconds = static_cast<long long>(Epoch1970() / kTicksPerSecond);
    return seconds;
}

// The zone as the library keeps it: read once, under the lock, and then only read. Each
// process keeps its own, as it keeps the rest of the library's state. The lock is the
// platform's, so that a thread waiting for it lets the phone's virtual clock go on.
struct ZoneCache {
    ZoneCache() { ce::InitializeCriticalSection(&lock); }
    ~ZoneCache() { ce::DeleteCriticalSection(&lock); }
    ZoneCache(const ZoneCache&) = delete;
    ZoneCache& operator=(const ZoneCache&) = delete;

    ce::CRITICAL_SECTION lock;
    // Set after zone is filled, so a thread that sees it true may read zone without taking the
    // lock.
    std::atomic<bool> read{false};
    ce::TIME_ZONE_INFORMATION zone{};
};

ZoneCache& Cache() { return ce::ProcessGlobal<ZoneCache>(); }

const ce::TIME_ZONE_INFORMATION* Zone() {
    ZoneCache& cache = Cache();
    if (cache.read.load(std::memory_order_acquire)) return &cache.zone;
    const ce::TIME_ZONE_INFORMATION* result = &cache.zone;
    ce::EnterCriticalSection(&cache.lock);
    if (!cache.read.load(std::memory_order_relaxed)) {
        ce::TIME_ZONE_INFORMATION zone{};
        if (ce::GetTimeZoneInformation(&zone) == ce::TIME_ZONE_ID_INVALID) {
            // A failure is not stored, so the next call asks the platform again.
            result = nullptr;
        } else {
            cache.zone = zone;
            cache.read.store(true, std::memory_order_release);
        }
    }
    ce::LeaveCriticalSection(&cache.lock);
    return result;
}

bool FitsWord(long long value) { return value >= 0 && value <= std::numeric_limits<WORD>::max(); }

bool PartsToSystemTime(const CamTimeParts& parts, SYSTEMTIME& time) {
    const long long year = parts.tm_year + 1900LL;
    const long long month = parts.tm_mon + 1LL;
    // Without the range test a negative hour would wrap into a large WORD. Values that fit but
    // name no date, such as month 13, are left to the platform's conversion to reject.
    if (!FitsWord(year) || !FitsWord(month) || !FitsWord(parts.tm_wday) || !FitsWord(parts.tm_mday) ||
        !FitsWord(parts.tm_hour) || !FitsWord(parts.tm_min) || !FitsWord(parts.tm_sec)) {
        return false;
    }
    time = SYSTEMTIME{static_cast<WORD>(year),          static_cast<WORD>(month),
                      static_cast<WORD>(parts.tm_wday), static_cast<WORD>(parts.tm_mday),
                      static_cast<WORD>(parts.tm_hour), static_cast<WORD>(parts.tm_min),
                      static_cast<WORD>(parts.tm_sec),  0};
    return true;
}

thread_local CamTimeParts t_localTime{};

}  // namespace

// --- CamTime ----------------------------------------------------------------------------------

CamTime::CamTime(int year, int month, int day, int hour, int minute, int second, int daylight) {
    CamTimeParts parts{second, minute, hour, day, month - 1, year - 1900, 0, 0, daylight};
    m_time = CamMakeTime(&parts);
}

CamTime::CamTime(const SYSTEMTIME& local, int daylight) {
    if (local.wYear < 1900) return;
    *this = CamTime(local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond, daylight);
}

CamTime::CamTime(const FILETIME& utc, int daylight) {
    FILETIME local{};
    SYSTEMTIME time{};
    if (!ce::FileTimeToLocalFileTime(&utc, &local) || !ce::FileTimeToSystemTime(&local, &time)) return;
    *this = CamTime(time, daylight);
}

CamTime CamTime::Now() {
    SYSTEMTIME local{};
    ce::GetLocalTime(&local);
    return CamTime(CamTimeFromSystemTime(local));
}

// Each copies its field out at once: the record is the thread's next call's to overwrite.
int CamTime::Year() const { return CamLocalTime(m_time)->tm_year + 1900; }
int CamTime::Month() const { return CamLocalTime(m_time)->tm_mon + 1; }
int CamTime::Day() const { return CamLocalTime(m_time)->tm_mday; }
int CamTime::Hour() const { return CamLocalTime(m_time)->tm_hour; }
int CamTime::Minute() const { return CamLocalTime(m_time)->tm_min; }
int CamTime::Second() const { return CamLocalTime(m_time)->tm_sec; }

// --- the conversions --------------------------------------------------------------------------

DWORD CamTimeFromSystemTime(const SYSTEMTIME& local) {
    CamTimeParts parts{};
    CamSystemTimeToParts(&parts, local);
    return CamMakeTime(&parts);
}

DWORD CamMakeTime(CamTimeParts* parts) {
    SYSTEMTIME time{};
    if (!PartsToSystemTime(*parts, time)) return 0;
    // CamIsDst judges by tm_yday, so it has to be filled in before that call; the caller's own
    // record receives it.
    parts->tm_yday = CamDayOfYear(time);
    FILETIME asUtc{};
    if (!ce::SystemTimeToFileTime(&time, &asUtc)) return 0;
    LONG zoneOffset = 0;
    LONG daylightDelta = 0;
    CamZoneBias(&zoneOffset, &daylightDelta);
    // The local time was converted as if it were UTC, which the offset below corrects. The
    // difference is signed, so that dates before 1970 come out negative instead of wrapping.
    long long seconds = (static_cast<long long>(Ticks(asUtc)) - static_cast<long long>(Epoch1970())) / kTicksPerSecond;
    // UTC is local time plus the bias. One hour east of Greenwich the offset is -3600, so 12:00
    // becomes 11:00; a daylight delta of -3600 then makes it 10:00.
    seconds += zoneOffset;
    if (CamIsDst(*parts)) seconds += daylightDelta;
    return static_cast<DWORD>(seconds);
}

CamTimeParts* CamLocalTime(DWORD seconds) {
    CamTimeParts& record = t_localTime;
    // Cleared first, so that a failed conversion returns zeroed parts and not those of the
    // previous call.
    record = CamTimeParts{};
    LONG zoneOffset = 0;
    LONG daylightDelta = 0;
    CamZoneBias(&zoneOffset, &daylightDelta);
    // Local standard time first; daylight saving is judged on it.
    long long ticks = (static_cast<long long>(seconds) + Seconds1601To1970() - zoneOffset) * kTicksPerSecond;
    FILETIME local = FileTimeOf(static_cast<unsigned long long>(ticks));
    SYSTEMTIME time{};
    if (!ce::FileTimeToSystemTime(&local, &time)) return &record;
    CamTimeParts parts{};
    CamSystemTimeToParts(&parts, time);
    if (CamIsDst(parts)) {
        // The delta is negative for the usual forward shift: the clock moves on.
        ticks -= daylightDelta * kTicksPerSecond;
        local = FileTimeOf(static_cast<unsigned long long>(ticks));
        if (!ce::FileTimeToSystemTime(&local, &time)) return &record;
        // Broken down anew, as the shift may cross midnight or the end of a year. This sets
        // tm_isdst to 0, so the flag has to be raised after it.
        CamSystemTimeToParts(&parts, time);
        parts.tm_isdst = 1;
    }
    record = parts;
    return &record;
}

void CamSystemTimeToParts(CamTimeParts* parts, const SYSTEMTIME& time) {
    parts->tm_year = time.wYear - 1900;
    parts->tm_mon = time.wMonth - 1;
    parts->tm_wday = time.wDayOfWeek;
    parts->tm_mday = time.wDay;
    parts->tm_yday = CamDayOfYear(time);
    parts->tm_isdst = 0;
    parts->tm_hour = time.wHour;
    parts->tm_min = time.wMinute;
    parts->tm_sec = time.wSecond;
}

int CamDayOfYear(const SYSTEMTIME& time) {
    FILETIME start{};
    FILETIME at{};
    if (!CamYearStartFileTime(&start, time.wYear) || !ce::SystemTimeToFileTime(&time, &at)) return 0;
    // The division drops the time of day: 1 March 2023 at 18:00 is 59.75 days after the year's
    // start and gives 59. A result of 0 is 1 January.
    return static_cast<int>((Ticks(at) - Ticks(start)) / kTicksPerSecond / 86400);
}

bool CamYearStartFileTime(FILETIME* fileTime, int year) {
    if (!FitsWord(year)) return false;
    const SYSTEMTIME start{static_cast<WORD>(year), 1, 0, 1, 0, 0, 0, 0};
    return ce::SystemTimeToFileTime(&start, fileTime) != 0;
}

bool CamZoneBias(LONG* zoneOffset, LONG* daylightDelta) {
    const ce::TIME_ZONE_INFORMATION* zone = Zone();
    LONG offset = 0;
    LONG delta = 0;
    if (zone) {
        // The zone's biases are in minutes. A month of 0 means that there is no switch date, and
        // then the standard bias does not apply.
        offset = (zone->Bias + (zone->StandardDate.wMonth != 0 ? zone->StandardBias : 0)) * 60;
        if (zone->DaylightDate.wMonth != 0 && zone->DaylightBias != 0) {
            delta = (zone->DaylightBias - zone->StandardBias) * 60;
        }
    }
    if (zoneOffset) *zoneOffset = offset;
    if (daylightDelta) *daylightDelta = delta;
    return zone != nullptr;
}

bool CamIsDst(const CamTimeParts& parts) {
    const ce::TIME_ZONE_INFORMATION* zone = Zone();
    if (!zone || zone->DaylightDate.wMonth == 0) return false;
    // Transitions on absolute dates are not followed.
    if (zone->DaylightDate.wYear != 0 || zone->StandardDate.wYear != 0) return false;

    const SYSTEMTIME& on = zone->DaylightDate;
    const SYSTEMTIME& off = zone->StandardDate;
    CamDstDay start{};
    CamDstDay end{};
    CamDstRule(CAM_DST_START, parts.tm_year, on.wMonth, on.wDay, on.wDayOfWeek, on.wHour, on.wMinute, on.wSecond,
               on.wMilliseconds, &start);
    CamDstRule(CAM_DST_END, parts.tm_year, off.wMonth, off.wDay, off.wDayOfWeek, off.wHour, off.wMinute,
               off.wSecond, off.wMilliseconds, &end);

    const int day = parts.tm_yday;
    // Daylight saving lies within one calendar year, as in the north. The other branch is the
    // southern case, where it runs over New Year: with start 277 and end 96, day 10 is inside and
    // day 200 outside.
    if (start.yday < end.yday) {
        if (day < start.yday || day > end.yday) return false;
        if (day > start.yday && day < end.yday) return true;
    } else {
        if (day < end.yday || day > start.yday) return true;
        if (day > end.yday && day < start.yday) return false;
    }
    const long ms = ((parts.tm_hour * 60L + parts.tm_min) * 60 + parts.tm_sec) * 1000;
    // Only a switch day itself gets this far. The start counts from its exact millisecond on; the
    // end's own millisecond is already standard time.
    if (day == start.yday) return ms >= start.ms;
    return ms < end.ms;
}

// Turns a rule such as "last Sunday in March" into a day of the year and a time. For 2023, with
// week 5 and Sunday as 0: 1 March is day 59 and weekday 3, so 59 - 3 + 35 = 91. That is past day
// 89, the month's last, so the result is day 84, 26 March.
void CamDstRule(int kind, int year, int month, int week, int dayOfWeek, int hour, int minute, int second,
                int milliseconds, CamDstDay* result) {
    const int* table = kDayTable[IsLeap(year) ? 1 : 0];
    const int first = 1 + table[month - 1];
    // The constant shifts the day count so that its remainder by 7 is the weekday, with Sunday as
    // 0: 1 January 1970 gives 0 + 25550 + 17 - 25563 = 4, a Thursday.
    const long long days = first + 365LL * year + LeapDaysBefore(year) - 25563;
    const int firstWeekday = static_cast<int>((days % 7 + 7) % 7);

    int day = first + (dayOfWeek - firstWeekday);
    day += firstWeekday > dayOfWeek ? 7 * week : 7 * (week - 1);
    // Week 5 stands for the last such day of the month and overshoots by at most one week, so a
    // single step back is enough.
    if (day > table[month]) day -= 7;

    long seconds = (hour * 60L + minute) * 60 + second;
    if (kind == CAM_DST_END) {
        LONG daylightDelta = 0;
        CamZoneBias(nullptr, &daylightDelta);
        // The rule gives the end in daylight time, but the result is in standard time: with a
        // delta of -3600, 3:00 becomes 2:00.
        seconds += daylightDelta;
    }
    long ms = seconds * 1000 + milliseconds;
    // In standard time the end can fall on the day before (or after) the rule's day.
    while (ms < 0) {
        // An end at 0:00 with a delta of -3600 comes to -3,600,000 ms and turns into 82,800,000 on
        // the day before.
        ms += kMsPerDay;
        --day;
    }
    while (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        ++day;
    }
    result->yday = day;
    result->ms = ms;
}

void CamTimeReset() {
    ZoneCache& cache = Cache();
    ce::EnterCriticalSection(&cache.lock);
    // With the flag down, the next lookup reads the zone from the platform again.
    cache.read.store(false, std::memory_order_release);
    cache.zone = ce::TIME_ZONE_INFORMATION{};
    ce::LeaveCriticalSection(&cache.lock);
}
