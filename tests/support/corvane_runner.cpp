/*
 * Runs the corvane executable and splits its joined output into lines, JSON event lines and their
 * "status" values.
 */
#include "support/corvane_runner.h"

#include <gtest/gtest.h>

#include "platform/file_system.h"

namespace corvane::testing {

std::string corvanePath() {
  auto self = executablePath();
  if (!self) {
    ADD_FAILURE() << self.error().message();
    return {};
  }
  PathFlavour f = hostFlavour();
  // Empty after a recorded failure when the test executable's own path is unknown.
  return joinPath(f, parentPath(f, *self), f == PathFlavour::windows ? "corvane.exe" : "corvane");
}

ProcessResult runCorvane(const std::vector<std::string>& arguments) {
  auto result = runProcess(corvanePath(), arguments);
  if (!result) {
    ADD_FAILURE() << result.error().message();
    // A failed start gives exit code -1 with empty output, after a recorded failure.
    return {-1, {}};
  }
  return *result;
}

std::vector<std::string> outputLines(const std::string& output) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(start, end - start);
    // Strips a trailing carriage return, so "a\r\n\nb" yields "a" and "b"; empty lines are
    // dropped.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> eventLines(const std::string& output) {
  std::vector<std::string> lines = outputLines(output);
  std::erase_if(lines, [](const std::string& line) { return !line.starts_with("{"); });
  return lines;
}

std::vector<std::string> statuses(const std::string& output) {
  std::vector<std::string> found;
  for (const std::string& line : eventLines(output)) {
    auto value = parseJSON(line);
    std::string status;
    // A line that fails to parse or decode still adds an empty status, so the list keeps one entry
    // per event line.
    if (value) (void)JsonRecord("event").field("status", status).decode(*value);
    found.push_back(status);
  }
  return found;
}

std::string configText(const std::vector<Json>& jobs) {
  // Wraps the jobs in a top-level object under "jobs", formatted with indentation.
  return formatJSON(Json::object().add("jobs", Json::array(jobs)), JsonStyle::indented);
}

}  // namespace corvane::testing
