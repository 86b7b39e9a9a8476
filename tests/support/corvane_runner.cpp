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
  return joinPath(f, parentPath(f, *self), f == PathFlavour::windows ? "corvane.exe" : "corvane");
}

ProcessResult runCorvane(const std::vector<std::string>& arguments) {
  auto result = runProcess(corvanePath(), arguments);
  if (!result) {
    ADD_FAILURE() << result.error().message();
    return {-1, {}};
  }
  return *result;
}

}  // namespace corvane::testing
