// Behaviour that only POSIX systems show: symbolic links, FIFOs, permission bits, and the exact
// wording of the C library's messages.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/file_system.h"
#include "support/links.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

using testing::TempDir;

// ASSERT_TRUE in a helper returns only from the helper, so a failed link is recorded as a failure
// but the calling test keeps running.
void makeLink(const std::string& target, const std::string& link) {
  Status made = testing::makeSymlink(target, link, false);
  ASSERT_TRUE(made) << made.error().message();
}

TEST(PosixFileSystem, LinksAreFollowedOnlyWhenAsked) {
  TempDir tmp;
  FileSystem& fs = hostFileSystem();
  std::string target = tmp.write("target", "12345");
  makeLink(target, tmp.at("link"));
  // The link points at a name that is never created, so it dangles.
  makeLink(tmp.at("gone"), tmp.at("dangling"));

  auto own = fs.linkStatus(tmp.at("link"));
  ASSERT_TRUE(own) << own.error().message();
  EXPECT_EQ(own->kind, FileKind::symlink);
  EXPECT_TRUE(own->isLink());
  auto followed = fs.status(tmp.at("link"));
  ASSERT_TRUE(followed) << followed.error().message();
  EXPECT_EQ(followed->kind, FileKind::regular);
  EXPECT_EQ(followed->size, 5);
  // Because status follows the link, the id must equal the target's own id.
  EXPECT_EQ(followed->id, fs.status(target)->id);

  EXPECT_EQ(fs.linkStatus(tmp.at("dangling"))->kind, FileKind::symlink);
  // Following the dangling link reaches nothing, so status fails with notFound while linkStatus
  // above still succeeds.
  auto broken = fs.status(tmp.at("dangling"));
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind(), ErrorKind::notFound);
}

TEST(PosixFileSystem, FifoOpensWithoutBlockingAndIsOther) {
  TempDir tmp;
  FileSystem& fs = hostFileSystem();
  std::string fifo = tmp.at("fifo");
  // mkfifo creates the pipe without opening it, so no writer exists when openRead runs.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // With no writer, a blocking open would hang here.
  auto file = fs.openRead(fifo);
  ASSERT_TRUE(file) << file.error().message();
  // info uses fstat on the open descriptor, which reports the pipe as other.
  auto info = (*file)->info();
  ASSERT_TRUE(info) << info.error().message();
  EXPECT_EQ(info->kind, FileKind::other);
  EXPECT_EQ(fs.linkStatus(fifo)->kind, FileKind::other);
}

TEST(PosixFileSystem, ListingReportsLinksAndSpecialFilesAsTheyAre) {
  TempDir tmp;
  tmp.mkdir("folder");
  makeLink(tmp.at("folder"), tmp.at("link"));
  ASSERT_EQ(::mkfifo(tmp.at("pipe").c_str(), 0600), 0);
  // The indexed checks below expect the entries in the order folder, link, pipe.
  auto entries = hostFileSystem().readDir(tmp.path());
  ASSERT_TRUE(entries) << entries.error().message();
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[0].info.kind, FileKind::directory);
  EXPECT_EQ((*entries)[1].name, "link");
  // The link to a folder is listed as a symlink, not as a directory, because the listing does not
  // follow links.
  EXPECT_EQ((*entries)[1].info.kind, FileKind::symlink);
  EXPECT_EQ((*entries)[2].info.kind, FileKind::other);
}

TEST(PosixFileSystem, RemoveAllNeverFollowsALink) {
  TempDir tmp;
  FileSystem& fs = hostFileSystem();
  tmp.write("outside/keep", "k");
  std::string tree = tmp.mkdir("tree");
  // These links inside the tree point outside it, so removeAll must delete the links themselves
  // and not what they point to.
  makeLink(tmp.at("outside"), tmp.at("tree/to-folder"));
  makeLink(tmp.at("outside/keep"), tmp.at("tree/to-file"));

  ASSERT_TRUE(fs.removeAll(tree));
  EXPECT_FALSE(fs.linkStatus(tree));
  // The unchanged content shows that the link's target survived the removal of the tree.
  EXPECT_EQ(tmp.read("outside/keep"), "k");

  // Here the path given to removeAll is itself a link to a folder.
  makeLink(tmp.at("outside"), tmp.at("top-link"));
  ASSERT_TRUE(fs.removeAll(tmp.at("top-link")));
  EXPECT_FALSE(fs.linkStatus(tmp.at("top-link")));
  EXPECT_EQ(tmp.read("outside/keep"), "k");
}

