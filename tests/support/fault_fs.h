// A FileSystem double that passes every call to another one and fails the calls a test picks:
// every call of one operation, or the Nth call of any operation (once, or from then on).
// Operations are named after the FileSystem, File and DirReader methods ("createExclusive",
// "write", "sync", "close", "rename", "next", ...). Calls from several threads are counted, and
// the hook run, one at a time.
#pragma once

#include <functional>
#include <optional>
#include <map>
#include <mutex>
#include <string>

#include "platform/file_system.h"

namespace corvane::testing {

class FaultFileSystem : public FileSystem {
 public:
  explicit FaultFileSystem(FileSystem& inner) : inner_(inner) {}

  // Fails every later call of `operation`; with `pathPart`, only calls whose path contains it.
  void failEvery(std::string operation, ErrorKind kind = ErrorKind::other, std::string pathPart = "");
  // Fails call number `n` (1-based, counting every operation), and with `forever` every call
  // after it as well.
  void failCall(int n, bool forever = false, ErrorKind kind = ErrorKind::other);
  // Runs before every call with the operation and the path it concerns.
  void onCall(std::function<void(const std::string& operation, const std::string& path)> hook) {
    hook_ = std::move(hook);
  }
  // Counts and fails flushes (sync, syncDir, syncFileSystem) like any call but never passes
  // them on, for long sweeps where durability is not what is tested and each flush would cost
  // a disk write.
  void skipFlushes() { skipFlushes_ = true; }
  bool flushesSkipped() const { return skipFlushes_; }
  int calls() const { return calls_; }
  bool injected() const { return injected_; }

  // Counts the call and answers whether it must fail; used by the wrappers of files too.
  std::optional<Error> intercept(const std::string& operation, const std::string& path);

  Result<FileInfo> linkStatus(const std::string& path) override;
  Result<FileInfo> status(const std::string& path) override;
  Result<std::unique_ptr<File>> openRead(const std::string& path) override;
  Result<std::unique_ptr<File>> createExclusive(const std::string& path, int mode) override;
  Result<std::unique_ptr<File>> openAppend(const std::string& path, int mode) override;
  Result<std::unique_ptr<DirReader>> openDir(const std::string& path) override;
  Status makeDir(const std::string& path, int mode) override;
  Status rename(const std::string& from, const std::string& to) override;
  Status remove(const std::string& path) override;
  Status setTimes(const std::string& path, int64_t accessNanos, int64_t modifiedNanos) override;
  Status syncDir(const std::string& path) override;
  Result<bool> syncFileSystem(const std::string& path) override;
  Result<std::string> absolute(const std::string& path) override;
  Result<std::unique_ptr<LockHandle>> lockFile(const std::string& path) override;

 private:
  Result<std::unique_ptr<File>> wrapFile(Result<std::unique_ptr<File>> file, const std::string& path);

  FileSystem& inner_;
  std::mutex mutex_;  // guards the count, the hook and what they decide
  std::map<std::string, std::string> failing_;  // operation -> part of the path it must contain
  ErrorKind everyKind_ = ErrorKind::other;
  int failAt_ = 0;
  bool forever_ = false;
  ErrorKind callKind_ = ErrorKind::other;
  int calls_ = 0;
  bool injected_ = false;
  bool skipFlushes_ = false;
  std::function<void(const std::string&, const std::string&)> hook_;
};

}  // namespace corvane::testing
