// Lock files: an flock(2) lock on a file that is deleted on release.
#pragma once

#include <memory>
#include <string>

#include "platform/file_system.h"

namespace corvane {

Result<std::unique_ptr<LockHandle>> lockFileAt(const std::string& path);

}  // namespace corvane
