/*
 * Tests backup end to end against real temporary folders and reads the results back through the
 * snapshot listing and the manifest reader. The fixture collects every event line through a sink.
 * The durability tests wrap the host file system in a FaultFileSystem that reports each operation
 * with its path. They then check the order of object renames, manifest creation, folder syncs and
 * the rename that publishes the snapshot.
 */
#include "backup/backup_run.h"

#include <gtest/gtest.h>

#include "core/events.h"
#include "core/job_identity.h"
#include "repository/layout.h"
#include "repository/manifest.h"
#include "support/fault_fs.h"
#include "support/links.h"
#include "support/repository/repo_builder.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

using testing::FaultFileSystem;
using testing::TempDir;

class BackupRun : public ::testing::Test {
 protected:
  // The sink keeps each event line so tests can check the single "snapshot_created" record. The
  // destructor clears it because the lambda captures this fixture.
  BackupRun() {
    setEventSink([this](std::string_view line) { lines.emplace_back(line); });
    job.Name = "Docs";
    job.Source = dir.mkdir("src");
    job.Destination = dir.at("dest");
    job.Keep = 3;
  }
  ~BackupRun() override { setEventSink(nullptr); }

  // The repository path is derived from the job each time, so it follows any job field a test
  // changes before calling backup.
  std::string repository() const { return job.repository(hostFlavour()); }
  // A missing or unreadable repository gives an empty list instead of a failure, so tests can
  // assert that nothing was published.
  std::vector<std::string> published() const {
    return snapshots(hostFileSystem(), repository()).value_or(std::vector<std::string>{});
  }
  // Expects exactly one published snapshot and reads its manifest. A failed read marks the test
  // failed and returns an empty manifest.
  Manifest onlyManifest() const {
    std::vector<std::string> names = published();
    EXPECT_EQ(names.size(), 1u);
    auto manifest = readManifest(hostFileSystem(), joinPath(hostFlavour(), repository(), names.at(0)));
    EXPECT_TRUE(manifest) << manifest.error().message();
    return manifest.value_or(Manifest{});
  }
  // Finds any ".partial-" folder, which backup leaves in place when a run fails after creating it.
  bool leftPartialFolder() const {
    for (const DirEntry& e : hostFileSystem().readDir(repository()).value_or(std::vector<DirEntry>{})) {
      if (e.name.starts_with(".partial-")) return true;
    }
    return false;
  }

  TempDir dir;
  Job job;
  std::vector<std::string> lines;
};

// The event members appear in the order reportSnapshot passes them. A "time" member follows
// "stored_bytes" even though reportSnapshot does not pass one.
TEST_F(BackupRun, RecordsAnEmptySourceAsAnEmptySnapshot) {
  ASSERT_TRUE(backup(hostFileSystem(), job));
  Manifest manifest = onlyManifest();
  EXPECT_TRUE(manifest.Entries.empty());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with(R"({"bytes":0,"files":0,"job":"Docs","reused_bytes":0,"snapshot":)")) << lines[0];
  EXPECT_NE(lines[0].find(R"("status":"snapshot_created","storage":"chunk-deduplicated","stored_bytes":0,"time":")"),
            std::string::npos);
}

// "*.tmp" drops a file by pattern, and "Cache" drops a folder together with x.txt inside it. The
// expected order lists each folder before its contents, sorts by name, and keeps an empty folder
// as an entry. The snapshot's data folder ends with the single entry "a".
TEST_F(BackupRun, WalksFoldersBeforeTheirContentsInNameOrderAndSkipsExclusions) {
  dir.write("src/b.txt", "b");
  dir.write("src/a/z.txt", "z");
  dir.write("src/a/y.tmp", "skipped");
  dir.write("src/Cache/x.txt", "skipped with its folder");
  dir.mkdir("src/a/empty");
  job.Exclude = std::vector<std::string>{"*.tmp", "Cache"};
  ASSERT_TRUE(backup(hostFileSystem(), job));
  std::vector<std::string> paths;
  for (const Entry& e : onlyManifest().Entries) paths.push_back(e.Path + (e.Directory ? "/" : ""));
  EXPECT_EQ(paths, (std::vector<std::string>{"a/", "a/empty/", "a/z.txt", "b.txt"}));
  auto data = hostFileSystem().readDir(joinPath(hostFlavour(), joinPath(hostFlavour(), repository(), published()[0]), "data"));
  ASSERT_TRUE(data);
  ASSERT_EQ(data->size(), 1u);
  EXPECT_EQ((*data)[0].name, "a");
}

