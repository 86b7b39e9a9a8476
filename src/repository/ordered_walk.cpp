/*
 * Checks indices 0..count-1 on the calling thread and one more, both taking indices from one
 * atomic counter, and keeps the failure of the lowest failing index. A lane stops once the counter
 * passes count or the lowest failure so far; record lowers that index under the mutex, and outcome
 * is read after the join.
 */
#include "repository/ordered_walk.h"

#include <atomic>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

namespace corvane {
namespace {

class Walk {
 public:
  Walk(size_t count, const std::function<Status(size_t, size_t)>& check) : count_(count), check_(check) {}

  void run(size_t lane) {
    for (;;) {
      size_t index = next_.fetch_add(1);
      // Items are taken in order, so every item before a known failure is already taken.
      if (index >= count_ || index > failedAt_.load()) return;
      Status checked = check_(lane, index);
      if (!checked) record(index, checked.error());
    }
  }

  Status outcome() {
    if (failure_) return fail(*failure_);
    return ok();
  }

 private:
  void record(size_t index, const Error& error) {
    std::lock_guard lock(mutex_);
    if (index >= failedAt_.load()) return;
    failure_ = error;
    failedAt_.store(index);
  }

  size_t count_;
  const std::function<Status(size_t, size_t)>& check_;
  std::atomic<size_t> next_{0};
  std::atomic<size_t> failedAt_{std::numeric_limits<size_t>::max()};
  std::mutex mutex_;
  std::optional<Error> failure_;
};

}  // namespace

Status walkInOrder(size_t count, const std::function<Status(size_t lane, size_t index)>& check) {
  // No items succeed at once, and a single item is checked inline, so no thread is started for
  // either.
  if (count < 2) return count == 0 ? ok() : check(0, 0);
  Walk walk(count, check);
  std::thread other([&walk] { walk.run(1); });
  walk.run(0);
  other.join();
  return walk.outcome();
}

}  // namespace corvane
