// Cross-process lock files: exclusive, never waited for, released on close and on process
// death. A second lock on the same path in the same process fails too.
#pragma once

#include <memory>
#include <string>

#include "base/error.h"
#include "platform/file_system.h"

namespace corvane {

// "Backup is already running; the next hourly check will try again"; recognised by identity.
const Error& errAlreadyRunning();

// A held lock; releasing (or destroying) it deletes the lock file.
class Lock {
 public:
  Lock() = default;
  explicit Lock(std::unique_ptr<LockHandle> handle) : handle_(std::move(handle)) {}
  void release() { handle_.reset(); }

 private:
  std::unique_ptr<LockHandle> handle_;
};

// Takes the lock file at `path`, creating its folder when missing. A holder elsewhere gives
// errAlreadyRunning; a link at the path gives "lock path must not be a link".
Result<Lock> acquireLock(FileSystem& fs, const std::string& path);

// True when someone holds the lock at `path` (it is taken and released at once otherwise).
bool lockHeld(FileSystem& fs, const std::string& path);

}  // namespace corvane
