/*
 * Tests restore against repositories built by RepoBuilder in a temporary folder: refused requests,
 * a full rebuild with file times, flushing, whole-copy snapshots, the lock, damage found by
 * verification or after it, and an empty snapshot, plus copyFile on its own. Several tests wrap
 * the host file system in FaultFileSystem and watch or alter its calls through onCall.
 */
#include "repository/restore.h"

#include <gtest/gtest.h>

#include <map>

#include "core/lock.h"
#include "repository/chunk_store.h"
#include "support/fault_fs.h"
#include "support/repository/repo_builder.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

using testing::RepoBuilder;
using testing::TempDir;

// Turns a status into "ok" or its message, so expected outcomes compare as plain strings.
std::string outcome(const Status& s) { return s ? "ok" : s.error().message(); }

class Restore : public ::testing::Test {
 protected:
  // The repository lies at dest/Docs; snapshot 1 is chunked, with a file seven bytes longer than
  // one chunk, so it spans two, an empty file and two folders.
  Restore() : repo(dir.at("dest/Docs")) {
    snapshot = repo.addChunked(testing::snapshotName(1), {testing::folder("a"),
                                                          testing::file("a/big.bin", testing::patternBytes(kChunkSize + 7)),
                                                          testing::file("a/empty.txt", ""),
                                                          testing::folder("b")});
  }
  bool exists(const std::string& path) { return hostFileSystem().linkStatus(path).has_value(); }

  TempDir dir;
  RepoBuilder repo;
  std::string snapshot;
};

