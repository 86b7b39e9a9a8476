/*
 * Tests runScheduled, the hourly pass that backs up each configured job once per daily cycle and
 * retries failures an hour after the attempt. The tests run in a real temporary folder. Bench
 * holds a two-job configuration and a recording BackupOperation whose failures and durations each
 * test sets. It also drives a clock that advances only by those durations and collects the pass's
 * JSON event lines. runStep checks one pass against its expected backups, events, result and
 * stored statuses. The scenario table chains passes through retries, cycle boundaries, setting
 * changes and receipts; the other tests cover byte layout, locking, startup errors and write
 * failures.
 */
#include "unattended/schedule.h"

#include <gtest/gtest.h>

#include <map>

#include "backup/receipt.h"
#include "core/events.h"
#include "core/job_identity.h"
#include "core/lock.h"
#include "core/state_files.h"
#include "support/corvane_runner.h"
#include "support/fault_fs.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"
#include "unattended/daily_cycle.h"
#include "unattended/schedule_state.h"

namespace corvane {
namespace {

using testing::FaultFileSystem;
using testing::LocalZone;
using testing::TempDir;

// Nanoseconds in a minute, the unit of durations and elapsed.
constexpr int64_t kMinute = int64_t{60} * 1'000'000'000;

// The civil time is read in the local zone in force at the call, which LocalZone sets in tests
// that use it.
Time local(int64_t year, int month, int day, int hour, int minute, int second = 0) {
  return localFromCivil(CivilTime{year, month, day, hour, minute, second, 0});
}

struct Event {
  std::string status;
  std::string job;
  std::string error;
  friend bool operator==(const Event&, const Event&) = default;
};

void PrintTo(const Event& e, std::ostream* os) { *os << "{" << e.status << " " << e.job << " " << e.error << "}"; }

// Everything a pass touches: a configuration of jobs "A" and "B" in a fresh folder, the clocks
// of the pass, a stand-in for performBackup that records its calls, and the event lines.
class Bench {
 public:
  Bench() {
    config = dir.at("config.json");
    writeConfig({});
    // Each emitted line must parse as JSON; only status, job and error are kept, so the other keys
    // of an event do not affect comparisons.
    setEventSink([this](std::string_view line) {
      auto value = parseJSON(line);
      ASSERT_TRUE(value) << line;
      Event e;
      ASSERT_TRUE(JsonRecord("event").field("status", e.status).field("job", e.job).field("error", e.error).decode(*value));
      events.push_back(e);
    });
  }
  ~Bench() { setEventSink(nullptr); }

  // Writes the configuration; jobs named in `edited` carry one more exclusion pattern.
  void writeConfig(const std::set<std::string>& edited) {
    std::vector<Json> jobs;
    for (std::string name : {"A", "B"}) {
      std::vector<std::string> exclude = {"*.tmp"};
      // The extra pattern changes the job's settings and so its jobHash, which the
      // changed-settings scenario relies on.
      if (edited.contains(name)) exclude.push_back("Cache");
      jobs.push_back(Json::object()
                         .add("name", name)
                         .add("source", dir.mkdir("src-" + name))
                         .add("destination", dir.at("backups"))
                         .add("exclude", Json(exclude))
                         .add("keep", 3));
    }
    dir.write("config.json", testing::configText(jobs));
  }

  Job job(const std::string& name) {
    for (const Job& j : readConfig(config).jobs) {
      if (j.Name == name) return j;
    }
    ADD_FAILURE() << "no job " << name;
    return {};
  }

  void writeReceipt(const std::string& name, const Time& started, const Time& finished) {
    Job j = job(name);
    // A successful receipt under the job's current hash. The scenarios show it counts as done when
    // its start is at or after the cycle start.
    Receipt receipt{jobHash(j), started, finished, true, ""};
    ASSERT_TRUE(writeJSON(hostFileSystem(), receiptPath(config, j), receiptToJSON(receipt)));
  }

