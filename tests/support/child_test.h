// Runs one test of the running test program in a child process, for behaviour that needs a
// second process: a lock held elsewhere, exit codes, joined output streams. The child's test is
// named DISABLED_..., so that it runs only when asked for.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/process.h"

namespace corvane::testing {

// Runs the test "Suite.DISABLED_Name" of this program with `arguments`.
ProcessResult runChildTest(const std::string& test, const std::vector<std::string>& arguments = {});
// Starts it in the background; null (after a test failure) when it cannot start.
std::unique_ptr<ChildProcess> startChildTest(const std::string& test, const std::vector<std::string>& arguments = {});
// Inside the child: the arguments given to runChildTest.
std::vector<std::string> childTestArguments();

}  // namespace corvane::testing
