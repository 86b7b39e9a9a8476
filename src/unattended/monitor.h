// The change monitor: one pass fingerprints the sources of every watched job and backs a job
// up once its sources have changed since the last save and then stayed quiet for the job's
// quiet period, or once changes have been pending for too long. The task scheduler starts a
// pass every minute; a pass never waits or loops by itself.
#pragma once

#include <string>

#include "base/error.h"
#include "base/time.h"
#include "platform/file_system.h"
#include "unattended/pass.h"

namespace corvane {

// One pass for the configuration at `configPath`; `now` (the pass's start) is the only time it
// uses. Another pass holding ".monitor.lock" makes this one succeed at once, silently. Jobs whose
// sources cannot be fingerprinted or whose backup fails are recorded and their errors come back
// joined with the final write's failure; a failed write of the document around a backup ends
// the pass with that error alone.
Status runMonitor(FileSystem& fs, const std::string& configPath, const Time& now, const BackupOperation& backup);

// True while a pass holds ".monitor.lock" beside the configuration file.
bool monitorActive(FileSystem& fs, const std::string& configPath);

}  // namespace corvane
