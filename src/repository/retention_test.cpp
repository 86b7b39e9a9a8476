/*
 * Tests retention in three layers: retainedSnapshots on name lists with chosen clocks;
 * deleteSnapshot and collectUnusedChunks against repositories built in a temporary folder,
 * including links, junctions and moved paths; and applyRetention end to end. Fault file systems
 * record calls, fail chosen operations or swap a resolved path, to show that each refusal comes
 * before anything is removed. The last test fails each call in turn until a run gets through.
 */
#include "repository/retention.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/clock.h"
#include "platform/sha256.h"
#include "repository/chunk_store.h"
#include "repository/layout.h"
#include "repository/verify.h"
#include "support/fault_fs.h"
#include "support/links.h"
#include "support/repository/junction_fs.h"
#include "support/repository/repo_builder.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

using testing::file;
using testing::folder;
using testing::RepoBuilder;
using testing::TempDir;

// Joins with the host's path flavour, as the code under test does.
std::string join(const std::string& a, std::string_view b) { return joinPath(hostFlavour(), a, b); }

// Turns a status into "ok" or its message, so expected outcomes compare as plain strings.
std::string outcome(const Status& s) { return s ? "ok" : s.error().message(); }

// A job named job with the given Keep, KeepDays and Watch; every other field keeps its default.
Job jobKeeping(int64_t keep, int64_t keepDays, bool watch = false) {
  Job job;
  job.Name = "job";
  job.Keep = keep;
  job.KeepDays = keepDays;
  job.Watch = watch;
  return job;
}

// The snapshot name for a civil time with zero seconds and fraction.
std::string nameAt(int64_t year, int month, int day, int hour, int minute = 0) {
  return formatSnapshotName(Time::fromCivil({year, month, day, hour, minute, 0, 0}));
}

// The set is already ordered; this only turns it into a vector to compare with.
std::vector<std::string> sorted(std::set<std::string> names) { return {names.begin(), names.end()}; }

TEST(RetainedSnapshots, KeepsTheNewestByPosition) {
  std::vector<std::string> names;
  for (int i = 1; i <= 5; ++i) names.push_back(testing::snapshotName(i));
  Time now = Time::fromCivil({2025, 6, 1});
  // Keep 3 of five names with no day rule keeps the last three; Keep 9 keeps all five.
  EXPECT_EQ(sorted(retainedSnapshots(names, now, jobKeeping(3, 0))),
            (std::vector<std::string>{names[2], names[3], names[4]}));
  EXPECT_EQ(sorted(retainedSnapshots(names, now, jobKeeping(9, 0))), names);
  // No names keep nothing, even with day-based keeping on.
  EXPECT_TRUE(retainedSnapshots({}, now, jobKeeping(3, 7)).empty());
}

TEST(RetainedSnapshots, KeepsTheNewestOfEachRecentUtcDate) {
  std::vector<std::string> names;
  std::vector<std::string> want;
  // Two names a day, at 01:00 and 11:00, for 1 to 10 March; want takes the 11:00 name of days 4 to
  // 10.
  for (int day = 1; day <= 10; ++day) {
    names.push_back(nameAt(2025, 3, day, 1));
    names.push_back(nameAt(2025, 3, day, 11));
    if (day >= 4) want.push_back(names.back());
  }
  // With 7 days on 10 March the cutoff is 4 March, so seven names are kept; Keep 1 adds only the
  // newest, already kept as its day's latest.
  Time now = Time::fromCivil({2025, 3, 10, 12, 0, 0, 0});
  auto retained = retainedSnapshots(names, now, jobKeeping(1, 7));
  EXPECT_EQ(sorted(retained), want);
  EXPECT_TRUE(retained.contains(names.back()));
}

TEST(RetainedSnapshots, WatchedJobsKeepThirtyDaysByDefault) {
  std::vector<std::string> names;
  for (int day = 0; day < 40; ++day) {
    // Forty daily names at 08:00 from 1 January, the last on 9 February.
    names.push_back(formatSnapshotName(Time::fromCivil({2025, 1, 1, 8}).addSeconds(day * 86400)));
  }
  Time now = Time::fromCivil({2025, 2, 9, 20});  // the date of the last name
  // Watched with KeepDays 0 gives 30 days, so the 30 newest dates; unwatched keeps only the one
  // name by position; an explicit 5 overrides the watched default.
  EXPECT_EQ(retainedSnapshots(names, now, jobKeeping(1, 0, true)).size(), 30u);
  EXPECT_EQ(retainedSnapshots(names, now, jobKeeping(1, 0, false)).size(), 1u);
  EXPECT_EQ(retainedSnapshots(names, now, jobKeeping(1, 5, true)).size(), 5u);
}