  BackupOperation operation() {
    // Records each call, then advances elapsed by the job's duration so later jobs see a later
    // time. Returns the job's listed failure, else false without error.
    return [this](FileSystem&, const std::string& path, std::optional<Time> earliest, const Job& j) -> Result<bool> {
      EXPECT_EQ(path, config);
      ran.push_back(j.Name);
      earliests.push_back(earliest);
      elapsed += durations[j.Name];
      if (auto found = failures.find(j.Name); found != failures.end()) return fail(found->second);
      return false;
    };
  }

  PassClock clock() {
    // Wall time is the pass start plus elapsed nanoseconds, so time moves only while a recorded
    // backup takes its set duration.
    return {[this] { return start.addNanos(elapsed); }, [this] { return elapsed; }};
  }

  // Resets the clock and every record so each pass is checked alone; the document and receipts
  // persist between passes.
  Status pass(const Time& at, const std::string& dailyTime = "01:00", FileSystem& fs = hostFileSystem()) {
    start = at;
    elapsed = 0;
    ran.clear();
    earliests.clear();
    events.clear();
    return runScheduled(fs, config, dailyTime, start, operation(), clock());
  }

  ScheduleState state() {
    LoadedScheduleState loaded = loadScheduleState(hostFileSystem(), config);
    EXPECT_FALSE(loaded.error) << loaded.error->message();
    return loaded.state;
  }

