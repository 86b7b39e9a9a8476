#include "backup/backup_run.h"

#include <gtest/gtest.h>

#include "repository/layout.h"
#include "support/fault_fs.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

using testing::FaultFileSystem;
using testing::TempDir;

// Every object is durable under its name before the manifest that names it is written: each
// ".chunk-" rename comes before the manifest is created, with a flush of the names in between.
TEST(BackupRun, NamesEveryObjectDurablyBeforeWritingTheManifest) {
  TempDir dir;
  dir.write("source/a.bin", std::string(5 * 1024 * 1024, 'x'));
  for (int i = 0; i < 20; ++i) dir.write("source/small/" + std::to_string(i) + ".txt", "note " + std::to_string(i));
  Job job;
  job.Name = "Docs";
  job.Source = dir.at("source");
  job.Destination = dir.mkdir("backups");
  job.Keep = 3;

  FaultFileSystem fs(hostFileSystem());
  std::vector<std::pair<std::string, std::string>> calls;
  fs.onCall([&](const std::string& op, const std::string& path) { calls.emplace_back(op, path); });
  Status done = backup(fs, job);
  ASSERT_TRUE(done) << done.error().message();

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
  bool namesFlushed = false;
  for (size_t i = lastRename + 1; i < manifest; ++i) {
    namesFlushed = namesFlushed || calls[i].first == "syncFileSystem" || calls[i].first == "syncDir";
  }
  EXPECT_TRUE(namesFlushed);
}

}  // namespace
}  // namespace corvane