TEST(RetainedSnapshots, DaysEndAtUtcMidnight) {
  // 23:30 and 00:30 UTC share a local date east of UTC, yet are two days here.
  std::string lateDay9 = nameAt(2025, 3, 9, 23, 30);
  std::string earlyDay10 = nameAt(2025, 3, 10, 0, 30);
  std::string laterDay10 = nameAt(2025, 3, 10, 0, 45);
  std::vector<std::string> names{lateDay9, earlyDay10, laterDay10};
  // At 01:00 on 10 March, 2 days covers the 9th and 10th: 23:30 is the 9th's only name and 00:45
  // beats 00:30 on the 10th; 1 day covers only the 10th.
  Time now = Time::fromCivil({2025, 3, 10, 1});
  EXPECT_EQ(sorted(retainedSnapshots(names, now, jobKeeping(1, 2))),
            (std::vector<std::string>{lateDay9, laterDay10}));
  EXPECT_EQ(sorted(retainedSnapshots(names, now, jobKeeping(1, 1))),
            (std::vector<std::string>{laterDay10}));
}

TEST(RetainedSnapshots, AFutureNameClaimsItsDateAndThePositionOfTheNewest) {
  Time now = Time::fromCivil({2025, 3, 10, 12});
  std::string published = formatSnapshotName(now);
  std::string ahead = nameAt(2025, 3, 20, 9);
  std::vector<std::string> names{nameAt(2025, 3, 9, 9), published, ahead};
  // Without a day rule, Keep 1 goes to the future name, newest by position, and published is
  // dropped; with one day, published is today's newest and ahead's later date is also past the
  // cutoff.
  EXPECT_EQ(sorted(retainedSnapshots(names, now, jobKeeping(1, 0))), std::vector<std::string>{ahead});
  EXPECT_EQ(sorted(retainedSnapshots(names, now, jobKeeping(1, 1))),
            (std::vector<std::string>{published, ahead}));
}

TEST(RetainedSnapshots, NamesWithoutARealTimeCountOnlyByPosition) {
  // Hour 25 is no real time, so parseSnapshotName fails and this name counts only by position.
  std::string unreal = "snapshot-20250310T250000.000000000Z";
  std::vector<std::string> names{nameAt(2025, 3, 10, 1), unreal};
  Time now = Time::fromCivil({2025, 3, 10, 12});
  // With three days the real name is kept by its date and the unreal one by position; with none,
  // only position keeps anything.
  EXPECT_EQ(sorted(retainedSnapshots(names, now, jobKeeping(1, 3))), names);
  EXPECT_EQ(sorted(retainedSnapshots(names, now, jobKeeping(1, 0))), std::vector<std::string>{unreal});
}

class DeleteSnapshot : public ::testing::Test {
 protected:
  TempDir dir;
  RepoBuilder repo{dir.at("repo")};
};

TEST_F(DeleteSnapshot, RemovesTheWholeSnapshot) {
  std::string name = testing::snapshotName(1);
  std::string snapshot = repo.addWhole(name, {folder("d"), folder("d/e"), file("d/e/f.txt", "x")});
  ASSERT_TRUE(deleteSnapshot(hostFileSystem(), repo.repository(), name));
  auto gone = hostFileSystem().linkStatus(snapshot);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().kind(), ErrorKind::notFound);
  EXPECT_TRUE(hostFileSystem().status(repo.repository()));
}

TEST_F(DeleteSnapshot, RefusesNamesThatAreNotSnapshotNames) {
  // Empty and dot names, climbing paths, names starting with a dot, a short look-alike and a real
  // name with .. appended are all refused by the name check, before the file system is asked.
  for (const char* name : {"", ".", "..", "../repo", ".partial-1", ".objects", "snapshot-1",
                           "snapshot-20250131T235959.012345678Z/.."}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(outcome(deleteSnapshot(hostFileSystem(), repo.repository(), name)),
              "refusing unsafe snapshot deletion");
  }
}

