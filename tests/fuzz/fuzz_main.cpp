// The entry point of one libFuzzer executable; CORVANE_FUZZ_TARGET names its target.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_targets.h"

namespace {

// Finds the target whose name was fixed at build time; an unknown name aborts with a message
// instead of fuzzing nothing.
corvane::fuzz::Target chosenTarget() {
  for (const corvane::fuzz::NamedTarget& t : corvane::fuzz::fuzzTargets()) {
    if (t.name == CORVANE_FUZZ_TARGET) return t.run;
  }
  std::fprintf(stderr, "no fuzz target named %s\n", CORVANE_FUZZ_TARGET);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Static, so the lookup runs once per process, on the first input.
  static const corvane::fuzz::Target target = chosenTarget();
  target(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
