/*
 * Pins the monitor document's exact bytes on disk and checks that loading them and writing again
 * gives the same bytes. It also checks that keys match in any case, that unknown keys are ignored,
 * and how a missing, partial, malformed or unreadable file is reported. The sample covers three
 * jobs: a failed one with most times set, an unavailable one with only hash, status and error, and
 * a settled one whose saved and observed fingerprints match.
 */
#include "unattended/monitor_state.h"

#include <gtest/gtest.h>

#include "core/state_files.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

using testing::TempDir;

// Records a test failure and returns the zero time when the text does not parse, so a mistyped
// time fails the test instead of crashing it.
Time at(const char* text) {
  auto t = parseRFC3339(text);
  EXPECT_TRUE(t) << text;
  return t ? *t : Time();
}

MonitorState sample() {
  MonitorState state;
  state.Checked = at("2024-07-15T10:07:00.25+07:00");
  MonitorJob& docs = state.Jobs["Docs"];
  docs.Hash = std::string(64, 'a');
  docs.Saved = std::string(64, '1');
  docs.Observed = std::string(64, '2');
  docs.Changed = at("2024-07-15T10:05:00+07:00");
  docs.Pending = at("2024-07-15T10:01:00+07:00");
  docs.Attempt = at("2024-07-15T10:02:00+07:00");
  docs.Status = "failed";
  docs.Error = "Backup is already running; the next hourly check will try again";
  MonitorJob& share = state.Jobs["Share"];
  share.Hash = std::string(64, 'b');
  share.Status = "unavailable";
  share.Error = "lstat \\\\NAS\\Share: <offline>";
  MonitorJob& fresh = state.Jobs["Fresh"];
  fresh.Hash = std::string(64, 'c');
  fresh.Observed = fresh.Saved = std::string(64, '3');
  fresh.Attempt = fresh.Completed = at("2024-07-15T09:00:00+07:00");
  fresh.Status = "watching";
  return state;
}

const char kSampleBytes[] = R"({
  "checked": "2024-07-15T10:07:00.25+07:00",
  "jobs": {
    "Docs": {
      "hash": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
      "saved": "1111111111111111111111111111111111111111111111111111111111111111",
      "observed": "2222222222222222222222222222222222222222222222222222222222222222",
      "changed": "2024-07-15T10:05:00+07:00",
      "pending": "2024-07-15T10:01:00+07:00",
      "attempt": "2024-07-15T10:02:00+07:00",
      "completed": "0001-01-01T00:00:00Z",
      "status": "failed",
      "error": "Backup is already running; the next hourly check will try again"
    },
    "Fresh": {
      "hash": "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc",
      "saved": "3333333333333333333333333333333333333333333333333333333333333333",
      "observed": "3333333333333333333333333333333333333333333333333333333333333333",
      "changed": "0001-01-01T00:00:00Z",
      "pending": "0001-01-01T00:00:00Z",
      "attempt": "2024-07-15T09:00:00+07:00",
      "completed": "2024-07-15T09:00:00+07:00",
      "status": "watching"
    },
    "Share": {
      "hash": "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
      "saved": "",
      "observed": "",
      "changed": "0001-01-01T00:00:00Z",
      "pending": "0001-01-01T00:00:00Z",
      "attempt": "0001-01-01T00:00:00Z",
      "completed": "0001-01-01T00:00:00Z",
      "status": "unavailable",
      "error": "lstat \\\\NAS\\Share: \u003coffline\u003e"
    }
  }
})";

TEST(MonitorState, IsWrittenInItsByteForm) {
  TempDir dir;
  std::string config = dir.at("config.json");
  ASSERT_TRUE(writeJSON(hostFileSystem(), monitorPath(config), monitorStateToJSON(sample())));
  // The comparison is exact, so any change in key order, indentation or escaping fails it.
  EXPECT_EQ(dir.read("monitor-state.json"), kSampleBytes);

  // A default state still writes the zero time and an empty "jobs" object.
  ASSERT_TRUE(writeJSON(hostFileSystem(), monitorPath(config), monitorStateToJSON(MonitorState{})));
  EXPECT_EQ(dir.read("monitor-state.json"), "{\n  \"checked\": \"0001-01-01T00:00:00Z\",\n  \"jobs\": {}\n}");
}

TEST(MonitorState, LoadsWhatItWrote) {
  TempDir dir;
  dir.write("monitor-state.json", kSampleBytes);
  LoadedMonitorState loaded = loadMonitor(hostFileSystem(), dir.at("config.json"));
  ASSERT_FALSE(loaded.error) << loaded.error->message();
  // The loaded state is written back and compared to the file's bytes, so every field must survive
  // decoding, including zero times and offsets.
  EXPECT_EQ(formatJSON(monitorStateToJSON(loaded.state), JsonStyle::indented), kSampleBytes);
}

TEST(MonitorState, ReadsKeysInAnyCaseAndIgnoresUnknownOnes) {
  TempDir dir;
  // "Checked", "JOBS" and "STATUS" differ in case from the written keys, while "version" and
  // "color" are unknown.
  dir.write("monitor-state.json", R"({"Checked": "2024-07-15T10:07:00Z", "version": 2,
    "JOBS": {"Docs": {"STATUS": "waiting", "Pending": "2024-07-15T10:01:00Z", "color": "red"}}})");
  LoadedMonitorState loaded = loadMonitor(hostFileSystem(), dir.at("config.json"));
  ASSERT_FALSE(loaded.error) << loaded.error->message();
  EXPECT_EQ(loaded.state.Checked, at("2024-07-15T10:07:00Z"));
  ASSERT_EQ(loaded.state.Jobs.size(), 1u);
  EXPECT_EQ(loaded.state.Jobs["Docs"].Status, "waiting");
  EXPECT_EQ(loaded.state.Jobs["Docs"].Pending, at("2024-07-15T10:01:00Z"));
  // Fields missing from an entry keep their zero value.
  EXPECT_TRUE(loaded.state.Jobs["Docs"].Changed.isZero());
}

TEST(MonitorState, AMissingFileIsAnEmptyDocumentAndOtherFailuresAreErrors) {
  TempDir dir;
  std::string config = dir.at("config.json");
  LoadedMonitorState missing = loadMonitor(hostFileSystem(), config);
  EXPECT_FALSE(missing.error);
  EXPECT_TRUE(missing.state.Jobs.empty());
  EXPECT_TRUE(missing.state.Checked.isZero());

  // A document without "jobs" loads with no error and no entries.
  dir.write("monitor-state.json", R"({"checked": "2024-07-15T10:07:00Z"})");
  LoadedMonitorState noJobs = loadMonitor(hostFileSystem(), config);
  EXPECT_FALSE(noJobs.error);
  EXPECT_TRUE(noJobs.state.Jobs.empty());

  // Truncated JSON must give a decode error.
  dir.write("monitor-state.json", "{\"checked\": ");
  EXPECT_TRUE(loadMonitor(hostFileSystem(), config).error);

  // A folder where the document should be: it cannot be read.
  ASSERT_TRUE(hostFileSystem().remove(dir.at("monitor-state.json")));
  // A folder at the document's path makes the read fail with something other than notFound. The
  // error is kept and no jobs are loaded.
  dir.mkdir("monitor-state.json");
  LoadedMonitorState unreadable = loadMonitor(hostFileSystem(), config);
  EXPECT_TRUE(unreadable.error);
  EXPECT_TRUE(unreadable.state.Jobs.empty());
}

}  // namespace
}  // namespace corvane
