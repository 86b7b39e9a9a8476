/*
 * Takes exclusive lock files through the FileSystem and maps a busy lock to one shared error
 * object, which lockHeld compares against by identity.
 */
#include "core/lock.h"

#include "core/state_files.h"

namespace corvane {

const Error& errAlreadyRunning() {
  static const Error err("Backup is already running; the next hourly check will try again");
  return err;
}

Result<Lock> acquireLock(FileSystem& fs, const std::string& path) {
  // Durably: the folder may be new and also hold documents that must survive, such as receipts.
  if (Status made = makeDurableDirAll(fs, parentPath(hostFlavour(), path)); !made) return fail(made.error());
  // A symbolic link at the lock path is refused before any locking is attempted.
  if (auto existing = fs.linkStatus(path); existing && existing->kind == FileKind::symlink) {
    return fail("lock path must not be a link");
  }
  auto handle = fs.lockFile(path);
  if (!handle) {
    if (handle.error().kind() == ErrorKind::busy) return fail(errAlreadyRunning());
    return fail(handle.error());
  }
  return Lock(std::move(*handle));
}

bool lockHeld(FileSystem& fs, const std::string& path) {
  // When the lock is free it is acquired here and released as soon as this temporary Result goes
  // away.
  auto lock = acquireLock(fs, path);
  return !lock && isError(lock.error(), errAlreadyRunning());
}

}  // namespace corvane
