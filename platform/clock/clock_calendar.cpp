// Calendar time on the phone's clock: the system time, the zone and their conversions.
#include <chrono>
#include <mutex>
#include <optional>

#include "platform/clock.h"
#include "platform/clock/calendar_clock.h"
#include "platform/device/device.h"
#include "platform/kernel.h"
#include "platform/kernel/clock_service.h"

namespace ce {

namespace {

// A file-time tick is 100 nanoseconds.
constexpr ULONGLONG kTicksPerMs = 10'000;
constexpr ULONGLONG kTicksPerSecond = 10'000'000;
constexpr LONGLONG kTicksPerMinute = 60 * static_cast<LONGLONG>(kTicksPerSecond);
constexpr LONGLONG kTicksPerDay = 1440 * kTicksPerMinute;
// 369 years of 365 days plus 89 leap days.
constexpr LONGLONG kDays1601To1970 = 134'774;
// The conversions refuse file times with the top bit set, as the device does.
constexpr ULONGLONG kMaxFileTime = 0x7FFF'FFFF'FFFF'FFFFULL;
constexpr int kFirstYear = 1601;
// A signed 64-bit tick count runs out during 30828, so this is the last whole year and TicksOf
// cannot overflow for a valid date.
constexpr int kLastYear = 30827;
// No zone is further than a day from UTC; keeps the offset arithmetic far from overflow.
constexpr LONG kMaxBiasMinutes = 24 * 60;

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// The month must be 1-12, as it indexes the table; callers validate it first.
int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1601-01-01 of a Gregorian date (the era method: exact over the whole range).
LONGLONG DaysFromCivil(int year, int month, int day) {
    // Years are counted from March, which puts the leap day at the very end: January 2009 belongs
    // to 2008.
    const LONGLONG y = year - (month <= 2 ? 1 : 0);
    const LONGLONG era = (y >= 0 ? y : y - 399) / 400;
    const LONGLONG yearOfEra = y - era * 400;
    // The fraction yields the days before each month counted from March: for June, (153 * 3 + 2) /
    // 5 = 92, the length of March, April and May.
    const LONGLONG dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const LONGLONG dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era is 400 years or 146097 days, and 719468 days lead from 0000-03-01 to 1970-01-01. For
    // 2009-06-01 that is 5 * 146097 + 3379 - 719468 = 14396 days after 1970, and 149170 after
    // 1601.
    return era * 146097 + dayOfEra - 719468 + kDays1601To1970;
}

struct Civil {
    int year;
    int month;
    int day;
};

// The inverse of DaysFromCivil, through the same March-based eras.
Civil CivilFromDays(LONGLONG days1601) {
    const LONGLONG z = days1601 - kDays1601To1970 + 719468;
    const LONGLONG era = (z >= 0 ? z : z - 146096) / 146097;
    const LONGLONG dayOfEra = z - era * 146097;
    // Takes out the leap days before dividing by 365. Day 3379 of an era gives (3379 - 2) / 365 =
    // year 9, leaving day 92 of that year, which is 1 June.
    const LONGLONG yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const LONGLONG dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const LONGLONG mp = (5 * dayOfYear + 2) / 153;
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    return {year, month, day};
}

// 1601-01-01 was a Monday.
WORD WeekdayOf(LONGLONG days1601) { return static_cast<WORD>((days1601 + 1) % 7); }

bool ValidTimeOfDay(const SYSTEMTIME& t) {
    return t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 && t.wMilliseconds < 1000;
}

// The month is tested before DaysInMonth uses it as an index, so the order of these conditions
// matters.
bool ValidSystemTime(const SYSTEMTIME& t) {
    return t.wYear >= kFirstYear && t.wYear <= kLastYear && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
           t.wDay <= DaysInMonth(t.wYear, t.wMonth) && ValidTimeOfDay(t);
}

LONGLONG TimeOfDayTicks(const SYSTEMTIME& t) {
    const LONGLONG ms = ((t.wHour * 60LL + t.wMinute) * 60 + t.wSecond) * 1000 + t.wMilliseconds;
    return ms * static_cast<LONGLONG>(kTicksPerMs);
}

ULONGLONG TicksOf(const SYSTEMTIME& t) {
    return static_cast<ULONGLONG>(DaysFromCivil(t.wYear, t.wMonth, t.wDay) * kTicksPerDay + TimeOfDayTicks(t));
}

SYSTEMTIME SystemTimeOf(ULONGLONG ticks) {
    const LONGLONG days = static_cast<LONGLONG>(ticks / kTicksPerDay);
    ULONGLONG rest = ticks % kTicksPerDay;
    const Civil date = CivilFromDays(days);
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(date.year);
    t.wMonth = static_cast<WORD>(date.month);
    t.wDayOfWeek = WeekdayOf(days);
    t.wDay = static_cast<WORD>(date.day);
    // Taken before the remainder is cut down to whole seconds, which loses the milliseconds.
    t.wMilliseconds = static_cast<WORD>(rest / kTicksPerMs % 1000);
    rest /= kTicksPerSecond;
    t.wSecond = static_cast<WORD>(rest % 60);
    t.wMinute = static_cast<WORD>(rest / 60 % 60);
    t.wHour = static_cast<WORD>(rest / 3600);
    return t;
}

// The high half is widened first, because shifting a 32-bit value by 32 bits is undefined.
ULONGLONG Ticks(const FILETIME& f) { return static_cast<ULONGLONG>(f.dwHighDateTime) << 32 | f.dwLowDateTime; }

FILETIME FileTimeOf(ULONGLONG ticks) {
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Needs ticks of zero or more: division rounds towards zero and would put a moment just before
// 1601 into 1601.
int YearOf(LONGLONG ticks) { return CivilFromDays(ticks / kTicksPerDay).year; }

// --- the zone's rule ------------------------------------------------------------------------

bool ValidRule(const SYSTEMTIME& rule) {
    // Month 0 means no transition, so the other fields are not looked at.
    if (rule.wMonth == 0) return true;
    if (rule.wMonth > 12 || !ValidTimeOfDay(rule)) return false;
    // In a yearly rule wDay is a week number, not a day of the month.
    if (rule.wYear == 0) return rule.wDay >= 1 && rule.wDay <= 5 && rule.wDayOfWeek <= 6;
    return ValidSystemTime(rule);
}

// Each bias is checked by itself, so an offset, which adds two of them, can reach 2880 minutes
// either way.
bool ValidBias(LONG minutes) { return minutes >= -kMaxBiasMinutes && minutes <= kMaxBiasMinutes; }

// Both dates are needed; a zone with just one of them stays on standard time all year.
bool HasDaylight(const TIME_ZONE_INFORMATION& zone) {
    return zone.StandardDate.wMonth != 0 && zone.DaylightDate.wMonth != 0;
}

// UTC = local + offset, in ticks.
LONGLONG StandardOffset(const TIME_ZONE_INFORMATION& zone) {
    // With Bias -60 and StandardBias 0 the offset is minus one hour, so 12:00 UTC is 13:00 local.
    const LONG minutes = zone.Bias + (zone.StandardDate.wMonth != 0 ? zone.StandardBias : 0);
    return minutes * kTicksPerMinute;
}

LONGLONG DaylightOffset(const TIME_ZONE_INFORMATION& zone) {
    return (zone.Bias + zone.DaylightBias) * kTicksPerMinute;
}

// The local moment the rule fires in `year`, on the clock in force just before it; none when
// an absolute date names another year.
std::optional<LONGLONG> Transition(const SYSTEMTIME& rule, int year) {
    int day = rule.wDay;
    if (rule.wYear != 0) {
        // An absolute date fires in its own year only, and the callers then treat other years as
        // standard time.
        if (rule.wYear != year) return std::nullopt;
    } else {
        const int firstWeekday = WeekdayOf(DaysFromCivil(year, rule.wMonth, 1));
        // Finds the first such weekday, then steps on by weeks; adding 7 keeps the remainder from
        // going negative. For the last Sunday of October 2009, the 1st is a Thursday, so the first
        // Sunday is the 4th and week 5 gives 32, which the loop brings back to the 25th.
        day = 1 + (rule.wDayOfWeek - firstWeekday + 7) % 7 + 7 * (rule.wDay - 1);
        while (day > DaysInMonth(year, rule.wMonth)) day -= 7;
    }
    return DaysFromCivil(year, rule.wMonth, day) * kTicksPerDay + TimeOfDayTicks(rule);
}

// The start counts as daylight time and the end no longer does.
bool Between(LONGLONG t, LONGLONG start, LONGLONG end) {
    // A start after the end is a southern zone: daylight time spans the new year.
    return start < end ? (start <= t && t < end) : (t >= start || t < end);
}

bool DaylightAtUtc(const TIME_ZONE_INFORMATION& zone, LONGLONG utc) {
    if (!HasDaylight(zone)) return false;
    // The rules name local dates, so the year comes from the local reading; near new year it can
    // differ from the UTC year.
    const LONGLONG standard = utc - StandardOffset(zone);
    if (standard < 0) return false;
    const int year = YearOf(standard);
    const auto start = Transition(zone.DaylightDate, year);
    const auto end = Transition(zone.StandardDate, year);
    if (!start || !end) return false;
    // Each transition is stated on the clock it ends, so the start converts with the standard
    // offset and the end with the daylight one. For a zone at UTC+1 with daylight time from 02:00
    // to 03:00 local, both fall at 01:00 UTC.
    return Between(utc, *start + StandardOffset(zone), *end + DaylightOffset(zone));
}

bool DaylightAtLocal(const TIME_ZONE_INFORMATION& zone, LONGLONG local) {
    if (!HasDaylight(zone)) return false;
    const int year = YearOf(local);
    const auto start = Transition(zone.DaylightDate, year);
    const auto end = Transition(zone.StandardDate, year);
    if (!start || !end) return false;
    // Both transitions are already local, so no offset is applied. With an end at 03:00, a
    // repeated 02:30 lies before it and reads as daylight time; with a start at 02:00, a skipped
    // 02:30 lies after it and reads the same.
    return Between(local, *start, *end);
}

// t + delta within the file-time range.
bool Shift(LONGLONG t, LONGLONG delta, ULONGLONG& out) {
    LONGLONG sum = 0;
    // An overflow is past the last file time and a negative sum is before 1601; either way the
    // output is left alone.
    if (__builtin_add_overflow(t, delta, &sum) || sum < 0) return false;
    out = static_cast<ULONGLONG>(sum);
    return true;
}

TIME_ZONE_INFORMATION UtcZone() {
    TIME_ZONE_INFORMATION zone{};
    const char16_t name[] = u"Coordinated Universal Time";
    // Stops short of the terminator, which the zeroed structure already supplies. The zero months
    // also make this a zone without daylight saving.
    for (std::size_t i = 0; i + 1 < sizeof name / sizeof name[0]; ++i) {
        zone.StandardName[i] = name[i];
        zone.DaylightName[i] = name[i];
    }
    return zone;
}

ULONGLONG HostFileTime() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
    return static_cast<ULONGLONG>(kDays1601To1970 * kTicksPerDay + ticks);
}

// 2009-06-01 12:00:00 UTC: a fixed, ordinary summer day, so virtual-clock runs are repeatable.
constexpr SYSTEMTIME kVirtualStart{2009, 6, 1, 1, 12, 0, 0, 0};

CalendarClock& Calendar() { return Device::Current().calendar(); }

}  // namespace

// The mutex guards all the fields. The base and its clock reading only make sense as a pair, so
// they are replaced together.
struct CalendarClock::State {
    mutable std::mutex mutex;
    // The system time read `base` when the clock's timeline stood at `at`.
    ULONGLONG base = 0;
    TimePoint at = 0;
    TIME_ZONE_INFORMATION zone = UtcZone();
    DWORD failQueries = 0;
    DWORD queries = 0;
};

CalendarClock::CalendarClock(Clock& clock) : clock_(clock), state_(std::make_unique<State>()) {
    // The clock's kind matters only for this first reading; afterwards both kinds advance by the
    // clock's elapsed time.
    state_->base = clock.kind() == ClockKind::Virtual ? TicksOf(kVirtualStart) : HostFileTime();
    state_->at = clock.Now();
}

CalendarClock::~CalendarClock() = default;

bool CalendarClock::SetNow(const SYSTEMTIME& utc) {
    // Checked before TicksOf, which relies on a valid month.
    if (!ValidSystemTime(utc)) return false;
    return SetNow(FileTimeOf(TicksOf(utc)));
}

bool CalendarClock::SetNow(const FILETIME& utc) {
    if (Ticks(utc) > kMaxFileTime) return false;
    std::lock_guard lock(state_->mutex);
    state_->base = Ticks(utc);
    state_->at = clock_.Now();
    return true;
}

FILETIME CalendarClock::Now() const {
    std::lock_guard lock(state_->mutex);
    // The clock counts milliseconds: with a base of 12:00:00 set at 1000, a clock at 61000 reads
    // 12:01:00.
    return FileTimeOf(state_->base + (clock_.Now() - state_->at) * kTicksPerMs);
}

bool CalendarClock::SetTimeZone(const TIME_ZONE_INFORMATION& zone) {
    // Everything is checked before the zone is stored, so a refusal changes nothing and Transition
    // can rely on months and weeks being in range.
    if (!ValidRule(zone.StandardDate) || !ValidRule(zone.DaylightDate) || !ValidBias(zone.Bias) ||
        !ValidBias(zone.StandardBias) || !ValidBias(zone.DaylightBias)) {
        return false;
    }
    std::lock_guard lock(state_->mutex);
    state_->zone = zone;
    return true;
}

TIME_ZONE_INFORMATION CalendarClock::TimeZone() const {
    std::lock_guard lock(state_->mutex);
    return state_->zone;
}

bool CalendarClock::UtcToLocal(ULONGLONG utc, ULONGLONG& local) const {
    if (utc > kMaxFileTime) return false;
    // Works on a copy, so one conversion uses a single zone even if another thread replaces it
    // meanwhile.
    const TIME_ZONE_INFORMATION zone = TimeZone();
    const auto u = static_cast<LONGLONG>(utc);
    // Offsets lead from local time to UTC, so this direction negates them and LocalToUtc adds them
    // as they are.
    return Shift(u, -(DaylightAtUtc(zone, u) ? DaylightOffset(zone) : StandardOffset(zone)), local);
}

bool CalendarClock::LocalToUtc(ULONGLONG local, ULONGLONG& utc) const {
    if (local > kMaxFileTime) return false;
    const TIME_ZONE_INFORMATION zone = TimeZone();
    const auto l = static_cast<LONGLONG>(local);
    return Shift(l, DaylightAtLocal(zone, l) ? DaylightOffset(zone) : StandardOffset(zone), utc);
}

bool CalendarClock::IsDaylight(ULONGLONG utc) const {
    return utc <= kMaxFileTime && DaylightAtUtc(TimeZone(), static_cast<LONGLONG>(utc));
}

void CalendarClock::FailTimeZoneQueries(DWORD count) {
    std::lock_guard lock(state_->mutex);
    state_->failQueries = count;
}

DWORD CalendarClock::TimeZoneQueries() const {
    std::lock_guard lock(state_->mutex);
    return state_->queries;
}

DWORD CalendarClock::QueryTimeZone(TIME_ZONE_INFORMATION* zone) {
    // Returns before the counter, so a null zone is not counted and uses up no planned failure.
    if (!zone) return detail::Fail(ERROR_INVALID_PARAMETER, TIME_ZONE_ID_INVALID);
    std::unique_lock lock(state_->mutex);
    ++state_->queries;
    if (state_->failQueries != 0) {
        // After FailTimeZoneQueries(2) two queries fail and the third succeeds, while INFINITE is
        // never counted down.
        if (state_->failQueries != INFINITE) --state_->failQueries;
        lock.unlock();
        return detail::Fail(ERROR_NOT_SUPPORTED, TIME_ZONE_ID_INVALID);
    }
    *zone = state_->zone;
    // Now and IsDaylight lock the same mutex, which is not recursive, so holding it here would
    // deadlock.
    lock.unlock();
    if (!HasDaylight(*zone)) return TIME_ZONE_ID_UNKNOWN;
    return IsDaylight(Ticks(Now())) ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

// --- on the booted phone ----------------------------------------------------------------------

void GetSystemTimeAsFileTime(FILETIME* utc) { *utc = Calendar().Now(); }

void GetSystemTime(SYSTEMTIME* utc) { *utc = SystemTimeOf(Ticks(Calendar().Now())); }

void GetLocalTime(SYSTEMTIME* local) {
    CalendarClock& calendar = Calendar();
    ULONGLONG ticks = 0;
    // The present moment is never near the ends of the range.
    calendar.UtcToLocal(Ticks(calendar.Now()), ticks);
    *local = SystemTimeOf(ticks);
}

BOOL SetSystemTime(const SYSTEMTIME* utc) {
    if (!utc || !Calendar().SetNow(*utc)) return detail::Fail(ERROR_INVALID_PARAMETER, FALSE);
    return TRUE;
}

BOOL SetLocalTime(const SYSTEMTIME* local) {
    // Validated here because TicksOf runs before SetNow gets to check anything.
    if (!local || !ValidSystemTime(*local)) return detail::Fail(ERROR_INVALID_PARAMETER, FALSE);
    CalendarClock& calendar = Calendar();
    ULONGLONG utc = 0;
    // The conversion can fail for a valid time: midnight on 1601-01-01 in a zone ahead of UTC
    // falls before the first file time. The clock then keeps running as it was.
    if (!calendar.LocalToUtc(TicksOf(*local), utc) || !calendar.SetNow(FileTimeOf(utc))) {
        return detail::Fail(ERROR_INVALID_PARAMETER, FALSE);
    }
    return TRUE;
}

DWORD GetTimeZoneInformation(TIME_ZONE_INFORMATION* zone) { return Calendar().QueryTimeZone(zone); }

BOOL SetTimeZoneInformation(const TIME_ZONE_INFORMATION* zone) {
    if (!zone || !Calendar().SetTimeZone(*zone)) return detail::Fail(ERROR_INVALID_PARAMETER, FALSE);
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* time, FILETIME* fileTime) {
    // On failure the output is left untouched.
    if (!time || !fileTime || !ValidSystemTime(*time)) return detail::Fail(ERROR_INVALID_PARAMETER, FALSE);
    *fileTime = FileTimeOf(TicksOf(*time));
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* time) {
    if (!fileTime || !time || Ticks(*fileTime) > kMaxFileTime) return detail::Fail(ERROR_INVALID_PARAMETER, FALSE);
    *time = SystemTimeOf(Ticks(*fileTime));
    return TRUE;
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
    const ULONGLONG x = Ticks(*a);
    const ULONGLONG y = Ticks(*b);
    // Compared rather than subtracted, since a 64-bit difference need not fit a LONG.
    return x < y ? -1 : (x > y ? 1 : 0);
}

BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) {
    ULONGLONG ticks = 0;
    // Converts into a local first, so a failure leaves the caller's output alone and both pointers
    // may name the same object.
    if (!utc || !local || !Calendar().UtcToLocal(Ticks(*utc), ticks)) {
        return detail::Fail(ERROR_INVALID_PARAMETER, FALSE);
    }
    *local = FileTimeOf(ticks);
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc) {
    ULONGLONG ticks = 0;
    // Not an exact inverse in the repeated hour: with the UTC+1 zone above, 01:30 UTC on the day
    // daylight time ends becomes 02:30 local, which converts back to 00:30 UTC.
    if (!local || !utc || !Calendar().LocalToUtc(Ticks(*local), ticks)) {
        return detail::Fail(ERROR_INVALID_PARAMETER, FALSE);
    }
    *utc = FileTimeOf(ticks);
    return TRUE;
}

}  // namespace ce
