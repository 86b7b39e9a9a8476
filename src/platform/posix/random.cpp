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

}  // namespace corvane
