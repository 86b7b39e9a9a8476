/*
 * Wraps a FileSystem so that each operation first passes through intercept. This applies to calls
 * on the file system itself and to calls on the files and listings it opens. intercept counts the
 * call, runs the test's hook and applies the rules set by failEvery and failCall, then either
 * returns an injected error or lets the wrapped object do the work. Files and listings that open
 * successfully are wrapped in FaultFile and FaultDirReader. These keep a reference to the
 * FaultFileSystem, so it must outlive them. Flushes can be counted and failed yet answered without
 * reaching the disk.
 */
#include "support/fault_fs.h"

namespace corvane::testing {
namespace {

class FaultFile : public File {
 public:
  FaultFile(FaultFileSystem& fs, std::unique_ptr<File> inner, std::string path)
      : fs_(fs), inner_(std::move(inner)), path_(std::move(path)) {}

  Result<size_t> read(std::span<std::byte> buffer) override {
    if (auto e = fs_.intercept("read", path_)) return fail(*e);
    return inner_->read(buffer);
  }
  Status write(std::span<const std::byte> data) override {
    if (auto e = fs_.intercept("write", path_)) return fail(*e);
    return inner_->write(data);
  }
  Status sync() override {
    if (auto e = fs_.intercept("sync", path_)) return fail(*e);
    // When flushes are skipped, the sync is still counted and can still fail, but a successful
    // answer never reaches the inner file.
    if (fs_.flushesSkipped()) return ok();
    return inner_->sync();
  }
  Result<FileInfo> info() override {
    if (auto e = fs_.intercept("info", path_)) return fail(*e);
    return inner_->info();
  }
  Status close() override {
    // The inner file is closed before the fault is decided, so an injected close error still
    // leaves the inner handle closed.
    Status closed = inner_->close();
    if (auto e = fs_.intercept("close", path_)) return fail(*e);
    return closed;
  }

 private:
  FaultFileSystem& fs_;
  std::unique_ptr<File> inner_;
  std::string path_;
};

class FaultDirReader : public DirReader {
 public:
  FaultDirReader(FaultFileSystem& fs, std::unique_ptr<DirReader> inner, std::string path)
      : fs_(fs), inner_(std::move(inner)), path_(std::move(path)) {}
  Result<std::optional<DirEntry>> next() override {
    // Every entry fetched counts as one call, so a numbered rule can stop a listing part way.
    if (auto e = fs_.intercept("next", path_)) return fail(*e);
    return inner_->next();
  }