TEST(PosixFileSystem, NewFilesAndFoldersGetTheGivenPermissions) {
  TempDir tmp;
  FileSystem& fs = hostFileSystem();
  // A fixed umask of 022 leaves the requested modes unchanged; the old mask is restored before any
  // assertion can end the test early.
  mode_t old = ::umask(022);
  auto file = fs.createExclusive(tmp.at("file"), 0600);
  Status folder = fs.makeDir(tmp.at("folder"), 0700);
  auto log = fs.openAppend(tmp.at("log"), 0600);
  ::umask(old);
  ASSERT_TRUE(file && folder && log);
  struct Case {
    const char* name;
    mode_t mode;
  };
  for (Case c : {Case{"file", 0600}, Case{"folder", 0700}, Case{"log", 0600}}) {
    struct stat st;
    ASSERT_EQ(::stat(tmp.at(c.name).c_str(), &st), 0);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
    // type bits.
    EXPECT_EQ(st.st_mode & 07777, c.mode) << c.name;
  }
}

TEST(PosixFileSystem, MessagesUseTheOperationAndTheCLibrarysWords) {
  TempDir tmp;
  FileSystem& fs = hostFileSystem();
  std::string missing = tmp.at("missing");
  std::string file = tmp.write("file", "x");
  std::string full = tmp.mkdir("full");
  tmp.write("full/x", "x");
  // Works for both Result and Status; a success yields a text that no expected message can equal.
  auto messageOf = [](auto result) { return result ? std::string("unexpected success") : result.error().message(); };
  struct Case {
    std::string got;
    std::string want;
  };
  const Case cases[] = {
      {messageOf(fs.openRead(missing)), "open " + missing + ": No such file or directory"},
      {messageOf(fs.status(missing)), "stat " + missing + ": No such file or directory"},
      {messageOf(fs.linkStatus(missing)), "lstat " + missing + ": No such file or directory"},
      {messageOf(fs.openDir(file)), "open " + file + ": Not a directory"},
      {messageOf(fs.makeDir(file, 0700)), "mkdir " + file + ": File exists"},
      {messageOf(fs.remove(full)), "remove " + full + ": Directory not empty"},
      {messageOf(fs.rename(missing, file)), "rename " + missing + " " + file + ": No such file or directory"},
      {messageOf(fs.setTimes(missing, 0, 0)), "utimes " + missing + ": No such file or directory"},
      {messageOf(fs.lockFile(full)), "open " + full + ": Is a directory"},
  };
  // The rename case names both paths, and the lockFile case fails in its open call because open
  // with O_RDWR on a folder reports that it is a directory.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(PosixFileSystem, OpenReadOfAFolderSucceedsAndReportsAFolder) {
  TempDir tmp;
  // Opening a folder for reading is allowed; the failure comes only when it is read.
  auto folder = hostFileSystem().openRead(tmp.path());
  ASSERT_TRUE(folder) << folder.error().message();
  EXPECT_TRUE((*folder)->info()->isDirectory());
  std::vector<std::byte> buffer(8);
  auto read = (*folder)->read(buffer);
  // read on a folder descriptor fails, and the test expects the isDirectory kind.
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind(), ErrorKind::isDirectory);
}

TEST(PosixLockFile, LinkAtThePathIsNotFollowed) {
  TempDir tmp;
  std::string target = tmp.at("target");
  // The link at the lock path points to a target that does not exist yet.
  makeLink(target, tmp.at(".lock"));
  auto lock = hostFileSystem().lockFile(tmp.at(".lock"));
  ASSERT_FALSE(lock);
  EXPECT_NE(lock.error().kind(), ErrorKind::busy);
  // O_NOFOLLOW makes the open fail on the link with "Too many levels of symbolic links" instead of
  // creating the target.
  EXPECT_EQ(lock.error().message(), "open " + tmp.at(".lock") + ": Too many levels of symbolic links");
  EXPECT_FALSE(hostFileSystem().linkStatus(target)) << "the link's target was created";
}

TEST(PosixLockFile, LockFileIsPrivateAndEmpty) {
  TempDir tmp;
  auto lock = hostFileSystem().lockFile(tmp.at(".lock"));
  ASSERT_TRUE(lock) << lock.error().message();
  struct stat st;
  ASSERT_EQ(::stat(tmp.at(".lock").c_str(), &st), 0);
  // No group or other bits may be set, and the size must be 0, because nothing is written into the
  // lock file.
  EXPECT_EQ(st.st_mode & 0077, 0u);
  EXPECT_EQ(st.st_size, 0);
}

}  // namespace
}  // namespace corvane
