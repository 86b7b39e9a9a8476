/*
 * Checks that nowUtc has offset zero and that local offsets stay within eighteen hours. It also
 * checks that toLocal and localFromCivil round-trip an instant with its nanoseconds and offset,
 * and that the monotonic clock does not go back between two reads.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(Clock, UtcNowHasOffsetZeroAndLocalNowAnOffset) {
  Time utc = nowUtc();
  EXPECT_EQ(utc.offsetSeconds(), 0);
  EXPECT_GT(utc.unixSeconds(), 1'600'000'000);
  Time local = nowLocal();
  EXPECT_LE(std::abs(local.offsetSeconds()), 18 * 3600);
}

TEST(Clock, LocalFormKeepsTheInstantAndReadsBack) {
  // Midday in January and July: never inside a clock change, in any zone.
  for (int64_t seconds : {1705320000, 1721044800, 946728000}) {
    SCOPED_TRACE(seconds);
    Time t = Time::fromUnix(seconds, 123456789);
    Time local = toLocal(t);
    EXPECT_EQ(local, t);
    Time back = localFromCivil(local.civil());
    EXPECT_EQ(back, t);
    EXPECT_EQ(back.offsetSeconds(), local.offsetSeconds());
  }
}

TEST(Clock, MonotonicNeverGoesBack) {
  int64_t before = monotonicNanos();
  int64_t after = monotonicNanos();
  EXPECT_GE(after, before);
}

}  // namespace
}  // namespace corvane
