/*
 * Tests for verify and verifyUnlocked. Each test builds a repository on disk with RepoBuilder,
 * either chunked (addChunked, read through the chunk store) or whole copy (addWhole, files kept
 * under "data"). It damages one thing and checks the exact message or error kind. Wrapping file
 * systems record which paths are opened, sample the lock state during reads, or report a folder as
 * a junction. Each table case builds its own TempDir and repository, so one case's damage never
 * reaches the next.
 */
#include "repository/verify.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "core/lock.h"
#include "repository/chunk_store.h"
#include "repository/layout.h"
#include "support/fault_fs.h"
#include "support/links.h"
#include "support/repository/junction_fs.h"
#include "support/repository/repo_builder.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

using testing::file;
using testing::folder;
using testing::patternBytes;
using testing::RepoBuilder;
using testing::replaceFile;
using testing::TempDir;

std::string join(const std::string& a, std::string_view b) { return joinPath(hostFlavour(), a, b); }

// Turns success and failure into one string, so a single EXPECT_EQ covers both; "verified" stands
// for success in the case tables below.
std::string outcome(const Result<Manifest>& got) { return got ? "verified" : got.error().message(); }

// Verifies `snapshot` and expects the message `want`, or a missing-file error of the platform
// when `want` is null (its wording differs between platforms).
void expectVerified(const std::string& snapshot, const char* want) {
  // verifyUnlocked takes no lock, so these checks need no ".lock" in the repository.
  auto got = verifyUnlocked(hostFileSystem(), snapshot);
  if (want == nullptr) {
    ASSERT_FALSE(got);
    // The streamed message is shown only when the kind differs, to tell which failure came
    // instead.
    EXPECT_EQ(got.error().kind(), ErrorKind::notFound) << got.error().message();
  } else {
    EXPECT_EQ(outcome(got), want);
  }
}

// One hundred bytes past kChunkSize, so the chunked layout stores this file as two chunks;
// secondChunk and the index 1 cases below rely on that.
const std::string kBig = patternBytes(kChunkSize + 100, 11);

// Covers a file of two chunks, an empty file, a small file and an empty folder.
std::vector<testing::Item> sampleTree() {
  return {folder("d"), file("d/big.bin", kBig), file("d/empty", ""), file("d/a.txt", "hello"),
          folder("d/sub")};
}

TEST(VerifyUnlocked, AcceptsIntactSnapshotsOfBothVersions) {
  TempDir dir;
  RepoBuilder repo(dir.at("repo"));
  std::string chunked = repo.addChunked(testing::snapshotName(1), sampleTree());
  std::string whole = repo.addWhole(testing::snapshotName(2), sampleTree());
  // Built with addWhole's last argument false, and still expected to verify like the others.
  std::string noChecksum = repo.addWhole(testing::snapshotName(3), sampleTree(), false);
  // A ".partial-" folder is verified in the same way as a finished snapshot.
  std::string partial = repo.addChunked(".partial-42", sampleTree());
  for (const std::string& snapshot : {chunked, whole, noChecksum, partial}) {
    SCOPED_TRACE(snapshot);
    auto got = verifyUnlocked(hostFileSystem(), snapshot);
    ASSERT_TRUE(got) << got.error().message();
    // Comparing formatted manifests checks that the returned manifest is the one the builder
    // recorded, not just that verification passed.
    EXPECT_EQ(formatManifest(*got), formatManifest(repo.manifest(baseName(hostFlavour(), snapshot))));
  }
}

