// Random numbers built on the platform's random bytes.
#include "platform/random.h"

#include <limits>

namespace corvane {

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
