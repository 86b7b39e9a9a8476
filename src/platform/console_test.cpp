/*
 * Checks that environmentVariable is empty for an unset name and not empty for PATH.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(Console, EnvironmentVariableIsEmptyWhenUnset) {
  EXPECT_EQ(environmentVariable("CORVANE_TEST_SURELY_UNSET_VARIABLE"), "");
  EXPECT_NE(environmentVariable("PATH"), "");
}

}  // namespace
}  // namespace corvane
