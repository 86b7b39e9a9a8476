// A file system held in memory for the fuzz targets: a few files and folders given by the
// target, read-only. Every other path is missing; every change is refused.
#pragma once

#include <map>
#include <set>
#include <string>

#include "platform/file_system.h"

namespace corvane::fuzz {

// Keys are exact path strings with no normalising, so a path must be built the same way the reader
// builds it, for example with joinPath.
class MemoryFileSystem : public FileSystem {
 public:
  // Adding a path again replaces its content.
  void addFile(const std::string& path, std::string content) { files_[path] = std::move(content); }
  void addFolder(const std::string& path) { folders_.insert(path); }

  Result<FileInfo> linkStatus(const std::string& path) override;
  // With no links held, the status of a path is its link status.
  Result<FileInfo> status(const std::string& path) override { return linkStatus(path); }
  Result<std::unique_ptr<File>> openRead(const std::string& path) override;
  // Each change is refused with permissionDenied, naming the path.
  Result<std::unique_ptr<File>> createExclusive(const std::string& path, int) override { return refuse(path); }
  Result<std::unique_ptr<File>> openAppend(const std::string& path, int) override { return refuse(path); }
  Result<std::unique_ptr<DirReader>> openDir(const std::string& path) override;
  Status makeDir(const std::string& path, int) override { return refuse(path); }
  Status rename(const std::string& from, const std::string&) override { return refuse(from); }
  Status remove(const std::string& path) override { return refuse(path); }
  Status setTimes(const std::string& path, int64_t, int64_t) override { return refuse(path); }
  // Syncs have nothing to flush: syncDir succeeds and syncFileSystem reports false without error.
  Status syncDir(const std::string&) override { return ok(); }
  Result<bool> syncFileSystem(const std::string&) override { return false; }
  // Returns the path as given, so a relative path stays relative and is looked up as written.
  Result<std::string> absolute(const std::string& path) override { return path; }
  Result<std::unique_ptr<LockHandle>> lockFile(const std::string& path) override { return refuse(path); }

 private:
  static std::unexpected<Error> refuse(const std::string& path) {
    return fail(Error("write " + path + ": read-only file system", ErrorKind::permissionDenied));
  }
  std::map<std::string, std::string> files_;
  std::set<std::string> folders_;
};

}  // namespace corvane::fuzz
