// Power cuts, modelled: a backup attempt (and one that applies retention) runs over a double
// that remembers only what was flushed, and the power is cut at every call in turn. What a
// restarted computer would find must hold every snapshot acknowledged before the cut, each of
// them verifying, and a receipt that is whole; and a backup on it must succeed.
#include <gtest/gtest.h>

#include <iostream>

#include "backup/receipt.h"
#include "core/events.h"
#include "core/state_files.h"
#include "reliability/reliability.h"
#include "repository/layout.h"
#include "support/power_loss_fs.h"
#include "support/repository/repo_builder.h"
#include "support/temp_dir.h"
#include "support/tree.h"

namespace corvane::testing {
namespace {

std::string join(const std::string& a, std::string_view b) { return joinPath(hostFlavour(), a, b); }

TEST(PowerLossFileSystem, KeepsOnlyFlushedBytesUnderFlushedNames) {
  TempDir dir;
  dir.write("old.txt", "old");
  PowerLossFileSystem fs(hostFileSystem(), dir.path());
  auto write = [&](const std::string& path, std::string_view bytes, bool flush) {
    auto file = fs.createExclusive(path, 0600);
    ASSERT_TRUE(file);
    ASSERT_TRUE((*file)->write(std::as_bytes(std::span(bytes.data(), bytes.size()))));
    if (flush) {
      ASSERT_TRUE((*file)->sync());
    }
    ASSERT_TRUE((*file)->close());
  };
  write(dir.at("flushed.txt"), "flushed", true);
  write(dir.at("unflushed.txt"), "unflushed", false);
  ASSERT_TRUE(fs.makeDir(dir.at("folder"), 0700));
  ASSERT_TRUE(fs.syncDir(dir.path()));
  write(dir.at("folder/lost-name.txt"), "synced bytes, name never synced", true);
  write(dir.at("temporary"), "renamed", true);
  ASSERT_TRUE(fs.rename(dir.at("temporary"), dir.at("renamed.txt")));
  ASSERT_TRUE(fs.remove(dir.at("old.txt")));

  std::string after = dir.at("after");
  ASSERT_TRUE(fs.writeSurvivors(after));
  std::vector<TreeItem> survived = readTree(after);
  for (TreeItem& item : survived) item.modified = 0;
  PathFlavour f = hostFlavour();
  std::vector<TreeItem> want = {{"flushed.txt", false, "flushed", 0},
                                {"folder", true, "", 0},
                                {"old.txt", false, "old", 0},
                                {"unflushed.txt", false, "", 0}};
  EXPECT_EQ(survived, want);

  ASSERT_TRUE(fs.syncDir(dir.path()));
  fs.cutPowerAt(fs.calls() + 2);
  EXPECT_TRUE(fs.syncDir(dir.at("folder")));
  EXPECT_FALSE(fs.remove(dir.at("flushed.txt")));
  EXPECT_TRUE(fs.powerCut());
  ASSERT_TRUE(fs.writeSurvivors(dir.at("later")));
  EXPECT_EQ(hostFileSystem().readFile(joinPath(f, dir.at("later"), "renamed.txt")).value_or(""), "renamed");
  EXPECT_EQ(hostFileSystem().readFile(dir.at("later/folder/lost-name.txt")).value_or(""),
            "synced bytes, name never synced");
  EXPECT_TRUE(hostFileSystem().status(dir.at("later/flushed.txt")));
  EXPECT_FALSE(hostFileSystem().status(dir.at("later/old.txt")));
}

// Everything of one attempt lives below `root`: the source, the configuration folder with its
// receipts and the destination.
struct Place {
  explicit Place(std::string r) : root(std::move(r)) {
    job.Name = "Power";
    job.Source = join(root, "source");
    job.Destination = join(root, "backups");
    job.Keep = 100;
    configPath = join(join(root, "config"), "config.json");
  }
  std::string repository() const { return job.repository(hostFlavour()); }

