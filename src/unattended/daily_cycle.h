// The daily cycle of the scheduled backups: it begins at the daily time "HH:mm" of the computer's
// local zone and lasts until the same clock time on the next calendar day (23 or 25 hours
// across a change of the clocks). Hourly passes are expected at whole hours counted from it.
#pragma once

#include <string_view>

#include "base/error.h"
#include "base/time.h"

namespace corvane {

// The start of the cycle that `start` falls in: the latest occurrence of `dailyTime` at or
// before it. `dailyTime` is a 24-hour time, one or two hour digits, a colon and two minute
// digits, with nothing around it; anything else is an error.
Result<Time> latestCycle(const Time& start, std::string_view dailyTime);

// The first whole-hour step from `cycle` that is later than `start`, in the local zone.
Time nextCheck(const Time& cycle, const Time& start);

}  // namespace corvane
