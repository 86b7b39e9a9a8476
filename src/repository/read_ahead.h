// Reads the objects of a manifest's files on a second thread, in the order restore streams
// them, so that reading and hashing them overlap with writing the restored files. It only
// reads: every file is still created and written on the caller's thread, in manifest order.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "repository/chunk_store.h"

namespace corvane {

class ReadAhead : public ChunkSource {
 public:
  // Starts reading the chunks of every file of `entries` (which must outlive it) whose chunk
  // count fits its size, from the store at `storeRoot`. The reading stops at the first
  // failure, which read hands on in its turn.
  ReadAhead(FileSystem& fs, const std::string& storeRoot, const std::vector<Entry>& entries);
  ~ReadAhead() override;
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The next chunk read ahead, which must be chunk `index` of `entry`: the caller asks for the
  // chunks in the order they were read, and stops at its first failure.
  Result<ChunkRead> read(const Entry& entry, size_t index) override;

 private:
  // Two chunks held by the caller and one read ahead: a deeper queue gained nothing measurable
  // and costs a chunk of memory per slot.
  static constexpr size_t kSlots = 3;
  static constexpr size_t kSpace = static_cast<size_t>(kChunkSize) + 1;
  struct Slot {
    std::unique_ptr<std::byte[]> space;
    const Entry* entry = nullptr;
    size_t index = 0;
    std::optional<Result<ChunkRead>> read;
  };

  void run();
  // Reads chunk `index` of `entry` into the next free slot; false when told to stop or after a
  // failure.
  bool readNext(const Entry& entry, size_t index);

  ChunkStore store_;
  const std::vector<Entry>& entries_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::array<Slot, kSlots> slots_;
  size_t produced_ = 0;  // chunks read so far
  size_t consumed_ = 0;  // chunks handed to the caller
  bool finished_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace corvane