TEST_F(DeleteSnapshot, RefusesWhatIsNotAPlainFolder) {
  std::string name = testing::snapshotName(1);
  // A plain file where the snapshot should be fails the folder check; a missing snapshot fails
  // with linkStatus's own notFound.
  dir.write("repo/" + name, "a file");
  EXPECT_EQ(outcome(deleteSnapshot(hostFileSystem(), repo.repository(), name)),
            "refusing linked snapshot deletion");
  auto missing = deleteSnapshot(hostFileSystem(), repo.repository(), testing::snapshotName(2));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), ErrorKind::notFound);
}

TEST_F(DeleteSnapshot, NeverFollowsALinkedSnapshot) {
  // The link's target is a .partial folder with a manifest, which must survive the refused
  // deletion.
  std::string target = repo.addChunked(".partial-1", {file("kept.txt", "kept")});
  std::string name = testing::snapshotName(1);
  Status linked = testing::makeSymlink(target, repo.snapshotPath(name), true);
  // Skips where the platform cannot make a folder link.
  if (!linked) GTEST_SKIP() << "this platform cannot make a folder link: " << linked.error().message();
  EXPECT_EQ(outcome(deleteSnapshot(hostFileSystem(), repo.repository(), name)),
            "refusing linked snapshot deletion");
  EXPECT_TRUE(hostFileSystem().status(join(target, kManifestFileName)));
}

TEST_F(DeleteSnapshot, NeverFollowsALinkedRepository) {
  std::string name = testing::snapshotName(1);
  repo.addChunked(name, {});
  std::string linkedRepository = dir.at("linked-repo");
  // The repository is reached through a link: the snapshot check passes through it, and then the
  // repository check refuses.
  Status linked = testing::makeSymlink(repo.repository(), linkedRepository, true);
  if (!linked) GTEST_SKIP() << "this platform cannot make a folder link: " << linked.error().message();
  EXPECT_EQ(outcome(deleteSnapshot(hostFileSystem(), linkedRepository, name)),
            "refusing linked repository deletion");
  EXPECT_TRUE(hostFileSystem().status(repo.snapshotPath(name)));
}

TEST_F(DeleteSnapshot, RefusesJunctions) {
  std::string name = testing::snapshotName(1);
  std::string snapshot = repo.addChunked(name, {});
  // Each JunctionFileSystem marks one listed path, and the refusals show a junction is treated as
  // a link on both checks.
  testing::JunctionFileSystem snapshotJunction({snapshot});
  EXPECT_EQ(outcome(deleteSnapshot(snapshotJunction, repo.repository(), name)),
            "refusing linked snapshot deletion");
  testing::JunctionFileSystem repositoryJunction({repo.repository()});
  EXPECT_EQ(outcome(deleteSnapshot(repositoryJunction, repo.repository(), name)),
            "refusing linked repository deletion");
  EXPECT_TRUE(hostFileSystem().status(join(snapshot, kManifestFileName)));
}

// Resolves the snapshot to a path of the test's choosing, as a folder moved meanwhile would.
class MovedFileSystem : public testing::FaultFileSystem {
 public:
  MovedFileSystem(std::string from, std::string to)
      : FaultFileSystem(hostFileSystem()), from_(std::move(from)), to_(std::move(to)) {}
  // Only the from path resolves to to; every other path goes through unchanged.
  Result<std::string> absolute(const std::string& path) override {
    if (path == from_) return to_;
    return FaultFileSystem::absolute(path);
  }

 private:
  std::string from_, to_;
};

TEST_F(DeleteSnapshot, RefusesASnapshotOutsideOrEqualToTheRepository) {
  std::string name = testing::snapshotName(1);
  std::string snapshot = repo.addChunked(name, {});
  std::string outside = dir.mkdir("outside");
  // A snapshot resolved outside the repository, or onto the repository itself, must both be
  // refused before any removal.
  for (const std::string& resolved : {outside, repo.repository()}) {
    SCOPED_TRACE(resolved);
    MovedFileSystem fs(snapshot, resolved);
    EXPECT_EQ(outcome(deleteSnapshot(fs, repo.repository(), name)),
              "snapshot deletion escapes repository");
  }
  EXPECT_TRUE(hostFileSystem().status(outside));
  EXPECT_TRUE(hostFileSystem().status(snapshot));
}

