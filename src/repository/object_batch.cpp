/*
 * Implements ObjectBatch. add only records a temporary, its object name and its size, and publish
 * flushes the file system under root_ once and then renames in order. discard removes temporaries
 * from an index on and resets the counts.
 */
#include "repository/object_batch.h"

#include <utility>

namespace corvane {

// Emptying other's list leaves the moved-from batch nothing to remove in its destructor.
ObjectBatch::ObjectBatch(ObjectBatch&& other) noexcept
    : fs_(other.fs_),
      root_(std::move(other.root_)),
      maxObjects_(other.maxObjects_),
      pending_(std::exchange(other.pending_, {})),
      bytes_(std::exchange(other.bytes_, 0)) {}

ObjectBatch& ObjectBatch::operator=(ObjectBatch&& other) noexcept {
  if (this != &other) {
    // This batch's own unpublished temporaries are removed before it takes other's.
    discard(0);
    fs_ = other.fs_;
    root_ = std::move(other.root_);
    maxObjects_ = other.maxObjects_;
    pending_ = std::exchange(other.pending_, {});
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

ObjectBatch::~ObjectBatch() { discard(0); }

void ObjectBatch::add(std::string temporary, std::string object, size_t size) {
  pending_.push_back({std::move(temporary), std::move(object)});
  bytes_ += size;
}

Status ObjectBatch::publish() {
  if (pending_.empty()) return ok();
  auto flushed = fs_->syncFileSystem(root_);
  // False means no whole flush is possible; renaming would name unflushed bytes, so all are
  // removed.
  if (!flushed || !*flushed) {
    discard(0);
    if (!flushed) return fail(flushed.error());
    return fail("flush " + root_ + ": the file system cannot be flushed as a whole");
  }
  for (size_t i = 0; i < pending_.size(); ++i) {
    if (Status renamed = fs_->rename(pending_[i].temporary, pending_[i].object); !renamed) {
      // discard(i) also removes the temporary that failed to rename; the i earlier objects keep
      // their names.
      discard(i);
      return renamed;
    }
  }
  pending_.clear();
  bytes_ = 0;
  return ok();
}

void ObjectBatch::discard(size_t from) {
  for (size_t i = from; i < pending_.size(); ++i) (void)fs_->remove(pending_[i].temporary);
  pending_.clear();
  bytes_ = 0;
}

}  // namespace corvane
