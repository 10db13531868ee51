#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/clock/calendar_clock.h"
#include "platform/device/device.h"
#include "platform/kernel.h"
#include "platform/kernel/clock_service.h"
#include "tests/support/device_fixture.h"
#include "tests/support/scoped_tz.h"

namespace {

using namespace ce;

constexpr ULONGLONG kSecond = 10'000'000;
constexpr ULONGLONG k1970 = 116'444'736'000'000'000ULL;

SYSTEMTIME Time(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0, WORD ms = 0) {
    return SYSTEMTIME{year, month, 0, day, hour, minute, second, ms};
}

ULONGLONG Ticks(const FILETIME& f) { return static_cast<ULONGLONG>(f.dwHighDateTime) << 32 | f.dwLowDateTime; }
FILETIME File(ULONGLONG ticks) { return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)}; }

ULONGLONG TicksOf(const SYSTEMTIME& t) {
    FILETIME f{};
    EXPECT_TRUE(SystemTimeToFileTime(&t, &f));
    return Ticks(f);
}

std::string Show(const SYSTEMTIME& t) {
    std::ostringstream out;
    out << t.wYear << '-' << t.wMonth << '-' << t.wDay << " (" << t.wDayOfWeek << ") " << t.wHour << ':'
        << t.wMinute << ':' << t.wSecond << '.' << t.wMilliseconds;
    return out.str();
}

bool Same(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDayOfWeek == b.wDayOfWeek && a.wDay == b.wDay &&
           a.wHour == b.wHour && a.wMinute == b.wMinute && a.wSecond == b.wSecond &&
           a.wMilliseconds == b.wMilliseconds;
}

// A yearly rule: week 1-5 (5 = last) of the month.
SYSTEMTIME Rule(WORD month, WORD week, WORD dayOfWeek, WORD hour) {
    return SYSTEMTIME{0, month, dayOfWeek, week, hour, 0, 0, 0};
}

TIME_ZONE_INFORMATION Zone(LONG bias, SYSTEMTIME standardDate, SYSTEMTIME daylightDate, LONG daylightBias = -60) {
    TIME_ZONE_INFORMATION zone{};
    zone.Bias = bias;
    zone.StandardDate = standardDate;
    zone.DaylightDate = daylightDate;
    zone.DaylightBias = daylightBias;
    return zone;
}

// Central Europe, and two southern zones: one changing at 2:00/3:00, one at midnight.
TIME_ZONE_INFORMATION CentralEurope() { return Zone(-60, Rule(10, 5, 0, 3), Rule(3, 5, 0, 2)); }
TIME_ZONE_INFORMATION EasternAustralia() { return Zone(-600, Rule(4, 1, 0, 3), Rule(10, 1, 0, 2)); }
TIME_ZONE_INFORMATION SouthAmerica() { return Zone(180, Rule(2, 3, 0, 0), Rule(10, 3, 0, 0)); }
TIME_ZONE_INFORMATION Fixed(LONG bias) { return Zone(bias, SYSTEMTIME{}, SYSTEMTIME{}, 0); }

using test::ScopedTz;

using CalendarTest = test::DeviceTest;

