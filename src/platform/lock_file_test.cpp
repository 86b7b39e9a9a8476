/*
 * Tests the host file system's lockFile within one process, across threads and across processes.
 * The tests check that a second lock is busy, that a leftover unlocked file is taken, that a
 * folder at the path is a non-busy error, and that each release deletes the file. The
 * cross-process test runs the disabled LockFileChild test in a child process through runChildTest,
 * passing the lock path as its one argument. The child reports its outcome as a single stdout
 * line, and the parent searches the child's output for that line.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/console.h"
#include "platform/file_system.h"
#include "support/child_test.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

using testing::TempDir;

// True whenever linkStatus succeeds, so a link at the path also counts; the tests use it to check
// that a release removed the lock file.
bool exists(const std::string& path) { return static_cast<bool>(hostFileSystem().linkStatus(path)); }

TEST(LockFile, SecondLockInTheSameProcessIsBusy) {
  TempDir tmp;
  FileSystem& fs = hostFileSystem();
  std::string path = tmp.at(".lock");
  auto first = fs.lockFile(path);
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_TRUE(exists(path));

  auto second = fs.lockFile(path);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind(), ErrorKind::busy) << second.error().message();

  // Destroying the handle releases the lock, and the next assertion requires that this release
  // also deletes the file.
  first->reset();
  EXPECT_FALSE(exists(path)) << "release deletes the lock file";
  auto again = fs.lockFile(path);
  ASSERT_TRUE(again) << again.error().message();
}

TEST(LockFile, StaleLockFileDoesNotBlock) {
  TempDir tmp;
  // An existing file that nobody has locked, like one a crashed holder leaves behind, must be
  // taken rather than reported busy.
  std::string path = tmp.write(".lock", "");
  auto lock = hostFileSystem().lockFile(path);
  ASSERT_TRUE(lock) << lock.error().message();
  lock->reset();
  EXPECT_FALSE(exists(path));
}

TEST(LockFile, FolderAtThePathIsAnErrorButNotBusy) {
  TempDir tmp;
  // The open of a folder fails, and the error must not be busy, must name the path, and must leave
  // the folder in place.
  std::string path = tmp.mkdir(".lock");
  auto lock = hostFileSystem().lockFile(path);
  ASSERT_FALSE(lock);
  EXPECT_NE(lock.error().kind(), ErrorKind::busy) << lock.error().message();
  EXPECT_NE(lock.error().message().find(path), std::string::npos) << lock.error().message();
  EXPECT_TRUE(hostFileSystem().status(path)->isDirectory());
}

// Each release deletes the file while others may have it open already; whoever locks such a
// deleted file must notice and start over, or two holders would each think they are alone.
TEST(LockFile, ExcludesWhileHoldersComeAndGo) {
  TempDir tmp;
  std::string path = tmp.at(".lock");
  // holders is the number of threads inside the locked section right now; overlaps counts entries
  // that found another thread already inside; taken counts every successful lock.
  std::atomic<int> holders{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> taken{0};
  auto contend = [&] {
    for (int i = 0; i < 2000; ++i) {
      auto lock = hostFileSystem().lockFile(path);
      // Busy and any other failure are simply retried on the next pass; only successful locks are
      // counted.
      if (!lock) continue;
      // fetch_add returns the count before the increment, so a nonzero result means two threads
      // held the lock at once.
      if (holders.fetch_add(1) != 0) overlaps.fetch_add(1);
      taken.fetch_add(1);
      // Yielding while holding the lock gives the other threads time to take it wrongly, if
      // exclusion is broken.
      std::this_thread::yield();
      // The count drops before the handle is destroyed at the end of the pass, so the next holder
      // never sees a thread that has already left.
      holders.fetch_sub(1);
    }
  };
  std::thread a(contend), b(contend), c(contend);
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(overlaps.load(), 0);
  // At least one success is required, so that zero overlaps cannot come from no thread ever
  // locking.
  EXPECT_GT(taken.load(), 0);
  // Every holder deleted the file on release, so nothing is left after the last one.
  EXPECT_FALSE(exists(path));
}

// Run by the next test in a child process: tries the lock given as argument and says how it went.
TEST(LockFileChild, DISABLED_TryLock) {
  // The one argument is the lock path that the parent gave to runChildTest.
  std::vector<std::string> arguments = testing::childTestArguments();
  ASSERT_EQ(arguments.size(), 1u);
  auto lock = hostFileSystem().lockFile(arguments[0]);
  // Exactly one of three lines is printed: taken, busy, or failed with the error's message.
  if (lock) {
    writeStdout("lock: taken\n");
  } else if (lock.error().kind() == ErrorKind::busy) {
    writeStdout("lock: busy\n");
  } else {
    writeStdout("lock: failed: " + lock.error().message() + "\n");
  }
}

TEST(LockFile, HolderInAnotherProcessMakesItBusy) {
  TempDir tmp;
  std::string path = tmp.at(".lock");
  auto held = hostFileSystem().lockFile(path);
  ASSERT_TRUE(held) << held.error().message();
  // The parent still holds the lock while the child runs, so the child must report busy; the test
  // only requires that line to appear somewhere in the output.
  ProcessResult contended = testing::runChildTest("LockFileChild.DISABLED_TryLock", {path});
  EXPECT_NE(contended.output.find("lock: busy\n"), std::string::npos) << contended.output;

  // The release deletes the file, so the child creates a fresh one, locks it, and deletes it again
  // when its handle is destroyed at the end of its test.
  held->reset();
  ProcessResult free = testing::runChildTest("LockFileChild.DISABLED_TryLock", {path});
  EXPECT_NE(free.output.find("lock: taken\n"), std::string::npos) << free.output;
  EXPECT_FALSE(exists(path)) << "the child's release deleted the lock file";
}

}  // namespace
}  // namespace corvane