 private:
  FaultFileSystem& fs_;
  std::unique_ptr<DirReader> inner_;
  std::string path_;
};

}  // namespace

void FaultFileSystem::failEvery(std::string operation, ErrorKind kind, std::string pathPart) {
  // Rules are kept one per operation, so a second call for the same operation replaces its path
  // part. There is a single error kind, so the last call's kind applies to every operation.
  failing_[std::move(operation)] = std::move(pathPart);
  everyKind_ = kind;
}

void FaultFileSystem::failCall(int n, bool forever, ErrorKind kind) {
  // Only one numbered rule exists and a later call replaces it. An n of zero or less turns it off,
  // since intercept checks failAt_ > 0.
  failAt_ = n;
  forever_ = forever;
  callKind_ = kind;
}

std::optional<Error> FaultFileSystem::intercept(const std::string& operation, const std::string& path) {
  std::lock_guard lock(mutex_);
  // The hook runs under the mutex and before counting, so it sees calls in numbered order. It must
  // not call back into this file system, or it would try to take the same non-recursive mutex
  // again.
  if (hook_) hook_(operation, path);
  ++calls_;
  std::optional<ErrorKind> kind;
  if (auto rule = failing_.find(operation); rule != failing_.end() && path.find(rule->second) != std::string::npos) {
    kind = everyKind_;
  }
  // The numbered rule wins over the per-operation rule when both match. Example: failCall(3, true)
  // lets calls 1 and 2 through and fails call 3 and every call after it; with forever false only
  // call 3 fails.
  if (failAt_ > 0 && (calls_ == failAt_ || (forever_ && calls_ > failAt_))) kind = callKind_;
  if (!kind) return std::nullopt;
  injected_ = true;
  return Error(operation + " " + path + ": injected fault", *kind);
}

Result<std::unique_ptr<File>> FaultFileSystem::wrapFile(Result<std::unique_ptr<File>> file,
                                                        const std::string& path) {
  // An open that failed is returned as it is, with nothing to wrap.
  if (!file) return file;
  return std::unique_ptr<File>(std::make_unique<FaultFile>(*this, std::move(*file), path));
}

Result<FileInfo> FaultFileSystem::linkStatus(const std::string& path) {
  if (auto e = intercept("linkStatus", path)) return fail(*e);
  return inner_.linkStatus(path);
}
Result<FileInfo> FaultFileSystem::status(const std::string& path) {
  if (auto e = intercept("status", path)) return fail(*e);
  return inner_.status(path);
}
Result<std::unique_ptr<File>> FaultFileSystem::openRead(const std::string& path) {
  if (auto e = intercept("openRead", path)) return fail(*e);
  return wrapFile(inner_.openRead(path), path);
}
Result<std::unique_ptr<File>> FaultFileSystem::createExclusive(const std::string& path, int mode) {
  if (auto e = intercept("createExclusive", path)) return fail(*e);
  return wrapFile(inner_.createExclusive(path, mode), path);
}
Result<std::unique_ptr<File>> FaultFileSystem::openAppend(const std::string& path, int mode) {
  if (auto e = intercept("openAppend", path)) return fail(*e);
  return wrapFile(inner_.openAppend(path, mode), path);
}
Result<std::unique_ptr<DirReader>> FaultFileSystem::openDir(const std::string& path) {
  if (auto e = intercept("openDir", path)) return fail(*e);
  auto reader = inner_.openDir(path);
  if (!reader) return reader;
  return std::unique_ptr<DirReader>(std::make_unique<FaultDirReader>(*this, std::move(*reader), path));
}
Status FaultFileSystem::makeDir(const std::string& path, int mode) {
  if (auto e = intercept("makeDir", path)) return fail(*e);
  return inner_.makeDir(path, mode);
}
Status FaultFileSystem::rename(const std::string& from, const std::string& to) {
  // Only the source path is matched against a failEvery path part.
  if (auto e = intercept("rename", from)) return fail(*e);
  return inner_.rename(from, to);
}
Status FaultFileSystem::remove(const std::string& path) {
  if (auto e = intercept("remove", path)) return fail(*e);
  return inner_.remove(path);
}
Status FaultFileSystem::setTimes(const std::string& path, int64_t accessNanos, int64_t modifiedNanos) {
  if (auto e = intercept("setTimes", path)) return fail(*e);
  return inner_.setTimes(path, accessNanos, modifiedNanos);
}
Status FaultFileSystem::syncDir(const std::string& path) {
  if (auto e = intercept("syncDir", path)) return fail(*e);
  // The call has been counted and could have failed above; only the flush itself is left out.
  if (skipFlushes_) return ok();
  return inner_.syncDir(path);
}
Result<bool> FaultFileSystem::syncFileSystem(const std::string& path) {
  if (auto e = intercept("syncFileSystem", path)) return fail(*e);
  // Reports the whole file system as flushed.
  if (skipFlushes_) return true;
  return inner_.syncFileSystem(path);
}
Result<std::string> FaultFileSystem::absolute(const std::string& path) {
  if (auto e = intercept("absolute", path)) return fail(*e);
  return inner_.absolute(path);
}
Result<std::unique_ptr<LockHandle>> FaultFileSystem::lockFile(const std::string& path) {
  if (auto e = intercept("lockFile", path)) return fail(*e);
  // The lock handle is returned unwrapped, so nothing done with it is counted.
  return inner_.lockFile(path);
}

}  // namespace corvane::testing
