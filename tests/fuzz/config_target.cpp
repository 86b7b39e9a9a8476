// The configuration reader: decoding refuses what it must with a message, validation takes any
// decoded job list, and a job's identity can be taken for every job that passed. Every decoded
// job decodes again from its written form (the one its hash is taken over) to the same form, so
// that a job's identity does not move between runs.
#include "core/config.h"
#include "core/job_identity.h"
#include "fuzz_targets.h"

namespace corvane::fuzz {
namespace {

void checkWrittenForm(const Job& job) {
  std::string written = formatJSON(jobToJSON(job), JsonStyle::compact);
  Config again;
  Status decoded = decodeConfig("{\"jobs\": [" + written + "]}", again);
  expect(decoded.has_value(), "a written job decodes: " + written);
  if (decoded && again.Jobs.size() == 1) {
    expect(formatJSON(jobToJSON(again.Jobs[0]), JsonStyle::compact) == written,
           "a written job reads back as it was written: " + written);
  }
}

}  // namespace

void fuzzConfig(std::string_view input) {
  Config config;
  Status decoded = decodeConfig(input, config);
  if (!decoded) {
    expect(!decoded.error().message().empty(), "a refused configuration says why");
    return;
  }
  for (const Job& job : config.Jobs) checkWrittenForm(job);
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
