/*
 * Tests acquireLock and lockHeld on the host file system. A second acquire fails with
 * errAlreadyRunning while a handle is held, and release deletes the file. A leftover file nobody
 * holds does not block, and a folder or link at the path makes the call fail. The cross-process
 * case reruns this binary as a child limited to a disabled test, and the two sides hand off
 * through "locked" and "release" marker files.
 */
#include "core/lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/process.h"
#include "support/links.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

using testing::TempDir;

bool exists(const std::string& path) { return hostFileSystem().linkStatus(path).has_value(); }

TEST(AcquireLock, ExcludesASecondHolderInTheSameProcess) {
  TempDir dir;
  std::string path = dir.at("sub/.lock");
  auto first = acquireLock(hostFileSystem(), path);
  ASSERT_TRUE(first) << first.error().message();
  auto second = acquireLock(hostFileSystem(), path);
  ASSERT_FALSE(second);
  EXPECT_TRUE(isError(second.error(), errAlreadyRunning()));
  EXPECT_TRUE(lockHeld(hostFileSystem(), path));
  // Release removes the file itself, so nothing is left for the next acquire to trip over.
  first->release();
  EXPECT_FALSE(exists(path));
  EXPECT_FALSE(lockHeld(hostFileSystem(), path));
  EXPECT_TRUE(acquireLock(hostFileSystem(), path));
}

TEST(AcquireLock, IgnoresAStaleLockFile) {
  TempDir dir;
  // The file exists but nobody holds it, and its presence alone must not block acquisition.
  std::string path = dir.write(".lock", "");
  auto lock = acquireLock(hostFileSystem(), path);
  ASSERT_TRUE(lock) << lock.error().message();
  lock->release();
  EXPECT_FALSE(exists(path));
}

TEST(AcquireLock, RefusesALinkAndReportsAFolderAsThePlatformDoes) {
  TempDir dir;
  std::string folder = dir.mkdir("folder.lock");
  auto onFolder = acquireLock(hostFileSystem(), folder);
  ASSERT_FALSE(onFolder);
  EXPECT_FALSE(isError(onFolder.error(), errAlreadyRunning()));

  std::string link = dir.at("link.lock");
  if (!testing::makeSymlink(dir.write("target", ""), link, false)) GTEST_SKIP() << "cannot make links here";
  auto onLink = acquireLock(hostFileSystem(), link);
  ASSERT_FALSE(onLink);
  EXPECT_EQ(onLink.error().message(), "lock path must not be a link");
  // The target is still empty, so the refused call wrote nothing through the link.
  EXPECT_EQ(dir.read("target"), "");
}

// Run as a child by the next test: holds the lock named by the last argument until the
// file "release" appears beside it.
TEST(LockChild, DISABLED_HoldUntilReleased) {
  // The lock path arrives as the last command-line argument, which the parent passes to
  // runProcess.
  std::string path = ::testing::internal::GetArgvs().back();
  FileSystem& fs = hostFileSystem();
  std::string folder = parentPath(hostFlavour(), path);
  auto lock = acquireLock(fs, path);
  ASSERT_TRUE(lock);
  ASSERT_TRUE(fs.createExclusive(joinPath(hostFlavour(), folder, "locked"), 0600));
  while (!fs.linkStatus(joinPath(hostFlavour(), folder, "release"))) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

TEST(AcquireLock, ExcludesAnotherProcessUntilItEnds) {
  TempDir dir;
  std::string path = dir.at(".lock");
  auto self = executablePath();
  ASSERT_TRUE(self);
  Result<ProcessResult> child = fail("not run");
  // childEnded ends the parent's wait if the child exits without creating the marker, so the test
  // fails instead of hanging.
  std::atomic<bool> childEnded = false;
  std::thread holder([&] {
    child = runProcess(*self, {"--gtest_filter=LockChild.DISABLED_HoldUntilReleased",
                               "--gtest_also_run_disabled_tests", path});
    childEnded = true;
  });
  while (!exists(dir.at("locked")) && !childEnded) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The child still holds the lock here unless it already ended, because it cannot let go before
  // "release" is written next.
  auto contended = acquireLock(hostFileSystem(), path);
  // Writing "release" lets the child leave its loop; join then waits for the child process to
  // exit.
  dir.write("release", "");
  holder.join();
  ASSERT_FALSE(contended);
  EXPECT_TRUE(isError(contended.error(), errAlreadyRunning()));
  ASSERT_TRUE(child) << child.error().message();
  EXPECT_EQ(child->exitCode, 0) << child->output;
  EXPECT_TRUE(acquireLock(hostFileSystem(), path));
}

}  // namespace
}  // namespace corvane
