// The inputs of tests/fuzz/corpus, built into the test program (the file is generated from the
// folder when the build is configured), so that every build replays them wherever it runs.
#pragma once

#include <string_view>
#include <vector>

namespace corvane::fuzz {

struct CorpusInput {
  std::string_view target;  // the folder: the target's name
  std::string_view name;    // the file's name
  std::string_view bytes;
};

const std::vector<CorpusInput>& fuzzCorpus();

}  // namespace corvane::fuzz
