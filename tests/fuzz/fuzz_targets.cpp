/*
 * Holds the table of targets by name and the property check they share. expect sends each failed
 * property to one process-wide handler, which prints and aborts unless the replay test set
 * another. splitAtNul cuts an input into two fields.
 */
#include "fuzz_targets.h"

#include <cstdio>
#include <cstdlib>

namespace corvane::fuzz {
namespace {

void printAndAbort(const std::string& what) {
  std::fprintf(stderr, "property failed: %s\n", what.c_str());
  std::abort();
}

std::function<void(const std::string&)>& handler() {
  static std::function<void(const std::string&)> h = printAndAbort;
  return h;
}

}  // namespace

const std::vector<NamedTarget>& fuzzTargets() {
  static const std::vector<NamedTarget> targets = {
      {"config", fuzzConfig},   {"manifest", fuzzManifest},   {"documents", fuzzDocuments},
      {"pattern", fuzzPattern}, {"safe_path", fuzzSafePath},
  };
  return targets;
}

void setViolationHandler(std::function<void(const std::string&)> h) {
  handler() = h ? std::move(h) : printAndAbort;
}

void expect(bool holds, const std::string& what) {
  if (!holds) handler()(what);
}

// For example "ab\0cd" gives "ab" and "cd"; only the first NUL splits.
std::pair<std::string_view, std::string_view> splitAtNul(std::string_view input) {
  size_t nul = input.find('\0');
  if (nul == input.npos) return {input, {}};
  return {input.substr(0, nul), input.substr(nul + 1)};
}

}  // namespace corvane::fuzz
