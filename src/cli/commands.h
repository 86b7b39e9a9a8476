// The command table and the job loop shared by the per-job commands.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "cli/options.h"
#include "core/config.h"

namespace corvane {

struct Command {
  std::string name;
  std::function<Status(const Options&)> run;
};

// The commands this build offers.
const std::vector<Command>& commands();

// Reads the configuration and runs `work` for every selected job with "started", "completed"
// and "failed" lines; the failures come back joined, each prefixed with its job's name.
Status forEachSelectedJob(const Options& options, const std::function<Status(const Job&)>& work);

}  // namespace corvane
