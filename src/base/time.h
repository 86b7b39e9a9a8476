// Points in time with their zone offset, calendar arithmetic, and RFC 3339 text. The zero
// time is 1 January of year 1, 00:00:00 UTC. Instants compare by the moment they name, not by
// their offset.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace corvane {

struct CivilTime {
  int64_t year = 1;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int32_t nanos = 0;
};

class Time {
 public:
  static constexpr int64_t kZeroUnixSeconds = -62135596800;  // 0001-01-01T00:00:00Z

  Time() = default;  // the zero time
  static Time fromUnix(int64_t seconds, int32_t nanos, int32_t offsetSeconds = 0);
  static Time fromUnixNanos(int64_t nanos, int32_t offsetSeconds = 0);
  // The instant whose wall-clock reading at `offsetSeconds` east of UTC is `civil`.
  static Time fromCivil(const CivilTime& civil, int32_t offsetSeconds = 0);

  int64_t unixSeconds() const { return seconds_; }
  int32_t nanos() const { return nanos_; }
  int32_t offsetSeconds() const { return offset_; }
  bool isZero() const { return seconds_ == kZeroUnixSeconds && nanos_ == 0; }

  // The same instant shown at another offset.
  Time withOffset(int32_t offsetSeconds) const { return fromUnix(seconds_, nanos_, offsetSeconds); }
  Time utc() const { return withOffset(0); }
  // The wall-clock reading at this time's offset.
  CivilTime civil() const;

  Time addNanos(int64_t nanos) const;
  Time addSeconds(int64_t seconds) const { return fromUnix(seconds_ + seconds, nanos_, offset_); }
  // Nanoseconds from `earlier` to this (saturating at the int64 range).
  int64_t nanosSince(const Time& earlier) const;

  friend bool operator==(const Time& a, const Time& b) {
    return a.seconds_ == b.seconds_ && a.nanos_ == b.nanos_;
  }
  friend std::strong_ordering operator<=>(const Time& a, const Time& b) {
    if (auto c = a.seconds_ <=> b.seconds_; c != 0) return c;
    return a.nanos_ <=> b.nanos_;
  }

 private:
  int64_t seconds_ = kZeroUnixSeconds;
  int32_t nanos_ = 0;
  int32_t offset_ = 0;
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t daysFromCivil(int64_t year, int month, int day);
void civilFromDays(int64_t days, int64_t& year, int& month, int& day);

// RFC 3339 with the fraction's trailing zeros dropped (none when zero) and "Z" for offset 0.
std::string formatRFC3339(const Time& t);
// Parses RFC 3339 ("Z" or a numeric offset, optional fraction of up to nine digits).
Result<Time> parseRFC3339(std::string_view text);

}  // namespace corvane
