// The scheduled cycle and the change monitor end to end: real passes of the executable over
// real folders, their state documents, their event lines, and passes that find another running.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "core/config.h"
#include "core/job_identity.h"
#include "core/lock.h"
#include "support/corvane_runner.h"
#include "support/temp_dir.h"
#include "unattended/fingerprint.h"

namespace corvane::testing {
namespace {

// An RFC 3339 time as the program writes it.
const std::string kTime = R"re("\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d*[1-9])?(Z|[+-]\d\d:\d\d)")re";
// The time written for a moment never set, as the monitor state shows for attempt and completed
// before any backup.
const std::string kZeroTime = R"("0001-01-01T00:00:00Z")";

// Each test gets a fresh temporary folder with a source holding a nested file and a config under
// cfg/ naming one watched job, Docs; the state documents and lock files the tests look for lie
// beside that config.
class Unattended : public ::testing::Test {
 protected:
  Unattended() {
    dir.write("src/report.txt", "quarterly numbers");
    dir.write("src/Nested/notes.txt", "notes");
    config = dir.write("cfg/config.json", configText({Json::object()
                                                          .add("name", "Docs")
                                                          .add("source", dir.at("src"))
                                                          .add("destination", dir.at("backups"))
                                                          .add("keep", 3)
                                                          .add("watch", true)}));
  }

  // Reads the job back through readConfig so jobHash sees the same Job the program does; on a read
  // error the test fails and an empty Job is returned.
  Job docs() {
    ConfigResult read = readConfig(config);
    EXPECT_FALSE(read.error);
    return read.jobs.empty() ? Job{} : read.jobs.front();
  }

  // Counts snapshot-* entries under backups/Docs; a folder that does not exist yet counts as 0.
  size_t snapshotCount() {
    auto entries = hostFileSystem().readDir(dir.at("backups/Docs"));
    if (!entries) return 0;
    return std::count_if(entries->begin(), entries->end(),
                         [](const DirEntry& e) { return e.name.starts_with("snapshot-"); });
  }

  void expectMatches(const std::string& text, const std::string& pattern) {
    // regex_match requires the whole text to match, so an extra field or line in a state document
    // fails the test.
    EXPECT_TRUE(std::regex_match(text, std::regex(pattern))) << text;
  }

