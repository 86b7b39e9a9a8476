/*
 * Implements the read side of the in-memory file system: lookups go first to the files, then to
 * the folders, and a path in neither is a notFound error. Opened files read straight from the
 * stored string, and every folder lists as empty.
 */
#include "memory_fs.h"

#include <algorithm>
#include <cstring>

namespace corvane::fuzz {
namespace {

// Holds a reference into the file system's map, so the MemoryFileSystem must outlive every file it
// opens.
class MemoryFile : public File {
 public:
  explicit MemoryFile(const std::string& content) : content_(content) {}
  Result<size_t> read(std::span<std::byte> buffer) override {
    // Reads continue from the last offset: 10 bytes read with a 4-byte buffer give 4, 4, 2, then 0
    // at the end.
    size_t n = std::min(buffer.size(), content_.size() - offset_);
    std::memcpy(buffer.data(), content_.data() + offset_, n);
    offset_ += n;
    return n;
  }
  Status write(std::span<const std::byte>) override { return fail("write: read-only file"); }
  Status sync() override { return ok(); }
  Result<FileInfo> info() override {
    FileInfo info;
    info.kind = FileKind::regular;
    info.size = static_cast<int64_t>(content_.size());
    return info;
  }
  Status close() override { return ok(); }

 private:
  const std::string& content_;
  size_t offset_ = 0;
};

class EmptyDirReader : public DirReader {
 public:
  // An empty optional on the first call ends the listing, so files added under a folder are never
  // listed.
  Result<std::optional<DirEntry>> next() override { return std::optional<DirEntry>(); }
};

Error missing(const std::string& path) { return Error("open " + path + ": no such file", ErrorKind::notFound); }

}  // namespace

Result<FileInfo> MemoryFileSystem::linkStatus(const std::string& path) {
  FileInfo info;
  if (auto file = files_.find(path); file != files_.end()) {
    info.kind = FileKind::regular;
    info.size = static_cast<int64_t>(file->second.size());
    return info;
  }
  if (!folders_.contains(path)) return fail(missing(path));
  info.kind = FileKind::directory;
  return info;
}

Result<std::unique_ptr<File>> MemoryFileSystem::openRead(const std::string& path) {
  auto file = files_.find(path);
  if (file == files_.end()) return fail(missing(path));
  return std::unique_ptr<File>(std::make_unique<MemoryFile>(file->second));
}

Result<std::unique_ptr<DirReader>> MemoryFileSystem::openDir(const std::string& path) {
  if (!folders_.contains(path)) return fail(missing(path));
  return std::unique_ptr<DirReader>(std::make_unique<EmptyDirReader>());
}

}  // namespace corvane::fuzz
