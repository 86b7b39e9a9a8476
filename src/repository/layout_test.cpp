/*
 * Tests snapshot naming, manifest path mapping and snapshot listing. The naming tests cover
 * format/parse round trips, names of the wrong shape, and shapes that are not real dates.
 * Table-driven cases check safePath for both flavours, comparing either the joined path or the
 * error message. The listing tests build real repositories in a temporary folder. They swap in
 * fault-injecting or junction-reporting file systems where the host cannot produce the needed
 * condition.
 */
#include "repository/layout.h"

#include <gtest/gtest.h>

#include "support/fault_fs.h"
#include "support/links.h"
#include "support/repository/junction_fs.h"
#include "support/repository/repo_builder.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

using testing::RepoBuilder;
using testing::TempDir;

TEST(SnapshotName, FormatsUtcWithNineFractionDigits) {
  // At an offset of +7 h, 06:59:59 on 1 February is 23:59:59 on 31 January in UTC, so the date in
  // the name moves back one day.
  Time local = Time::fromCivil({2025, 2, 1, 6, 59, 59, 12345678}, 7 * 3600);
  EXPECT_EQ(formatSnapshotName(local), "snapshot-20250131T235959.012345678Z");
  EXPECT_EQ(formatSnapshotName(Time::fromCivil({2026, 3, 1, 1, 0, 5, 500000000})),
            "snapshot-20260301T010005.500000000Z");
}

TEST(SnapshotName, ParsesBackTheSameInstant) {
  Time t = Time::fromCivil({2024, 2, 29, 23, 59, 59, 999999999});
  auto parsed = parseSnapshotName(formatSnapshotName(t));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, t);
  // The parsed time always carries offset 0, because parseSnapshotName builds it with fromCivil(c,
  // 0).
  EXPECT_EQ(parsed->offsetSeconds(), 0);
}

TEST(SnapshotName, RefusesNamesThatBreakTheRule) {
  const char* names[] = {
      "snapshot-20250131T235959.01234567Z",    // eight fraction digits
      "snapshot-20250131T235959.012345678z",   // lower-case z
      "snapshot-20250131235959.012345678Z",    // no T
      "snapshot-20250131T235959,012345678Z",   // comma
      "Snapshot-20250131T235959.012345678Z",   // capital S
      "snapshot-20250131T235959.012345678Z ",  // trailing blank
      "snapshot-2025013aT235959.012345678Z",   // letter in the date
      ".partial-123456",
      "",
  };
  for (const char* name : names) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(isSnapshotName(name));
    EXPECT_FALSE(parseSnapshotName(name));
  }
}

TEST(SnapshotName, ParsesOnlyRealCalendarTimes) {
  // Month 13 has the right shape, so isSnapshotName accepts it. Only parseSnapshotName refuses it,
  // which shows the two checks work at different levels.
  EXPECT_TRUE(isSnapshotName("snapshot-20251301T000000.000000000Z"));
  const char* unreal[] = {
      "snapshot-20251301T000000.000000000Z",  // month 13
      "snapshot-20250431T000000.000000000Z",  // 31 April
      "snapshot-20250229T000000.000000000Z",  // not a leap year
      "snapshot-20250100T000000.000000000Z",  // day 0
      "snapshot-20250101T240000.000000000Z",  // hour 24
      "snapshot-20250101T236000.000000000Z",  // minute 60
      "snapshot-20250101T235960.000000000Z",  // second 60
  };
  for (const char* name : unreal) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(parseSnapshotName(name));
  }
  // 29 February is accepted in the leap year 2024, which contrasts with the 2025 case above.
  EXPECT_TRUE(parseSnapshotName("snapshot-20240229T235959.999999999Z"));
}

struct SafePathCase {
  const char* recorded;
  const char* want;  // the joined path, or the error message
};

