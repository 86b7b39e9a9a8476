// Runs the built corvane executable, which lies beside the test executable.
#pragma once

#include <string>
#include <vector>

#include "platform/process.h"

namespace corvane::testing {

std::string corvanePath();
// Runs corvane with `arguments`; standard output and standard error come back joined.
ProcessResult runCorvane(const std::vector<std::string>& arguments);

}  // namespace corvane::testing
