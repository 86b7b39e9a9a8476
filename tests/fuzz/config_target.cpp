// The configuration reader: decoding refuses what it must with a message, validation takes any
// decoded job list, and a job's identity can be taken for every job that passed.
#include "core/config.h"
#include "core/job_identity.h"
#include "fuzz_targets.h"

namespace corvane::fuzz {

void fuzzConfig(std::string_view input) {
  Config config;
  Status decoded = decodeConfig(input, config);
  if (!decoded) {
    expect(!decoded.error().message().empty(), "a refused configuration says why");
    return;
  }
  for (PathFlavour flavour : {PathFlavour::posix, PathFlavour::windows}) {
    Status valid = validateConfig(config.Jobs, flavour);
    if (!valid) continue;
    for (const Job& job : config.Jobs) {
      expect(jobHash(job).size() == 64, "a job hash is 64 hexadecimal characters");
      (void)jobKey(job);
      (void)job.repository(flavour);
    }
  }
}

}  // namespace corvane::fuzz
