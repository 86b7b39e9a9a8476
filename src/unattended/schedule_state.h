// "schedule-state.json": the scheduled cycle's record of one daily cycle and of each job's
// progress in it, beside the configuration file. The interface shows it as it stands.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/json.h"
#include "base/time.h"
#include "platform/file_system.h"

namespace corvane {

struct ScheduleJob {
  std::string Hash;             // jobHash of the settings the entry was made under
  std::string Status;           // "running", "success" or "failed"
  Time LastAttempt;             // start of the latest attempt, or the receipt's start
  std::optional<Time> Completed;  // set only for "success"
  std::string Error;            // the failed attempt's message
};

struct ScheduleState {
  Time Cycle;        // start of the daily cycle the document describes
  std::string At;    // the daily time exactly as the command was given it
  Time Checked;      // start of the pass that last wrote the document
  Time NextCheck;    // when the next hourly pass is expected
  std::map<std::string, ScheduleJob> Jobs;  // by job name
};

Json scheduleStateToJSON(const ScheduleState& state);

// The configuration folder joined with "schedule-state.json".
std::string schedulePath(const std::string& configPath);

struct LoadedScheduleState {
  ScheduleState state;
  std::optional<Error> error;
};
// Reads the document. A file that cannot be read gives the zero document with the read error
// unchanged (a missing file has ErrorKind::notFound); text that does not decode gives what was
// decoded before the failure, with the decoding error. Unknown keys are ignored.
LoadedScheduleState loadScheduleState(FileSystem& fs, const std::string& configPath);

}  // namespace corvane
