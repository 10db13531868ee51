/*
 * Checks conversion between UTC seconds and local calendar time against a simulated device whose
 * zone, clock and query failures the tests control. Most tests install a zone through the fixture,
 * which also drops the zone remembered by the conversion code, and then compare seconds, calendar
 * parts or daylight-saving days with fixed values. That remembered zone is shared by the threads
 * of the process, while the record returned by CamLocalTime belongs to the calling thread. The
 * last suite walks the 32-bit range hour by hour and uses glibc, given the same rules as a TZ
 * string, as the reference.
 */
#include "foundation/cam_time.h"

#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/clock/calendar_clock.h"
#include "platform/kernel/clock_service.h"
#include "tests/support/device_fixture.h"
#include "tests/support/scoped_tz.h"

namespace {

using ce::DWORD;
using ce::LONG;
using ce::SYSTEMTIME;
using ce::TIME_ZONE_INFORMATION;
using ce::WORD;

// Builds a recurring change date. Year 0 marks it as a day-in-month rule, so the day field holds
// the week number, where 5 means the last one. The fields follow SYSTEMTIME order, with day of
// week before day: Rule(10, 5, 0, 3) is the last Sunday of October at 3:00.
SYSTEMTIME Rule(WORD month, WORD week, WORD dayOfWeek, WORD hour) {
    return SYSTEMTIME{0, month, dayOfWeek, week, hour, 0, 0, 0};
}

// Biases are in minutes and UTC is local time plus bias, so zones east of Greenwich are negative.
// StandardBias stays 0 from the value initialization; a test that needs another value sets it
// afterwards.
TIME_ZONE_INFORMATION Zone(LONG bias, SYSTEMTIME standardDate, SYSTEMTIME daylightDate, LONG daylightBias) {
    TIME_ZONE_INFORMATION zone{};
    zone.Bias = bias;
    zone.StandardDate = standardDate;
    zone.DaylightDate = daylightDate;
    zone.DaylightBias = daylightBias;
    return zone;
}

// Dates with month 0 mean that the zone has no daylight saving.
TIME_ZONE_INFORMATION Fixed(LONG bias) { return Zone(bias, SYSTEMTIME{}, SYSTEMTIME{}, 0); }
TIME_ZONE_INFORMATION CentralEurope() { return Zone(-60, Rule(10, 5, 0, 3), Rule(3, 5, 0, 2), -60); }
// Daylight saving starts in October and ends in April, so it runs across the new year and the
// start lies later in the calendar year than the end.
TIME_ZONE_INFORMATION EasternAustralia() { return Zone(-600, Rule(4, 1, 0, 3), Rule(10, 1, 0, 2), -60); }
// Changes at midnight, so its end falls on the day before in standard time.
TIME_ZONE_INFORMATION SouthAmerica() { return Zone(180, Rule(2, 3, 0, 0), Rule(10, 3, 0, 0), -60); }

// 2009-07-01 10:00:00 UTC.
constexpr DWORD kJuly2009TenUtc = 1246442400;

class CamTimeTest : public ce::test::DeviceTest {
protected:
    // The device is set up first, then the remembered zone is dropped, so a zone read by an
    // earlier test can't leak into this one.
    void SetUp() override {
        DeviceTest::SetUp();
        CamTimeReset();
    }
    void TearDown() override {
        CamTimeReset();
        DeviceTest::TearDown();
    }
    // The reset must follow the change of zone: a zone that was read successfully is kept, and
    // without the reset conversions would go on using the old one. A failed assertion here leaves
    // only this helper, not the calling test.
    void UseZone(const TIME_ZONE_INFORMATION& zone) {
        ASSERT_TRUE(device().calendar().SetTimeZone(zone));
        CamTimeReset();
    }
};

TEST_F(CamTimeTest, ASystemTimeBefore1900MakesZero) {
    // The last second of 1899 lies just below the accepted range and gives 0. The next check
    // expects one second past the epoch to give 1, so it needs a local time without offset from
    // UTC.
    EXPECT_EQ(CamTime(SYSTEMTIME{1899, 12, 0, 31, 23, 59, 59, 0}).GetTime(), 0u);
    EXPECT_EQ(CamTime(SYSTEMTIME{1970, 1, 4, 1, 0, 0, 1, 0}).GetTime(), 1u);
}

TEST_F(CamTimeTest, AFixedEasternZoneShiftsByItsBias) {
    UseZone(Fixed(-60));
    // 1:00 local is 3600 seconds, and the bias of -60 minutes takes off 3600, which leaves 0.
    EXPECT_EQ(CamTime(1970, 1, 1, 1, 0, 0).GetTime(), 0u);
    EXPECT_EQ(CamTime(0).Hour(), 1);
    EXPECT_EQ(CamTime(0).Day(), 1);
    EXPECT_EQ(CamTime(0).Year(), 1970);
}

TEST_F(CamTimeTest, SummerNoonInCentralEuropeIsTenUtcAndBack) {
    UseZone(CentralEurope());
    const CamTime noon(2009, 7, 1, 12, 0, 0);
    EXPECT_EQ(noon.GetTime(), kJuly2009TenUtc);
    const CamTimeParts* parts = CamLocalTime(noon.GetTime());
    EXPECT_EQ(parts->tm_hour, 12);
    EXPECT_EQ(parts->tm_mday, 1);
    EXPECT_EQ(parts->tm_mon, 6);
    EXPECT_EQ(parts->tm_year, 109);
    EXPECT_EQ(parts->tm_wday, 3);
    // Days of the year count from 0: 31 + 28 + 31 + 30 + 31 + 30 = 181 days precede 1 July.
    EXPECT_EQ(parts->tm_yday, 181);
    EXPECT_EQ(parts->tm_isdst, 1);
    EXPECT_EQ(noon.Year(), 2009);
    EXPECT_EQ(noon.Month(), 7);
    EXPECT_EQ(noon.Minute(), 0);
    EXPECT_EQ(noon.Second(), 0);
    // In winter only the bias applies.
    EXPECT_EQ(CamTime(2009, 1, 1, 12, 0, 0).GetTime(), 1230807600u);
}

TEST_F(CamTimeTest, TransitionDaysFollowTheDayInMonthRule) {
    struct Case {
        const char* what;
        int year;  // since 1900
        int month, week, dayOfWeek;
        int yday;
    };
    const Case cases[] = {
        {"March 2009 begins on a Sunday: week 1 is the 1st", 109, 3, 1, 0, 59},
        {"week 2 of it", 109, 3, 2, 0, 66},
        {"the first Monday then is the 2nd", 109, 3, 1, 1, 60},
        {"February 2009 has four Sundays: week 5 is the 22nd", 109, 2, 5, 0, 52},
        {"the last Sunday of March 2009", 109, 3, 5, 0, 87},
        {"the last Sunday of October 2009", 109, 10, 5, 0, 297},
        {"a leap year: the last Sunday of March 2008", 108, 3, 5, 0, 89},
        {"2000 is a leap year", 100, 3, 5, 0, 85},
        {"2100 is not: its last Sunday of March is the 28th", 200, 3, 5, 0, 86},
        {"the first Sunday of October 2100", 200, 10, 1, 0, 275},
        {"the last Saturday of December 2100", 200, 12, 5, 6, 358},
        {"the first Sunday of January 2101", 201, 1, 1, 0, 1},
    };
    for (const Case& c : cases) {
        // Starts from values no rule can produce, so a call that writes nothing fails the checks.
        CamDstDay day{-1, -1};
        // A start rule is given in standard time already, so 2:00 stays 2:00. For the day,
        // February 2009 has Sundays on the 1st, 8th, 15th and 22nd; week 5 would pass the end of
        // the month and falls back to the 22nd, day 31 + 21 = 52.
        CamDstRule(CAM_DST_START, c.year, c.month, c.week, c.dayOfWeek, 2, 0, 0, 0, &day);
        EXPECT_EQ(day.yday, c.yday) << c.what;
        EXPECT_EQ(day.ms, 2 * 3600 * 1000L) << c.what;
    }
}

TEST_F(CamTimeTest, TheEndOfDaylightSavingIsTakenInStandardTime) {
    struct Case {
        const char* what;
        TIME_ZONE_INFORMATION zone;
        int month, week, hour;
        int yday;
        long ms;
    };
    const Case cases[] = {
        {"no daylight saving: as given", Fixed(-60), 10, 5, 3, 297, 3 * 3600000L},
        {"3:00 daylight is 2:00 standard", CentralEurope(), 10, 5, 3, 297, 2 * 3600000L},
        {"midnight daylight is 23:00 the day before", SouthAmerica(), 2, 3, 0, 44, 23 * 3600000L},
    };
    for (const Case& c : cases) {
        UseZone(c.zone);
        CamDstDay day{};
        // The end is given in daylight time and moved by the daylight delta of the current zone,
        // hence a zone per case. The third Sunday of February 2009 is the 15th, day 45; midnight
        // less one hour is 23:00 on day 44.
        CamDstRule(CAM_DST_END, 109, c.month, c.week, 0, c.hour, 0, 0, 0, &day);
        EXPECT_EQ(day.yday, c.yday) << c.what;
        EXPECT_EQ(day.ms, c.ms) << c.what;
    }
}

TEST_F(CamTimeTest, TheZoneBiasIsDerivedFromTheZone) {
    struct Case {
        TIME_ZONE_INFORMATION zone;
        // Both in seconds: offset is what is added to standard time to get UTC, delta what
        // daylight saving adds to that.
        LONG offset, delta;
    };
    // StandardBias counts toward the offset and is taken out of the delta: (-60 + 30) * 60 = -1800
    // and (-30 - 30) * 60 = -3600.
    TIME_ZONE_INFORMATION standardBias = CentralEurope();
    standardBias.StandardBias = 30;
    standardBias.DaylightBias = -30;
    TIME_ZONE_INFORMATION noDaylightBias = CentralEurope();
    noDaylightBias.DaylightBias = 0;
    // With no change date StandardBias is ignored, so the offset remains -60 * 60 = -3600.
    TIME_ZONE_INFORMATION biasWithoutRule = Fixed(-60);
    biasWithoutRule.StandardBias = 30;
    const Case cases[] = {
        {Fixed(0), 0, 0},
        {Fixed(300), 18000, 0},
        {CentralEurope(), -3600, -3600},
        {standardBias, -1800, -3600},
        {noDaylightBias, -3600, 0},
        {biasWithoutRule, -3600, 0},
    };
    for (const Case& c : cases) {
        UseZone(c.zone);
        // 99 is no expected result, so an output left unwritten shows up.
        LONG offset = 99;
        LONG delta = 99;
        EXPECT_TRUE(CamZoneBias(&offset, &delta));
        EXPECT_EQ(offset, c.offset);
        EXPECT_EQ(delta, c.delta);
    }
}

TEST_F(CamTimeTest, AFailedZoneQueryGivesZeroAndIsAskedAgain) {
    UseZone(CentralEurope());
    ce::CalendarClock& calendar = device().calendar();
    calendar.FailTimeZoneQueries(1);
    // Taken after UseZone, so that only the queries made below are counted.
    const DWORD before = calendar.TimeZoneQueries();
    LONG offset = 99;
    LONG delta = 99;
    // A failure overwrites both outputs with 0 and isn't remembered, which lets the next call
    // succeed without a reset.
    EXPECT_FALSE(CamZoneBias(&offset, &delta));
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(delta, 0);
    EXPECT_TRUE(CamZoneBias(&offset, &delta));
    EXPECT_EQ(offset, -3600);
    EXPECT_EQ(delta, -3600);
    // Read once: no more queries however much is converted.
    for (DWORD t = 0; t < 50; ++t) CamLocalTime(t * 86400);
    // One failed query and one successful one; the fifty conversions add none.
    EXPECT_EQ(calendar.TimeZoneQueries(), before + 2);
}

TEST_F(CamTimeTest, WithoutAZoneTheConversionsAreInUtc) {
    UseZone(CentralEurope());
    device().calendar().FailTimeZoneQueries(ce::INFINITE);
    EXPECT_EQ(CamTime(2009, 7, 1, 10, 0, 0).GetTime(), kJuly2009TenUtc);
    const CamTimeParts* parts = CamLocalTime(kJuly2009TenUtc);
    EXPECT_EQ(parts->tm_hour, 10);
    EXPECT_EQ(parts->tm_isdst, 0);
    CamDstDay day{};
    // With no zone there is no delta to take off, so 3:00 stays 3:00 instead of becoming 2:00.
    CamDstRule(CAM_DST_END, 109, 10, 5, 0, 3, 0, 0, 0, &day);
    EXPECT_EQ(day.ms, 3 * 3600000L);
    // Once the query works again the zone is read.
    device().calendar().FailTimeZoneQueries(0);
    // No reset comes before this call: the failures left nothing remembered, so the zone is
    // queried again and 10:00 UTC becomes 12:00.
    EXPECT_EQ(CamLocalTime(kJuly2009TenUtc)->tm_hour, 12);
}

TEST_F(CamTimeTest, AFileTimeIsReadInLocalTime) {
    UseZone(CentralEurope());
    struct Case {
        ce::FILETIME utc;
        DWORD expected;
    };
    // A FILETIME counts 100-nanosecond units from 1601. The first term is the distance to 1970,
    // and the ULL factor keeps the product in 64 bits.
    const ce::ULONGLONG july = 116444736000000000ULL + kJuly2009TenUtc * 10000000ULL;
    const Case cases[] = {
        {{static_cast<DWORD>(july), static_cast<DWORD>(july >> 32)}, kJuly2009TenUtc},
        {{0, 0}, 0},                    // 1601: before 1900
        {{0, 0x80000000}, 0},           // no local time
    };
    for (const Case& c : cases) EXPECT_EQ(CamTime(c.utc).GetTime(), c.expected);
    EXPECT_EQ(CamTime(cases[0].utc).Hour(), 12);
}

TEST_F(CamTimeTest, NowIsThePhonesLocalTime) {
    UseZone(CentralEurope());
    // A fresh phone: 2009-06-01 12:00:00 UTC.
    const CamTime now = CamTime::Now();
    EXPECT_EQ(now.GetTime(), 1243857600u);
    EXPECT_EQ(now.Hour(), 14);
    // The clock advances in milliseconds: 90 seconds bring 12:00:00 to 12:01:30, hence minute 1.
    device().clock().Advance(90'000);
    EXPECT_EQ(CamTime::Now().GetTime(), 1243857690u);
    EXPECT_EQ(CamTime::Now().Minute(), 1);
}

TEST_F(CamTimeTest, Year2100IsNoLeapYear) {
    struct Case {
        SYSTEMTIME time;
        int yday;
    };
    const Case cases[] = {
        {{2100, 2, 0, 28, 0, 0, 0, 0}, 58},   {{2100, 3, 0, 1, 0, 0, 0, 0}, 59},
        {{2100, 12, 0, 31, 23, 0, 0, 0}, 364}, {{2000, 12, 0, 31, 23, 0, 0, 0}, 365},
        {{2104, 12, 0, 31, 0, 0, 0, 0}, 365},
    };
    for (const Case& c : cases) EXPECT_EQ(CamDayOfYear(c.time), c.yday) << c.time.wYear << "-" << c.time.wMonth;
    // 28 February and 1 March are one day apart in 2100. The next check shows that 29 February of
    // that year is refused with 0, not carried over into March.
    EXPECT_EQ(CamTime(2100, 3, 1, 0, 0, 0).GetTime() - CamTime(2100, 2, 28, 0, 0, 0).GetTime(), 86400u);
    EXPECT_EQ(CamTime(2100, 2, 29, 0, 0, 0).GetTime(), 0u);
    EXPECT_EQ(CamLocalTime(CamTime(2100, 3, 1, 0, 0, 0).GetTime())->tm_mday, 1);
    ce::FILETIME start{};
    ASSERT_TRUE(CamYearStartFileTime(&start, 2101));
    EXPECT_EQ(CamTime(start).GetTime(), 4133980800u);
}

TEST_F(CamTimeTest, EachThreadHasItsOwnLocalTimeRecord) {
    UseZone(CentralEurope());
    CamTimeParts* first = CamLocalTime(0);
    CamTimeParts* second = CamLocalTime(kJuly2009TenUtc);
    EXPECT_EQ(first, second) << "the next call overwrites the record";
    EXPECT_EQ(second->tm_hour, 12);
    CamTimeParts* other = nullptr;
    int otherHour = -1;
    std::thread([&] {
        other = CamLocalTime(0);
        // The hour is copied inside the thread, while that thread's record certainly exists; after
        // the join only the pointer value is compared.
        otherHour = other->tm_hour;
    }).join();
    EXPECT_NE(other, second);
    EXPECT_EQ(otherHour, 1);
    EXPECT_EQ(second->tm_hour, 12);
}

TEST_F(CamTimeTest, ThreadsRacingToTheFirstUseReadTheZoneOnce) {
    UseZone(CentralEurope());
    const DWORD before = device().calendar().TimeZoneQueries();
    std::vector<std::thread> threads;
    // Sized before the threads start, so the vector never reallocates and each thread writes only
    // its own element. A remaining -1 means that a thread stored nothing.
    std::vector<int> hours(8, -1);
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&hours, i] { hours[i] = CamTime(kJuly2009TenUtc).Hour(); });
    }
    for (std::thread& t : threads) t.join();
    for (int hour : hours) EXPECT_EQ(hour, 12);
    // UseZone left no zone remembered, so the eight threads may all find it missing, yet a single
    // query is allowed.
    EXPECT_EQ(device().calendar().TimeZoneQueries(), before + 1);
}

