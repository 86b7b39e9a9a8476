/*
 * Drives runMonitor pass by pass over real source folders beside a temporary configuration, with
 * the backup replaced by a recorder. Bench writes the configuration, captures each emitted event
 * line and runs a pass. runStep applies one Action, runs a pass at kBase plus the step's minutes,
 * then checks the backups run, the events, the pass result and the stored entry. The scenario
 * table holds the timing rules. Separate tests cover the document's bytes, configurations without
 * watched jobs, how errors are joined, the lock, and write faults.
 */
#include "unattended/monitor.h"

#include <gtest/gtest.h>

#include "core/events.h"
#include "core/job_identity.h"
#include "core/lock.h"
#include "core/state_files.h"
#include "support/corvane_runner.h"
#include "support/fault_fs.h"
#include "support/temp_dir.h"
#include "unattended/fingerprint.h"
#include "unattended/monitor_state.h"

namespace corvane {
namespace {

using testing::FaultFileSystem;
using testing::TempDir;

// Returns the zero time, after recording a failure, when the text does not parse.
Time at(const char* text) {
  auto t = parseRFC3339(text);
  EXPECT_TRUE(t) << text;
  return t ? *t : Time();
}

// The three fields each event line is decoded into. Events compare by value.
struct Event {
  std::string status;
  std::string job;
  std::string error;
  friend bool operator==(const Event&, const Event&) = default;
};

// gtest uses PrintTo to show Events in failure messages.
void PrintTo(const Event& e, std::ostream* os) { *os << "{" << e.status << " " << e.job << " " << e.error << "}"; }

// A quietMinutes of 0 leaves the monitor's own default, which the first scenario shows to be 2
// minutes.
struct JobSpec {
  std::string name;
  bool watch = true;
  int quietMinutes = 0;
  bool extraExclusion = false;
};

// A configuration of watched jobs with real source folders, a stand-in for performBackup that
// records its calls and fails when told to, and the event lines.
class Bench {
 public:
  // Each job gets a source folder src-<name> holding one file, so its fingerprint can be taken.
  // Every event line must parse as JSON and decode, or the test fails.
  explicit Bench(std::vector<JobSpec> jobs) : specs(std::move(jobs)) {
    config = dir.at("config.json");
    for (const JobSpec& spec : specs) dir.write("src-" + spec.name + "/first.txt", "first");
    writeConfig();
    setEventSink([this](std::string_view line) {
      auto value = parseJSON(line);
      ASSERT_TRUE(value) << line;
      Event e;
      ASSERT_TRUE(JsonRecord("event").field("status", e.status).field("job", e.job).field("error", e.error).decode(*value));
      events.push_back(e);
    });
  }
  // Clears the sink so no later event line reaches a destroyed Bench.
  ~Bench() { setEventSink(nullptr); }

  // All jobs share the "backups" destination. extraExclusion adds "Cache" to the exclusions, which
  // changes the job's settings and so its jobHash.
  void writeConfig() {
    std::vector<Json> jobs;
    for (const JobSpec& spec : specs) {
      std::vector<std::string> exclude = {"*.tmp"};
      if (spec.extraExclusion) exclude.push_back("Cache");
      jobs.push_back(Json::object()
                         .add("name", spec.name)
                         .add("source", dir.at("src-" + spec.name))
                         .add("destination", dir.at("backups"))
                         .add("exclude", Json(exclude))
                         .add("keep", 3)
                         .add("watch", spec.watch)
                         .add("quietMinutes", spec.quietMinutes));
    }
    dir.write("config.json", testing::configText(jobs));
  }

  // Reads the configuration again on each call, so it reflects the last writeConfig. An unknown
  // name fails the test and returns a default Job.
  Job job(const std::string& name) {
    for (const Job& j : readConfig(config).jobs) {
      if (j.Name == name) return j;
    }
    ADD_FAILURE() << "no job " << name;
    return {};
  }

  // A new size and modification time for a file of the job's source.
  void change(const std::string& name) {
    // After n calls the file holds n 'x' characters and is timed n seconds after the epoch. Each
    // call therefore changes both size and modification time; the third call writes "xxx" timed at
    // 3 s.
    ++changes;
    std::string path = dir.write("src-" + name + "/changing.txt", std::string(changes, 'x'));
    ASSERT_TRUE(hostFileSystem().setTimes(path, changes * int64_t{1'000'000'000}, changes * int64_t{1'000'000'000}));
  }

