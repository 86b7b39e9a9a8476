/*
 * Checks parseOptions on the accepted flag forms, the points where parsing stops, each malformed
 * message with its appended usage, and the exact help text.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using Outcome = ParsedOptions::Outcome;

TEST(ParseOptions, AcceptsOneOrTwoDashesAndBothValueForms) {
  // Mixes both dash counts and both value forms. "0x10" reads as hexadecimal 16, and the untouched
  // -at keeps its default.
  ParsedOptions p = parseOptions("backup", {"-config", "a.json", "--job=Docs", "-port=0x10", "--log", "x.log"});
  ASSERT_EQ(p.outcome, Outcome::ok) << p.text;
  EXPECT_EQ(p.options.config, "a.json");
  EXPECT_EQ(p.options.job, "Docs");
  EXPECT_EQ(p.options.port, 16);
  EXPECT_EQ(p.options.log, "x.log");
  EXPECT_EQ(p.options.at, "01:00");
}

TEST(ParseOptions, StopsAtTheFirstNonOption) {
  // "extra" is not a flag, so the later "-job b" is never read.
  ParsedOptions p = parseOptions("list", {"-job", "a", "extra", "-job", "b"});
  ASSERT_EQ(p.outcome, Outcome::ok);
  EXPECT_EQ(p.options.job, "a");
  // After "--" nothing is parsed, so job stays at its empty default.
  p = parseOptions("list", {"--", "-job", "b"});
  EXPECT_EQ(p.options.job, "");
}

TEST(ParseOptions, ReportsMalformedLinesWithTheUsage) {
  struct Case { std::vector<std::string> args; const char* message; };
  const Case cases[] = {
      {{"-nope"}, "flag provided but not defined: -nope"},
      {{"-config"}, "flag needs an argument: -config"},
      {{"-port", "80x"}, "invalid value \"80x\" for flag -port: parse error"},
      {{"---x"}, "bad flag syntax: ---x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ParsedOptions p = parseOptions("check", c.args);
    EXPECT_EQ(p.outcome, Outcome::malformed);
    // Each message must be followed by a line break and then the usage header naming the command.
    EXPECT_TRUE(p.text.starts_with(std::string(c.message) + "\nUsage of check:\n")) << p.text;
  }
}

TEST(ParseOptions, PrintsEveryOptionWithItsDefaultOnHelp) {
  ParsedOptions p = parseOptions("verify", {"-h"});
  EXPECT_EQ(p.outcome, Outcome::help);
  // Options are listed in name order. Only defaults that render non-empty get a "(default ...)"
  // clause, and text defaults are quoted while the port is not.
  EXPECT_EQ(p.text,
            "Usage of verify:\n"
            "  -at string\n    \tdaily scheduled backup time HH:mm (default \"01:00\")\n"
            "  -config string\n    \tconfiguration file (default \"config.json\")\n"
            "  -job string\n    \tjob name (blank = all jobs)\n"
            "  -log string\n    \tappend JSON event log to this file\n"
            "  -port int\n    \tlocal interface port (default 8787)\n"
            "  -snapshot string\n    \tsnapshot folder for verify/restore\n"
            "  -target string\n    \tnew, empty restore folder\n");
  EXPECT_EQ(parseOptions("verify", {"--help"}).outcome, Outcome::help);
}

}  // namespace
}  // namespace corvane
