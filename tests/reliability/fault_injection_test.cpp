// Injected faults: for every call of a backup attempt, of retention and of a state document
// write in turn, that call fails (once, or from then on) with a full disk, an I/O error or a
// refused access. After each, the repository verifies, no listed snapshot names a missing
// chunk, the receipt and the state document are whole, and the next attempt succeeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include "backup/receipt.h"
#include "core/events.h"
#include "core/job_identity.h"
#include "core/state_files.h"
#include "reliability/reliability.h"
#include "repository/layout.h"
#include "support/fault_fs.h"
#include "support/repository/repo_builder.h"
#include "support/temp_dir.h"
#include "support/tree.h"

namespace corvane::testing {
namespace {

constexpr ErrorKind kKinds[] = {ErrorKind::noSpace, ErrorKind::other, ErrorKind::permissionDenied};

struct Fault {
  int call;
  bool forever;
  ErrorKind kind;
};

std::string describe(const Fault& f) {
  static const char* names[] = {"other", "notFound", "alreadyExists", "permissionDenied", "notDirectory",
                                "isDirectory", "invalidArgument", "noSpace", "busy"};
  return "call " + std::to_string(f.call) + (f.forever ? " and every later one" : " once") + ", " +
         names[static_cast<int>(f.kind)];
}

// Every call in turn, once and for ever. The short run gives each call one of the kinds in
// rotation (they take the same paths through the code); the long run gives each call all three.
// Under Wine every attempt is slow: there the short run takes about 40 calls spread over the
// attempt, from a random first one.
std::vector<Fault> faultsFor(int calls) {
  bool everyKind = rounds(0, 1) == 1;
  int step = hostFlavour() == PathFlavour::windows ? rounds(std::max(1, calls / 40), 1) : 1;
  std::vector<Fault> faults;
  for (int call = static_cast<int>(randomBetween(1, step)); call <= calls; call += step) {
    for (bool forever : {false, true}) {
      if (everyKind) {
        for (ErrorKind kind : kKinds) faults.push_back({call, forever, kind});
      } else {
        faults.push_back({call, forever, kKinds[(call + forever) % 3]});
      }
    }
  }
  return faults;
}

class FaultSweep : public ::testing::Test {
 protected:
  FaultSweep() {
    setEventSink([](std::string_view) {});
    unflushed.skipFlushes();
    PathFlavour f = hostFlavour();
    work = dir.at("work");
    source = joinPath(f, work, "source");
    configPath = joinPath(f, joinPath(f, work, "config"), "config.json");
    statePath = joinPath(f, joinPath(f, work, "config"), "schedule-state.json");
    job.Name = "Faults";
    job.Source = source;
    job.Destination = joinPath(f, work, "backups");
    job.Keep = 100;
    repository = job.repository(f);
  }
  ~FaultSweep() override { setEventSink(nullptr); }

  void writeSource(int round) {
    dir.write("work/source/a.txt", "first file, round " + std::to_string(round));
    dir.write("work/source/empty.txt", "");
    dir.write("work/source/Nested/b.bin", patternBytes(5000, round));
    dir.write("work/source/Nested/Deeper/c.txt", "unchanged");
  }

  // Builds the starting point of every run: `count` snapshots made by backups (plus, with
  // `wholeCopy`, an older version 1 snapshot), their receipt and a state document; keeps a copy.
  void buildStart(int count, bool wholeCopy) {
    if (wholeCopy) RepoBuilder(repository).addWhole(snapshotName(1), {folder("d"), file("d/old.txt", "old")});
    for (int i = 0; i < count; ++i) {
      writeSource(i);
      auto done = performBackup(unflushed, configPath, std::nullopt, job);
      ASSERT_TRUE(done) << done.error().message();
    }
    ASSERT_TRUE(writeJSON(hostFileSystem(), statePath, stateDocument("old")));
    writeSource(99);
    oldReceipt = hostFileSystem().readFile(receiptPath(configPath, job)).value_or("");
    oldState = hostFileSystem().readFile(statePath).value_or("");
    oldSnapshots = listedSnapshots(hostFileSystem(), repository);
    copyTree(work, dir.at("start"));
  }

  void restoreStart() {
    ASSERT_TRUE(hostFileSystem().removeAll(work));
    copyTree(dir.at("start"), work);
  }

  static Json stateDocument(const std::string& word) {
    return Json::object().add("cycle", word).add("jobs", Json(std::vector<std::string>{"Faults", word}));
  }

