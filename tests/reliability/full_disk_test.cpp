// A real full disk: the configuration folder and the repositories live on a small RAM file
// system mounted for the test. A backup that does not fit fails with the platform's message,
// everything written before stays byte for byte, and once the file system has room again the
// next backup succeeds and restores exactly.
#include <gtest/gtest.h>

#include <algorithm>

#include "backup/receipt.h"
#include "core/state_files.h"
#include "platform/process.h"
#include "reliability/reliability.h"
#include "support/corvane_runner.h"
#include "support/repository/repo_builder.h"
#include "support/temp_dir.h"
#include "support/tree.h"

namespace corvane::testing {
namespace {

constexpr const char* kNoSpace = "No space left on device";

// A tmpfs of `megabytes` mounted on `folder` until the end of the scope.
class SmallDisk {
 public:
  SmallDisk(std::string folder, int megabytes) : folder_(std::move(folder)) {
    auto r = runProcess("mount", {"-t", "tmpfs", "-o", "size=" + std::to_string(megabytes) + "m,mode=0700",
                                  "corvane-full-disk", folder_});
    mounted_ = r && r->exitCode == 0;
    why_ = r ? r->output : r.error().message();
  }
  ~SmallDisk() {
    if (mounted_) (void)runProcess("umount", {folder_});
  }
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  bool grow(int megabytes) {
    auto r = runProcess("mount", {"-o", "remount,size=" + std::to_string(megabytes) + "m", folder_});
    return r && r->exitCode == 0;
  }

 private:
  std::string folder_;
  bool mounted_ = false;
  std::string why_;
};

TEST(FullDisk, ABackupThatDoesNotFitChangesNothingWrittenBeforeAndTheNextOneSucceeds) {
  if (hostFlavour() == PathFlavour::windows) GTEST_SKIP() << "mounting a small file system is tested on Linux";
  TempDir dir;
  SmallDisk disk(dir.mkdir("disk"), 24);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small file system here: " << disk.why();

  std::string source = dir.mkdir("source");
  dir.write("source/a.txt", "before the disk filled");
  dir.write("other/b.txt", "another job");
  std::string destination = dir.at("disk/backups");
  Json full = sweepJob(source, destination, 10);
  Json other = sweepJob(dir.at("other"), destination, 10, "Other");
  std::string config = dir.write("disk/config/config.json", configText({full, other}));
  ProcessResult first = runCorvane({"backup", "-config", config});
  ASSERT_EQ(first.exitCode, 0) << first.output;
  ASSERT_TRUE(writeJSON(hostFileSystem(), dir.at("disk/config/schedule-state.json"),
                        Json::object().add("cycle", "2026-12-15")));
  std::vector<TreeItem> before = readTree(dir.at("disk"));
  Job job;
  job.Name = "Sweep";
  std::string receipt = receiptPath(config, job);
  std::string oldReceipt = hostFileSystem().readFile(receipt).value_or("");

  dir.write("source/large.bin", patternBytes(40 * 1024 * 1024, 5));
  ProcessResult failed = runCorvane({"backup", "-config", config, "-job", "Sweep"});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_NE(failed.output.find(kNoSpace), std::string::npos) << failed.output;

  // Every file from before is still there, byte for byte; the failed job's receipt is the old
  // one or a whole new one that records the failure.
  std::vector<TreeItem> after = readTree(dir.at("disk"));
  for (const TreeItem& item : before) {
    if (item.path == receipt.substr(dir.at("disk").size() + 1)) continue;
    auto found = std::find_if(after.begin(), after.end(), [&](const TreeItem& i) { return i.path == item.path; });
    ASSERT_NE(found, after.end()) << item.path;
    EXPECT_EQ(*found, item);
  }
  std::string newReceipt = hostFileSystem().readFile(receipt).value_or("");
  if (newReceipt != oldReceipt) {
    ASSERT_TRUE(parseJSON(newReceipt)) << "torn receipt: " << newReceipt;
    EXPECT_NE(newReceipt.find(kNoSpace), std::string::npos) << newReceipt;
  }
  EXPECT_EQ(repositoryProblems(hostFileSystem(), joinPath(hostFlavour(), destination, "Sweep")),
            std::vector<std::string>{});

  ASSERT_TRUE(disk.grow(128));
  ProcessResult next = runCorvane({"backup", "-config", config, "-job", "Sweep"});
  ASSERT_EQ(next.exitCode, 0) << next.output;
  std::vector<std::string> listed = listedSnapshots(hostFileSystem(), joinPath(hostFlavour(), destination, "Sweep"));
  ASSERT_EQ(listed.size(), 2u);
  std::string target = dir.at("restored");
  ProcessResult restored = runCorvane({"restore", "-snapshot", listed.back(), "-target", target});
  ASSERT_EQ(restored.exitCode, 0) << restored.output;
  EXPECT_EQ(treeDifference(readTree(source), readTree(target)), "");
}

}  // namespace
}  // namespace corvane::testing
