// Restore: one verified snapshot rebuilt, completely, into a folder that does not exist yet.
// Every byte is checked again while it is copied; nothing is cleaned up after a failure, since
// everything under the new target belongs to this restore.
#pragma once

#include <string>

#include "base/error.h"
#include "platform/file_system.h"
#include "repository/manifest.h"

namespace corvane {

// Restores `snapshot` into the new absolute folder `target` under the repository lock.
// Refuses with "-target must be a new absolute folder", "restore target must not already
// exist", "-snapshot is required", "restore target must be outside the backup repository" and
// "snapshot folder is missing or invalid"; then fails as the lock, verification, the chunk
// store or the file system do, or with "restore checksum mismatch".
Status restore(FileSystem& fs, const std::string& snapshot, const std::string& target);

// Copies one whole file into a new file, hashing it on the way, and gives the copy the
// source's modification time. Returns Size, SHA256 and Modified. Fails with
// "not a regular file", or "source changed during backup; use a consistent dump or snapshot"
// when the source moved while it was read.
Result<Entry> copyFile(FileSystem& fs, const std::string& source, const std::string& destination);

}  // namespace corvane