class CollectUnusedChunks : public ::testing::Test {
 protected:
  // One snapshot referencing "kept"; "orphan" stored but referenced by nothing.
  void SetUp() override {
    // Leaves two objects: kept, referenced by snapshot 1, and orphan, put straight into the store
    // with no snapshot.
    repo.addChunked(testing::snapshotName(1), {file("a", "kept")});
    ASSERT_TRUE(openChunkStore(hostFileSystem(), repo.repository(), true)->put(bytesOf("orphan")));
  }
  static std::span<const std::byte> bytesOf(std::string_view text) {
    return std::as_bytes(std::span(text.data(), text.size()));
  }
  std::string objects() { return join(repo.repository(), kObjectsFolderName); }

  TempDir dir;
  RepoBuilder repo{dir.at("repo")};
  // Object names are the SHA-256 hex of their content, as storedObjects compares them.
  const std::string kept = sha256Hex("kept");
  const std::string orphan = sha256Hex("orphan");
};

TEST_F(CollectUnusedChunks, DeletesOnlyUnreferencedObjects) {
  // Around the orphan: a stray file, a temporary .chunk file, an upper-case .BIN suffix and an
  // empty folder; collection removes only the orphan, and these stay with store.json and the
  // emptied fan-out folder.
  std::string stray = dir.write("repo/.objects/notes.txt", "left alone");
  std::string temporary = dir.write("repo/.objects/" + orphan.substr(0, 2) + "/.chunk-123", "partial");
  std::string upperSuffix = dir.write("repo/.objects/" + orphan.substr(0, 2) + "/" + orphan + ".BIN", "");
  dir.mkdir("repo/.objects/empty-folder");
  ASSERT_TRUE(collectUnusedChunks(hostFileSystem(), repo.repository()));
  EXPECT_EQ(repo.storedObjects(), std::vector<std::string>{kept});
  for (const std::string& left : {stray, temporary, upperSuffix, dir.at("repo/.objects/store.json"),
                                  dir.at("repo/.objects/empty-folder"),
                                  dir.at("repo/.objects/" + orphan.substr(0, 2))}) {
    EXPECT_TRUE(hostFileSystem().linkStatus(left)) << left;
  }
}

TEST_F(CollectUnusedChunks, StopsAtAnythingNotMadeByTheStore) {
  // Any two-character fan-out other than the orphan's own.
  std::string otherFanOut = orphan.substr(0, 2) == "00" ? "01" : "00";
  struct Case {
    const char* name;
    std::string relative;  // a file below ".objects"
  };
  // Each case puts a .bin file where no real object could be; collection must stop and leave it,
  // and the file is then removed so the next case starts clean.
  const Case cases[] = {
      {"two-character name", orphan.substr(0, 2) + "/" + orphan.substr(0, 2) + ".bin"},
      {"wrong fan-out folder", otherFanOut + "/" + orphan + ".bin"},
      {"directly in the store", orphan + ".bin"},
      {"one level too deep", orphan.substr(0, 2) + "/" + orphan.substr(0, 2) + "/" + orphan + ".bin"},
      {"upper-case digest", "AB/AB" + std::string(62, 'C') + ".bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string odd = dir.write("repo/.objects/" + c.relative, "odd");
    EXPECT_EQ(outcome(collectUnusedChunks(hostFileSystem(), repo.repository())),
              "garbage collection stopped: unexpected object filename");
    EXPECT_TRUE(hostFileSystem().status(odd));
    ASSERT_TRUE(hostFileSystem().remove(odd));
  }
}

TEST_F(CollectUnusedChunks, StopsAtALink) {
  std::string target = dir.write("elsewhere/" + orphan + ".bin", "orphan");
  // A file link named link in fan-out ff, pointing at a .bin file outside the repository.
  std::string link = join(join(objects(), "ff"), "link");
  ASSERT_TRUE(hostFileSystem().makeDirAll(join(objects(), "ff"), 0700));
  Status linked = testing::makeSymlink(target, link, false);
  if (!linked) GTEST_SKIP() << "this platform cannot make a file link: " << linked.error().message();
  EXPECT_EQ(outcome(collectUnusedChunks(hostFileSystem(), repo.repository())),
            "garbage collection stopped: repository contains a link");
  // The link's target survives the stop.
  EXPECT_TRUE(hostFileSystem().status(target));
}

TEST_F(CollectUnusedChunks, StopsAtAJunction) {
  // The orphan's own fan-out folder is reported as a junction, and both objects stay.
  std::string fanOut = join(objects(), orphan.substr(0, 2));
  testing::JunctionFileSystem fs({fanOut});
  EXPECT_EQ(outcome(collectUnusedChunks(fs, repo.repository())),
            "garbage collection stopped: repository contains a link");
  EXPECT_EQ(repo.storedObjects().size(), 2u);
}

TEST_F(CollectUnusedChunks, DeletesNothingWhenAManifestIsRejected) {
  // An altered manifest is rejected with its checksum error, and collection deletes nothing.
  testing::alterManifest(repo.snapshotPath(testing::snapshotName(1)));
  EXPECT_EQ(outcome(collectUnusedChunks(hostFileSystem(), repo.repository())),
            "garbage collection stopped: manifest checksum mismatch");
  EXPECT_EQ(repo.storedObjects().size(), 2u);
}

TEST_F(CollectUnusedChunks, DeletesNothingWhenASnapshotCannotBeExamined) {
  testing::FaultFileSystem fs(hostFileSystem());
  // Every status call fails with permission denied; that kind reaches the caller and both objects
  // stay.
  fs.failEvery("status", ErrorKind::permissionDenied);
  auto got = collectUnusedChunks(fs, repo.repository());
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind(), ErrorKind::permissionDenied);
  EXPECT_EQ(repo.storedObjects().size(), 2u);
}

