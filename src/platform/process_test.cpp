/*
 * Tests the portable child-process interface by running this test program again as the child.
 * Disabled tests act as child bodies and are picked with a gtest filter. One child holds a lock
 * file, so a later lock attempt shows whether a killed or dropped child has really ended. The
 * parent waits for a marker file before it probes the lock.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/console.h"
#include "platform/file_system.h"
#include "support/child_test.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

// Run by the tests below in a child process.
TEST(ProcessChild, DISABLED_WritesBothStreamsAndExits) {
  writeStdout("first on stdout\n");
  writeStderr("second on stderr\n");
  writeStdout("third on stdout\n");
  // The process ends here with 3 before gtest can report the test, and the parent expects exactly
  // that exit code.
  std::exit(3);
}

TEST(ProcessChild, DISABLED_EchoesArguments) {
  // Each argument is wrapped in brackets, so an empty argument or a trailing backslash stays
  // visible in the output.
  for (const std::string& a : testing::childTestArguments()) writeStdout("[" + a + "]\n");
}

// Holds the lock file named by its first argument, makes the file named by its second to say
// so, and waits to be killed.
TEST(ProcessChild, DISABLED_HoldsALockUntilKilled) {
  std::vector<std::string> arguments = testing::childTestArguments();
  auto lock = hostFileSystem().lockFile(arguments.at(0));
  ASSERT_TRUE(lock) << lock.error().message();
  // The marker is made only after the lock is taken, so once it exists the parent knows the lock
  // is held.
  ASSERT_TRUE(hostFileSystem().createExclusive(arguments.at(1), 0600));
  writeStdout("holding\n");
  // This loop never ends; only a kill from the parent stops this child.
  for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Starts the child above and waits until it holds the lock at `lock`.
std::unique_ptr<ChildProcess> startHolder(const testing::TempDir& tmp, const std::string& lock) {
  std::string holding = tmp.at("holding");
  auto child = testing::startChildTest("ProcessChild.DISABLED_HoldsALockUntilKilled", {lock, holding});
  // Polls up to 6000 times at 10 ms, about a minute. It does not poll at all if the child failed
  // to start.
  for (int i = 0; child && i < 6000 && !hostFileSystem().status(holding); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // While the child holds the lock, a lock attempt from this process must fail, and with busy
  // rather than some other error.
  auto probe = hostFileSystem().lockFile(lock);
  EXPECT_FALSE(probe);
  if (!probe) {
    EXPECT_EQ(probe.error().kind(), ErrorKind::busy) << probe.error().message();
  }
  return child;
}

TEST(StartProcess, KillEndsTheChildAtOnceAndKeepsWhatItPrinted) {
  testing::TempDir tmp;
  std::string lock = tmp.at("held.lock");
  auto child = startHolder(tmp, lock);
  ASSERT_TRUE(child);
  // After kill, wait still drains the pipe, so the child's output before its death is kept.
  ASSERT_TRUE(child->kill());
  auto result = child->wait();
  ASSERT_TRUE(result) << result.error().message();
  // waitFor turns death by SIGKILL into 128 plus 9, which is 137.
  EXPECT_EQ(result->exitCode, kKilledExitCode);
  EXPECT_NE(result->output.find("holding\n"), std::string::npos) << result->output;
  // Only an ended process gives up its lock, so getting the lock proves the kill took effect.
  EXPECT_TRUE(hostFileSystem().lockFile(lock)) << "a killed holder releases its lock";
  EXPECT_TRUE(child->kill()) << "killing a process that has ended is no error";
}

TEST(StartProcess, DroppingAHandleThatWasNeverWaitedForKillsTheChild) {
  testing::TempDir tmp;
  std::string lock = tmp.at("held.lock");
  auto child = startHolder(tmp, lock);
  ASSERT_TRUE(child);
  // Resetting runs the destructor, which kills and then waits, so the lock is already free on the
  // next line with no sleep.
  child.reset();
  EXPECT_TRUE(hostFileSystem().lockFile(lock));
}

TEST(RunProcess, JoinsBothStreamsInOrderAndReturnsTheExitCode) {
  std::string fed;
  auto self = executablePath();
  ASSERT_TRUE(self) << self.error().message();
  // The child is this same binary, run with only the one disabled test that writes both streams.
  auto result = runProcess(
      *self, {"--gtest_filter=ProcessChild.DISABLED_WritesBothStreamsAndExits", "--gtest_also_run_disabled_tests"},
      [&](std::string_view piece) { fed += piece; });
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->exitCode, 3);
  // Every piece given to the callback is also appended to the output, in the same order.
  EXPECT_EQ(fed, result->output);
  size_t first = result->output.find("first on stdout\n");
  size_t second = result->output.find("second on stderr\n");
  size_t third = result->output.find("third on stdout\n");
  // If first or second is missing, npos is the largest size_t, so one of the order checks below
  // fails.
  ASSERT_NE(third, std::string::npos) << result->output;
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
}

TEST(RunProcess, PassesEachArgumentUnchanged) {
  // Spaces, an empty string, quotes, backslashes and shell metacharacters must all come back byte
  // for byte, since no shell or quoting step lies between.
  const std::vector<std::string> arguments = {
      "plain", "two words", "", "quote\"inside", "trailing\\", "back\\\\slashes\\\\", "\\\"", "'single'", "a;b|c&d",
  };
  ProcessResult result = testing::runChildTest("ProcessChild.DISABLED_EchoesArguments", arguments);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  std::string expected;
  for (const std::string& a : arguments) expected += "[" + a + "]\n";
  // The search uses find, because gtest's own text surrounds the echoed lines.
  EXPECT_NE(result.output.find(expected), std::string::npos) << result.output;
}

TEST(RunProcess, MissingProgramIsAnError) {
  testing::TempDir tmp;
  // Nothing exists inside a fresh temporary folder, so this path surely does not exist, and the
  // error message must name it.
  auto result = runProcess(tmp.at("no-such-program"), {});
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().message().find(tmp.at("no-such-program")), std::string::npos)
      << result.error().message();
}

TEST(ExecutablePath, NamesThisTestProgram) {
  auto self = executablePath();
  ASSERT_TRUE(self) << self.error().message();
  // Absoluteness and the base name are judged by the host's path rules.
  EXPECT_TRUE(isAbsolutePath(hostFlavour(), *self)) << *self;
  EXPECT_NE(baseName(hostFlavour(), *self).find("corvane_platform_tests"), std::string::npos) << *self;
  auto info = hostFileSystem().status(*self);
  ASSERT_TRUE(info) << info.error().message();
  EXPECT_TRUE(info->isRegular());
}

}  // namespace
}  // namespace corvane
