#include <gtest/gtest.h>

#include "support/corvane_runner.h"

namespace corvane::testing {
namespace {

TEST(Cli, UnknownCommandFails) {
  ProcessResult r = runCorvane({"Backup"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("\"error\":\"unknown command\""), std::string::npos) << r.output;
}

}  // namespace
}  // namespace corvane::testing
