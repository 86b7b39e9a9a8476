// The fuzz targets: each takes arbitrary bytes, hands them to one reader of outside input (the
// configuration, manifests, receipts and other state documents, exclusion patterns, recorded
// paths) and checks properties that must hold for every input. Besides crashes and the
// sanitizers' findings, a property that fails is a finding.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::fuzz {

using Target = void (*)(std::string_view input);

struct NamedTarget {
  std::string_view name;  // also the name of its corpus folder under tests/fuzz/corpus
  Target run;
};

const std::vector<NamedTarget>& fuzzTargets();

// Called with a description when a property fails. The default prints it and aborts, so that
// the fuzzer keeps the input; the replay test turns it into a test failure. An empty handler
// brings the default back.
void setViolationHandler(std::function<void(const std::string&)> handler);
// Reports a failed property unless `holds`.
void expect(bool holds, const std::string& what);

// The input up to its first NUL byte, and everything after it (empty when it has none).
std::pair<std::string_view, std::string_view> splitAtNul(std::string_view input);

void fuzzConfig(std::string_view input);
void fuzzManifest(std::string_view input);
void fuzzDocuments(std::string_view input);
void fuzzPattern(std::string_view input);
void fuzzSafePath(std::string_view input);

}  // namespace corvane::fuzz