void checkSafePath(PathFlavour flavour, const char* root, const SafePathCase& c) {
  SCOPED_TRACE(std::string("recorded ") + c.recorded);
  auto got = safePath(flavour, root, c.recorded);
  // A success and a failure are folded into one string, so each case needs only a single expected
  // value.
  EXPECT_EQ(got ? *got : got.error().message(), c.want);
}

TEST(SafePath, WindowsFlavour) {
  const SafePathCase cases[] = {
      {"Reports/2024/summary.xlsx", "E:\\Repo\\data\\Reports\\2024\\summary.xlsx"},
      {"a b/c", "E:\\Repo\\data\\a b\\c"},
      {".hidden/.x", "E:\\Repo\\data\\.hidden\\.x"},
      {"été/đồ.txt", "E:\\Repo\\data\\été\\đồ.txt"},
      {"", "unsafe manifest path"},
      {"/a", "unsafe manifest path"},
      {"a\\b", "unsafe manifest path"},
      {"C:/x", "unsafe manifest path"},
      {"a:b", "unsafe manifest path"},
      {"a//b", "unsafe path component"},
      {"a/", "unsafe path component"},
      {".", "unsafe path component"},
      {"a/../b", "unsafe path component"},
      {"..", "unsafe path component"},
      {"name.", "unsafe path component"},
      {"name ", "unsafe path component"},
      {"a/b./c", "unsafe path component"},
  };
  // The backslash root shows that the Windows flavour joins with backslashes.
  for (const SafePathCase& c : cases) checkSafePath(PathFlavour::windows, "E:\\Repo\\data", c);
}

TEST(SafePath, PosixFlavour) {
  const SafePathCase cases[] = {
      {"Reports/2024/summary.xlsx", "/repo/data/Reports/2024/summary.xlsx"},
      {"a b/c", "/repo/data/a b/c"},
      {".hidden/.x", "/repo/data/.hidden/.x"},
      {"a\\b", "/repo/data/a\\b"},
      {"c:d", "/repo/data/c:d"},
      {"name.", "/repo/data/name."},
      {"name ", "/repo/data/name "},
      {"...", "/repo/data/..."},
      {"", "unsafe manifest path"},
      {"/etc/passwd", "unsafe manifest path"},
      {"a//b", "unsafe path component"},
      {"a/", "unsafe path component"},
      {".", "unsafe path component"},
      {"a/./b", "unsafe path component"},
      {"../x", "unsafe path component"},
      {"a/..", "unsafe path component"},
  };
  // Backslash, colon, a trailing dot and a trailing blank all pass on POSIX, while "." and ".."
  // are still refused there.
  for (const SafePathCase& c : cases) checkSafePath(PathFlavour::posix, "/repo/data", c);
}

TEST(SafePath, RefusesNulInBothFlavours) {
  std::string withNul("a\0b", 3);
  EXPECT_EQ(safePath(PathFlavour::posix, "/r", withNul).error().message(), "unsafe manifest path");
  EXPECT_EQ(safePath(PathFlavour::windows, "C:\\r", withNul).error().message(),
            "unsafe manifest path");
}

TEST(SafePath, AcceptsPathsDifferingOnlyInCase) {
  for (PathFlavour flavour : {PathFlavour::windows, PathFlavour::posix}) {
    const char* root = flavour == PathFlavour::windows ? "C:\\r" : "/r";
    // Both spellings succeed because safePath never looks at the file system. Any clash between
    // names that differ only in case is left to the caller.
    EXPECT_TRUE(safePath(flavour, root, "Dir/File.txt"));
    EXPECT_TRUE(safePath(flavour, root, "dir/file.txt"));
  }
}

class SnapshotListing : public ::testing::Test {
 protected:
  TempDir dir;
  RepoBuilder repo{dir.at("repo")};
};

TEST_F(SnapshotListing, EmptyRepositoryGivesEmptyList) {
  auto names = snapshots(hostFileSystem(), repo.repository());
  ASSERT_TRUE(names) << names.error().message();
  EXPECT_TRUE(names->empty());
}