TEST_F(CalendarTest, SystemAndFileTimesConvertBothWays) {
    struct Case {
        SYSTEMTIME time;
        WORD dayOfWeek;
        ULONGLONG ticks;
    };
    const Case cases[] = {
        {Time(1601, 1, 1), 1, 0},
        {Time(1970, 1, 1), 4, k1970},
        {Time(2000, 2, 29, 12, 34, 56, 789), 2, k1970 + 951827696ULL * kSecond + 789 * 10'000},
        {Time(2100, 3, 1), 1, k1970 + 4107542400ULL * kSecond},
        {Time(2106, 2, 7, 6, 28, 15), 0, k1970 + 0xFFFFFFFFULL * kSecond},
        {Time(30827, 12, 31, 23, 59, 59, 999), 5, 0x7FFF35F4F06C58F0ULL},
    };
    for (const Case& c : cases) {
        FILETIME f{};
        ASSERT_TRUE(SystemTimeToFileTime(&c.time, &f)) << Show(c.time);
        EXPECT_EQ(Ticks(f), c.ticks) << Show(c.time);
        SYSTEMTIME back{};
        ASSERT_TRUE(FileTimeToSystemTime(&f, &back));
        SYSTEMTIME expected = c.time;
        expected.wDayOfWeek = c.dayOfWeek;
        EXPECT_TRUE(Same(back, expected)) << Show(back) << " for " << Show(expected);
    }
}

TEST_F(CalendarTest, OutOfRangeTimesAreRefused) {
    const SYSTEMTIME bad[] = {
        Time(1600, 12, 31, 23, 59, 59), Time(30828, 1, 1), Time(2009, 0, 1),  Time(2009, 13, 1),
        Time(2009, 1, 0),               Time(2009, 4, 31), Time(2100, 2, 29), Time(2009, 2, 29),
        Time(2009, 1, 1, 24),           Time(2009, 1, 1, 0, 60), Time(2009, 1, 1, 0, 0, 60),
        Time(2009, 1, 1, 0, 0, 0, 1000),
    };
    for (const SYSTEMTIME& t : bad) {
        FILETIME f{7, 7};
        SetLastError(0);
        EXPECT_FALSE(SystemTimeToFileTime(&t, &f)) << Show(t);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(f.dwLowDateTime, 7u);
        EXPECT_FALSE(SetSystemTime(&t)) << Show(t);
    }
    const FILETIME topBit{0, 0x80000000};
    SYSTEMTIME t{};
    EXPECT_FALSE(FileTimeToSystemTime(&topBit, &t));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// gmtime_r over every day from 1601 to 2401, at a time of day that moves through the day.
TEST_F(CalendarTest, FileTimesAgreeWithTheCLibraryOnEveryDay) {
    const long long first = -11644473600LL;
    const long long last = 13569465600LL;  // 2400-01-01
    int mismatches = 0;
    for (long long t = first; t < last && mismatches < 5; t += 86400 + 3607) {
        std::tm expected{};
        const std::time_t tt = static_cast<std::time_t>(t);
        ASSERT_TRUE(gmtime_r(&tt, &expected));
        SYSTEMTIME got{};
        const FILETIME f = File(static_cast<ULONGLONG>(t - first) * kSecond);
        ASSERT_TRUE(FileTimeToSystemTime(&f, &got));
        const bool same = got.wYear == expected.tm_year + 1900 && got.wMonth == expected.tm_mon + 1 &&
                          got.wDay == expected.tm_mday && got.wDayOfWeek == expected.tm_wday &&
                          got.wHour == expected.tm_hour && got.wMinute == expected.tm_min &&
                          got.wSecond == expected.tm_sec;
        if (!same) {
            ++mismatches;
            ADD_FAILURE() << t << ": " << Show(got);
        }
        EXPECT_EQ(TicksOf(got), Ticks(f));
    }
}

TEST_F(CalendarTest, CompareFileTimeOrdersBothHalves) {
    struct Case {
        FILETIME a, b;
        LONG result;
    };
    const Case cases[] = {
        {{5, 1}, {5, 1}, 0},
        {{0, 2}, {0xFFFFFFFF, 1}, 1},
        {{0xFFFFFFFF, 1}, {0, 2}, -1},
        {{1, 0}, {2, 0}, -1},
        {{0, 0x80000000}, {0, 0x7FFFFFFF}, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(CompareFileTime(&c.a, &c.b), c.result);
}

TEST_F(CalendarTest, AFreshPhoneStartsAtAFixedMomentInUtc) {
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    GetSystemTime(&utc);
    GetLocalTime(&local);
    const SYSTEMTIME start{2009, 6, 1, 1, 12, 0, 0, 0};
    EXPECT_TRUE(Same(utc, start)) << Show(utc);
    EXPECT_TRUE(Same(local, start)) << Show(local);
    TIME_ZONE_INFORMATION zone{};
    EXPECT_EQ(GetTimeZoneInformation(&zone), TIME_ZONE_ID_UNKNOWN);
    EXPECT_EQ(zone.Bias, 0);
    EXPECT_EQ(zone.StandardDate.wMonth, 0);
    EXPECT_EQ(zone.DaylightDate.wMonth, 0);
}

TEST_F(CalendarTest, TheSystemTimeRunsWithTheVirtualClock) {
    ASSERT_TRUE(device().calendar().SetNow(Time(2009, 12, 31, 23, 59, 58, 500)));
    device().clock().Advance(1000);
    SYSTEMTIME t{};
    GetSystemTime(&t);
    EXPECT_TRUE(Same(t, SYSTEMTIME{2009, 12, 4, 31, 23, 59, 59, 500})) << Show(t);
    Sleep(60'000);
    GetSystemTime(&t);
    EXPECT_TRUE(Same(t, SYSTEMTIME{2010, 1, 5, 1, 0, 0, 59, 500})) << Show(t);
    FILETIME f{};
    GetSystemTimeAsFileTime(&f);
    EXPECT_EQ(Ticks(f), TicksOf(Time(2010, 1, 1, 0, 0, 59, 500)));
    // The tick count is a separate reading.
    device().clock().SetTick(0);
    GetSystemTime(&t);
    EXPECT_EQ(t.wSecond, 59);
}

TEST_F(CalendarTest, LocalTimeFollowsTheZoneForEachInstant) {
    struct Case {
        const char* what;
        TIME_ZONE_INFORMATION zone;
        SYSTEMTIME utc;
        SYSTEMTIME local;
        bool repeated = false;  // the local time occurs twice and reads back as the first
    };
    const Case cases[] = {
        {"east, fixed", Fixed(-60), Time(1970, 1, 1), Time(1970, 1, 1, 1)},
        {"west, fixed", Fixed(300), Time(2009, 1, 1, 3), Time(2008, 12, 31, 22)},
        {"CE winter", CentralEurope(), Time(2009, 1, 15, 12), Time(2009, 1, 15, 13)},
        {"CE summer", CentralEurope(), Time(2009, 7, 15, 12), Time(2009, 7, 15, 14)},
        {"CE before start", CentralEurope(), Time(2009, 3, 29, 0, 59, 59), Time(2009, 3, 29, 1, 59, 59)},
        {"CE at start", CentralEurope(), Time(2009, 3, 29, 1), Time(2009, 3, 29, 3)},
        {"CE before end", CentralEurope(), Time(2009, 10, 25, 0, 59, 59), Time(2009, 10, 25, 2, 59, 59)},
        {"CE at end", CentralEurope(), Time(2009, 10, 25, 1), Time(2009, 10, 25, 2), true},
        // 2100 is no leap year: its last Sunday of March is the 28th.
        {"CE 2100 start", CentralEurope(), Time(2100, 3, 28, 1), Time(2100, 3, 28, 3)},
        {"AU January", EasternAustralia(), Time(2009, 1, 15, 0), Time(2009, 1, 15, 11)},
        {"AU July", EasternAustralia(), Time(2009, 7, 15, 0), Time(2009, 7, 15, 10)},
        {"AU at end", EasternAustralia(), Time(2009, 4, 4, 16), Time(2009, 4, 5, 2), true},
        {"AU before end", EasternAustralia(), Time(2009, 4, 4, 15, 59), Time(2009, 4, 5, 2, 59)},
        {"AU at start", EasternAustralia(), Time(2009, 10, 3, 16), Time(2009, 10, 4, 3)},
        {"SA end at midnight", SouthAmerica(), Time(2009, 2, 15, 2), Time(2009, 2, 14, 23), true},
        {"SA before end", SouthAmerica(), Time(2009, 2, 15, 1, 59), Time(2009, 2, 14, 23, 59)},
        {"SA at start", SouthAmerica(), Time(2009, 10, 18, 3), Time(2009, 10, 18, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(device().calendar().SetTimeZone(c.zone));
        const FILETIME utc = File(TicksOf(c.utc));
        FILETIME local{};
        ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
        SYSTEMTIME got{};
        ASSERT_TRUE(FileTimeToSystemTime(&local, &got));
        got.wDayOfWeek = 0;
        EXPECT_TRUE(Same(got, c.local)) << Show(got);
        FILETIME back{};
        ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
        EXPECT_EQ(Ticks(back), Ticks(utc) - (c.repeated ? 3600 * kSecond : 0));
    }
}

TEST_F(CalendarTest, RepeatedAndSkippedLocalTimesReadAsDaylightTime) {
    ASSERT_TRUE(device().calendar().SetTimeZone(CentralEurope()));
    struct Case {
        SYSTEMTIME local;
        SYSTEMTIME utc;
    };
    const Case cases[] = {
        {Time(2009, 10, 25, 2, 30), Time(2009, 10, 25, 0, 30)},  // occurs twice
        {Time(2009, 10, 25, 3), Time(2009, 10, 25, 2)},          // standard again
        {Time(2009, 3, 29, 2, 30), Time(2009, 3, 29, 0, 30)},    // never occurs
        {Time(2009, 3, 29, 1, 59), Time(2009, 3, 29, 0, 59)},
    };
    for (const Case& c : cases) {
        const FILETIME local = File(TicksOf(c.local));
        FILETIME utc{};
        ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc));
        EXPECT_EQ(Ticks(utc), TicksOf(c.utc)) << Show(c.local);
    }
}

TEST_F(CalendarTest, ConversionsThatLeaveTheRangeFail) {
    struct Case {
        LONG bias;
        ULONGLONG ticks;
        bool toLocal;
    };
    const Case cases[] = {
        {300, 0, true},
        {-60, 0x7FFFFFFFFFFFFFFFULL, true},
        {-60, 0, false},
        {300, 0x7FFFFFFFFFFFFFFFULL, false},
        {0, 0x8000000000000000ULL, true},
        {0, 0x8000000000000000ULL, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(device().calendar().SetTimeZone(Fixed(c.bias)));
        const FILETIME in = File(c.ticks);
        FILETIME out{1, 2};
        SetLastError(0);
        EXPECT_FALSE(c.toLocal ? FileTimeToLocalFileTime(&in, &out) : LocalFileTimeToFileTime(&in, &out))
            << c.bias << " " << c.ticks;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(out.dwLowDateTime, 1u);
    }
}

TEST_F(CalendarTest, TheZoneIdFollowsThePresentMoment) {
    struct Case {
        TIME_ZONE_INFORMATION zone;
        SYSTEMTIME now;
        DWORD id;
    };
    const Case cases[] = {
        {Fixed(-120), Time(2009, 7, 1), TIME_ZONE_ID_UNKNOWN},
        {CentralEurope(), Time(2009, 7, 1), TIME_ZONE_ID_DAYLIGHT},
        {CentralEurope(), Time(2009, 1, 1), TIME_ZONE_ID_STANDARD},
        {EasternAustralia(), Time(2009, 7, 1), TIME_ZONE_ID_STANDARD},
        {EasternAustralia(), Time(2009, 1, 1), TIME_ZONE_ID_DAYLIGHT},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(SetTimeZoneInformation(&c.zone));
        ASSERT_TRUE(SetSystemTime(&c.now));
        TIME_ZONE_INFORMATION got{};
        EXPECT_EQ(GetTimeZoneInformation(&got), c.id) << Show(c.now);
        EXPECT_EQ(got.Bias, c.zone.Bias);
        EXPECT_EQ(got.DaylightDate.wMonth, c.zone.DaylightDate.wMonth);
    }
}

TEST_F(CalendarTest, SetLocalTimeAndGetLocalTimeUseTheZone) {
    ASSERT_TRUE(device().calendar().SetTimeZone(CentralEurope()));
    const SYSTEMTIME noon = Time(2009, 7, 1, 12);
    ASSERT_TRUE(SetLocalTime(&noon));
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    GetSystemTime(&utc);
    GetLocalTime(&local);
    EXPECT_TRUE(Same(utc, SYSTEMTIME{2009, 7, 3, 1, 10, 0, 0, 0})) << Show(utc);
    EXPECT_TRUE(Same(local, SYSTEMTIME{2009, 7, 3, 1, 12, 0, 0, 0})) << Show(local);
}

TEST_F(CalendarTest, InvalidZonesAreRefusedAndTheOldOneKept) {
    ASSERT_TRUE(device().calendar().SetTimeZone(CentralEurope()));
    TIME_ZONE_INFORMATION bad[] = {
        Zone(-60, Rule(10, 0, 0, 3), Rule(3, 5, 0, 2)),  Zone(-60, Rule(10, 6, 0, 3), Rule(3, 5, 0, 2)),
        Zone(-60, Rule(10, 5, 7, 3), Rule(3, 5, 0, 2)),  Zone(-60, Rule(13, 5, 0, 3), Rule(3, 5, 0, 2)),
        Zone(-60, Rule(10, 5, 0, 24), Rule(3, 5, 0, 2)), Zone(-60, Rule(10, 5, 0, 3), SYSTEMTIME{2009, 2, 0, 30, 0, 0, 0, 0}),
        Zone(100000, SYSTEMTIME{}, SYSTEMTIME{}, 0),
    };
    for (const TIME_ZONE_INFORMATION& zone : bad) {
        SetLastError(0);
        EXPECT_FALSE(SetTimeZoneInformation(&zone));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_EQ(device().calendar().TimeZone().StandardDate.wDay, 5);
    EXPECT_EQ(device().calendar().TimeZone().Bias, -60);
}

TEST_F(CalendarTest, AnAbsoluteRuleHoldsOnlyInItsYear) {
    TIME_ZONE_INFORMATION zone =
        Zone(-60, SYSTEMTIME{2009, 10, 0, 1, 0, 0, 0, 0}, SYSTEMTIME{2009, 4, 0, 1, 0, 0, 0, 0});
    ASSERT_TRUE(device().calendar().SetTimeZone(zone));
    EXPECT_TRUE(device().calendar().IsDaylight(TicksOf(Time(2009, 7, 1))));
    EXPECT_FALSE(device().calendar().IsDaylight(TicksOf(Time(2009, 3, 31, 22, 59))));
    EXPECT_TRUE(device().calendar().IsDaylight(TicksOf(Time(2009, 3, 31, 23))));
    EXPECT_FALSE(device().calendar().IsDaylight(TicksOf(Time(2010, 7, 1))));
}

TEST_F(CalendarTest, TheZoneQueryFailsOnRequest) {
    CalendarClock& calendar = device().calendar();
    ASSERT_TRUE(calendar.SetTimeZone(CentralEurope()));
    calendar.FailTimeZoneQueries(2);
    TIME_ZONE_INFORMATION zone{};
    for (int i = 0; i < 2; ++i) {
        SetLastError(0);
        EXPECT_EQ(GetTimeZoneInformation(&zone), TIME_ZONE_ID_INVALID);
        EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
        EXPECT_EQ(zone.Bias, 0) << "nothing is written on failure";
    }
    EXPECT_NE(GetTimeZoneInformation(&zone), TIME_ZONE_ID_INVALID);
    EXPECT_EQ(zone.Bias, -60);

    calendar.FailTimeZoneQueries(INFINITE);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(GetTimeZoneInformation(&zone), TIME_ZONE_ID_INVALID);
    calendar.FailTimeZoneQueries(0);
    EXPECT_NE(GetTimeZoneInformation(&zone), TIME_ZONE_ID_INVALID);
    EXPECT_EQ(calendar.TimeZoneQueries(), 9u);
    // The zone itself still converts: only the query was made to fail.
    calendar.FailTimeZoneQueries(INFINITE);
    const FILETIME utc = File(TicksOf(Time(2009, 7, 1)));
    FILETIME local{};
    EXPECT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    EXPECT_EQ(Ticks(local) - Ticks(utc), 2 * 3600 * kSecond);
}

struct GlibcZone {
    const char* name;
    TIME_ZONE_INFORMATION (*zone)();
    const char* tz;
};

void PrintTo(const GlibcZone& zone, std::ostream* out) { *out << zone.name; }

class CalendarAgreesWithGlibc : public test::DeviceTest, public ::testing::WithParamInterface<GlibcZone> {};

// Hour by hour from 1970 to 2110 (past 2100, which is no leap year): the local reading of each
// instant, and back to UTC wherever the local time is not repeated.
TEST_P(CalendarAgreesWithGlibc, HourByHour) {
    const GlibcZone& param = GetParam();
    ScopedTz tz(param.tz);
    CalendarClock& calendar = device().calendar();
    ASSERT_TRUE(calendar.SetTimeZone(param.zone()));
    const long long end = 4417977600LL;  // 2110-01-01
    int failures = 0;
    auto daylight = [](long long t) {
        std::tm parts{};
        const std::time_t tt = static_cast<std::time_t>(t);
        localtime_r(&tt, &parts);
        return parts.tm_isdst > 0;
    };
    for (long long t = 0; t < end && failures < 5; t += 3600) {
        std::tm parts{};
        const std::time_t tt = static_cast<std::time_t>(t);
        ASSERT_TRUE(localtime_r(&tt, &parts));
        const ULONGLONG utc = k1970 + static_cast<ULONGLONG>(t) * kSecond;
        ULONGLONG local = 0;
        ASSERT_TRUE(calendar.UtcToLocal(utc, local));
        const long long expected = t + parts.tm_gmtoff;
        const long long got = (static_cast<long long>(local) - static_cast<long long>(k1970)) / static_cast<long long>(kSecond);
        const bool isDaylight = calendar.IsDaylight(utc);
        bool ok = got == expected && isDaylight == (parts.tm_isdst > 0);
        const bool repeated = daylight(t - 3600) != parts.tm_isdst || daylight(t + 3600) != parts.tm_isdst;
        if (ok && !repeated) {
            ULONGLONG back = 0;
            ok = calendar.LocalToUtc(local, back) && back == utc;
        }
        if (!ok) {
            ++failures;
            ADD_FAILURE() << "t=" << t << " local " << got << " expected " << expected << " daylight "
                          << isDaylight;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Zones, CalendarAgreesWithGlibc,
                         ::testing::Values(GlibcZone{"CentralEurope", CentralEurope, "CET-1CEST,M3.5.0/2,M10.5.0/3"},
                                           GlibcZone{"EasternAustralia", EasternAustralia,
                                                     "AEST-10AEDT,M10.1.0/2,M4.1.0/3"},
                                           GlibcZone{"SouthAmerica", SouthAmerica, "<-03>3<-02>,M10.3.0/0,M2.3.0/0"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CalendarRealClock, AFreshPhoneReadsTheHostsTime) {
    Device phone(Device::Config{ClockKind::Real, {}});
    const std::time_t before = std::time(nullptr);
    FILETIME f{};
    GetSystemTimeAsFileTime(&f);
    const std::time_t after = std::time(nullptr);
    const long long seconds = static_cast<long long>((Ticks(f) - k1970) / kSecond);
    EXPECT_GE(seconds, before - 1);
    EXPECT_LE(seconds, after + 1);
}

}  // namespace
