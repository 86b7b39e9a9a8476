// Exclusion patterns: the input is a pattern, a NUL and a name. Matching never fails except
// with its one message, and a pattern without special characters matches only itself.
#include "core/config.h"
#include "core/pattern.h"
#include "fuzz_targets.h"

namespace corvane::fuzz {

void fuzzPattern(std::string_view input) {
  auto [pattern, name] = splitAtNul(input);
  bool plain = pattern.find_first_of("*?[") == pattern.npos;
  for (char separator : {'/', '\\'}) {
    auto matched = matchPattern(pattern, name, separator);
    if (!matched) {
      expect(matched.error().message() == "syntax error in pattern", "a pattern fails only as malformed");
      continue;
    }
    if (plain) expect(*matched == (pattern == name), "a plain pattern matches only itself");
  }
  Job job;
  job.Exclude = std::vector<std::string>{std::string(pattern)};
  for (PathFlavour flavour : {PathFlavour::posix, PathFlavour::windows}) (void)excluded(flavour, name, job);
}

}  // namespace corvane::fuzz
