// Wall clock, local zone and monotonic clock.
#pragma once

#include <cstdint>

#include "base/time.h"

namespace corvane {

// Now in UTC, with the clock's full fraction.
Time nowUtc();
// Now in the local zone with its offset.
Time nowLocal();
// `t` shown in the local zone with the offset in force at that instant.
Time toLocal(const Time& t);
// The instant of a local wall-clock reading. In a gap (clocks moved forward) the reading is
// taken with the offset before the change; in an overlap the earlier instant is chosen.
Time localFromCivil(const CivilTime& civil);
// Nanoseconds of a clock that never goes back.
int64_t monotonicNanos();

}  // namespace corvane
