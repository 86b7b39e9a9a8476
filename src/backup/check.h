// The connection check: proves that a job's sources can be read and its destination written,
// with the rights of the account that runs it. Nothing in a source is changed, and nothing is
// left in the destination on success (a missing destination folder is created).
#pragma once

#include "base/error.h"
#include "core/config.h"
#include "platform/file_system.h"

namespace corvane {

Status check(FileSystem& fs, const Job& job);

}  // namespace corvane
