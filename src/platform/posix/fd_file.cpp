/*
 * Implements File over a raw descriptor. Each method wraps one system call and turns a failure
 * into osError with the path kept for messages. writeAll retries until every byte is written, and
 * read retries only after interruptions. close hands the descriptor to the kernel exactly once and
 * sets fd_ to -1, so the destructor only closes descriptors that are still open.
 */
#include "platform/posix/fd_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/file_info.h"
#include "platform/posix/os_error.h"

namespace corvane {

// Example: a 10-byte write that returns 4 leaves a 6-byte span for the next pass, and the loop
// ends when that span is empty.
int writeAll(int fd, std::span<const std::byte> data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      // An interrupted write is tried again; any other errno is returned raw, so that each caller
      // can word its own message.
      if (errno == EINTR) continue;
      return errno;
    }
    // n never exceeds data.size(), so the subspan stays in range.
    data = data.subspan(static_cast<size_t>(n));
  }
  return 0;
}

FdFile::~FdFile() {
  // fd_ is -1 once close() has run, so the descriptor is never closed twice.
  if (fd_ >= 0) ::close(fd_);
}

Result<size_t> FdFile::read(std::span<std::byte> buffer) {
  for (;;) {
    ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    // 0 means end of file and is returned as is; a read may also return fewer bytes than the
    // buffer holds.
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return fail(osError("read", path_, errno));
  }
}

Status FdFile::write(std::span<const std::byte> data) {
  if (int err = writeAll(fd_, data); err != 0) return fail(osError("write", path_, err));
  return ok();
}

// fsync waits until the file's data and metadata have reached the device.
Status FdFile::sync() {
  if (::fsync(fd_) != 0) return fail(osError("sync", path_, errno));
  return ok();
}

Result<FileInfo> FdFile::info() {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return fail(osError("stat", path_, errno));
  return fileInfoFromStat(st);
}

Status FdFile::close() {
  int fd = fd_;
  fd_ = -1;
  // The descriptor is gone even when close fails (also on EINTR), so it is never retried.
  if (::close(fd) != 0) return fail(osError("close", path_, errno));
  return ok();
}

}  // namespace corvane