TEST_F(Restore, RefusesBadRequestsBeforeTouchingAnything) {
  PathFlavour f = hostFlavour();
  std::string existing = dir.mkdir("exists");
  struct Case { std::string snapshot, target, want; };
  const Case cases[] = {
      {snapshot, "", "-target must be a new absolute folder"},
      {snapshot, "relative", "-target must be a new absolute folder"},
      {snapshot, f == PathFlavour::windows ? "\\rooted" : "rooted/x", "-target must be a new absolute folder"},
      {snapshot, existing, "restore target must not already exist"},
      {snapshot, dir.write("file", "x"), "restore target must not already exist"},
      {"", dir.at("new"), "-snapshot is required"},
      {snapshot, dir.at("dest/Docs/new"), "restore target must be outside the backup repository"},
      {dir.at("dest/Docs/nothing"), dir.at("new"), "snapshot folder is missing or invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want + " | " + c.target);
    EXPECT_EQ(outcome(restore(hostFileSystem(), c.snapshot, c.target)), c.want);
  }
  // Every refusal comes before makeDirAll, so none of the targets was created.
  EXPECT_FALSE(exists(dir.at("new")));
  EXPECT_FALSE(exists(dir.at("dest/Docs/new")));
}

TEST_F(Restore, RebuildsTheTreeWithFileTimes) {
  std::string target = dir.at("restored");
  ASSERT_EQ(outcome(restore(hostFileSystem(), snapshot, target)), "ok");
  EXPECT_EQ(dir.read("restored/a/big.bin"), testing::patternBytes(kChunkSize + 7));
  EXPECT_EQ(dir.read("restored/a/empty.txt"), "");
  auto empty = hostFileSystem().status(dir.at("restored/a/empty.txt"));
  ASSERT_TRUE(empty);
  // Even the empty file gets the builder's modification time, compared in nanoseconds since the
  // Unix epoch.
  EXPECT_EQ(empty->modifiedNanos, testing::builtModifiedTime().nanosSince(Time::fromUnix(0, 0)));
  EXPECT_TRUE(hostFileSystem().status(dir.at("restored/b")).value_or(FileInfo{}).isDirectory());
}

// Each restored file is flushed by itself, or, where the platform can, by one flush of the
// whole file system after the last file was written.
TEST_F(Restore, FlushesEveryRestoredFileBeforeItReturns) {
  testing::FaultFileSystem fs(hostFileSystem());
  std::string target = dir.at("restored");
  // createExclusive or write marks a path under the target unflushed; a later sync of that path,
  // or syncFileSystem of the target, marks it flushed.
  std::map<std::string, bool> flushed;  // restored file -> flushed since its last write
  fs.onCall([&](const std::string& op, const std::string& path) {
    if (path.starts_with(target) && (op == "createExclusive" || op == "write")) flushed[path] = false;
    if (op == "sync" && flushed.contains(path)) flushed[path] = true;
    if (op == "syncFileSystem" && path == target) {
      for (auto& entry : flushed) entry.second = true;
    }
  });
  ASSERT_EQ(outcome(restore(fs, snapshot, target)), "ok");
  // Only big.bin and empty.txt are created; folders never pass through createExclusive or write.
  EXPECT_EQ(flushed.size(), 2u);
  for (const auto& [path, done] : flushed) EXPECT_TRUE(done) << path;
}

TEST_F(Restore, RestoresWholeCopySnapshots) {
  std::string whole = repo.addWhole(testing::snapshotName(2), {testing::folder("d"), testing::file("d/x.txt", "x")});
  ASSERT_EQ(outcome(restore(hostFileSystem(), whole, dir.at("restored"))), "ok");
  EXPECT_EQ(dir.read("restored/d/x.txt"), "x");
}

TEST_F(Restore, WritesNothingWhenVerificationFailsOrTheRepositoryIsBusy) {
  std::string target = dir.at("restored");
  {
    // While the lock is held, restore fails with the already-running error before it verifies
    // anything.
    auto held = acquireLock(hostFileSystem(), joinPath(hostFlavour(), repo.repository(), ".lock"));
    ASSERT_TRUE(held);
    EXPECT_EQ(outcome(restore(hostFileSystem(), snapshot, target)), errAlreadyRunning().message());
  }
  // Flipping a byte of big.bin's second chunk makes verification fail before makeDirAll, so the
  // target is never created.
  testing::flipByte(repo.objectPath(repo.chunksOf(testing::snapshotName(1), "a/big.bin")[1]), 3);
  EXPECT_EQ(outcome(restore(hostFileSystem(), snapshot, target)), "chunk checksum mismatch: a/big.bin");
  EXPECT_FALSE(exists(target));
}

// Objects are read ahead of the files being written, yet an object damaged after verification
// stops the restore at its own file: every file before it is whole and none after it exists.
TEST_F(Restore, StopsAtAnObjectDamagedAfterVerification) {
  std::vector<testing::Item> items;
  for (int i = 0; i < 10; ++i) items.push_back(testing::file("f" + std::to_string(i), "file " + std::to_string(i)));
  // big.bin goes in at position 3 and spans three chunks, so several objects are read ahead around
  // it.
  items.insert(items.begin() + 3, testing::file("big.bin", testing::patternBytes(2 * kChunkSize + 1, 3)));
  std::string name = testing::snapshotName(4);
  std::string many = repo.addChunked(name, items);
  std::string target = dir.at("restored");
  std::string damaged = repo.objectPath(repo.chunksOf(name, "f7")[0]);
  testing::FaultFileSystem fs(hostFileSystem());
  bool done = false;
  fs.onCall([&](const std::string& op, const std::string& path) {
    // The object is damaged at the first file creation, after verification has passed, so only the
    // restore's own reads can meet it.
    if (op == "createExclusive" && path.starts_with(target) && !done) {
      testing::flipByte(damaged, 0);
      done = true;
    }
  });
  EXPECT_EQ(outcome(restore(fs, many, target)), "chunk checksum mismatch: f7");
  for (const testing::Item& item : items) {
    SCOPED_TRACE(item.path);
    // f7 itself falls in neither branch, so its state is not checked.
    bool before = item.path == "big.bin" || item.path < "f7";
    if (before) EXPECT_EQ(dir.read("restored/" + item.path), *item.content);
    if (item.path > "f7") EXPECT_FALSE(exists(dir.at("restored/" + item.path)));
  }
}

TEST_F(Restore, AnEmptySnapshotMakesOnlyTheTarget) {
  std::string empty = repo.addChunked(testing::snapshotName(3), {});
  ASSERT_EQ(outcome(restore(hostFileSystem(), empty, dir.at("restored"))), "ok");
  // value_or with a one-element vector makes a failed readDir count as not empty.
  EXPECT_TRUE(hostFileSystem().readDir(dir.at("restored")).value_or(std::vector<DirEntry>{{}}).empty());
}

TEST(CopyFile, CopiesHashesAndKeepsTheTime) {
  TempDir dir;
  std::string source = dir.write("s.txt", "hello");
  ASSERT_TRUE(hostFileSystem().setTimes(source, 0, 1'000'000'000'123));
  auto copied = copyFile(hostFileSystem(), source, dir.at("out/d.txt"));
  ASSERT_TRUE(copied) << copied.error().message();
  EXPECT_EQ(copied->Size, 5);
  EXPECT_EQ(copied->SHA256, "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824");
  EXPECT_EQ(dir.read("out/d.txt"), "hello");
  EXPECT_EQ(copied->Modified.nanosSince(Time::fromUnix(0, 0)), hostFileSystem().status(source)->modifiedNanos);
  // A second copy to the same destination fails, since createExclusive will not take an existing
  // file.
  EXPECT_FALSE(copyFile(hostFileSystem(), source, dir.at("out/d.txt")));
  // A folder source fails the isRegular check before any destination folder is made.
  auto folder = copyFile(hostFileSystem(), dir.mkdir("f"), dir.at("out/f"));
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message(), "not a regular file");
}

}  // namespace
}  // namespace corvane