  TempDir dir;
  std::string config;
  std::map<std::string, Error> failures;   // jobs whose backup fails, with the error
  std::map<std::string, int64_t> durations;  // how long each job's backup takes, in nanoseconds
  std::vector<std::string> ran;
  std::vector<std::optional<Time>> earliests;
  std::vector<Event> events;
  Time start;
  int64_t elapsed = 0;
};

struct Step {
  int minutes;                                    // the pass's start, after the scenario's base
  std::vector<std::string> failing;               // jobs whose backup fails in this pass
  std::vector<std::string> ran;                   // jobs the pass backs up, in order
  std::map<std::string, std::string> statuses;    // entries afterwards
  // Daily time text given to the pass; another spelling of the same time counts as a change.
  std::string at = "01:00";
  // Runs before the pass to edit the configuration, write receipts or seed the document.
  std::function<void(Bench&, const Time& base)> before = {};
};

struct Scenario {
  const char* name;
  Time base;
  std::vector<Step> steps;
};

// Checks one pass: the backups it ran (each given the cycle start), its events, its result and
// the statuses it left.
void runStep(Bench& bench, const Time& base, const Step& step) {
  SCOPED_TRACE("pass at +" + std::to_string(step.minutes) + " min");
  if (step.before) step.before(bench, base);
  // Failures are reset each step, while durations persist across steps.
  bench.failures.clear();
  for (const std::string& name : step.failing) bench.failures.emplace(name, Error("boom " + name));
  Time start = base.addSeconds(step.minutes * 60);
  Status result = bench.pass(start, step.at);

  EXPECT_EQ(bench.ran, step.ran);
  // latestCycle gives the start of the daily cycle containing the pass start, and every backup
  // must receive that start as its earliest time.
  auto cycle = latestCycle(start, step.at);
  ASSERT_TRUE(cycle);
  for (const auto& earliest : bench.earliests) EXPECT_EQ(earliest, *cycle);
  std::vector<Event> wanted;
  std::string errors;
  for (const std::string& name : step.ran) {
    wanted.push_back({"scheduled_started", name, ""});
    if (bench.failures.contains(name)) {
      wanted.push_back({"scheduled_failed", name, "boom " + name});
      // The expected result joins each failed job's name and error, one per line in run order, and
      // is empty when all succeed.
      errors += (errors.empty() ? "" : "\n") + name + ": boom " + name;
    } else {
      wanted.push_back({"scheduled_completed", name, ""});
    }
  }
  EXPECT_EQ(bench.events, wanted);
  EXPECT_EQ(result ? "" : result.error().message(), errors);

  ScheduleState state = bench.state();
  EXPECT_EQ(state.Cycle, *cycle);
  EXPECT_EQ(state.At, step.at);
  EXPECT_EQ(state.Checked, start);
  // The byte-form test shows 04:00 for a pass at 03:20.
  EXPECT_EQ(state.NextCheck, nextCheck(*cycle, start));
  for (const auto& [name, status] : step.statuses) {
    EXPECT_EQ(state.Jobs[name].Status, status) << name;
    EXPECT_EQ(state.Jobs[name].Hash, jobHash(bench.job(name))) << name;
  }
}

TEST(ScheduledPass, WalksEachJobThroughTheDailyCycle) {
  LocalZone zone("Asia/Ho_Chi_Minh");  // any zone serves; the times are local readings
  const std::map<std::string, std::string> bothDone = {{"A", "success"}, {"B", "success"}};
  const Time july15 = local(2024, 7, 15, 1, 0);
  // Each step reads {minutes after base, failing jobs, expected backups, expected statuses}. In
  // the first scenario, B fails at +0 and is retried only at +60, an hour after that attempt; it
  // fails again, so the next try is at +120. In the long-backup scenario, A takes 20 minutes, so
  // B's attempt starts at +20 and its retry waits until +80. In the New Year scenario, +90 is
  // 00:30 on 1 January and still in 31 December's cycle, while +120 is 01:00 and starts a new one.
  const Scenario scenarios[] = {
      {"a failed job waits an hour after its attempt",
       july15,
       {{0, {"B"}, {"A", "B"}, {{"A", "success"}, {"B", "failed"}}},
        {30, {}, {}, {{"B", "failed"}}},
        {59, {}, {}, {{"B", "failed"}}},
        {60, {"B"}, {"B"}, {{"B", "failed"}}},
        {119, {}, {}, {{"B", "failed"}}},
        {120, {}, {"B"}, bothDone},
        {180, {}, {}, bothDone}}},
      {"every failure of a pass comes back, in job order",
       july15,
       {{0, {"A", "B"}, {"A", "B"}, {{"A", "failed"}, {"B", "failed"}}}}},
      {"a success holds until the next daily cycle",
       july15,
       {{0, {}, {"A", "B"}, bothDone}, {1439, {}, {}, bothDone}, {1440, {}, {"A", "B"}, bothDone}}},
      {"a pass before the daily time belongs to the day before",
       local(2024, 7, 15, 0, 30),
       {{0, {}, {"A", "B"}, bothDone}, {29, {}, {}, bothDone}, {30, {}, {"A", "B"}, bothDone}}},
      {"New Year's night belongs to the cycle of 31 December",
       local(2024, 12, 31, 23, 0),
       {{0, {}, {"A", "B"}, bothDone}, {90, {}, {}, bothDone}, {120, {}, {"A", "B"}, bothDone}}},
      {"the first of a month before the daily time belongs to the month before",
       local(2024, 6, 30, 22, 0),
       {{0, {}, {"A", "B"}, bothDone}, {150, {}, {}, bothDone}, {180, {}, {"A", "B"}, bothDone}}},
      {"changed settings run again at once",
       july15,
       {{0, {"B"}, {"A", "B"}, {{"A", "success"}, {"B", "failed"}}},
        {10, {}, {"A", "B"}, bothDone, "01:00", [](Bench& b, const Time&) { b.writeConfig({"A", "B"}); }},
        {20, {}, {}, bothDone}}},
      {"another text for the daily time discards every entry",
       july15,
       {{0, {}, {"A", "B"}, bothDone}, {10, {}, {"A", "B"}, bothDone, "1:00"}, {20, {}, {}, bothDone, "1:00"}}},
      {"a receipt counts from the start of the cycle on",
       july15,
       {{0, {}, {"A"}, bothDone, "01:00",
         [](Bench& b, const Time& base) {
           // A's receipt starts a second before the 01:00 cycle and is ignored; B's starts exactly
           // at the cycle start and counts, so only A runs.
           b.writeReceipt("A", base.addSeconds(-1), base.addSeconds(60));
           b.writeReceipt("B", base, base.addSeconds(60));
         }}}},
      {"a good receipt turns a failed job into a success",
       july15,
       {{0, {"B"}, {"A", "B"}, {{"B", "failed"}}},
        {20, {}, {}, bothDone, "01:00",
         [](Bench& b, const Time& base) { b.writeReceipt("B", base.addSeconds(900), base.addSeconds(960)); }}}},
      {"a long backup delays the attempts of the jobs after it",
       july15,
       {{0, {"B"}, {"A", "B"}, {{"B", "failed"}}, "01:00", [](Bench& b, const Time&) { b.durations["A"] = 20 * kMinute; }},
        {60, {}, {}, {{"B", "failed"}}},
        {79, {}, {}, {{"B", "failed"}}},
        {80, {}, {"B"}, bothDone}}},
      {"an attempt left running by an ended pass waits like a failed one",
       july15,
       {{0, {}, {"A"}, {{"A", "success"}, {"B", "running"}}, "01:00",
         [](Bench& b, const Time& base) {
           // Seeds an entry left running ten minutes before the cycle start. It waits an hour from
           // that attempt, so the retry comes at +50, not +49.
           ScheduleState seeded;
           seeded.Cycle = base;
           seeded.At = "01:00";
           seeded.Jobs["B"] = {jobHash(b.job("B")), "running", base.addSeconds(-600), std::nullopt, ""};
           ASSERT_TRUE(writeJSON(hostFileSystem(), schedulePath(b.config), scheduleStateToJSON(seeded)));
         }},
        {49, {}, {}, {{"B", "running"}}},
        {50, {}, {"B"}, bothDone}}},
  };
  // Each scenario gets a fresh Bench and folder, and its steps share one so the document carries
  // over.
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    Bench bench;
    for (const Step& step : scenario.steps) runStep(bench, scenario.base, step);
  }
}

TEST(ScheduledPass, WritesTheDocumentInItsByteForm) {
  LocalZone zone("Asia/Ho_Chi_Minh");
  // The expected bytes carry a +07:00 offset, so the test is skipped where that zone cannot be
  // set.
  if (!zone.available()) GTEST_SKIP() << zone.reason();
  Bench bench;
  // A takes 90.5 s, so it completes at 03:21:35.75 and B starts then. lastAttempt drops the
  // fraction, while completed and checked keep it.
  bench.durations["A"] = 90 * int64_t{1'000'000'000} + 500'000'000;
  bench.failures.emplace("B", Error("write E:\\Backups\\B: <disk full> & more"));
  auto start = parseRFC3339("2024-07-15T03:20:05.25+07:00");
  ASSERT_TRUE(start);
  Status result = bench.pass(*start);
  ASSERT_FALSE(result);
  // The pass result prefixes the job name, while the stored error holds the message alone.
  EXPECT_EQ(result.error().message(), "B: write E:\\Backups\\B: <disk full> & more");
  EXPECT_EQ(bench.dir.read("schedule-state.json"),
            "{\n"
            "  \"cycle\": \"2024-07-15T01:00:00+07:00\",\n"
            "  \"at\": \"01:00\",\n"
            "  \"checked\": \"2024-07-15T03:20:05.25+07:00\",\n"
            "  \"nextCheck\": \"2024-07-15T04:00:00+07:00\",\n"
            "  \"jobs\": {\n"
            "    \"A\": {\n"
            "      \"hash\": \"" + jobHash(bench.job("A")) + "\",\n"
            "      \"status\": \"success\",\n"
            "      \"lastAttempt\": \"2024-07-15T03:20:05+07:00\",\n"
            "      \"completed\": \"2024-07-15T03:21:35.75+07:00\"\n"
            "    },\n"
            "    \"B\": {\n"
            "      \"hash\": \"" + jobHash(bench.job("B")) + "\",\n"
            "      \"status\": \"failed\",\n"
            "      \"lastAttempt\": \"2024-07-15T03:21:35+07:00\",\n"
            "      \"error\": \"write E:\\\\Backups\\\\B: \\u003cdisk full\\u003e \\u0026 more\"\n"
            "    }\n"
            "  }\n"
            "}");
}

TEST(ScheduledPass, TakesAnEntryFromAGoodReceiptQuietly) {
  Bench bench;
  Time base = local(2024, 7, 15, 1, 0);
  // The receipt starts five minutes into the cycle, so B's entry is copied from it with no backup
  // and no event.
  bench.writeReceipt("B", base.addSeconds(300), base.addSeconds(420));
  ASSERT_TRUE(bench.pass(base.addSeconds(600)));
  EXPECT_EQ(bench.ran, std::vector<std::string>{"A"});
  EXPECT_EQ(bench.events, (std::vector<Event>{{"scheduled_started", "A", ""}, {"scheduled_completed", "A", ""}}));
  ScheduleJob b = bench.state().Jobs["B"];
  EXPECT_EQ(b.Status, "success");
  EXPECT_EQ(b.LastAttempt, base.addSeconds(300));
  EXPECT_EQ(b.Completed, base.addSeconds(420));
  EXPECT_EQ(b.Error, "");
}

TEST(ScheduledPass, KeepsEntriesOfRemovedJobsUntilTheCycleChanges) {
  Bench bench;
  Time base = local(2024, 7, 15, 1, 0);
  ScheduleState seeded;
  seeded.Cycle = base;
  seeded.At = "01:00";
  // Gone is not in the configuration. Its entry survives a pass in the same cycle and is dropped
  // by a pass a day later, which starts a new cycle.
  seeded.Jobs["Gone"] = {"x", "failed", base, std::nullopt, "removed since"};
  ASSERT_TRUE(writeJSON(hostFileSystem(), schedulePath(bench.config), scheduleStateToJSON(seeded)));
  ASSERT_TRUE(bench.pass(base.addSeconds(60)));
  EXPECT_EQ(bench.state().Jobs["Gone"].Error, "removed since");
  ASSERT_TRUE(bench.pass(base.addSeconds(86400)));
  EXPECT_FALSE(bench.state().Jobs.contains("Gone"));
}

TEST(ScheduledPass, EndsAtOnceWhileAnotherPassRuns) {
  Bench bench;
  EXPECT_FALSE(scheduledActive(hostFileSystem(), bench.config));
  // scheduledActive reports whether .schedule.lock beside the configuration is held. A pass that
  // finds it held emits one event, runs nothing, writes no document and still returns success.
  auto held = acquireLock(hostFileSystem(), bench.dir.at(".schedule.lock"));
  ASSERT_TRUE(held);
  EXPECT_TRUE(scheduledActive(hostFileSystem(), bench.config));
  ASSERT_TRUE(bench.pass(local(2024, 7, 15, 1, 0)));
  EXPECT_EQ(bench.events, (std::vector<Event>{{"scheduler_already_running", "", ""}}));
  EXPECT_TRUE(bench.ran.empty());
  EXPECT_FALSE(hostFileSystem().linkStatus(schedulePath(bench.config)));
  held->release();
  EXPECT_FALSE(scheduledActive(hostFileSystem(), bench.config));
}

TEST(ScheduledPass, StopsBeforeAnyJobWhenItCannotStart) {
  struct Case {
    const char* name;
    const char* config;       // replaces the configuration when set
    const char* state;        // the document found, when set
    const char* at;
    const char* message;      // the whole message, or its beginning when `prefix`
    bool prefix;
  };
  // Each case fails before any backup or event, whether the fault lies in the configuration, the
  // daily time or an existing document.
  const Case cases[] = {
      {"no jobs", R"({"jobs": []})", nullptr, "01:00", "no configured jobs", false},
      {"invalid configuration", R"({"jobs": [{"name": "-bad"}]})", nullptr, "01:00", "Tên tác vụ không hợp lệ", true},
      {"invalid daily time", nullptr, nullptr, "24:00", "invalid daily time \"24:00\"", true},
      {"undecodable document", nullptr, "not json", "01:00", "cannot read schedule state: ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench bench;
    if (c.config) bench.dir.write("config.json", c.config);
    if (c.state) bench.dir.write("schedule-state.json", c.state);
    Status result = bench.pass(local(2024, 7, 15, 1, 0), c.at);
    ASSERT_FALSE(result);
    if (c.prefix) {
      EXPECT_TRUE(result.error().message().starts_with(c.message)) << result.error().message();
    } else {
      EXPECT_EQ(result.error().message(), c.message);
    }
    EXPECT_TRUE(bench.ran.empty());
    EXPECT_TRUE(bench.events.empty());
    if (c.state) {
      // A pass that cannot start leaves a document it could not read untouched and creates none.
      EXPECT_EQ(bench.dir.read("schedule-state.json"), c.state);
    } else {
      EXPECT_FALSE(hostFileSystem().linkStatus(schedulePath(bench.config)));
    }
  }
}

TEST(ScheduledPass, AFailedWriteEndsThePassWithThatErrorAlone) {
  struct Case {
    const char* name;
    int failingWrite;  // the document write that fails, counted from 1
    std::vector<std::string> failing;
    std::vector<std::string> ran;
    const char* before;  // what precedes the write error in the result
  };
  // Every document write ends in a rename. Going by the cases, write 1 precedes A's backup, 2
  // follows it, 3 precedes B's and 5 is the last. A failed write at 1 to 3 ends the pass with only
  // the write error, even after A failed, while at 5 it follows the collected job failures.
  const Case cases[] = {
      {"before the first backup", 1, {}, {}, ""},
      {"after a failed backup", 2, {"A"}, {"A"}, ""},
      {"before the second backup", 3, {}, {"A"}, ""},
      {"at the end, after a failure", 5, {"B"}, {"A", "B"}, "B: boom B\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench bench;
    for (const std::string& name : c.failing) bench.failures.emplace(name, Error("boom " + name));
    FaultFileSystem fs(hostFileSystem());
    int writes = 0;
    fs.onCall([&](const std::string& operation, const std::string&) {
      // failEvery makes this rename and every later one fail, so no later write can succeed.
      if (operation == "rename" && ++writes == c.failingWrite) fs.failEvery("rename");
    });
    Status result = bench.pass(local(2024, 7, 15, 1, 0), "01:00", fs);
    EXPECT_EQ(bench.ran, c.ran);
    ASSERT_FALSE(result);
    const std::string& message = result.error().message();
    EXPECT_TRUE(message.starts_with(std::string(c.before) + "rename ")) << message;
    EXPECT_TRUE(message.ends_with(": injected fault")) << message;
  }
}

TEST(ScheduledPass, AJobLockedByAnotherRunFailsAndKeepsTheErrorsIdentity) {
  Bench bench;
  // The pass result still satisfies isError for errAlreadyRunning, though its message gains the
  // job-name prefix.
  bench.failures.emplace("A", errAlreadyRunning());
  Status result = bench.pass(local(2024, 7, 15, 1, 0));
  ASSERT_FALSE(result);
  EXPECT_TRUE(isError(result.error(), errAlreadyRunning()));
  EXPECT_EQ(result.error().message(), "A: Backup is already running; the next hourly check will try again");
  EXPECT_EQ(bench.state().Jobs["A"].Error, "Backup is already running; the next hourly check will try again");
}

}  // namespace
}  // namespace corvane
