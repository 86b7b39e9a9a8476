// Runs this test program again as a child that prints the arguments it received, so the tests
// see exactly what Windows hands a child after our quoting.
#include <gtest/gtest.h>
#include <windows.h>

#include "base/paths.h"
#include "platform/console.h"
#include "platform/process.h"

namespace corvane {
namespace {

constexpr char kEchoFlag[] = "--corvane-echo-arguments";
constexpr int kEchoExitCode = 7;

// Runs before GoogleTest starts: in the child, print and leave at once.
const bool kIsEchoChild = [] {
  std::vector<std::string> arguments = programArguments(0, nullptr);
  // arguments[0] is the program itself, so the flag is looked for at index 1 and the echoed
  // arguments start at index 2.
  if (arguments.size() < 2 || arguments[1] != kEchoFlag) return false;
  std::string listed;
  // Each argument is bracketed on its own line, so an empty one shows as "[]" and a split or lost
  // one changes the line count.
  for (size_t i = 2; i < arguments.size(); ++i) listed += "[" + arguments[i] + "]\n";
  writeStdout(listed);
  // Written after stdout, so with both streams on one pipe the expected output is the arguments
  // followed by this line.
  writeStderr("on stderr\n");
  ExitProcess(kEchoExitCode);
}();

std::string self() {
  auto path = executablePath();
  EXPECT_TRUE(path) << path.error().message();
  return path.value_or("");
}

TEST(WindowsRunProcess, ChildReceivesEveryArgumentUnchanged) {
  // Quotes, backslashes before a quote or at the end, a tab, shell metacharacters, an environment
  // reference and non-ASCII text are the cases quoting most easily alters.
  const std::vector<std::string> tricky = {
      "plain", "", "two words", "\"", "\\", "ends with\\", "\\\\\"", "x\\\"y", "a\tb",
      "\" & echo injected & \"", "%PATH%", "Z\xC3\xBCrich \xF0\x9F\x98\x80",
  };
  std::vector<std::string> arguments = {kEchoFlag};
  arguments.insert(arguments.end(), tricky.begin(), tricky.end());
  std::string streamed;
  auto result = runProcess(self(), arguments, [&](std::string_view chunk) { streamed += chunk; });
  ASSERT_TRUE(result) << result.error().message();

  std::string want;
  for (const std::string& argument : tricky) want += "[" + argument + "]\n";
  want += "on stderr\n";
  EXPECT_EQ(result->exitCode, kEchoExitCode);
  EXPECT_EQ(result->output, want);
  // The streaming callback must see exactly the bytes collected in result->output.
  EXPECT_EQ(streamed, want);
}

TEST(WindowsRunProcess, MissingProgramFailsAsNotFound) {
  std::string missing = "C:\\no such folder\\no-such-program.exe";
  auto result = runProcess(missing, {});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), ErrorKind::notFound);
  // The error names the program path exactly as passed, so the prefix can be matched verbatim.
  EXPECT_TRUE(result.error().message().starts_with("fork/exec " + missing + ": ")) << result.error().message();
}

TEST(WindowsRunProcess, ProgramWithAQuoteIsRefusedBeforeStarting) {
  auto result = runProcess("C:\\odd\"name.exe", {});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), ErrorKind::invalidArgument);
}

TEST(WindowsExecutablePath, IsAnOrdinaryAbsolutePathToThisProgram) {
  std::string path = self();
  EXPECT_TRUE(path.ends_with("\\corvane_platform_tests.exe")) << path;
  // executablePath strips the long-path prefix, so callers can join names to it.
  EXPECT_FALSE(path.starts_with("\\\\?\\")) << path;
  EXPECT_TRUE(isAbsolutePath(PathFlavour::windows, path)) << path;
}

}  // namespace
}  // namespace corvane
