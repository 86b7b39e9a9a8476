// Backups, listings, verification and restores end to end, through the real executable.
#include <gtest/gtest.h>

#include "backup/receipt.h"
#include "core/job_identity.h"
#include "core/lock.h"
#include "repository/layout.h"
#include "support/corvane_runner.h"
#include "support/repository/repo_builder.h"
#include "support/temp_dir.h"
#include "support/tree.h"

namespace corvane::testing {
namespace {

// 4 MiB; the tree holds one file of exactly this size and one a byte longer, to cover both sides
// of that size.
constexpr size_t kMiB4 = 4194304;

class BackupEndToEnd : public ::testing::Test {
 protected:
  // Builds a source tree with an empty file, identical contents in two folders, a non-ASCII name,
  // nested and empty folders, and a file and folder that *.tmp and Cache exclude.
  BackupEndToEnd() {
    source = dir.mkdir("Docs");
    dir.write("Docs/empty.txt", "");
    dir.write("Docs/exact.bin", patternBytes(kMiB4, 1));
    dir.write("Docs/plus-one.bin", patternBytes(kMiB4 + 1, 2));
    dir.write("Docs/copy-a.txt", "the same bytes");
    // Windows refuses <, > and " in names; & and ' are fine everywhere.
    dir.write(hostFlavour() == PathFlavour::windows ? "Docs/Báo cáo & 'notes'.txt" : "Docs/Báo cáo <Q1> & \"notes\".txt",
              "tiếng Việt");
    dir.write("Docs/Nested/Deeper/leaf.txt", "leaf");
    dir.mkdir("Docs/Empty");
    dir.write("Docs/Nested/copy-b.txt", "the same bytes");
    dir.write("Docs/skip.tmp", "excluded");
    dir.write("Docs/Cache/big.bin", "excluded folder");
    expected = dir.mkdir("expected");
    destination = dir.at("Backups");
  }

  // Writes the configuration under cfg/ and returns its path; job-results and receipts are kept
  // beside it.
  std::string writeConfig(const Json& job) { return dir.write("cfg/config.json", configText({job})); }

  Json docsJob() {
    return Json::object()
        .add("name", "Docs")
        .add("source", source)
        .add("destination", destination)
        .add("exclude", Json(std::vector<std::string>{"*.tmp", "Cache"}))
        .add("keep", 3);
  }

  // list prints event lines starting with { plus one snapshot name per other line; only the names
  // are returned.
  std::vector<std::string> listed(const std::string& config) {
    ProcessResult r = runCorvane({"list", "-config", config});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::vector<std::string> paths;
    for (const std::string& line : outputLines(r.output)) {
      if (!line.starts_with("{")) paths.push_back(line);
    }
    return paths;
  }

