// Replays every input of tests/fuzz/corpus through its target on every build: the seeds, and
// each finding of earlier fuzzing runs, which stays there as a regression fixture.
#include <gtest/gtest.h>

#include <set>

#include "fuzz_corpus.h"
#include "fuzz_targets.h"

namespace corvane::fuzz {
namespace {

TEST(FuzzCorpus, EveryInputKeepsEveryProperty) {
  std::string current;
  setViolationHandler([&current](const std::string& what) { ADD_FAILURE() << current << ": " << what; });
  std::set<std::string_view> replayed;
  for (const CorpusInput& input : fuzzCorpus()) {
    current = std::string(input.target) + "/" + std::string(input.name);
    const NamedTarget* target = nullptr;
    for (const NamedTarget& t : fuzzTargets()) {
      if (t.name == input.target) target = &t;
    }
    ASSERT_NE(target, nullptr) << current << " lies in the folder of no target";
    target->run(input.bytes);
    replayed.insert(input.target);
  }
  for (const NamedTarget& t : fuzzTargets()) EXPECT_TRUE(replayed.contains(t.name)) << "no input for " << t.name;
  setViolationHandler(nullptr);
}

}  // namespace
}  // namespace corvane::fuzz
