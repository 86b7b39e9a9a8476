// Backup receipts and the wrapper every backup attempt passes through: it serialises attempts
// on one job across processes with the per-job lock, skips a job already backed up since a
// given moment with its current settings, and records the outcome of each attempt that ran in
// "job-results/<job key>.json" beside the configuration file.
#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "base/json.h"
#include "base/time.h"
#include "core/config.h"
#include "platform/file_system.h"

namespace corvane {

struct Receipt {
  std::string Hash;  // jobHash of the settings at the start of the attempt
  Time Started;      // local time, after the lock was taken
  Time Finished;     // local time at which the run returned
  bool Success = false;
  std::string Error;  // the run's message; left out when empty
};

Json receiptToJSON(const Receipt& receipt);

std::string receiptPath(const std::string& configPath, const Job& job);
// The job's receipt, or an empty one when the file is missing or unreadable.
Receipt readReceipt(FileSystem& fs, const std::string& configPath, const Job& job);
// True when the receipt proves a successful backup of the job's current settings that started
// no earlier than `earliest`.
bool goodReceipt(const Time& earliest, const Receipt& receipt, const Job& job);

// Runs one backup attempt of `job` under its per-job lock and writes its receipt. With an
// earliest time and a good receipt since then, nothing runs and the result is true (skipped).
// A contended lock fails at once with errAlreadyRunning and leaves the receipt alone.
Result<bool> performBackup(FileSystem& fs, const std::string& configPath, std::optional<Time> earliest,
                           const Job& job);

}  // namespace corvane