  TempDir dir;
  std::string source, expected, destination;
};

TEST_F(BackupEndToEnd, BacksUpListsVerifiesAndRestoresTheTree) {
  std::string config = writeConfig(docsJob());
  ProcessResult first = runCorvane({"backup", "-config", config});
  ASSERT_EQ(first.exitCode, 0) << first.output;
  EXPECT_EQ(statuses(first.output), (std::vector<std::string>{"started", "snapshot_created", "completed"}));

  std::vector<std::string> snapshotsListed = listed(config);
  ASSERT_EQ(snapshotsListed.size(), 1u);
  ProcessResult verified = runCorvane({"verify", "-snapshot", snapshotsListed[0]});
  EXPECT_EQ(verified.exitCode, 0) << verified.output;
  // A snapshot that verifies exits 0 and prints nothing.
  EXPECT_EQ(verified.output, "");

  std::string target = dir.at("restored");
  ProcessResult restored = runCorvane({"restore", "-snapshot", snapshotsListed[0], "-target", target});
  ASSERT_EQ(restored.exitCode, 0) << restored.output;

  std::vector<TreeItem> want = readTree(source);
  // The restore must match the source minus what the exclusions dropped, compared item by item in
  // readTree's order.
  std::erase_if(want, [](const TreeItem& i) { return i.path.ends_with(".tmp") || i.path.starts_with("Cache"); });
  std::vector<TreeItem> got = readTree(target);
  // Folder times are not restored; file times and bytes are.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], want[i]) << want[i].path;

  ProcessResult second = runCorvane({"backup", "-config", config});
  ASSERT_EQ(second.exitCode, 0) << second.output;
  // The second event line reports the snapshot, and stored_bytes 0 shows that an unchanged tree
  // stores no new data.
  std::string created = eventLines(second.output)[1];
  EXPECT_NE(created.find("\"stored_bytes\":0,"), std::string::npos) << created;
  EXPECT_EQ(listed(config).size(), 2u);
}

TEST_F(BackupEndToEnd, RestoresEachSourceOfAMultiSourceJobUnderItsLabel) {
  std::string other = dir.mkdir("More/Docs");
  dir.write("More/Docs/x.txt", "x");
  // An empty source with a sources list makes a multi-source job. Both folders are named Docs, yet
  // each restores under its own sourceLabel.
  Json multi = Json::object()
                   .add("name", "Docs")
                   .add("source", "")
                   .add("sources", Json(std::vector<std::string>{source, other}))
                   .add("destination", destination)
                   .add("exclude", Json(std::vector<std::string>{"*.tmp", "Cache"}))
                   .add("keep", 3);
  std::string config = writeConfig(multi);
  ASSERT_EQ(runCorvane({"backup", "-config", config}).exitCode, 0);
  std::vector<std::string> snaps = listed(config);
  ASSERT_EQ(snaps.size(), 1u);
  std::string target = dir.at("restored");
  ProcessResult r = runCorvane({"restore", "-snapshot", snaps[0], "-target", target});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  PathFlavour f = hostFlavour();
  EXPECT_EQ(dir.read("restored/" + sourceLabel(f, other) + "/x.txt"), "x");
  EXPECT_EQ(dir.read("restored/" + sourceLabel(f, source) + "/Nested/Deeper/leaf.txt"), "leaf");
}

TEST_F(BackupEndToEnd, FailsAtOnceWhileTheJobOrItsRepositoryIsLocked) {
  std::string config = writeConfig(docsJob());
  ASSERT_EQ(runCorvane({"backup", "-config", config}).exitCode, 0);
  std::string snapshot = listed(config).at(0);
  PathFlavour f = hostFlavour();
  std::string busy = errAlreadyRunning().message();
  {
    Job job;
    job.Name = "Docs";
    // The job lock is named by jobKey in cfg/job-results; while it is held, backup exits 1 with a
    // failed event carrying the already-running message.
    auto held = acquireLock(hostFileSystem(), joinPath(f, dir.at("cfg/job-results"), jobKey(job) + ".lock"));
    ASSERT_TRUE(held);
    ProcessResult r = runCorvane({"backup", "-config", config});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("\"error\":\"" + busy + "\",\"job\":\"Docs\",\"status\":\"failed\""), std::string::npos)
        << r.output;
  }
  // The repository lock is .lock in the job's folder under the destination, and its error names
  // that path.
  std::string repositoryLock = joinPath(f, joinPath(f, destination, "Docs"), ".lock");
  auto held = acquireLock(hostFileSystem(), repositoryLock);
  ASSERT_TRUE(held);
  ProcessResult r = runCorvane({"backup", "-config", config});
  EXPECT_EQ(r.exitCode, 1);
  std::string jsonLockPath = formatJSON(Json(repositoryLock), JsonStyle::compact);
  // formatJSON quotes and escapes the path; trimming the quotes lets it match the event's escaped
  // text, where Windows backslashes are doubled.
  jsonLockPath = jsonLockPath.substr(1, jsonLockPath.size() - 2);
  EXPECT_NE(r.output.find("job locked (after a crash, confirm no run is active before removing " + jsonLockPath +
                          "): " + busy),
            std::string::npos)
      << r.output;
  // verify and restore honour the repository lock too, and a refused restore does not create its
  // target.
  for (auto args : {std::vector<std::string>{"verify", "-snapshot", snapshot},
                    std::vector<std::string>{"restore", "-snapshot", snapshot, "-target", dir.at("new")}}) {
    ProcessResult locked = runCorvane(args);
    EXPECT_EQ(locked.exitCode, 1);
    EXPECT_NE(locked.output.find("\"error\":\"" + busy + "\""), std::string::npos) << locked.output;
  }
  EXPECT_FALSE(hostFileSystem().linkStatus(dir.at("new")));
}

TEST_F(BackupEndToEnd, WritesAReceiptForEveryAttempt) {
  std::string config = writeConfig(docsJob());
  ASSERT_EQ(runCorvane({"backup", "-config", config}).exitCode, 0);
  Job job;
  job.Name = "Docs";
  // A successful attempt's receipt has exactly these keys in this order, without error.
  std::string receipt = hostFileSystem().readFile(receiptPath(config, job)).value_or("");
  auto parsed = parseJSON(receipt);
  ASSERT_TRUE(parsed) << receipt;
  std::vector<std::string> keys;
  for (const auto& [key, value] : parsed->members()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"hash", "started", "finished", "success"}));

  // Removing the source makes the next backup fail, and its receipt then ends with an error key.
  ASSERT_TRUE(hostFileSystem().removeAll(source));
  ProcessResult failed = runCorvane({"backup", "-config", config});
  EXPECT_EQ(failed.exitCode, 1);
  parsed = parseJSON(hostFileSystem().readFile(receiptPath(config, job)).value_or(""));
  ASSERT_TRUE(parsed);
  keys.clear();
  for (const auto& [key, value] : parsed->members()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"hash", "started", "finished", "success", "error"}));
}

}  // namespace
}  // namespace corvane::testing
