// Random bytes from the system's preferred generator.
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/random.h"

namespace corvane {

// The generator cannot fail short of a broken system; going on without randomness would hand
// out guessable tokens and names, so the process stops.
void randomBytes(std::span<std::byte> out) {
  while (!out.empty()) {
    ULONG count = static_cast<ULONG>(std::min<size_t>(out.size(), ULONG(1) << 30));
    NTSTATUS status = BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data()), count,
                                      BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(status)) {
      std::fprintf(stderr, "BCryptGenRandom failed: 0x%08lx\n", static_cast<unsigned long>(status));
      std::abort();
    }
    out = out.subspan(count);
  }
}

}  // namespace corvane
