// Feeds bytes to a digest on a second thread while the caller goes on, so that a file's whole
// digest and its chunk digests are computed on two cores at once. It only hashes: every file
// operation stays on the caller's thread, in the order it always had.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <span>
#include <thread>

#include "platform/sha256.h"

namespace corvane {

class BackgroundHasher {
 public:
  BackgroundHasher() = default;
  ~BackgroundHasher();
  BackgroundHasher(const BackgroundHasher&) = delete;
  BackgroundHasher& operator=(const BackgroundHasher&) = delete;

  // Starts `digest.update(bytes)`, waiting first for the job before it. Small inputs are
  // hashed at once on the caller's thread, where a hand-over would cost more than it saves.
  // Neither the digest nor the bytes may be touched again before wait.
  void start(Sha256& digest, std::span<const std::byte> bytes);
  // Returns when the job started last has finished.
  void wait();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable changed_;
  Sha256* digest_ = nullptr;
  std::span<const std::byte> bytes_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;  // started by the first job worth a thread
};

}  // namespace corvane
