// New chunk objects on their way to their final names, published together. Where the file
// system can flush all its files with one call, a backup writes each new object to a ".chunk-"
// temporary without flushing it, and a batch is published with one flush of the whole file
// system followed by the renames. An object still appears under its name only complete and
// flushed, and a crash still leaves only ".chunk-" files; what goes is one disk round trip per
// object, which costs more than all the rest of a backup of many small files.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/error.h"
#include "platform/file_system.h"

namespace corvane {

inline constexpr size_t kBatchObjects = 4096;
inline constexpr size_t kBatchBytes = size_t{512} << 20;

class ObjectBatch {
 public:
  // `root` is the store root: flushing its file system flushes every temporary of the store.
  ObjectBatch(FileSystem& fs, std::string root, size_t maxObjects = kBatchObjects)
      : fs_(&fs), root_(std::move(root)), maxObjects_(maxObjects) {}
  ObjectBatch(ObjectBatch&& other) noexcept;
  ObjectBatch& operator=(ObjectBatch&& other) noexcept;
  ObjectBatch(const ObjectBatch&) = delete;
  ObjectBatch& operator=(const ObjectBatch&) = delete;
  // Removes the temporaries of objects never published: a run that fails leaves none behind.
  ~ObjectBatch();

  // Records a complete, closed, not yet flushed temporary that becomes `object`.
  void add(std::string temporary, std::string object, size_t size);
  bool empty() const { return pending_.empty(); }
  // Whether the batch should be published before it grows further.
  bool full() const { return pending_.size() >= maxObjects_ || bytes_ >= kBatchBytes; }

  // Flushes the file system, then renames every temporary to its object. On a failure the
  // temporaries not yet renamed are removed and the failure is returned; objects renamed
  // before it stay, complete and flushed.
  Status publish();

 private:
  struct Pending {
    std::string temporary;
    std::string object;
  };
  void discard(size_t from);

  FileSystem* fs_;
  std::string root_;
  size_t maxObjects_;
  std::vector<Pending> pending_;
  size_t bytes_ = 0;
};

}  // namespace corvane
