// The local zone comes from the system; run with a zone that moves its clocks (under Wine:
// TZ=Europe/Berlin) to see the gap and overlap rules at work.
#include <gtest/gtest.h>

#include <optional>

#include "platform/clock.h"

namespace corvane {
namespace {

constexpr int64_t kHour = 3600;
constexpr int64_t kYear = 365 * 24 * kHour;

Time firstOf2021() { return Time::fromCivil(CivilTime{2021, 1, 1, 0, 0, 0, 123456789}); }

// The wall-clock reading as an instant at offset 0, so that readings compare.
Time readingOf(const Time& t) { return Time::fromCivil(t.civil()); }

TEST(WindowsClock, LocalReadingsLeadBackToTheirInstant) {
  for (Time t = firstOf2021(); t < firstOf2021().addSeconds(kYear); t = t.addSeconds(7 * kHour + 13 * 60)) {
    Time local = toLocal(t);
    SCOPED_TRACE(formatRFC3339(local));
    EXPECT_EQ(local, t);
    Time back = localFromCivil(local.civil());
    EXPECT_EQ(back.offsetSeconds(), toLocal(back).offsetSeconds());
    if (back != t) {  // in an overlap the earlier of two instants with the same reading
      EXPECT_LT(back, t);
      EXPECT_EQ(readingOf(back), readingOf(local));
    }
  }
}

// The first instant of 2021 at which the local offset grows (forward) or shrinks.
std::optional<Time> offsetChange(bool forward) {
  for (Time t = firstOf2021(); t < firstOf2021().addSeconds(kYear); t = t.addSeconds(kHour)) {
    int32_t now = toLocal(t).offsetSeconds();
    int32_t later = toLocal(t.addSeconds(kHour)).offsetSeconds();
    if (later == now || (later > now) != forward) continue;
    Time change = t;
    while (toLocal(change).offsetSeconds() == now) change = change.addSeconds(60);
    return change;
  }
  return std::nullopt;
}

TEST(WindowsClock, ReadingInAGapTakesTheOffsetBeforeTheChange) {
  auto change = offsetChange(true);
  if (!change) GTEST_SKIP() << "the local zone does not move its clocks forward in 2021";
  int32_t before = toLocal(change->addSeconds(-60)).offsetSeconds();
  int32_t after = toLocal(*change).offsetSeconds();
  CivilTime skipped = change->withOffset(before).addSeconds((after - before) / 2).civil();
  Time got = localFromCivil(skipped);
  EXPECT_EQ(got, Time::fromCivil(skipped, before));
  EXPECT_EQ(got.offsetSeconds(), after);
}

TEST(WindowsClock, ReadingInAnOverlapTakesTheEarlierInstant) {
  auto change = offsetChange(false);
  if (!change) GTEST_SKIP() << "the local zone does not move its clocks back in 2021";
  int32_t before = toLocal(change->addSeconds(-60)).offsetSeconds();
  CivilTime repeated = change->withOffset(before).addSeconds(-60).civil();
  Time got = localFromCivil(repeated);
  EXPECT_EQ(got, change->addSeconds(-60));
  EXPECT_EQ(got.offsetSeconds(), before);
}

}  // namespace
}  // namespace corvane
