/*
 * Tests the day-count functions against known dates and a walk over every day from year 1 to 9999.
 * Also tests Time's zero value, floored handling of instants before 1970, offsets, carrying of
 * civil fields, and nanosecond arithmetic with saturation.
 */
#include "base/time.h"

#include <gtest/gtest.h>

#include <limits>

namespace corvane {
namespace {

TEST(CivilDays, KnownDates) {
  struct Case { int64_t year; int month; int day; int64_t days; };
  // -719,162 for 0001-01-01 equals kZeroUnixSeconds divided by 86,400; 2000-02-29 and 2000-03-01
  // sit on either side of the March-based year boundary that daysFromCivil uses.
  const Case cases[] = {
      {1970, 1, 1, 0},     {1969, 12, 31, -1},  {2000, 3, 1, 11'017},
      {2000, 2, 29, 11'016}, {1, 1, 1, -719'162}, {1600, 1, 1, -135'140}, {9999, 12, 31, 2'932'896},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.days);
    EXPECT_EQ(daysFromCivil(c.year, c.month, c.day), c.days);
    int64_t year = 0;
    int month = 0, day = 0;
    civilFromDays(c.days, year, month, day);
    EXPECT_EQ(year, c.year);
    EXPECT_EQ(month, c.month);
    EXPECT_EQ(day, c.day);
  }
}

// Every day from year 1 to 9999 follows the one before it on the calendar.
TEST(CivilDays, ConsecutiveDaysAreConsecutiveDates) {
  int64_t year = 0;
  int month = 0, day = 0;
  civilFromDays(daysFromCivil(1, 1, 1), year, month, day);
  // About 3.65 million days: each must be the next calendar date and convert back to the same
  // count, and ASSERT stops at the first gap so a single error does not flood the output.
  for (int64_t days = daysFromCivil(1, 1, 1) + 1; days <= daysFromCivil(9999, 12, 31); ++days) {
    int64_t nextYear = 0;
    int nextMonth = 0, nextDay = 0;
    civilFromDays(days, nextYear, nextMonth, nextDay);
    const bool sameMonth = nextYear == year && nextMonth == month && nextDay == day + 1;
    const bool newMonth = nextDay == 1 && ((nextYear == year && nextMonth == month + 1) ||
                                           (nextYear == year + 1 && nextMonth == 1 && month == 12));
    ASSERT_TRUE(sameMonth || newMonth) << year << "-" << month << "-" << day;
    ASSERT_EQ(daysFromCivil(nextYear, nextMonth, nextDay), days);
    year = nextYear, month = nextMonth, day = nextDay;
  }
}

TEST(Time, ZeroTimeIsYearOne) {
  const Time zero;
  EXPECT_TRUE(zero.isZero());
  const CivilTime c = zero.civil();
  EXPECT_EQ(c.year, 1);
  EXPECT_EQ(c.month, 1);
  EXPECT_EQ(c.day, 1);
  EXPECT_EQ(zero, Time::fromCivil(CivilTime{}));
  // Unix time 0 is a real 1970 instant, distinct from the zero time.
  EXPECT_FALSE(Time::fromUnix(0, 0).isZero());
}

TEST(Time, InstantsBefore1970FloorToTheEarlierSecond) {
  const Time t = Time::fromUnixNanos(-1);
  EXPECT_EQ(t.unixSeconds(), -1);
  EXPECT_EQ(t.nanos(), 999'999'999);
  const CivilTime c = t.civil();
  EXPECT_EQ(c.year, 1969);
  EXPECT_EQ(c.month, 12);
  EXPECT_EQ(c.day, 31);
  EXPECT_EQ(c.hour, 23);
  EXPECT_EQ(c.minute, 59);
  EXPECT_EQ(c.second, 59);
  EXPECT_EQ(Time::fromUnix(5, -1).unixSeconds(), 4);
  EXPECT_EQ(Time::fromUnix(5, -1).nanos(), 999'999'999);
}

TEST(Time, CivilReadingDependsOnTheOffsetButTheInstantDoesNot) {
  const Time local = Time::fromCivil({2024, 3, 5, 10, 30, 0, 0}, 7 * 3600);
  // 10:30 at +07:00 is 03:30 UTC, 1,709,609,400 s; utc() keeps the instant, so the two compare
  // equal while their civil hours differ.
  EXPECT_EQ(local.unixSeconds(), 1'709'609'400);
  EXPECT_EQ(local.offsetSeconds(), 7 * 3600);
  EXPECT_EQ(local.civil().hour, 10);
  const Time utc = local.utc();
  EXPECT_EQ(utc, local);
  EXPECT_EQ(utc.civil().hour, 3);
  EXPECT_LT(local, local.addNanos(1));
}

TEST(Time, CivilFieldsOutOfRangeCarryOver) {
  struct Case { CivilTime in; CivilTime want; };
  // Each pair must name the same instant: month 13 and month 0 roll the year, day 0 is the last
  // day of the month before (29 February in leap 2024), 29 February 2023 becomes 1 March, hour 24
  // is the next day and second -1 the previous one.
  const Case cases[] = {
      {{2024, 13, 1}, {2025, 1, 1}},
      {{2024, 0, 1}, {2023, 12, 1}},
      {{2024, 3, 0}, {2024, 2, 29}},
      {{2023, 2, 29}, {2023, 3, 1}},
      {{2024, 12, 31, 24, 0, 0}, {2025, 1, 1, 0, 0, 0}},
      {{2024, 1, 1, 0, 0, -1}, {2023, 12, 31, 23, 59, 59}},
  };
  for (const Case& c : cases) {
    const Time got = Time::fromCivil(c.in);
    const Time want = Time::fromCivil(c.want);
    EXPECT_EQ(got, want) << c.in.year << "-" << c.in.month << "-" << c.in.day;
  }
}

TEST(Time, AddsAndMeasuresNanoseconds) {
  const Time t = Time::fromUnix(100, 500);
  EXPECT_EQ(t.addNanos(-501).unixSeconds(), 99);
  EXPECT_EQ(t.addNanos(-501).nanos(), 999'999'999);
  EXPECT_EQ(t.addNanos(2'000'000'000).unixSeconds(), 102);
  EXPECT_EQ(t.addNanos(-1'500'000'000).nanosSince(t), -1'500'000'000);
  EXPECT_EQ(t.addSeconds(-3).nanosSince(t), -3'000'000'000);
  const Time far = Time::fromCivil({9999, 12, 31});
  // Year 1 and year 9999 are about 3.2e20 ns apart, beyond int64's roughly 9.2e18, so both
  // directions saturate.
  EXPECT_EQ(far.nanosSince(Time()), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(Time().nanosSince(far), std::numeric_limits<int64_t>::min());
}

}  // namespace
}  // namespace corvane
