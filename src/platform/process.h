// Child processes started with an argument list, never through a shell.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace corvane {

struct ProcessResult {
  int exitCode = 0;
  std::string output;  // standard output and standard error, joined as they came
};

// Runs `program` with `arguments` (not including the program itself), feeds everything it
// prints on both streams to `onOutput` (when set) and into the result, and waits for it.
Result<ProcessResult> runProcess(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::function<void(std::string_view)>& onOutput = {});
// The full path of the running executable.
Result<std::string> executablePath();

}  // namespace corvane
