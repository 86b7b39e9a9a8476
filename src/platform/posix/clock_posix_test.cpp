// The local zone comes from TZ here, so these tests can pick one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "platform/clock.h"

namespace corvane {
namespace {

// Sets TZ for one test and puts the old value back.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
  }
  ~ScopedTimeZone() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
  }

 private:
  std::optional<std::string> old_;
};

TEST(PosixClock, LocalTimeFollowsTZ) {
  ScopedTimeZone zone("UTC");
  Time local = nowLocal();
  EXPECT_EQ(local.offsetSeconds(), 0);
  EXPECT_EQ(formatRFC3339(local).back(), 'Z');
}

TEST(PosixClock, OffsetsFollowDaylightSavingTime) {
  ScopedTimeZone zone("Europe/Berlin");
  EXPECT_EQ(formatRFC3339(toLocal(Time::fromUnix(1705320000, 0))), "2024-01-15T13:00:00+01:00");
  EXPECT_EQ(formatRFC3339(toLocal(Time::fromUnix(1721044800, 5))), "2024-07-15T14:00:00.000000005+02:00");
}

TEST(PosixClock, LocalReadingsInGapsAndOverlapsTakeTheOffsetBeforeTheChange) {
  struct Case {
    const char* zone;
    CivilTime civil;
    const char* want;
  };
  const Case cases[] = {
      // Clocks jump from 02:00 to 03:00: 02:30 is read at +01:00.
      {"Europe/Berlin", {2024, 3, 31, 2, 30, 0, 0}, "2024-03-31T03:30:00+02:00"},
      // 02:30 happens twice: the earlier one, still at +02:00.
      {"Europe/Berlin", {2024, 10, 27, 2, 30, 0, 7}, "2024-10-27T02:30:00.000000007+02:00"},
      {"Europe/Berlin", {2024, 10, 27, 3, 30, 0, 0}, "2024-10-27T03:30:00+01:00"},
      {"America/New_York", {2024, 3, 10, 2, 30, 0, 0}, "2024-03-10T03:30:00-04:00"},
      {"America/New_York", {2024, 11, 3, 1, 30, 0, 0}, "2024-11-03T01:30:00-04:00"},
      {"Australia/Sydney", {2024, 4, 7, 2, 30, 0, 0}, "2024-04-07T02:30:00+11:00"},
      {"Australia/Sydney", {2024, 10, 6, 2, 30, 0, 0}, "2024-10-06T03:30:00+11:00"},
      {"UTC", {2024, 10, 27, 2, 30, 0, 0}, "2024-10-27T02:30:00Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.want);
    ScopedTimeZone zone(c.zone);
    EXPECT_EQ(formatRFC3339(localFromCivil(c.civil)), c.want);
  }
}

}  // namespace
}  // namespace corvane
