// "monitor-state.json": the change monitor's progress with each watched job, beside the
// configuration file. Every time a pass writes is that pass's start time; unset times are the
// zero time and are still written.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/json.h"
#include "base/time.h"
#include "platform/file_system.h"

namespace corvane {

struct MonitorJob {
  std::string Hash;      // jobHash of the settings the entry was started under
  std::string Saved;     // fingerprint at the start of the last successful monitor backup
  std::string Observed;  // fingerprint of the latest pass that could read the sources
  Time Changed;          // the pass that first saw `Observed`
  Time Pending;          // the pass that saw the first unsaved change; zero when none
  Time Attempt;          // the pass that last started a backup
  Time Completed;        // the pass whose backup last succeeded
  std::string Status;    // "watching", "waiting", "backing_up", "unavailable" or "failed"
  std::string Error;     // the latest failure, until the sources are read again
};

struct MonitorState {
  Time Checked;  // start of the pass that last wrote the document
  std::map<std::string, MonitorJob> Jobs;  // one per watched job, by name
};

Json monitorStateToJSON(const MonitorState& state);

// The configuration folder joined with "monitor-state.json".
std::string monitorPath(const std::string& configPath);

struct LoadedMonitorState {
  MonitorState state;
  std::optional<Error> error;
};
// Reads the document. A missing file gives an empty document and no error; a file that cannot
// be read gives an empty document and the read error; text that does not decode gives what was
// decoded before the failure, with the decoding error. Unknown keys are ignored.
LoadedMonitorState loadMonitor(FileSystem& fs, const std::string& configPath);

}  // namespace corvane