  std::string root;
  Job job;
  std::string configPath;
};

// The parameter says whether the file system can be flushed as a whole (syncFileSystem), as
// Linux can; without, callers flush folder by folder, as on Windows.
class PowerCut : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam() && hostFlavour() == PathFlavour::windows) {
      GTEST_SKIP() << "this platform cannot flush a whole file system";
    }
  }

  PowerCut() : start(dir.at("start")) {
    setEventSink([this](std::string_view line) { events += line; });
  }
  ~PowerCut() override { setEventSink(nullptr); }

  // `count` snapshots and their receipt, with a changed source waiting for the next attempt.
  void buildStart(int count) {
    for (int i = 0; i < count; ++i) {
      writeSource(i);
      auto done = performBackup(hostFileSystem(), start.configPath, std::nullopt, start.job);
      ASSERT_TRUE(done) << done.error().message();
    }
    writeSource(count);
    for (const std::string& path : listedSnapshots(hostFileSystem(), start.repository())) {
      startSnapshots.push_back(baseName(hostFlavour(), path));
    }
    startReceipt = hostFileSystem().readFile(receiptPath(start.configPath, start.job)).value_or("");
  }

  void writeSource(int round) {
    dir.write("start/source/a.txt", "round " + std::to_string(round));
    dir.write("start/source/empty.txt", "");
    dir.write("start/source/Nested/b.bin", patternBytes(3000, 1 + round % 2));
    dir.write("start/source/Nested/Deeper/same.txt", "unchanged");
  }

  // Runs the attempt from a fresh copy of the start, cutting the power at call `cut` (never,
  // when 0); returns the place where the survivors were written and whether the attempt
  // succeeded.
  std::pair<Place, bool> attempt(int cut, int keep, int& calls) {
    Place work(dir.at("work"));
    Place after(dir.at("after"));
    (void)hostFileSystem().removeAll(work.root);
    (void)hostFileSystem().removeAll(after.root);
    copyTree(start.root, work.root);
    work.job.Keep = keep;
    PowerLossFileSystem fs(hostFileSystem(), work.root);
    if (!GetParam()) fs.refuseWholeFlushes();
    if (cut > 0) fs.cutPowerAt(cut);
    events.clear();
    auto done = performBackup(fs, work.configPath, std::nullopt, work.job);
    calls = fs.calls();
    EXPECT_TRUE(fs.writeSurvivors(after.root));
    after.job.Keep = keep;
    return {after, done.has_value()};
  }

  // What must hold on the survivors of every cut.
  void checkSurvivors(const Place& after, bool acknowledged, int keep) {
    std::string repository = after.repository();
    std::vector<std::string> listed = listedSnapshots(hostFileSystem(), repository);
    EXPECT_EQ(repositoryProblems(hostFileSystem(), repository), std::vector<std::string>{});
    std::vector<std::string> earlier;
    for (const std::string& name : startSnapshots) earlier.push_back(join(repository, name));
    EXPECT_EQ(lostReportedSnapshots(earlier, listed, keep), std::vector<std::string>{});
    std::string receipt = hostFileSystem().readFile(receiptPath(after.configPath, after.job)).value_or("");
    for (const std::string& reported : reportedSnapshots(events)) {
      std::string name = baseName(hostFlavour(), reported);
      EXPECT_TRUE(hostFileSystem().status(join(join(repository, name), kManifestFileName)))
          << "the reported snapshot " << name << " survives";
    }
    if (acknowledged) {
      ASSERT_FALSE(listed.empty()) << "the snapshot of an attempt that reported success survives";
      if (!startSnapshots.empty()) {
        EXPECT_GT(baseName(hostFlavour(), listed.back()), startSnapshots.back())
            << "the snapshot of an attempt that reported success survives";
      }
      EXPECT_TRUE(readReceipt(hostFileSystem(), after.configPath, after.job).Success) << receipt;
    } else if (receipt != startReceipt) {
      EXPECT_TRUE(parseJSON(receipt)) << "torn receipt: " << receipt;
    }
    auto next = performBackup(hostFileSystem(), after.configPath, std::nullopt, after.job);
    EXPECT_TRUE(next) << next.error().message();
    EXPECT_EQ(repositoryProblems(hostFileSystem(), repository), std::vector<std::string>{});
  }

  void sweep(int keep) {
    int calls = 0;
    auto [whole, succeeded] = attempt(0, keep, calls);
    ASSERT_TRUE(succeeded);
    {
      SCOPED_TRACE("power cut after the attempt");
      checkSurvivors(whole, true, keep);
    }
    // Under Wine every attempt is slow: the short run cuts at about 25 calls spread over the
    // attempt, from a random first one.
    int step = hostFlavour() == PathFlavour::windows ? rounds(std::max(1, calls / 25), 1) : 1;
    int cuts = 1;
    for (int cut = static_cast<int>(randomBetween(1, step)); cut <= calls; cut += step, ++cuts) {
      SCOPED_TRACE("power cut at call " + std::to_string(cut));
      int ignored = 0;
      auto [after, acknowledged] = attempt(cut, keep, ignored);
      checkSurvivors(after, acknowledged, keep);
      if (HasFatalFailure()) return;
    }
    std::cout << "[ figures  ] " << calls << " calls, power cuts: " << cuts << "; nothing lost" << std::endl;
  }

  TempDir dir;
  Place start;
  std::vector<std::string> startSnapshots;
  std::string startReceipt;
  std::string events;  // the event lines of the latest attempt
};

TEST_P(PowerCut, TheFirstBackupOfAJobLosesNothingWhereverThePowerIsCut) {
  buildStart(0);
  sweep(100);
}

TEST_P(PowerCut, ABackupAttemptCutAtAnyCallLosesNoAcknowledgedSnapshot) {
  buildStart(2);
  sweep(100);
}

TEST_P(PowerCut, RetentionCutAtAnyCallLosesNoChunkOfARemainingSnapshot) {
  buildStart(3);
  sweep(1);
}

INSTANTIATE_TEST_SUITE_P(Flushes, PowerCut, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "WholeFileSystem" : "FolderByFolder";
                         });

}  // namespace
}  // namespace corvane::testing
