// The command line end to end: options, the job loop's event lines, the log file, statuses.
#include <gtest/gtest.h>

#include <regex>

#include "support/corvane_runner.h"
#include "support/temp_dir.h"

namespace corvane::testing {
namespace {

// Builds one job entry for configText; keep is fixed at 3, so only the name, source and
// destination vary between tests.
Json job(const std::string& name, const std::string& source, const std::string& destination) {
  return Json::object().add("name", name).add("source", source).add("destination", destination).add("keep", 3);
}

// A capitalised command and an option placed before any command are refused the same way. Each
// ends with status 1 and a single event line with an empty job. The time pattern takes UTC with an
// optional fraction whose last digit is not zero: 12:00:00.5Z matches, 12:00:00.50Z does not.
TEST(Cli, UnknownCommandsAndOptionsBeforeTheCommand) {
  for (const char* first : {"Backup", "-config"}) {
    ProcessResult r = runCorvane({first, "x.json"});
    EXPECT_EQ(r.exitCode, 1);
    ASSERT_EQ(eventLines(r.output).size(), 1u) << r.output;
    EXPECT_TRUE(std::regex_match(eventLines(r.output)[0],
                                 std::regex(R"(\{"error":"unknown command","job":"","status":"error",)"
                                            R"("time":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d*[1-9])?Z"\})")))
        << r.output;
  }
}

// Option parsing errors end with status 2 and print the usage right after the message, while -help
// prints the usage and ends with 0.
TEST(Cli, MalformedOptionsEndWithStatusTwoAndTheUsage) {
  ProcessResult r = runCorvane({"check", "-bogus"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.output.find("flag provided but not defined: -bogus\nUsage of check:\n"), std::string::npos) << r.output;
  r = runCorvane({"check", "-help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.output.find("Usage of check:"), std::string::npos);
}

// The first job fails on its missing source, yet the second still runs; the closing error line
// names the first job and the status is 1.
TEST(Cli, CheckRunsEveryJobAndJoinsTheFailures) {
  TempDir dir;
  std::string source = dir.mkdir("src");
  dir.write("src/a.txt", "a");
  std::string missing = dir.at("missing");
  std::string config = dir.write("cfg.json", configText({job("first", missing, dir.at("dst1")),
                                                         job("second", source, dir.at("dst2/nested"))}));
  std::string log = dir.write("events.jsonl", "earlier\n");
  ProcessResult r = runCorvane({"check", "-config", config, "-log", log});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(statuses(r.output), (std::vector<std::string>{"started", "failed", "started", "completed", "error"}));
  std::vector<std::string> lines = eventLines(r.output);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_NE(lines[4].find("\"error\":\"first: "), std::string::npos) << lines[4];
  // The nested destination exists afterwards but holds no entries.
  EXPECT_TRUE(hostFileSystem().status(dir.at("dst2/nested")).has_value());
  auto probes = hostFileSystem().readDir(dir.at("dst2/nested"));
  ASSERT_TRUE(probes);
  EXPECT_TRUE(probes->empty());

  // The log keeps its earlier content, and the same lines as the output are appended after it.
  std::string logged = "earlier\n";
  for (const std::string& line : lines) logged += line + "\n";
  EXPECT_EQ(dir.read("events.jsonl"), logged);
}

// Names match case-sensitively: server01 selects nothing from Server01, which is an error with
// status 1.
TEST(Cli, SelectsJobsByExactName) {
  TempDir dir;
  std::string config = dir.write("cfg.json", configText({job("Server01", dir.mkdir("s"), dir.at("d"))}));
  ProcessResult r = runCorvane({"check", "-config", config, "-job", "server01"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(statuses(r.output), std::vector<std::string>{"error"});
  EXPECT_NE(r.output.find("\"error\":\"no matching jobs\""), std::string::npos);
}

TEST(Cli, AnInvalidConfigurationIsOneErrorLine) {
  TempDir dir;
  std::string config = dir.write("cfg.json", R"({"jobs":[{"name":"a","keep":0}]})");
  // A job with keep 0 and no source or destination is refused as a single error line, before any
  // job event.
  ProcessResult r = runCorvane({"check", "-config", config});
  EXPECT_EQ(r.exitCode, 1);
  ASSERT_EQ(eventLines(r.output).size(), 1u);
  EXPECT_NE(r.output.find("số bản giữ lại phải từ 1 trở lên."), std::string::npos) << r.output;
}

}  // namespace
}  // namespace corvane::testing
