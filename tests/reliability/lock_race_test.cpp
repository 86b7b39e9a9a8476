// Lock races: eight processes start at the same moment on one job, most of them backups, the
// others verifications and restores of its newest snapshot. Each records when it took and when
// it gave up every lock; no two ever hold the same lock at once, every process that loses fails
// with the busy message, and the repository verifies.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

#include "backup/receipt.h"
#include "core/events.h"
#include "core/lock.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "reliability/reliability.h"
#include "repository/restore.h"
#include "repository/verify.h"
#include "support/child_test.h"
#include "support/fault_fs.h"
#include "support/repository/repo_builder.h"
#include "support/temp_dir.h"
#include "support/tree.h"

namespace corvane::testing {
namespace {

constexpr int kProcesses = 8;

// Writes a line to the log for every lock this process takes (after it holds it) and gives up
// (before it lets go), stamped with the monotonic clock that all processes share.
class LockLog : public FaultFileSystem {
 public:
  explicit LockLog(FileSystem& inner) : FaultFileSystem(inner) {}

  Result<std::unique_ptr<LockHandle>> lockFile(const std::string& path) override {
    auto handle = FaultFileSystem::lockFile(path);
    if (!handle) return handle;
    lines_ << "acquire " << monotonicNanos() << " " << path << "\n";
    return std::unique_ptr<LockHandle>(std::make_unique<Held>(*this, std::move(*handle), path));
  }
  std::string lines() const { return lines_.str(); }

 private:
  struct Held : LockHandle {
    Held(LockLog& log, std::unique_ptr<LockHandle> inner, std::string path)
        : log(log), inner(std::move(inner)), path(std::move(path)) {}
    ~Held() override { log.lines_ << "release " << monotonicNanos() << " " << path << "\n"; }
    LockLog& log;
    std::unique_ptr<LockHandle> inner;
    std::string path;
  };
  std::ostringstream lines_;
};

// One racer: arguments are its role ("backup", "verify" or "restore"), the configuration path,
// the job's source and destination, a snapshot, a restore target, its log file and the file
// whose appearance starts the race.
TEST(LockRaceChild, DISABLED_Race) {
  std::vector<std::string> a = childTestArguments();
  ASSERT_EQ(a.size(), 8u);
  setEventSink([](std::string_view) {});
  Job job;
  job.Name = "Race";
  job.Source = a[2];
  job.Destination = a[3];
  job.Keep = 1000;
  while (!hostFileSystem().status(a[7])) std::this_thread::sleep_for(std::chrono::microseconds(200));
  LockLog fs(hostFileSystem());
  Status outcome = ok();
  if (a[0] == "backup") {
    auto done = performBackup(fs, a[1], std::nullopt, job);
    if (!done) outcome = fail(done.error());
  } else if (a[0] == "verify") {
    auto verified = verify(fs, a[4]);
    if (!verified) outcome = fail(verified.error());
  } else {
    outcome = restore(fs, a[4], a[5]);
  }
  auto log = hostFileSystem().createExclusive(a[6], 0600);
  ASSERT_TRUE(log);
  std::string text = fs.lines();
  ASSERT_TRUE((*log)->write(std::as_bytes(std::span(text.data(), text.size()))));
  ASSERT_TRUE((*log)->close());
  writeStdout("outcome: " + (outcome ? std::string("ok") : outcome.error().message()) + "\n");
}

struct Holding {
  int64_t from, to;
  int process;
};

class LockRace : public ::testing::Test {
 protected:
  LockRace() {
    setEventSink([](std::string_view) {});
    source = dir.at("source");
    destination = dir.at("backups");
    config = dir.write("config/config.json", "{}");
    dir.write("source/a.txt", "a");
    dir.write("source/Nested/b.bin", patternBytes(100000, 3));
    dir.write("source/empty.txt", "");
    job.Name = "Race";
    job.Source = source;
    job.Destination = destination;
    job.Keep = 1000;
    dir.mkdir("logs");
  }
  ~LockRace() override { setEventSink(nullptr); }

