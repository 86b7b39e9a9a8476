// Runs a check over a sequence of items on two threads while reporting exactly what a walk in
// order would: the failure of the earliest failing item.
#pragma once

#include <cstddef>
#include <functional>

#include "base/error.h"

namespace corvane {

// Calls `check(lane, index)` for every index in 0..count-1, on the calling thread (lane 0) and
// one more (lane 1), so that each lane can keep buffers of its own. Each lane takes the next
// index not yet taken. Returns ok when every call succeeded, else the failure of the lowest
// failing index; once a failure is known, no lane takes a later index. Fewer than two items are
// checked on the calling thread alone.
Status walkInOrder(size_t count, const std::function<Status(size_t lane, size_t index)>& check);

}  // namespace corvane
