/*
 * Tests the connection check in a temporary folder. The destination sits two levels deep under a
 * missing folder, so the check must create it.
 */
#include "backup/check.h"

#include <gtest/gtest.h>

#include "support/fault_fs.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

using testing::FaultFileSystem;
using testing::TempDir;

Job jobFor(const TempDir& dir, std::string source) {
  Job job;
  job.Name = "Docs";
  job.Source = std::move(source);
  job.Destination = dir.at("dest/deeper");
  job.Keep = 1;
  return job;
}

TEST(Check, PassesAnEmptySourceCreatesTheDestinationAndLeavesNoProbe) {
  TempDir dir;
  Job job = jobFor(dir, dir.mkdir("empty"));
  ASSERT_TRUE(check(hostFileSystem(), job));
  auto left = hostFileSystem().readDir(job.Destination);
  ASSERT_TRUE(left);
  EXPECT_TRUE(left->empty());
}

// A plain file given as the first source fails when it is listed, and its name appears in the
// error. The destination is never created because the check stops before reaching it.
TEST(Check, StopsAtTheFirstSourceThatCannotBeListed) {
  TempDir dir;
  Job job = jobFor(dir, "");
  job.Sources = {dir.write("a-file", "x"), dir.at("missing")};
  Status s = check(hostFileSystem(), job);
  ASSERT_FALSE(s);
  EXPECT_NE(s.error().message().find("a-file"), std::string::npos) << s.error().message();
  EXPECT_FALSE(hostFileSystem().status(job.Destination));
}

// With sync and remove failing, the write and close succeed, so exactly two errors are joined in
// call order. The joined message is the two messages separated by a newline.
TEST(Check, JoinsTheProbeFailuresInOrder) {
  TempDir dir;
  Job job = jobFor(dir, dir.mkdir("src"));
  FaultFileSystem fs(hostFileSystem());
  fs.failEvery("sync");
  fs.failEvery("remove");
  Status s = check(fs, job);
  ASSERT_FALSE(s);
  ASSERT_EQ(s.error().joined().size(), 2u);
  EXPECT_TRUE(s.error().joined()[0].message().starts_with("sync "));
  EXPECT_TRUE(s.error().joined()[1].message().starts_with("remove "));
  EXPECT_EQ(s.error().message(), s.error().joined()[0].message() + "\n" + s.error().joined()[1].message());
}

}  // namespace
}  // namespace corvane