TEST(VerifyUnlocked, NamesEachDamageOfAChunkedSnapshot) {
  struct Case {
    const char* name;
    std::function<void(RepoBuilder&, const std::string& snapshot)> damage;
    const char* want;  // nullptr: the file system's not-found failure
  };
  // Damaging the second chunk rather than the first shows that verification reads every chunk of a
  // file.
  auto secondChunk = [](RepoBuilder& r, const std::string& s) {
    return r.objectPath(r.chunksOf(baseName(hostFlavour(), s), "d/big.bin")[1]);
  };
  // Deleting "data" from a chunked snapshot still verifies, because its file bytes come only from
  // the chunk store. A truncated chunk fails with a message that names no path, while an altered
  // one names the file.
  const Case cases[] = {
      {"data folder deleted",
       [](RepoBuilder&, const std::string& s) { ASSERT_TRUE(hostFileSystem().removeAll(join(s, "data"))); },
       "verified"},
      {"object deleted",
       [&](RepoBuilder& r, const std::string& s) { ASSERT_TRUE(hostFileSystem().remove(secondChunk(r, s))); },
       nullptr},
      {"object truncated",
       [&](RepoBuilder& r, const std::string& s) { replaceFile(secondChunk(r, s), "short"); },
       "chunk size/type mismatch"},
      {"object altered",
       [&](RepoBuilder& r, const std::string& s) { testing::flipByte(secondChunk(r, s), 50); },
       "chunk checksum mismatch: d/big.bin"},
      {"manifest altered",
       [](RepoBuilder&, const std::string& s) { testing::alterManifest(s); },
       "manifest checksum mismatch"},
      {"store marker deleted",
       [](RepoBuilder& r, const std::string&) {
         // The store marker is read when the chunk store is opened, so losing it gives a not-found
         // failure although no object is damaged.
         ASSERT_TRUE(hostFileSystem().remove(join(join(r.repository(), kObjectsFolderName), kStoreMarkerName)));
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    RepoBuilder repo(dir.at("repo"));
    std::string snapshot = repo.addChunked(testing::snapshotName(1), sampleTree());
    // Damage is applied after the snapshot is complete, so the manifest and its checksum stay as
    // built unless the case alters them.
    c.damage(repo, snapshot);
    expectVerified(snapshot, c.want);
  }
}

TEST(VerifyUnlocked, NamesEachDamageOfAWholeCopySnapshot) {
  struct Case {
    const char* name;
    std::function<void(const std::string& data)> damage;
    const char* want;  // nullptr: the file system's not-found failure
  };
  // Size is checked before hashing. "hello" grown to "hello!" is 6 bytes against a recorded 5, so
  // it fails on size. "jello" keeps 5 bytes, passes the size check and fails only on the digest.
  const Case cases[] = {
      {"file replaced by a folder",
       [](const std::string& data) {
         ASSERT_TRUE(hostFileSystem().remove(join(data, "d/a.txt")));
         // A folder where a file was recorded fails the regular-file test and gives the size/type
         // message.
         ASSERT_TRUE(hostFileSystem().makeDir(join(data, "d/a.txt"), 0700));
       },
       "size/type mismatch: d/a.txt"},
      {"file grown", [](const std::string& data) { replaceFile(join(data, "d/a.txt"), "hello!"); },
       "size/type mismatch: d/a.txt"},
      {"file altered", [](const std::string& data) { replaceFile(join(data, "d/a.txt"), "jello"); },
       "checksum mismatch: d/a.txt"},
      {"folder replaced by a file",
       [](const std::string& data) {
         ASSERT_TRUE(hostFileSystem().remove(join(data, "d/sub")));
         // An empty file where a folder was recorded gives "expected directory".
         replaceFile(join(data, "d/sub"), "");
       },
       "expected directory"},
      {"file deleted", [](const std::string& data) { ASSERT_TRUE(hostFileSystem().remove(join(data, "d/a.txt"))); },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    RepoBuilder repo(dir.at("repo"));
    std::string snapshot = repo.addWhole(testing::snapshotName(1), sampleTree());
    c.damage(join(snapshot, "data"));
    expectVerified(snapshot, c.want);
  }
}

TEST(VerifyUnlocked, RefusesALinkInAWholeCopySnapshot) {
  TempDir dir;
  RepoBuilder repo(dir.at("repo"));
  std::string snapshot = repo.addWhole(testing::snapshotName(1), {folder("d"), file("d/a.txt", "hello")});
  // The link's target holds the same "hello", so only the link itself can cause the refusal:
  // linkStatus reports the link and does not follow it.
  std::string stored = join(join(snapshot, "data"), "d/a.txt");
  std::string target = dir.write("elsewhere.txt", "hello");
  ASSERT_TRUE(hostFileSystem().remove(stored));
  Status linked = testing::makeSymlink(target, stored, false);
  // Skipped, not failed, where the platform refuses to create a file link.
  if (!linked) GTEST_SKIP() << "this platform cannot make a file link: " << linked.error().message();
  EXPECT_EQ(outcome(verifyUnlocked(hostFileSystem(), snapshot)), "symlinks are unsupported");
}

TEST(VerifyUnlocked, RefusesAJunctionInAWholeCopySnapshot) {
  TempDir dir;
  RepoBuilder repo(dir.at("repo"));
  std::string snapshot = repo.addWhole(testing::snapshotName(1), {folder("d"), file("d/a.txt", "hello")});
  // The wrapper reports folder "d" as a link. The link test comes before the directory test, so
  // the folder entry is refused.
  testing::JunctionFileSystem fs({join(join(snapshot, "data"), "d")});
  EXPECT_EQ(outcome(verifyUnlocked(fs, snapshot)), "symlinks are unsupported");
}

// Both files are damaged without changing their length, so each would fail its digest. Only a.txt,
// first in the manifest, is named.
TEST(VerifyUnlocked, StopsAtTheFirstBadEntry) {
  TempDir dir;
  RepoBuilder repo(dir.at("repo"));
  std::string snapshot = repo.addWhole(testing::snapshotName(1),
                                       {file("a.txt", "one"), file("b.txt", "two")});
  replaceFile(join(join(snapshot, "data"), "a.txt"), "ONE");
  replaceFile(join(join(snapshot, "data"), "b.txt"), "TWO");
  EXPECT_EQ(outcome(verifyUnlocked(hostFileSystem(), snapshot)), "checksum mismatch: a.txt");
}

// Many entries are checked on two threads, yet the failure reported is that of the earliest
// damaged entry in manifest order, even when a later damage lies in a small file that is
// reached long before the earlier one, behind a large file, is done.
TEST(VerifyUnlocked, ReportsTheEarliestDamageInManifestOrder) {
  using Damage = std::function<void(RepoBuilder&, Manifest&)>;
  // The last chunk of an entry: for big.bin at index 1 this is its second chunk, and for each
  // small file its only one.
  auto objectOf = [](RepoBuilder& r, const Manifest& m, size_t index) {
    return r.objectPath(m.Entries[index].Chunks.back());
  };
  auto flip = [&](size_t index) -> Damage {
    return [=](RepoBuilder& r, Manifest& m) { testing::flipByte(objectOf(r, m, index), 1); };
  };
  auto remove = [&](size_t index) -> Damage {
    return [=](RepoBuilder& r, Manifest& m) { ASSERT_TRUE(hostFileSystem().remove(objectOf(r, m, index))); };
  };
  auto truncate = [&](size_t index) -> Damage {
    return [=](RepoBuilder& r, Manifest& m) { replaceFile(objectOf(r, m, index), "x"); };
  };
  // Changes the recorded digest rather than any object. It takes effect because writeManifest
  // rewrites the manifest after both damages. The expected failures are digest mismatches, not a
  // manifest checksum mismatch.
  auto wrongDigest = [](size_t index) -> Damage {
    return [=](RepoBuilder&, Manifest& m) { m.Entries[index].SHA256 = std::string(64, 'a'); };
  };
  struct Case {
    const char* name;
    Damage earlier, later;
    const char* want;  // nullptr: the file system's not-found failure
  };
  // Entry 0 is a folder, entry 1 a file of two chunks, entries 2.. files of one chunk.
  const Case cases[] = {
      {"large file altered, small one gone", flip(1), remove(9), "chunk checksum mismatch: big.bin"},
      {"large file's digest wrong, small one altered", wrongDigest(1), flip(3), "checksum mismatch: big.bin"},
      {"small file's digest wrong, later one altered", wrongDigest(4), flip(20), "checksum mismatch: f02.txt"},
      {"small file truncated, next one altered", truncate(12), flip(13), "chunk size/type mismatch"},
      {"small file gone, later one altered", remove(6), flip(30), nullptr},
      {"small file altered, later digest wrong", flip(25), wrongDigest(26), "chunk checksum mismatch: f23.txt"},
  };
  // Entry indices from 2 upward are f(index-2), zero-padded below ten. So wrongDigest(4) names
  // f02.txt and flip(25) names f23.txt, as the cases expect.
  std::vector<testing::Item> items = {folder("d"), file("big.bin", kBig)};
  for (int i = 0; i < 40; ++i) {
    std::string name = (i < 10 ? "f0" : "f") + std::to_string(i) + ".txt";
    items.push_back(file(name, "small file " + std::to_string(i)));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    RepoBuilder repo(dir.at("repo"));
    std::string name = testing::snapshotName(1);
    repo.addChunked(name, items);
    Manifest manifest = repo.manifest(name);
    // Both damages are in place before the manifest is written, so verification meets both and
    // must report the earlier one.
    c.later(repo, manifest);
    c.earlier(repo, manifest);
    std::string snapshot = repo.writeManifest(name, manifest);
    expectVerified(snapshot, c.want);
  }
}

// With no entries the walk checks nothing. The chunk store is still opened, so its marker is read,
// and no object or data path is opened.
TEST(VerifyUnlocked, AnEmptySnapshotReadsOnlyItsManifestChecksumAndMarker) {
  TempDir dir;
  RepoBuilder repo(dir.at("repo"));
  std::string snapshot = repo.addChunked(testing::snapshotName(1), {});
  testing::FaultFileSystem fs(hostFileSystem());
  std::set<std::string> opened;
  fs.onCall([&](const std::string& op, const std::string& path) {
    if (op == "openRead" || op == "openDir") opened.insert(path);
  });
  auto got = verifyUnlocked(fs, snapshot);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(opened, (std::set<std::string>{
                        join(snapshot, kManifestFileName), join(snapshot, kChecksumFileName),
                        join(join(repo.repository(), kObjectsFolderName), kStoreMarkerName)}));
}

TEST(VerifyUnlocked, NeedsAManifest) {
  TempDir dir;
  EXPECT_EQ(outcome(verifyUnlocked(hostFileSystem(), "")), "-snapshot is required");
  // A ".partial-" folder with "data" but no manifest fails with not-found from reading the
  // manifest.
  auto got = verifyUnlocked(hostFileSystem(), dir.mkdir("repo/.partial-7/data"));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind(), ErrorKind::notFound);
}

TEST(Verify, ChecksThePathBeforeTakingTheLock) {
  TempDir dir;
  EXPECT_EQ(outcome(verify(hostFileSystem(), "")), "-snapshot is required");
  EXPECT_EQ(outcome(verify(hostFileSystem(), dir.at("repo/missing"))),
            "snapshot folder is missing or invalid");
  EXPECT_EQ(outcome(verify(hostFileSystem(), dir.write("repo/a-file", "x"))),
            "snapshot folder is missing or invalid");
  EXPECT_FALSE(hostFileSystem().status(dir.at("repo/.lock")));
}

TEST(Verify, HoldsTheRepositoryLockWhileItRuns) {
  TempDir dir;
  RepoBuilder repo(dir.at("repo"));
  std::string snapshot = repo.addChunked(testing::snapshotName(1), {file("a", "abc")});
  std::string lockPath = join(repo.repository(), kLockFileName);

  testing::FaultFileSystem fs(hostFileSystem());
  bool heldWhileReading = false;
  fs.onCall([&](const std::string& op, const std::string&) {
    // Sampled on each read until it first sees the lock held, then left true.
    if (op == "read" && !heldWhileReading) heldWhileReading = lockHeld(hostFileSystem(), lockPath);
  });
  auto got = verify(fs, snapshot);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_TRUE(heldWhileReading);
  // The lock is released once verify returns, whether or not the later case finds the repository
  // busy.
  EXPECT_FALSE(lockHeld(hostFileSystem(), lockPath));

  auto lock = acquireLock(hostFileSystem(), lockPath);
  ASSERT_TRUE(lock);
  // With the test holding the lock, verify fails with errAlreadyRunning and its fixed message.
  auto busy = verify(hostFileSystem(), snapshot);
  ASSERT_FALSE(busy);
  EXPECT_TRUE(isError(busy.error(), errAlreadyRunning()));
  EXPECT_EQ(busy.error().message(), "Backup is already running; the next hourly check will try again");
}

}  // namespace
}  // namespace corvane
