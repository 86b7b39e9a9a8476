// The lock is flock(LOCK_EX|LOCK_NB) on the open file. Each open makes its own open file
// description, so a second lock in this very process conflicts like one in another process.
// The holder deletes the file before it closes it: a process that opened the old file in the
// meantime finds, once it holds the lock, that the path no longer names its inode, and starts
// over on the new file. A lock file left behind by a dead process is simply taken.
#include "platform/posix/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/os_error.h"

namespace corvane {
namespace {

class PosixLockHandle final : public LockHandle {
 public:
  PosixLockHandle(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixLockHandle() override {
    ::unlink(path_.c_str());
    ::close(fd_);
  }
  PosixLockHandle(const PosixLockHandle&) = delete;
  PosixLockHandle& operator=(const PosixLockHandle&) = delete;

 private:
  int fd_;
  std::string path_;
};

Status lockExclusive(int fd, const std::string& path) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return ok();
    if (errno != EINTR) return fail(osError("flock", path, errno));
  }
}

// True when `path` still names the file open as `fd`; false when it was deleted or replaced.
Result<bool> stillLinked(int fd, const std::string& path) {
  struct stat held;
  if (::fstat(fd, &held) != 0) return fail(osError("stat", path, errno));
  struct stat current;
  if (::lstat(path.c_str(), &current) != 0) {
    if (errno == ENOENT) return false;
    return fail(osError("lstat", path, errno));
  }
  return held.st_dev == current.st_dev && held.st_ino == current.st_ino;
}

}  // namespace

Result<std::unique_ptr<LockHandle>> lockFileAt(const std::string& path) {
  if (Status s = checkPath("open", path); !s) return fail(s.error());
  for (;;) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return fail(osError("open", path, errno));
    Status locked = lockExclusive(fd, path);
    Result<bool> linked = locked ? stillLinked(fd, path) : Result<bool>(fail(locked.error()));
    if (linked && *linked) return std::unique_ptr<LockHandle>(std::make_unique<PosixLockHandle>(fd, path));
    ::close(fd);
    if (!linked) return fail(linked.error());
  }
}

}  // namespace corvane