TEST_F(SnapshotListing, MissingRepositoryIsTheListingError) {
  auto names = snapshots(hostFileSystem(), dir.at("nothing"));
  ASSERT_FALSE(names);
  // A missing repository is not turned into an empty list. The notFound from readDir comes back as
  // is.
  EXPECT_EQ(names.error().kind(), ErrorKind::notFound);
}

TEST_F(SnapshotListing, ListsFinishedSnapshotsInTimeOrderAcrossMidnight) {
  std::string late = formatSnapshotName(Time::fromCivil({2025, 1, 31, 23, 59, 59, 999999999}));
  std::string early = formatSnapshotName(Time::fromCivil({2025, 2, 1, 0, 0, 0, 0}));
  // The snapshots are added in reverse time order so that only the sort can produce the expected
  // order. The 23:59:59 name sorts first because its date digits 20250131 are lower.
  repo.addChunked(early, {});
  repo.addWhole(late, {});
  auto names = snapshots(hostFileSystem(), repo.repository());
  ASSERT_TRUE(names) << names.error().message();
  EXPECT_EQ(*names, (std::vector<std::string>{late, early}));
}

TEST_F(SnapshotListing, LeavesOutWhatIsNotAFinishedSnapshot) {
  std::string good = testing::snapshotName(1);
  repo.addChunked(good, {});
  // The partial prefix fails the name rule even though the folder is complete.
  repo.addChunked(".partial-12345", {});
  // This folder has the right name but no manifest. Its status query gives notFound, so it is
  // skipped rather than reported as an error.
  dir.mkdir("repo/" + testing::snapshotName(2) + "/data");  // no manifest
  // A plain file with a snapshot name fails isPlainFolder.
  dir.write("repo/" + testing::snapshotName(3), "a file named like a snapshot");
  repo.addChunked("snapshot-20250131T235959.01234567Z", {});   // eight fraction digits
  repo.addChunked("snapshot-20250131T235959.012345678z", {});  // lower-case z
  repo.addChunked("snapshot-20250131235959.012345678Z", {});   // no T
  auto names = snapshots(hostFileSystem(), repo.repository());
  ASSERT_TRUE(names) << names.error().message();
  EXPECT_EQ(*names, std::vector<std::string>{good});
}

TEST_F(SnapshotListing, ReturnsAManifestStatusFailureOtherThanNotFound) {
  std::string name = testing::snapshotName(1);
  repo.addChunked(name, {});
  testing::FaultFileSystem fs(hostFileSystem());
  // The manifest status query now fails with permissionDenied. This must end the whole listing
  // instead of quietly dropping the snapshot.
  fs.failEvery("status", ErrorKind::permissionDenied);
  auto names = snapshots(fs, repo.repository());
  ASSERT_FALSE(names);
  EXPECT_EQ(names.error().kind(), ErrorKind::permissionDenied);
}

TEST_F(SnapshotListing, LeavesOutALinkNamedLikeASnapshot) {
  std::string target = repo.addChunked(".partial-1", {});
  // The link points at a real, complete snapshot folder. It is left out only because the entry
  // itself is not a plain folder.
  Status linked = testing::makeSymlink(target, repo.snapshotPath(testing::snapshotName(1)), true);
  if (!linked) GTEST_SKIP() << "this platform cannot make a folder link: " << linked.error().message();
  auto names = snapshots(hostFileSystem(), repo.repository());
  ASSERT_TRUE(names) << names.error().message();
  EXPECT_TRUE(names->empty());
}

TEST_F(SnapshotListing, LeavesOutAJunctionNamedLikeASnapshot) {
  std::string name = testing::snapshotName(1);
  repo.addChunked(name, {});
  // The snapshot is real and has a manifest, so an empty result shows the folder was excluded only
  // for how it is reported.
  testing::JunctionFileSystem fs({repo.snapshotPath(name)});
  auto names = snapshots(fs, repo.repository());
  ASSERT_TRUE(names) << names.error().message();
  EXPECT_TRUE(names->empty());
}

}  // namespace
}  // namespace corvane