TEST_F(CollectUnusedChunks, WholeCopyAndPartialSnapshotsReferenceNothing) {
  // Snapshot 2 holds orphan's content as a whole copy and .partial-5 holds a chunked file, yet
  // neither protects an object, so only kept remains.
  repo.addWhole(testing::snapshotName(2), {file("o", "orphan")});
  repo.addChunked(".partial-5", {file("p", "partial only")});
  ASSERT_TRUE(collectUnusedChunks(hostFileSystem(), repo.repository()));
  EXPECT_EQ(repo.storedObjects(), std::vector<std::string>{kept});
}

TEST_F(CollectUnusedChunks, NeedsTheStore) {
  TempDir other;
  // A repository folder without a store fails with notFound.
  auto got = collectUnusedChunks(hostFileSystem(), other.mkdir("repo"));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind(), ErrorKind::notFound);
}

class ApplyRetention : public ::testing::Test {
 protected:
  // Snapshot i holds a file shared by all and one of its own.
  std::string addSnapshot(const std::string& name, int i) {
    // Every snapshot stores the shared chunk and one own chunk unique to i.
    repo.addChunked(name, {file("shared", "shared"), file("own", "own " + std::to_string(i))});
    return name;
  }
  // The object path of the only chunk of own.
  std::string ownObject(const std::string& name) { return repo.objectPath(repo.chunksOf(name, "own")[0]); }
  std::vector<std::string> listed() { return *snapshots(hostFileSystem(), repo.repository()); }

  TempDir dir;
  RepoBuilder repo{dir.at("repo")};
};

TEST_F(ApplyRetention, DeletesExpiredSnapshotsOldestFirstThenTheirChunks) {
  std::vector<std::string> names;
  for (int i = 1; i <= 5; ++i) names.push_back(addSnapshot(testing::snapshotName(i), i));
  testing::FaultFileSystem fs(hostFileSystem());
  std::vector<std::string> removedSnapshots;
  // Records, in call order, each removal whose path ends in a snapshot name.
  fs.onCall([&](const std::string& op, const std::string& path) {
    std::string name = baseName(hostFlavour(), path);
    if (op == "remove" && isSnapshotName(name)) removedSnapshots.push_back(name);
  });
  // Keep 3 of five with no day rule drops snapshots 1 and 2, oldest first, with their own objects;
  // shared plus three own objects remain.
  ASSERT_TRUE(applyRetention(fs, repo.repository(), jobKeeping(3, 0), names[4]));
  EXPECT_EQ(removedSnapshots, (std::vector<std::string>{names[0], names[1]}));
  EXPECT_EQ(listed(), (std::vector<std::string>{names[2], names[3], names[4]}));
  EXPECT_FALSE(hostFileSystem().status(ownObject(names[0])));
  EXPECT_FALSE(hostFileSystem().status(ownObject(names[1])));
  EXPECT_TRUE(hostFileSystem().status(ownObject(names[2])));
  EXPECT_EQ(repo.storedObjects().size(), 4u);  // shared and three own
}

