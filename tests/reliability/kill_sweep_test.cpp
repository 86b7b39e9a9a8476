// Backups killed at a random moment, by SIGKILL or TerminateProcess, through the real
// executable. After each kill nothing that a run reported is lost, no unfinished snapshot is
// listed, the next backup succeeds and its snapshot restores byte for byte.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <iostream>
#include <thread>

#include "platform/clock.h"
#include "platform/process.h"
#include "platform/sha256.h"
#include "reliability/reliability.h"
#include "repository/layout.h"
#include "repository/manifest.h"
#include "support/corvane_runner.h"
#include "support/temp_dir.h"
#include "support/tree.h"

namespace corvane::testing {
namespace {

constexpr int kSweepKeep = 3;

// Waits until `condition` holds; false when it still does not after two minutes.
bool eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 120000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

class KillSweep : public ::testing::Test {
 protected:
  KillSweep() : repository(joinPath(hostFlavour(), dir.at("backups"), "Sweep")) {}

  // Writes the source tree and a configuration that backs it up with `keep`.
  void prepare(int smallFiles, bool withLargeFile, int keep) {
    source.emplace(dir.at("source"), smallFiles, withLargeFile);
    source->write();
    useKeep(keep);
  }
  void useKeep(int keep) {
    config = dir.write("config/config.json", configText({sweepJob(source->root(), dir.at("backups"), keep)}));
  }

  // A backup that runs to its end; returns how long it took.
  int64_t backupToTheEnd() {
    int64_t start = monotonicNanos();
    ProcessResult r = runCorvane({"backup", "-config", config, "-log", log()});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return monotonicNanos() - start;
  }

  // Starts a backup and kills it once `ready` says so and a further random delay of at most
  // `spreadNanos` has passed (unless it ends by itself first).
  void killBackup(const std::function<bool()>& ready, int64_t spreadNanos) {
    auto child = startProcess(corvanePath(), {"backup", "-config", config, "-log", log()});
    ASSERT_TRUE(child) << child.error().message();
    ASSERT_TRUE(eventually(ready));
    std::this_thread::sleep_for(std::chrono::nanoseconds(randomBetween(0, spreadNanos)));
    ASSERT_TRUE((*child)->kill());
    auto ended = (*child)->wait();
    ASSERT_TRUE(ended) << ended.error().message();
    ++(ended->exitCode == kKilledExitCode ? killed : finished);
  }

  // Everything a kill must leave intact, then a backup that succeeds and restores exactly.
  void checkAfterKill(int round, std::vector<std::string> reported = {}) {
    std::vector<std::string> listed = listedSnapshots(hostFileSystem(), repository);
    std::vector<std::string> logged = reportedSnapshots(hostFileSystem().readFile(log()).value_or(""));
    reported.insert(reported.end(), logged.begin(), logged.end());
    EXPECT_EQ(lostReportedSnapshots(reported, listed, kSweepKeep), std::vector<std::string>{});
    for (const std::string& snapshot : listed) {
      ProcessResult verified = runCorvane({"verify", "-snapshot", snapshot});
      EXPECT_EQ(verified.exitCode, 0) << snapshot << "\n" << verified.output;
    }
    EXPECT_EQ(missingChunks(hostFileSystem(), repository), std::vector<std::string>{});
    checkPartialFolders(round);

    std::vector<std::string> before = listed;
    backupToTheEnd();
    listed = listedSnapshots(hostFileSystem(), repository);
    ASSERT_FALSE(listed.empty());
    std::string target = dir.at("restored-" + std::to_string(round));
    ProcessResult restored = runCorvane({"restore", "-snapshot", listed.back(), "-target", target});
    ASSERT_EQ(restored.exitCode, 0) << restored.output;
    EXPECT_EQ(treeDifference(readTree(source->root()), readTree(target)), "") << listed.back();
    ASSERT_TRUE(hostFileSystem().removeAll(target));
  }

