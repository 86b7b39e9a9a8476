// The portable part of child processes: a run is a start followed by a wait.
#include "platform/process.h"

namespace corvane {

Result<ProcessResult> runProcess(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::function<void(std::string_view)>& onOutput) {
  auto child = startProcess(program, arguments);
  if (!child) return fail(child.error());
  return (*child)->wait(onOutput);
}

}  // namespace corvane
