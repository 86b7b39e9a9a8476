#include "unattended/daily_cycle.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "support/time_zone.h"

namespace corvane {
namespace {

using testing::LocalZone;

// The instant of a wall-clock reading in the local zone.
Time local(int64_t year, int month, int day, int hour, int minute, int second = 0) {
  return localFromCivil(CivilTime{year, month, day, hour, minute, second, 0});
}

Time parsed(const char* text) {
  auto t = parseRFC3339(text);
  EXPECT_TRUE(t) << text;
  return t ? *t : Time();
}

TEST(DailyCycle, StartsAtTheLatestDailyTimeAtOrBeforeTheStart) {
  // Any zone serves where it can be set; one far from UTC tells the local date from the UTC date.
  LocalZone zone("Asia/Ho_Chi_Minh");
  struct Case {
    const char* at;
    Time start;
    Time cycle;
    Time next;
  };
  const Case cases[] = {
      {"01:00", local(2024, 7, 15, 0, 30), local(2024, 7, 14, 1, 0), local(2024, 7, 15, 1, 0)},
      {"01:00", local(2024, 7, 15, 1, 0), local(2024, 7, 15, 1, 0), local(2024, 7, 15, 2, 0)},
      {"01:00", local(2024, 7, 15, 0, 59, 59), local(2024, 7, 14, 1, 0), local(2024, 7, 15, 1, 0)},
      {"01:00", local(2024, 7, 15, 3, 20), local(2024, 7, 15, 1, 0), local(2024, 7, 15, 4, 0)},
      {"1:00", local(2024, 7, 15, 3, 20), local(2024, 7, 15, 1, 0), local(2024, 7, 15, 4, 0)},
      {"0:00", local(2024, 7, 15, 0, 0), local(2024, 7, 15, 0, 0), local(2024, 7, 15, 1, 0)},
      {"23:59", local(2024, 7, 15, 23, 58), local(2024, 7, 14, 23, 59), local(2024, 7, 15, 23, 59)},
      {"07:30", local(2024, 7, 15, 18, 0), local(2024, 7, 15, 7, 30), local(2024, 7, 15, 18, 30)},
      // Month and year ends: the day before is found by the calendar.
      {"01:00", local(2024, 7, 1, 0, 30), local(2024, 6, 30, 1, 0), local(2024, 7, 1, 1, 0)},
      {"01:00", local(2024, 3, 1, 0, 30), local(2024, 2, 29, 1, 0), local(2024, 3, 1, 1, 0)},
      {"01:00", local(2023, 3, 1, 0, 30), local(2023, 2, 28, 1, 0), local(2023, 3, 1, 1, 0)},
      {"01:00", local(2025, 1, 1, 0, 30), local(2024, 12, 31, 1, 0), local(2025, 1, 1, 1, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.at) + " at " + formatRFC3339(c.start));
    auto cycle = latestCycle(c.start, c.at);
    ASSERT_TRUE(cycle) << cycle.error().message();
    EXPECT_EQ(formatRFC3339(*cycle), formatRFC3339(c.cycle));
    EXPECT_EQ(formatRFC3339(nextCheck(*cycle, c.start)), formatRFC3339(c.next));
  }
}

TEST(DailyCycle, FollowsTheLocalClockAcrossDaylightSavingChanges) {
  LocalZone zone("Europe/Berlin");
  if (!zone.available()) GTEST_SKIP() << zone.reason();
  struct Case {
    const char* at;
    const char* start;
    const char* cycle;
    const char* next;
  };
  const Case cases[] = {
      // Spring: the clocks go from 02:00 to 03:00 on 31 March 2024; hourly steps are real hours.
      {"01:00", "2024-03-31T05:30:00+02:00", "2024-03-31T01:00:00+01:00", "2024-03-31T06:00:00+02:00"},
      // That cycle lasts 23 hours: the next one begins at 01:00 summer time.
      {"01:00", "2024-04-01T00:59:00+02:00", "2024-03-31T01:00:00+01:00", "2024-04-01T01:00:00+02:00"},
      {"01:00", "2024-04-01T01:00:00+02:00", "2024-04-01T01:00:00+02:00", "2024-04-01T02:00:00+02:00"},
      // A daily time inside the gap is read with the offset before the change.
      {"02:30", "2024-03-31T04:00:00+02:00", "2024-03-31T03:30:00+02:00", "2024-03-31T04:30:00+02:00"},
      // Autumn: 02:30 happens twice on 27 October 2024; the cycle begins at the first.
      {"02:30", "2024-10-27T02:45:00+01:00", "2024-10-27T02:30:00+02:00", "2024-10-27T03:30:00+01:00"},
      // That cycle lasts 25 hours.
      {"02:30", "2024-10-28T02:29:00+01:00", "2024-10-27T02:30:00+02:00", "2024-10-28T02:30:00+01:00"},
      {"01:00", "2024-10-28T00:30:00+01:00", "2024-10-27T01:00:00+02:00", "2024-10-28T01:00:00+01:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.at) + " at " + c.start);
    auto cycle = latestCycle(parsed(c.start), c.at);
    ASSERT_TRUE(cycle) << cycle.error().message();
    EXPECT_EQ(formatRFC3339(*cycle), c.cycle);
    EXPECT_EQ(formatRFC3339(nextCheck(*cycle, parsed(c.start))), c.next);
  }
}

TEST(DailyCycle, RefusesAnythingButHoursColonMinutes) {
  for (const char* at : {"24:00", "1:5", " 01:00", "01:00 ", "", "1:60", "001:00", "01-00", "1:00:00", "+1:00",
                         "01:0x", ":00", "12:"}) {
    SCOPED_TRACE(std::string("\"") + at + "\"");
    auto cycle = latestCycle(local(2024, 7, 15, 12, 0), at);
    EXPECT_FALSE(cycle);
  }
  auto cycle = latestCycle(local(2024, 7, 15, 12, 0), "24:00");
  ASSERT_FALSE(cycle);
  EXPECT_EQ(cycle.error().message(), "invalid daily time \"24:00\": want HH:mm from 00:00 to 23:59");
}

}  // namespace
}  // namespace corvane