  // An unfinished snapshot is never listed (checked by the listing's own rule above), and a
  // restore of one either fails or, when its manifest was complete, yields exactly what that
  // manifest records: a restore never reports success for bytes it did not check.
  void checkPartialFolders(int round) {
    auto entries = hostFileSystem().readDir(repository);
    ASSERT_TRUE(entries);
    for (const DirEntry& entry : *entries) {
      if (!entry.name.starts_with(kPartialPrefix)) continue;
      partialsLeft.insert(entry.name);
      std::string partial = joinPath(hostFlavour(), repository, entry.name);
      std::string target = dir.at("partial-restore-" + std::to_string(round));
      ProcessResult r = runCorvane({"restore", "-snapshot", partial, "-target", target});
      if (r.exitCode == 0) checkRestoredAsRecorded(partial, target);
      (void)hostFileSystem().removeAll(target);
    }
  }

  void checkRestoredAsRecorded(const std::string& partial, const std::string& target) {
    auto manifest = readManifest(hostFileSystem(), partial);
    ASSERT_TRUE(manifest) << "restored from a folder whose manifest does not read: " << partial;
    for (const Entry& entry : manifest->Entries) {
      auto path = safePath(hostFlavour(), target, entry.Path);
      ASSERT_TRUE(path);
      if (entry.Directory) continue;
      auto bytes = hostFileSystem().readFile(*path);
      ASSERT_TRUE(bytes) << *path;
      EXPECT_EQ(sha256Hex(*bytes), entry.SHA256) << *path;
    }
  }

  std::string log() const { return dir.at("config/events.log"); }
  bool logShowsSnapshotCreated() const {
    return !reportedSnapshots(hostFileSystem().readFile(log()).value_or("")).empty();
  }

  TempDir dir;
  std::optional<MixedTree> source;
  std::string repository, config;
  int killed = 0, finished = 0;
  std::set<std::string> partialsLeft;
};

TEST_F(KillSweep, BackupsKilledAtARandomMomentLoseNothing) {
  prepare(hostFlavour() == PathFlavour::windows ? 40 : 150, true, kSweepKeep);
  int64_t duration = backupToTheEnd();
  int total = hostFlavour() == PathFlavour::windows ? rounds(3, 10) : rounds(10, 100);
  for (int round = 1; round <= total; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    source->change(round);
    killBackup([] { return true; }, duration * 6 / 5);
    checkAfterKill(round);
    if (HasFatalFailure()) return;
  }
  std::cout << "[ figures  ] backups killed: " << killed << ", ran to the end before the kill: " << finished
            << ", unfinished folders left: " << partialsLeft.size() << "; nothing lost" << std::endl;
}

// Ten snapshots and Keep 3: each run publishes one more, then verifies and deletes seven and
// collects their chunks, and is killed somewhere in that work.
TEST_F(KillSweep, BackupsKilledDuringRetentionAndChunkCollectionLoseNoChunk) {
  prepare(60, false, 100);
  for (int i = 0; i < 10; ++i) {
    source->change(100 + i);
    ProcessResult r = runCorvane({"backup", "-config", config});
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  std::string saved = dir.at("ten-snapshots");
  copyTree(repository, saved);
  std::vector<std::string> earlier = listedSnapshots(hostFileSystem(), repository);
  ASSERT_EQ(earlier.size(), 10u);
  useKeep(kSweepKeep);

  int total = hostFlavour() == PathFlavour::windows ? rounds(3, 10) : rounds(10, 100);
  int64_t retention = 0;
  for (int round = 0; round <= total; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(hostFileSystem().removeAll(repository));
    copyTree(saved, repository);
    source->change(round);
    (void)hostFileSystem().remove(log());
    auto published = [&] { return logShowsSnapshotCreated(); };
    if (round == 0) {
      // Measures how long the steps after publication take, to spread the kills over them.
      auto child = startProcess(corvanePath(), {"backup", "-config", config, "-log", log()});
      ASSERT_TRUE(child) << child.error().message();
      ASSERT_TRUE(eventually(published));
      int64_t start = monotonicNanos();
      ASSERT_TRUE((*child)->wait());
      retention = monotonicNanos() - start;
      continue;
    }
    killBackup(published, retention);
    checkAfterKill(round, earlier);
    if (HasFatalFailure()) return;
  }
  std::cout << "[ figures  ] backups killed after publication (retention, chunk collection): " << killed
            << ", ran to the end before the kill: " << finished << "; no chunk lost" << std::endl;
}

}  // namespace
}  // namespace corvane::testing
