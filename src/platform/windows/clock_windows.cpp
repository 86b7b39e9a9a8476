// Clocks on Win32. The local offset of an instant comes from the zone's rules for that
// instant's year, so past and future daylight-saving changes come out right.
#include <windows.h>

#include <algorithm>

#include "platform/clock.h"
#include "platform/windows/file_attributes.h"

namespace corvane {
namespace {

constexpr int64_t kSecondsPerDay = 86400;
// SYSTEMTIME reaches from 1601 to 30827; instants outside take the offset at the nearer end.
const int64_t kFirstZoneSecond = daysFromCivil(1601, 1, 2) * kSecondsPerDay;
const int64_t kLastZoneSecond = daysFromCivil(30827, 12, 30) * kSecondsPerDay;

int64_t secondsOf(const SYSTEMTIME& t) {
  return daysFromCivil(t.wYear, t.wMonth, t.wDay) * kSecondsPerDay + t.wHour * 3600 + t.wMinute * 60 +
         t.wSecond;
}

// Seconds east of UTC in force at `unixSeconds`; UTC when the system cannot say.
int32_t offsetAt(int64_t unixSeconds) {
  int64_t seconds = std::clamp(unixSeconds, kFirstZoneSecond, kLastZoneSecond);
  CivilTime c = Time::fromUnix(seconds, 0).civil();
  SYSTEMTIME utc{WORD(c.year), WORD(c.month), 0, WORD(c.day), WORD(c.hour), WORD(c.minute), WORD(c.second), 0};
  TIME_ZONE_INFORMATION zone;
  SYSTEMTIME local;
  if (!GetTimeZoneInformationForYear(utc.wYear, nullptr, &zone) ||
      !SystemTimeToTzSpecificLocalTime(&zone, &utc, &local)) {
    return 0;
  }
  return static_cast<int32_t>(secondsOf(local) - seconds);
}

}  // namespace

Time nowUtc() {
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  return Time::fromUnixNanos(unixNanosFromFileTime(now));
}

Time toLocal(const Time& t) { return t.withOffset(offsetAt(t.unixSeconds())); }

Time nowLocal() { return toLocal(nowUtc()); }

// The offsets a day before and a day after the reading are the candidates; one fits when the
// instant it gives really has that offset. Both fit in an overlap, neither in a gap.
Time localFromCivil(const CivilTime& civil) {
  int64_t reading = Time::fromCivil(civil, 0).unixSeconds();
  int32_t before = offsetAt(reading - kSecondsPerDay);
  int32_t after = offsetAt(reading + kSecondsPerDay);
  auto fits = [&](int32_t offset) { return offsetAt(reading - offset) == offset; };
  int32_t chosen = before;
  if (fits(before) && fits(after)) {
    chosen = std::max(before, after);
  } else if (fits(after)) {
    chosen = after;
  }
  return toLocal(Time::fromCivil(civil, chosen));
}

int64_t monotonicNanos() {
  static const int64_t frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart;
  }();
  LARGE_INTEGER count;
  QueryPerformanceCounter(&count);
  int64_t whole = count.QuadPart / frequency;
  int64_t part = count.QuadPart % frequency;
  return whole * 1000000000 + part * 1000000000 / frequency;
}

}  // namespace corvane
