/*
 * Keeps an instant as floored Unix seconds plus 0 to 999,999,999 nanoseconds, with a separate
 * offset that only changes the wall-clock reading. Every constructor ends in fromUnix, which
 * normalizes the nanoseconds. civil and fromCivil convert between the instant and calendar fields
 * through the two day-count functions, which count years from March so the leap day falls at a
 * year's end.
 */
#include "base/time.h"

#include <limits>

namespace corvane {
namespace {

constexpr int64_t kNanosPerSecond = 1'000'000'000;
constexpr int64_t kSecondsPerDay = 86'400;

// Division rounding toward negative infinity, so that instants before 1970 fall on the right
// day and second.
int64_t floorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  // C++ division truncates toward zero; when there is a remainder and the signs differ, step down
  // one, so floorDiv(-1, 1e9) is -1 and floorMod gives 999,999,999.
  if (a % b != 0 && ((a < 0) != (b < 0))) --q;
  return q;
}

int64_t floorMod(int64_t a, int64_t b) { return a - floorDiv(a, b) * b; }

}  // namespace

int64_t daysFromCivil(int64_t year, int month, int day) {
  // Eras of 400 years (146,097 days) keep yearOfEra in 0..399 even for negative years. Example:
  // 2000-03-01 gives era 5, day of era 0, and 5 * 146,097 - 719,468 = 11,017.
  year -= month <= 2 ? 1 : 0;
  const int64_t era = floorDiv(year, 400);
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146'097 + dayOfEra - 719'468;
}

void civilFromDays(int64_t days, int64_t& year, int& month, int& day) {
  days += 719'468;
  const int64_t era = floorDiv(days, 146'097);
  const int64_t dayOfEra = days - era * 146'097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

Time Time::fromUnix(int64_t seconds, int32_t nanos, int32_t offsetSeconds) {
  Time t;
  // nanos may be negative or a second or more; the carry moves into seconds, so fromUnix(5, -1) is
  // 4 s and 999,999,999 ns.
  t.seconds_ = seconds + floorDiv(nanos, kNanosPerSecond);
  t.nanos_ = static_cast<int32_t>(floorMod(nanos, kNanosPerSecond));
  t.offset_ = offsetSeconds;
  return t;
}

Time Time::fromUnixNanos(int64_t nanos, int32_t offsetSeconds) {
  return fromUnix(floorDiv(nanos, kNanosPerSecond), static_cast<int32_t>(floorMod(nanos, kNanosPerSecond)),
                  offsetSeconds);
}

Time Time::fromCivil(const CivilTime& civil, int32_t offsetSeconds) {
  // Fields out of range carry over: month 13 is January of the next year, day 0 the last day
  // of the month before, hour 24 the next day.
  const int64_t monthIndex = civil.month - 1;
  const int64_t year = civil.year + floorDiv(monthIndex, 12);
  const int month = static_cast<int>(floorMod(monthIndex, 12)) + 1;
  const int64_t days = daysFromCivil(year, month, 1) + civil.day - 1;
  const int64_t seconds =
      days * kSecondsPerDay + int64_t{civil.hour} * 3600 + int64_t{civil.minute} * 60 + civil.second;
  return fromUnix(seconds - offsetSeconds, civil.nanos, offsetSeconds);
}

CivilTime Time::civil() const {
  // Floored division keeps instants before 1970 on the right local day: -1 s gives day -1 and
  // second 86,399, which is 23:59:59.
  const int64_t local = seconds_ + offset_;
  const int64_t secondOfDay = floorMod(local, kSecondsPerDay);
  CivilTime c;
  civilFromDays(floorDiv(local, kSecondsPerDay), c.year, c.month, c.day);
  c.hour = static_cast<int>(secondOfDay / 3600);
  c.minute = static_cast<int>(secondOfDay / 60 % 60);
  c.second = static_cast<int>(secondOfDay % 60);
  c.nanos = nanos_;
  return c;
}

Time Time::addNanos(int64_t nanos) const {
  // The added remainder keeps nanos_ below two billion, within int32, and fromUnix carries it: 100
  // s 500 ns minus 501 ns gives 99 s 999,999,999 ns.
  return fromUnix(seconds_ + floorDiv(nanos, kNanosPerSecond),
                  nanos_ + static_cast<int32_t>(floorMod(nanos, kNanosPerSecond)), offset_);
}

int64_t Time::nanosSince(const Time& earlier) const {
  // The 128-bit product holds any seconds difference times 1e9; only then is it clamped to the
  // int64 range.
  const __int128 diff = (static_cast<__int128>(seconds_) - earlier.seconds_) * kNanosPerSecond +
                        (nanos_ - earlier.nanos_);
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  if (diff > kMax) return kMax;
  if (diff < kMin) return kMin;
  return static_cast<int64_t>(diff);
}

}  // namespace corvane
