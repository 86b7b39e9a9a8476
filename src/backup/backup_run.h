// One backup run: the job's sources become one new snapshot, verified before it gets its final
// name, and the job's retention rule is applied afterwards.
#pragma once

#include "base/error.h"
#include "core/config.h"
#include "platform/file_system.h"

namespace corvane {

// Runs the connection check, takes the repository lock, builds the snapshot in a ".partial-"
// folder, verifies and publishes it, writes "snapshot_created" and applies retention. The first
// failure ends the run; a partial folder is left as it was.
Status backup(FileSystem& fs, const Job& job);

}  // namespace corvane
