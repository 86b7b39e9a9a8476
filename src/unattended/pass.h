// What the scheduled cycle and the change monitor share: the backup operation they are handed,
// the files they keep beside the configuration, and how a pass sums up its failures.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/time.h"
#include "core/config.h"
#include "platform/file_system.h"

namespace corvane {

// One backup attempt with the shape of performBackup: the configuration path, an optional
// earliest time before which a good receipt does not count, and the job. It answers whether it
// skipped the job. The commands pass performBackup; tests pass a stand-in that records calls.
using BackupOperation = std::function<Result<bool>(FileSystem& fs, const std::string& configPath,
                                                   std::optional<Time> earliest, const Job& job)>;

// `name` in the folder that holds the configuration file.
std::string besideConfig(const std::string& configPath, std::string_view name);

// The errors collected from the jobs, then the final write's failure: none when there are
// neither, the one error when there is one, else all of them joined in that order.
Status passResult(std::vector<Error> collected, const Status& finalWrite);

}  // namespace corvane
