/*
 * Runs one digest update at a time on a worker thread that the first large job starts. start hands
 * over a job under the mutex, run hashes outside the lock, and clearing busy_ wakes wait. The
 * destructor sets stopping_ and joins, so the thread ends before the object does.
 */
#include "repository/background_hasher.h"

namespace corvane {
namespace {

// Below this, hashing on the caller's thread is cheaper than waking the other one.
constexpr size_t kSmallInput = 256 * 1024;

}  // namespace

BackgroundHasher::~BackgroundHasher() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void BackgroundHasher::start(Sha256& digest, std::span<const std::byte> bytes) {
  // The worker holds only one job's digest and bytes, so the previous job must finish first.
  wait();
  if (bytes.size() < kSmallInput) {
    digest.update(bytes);
    return;
  }
  if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  {
    std::lock_guard lock(mutex_);
    digest_ = &digest;
    bytes_ = bytes;
    busy_ = true;
  }
  changed_.notify_all();
}

void BackgroundHasher::wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
}

void BackgroundHasher::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return busy_ || stopping_; });
    if (busy_) {
      // Hashing runs unlocked, so a wait or start call takes the mutex at once and only blocks on
      // the condition.
      lock.unlock();
      digest_->update(bytes_);
      lock.lock();
      busy_ = false;
      changed_.notify_all();
    } else {
      return;
    }
  }
}

}  // namespace corvane
