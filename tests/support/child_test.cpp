/*
 * Starts one test of the running program again in a child process. The parent passes a gtest
 * filter, the flag that runs disabled tests, a marker and its own arguments, and the child reads
 * back whatever follows the marker.
 */
#include "support/child_test.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace corvane::testing {
namespace {

// Separates the child's own arguments from the test framework's flags.
constexpr const char* kArgumentsMarker = "--corvane-child-arguments";

}  // namespace

std::unique_ptr<ChildProcess> startChildTest(const std::string& test, const std::vector<std::string>& arguments) {
  auto self = executablePath();
  if (!self) {
    ADD_FAILURE() << self.error().message();
    return nullptr;
  }
  // Without the second flag a DISABLED_ test would be filtered in and still not run.
  std::vector<std::string> all = {"--gtest_filter=" + test, "--gtest_also_run_disabled_tests",
                                  kArgumentsMarker};
  all.insert(all.end(), arguments.begin(), arguments.end());
  auto child = startProcess(*self, all);
  if (!child) {
    ADD_FAILURE() << child.error().message();
    return nullptr;
  }
  return std::move(*child);
}

ProcessResult runChildTest(const std::string& test, const std::vector<std::string>& arguments) {
  std::unique_ptr<ChildProcess> child = startChildTest(test, arguments);
  // -1 with empty output marks a child that never started or could not be waited for; the failure
  // is already recorded.
  if (!child) return {-1, {}};
  auto result = child->wait();
  if (!result) {
    ADD_FAILURE() << result.error().message();
    return {-1, {}};
  }
  return *result;
}

std::vector<std::string> childTestArguments() {
  std::vector<std::string> argv = ::testing::internal::GetArgvs();
  auto marker = std::find(argv.begin(), argv.end(), kArgumentsMarker);
  // No marker means this process is not a child, so there are no arguments.
  if (marker == argv.end()) return {};
  return std::vector<std::string>(marker + 1, argv.end());
}

}  // namespace corvane::testing
