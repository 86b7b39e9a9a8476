// Runs the built corvane executable, which lies beside the test executable.
#pragma once

#include <string>
#include <vector>

#include "base/json.h"
#include "platform/process.h"

namespace corvane::testing {

std::string corvanePath();
// Runs corvane with `arguments`; standard output and standard error come back joined.
ProcessResult runCorvane(const std::vector<std::string>& arguments);

// The non-empty lines of `output`, without line ends.
std::vector<std::string> outputLines(const std::string& output);
// The lines of `output` that begin with "{".
std::vector<std::string> eventLines(const std::string& output);
// The "status" members of the event lines, in order.
std::vector<std::string> statuses(const std::string& output);
// A configuration document holding `jobs`.
std::string configText(const std::vector<Json>& jobs);

}  // namespace corvane::testing
