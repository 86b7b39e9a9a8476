// Random bytes from the kernel's generator.
#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "platform/console.h"

namespace corvane {

void randomBytes(std::span<std::byte> out) {
  while (!out.empty()) {
    ssize_t n = ::getrandom(out.data(), out.size(), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Predictable bytes where secret ones are expected would be worse than stopping.
      writeStderr("corvane: the system's random number generator failed\n");
      std::abort();
    }
    out = out.subspan(static_cast<size_t>(n));
  }
}

uint64_t randomUint64() {
  uint64_t value;
  randomBytes(std::as_writable_bytes(std::span(&value, 1)));
  return value;
}

// Uniform over [0, 10^digits): draws that fall into the incomplete last block are drawn again.
std::string randomDecimal(int digits) {
  if (digits < 1) digits = 1;
  if (digits > 19) digits = 19;
  uint64_t bound = 1;
  for (int i = 0; i < digits; ++i) bound *= 10;
  uint64_t limit = std::numeric_limits<uint64_t>::max() - std::numeric_limits<uint64_t>::max() % bound;
  uint64_t value;
  do {
    value = randomUint64();
  } while (value >= limit);
  return std::to_string(value % bound);
}

}  // namespace corvane
