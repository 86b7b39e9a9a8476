// Every file-system operation the program performs. Paths are UTF-8; the Windows
// implementation converts them to UTF-16 with the long-path prefix at the call. OS failures come
// back as "<operation> <path>: <reason>" in the platform's words, with an ErrorKind. Safe to use
// from several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/paths.h"

namespace corvane {

enum class FileKind { regular, directory, symlink, reparsePoint, other };

// Identity of a file on its volume: st_dev and st_ino, or the volume serial and file index.
struct FileId {
  uint64_t volume = 0;
  uint64_t indexHigh = 0;
  uint64_t indexLow = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

struct FileInfo {
  FileKind kind = FileKind::other;
  int64_t size = 0;
  int64_t modifiedNanos = 0;  // since 1970-01-01 UTC
  FileId id;                  // zero when the query does not report it (listings)
  uint32_t reparseTag = 0;    // Windows only; 0 elsewhere

  bool isRegular() const { return kind == FileKind::regular; }
  bool isDirectory() const { return kind == FileKind::directory; }
  // A symbolic link, junction, mount point or other reparse point.
  bool isLink() const { return kind == FileKind::symlink || kind == FileKind::reparsePoint; }
};

// Reparse tags that do not make an entry a link: a deduplicated file and an AF_UNIX socket.
inline constexpr uint32_t kReparseTagDedup = 0x80000013;
inline constexpr uint32_t kReparseTagAfUnix = 0x80000023;

struct DirEntry {
  std::string name;
  FileInfo info;  // as the listing reports it, links not followed
};

// An open file. Close reports the close failure; the destructor closes silently.
class File {
 public:
  virtual ~File() = default;
  // Reads up to `buffer.size()` bytes; 0 means end of file.
  virtual Result<size_t> read(std::span<std::byte> buffer) = 0;
  // Writes every byte or fails.
  virtual Status write(std::span<const std::byte> data) = 0;
  // Flushes written data to stable storage.
  virtual Status sync() = 0;
  // Attributes of the open file.
  virtual Result<FileInfo> info() = 0;
  virtual Status close() = 0;
};

// Reads a folder's entries one at a time, in the order the file system gives them.
class DirReader {
 public:
  virtual ~DirReader() = default;
  // The next entry, or nothing at the end. "." and ".." are never returned.
  virtual Result<std::optional<DirEntry>> next() = 0;
};

// An exclusive, deleted-on-release lock file handle (see acquireLock).
class LockHandle {
 public:
  virtual ~LockHandle() = default;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Attributes of `path` itself: a link is reported as a link, never followed.
  virtual Result<FileInfo> linkStatus(const std::string& path) = 0;
  // Attributes of what `path` names, following links.
  virtual Result<FileInfo> status(const std::string& path) = 0;

  // Opens for reading without ever blocking (a FIFO does not hang); the caller checks the type.
  virtual Result<std::unique_ptr<File>> openRead(const std::string& path) = 0;
  // Creates `path`, which must not exist, for writing with `mode`.
  virtual Result<std::unique_ptr<File>> createExclusive(const std::string& path, int mode) = 0;
  // Opens for appending, creating the file with `mode` when missing.
  virtual Result<std::unique_ptr<File>> openAppend(const std::string& path, int mode) = 0;

  virtual Result<std::unique_ptr<DirReader>> openDir(const std::string& path) = 0;

  // One level; fails with ErrorKind::alreadyExists when something exists there.
  virtual Status makeDir(const std::string& path, int mode) = 0;
  virtual Status rename(const std::string& from, const std::string& to) = 0;
  // Removes a file or an empty folder (a link itself, never its target).
  virtual Status remove(const std::string& path) = 0;
  virtual Status setTimes(const std::string& path, int64_t accessNanos, int64_t modifiedNanos) = 0;
  // Makes the entries of a folder (creations, renames) durable. A no-op where the platform
  // makes them durable by itself.
  virtual Status syncDir(const std::string& path) = 0;
  // Flushes every file of the file system that holds `path` to stable storage at once; used to
  // make many new files durable with one call. Returns false when the platform cannot, so the
  // caller flushes file by file.
  virtual Result<bool> syncFileSystem(const std::string& path) = 0;
  // The absolute, cleaned form of `path`, resolved against the working folder.
  virtual Result<std::string> absolute(const std::string& path) = 0;

  // Opens the lock file exclusively (created when missing, deleted on release). A holder in any
  // process, this one included, makes it fail with ErrorKind::busy.
  virtual Result<std::unique_ptr<LockHandle>> lockFile(const std::string& path) = 0;

  // Portable helpers built on the operations above.
  Result<std::string> readFile(const std::string& path);
  Result<std::vector<DirEntry>> readDir(const std::string& path);  // sorted by name, bytewise
  // Creates every missing folder of `path`; an existing folder is no error.
  Status makeDirAll(const std::string& path, int mode);
  // Removes `path` and everything below it, never following a link.
  Status removeAll(const std::string& path);
};

// The operating system's file system.
FileSystem& hostFileSystem();
// The path flavour of the running build.
PathFlavour hostFlavour();

}  // namespace corvane
