// The scheduled daily cycle: one pass backs up, one job after the other, every configured job
// that has not yet succeeded in the current daily cycle and was not attempted within the last
// hour, and records each job's progress in "schedule-state.json". The task scheduler starts a
// pass at the daily time and then every hour; a pass never waits or loops by itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/error.h"
#include "base/time.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "unattended/pass.h"

namespace corvane {

// The clocks a pass reads after its start: the local wall clock for completion times, and a
// monotonic clock for the time elapsed since the start (a long backup delays later attempts).
struct PassClock {
  std::function<Time()> now = &nowLocal;
  std::function<int64_t()> monotonic = &monotonicNanos;
};

// One pass for the configuration at `configPath` and the daily time `at` ("HH:mm"), started at
// `start` (local time). Another pass holding ".schedule.lock" makes this one emit
// "scheduler_already_running" and succeed at once. Job failures are collected, each prefixed
// with its job's name, and come back joined with the final write's failure; a failed write
// of the document before or after a backup ends the pass with that error alone.
Status runScheduled(FileSystem& fs, const std::string& configPath, const std::string& at, const Time& start,
                    const BackupOperation& backup, const PassClock& clock = {});

// True while a pass holds ".schedule.lock" beside the configuration file.
bool scheduledActive(FileSystem& fs, const std::string& configPath);

}  // namespace corvane