  // Parses every log of the round into the holdings of each lock file.
  void collect(const std::vector<std::string>& logs, std::map<std::string, std::vector<Holding>>& locks) {
    for (size_t p = 0; p < logs.size(); ++p) {
      std::istringstream in(hostFileSystem().readFile(logs[p]).value_or(""));
      std::string what, path;
      int64_t at = 0;
      std::map<std::string, int64_t> open;
      while (in >> what >> at && std::getline(in >> std::ws, path)) {
        if (what == "acquire") open[path] = at;
        if (what == "release") locks[path].push_back({open[path], at, static_cast<int>(p)});
      }
    }
  }

  // The races of one round; returns how many processes won at least one lock.
  int race(int round) {
    std::string snapshot = listedSnapshots(hostFileSystem(), job.repository(hostFlavour())).back();
    std::string go = dir.at("go-" + std::to_string(round));
    std::vector<std::unique_ptr<ChildProcess>> racers;
    std::vector<std::string> logs, roles, targets;
    for (int p = 0; p < kProcesses; ++p) {
      std::string role = p == (round % kProcesses) ? "verify" : p == ((round + 3) % kProcesses) ? "restore" : "backup";
      std::string tag = std::to_string(round) + "-" + std::to_string(p);
      logs.push_back(dir.at("logs/" + tag));
      targets.push_back(dir.at("restored/" + tag));
      roles.push_back(role);
      racers.push_back(startChildTest("LockRaceChild.DISABLED_Race",
                                      {role, config, source, destination, snapshot, targets.back(), logs.back(), go}));
    }
    dir.write("go-" + std::to_string(round), "");
    std::map<std::string, std::vector<Holding>> locks;
    int winners = 0;
    for (int p = 0; p < kProcesses; ++p) {
      if (!racers[p]) continue;
      auto result = racers[p]->wait();
      EXPECT_TRUE(result) << result.error().message();
      if (!result) continue;
      size_t at = result->output.find("outcome: ");
      EXPECT_NE(at, std::string::npos) << result->output;
      if (at == std::string::npos) continue;
      std::string outcome = result->output.substr(at + 9, result->output.find('\n', at) - at - 9);
      if (outcome == "ok") {
        ++winners;
        if (roles[p] == "restore") {
          EXPECT_EQ(treeDifference(readTree(source), readTree(targets[p])), "");
        }
      } else {
        EXPECT_NE(outcome.find(errAlreadyRunning().message()), std::string::npos) << roles[p] << ": " << outcome;
      }
    }
    std::vector<std::string> existing;
    for (const std::string& log : logs) {
      if (hostFileSystem().status(log)) existing.push_back(log);
    }
    collect(existing, locks);
    for (auto& [path, holdings] : locks) {
      std::sort(holdings.begin(), holdings.end(), [](const Holding& x, const Holding& y) { return x.from < y.from; });
      for (size_t i = 1; i < holdings.size(); ++i) {
        EXPECT_GE(holdings[i].from, holdings[i - 1].to)
            << path << " held by processes " << holdings[i - 1].process << " and " << holdings[i].process << " at once";
      }
      lockHoldings += static_cast<int>(holdings.size());
    }
    return winners;
  }

  TempDir dir;
  Job job;
  std::string source, destination, config;
  int lockHoldings = 0;
};

TEST_F(LockRace, EightProcessesNeverHoldOneLockTogether) {
  auto first = performBackup(hostFileSystem(), config, std::nullopt, job);
  ASSERT_TRUE(first) << first.error().message();
  int total = hostFlavour() == PathFlavour::windows ? rounds(2, 50) : rounds(10, 50);
  int winners = 0;
  for (int round = 0; round < total; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    winners += race(round);
    EXPECT_EQ(repositoryProblems(hostFileSystem(), job.repository(hostFlavour())), std::vector<std::string>{});
    if (HasFailure()) return;
  }
  std::cout << "[ figures  ] races: " << total << " rounds of " << kProcesses << " processes, " << winners
            << " won, " << lockHoldings << " lock holdings, never two at once; nothing lost" << std::endl;
}

}  // namespace
}  // namespace corvane::testing