using ce::test::ScopedTz;

struct GlibcZone {
    const char* name;
    TIME_ZONE_INFORMATION (*zone)();
    const char* tz;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// GlibcZone. It makes parameters print as their name instead of raw bytes.
void PrintTo(const GlibcZone& zone, std::ostream* out) { *out << zone.name; }

class CamTimeAgreesWithGlibc : public CamTimeTest, public ::testing::WithParamInterface<GlibcZone> {};

// Relies on the TZ that the caller has set. The wide argument lets the caller probe one hour
// before 0 or past the 32-bit end without wrapping.
bool Daylight(long long t) {
    std::tm parts{};
    const std::time_t tt = static_cast<std::time_t>(t);
    localtime_r(&tt, &parts);
    return parts.tm_isdst > 0;
}

// Every hour a CamTime can hold (1970 to 2106): the local parts, and back from them except
// where the local time is repeated at the end of daylight saving.
TEST_P(CamTimeAgreesWithGlibc, HourByHour) {
    ScopedTz tz(GetParam().tz);
    UseZone(GetParam().zone());
    int failures = 0;
    int madeBack = 0;
    // The counter is 64 bits wide because a 32-bit one would wrap and never pass the limit.
    // Stopping at five failures keeps a broken rule from flooding the log.
    for (long long t = 0; t <= 0xFFFFFFFFLL && failures < 5; t += 3600) {
        std::tm expected{};
        const std::time_t tt = static_cast<std::time_t>(t);
        ASSERT_TRUE(localtime_r(&tt, &expected));
        // Copied by value, since a later call on this thread reuses the record.
        const CamTimeParts got = *CamLocalTime(static_cast<DWORD>(t));
        const bool same = got.tm_sec == expected.tm_sec && got.tm_min == expected.tm_min &&
                          got.tm_hour == expected.tm_hour && got.tm_mday == expected.tm_mday &&
                          got.tm_mon == expected.tm_mon && got.tm_year == expected.tm_year &&
                          got.tm_wday == expected.tm_wday && got.tm_yday == expected.tm_yday &&
                          got.tm_isdst == (expected.tm_isdst > 0 ? 1 : 0);
        if (!same) {
            ++failures;
            ADD_FAILURE() << "CamLocalTime(" << t << ") gives " << got.tm_year + 1900 << "-" << got.tm_mon + 1 << "-"
                          << got.tm_mday << " " << got.tm_hour << ":" << got.tm_min << " yday " << got.tm_yday
                          << " dst " << got.tm_isdst << ", glibc " << expected.tm_hour << ":" << expected.tm_min
                          << " dst " << expected.tm_isdst;
            continue;
        }
        const bool dst = expected.tm_isdst > 0;
        // Drops the hour on either side of every change. In Central Europe 0:00 and 1:00 UTC both
        // read 2:00 on the October day, so the parts alone can't tell which was meant.
        if (Daylight(t - 3600) != dst || Daylight(t + 3600) != dst) continue;
        // Day of year and daylight flag are passed as -1: CamMakeTime has to work out daylight
        // saving itself and write the day of the year back, which is checked below.
        CamTimeParts parts{expected.tm_sec, expected.tm_min, expected.tm_hour, expected.tm_mday, expected.tm_mon,
                           expected.tm_year, expected.tm_wday, -1, -1};
        const DWORD made = CamMakeTime(&parts);
        ++madeBack;
        if (made != static_cast<DWORD>(t) || parts.tm_yday != expected.tm_yday) {
            ++failures;
            ADD_FAILURE() << "CamMakeTime of the parts of " << t << " gives " << made << ", yday " << parts.tm_yday;
        }
    }
    // Guards against a loop that skips too much. The range has 1,193,047 hours, and two changes a
    // year drop about four hours each year, some 550 in total.
    EXPECT_GT(madeBack, 1'190'000);
}

// The TZ strings must state the same rules as the zone functions. POSIX offsets also count west as
// positive, so CET-1 matches a bias of -60, and M10.5.0/3 matches Rule(10, 5, 0, 3).
INSTANTIATE_TEST_SUITE_P(Zones, CamTimeAgreesWithGlibc,
                         ::testing::Values(GlibcZone{"CentralEurope", CentralEurope, "CET-1CEST,M3.5.0/2,M10.5.0/3"},
                                           GlibcZone{"EasternAustralia", EasternAustralia,
                                                     "AEST-10AEDT,M10.1.0/2,M4.1.0/3"},
                                           GlibcZone{"SouthAmerica", SouthAmerica, "<-03>3<-02>,M10.3.0/0,M2.3.0/0"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
