// The host file system on POSIX: each operation is one or two system calls, and every failure
// goes through osError so that messages read "<operation> <path>: <reason>".
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "platform/file_system.h"
#include "platform/posix/dir_reader.h"
#include "platform/posix/fd_file.h"
#include "platform/posix/file_info.h"
#include "platform/posix/lock_file.h"
#include "platform/posix/os_error.h"

namespace corvane {
namespace {

// Shared by every open: the path check comes first, and a failure reads "<op> <path>: <reason>".
Result<int> openFd(std::string_view op, const std::string& path, int flags, int mode = 0) {
  if (Status s = checkPath(op, path); !s) return fail(s.error());
  // O_CLOEXEC is always added so that the descriptor does not stay open in programs started with
  // exec; mode matters only when O_CREAT creates the file.
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return fail(osError(op, path, errno));
  return fd;
}

// Wraps the descriptor in an FdFile, which closes it when the File is destroyed.
Result<std::unique_ptr<File>> openFile(const std::string& path, int flags, int mode = 0) {
  auto fd = openFd("open", path, flags, mode);
  if (!fd) return fail(fd.error());
  return std::unique_ptr<File>(std::make_unique<FdFile>(*fd, path));
}

Result<FileInfo> statPath(std::string_view op, const std::string& path, bool follow) {
  if (Status s = checkPath(op, path); !s) return fail(s.error());
  struct stat st;
  // follow picks stat, which reports the link's target, or lstat, which reports the link itself.
  int rc = follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (rc != 0) return fail(osError(op, path, errno));
  return fileInfoFromStat(st);
}

// Regular files go back to blocking reads; anything else keeps O_NONBLOCK, so that reading a
// FIFO by mistake returns at once instead of hanging.
Result<std::unique_ptr<File>> openReadNonBlocking(const std::string& path) {
  // O_NONBLOCK lets the open of a FIFO that has no writer return at once, and O_NOCTTY keeps a
  // terminal from becoming the controlling terminal.
  auto fd = openFd("open", path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!fd) return fail(fd.error());
  auto file = std::make_unique<FdFile>(*fd, path);
  // The FdFile owns the descriptor from here, so every early return below closes it.
  auto info = file->info();
  if (!info) return fail(info.error());
  if (info->isRegular()) {
    // Only the O_NONBLOCK flag is cleared; the other status flags read by F_GETFL are kept.
    int flags = ::fcntl(*fd, F_GETFL);
    if (flags < 0 || ::fcntl(*fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      return fail(osError("fcntl", path, errno));
    }
  }
  return std::unique_ptr<File>(std::move(file));
}

timespec timespecOf(int64_t nanos) {
  // Division truncates toward zero, so a negative remainder is shifted into range; for example, -1
  // ns gives -1 s plus 999'999'999 ns.
  int64_t seconds = nanos / 1'000'000'000;
  int64_t rest = nanos % 1'000'000'000;
  if (rest < 0) {
    rest += 1'000'000'000;
    seconds -= 1;
  }
  return timespec{static_cast<time_t>(seconds), static_cast<long>(rest)};
}

Result<std::string> workingFolder() {
  std::vector<char> buffer(PATH_MAX);
  // getcwd fails with ERANGE when the buffer is too small, so the buffer doubles from PATH_MAX
  // until the path fits.
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    // There is no path to name here, so the message has an empty path.
    if (errno != ERANGE) return fail(osError("getwd", "", errno));
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

class PosixFileSystem final : public FileSystem {
 public:
  Result<FileInfo> linkStatus(const std::string& path) override {
    return statPath("lstat", path, false);
  }
  Result<FileInfo> status(const std::string& path) override { return statPath("stat", path, true); }

  Result<std::unique_ptr<File>> openRead(const std::string& path) override {
    return openReadNonBlocking(path);
  }
  Result<std::unique_ptr<File>> createExclusive(const std::string& path, int mode) override {
    return openFile(path, O_WRONLY | O_CREAT | O_EXCL, mode);
  }
  Result<std::unique_ptr<File>> openAppend(const std::string& path, int mode) override {
    return openFile(path, O_WRONLY | O_APPEND | O_CREAT, mode);
  }
  Result<std::unique_ptr<DirReader>> openDir(const std::string& path) override {
    return openDirReader(path);
  }

  Status makeDir(const std::string& path, int mode) override {
    if (Status s = checkPath("mkdir", path); !s) return s;
    if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0) return fail(osError("mkdir", path, errno));
    return ok();
  }

  Status rename(const std::string& from, const std::string& to) override {
    // Both paths, separated by a space, are checked together and named together in any error
    // message.
    std::string both = from + " " + to;
    if (Status s = checkPath("rename", both); !s) return s;
    if (::rename(from.c_str(), to.c_str()) != 0) return fail(osError("rename", both, errno));
    return ok();
  }

  // unlink, then rmdir: one of them fits whatever the path names, and neither follows a link.
  Status remove(const std::string& path) override {
    if (Status s = checkPath("remove", path); !s) return s;
    // unlink handles everything except folders, and it never follows a link.
    if (::unlink(path.c_str()) == 0) return ok();
    int err = errno;
    if (::rmdir(path.c_str()) == 0) return ok();
    // rmdir fails with ENOTDIR when the path is not a folder, and then unlink's error is the
    // meaningful one; otherwise rmdir's error is reported, for example "Directory not empty" for a
    // full folder.
    if (errno != ENOTDIR) err = errno;
    return fail(osError("remove", path, err));
  }

  Status setTimes(const std::string& path, int64_t accessNanos, int64_t modifiedNanos) override {
    if (Status s = checkPath("utimes", path); !s) return s;
    // utimensat takes the access time first and the modification time second; flags 0 means a link
    // at the path is followed.
    const timespec times[2] = {timespecOf(accessNanos), timespecOf(modifiedNanos)};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return fail(osError("utimes", path, errno));
    return ok();
  }

  Status syncDir(const std::string& path) override {
    // O_DIRECTORY makes the open fail unless the path is a folder, and the temporary FdFile closes
    // the descriptor after the fsync.
    auto fd = openFd("open", path, O_RDONLY | O_DIRECTORY);
    if (!fd) return fail(fd.error());
    return FdFile(*fd, path).sync();
  }

  Result<bool> syncFileSystem(const std::string& path) override {
    // O_NONBLOCK and O_NOCTTY keep the open from hanging on a FIFO and from taking a terminal; the
    // FdFile below exists only to close the descriptor.
    auto fd = openFd("open", path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!fd) return fail(fd.error());
    FdFile file(*fd, path);
    if (::syncfs(*fd) != 0) return fail(osError("sync", path, errno));
    return true;
  }

  Result<std::string> absolute(const std::string& path) override {
    // An absolute path is only cleaned; a relative one is joined to the current working folder.
    if (isAbsolutePath(PathFlavour::posix, path)) return cleanPath(PathFlavour::posix, path);
    auto cwd = workingFolder();
    if (!cwd) return fail(cwd.error());
    return joinPath(PathFlavour::posix, *cwd, path);
  }

  Result<std::unique_ptr<LockHandle>> lockFile(const std::string& path) override {
    // The locking protocol lives in lockFileAt.
    return lockFileAt(path);
  }
};

}  // namespace

// Never destroyed, so that threads still running at exit can use it.
FileSystem& hostFileSystem() {
  // The function-local static is initialised once, even when the first calls come from several
  // threads at the same time.
  static auto* fs = new PosixFileSystem();
  return *fs;
}

PathFlavour hostFlavour() { return PathFlavour::posix; }

}  // namespace corvane