  Status pass(const Time& now, FileSystem& fs = hostFileSystem()) {
    // Cleared first so each pass is checked only against its own backups and events.
    ran.clear();
    events.clear();
    BackupOperation operation = [this](FileSystem&, const std::string& path, std::optional<Time> earliest,
                                       const Job& j) -> Result<bool> {
      EXPECT_EQ(path, config);
      EXPECT_FALSE(earliest);
      ran.push_back(j.Name);
      if (duringBackup) duringBackup();
      if (auto found = failures.find(j.Name); found != failures.end()) return fail(found->second);
      return false;
    };
    return runMonitor(fs, config, now, operation);
  }

  // A load error fails the test, so every step also checks that the pass left a readable document.
  MonitorState state() {
    LoadedMonitorState loaded = loadMonitor(hostFileSystem(), config);
    EXPECT_FALSE(loaded.error) << loaded.error->message();
    return loaded.state;
  }

  TempDir dir;
  std::string config;
  std::vector<JobSpec> specs;
  std::map<std::string, Error> failures;
  std::function<void()> duringBackup;
  std::vector<std::string> ran;
  std::vector<Event> events;
  int changes = 0;
};

enum class Action { none, change, changeDuringBackup, fail, hide, unhide, unwatch, watch, exclude, seedUnfinished };

// backsUp says whether this pass must call the backup for Docs, and only for Docs.
struct Step {
  int minutes;          // the pass's start, after the base
  const char* status;   // the entry's status afterwards; null when there must be no entry
  bool backsUp;
  Action action = Action::none;
};

struct Scenario {
  const char* name;
  int quietMinutes;
  std::vector<Step> steps;
};

const Time kBase = at("2024-07-15T10:00:00+07:00");

// The passes of a job whose source changes every minute from `from` to `to`, all waiting.
std::vector<Step> changingEveryMinute(int from, int to) {
  // For example, changingEveryMinute(3, 5) gives three waiting steps at +3, +4 and +5, each
  // changing the source first.
  std::vector<Step> steps;
  for (int m = from; m <= to; ++m) steps.push_back({m, "waiting", false, Action::change});
  return steps;
}

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Every Action works on Docs. It is specs[0] because each scenario's Bench lists Docs first.
void prepare(Bench& bench, Action action) {
  FileSystem& fs = hostFileSystem();
  switch (action) {
    case Action::change: bench.change("Docs"); break;
    // The change happens inside the backup, so the sources differ from the fingerprint taken when
    // the backup started.
    case Action::changeDuringBackup: bench.duringBackup = [&bench] { bench.change("Docs"); }; break;
    case Action::fail: bench.failures.emplace("Docs", Error("boom")); break;
    // Renaming the folder away makes the sources unreadable until unhide renames it back.
    case Action::hide: ASSERT_TRUE(fs.rename(bench.dir.at("src-Docs"), bench.dir.at("away"))); break;
    case Action::unhide: ASSERT_TRUE(fs.rename(bench.dir.at("away"), bench.dir.at("src-Docs"))); break;
    case Action::unwatch: bench.specs[0].watch = false; bench.writeConfig(); break;
    case Action::watch: bench.specs[0].watch = true; bench.writeConfig(); break;
    case Action::exclude: bench.specs[0].extraExclusion = true; bench.writeConfig(); break;
    case Action::seedUnfinished: {
      // A pass that ended during its backup a minute before the base, after ten quiet minutes.
      Job job = bench.job("Docs");
      auto fingerprint = sourceFingerprint(fs, hostFlavour(), job);
      ASSERT_TRUE(fingerprint);
      MonitorState seeded;
      MonitorJob& entry = seeded.Jobs["Docs"];
      entry.Hash = jobHash(job);
      entry.Observed = *fingerprint;
      // Ten minutes before the base, so the quiet period has already passed when the pass at +0
      // runs.
      entry.Changed = entry.Pending = kBase.addSeconds(-600);
      entry.Attempt = kBase.addSeconds(-60);
      entry.Status = "backing_up";
      // Written before the pass at +0 runs, so that pass loads this entry and does not start a
      // fresh one.
      ASSERT_TRUE(writeJSON(fs, monitorPath(bench.config), monitorStateToJSON(seeded)));
      break;
    }
    case Action::none: break;
  }
}

void runStep(Bench& bench, const Step& step) {
  SCOPED_TRACE("pass at +" + std::to_string(step.minutes) + " min");
  // Reset on every step so a queued failure or hook affects only the step that asked for it.
  bench.failures.clear();
  bench.duringBackup = nullptr;
  prepare(bench, step.action);
  Time now = kBase.addSeconds(step.minutes * 60);
  Status result = bench.pass(now);

  bool fails = step.action == Action::fail;
  // An unavailable step must end in a failed pass and set the entry's error, just as a failed
  // backup does.
  bool unavailable = step.status && std::string(step.status) == "unavailable";
  EXPECT_EQ(bench.ran, step.backsUp ? std::vector<std::string>{"Docs"} : std::vector<std::string>{});
  std::vector<Event> wanted;
  if (step.backsUp) {
    wanted.push_back({"monitor_started", "Docs", ""});
    // Each backup emits exactly two events: monitor_started, then either monitor_completed or
    // monitor_failed carrying the error text.
    wanted.push_back(fails ? Event{"monitor_failed", "Docs", "boom"} : Event{"monitor_completed", "Docs", ""});
  }
  EXPECT_EQ(bench.events, wanted);
  EXPECT_EQ(result.has_value(), !fails && !unavailable) << (result ? "" : result.error().message());

  MonitorState state = bench.state();
  // Checked is the start of every pass, whether or not anything was backed up.
  EXPECT_EQ(state.Checked, now);
  // Plain is never watched, so it must never get an entry.
  EXPECT_FALSE(state.Jobs.contains("Plain"));
  if (!step.status) {
    EXPECT_FALSE(state.Jobs.contains("Docs"));
    return;
  }
  const MonitorJob& entry = state.Jobs["Docs"];
  EXPECT_EQ(entry.Status, step.status);
  // The hash always matches the current settings, so after exclude the old entry must have been
  // replaced.
  EXPECT_EQ(entry.Hash, jobHash(bench.job("Docs")));
  EXPECT_EQ(!entry.Error.empty(), fails || unavailable) << entry.Error;
  if (step.backsUp) {
    EXPECT_EQ(entry.Attempt, now);
  }
  // A successful backup stamps Completed with the pass's start and clears Pending.
  if (step.backsUp && !fails) {
    EXPECT_EQ(entry.Completed, now);
    EXPECT_TRUE(entry.Pending.isZero());
  }
}

TEST(MonitorPass, BacksUpOnceTheSourcesHaveSettled) {
  // Worked timings from the table. With quiet 5, a change seen at +10 waits at +14 and backs up at
  // +15. Changes seen every minute from +3 make Pending +3, and the backup comes at +18, 15
  // minutes on. With quiet 30, Pending +31 gives a backup at +61. A failure at +2 is retried at
  // +7. An attempt at −1 is retried at +4. Edits at +3 give a backup at +5.
  const Scenario scenarios[] = {
      {"a new job is backed up after the default quiet period of 2 minutes",
       0,
       {{0, "waiting", false}, {1, "waiting", false}, {2, "watching", true}, {3, "watching", false}}},
      {"a quiet period of 5 minutes",
       5,
       {{0, "waiting", false},
        {4, "waiting", false},
        {5, "watching", true},
        {10, "waiting", false, Action::change},
        {14, "waiting", false},
        {15, "watching", true},
        {16, "watching", false}}},
      {"sources that never settle are backed up after the longest wait of 15 minutes",
       2,
       std::vector<Step>{{0, "waiting", false}, {2, "watching", true}} + changingEveryMinute(3, 17) +
           std::vector<Step>{{18, "watching", true, Action::change}}},
      {"the longest wait is never shorter than the quiet period",
       30,
       std::vector<Step>{{0, "waiting", false}, {30, "watching", true}} + changingEveryMinute(31, 60) +
           std::vector<Step>{{61, "watching", true, Action::change}}},
      {"a failed backup is retried 5 minutes later",
       0,
       {{0, "waiting", false},
        {2, "failed", true, Action::fail},
        {3, "waiting", false},
        {6, "waiting", false},
        {7, "watching", true}}},
      {"an attempt left unfinished is retried 5 minutes after it",
       0,
       {{0, "waiting", false, Action::seedUnfinished}, {3, "waiting", false}, {4, "watching", true}}},
      {"unreadable sources, then the same sources again",
       0,
       {{0, "waiting", false},
        {2, "watching", true},
        {3, "unavailable", false, Action::hide},
        {4, "unavailable", false},
        {5, "watching", false, Action::unhide}}},
      {"changes made during a backup lead to another backup",
       2,
       {{0, "waiting", false},
        {2, "watching", true, Action::changeDuringBackup},
        {3, "waiting", false},
        {4, "waiting", false},
        {5, "watching", true}}},
      {"a job no longer watched loses its entry, and starts afresh when watched again",
       0,
       {{0, "waiting", false},
        {2, "watching", true},
        {3, nullptr, false, Action::unwatch},
        {4, "waiting", false, Action::watch},
        {5, "waiting", false},
        {6, "watching", true}}},
      {"edited settings discard the entry",
       0,
       {{0, "waiting", false}, {2, "watching", true}, {3, "waiting", false, Action::exclude}, {5, "watching", true}}},
  };
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    // Each scenario starts with a fresh Bench. The unwatched Plain sits beside Docs to show
    // unwatched jobs get no entry.
    Bench bench({{"Docs", true, scenario.quietMinutes}, {"Plain", false}});
    for (const Step& step : scenario.steps) runStep(bench, step);
  }
}

// The first pass sets Changed and Pending to the pass's start, keeps its half second, and leaves
// Saved empty and Attempt and Completed at zero.
TEST(MonitorPass, FirstPassLeavesANewJobWaitingInTheDocument) {
  Bench bench({{"Docs"}});
  ASSERT_TRUE(bench.pass(at("2024-07-15T10:00:00.5+07:00")));
  Job job = bench.job("Docs");
  auto fingerprint = sourceFingerprint(hostFileSystem(), hostFlavour(), job);
  ASSERT_TRUE(fingerprint);
  EXPECT_EQ(bench.dir.read("monitor-state.json"),
            "{\n"
            "  \"checked\": \"2024-07-15T10:00:00.5+07:00\",\n"
            "  \"jobs\": {\n"
            "    \"Docs\": {\n"
            "      \"hash\": \"" + jobHash(job) + "\",\n"
            "      \"saved\": \"\",\n"
            "      \"observed\": \"" + *fingerprint + "\",\n"
            "      \"changed\": \"2024-07-15T10:00:00.5+07:00\",\n"
            "      \"pending\": \"2024-07-15T10:00:00.5+07:00\",\n"
            "      \"attempt\": \"0001-01-01T00:00:00Z\",\n"
            "      \"completed\": \"0001-01-01T00:00:00Z\",\n"
            "      \"status\": \"waiting\"\n"
            "    }\n"
            "  }\n"
            "}");
}

// Even without watched jobs, the pass writes the document with Checked and an empty "jobs", and
// emits no events.
TEST(MonitorPass, RefreshesTheDocumentWithoutWatchedJobs) {
  Bench bench({{"Plain", false}});
  ASSERT_TRUE(bench.pass(at("2024-07-15T10:00:00+07:00")));
  EXPECT_EQ(bench.dir.read("monitor-state.json"),
            "{\n  \"checked\": \"2024-07-15T10:00:00+07:00\",\n  \"jobs\": {}\n}");
  EXPECT_TRUE(bench.events.empty());
}

// Gone's source is deleted and Mail's backup fails. Job errors are joined in configuration order
// with a newline, with no job names added.
TEST(MonitorPass, HandlesEveryJobAndJoinsTheirErrorsWithoutNames) {
  Bench bench({{"Docs"}, {"Gone"}, {"Mail"}});
  ASSERT_TRUE(hostFileSystem().removeAll(bench.dir.at("src-Gone")));
  bench.failures.emplace("Mail", Error("boom"));
  // The pass at the base already fails, because Gone's sources cannot be read.
  ASSERT_FALSE(bench.pass(kBase));
  // Two minutes on, Docs and Mail have settled and are backed up, while Gone stays unavailable.
  Status result = bench.pass(kBase.addSeconds(120));
  ASSERT_FALSE(result);
  auto missing = hostFileSystem().linkStatus(bench.dir.at("src-Gone"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(result.error().message(), missing.error().message() + "\nboom");
  EXPECT_EQ(bench.ran, (std::vector<std::string>{"Docs", "Mail"}));
  MonitorState state = bench.state();
  EXPECT_EQ(state.Jobs["Docs"].Status, "watching");
  EXPECT_EQ(state.Jobs["Gone"].Status, "unavailable");
  EXPECT_EQ(state.Jobs["Gone"].Error, missing.error().message());
  EXPECT_EQ(state.Jobs["Mail"].Status, "failed");
}

// While ".monitor.lock" is held, a pass succeeds at once with no events and writes no document.
TEST(MonitorPass, EndsAtOnceAndSilentlyWhileAnotherPassRuns) {
  Bench bench({{"Docs"}});
  EXPECT_FALSE(monitorActive(hostFileSystem(), bench.config));
  auto held = acquireLock(hostFileSystem(), bench.dir.at(".monitor.lock"));
  ASSERT_TRUE(held);
  EXPECT_TRUE(monitorActive(hostFileSystem(), bench.config));
  EXPECT_TRUE(bench.pass(kBase));
  EXPECT_TRUE(bench.events.empty());
  EXPECT_FALSE(hostFileSystem().linkStatus(monitorPath(bench.config)));
  held->release();
  EXPECT_FALSE(monitorActive(hostFileSystem(), bench.config));
}

// A malformed document makes the pass fail and stay untouched. A configuration with an unknown
// field fails with exactly the decode message, writes nothing and runs no backup.
TEST(MonitorPass, ChangesNothingWhenItsInputsCannotBeRead) {
  Bench bench({{"Docs"}});
  bench.dir.write("monitor-state.json", "{\"jobs\": [");
  Status result = bench.pass(kBase.addSeconds(600));
  ASSERT_FALSE(result);
  EXPECT_EQ(bench.dir.read("monitor-state.json"), "{\"jobs\": [");

  bench.dir.write("config.json", R"({"jobs": [{"name": "Docs", "color": "red"}]})");
  // The document is removed so the check below shows this pass wrote none.
  ASSERT_TRUE(hostFileSystem().remove(monitorPath(bench.config)));
  result = bench.pass(kBase.addSeconds(600));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "json: unknown field \"color\"");
  EXPECT_FALSE(hostFileSystem().linkStatus(monitorPath(bench.config)));
  EXPECT_TRUE(bench.ran.empty());
}

// Writes are counted by "rename" calls during the second pass. When the count reaches
// failingWrite, renames are made to fail. The first case fails before any backup; the second fails
// after Docs's failed backup. Both times the error is the rename failure alone, without "boom".
TEST(MonitorPass, AFailedWriteAroundABackupEndsThePassWithThatErrorAlone) {
  struct Case {
    const char* name;
    int failingWrite;  // counted from 1 in the pass that backs up
    bool fails;
    bool ranBackup;
  };
  const Case cases[] = {
      {"before the backup", 1, false, false},
      {"after a failed backup", 2, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench bench({{"Docs"}, {"Mail"}});
    ASSERT_TRUE(bench.pass(kBase));
    if (c.fails) bench.failures.emplace("Docs", Error("boom"));
    FaultFileSystem fs(hostFileSystem());
    int writes = 0;
    fs.onCall([&](const std::string& operation, const std::string&) {
      if (operation == "rename" && ++writes == c.failingWrite) fs.failEvery("rename");
    });
    Status result = bench.pass(kBase.addSeconds(120), fs);
    // Mail, due as well, waits for the next pass.
    EXPECT_EQ(bench.ran, c.ranBackup ? std::vector<std::string>{"Docs"} : std::vector<std::string>{});
    ASSERT_FALSE(result);
    // The prefix and suffix show the message is the raw rename error, with no job name or backup
    // error added.
    EXPECT_TRUE(result.error().message().starts_with("rename ")) << result.error().message();
    EXPECT_TRUE(result.error().message().ends_with(": injected fault")) << result.error().message();
  }
}

}  // namespace
}  // namespace corvane