  // Runs `attempt` once with no fault to count its calls, then once per fault, each time from
  // the starting point, and hands every outcome to `check`.
  void sweep(const std::function<Status(FileSystem&)>& attempt,
             const std::function<void(const Fault&, const Status&)>& check) {
    restoreStart();
    FaultFileSystem counting(hostFileSystem());
    counting.skipFlushes();
    ASSERT_TRUE(attempt(counting));
    for (const Fault& fault : faultsFor(counting.calls())) {
      SCOPED_TRACE(describe(fault));
      restoreStart();
      FaultFileSystem faulty(hostFileSystem());
      faulty.skipFlushes();
      faulty.failCall(fault.call, fault.forever, fault.kind);
      Status outcome = attempt(faulty);
      ++injected;
      check(fault, outcome);
      if (HasFatalFailure()) return;
    }
    std::cout << "[ figures  ] " << counting.calls() << " calls, faults injected: " << injected << "; nothing lost"
              << std::endl;
  }

  Status backupAttempt(FileSystem& fs) {
    auto done = performBackup(fs, configPath, std::nullopt, job);
    if (!done) return fail(done.error());
    return ok();
  }

  // The receipt is the one from before or a whole new one; after a successful attempt, the new
  // one, saying so.
  void checkReceipt(const Status& outcome) {
    std::string now = hostFileSystem().readFile(receiptPath(configPath, job)).value_or("");
    if (now == oldReceipt) {
      EXPECT_FALSE(outcome) << "a successful attempt must leave its receipt";
      return;
    }
    auto parsed = parseJSON(now);
    ASSERT_TRUE(parsed) << "torn receipt: " << now;
    std::vector<std::string> keys;
    for (const auto& [key, value] : parsed->members()) keys.push_back(key);
    ASSERT_GE(keys.size(), 4u) << now;
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 4),
              (std::vector<std::string>{"hash", "started", "finished", "success"}));
    Receipt receipt = readReceipt(hostFileSystem(), configPath, job);
    EXPECT_EQ(receipt.Hash, jobHash(job));
    if (outcome) {
      EXPECT_TRUE(receipt.Success) << now;
    }
  }

  // Nothing lost, and the next attempt, with no fault, succeeds and verifies.
  void checkRepositoryAndRecovery(const Status& outcome, int keep) {
    std::vector<std::string> listed = listedSnapshots(hostFileSystem(), repository);
    EXPECT_EQ(repositoryProblems(hostFileSystem(), repository), std::vector<std::string>{});
    EXPECT_EQ(lostReportedSnapshots(oldSnapshots, listed, keep), std::vector<std::string>{});
    if (outcome) {
      ASSERT_FALSE(listed.empty());
      EXPECT_GT(listed.back(), oldSnapshots.back()) << "the acknowledged snapshot is listed";
    }
    Status next = backupAttempt(unflushed);
    EXPECT_TRUE(next) << next.error().message();
    EXPECT_EQ(repositoryProblems(hostFileSystem(), repository), std::vector<std::string>{});
  }

  TempDir dir;
  // The host file system without its flushes, which would only cost time here.
  FaultFileSystem unflushed{hostFileSystem()};
  Job job;
  std::string work, source, configPath, statePath, repository;
  std::string oldReceipt, oldState;
  std::vector<std::string> oldSnapshots;
  int injected = 0;
};

TEST_F(FaultSweep, ABackupAttemptLosesNothingWhereverItFails) {
  buildStart(2, false);
  sweep([this](FileSystem& fs) { return backupAttempt(fs); },
        [this](const Fault&, const Status& outcome) {
          checkReceipt(outcome);
          checkRepositoryAndRecovery(outcome, job.Keep);
        });
}

// Keep 1 over three snapshots, one of them a whole-copy snapshot: the attempt publishes one
// more, then verifies and deletes three and collects their chunks.
TEST_F(FaultSweep, RetentionAndChunkCollectionLoseNothingWhereverTheyFail) {
  buildStart(2, true);
  job.Keep = 1;
  sweep([this](FileSystem& fs) { return backupAttempt(fs); },
        [this](const Fault&, const Status& outcome) {
          checkReceipt(outcome);
          checkRepositoryAndRecovery(outcome, 1);
        });
}

TEST_F(FaultSweep, AStateDocumentIsTheOldOrTheNewOneNeverTorn) {
  buildStart(1, false);
  std::string newState = formatJSON(stateDocument("new"), JsonStyle::indented);
  sweep([this](FileSystem& fs) { return writeJSON(fs, statePath, stateDocument("new")); },
        [&](const Fault& fault, const Status& outcome) {
          std::string now = hostFileSystem().readFile(statePath).value_or("");
          if (outcome) {
            EXPECT_EQ(now, newState);
          } else {
            EXPECT_TRUE(now == oldState || now == newState) << now;
          }
          auto left = hostFileSystem().readDir(parentPath(hostFlavour(), statePath));
          ASSERT_TRUE(left);
          for (const DirEntry& e : *left) {
            // Only a fault that also refuses the clean-up may leave the temporary file.
            if (!fault.forever) {
              EXPECT_FALSE(e.name.starts_with(".state-")) << e.name;
            }
          }
          ASSERT_TRUE(writeJSON(hostFileSystem(), statePath, stateDocument("next")));
        });
}

}  // namespace
}  // namespace corvane::testing
