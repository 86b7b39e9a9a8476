// Child processes started with an argument list, never through a shell.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace corvane {

struct ProcessResult {
  int exitCode = 0;
  std::string output;  // standard output and standard error, joined as they came
};

// The exit status of a process ended by ChildProcess::kill, on every platform (128 + SIGKILL).
inline constexpr int kKilledExitCode = 137;

// A child process running in the background, with its standard output and standard error on
// one pipe that the caller reads through wait. Destroying a handle that was never waited for
// kills the process and waits for it, so no child outlives its handle.
class ChildProcess {
 public:
  virtual ~ChildProcess() = default;
  // Ends the process at once, with no chance to clean up (SIGKILL, TerminateProcess). A process
  // that has already ended is no error.
  virtual Status kill() = 0;
  // Reads everything the process prints until it ends, feeding each piece to `onOutput` (when
  // set), then waits for it and returns its output and exit status. Call it once.
  virtual Result<ProcessResult> wait(const std::function<void(std::string_view)>& onOutput = {}) = 0;
};

// Starts `program` with `arguments` (not including the program itself); standard input is
// empty.
Result<std::unique_ptr<ChildProcess>> startProcess(const std::string& program,
                                                   const std::vector<std::string>& arguments);
// Starts `program`, feeds everything it prints on both streams to `onOutput` (when set) and
// into the result, and waits for it.
Result<ProcessResult> runProcess(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::function<void(std::string_view)>& onOutput = {});
// The full path of the running executable.
Result<std::string> executablePath();

}  // namespace corvane