  TempDir dir;
  std::string config;
};

// One pass with -at 01:00 makes exactly one snapshot between scheduled_started and
// scheduled_completed. It logs the same lines it prints and records the cycle, the daily time and
// a success for Docs under its job hash.
TEST_F(Unattended, ScheduledBacksUpOncePerCycle) {
  std::string log = dir.at("backup.jsonl");
  ProcessResult r = runCorvane({"scheduled", "-config", config, "-at", "01:00", "-log", log});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(statuses(r.output), (std::vector<std::string>{"scheduled_started", "snapshot_created", "scheduled_completed"}));
  for (const std::string& line : eventLines(r.output)) {
    if (line.find("\"status\":\"scheduled_") != std::string::npos) {
      expectMatches(line, R"re(\{"job":"Docs","status":"scheduled_(started|completed)","time":)re" + kTime + R"(\})");
    }
  }
  std::string logged;
  for (const std::string& line : eventLines(r.output)) logged += line + "\n";
  EXPECT_EQ(dir.read("backup.jsonl"), logged);
  EXPECT_EQ(snapshotCount(), 1u);
  expectMatches(dir.read("cfg/schedule-state.json"),
                "\\{\n"
                "  \"cycle\": " + kTime + ",\n"
                "  \"at\": \"01:00\",\n"
                "  \"checked\": " + kTime + ",\n"
                "  \"nextCheck\": " + kTime + ",\n"
                "  \"jobs\": \\{\n"
                "    \"Docs\": \\{\n"
                "      \"hash\": \"" + jobHash(docs()) + "\",\n"
                "      \"status\": \"success\",\n"
                "      \"lastAttempt\": " + kTime + ",\n"
                "      \"completed\": " + kTime + "\n"
                "    \\}\n"
                "  \\}\n"
                "\\}");

  // The job succeeded in this cycle: the next pass leaves it alone.
  r = runCorvane({"scheduled", "-config", config, "-at", "01:00"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // Nothing at all is printed, not even start or completed lines, when no job is due.
  EXPECT_TRUE(eventLines(r.output).empty()) << r.output;
  EXPECT_EQ(snapshotCount(), 1u);
}

TEST_F(Unattended, ScheduledReportsAFailedJobAndABadTime) {
  // With the source gone the job fails: status 1, scheduled_failed, a closing error naming Docs,
  // and failed recorded in the state document. The time 7:30 with a one-digit hour is accepted,
  // since the pass gets as far as starting the job.
  ASSERT_TRUE(hostFileSystem().removeAll(dir.at("src")));
  ProcessResult r = runCorvane({"scheduled", "-config", config, "-at", "7:30"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(statuses(r.output), (std::vector<std::string>{"scheduled_started", "scheduled_failed", "error"}));
  std::vector<std::string> lines = eventLines(r.output);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[2].find("\"error\":\"Docs: "), std::string::npos) << lines[2];
  EXPECT_NE(dir.read("cfg/schedule-state.json").find("\"status\": \"failed\""), std::string::npos);

  // 24:00 is refused before any job starts, as a single error line.
  r = runCorvane({"scheduled", "-config", config, "-at", "24:00"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(statuses(r.output), std::vector<std::string>{"error"});
  EXPECT_NE(r.output.find("invalid daily time"), std::string::npos) << r.output;
}

TEST_F(Unattended, MonitorWaitsForQuietSourcesThenBacksUp) {
  // The first monitor pass only observes. The fingerprint goes into observed, saved stays empty,
  // attempt and completed keep the zero time, and no snapshot is made while the job waits.
  ProcessResult r = runCorvane({"monitor", "-config", config});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(eventLines(r.output).empty()) << r.output;
  auto fingerprint = sourceFingerprint(hostFileSystem(), hostFlavour(), docs());
  ASSERT_TRUE(fingerprint);
  std::string first = dir.read("cfg/monitor-state.json");
  expectMatches(first,
                "\\{\n"
                "  \"checked\": " + kTime + ",\n"
                "  \"jobs\": \\{\n"
                "    \"Docs\": \\{\n"
                "      \"hash\": \"" + jobHash(docs()) + "\",\n"
                "      \"saved\": \"\",\n"
                "      \"observed\": \"" + *fingerprint + "\",\n"
                "      \"changed\": " + kTime + ",\n"
                "      \"pending\": " + kTime + ",\n"
                "      \"attempt\": " + kZeroTime + ",\n"
                "      \"completed\": " + kZeroTime + ",\n"
                "      \"status\": \"waiting\"\n"
                "    \\}\n"
                "  \\}\n"
                "\\}");
  EXPECT_EQ(snapshotCount(), 0u);

  // As if that pass had been ten minutes ago: the sources have been quiet long enough.
  std::string earlier = std::regex_replace(first, std::regex(R"re("(changed|pending)": "[^"]*")re"),
                                           "\"$1\": \"2001-01-01T00:00:00Z\"");
  dir.write("cfg/monitor-state.json", earlier);
  // Now the job is backed up once, saved takes the observed fingerprint and the status returns to
  // watching.
  r = runCorvane({"monitor", "-config", config});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(statuses(r.output), (std::vector<std::string>{"monitor_started", "snapshot_created", "monitor_completed"}));
  EXPECT_EQ(snapshotCount(), 1u);
  std::string after = dir.read("cfg/monitor-state.json");
  EXPECT_NE(after.find("\"saved\": \"" + *fingerprint + "\""), std::string::npos) << after;
  EXPECT_NE(after.find("\"status\": \"watching\""), std::string::npos) << after;
}

TEST_F(Unattended, ASecondPassEndsAtOnceWhileOneRuns) {
  // The test holds the schedule lock until it ends, so the pass below finds another one running.
  auto schedule = acquireLock(hostFileSystem(), dir.at("cfg/.schedule.lock"));
  ASSERT_TRUE(schedule);
  ProcessResult r = runCorvane({"scheduled", "-config", config});
  // A scheduled pass that finds the lock held still ends with 0, reporting
  // scheduler_already_running as its only line.
  EXPECT_EQ(r.exitCode, 0) << r.output;
  ASSERT_EQ(eventLines(r.output).size(), 1u) << r.output;
  expectMatches(eventLines(r.output)[0], R"(\{"job":"","status":"scheduler_already_running","time":)" + kTime + R"(\})");

  auto monitor = acquireLock(hostFileSystem(), dir.at("cfg/.monitor.lock"));
  ASSERT_TRUE(monitor);
  // A monitor pass that finds its lock held prints nothing and also ends with 0.
  r = runCorvane({"monitor", "-config", config});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, "");

  // Neither pass wrote a state document or a snapshot, so both stopped before any work.
  EXPECT_FALSE(hostFileSystem().linkStatus(dir.at("cfg/schedule-state.json")));
  EXPECT_FALSE(hostFileSystem().linkStatus(dir.at("cfg/monitor-state.json")));
  EXPECT_EQ(snapshotCount(), 0u);
}

}  // namespace
}  // namespace corvane::testing