// Both sources end in "Docs". Each gets the entry sourceLabel gives it, with a zero modification
// time, placed before that source's own entries. The manifest keeps the first source in Source and
// the whole list in Sources.
TEST_F(BackupRun, LabelsEachSourceOfAMultiSourceJob) {
  std::string first = dir.mkdir("one/Docs");
  std::string second = dir.mkdir("two/Docs");
  dir.write("two/Docs/f.txt", "f");
  job.Sources = {first, second};
  ASSERT_TRUE(backup(hostFileSystem(), job));
  Manifest manifest = onlyManifest();
  std::string label1 = sourceLabel(hostFlavour(), first), label2 = sourceLabel(hostFlavour(), second);
  ASSERT_EQ(manifest.Entries.size(), 3u);
  EXPECT_EQ(manifest.Entries[0].Path, label1);
  EXPECT_TRUE(manifest.Entries[0].Modified.isZero());
  EXPECT_EQ(manifest.Entries[1].Path, label2);
  EXPECT_EQ(manifest.Entries[2].Path, label2 + "/f.txt");
  EXPECT_EQ(manifest.Source, first);
  EXPECT_EQ(manifest.Sources, job.Sources);
}

// A link below the source fails the run with the link's full path, publishes nothing and leaves
// the partial folder. Excluding the link's name lets the same job succeed.
TEST_F(BackupRun, RefusesLinksBelowTheSourceUnlessExcluded) {
  std::string link = dir.at("src/link");
  if (!testing::makeSymlink(dir.write("outside.txt", "x"), link, false)) GTEST_SKIP() << "cannot make links here";
  Status s = backup(hostFileSystem(), job);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "unsupported link/reparse point: " + link);
  EXPECT_TRUE(published().empty());
  EXPECT_TRUE(leftPartialFolder());
  job.Exclude = std::vector<std::string>{"link"};
  EXPECT_TRUE(backup(hostFileSystem(), job));
}

// The job's source path is itself a link to the real source folder. It is refused even though the
// folder it points to holds a readable file.
TEST_F(BackupRun, RefusesASourceThatIsItselfALink) {
  std::string linked = dir.at("linked");
  if (!testing::makeSymlink(job.Source, linked, true)) GTEST_SKIP() << "cannot make links here";
  dir.write("src/a.txt", "a");
  job.Source = linked;
  Status s = backup(hostFileSystem(), job);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "unsupported source: " + linked);
  EXPECT_TRUE(published().empty());
}

// The snapshot named for a far-future time sorts last. With Keep at 1, the first run keeps both
// its own snapshot and the future one. The second run removes the first run's snapshot instead of
// the one it just published.
TEST_F(BackupRun, KeepsTheSnapshotItPublishedEvenBesideANameFromTheFuture) {
  testing::RepoBuilder builder(repository());
  std::string future = "snapshot-20990101T000000.000000000Z";
  builder.addChunked(future, {testing::file("old.txt", "old")});
  job.Keep = 1;
  dir.write("src/new.txt", "new");
  ASSERT_TRUE(backup(hostFileSystem(), job));
  std::vector<std::string> names = published();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[1], future);
  ASSERT_TRUE(backup(hostFileSystem(), job));
  names = published();
  ASSERT_EQ(names.size(), 2u) << "the previous run's snapshot goes, this run's and the future one stay";
  EXPECT_EQ(names[1], future);
}

