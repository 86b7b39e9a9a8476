/*
 * Reads chunks on a background thread into a ring of three preallocated slots and hands them out,
 * in the same order, through read. produced_ and consumed_ count the slots filled and taken; both
 * are guarded by mutex_, and each side waits on changed_ and notifies after every change. The
 * reader stops at its first failed read but still publishes it, so read returns that failure; the
 * destructor sets stopping_ and joins.
 */
#include "repository/read_ahead.h"

namespace corvane {

ReadAhead::ReadAhead(FileSystem& fs, const std::string& storeRoot, const std::vector<Entry>& entries)
    : store_(fs, storeRoot), entries_(entries) {
  // Taken here rather than by the reading thread, so that memory this thread freed is reused.
  for (Slot& slot : slots_) slot.space = std::make_unique_for_overwrite<std::byte[]>(kSpace);
  thread_ = std::thread([this] { run(); });
}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void ReadAhead::run() {
  for (const Entry& entry : entries_) {
    if (entry.Directory || !chunkCountMatches(entry.Size, entry.Chunks.size())) continue;
    for (size_t i = 0; i < entry.Chunks.size(); ++i) {
      if (!readNext(entry, i)) return;
    }
  }
  std::lock_guard lock(mutex_);
  finished_ = true;
  changed_.notify_all();
}

bool ReadAhead::readNext(const Entry& entry, size_t index) {
  Slot* slot = nullptr;
  {
    std::unique_lock lock(mutex_);
    // The caller holds the last two chunks it was handed.
    changed_.wait(lock, [this] { return stopping_ || produced_ + 2 < consumed_ + kSlots; });
    if (stopping_) return false;
    slot = &slots_[produced_ % kSlots];
  }
  auto read = store_.readChunk(entry, index, std::span(slot->space.get(), kSpace));
  bool good = read.has_value();
  std::lock_guard lock(mutex_);
  slot->entry = &entry;
  slot->index = index;
  slot->read = std::move(read);
  ++produced_;
  if (!good) finished_ = true;
  changed_.notify_all();
  return good;
}

Result<ChunkRead> ReadAhead::read(const Entry& entry, size_t index) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return produced_ > consumed_ || finished_; });
  if (produced_ == consumed_) return fail("restore read ahead ended before chunk " + std::to_string(index) + " of " + entry.Path);
  Slot& slot = slots_[consumed_ % kSlots];
  if (slot.entry != &entry || slot.index != index) {
    return fail("restore read ahead out of order at chunk " + std::to_string(index) + " of " + entry.Path);
  }
  ++consumed_;
  changed_.notify_all();
  return std::move(*slot.read);
}

}  // namespace corvane
