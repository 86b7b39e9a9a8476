/*
 * Checks the POSIX process runner against the shell and core utilities found on PATH: arguments
 * pass with no shell expansion, output joins both streams, standard input is empty, signals become
 * exit codes, and errors keep their shape.
 */
#include <gtest/gtest.h>

#include "platform/process.h"

namespace corvane {
namespace {

TEST(PosixRunProcess, FindsProgramsOnThePathAndRunsNoShell) {
  auto result = runProcess("sh", {"-c", "echo out; echo err >&2; exit 4"});
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->exitCode, 4);
  EXPECT_EQ(result->output, "out\nerr\n");

  // A shell would expand $HOME and *, and split "a b"; here echo gets three arguments exactly as
  // written.
  auto literal = runProcess("echo", {"$HOME", "*", "a b"});
  ASSERT_TRUE(literal) << literal.error().message();
  EXPECT_EQ(literal->output, "$HOME * a b\n");
}

TEST(PosixRunProcess, ChildReadsNothingFromStandardInput) {
  // If cat could read this process's standard input, it could block. /dev/null gives it end of
  // file at once.
  auto result = runProcess("cat", {});
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->exitCode, 0);
  EXPECT_EQ(result->output, "");
}

TEST(PosixRunProcess, DeathBySignalGives128PlusTheSignal) {
  // SIGTERM is 15, and waitFor reports a signal death as 128 plus the signal, giving 143.
  auto result = runProcess("sh", {"-c", "kill -TERM $$"});
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->exitCode, 128 + 15);
}

TEST(PosixRunProcess, MissingProgramSaysSo) {
  auto result = runProcess("/nonexistent/program", {});
  ASSERT_FALSE(result);
  // The operation "fork/exec", then the program, then the strerror text for ENOENT, which also
  // gives the kind notFound.
  EXPECT_EQ(result.error().message(), "fork/exec /nonexistent/program: No such file or directory");
  EXPECT_EQ(result.error().kind(), ErrorKind::notFound);
}

TEST(PosixRunProcess, NulInAnArgumentIsRefused) {
  // The argument is three bytes with a NUL in the middle; startProcess refuses it before anything
  // is spawned.
  auto result = runProcess("echo", {std::string("a\0b", 3)});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), ErrorKind::invalidArgument);
}

}  // namespace
}  // namespace corvane