// Every object is durable under its name before the manifest that names it is written: each
// ".chunk-" rename comes before the manifest is created, with a flush of the names in between.
TEST(BackupRunDurability, NamesEveryObjectBeforeWritingTheManifest) {
  // The expected count of 22 object renames below depends on this exact source: one 5 MiB file of
  // repeated bytes and twenty distinct short notes.
  TempDir dir;
  dir.write("source/a.bin", std::string(5 * 1024 * 1024, 'x'));
  for (int i = 0; i < 20; ++i) dir.write("source/small/" + std::to_string(i) + ".txt", "note " + std::to_string(i));
  Job job;
  job.Name = "Docs";
  job.Source = dir.at("source");
  job.Destination = dir.mkdir("backups");
  job.Keep = 3;

  // No failures are set, so the wrapper only reports each call's operation name and path, in
  // order.
  FaultFileSystem fs(hostFileSystem());
  std::vector<std::pair<std::string, std::string>> calls;
  fs.onCall([&](const std::string& op, const std::string& path) { calls.emplace_back(op, path); });
  Status done = backup(fs, job);
  ASSERT_TRUE(done) << done.error().message();

  // The manifest index starts at calls.size() to mean not yet seen, so only the first
  // createExclusive of a manifest file counts. Any ".chunk-" rename at or after that index fails
  // the test.
  size_t manifest = calls.size(), lastRename = 0, renames = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    const auto& [op, path] = calls[i];
    if (op == "createExclusive" && path.ends_with(kManifestFileName) && manifest == calls.size()) manifest = i;
    if (op == "rename" && path.find(".chunk-") != std::string::npos) {
      EXPECT_LT(i, manifest) << "an object was named after the manifest was written";
      lastRename = i;
      ++renames;
    }
  }
  ASSERT_LT(manifest, calls.size());
  EXPECT_EQ(renames, 22u);
  // At least one syncFileSystem or syncDir must fall strictly between the last object rename and
  // the manifest's creation.
  bool namesFlushed = false;
  for (size_t i = lastRename + 1; i < manifest; ++i) {
    namesFlushed = namesFlushed || calls[i].first == "syncFileSystem" || calls[i].first == "syncDir";
  }
  EXPECT_TRUE(namesFlushed);
}

// The rename that publishes a snapshot makes the folder durable in the repository, not the
// files in it: the folder's own entries must be flushed first, or a power cut could leave a
// published snapshot without its manifest.
TEST_F(BackupRun, FlushesTheManifestNamesBeforePublishing) {
  dir.write("src/a.txt", "a");
  FaultFileSystem fs(hostFileSystem());
  std::vector<std::pair<std::string, std::string>> calls;
  fs.onCall([&](const std::string& op, const std::string& path) { calls.emplace_back(op, path); });
  ASSERT_TRUE(backup(fs, job));
  // Each index starts at calls.size() to mean not seen. The partial folder is taken as the parent
  // of the created checksum file. Only the first syncDir of that folder after the checksum counts,
  // and publish ends as the last rename of that folder.
  size_t checksum = calls.size(), publish = calls.size(), folderSynced = calls.size();
  std::string partial;
  for (size_t i = 0; i < calls.size(); ++i) {
    const auto& [op, path] = calls[i];
    if (op == "createExclusive" && path.ends_with(kChecksumFileName)) {
      checksum = i;
      partial = parentPath(hostFlavour(), path);
    }
    if (op == "syncDir" && i > checksum && path == partial && folderSynced == calls.size()) folderSynced = i;
    if (op == "rename" && path == partial) publish = i;
  }
  ASSERT_LT(publish, calls.size());
  EXPECT_LT(folderSynced, publish) << "the partial folder is flushed after its manifest and before publication";
}

}  // namespace
}  // namespace corvane
