/*
 * Checks quoteArgument against expected strings, then round-trips a built line through
 * CommandLineToArgvW itself. The program and every argument must come back unchanged, including
 * quotes, backslashes, blanks, shell metacharacters and UTF-8 text. A quote in the program and a
 * NUL anywhere must be refused.
 */
#include "platform/windows/command_line.h"

#include <gtest/gtest.h>
#include <shellapi.h>

#include "platform/windows/wide_text.h"

namespace corvane {
namespace {

std::vector<std::string> splitLikeWindows(const std::string& line) {
  int count = 0;
  // CommandLineToArgvW parses wide text, so the UTF-8 line is converted to UTF-16 first and each
  // piece is converted back.
  LPWSTR* wide = CommandLineToArgvW(toWide(line).value().c_str(), &count);
  std::vector<std::string> split;
  for (int i = 0; i < count; ++i) split.push_back(toUtf8(wide[i]));
  LocalFree(wide);
  return split;
}

TEST(QuoteArgument, QuotesOnlyWhatWouldSplitAndEscapesQuotes) {
  struct Case {
    const char* argument;
    const char* want;
  };
  // In the last case two backslashes before a quote become 2*2+1 = 5. A trailing backslash is
  // doubled only when closing quotes are added, as in "C:\my dir\".
  const Case cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"tab\there", "\"tab\there\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\dir\\", "C:\\dir\\"},
      {"C:\\my dir\\", "\"C:\\my dir\\\\\""},
      {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(quoteArgument(c.argument), c.want);
  }
}

TEST(BuildCommandLine, WindowsSplitsItBackIntoTheSameArguments) {
  const std::string program = "C:\\Program Files\\Corvane\\corvane.exe";
  const std::vector<std::string> arguments = {
      "backup", "", "a b", "\"", "\\", "\\\\\"", "x\\\"y", "trailing\\", "two  blanks", "a\tb",
      "-config", "\\\\nas\\share\\my dir\\", "\" & calc.exe & \"", "Z\xC3\xBCrich \xE6\x97\xA5",
  };
  auto line = buildCommandLine(program, arguments);
  ASSERT_TRUE(line);
  std::vector<std::string> want = {program};
  want.insert(want.end(), arguments.begin(), arguments.end());
  EXPECT_EQ(splitLikeWindows(*line), want);
}

TEST(BuildCommandLine, RefusesWhatCannotBePassed) {
  EXPECT_FALSE(buildCommandLine("C:\\odd\"name.exe", {}));
  EXPECT_FALSE(buildCommandLine(std::string("C:\\a\0.exe", 9), {}));
  EXPECT_FALSE(buildCommandLine("C:\\p.exe", {"ok", std::string("cut\0here", 8)}));
}

}  // namespace
}  // namespace corvane
