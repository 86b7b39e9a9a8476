// Clocks on POSIX. The local zone is the C library's (TZ, else /etc/localtime); tzset runs
// before each conversion so that a changed TZ takes effect.
#include "platform/clock.h"

#include <time.h>

namespace corvane {
namespace {

constexpr int64_t kDaySeconds = 86400;

// The zone's offset east of UTC at the instant `unixSeconds`.
int32_t localOffsetAt(int64_t unixSeconds) {
  ::tzset();
  time_t t = static_cast<time_t>(unixSeconds);
  struct tm local;
  if (::localtime_r(&t, &local) == nullptr) return 0;
  return static_cast<int32_t>(local.tm_gmtoff);
}

}  // namespace

Time nowUtc() {
  timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return Time::fromUnix(ts.tv_sec, static_cast<int32_t>(ts.tv_nsec));
}

Time nowLocal() { return toLocal(nowUtc()); }

Time toLocal(const Time& t) { return t.withOffset(localOffsetAt(t.unixSeconds())); }

// The reading is tried with the offsets in force a day before and a day after it; an offset
// fits when the instant it gives really has that offset. Two fits mean an overlap (the earlier
// instant wins); none means a gap, where the offset before the change applies.
Time localFromCivil(const CivilTime& civil) {
  CivilTime whole = civil;
  whole.nanos = 0;
  int64_t reading = Time::fromCivil(whole).unixSeconds();
  int32_t before = localOffsetAt(reading - kDaySeconds);
  int32_t after = localOffsetAt(reading + kDaySeconds);
  bool beforeFits = localOffsetAt(reading - before) == before;
  bool afterFits = localOffsetAt(reading - after) == after;
  int64_t instant = reading - before;
  if (afterFits && (!beforeFits || reading - after < instant)) instant = reading - after;
  return toLocal(Time::fromUnix(instant, civil.nanos));
}

int64_t monotonicNanos() {
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace corvane