TEST_F(ApplyRetention, NeverDeletesTheSnapshotJustPublished) {
  // A clock that once ran ahead left a name from the future; it holds position 1.
  std::string old = addSnapshot(testing::snapshotName(1), 1);
  // published is named now and ahead 400 days later, so Keep 1 alone would keep only ahead.
  std::string published = addSnapshot(formatSnapshotName(nowUtc()), 2);
  std::string ahead = addSnapshot(formatSnapshotName(nowUtc().addSeconds(400 * 86400)), 3);
  // The published name is added back, so only the old snapshot and its own object go.
  ASSERT_TRUE(applyRetention(hostFileSystem(), repo.repository(), jobKeeping(1, 0), published));
  EXPECT_EQ(listed(), (std::vector<std::string>{published, ahead}));
  EXPECT_FALSE(hostFileSystem().status(ownObject(old)));
}

TEST_F(ApplyRetention, StopsAtAnExpiredSnapshotThatFailsVerification) {
  std::vector<std::string> names;
  for (int i = 1; i <= 5; ++i) names.push_back(addSnapshot(testing::snapshotName(i), i));
  // With Keep 2, snapshot 1 is deleted first; then the damaged own object of snapshot 2 fails its
  // verification and the run stops before collection.
  testing::flipByte(ownObject(names[1]), 2);
  EXPECT_EQ(outcome(applyRetention(hostFileSystem(), repo.repository(), jobKeeping(2, 0), names[4])),
            "retention stopped: chunk checksum mismatch: own");
  EXPECT_EQ(listed(), (std::vector<std::string>{names[1], names[2], names[3], names[4]}));
  EXPECT_TRUE(hostFileSystem().status(ownObject(names[0])));  // no chunk collected
}

TEST_F(ApplyRetention, KeepsEverythingCoveredAndStillCollects) {
  std::string only = addSnapshot(testing::snapshotName(1), 1);
  // An object of 20 bytes of text that no snapshot references is put beside it.
  ASSERT_TRUE(openChunkStore(hostFileSystem(), repo.repository(), true)
                  ->put(std::as_bytes(std::span("left by a failed run", 20))));
  ASSERT_TRUE(applyRetention(hostFileSystem(), repo.repository(), jobKeeping(1, 0), only));
  EXPECT_EQ(listed(), std::vector<std::string>{only});
  // The stray object is collected; the snapshot's shared and own objects are the two left.
  EXPECT_EQ(repo.storedObjects().size(), 2u);
}

TEST(ApplyRetentionFaults, AnyFailedCallLeavesOnlyWholeSnapshots) {
  std::string published = testing::snapshotName(3);
  // Fails call n of the run for n = 1, 2 and so on, on a freshly built repository each round; the
  // loop ends at the first n past the run's last call, when no fault was injected.
  for (int n = 1;; ++n) {
    SCOPED_TRACE(n);
    TempDir dir;
    RepoBuilder repo(dir.at("repo"));
    repo.addWhole(testing::snapshotName(1), {folder("d"), file("d/a", "one"), file("d/b", "two")});
    repo.addChunked(testing::snapshotName(2), {folder("d"), file("d/own", "own"), file("shared", "s")});
    repo.addChunked(published, {file("shared", "s")});
    testing::FaultFileSystem fs(hostFileSystem());
    fs.failCall(n);
    Status got = applyRetention(fs, repo.repository(), jobKeeping(1, 0), published);
    auto names = snapshots(hostFileSystem(), repo.repository());
    ASSERT_TRUE(names);
    // Whatever call failed, every snapshot still listed verifies, and the published one is always
    // last.
    for (const std::string& name : *names) {
      auto verified = verifyUnlocked(hostFileSystem(), repo.snapshotPath(name));
      EXPECT_TRUE(verified) << name << ": " << verified.error().message();
    }
    EXPECT_EQ(names->back(), published);
    if (!fs.injected()) {
      ASSERT_TRUE(got) << got.error().message();
      // A run without a fault keeps only published and the one object its file references.
      EXPECT_EQ(*names, std::vector<std::string>{published});
      EXPECT_EQ(repo.storedObjects().size(), 1u);
      break;
    }
  }
}

}  // namespace
}  // namespace corvane
