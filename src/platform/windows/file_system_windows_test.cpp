// What the Win32 file system adds to the portable contract: long and Unicode paths, junctions,
// share-mode locks, folders opened for reading, file identity and times.
#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include "platform/file_system.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win32_path.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

using testing::TempDir;

// Views the text as bytes for File::write without copying it.
std::span<const std::byte> bytesOf(std::string_view text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

// Makes the empty folder `link` a junction to the folder `target`, as "mklink /J" does.
Status makeJunction(const std::string& target, const std::string& link) {
  std::wstring substitute = L"\\??\\" + toWide(target).value();
  std::wstring print = toWide(target).value();
  const size_t substituteBytes = substitute.size() * sizeof(wchar_t);
  const size_t printBytes = print.size() * sizeof(wchar_t);
  // Tag, data length, reserved; four name offsets and lengths; both names, each NUL-ended.
  const size_t dataLength = 8 + substituteBytes + printBytes + 2 * sizeof(wchar_t);
  // The buffer adds 8 header bytes that dataLength leaves out. For target C:\t, the 8-character
  // substitute is 16 bytes and the print name 8, so dataLength is 8+16+8+4 = 36 and the buffer 44.
  std::vector<std::byte> buffer(8 + dataLength);
  // Stores the low 16 bits of a byte count at a byte offset in the buffer.
  auto put16 = [&](size_t at, size_t value) { *reinterpret_cast<WORD*>(&buffer[at]) = WORD(value); };
  *reinterpret_cast<DWORD*>(&buffer[0]) = IO_REPARSE_TAG_MOUNT_POINT;
  // The data length goes at 4, and the reserved field at 6 stays zero from the vector. Name
  // offsets and lengths follow at 8 to 14, counted from the name buffer at 16.
  put16(4, dataLength);
  put16(8, 0);
  put16(10, substituteBytes);
  // The print name starts after the substitute name and its NUL.
  put16(12, substituteBytes + sizeof(wchar_t));
  put16(14, printBytes);
  std::memcpy(&buffer[16], substitute.data(), substituteBytes);
  std::memcpy(&buffer[16 + substituteBytes + sizeof(wchar_t)], print.data(), printBytes);

  // The link must already be an empty folder. It is opened as the reparse point itself, and a
  // folder handle needs backup semantics.
  HANDLE folder = CreateFileW(win32Path("junction", link)->c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return fail("open " + link + ": error " + std::to_string(GetLastError()));
  DWORD returned = 0;
  BOOL made = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(), DWORD(buffer.size()), nullptr, 0,
                              &returned, nullptr);
  // Saved before CloseHandle, which may overwrite the last error.
  DWORD code = GetLastError();
  CloseHandle(folder);
  if (!made) return fail("FSCTL_SET_REPARSE_POINT " + link + ": error " + std::to_string(code));
  return ok();
}

// A junction must be reported as a mount-point reparse point by linkStatus and by the listing.
// status must follow it to a folder, and remove must drop it while the file in its target
// survives.
TEST(WindowsFileSystem, JunctionIsAReparsePointThatRemoveNeverFollows) {
  TempDir dir;
  FileSystem& fs = hostFileSystem();
  std::string target = dir.mkdir("target");
  dir.write("target/kept.txt", "kept");
  std::string junction = dir.mkdir("junction");
  if (Status made = makeJunction(target, junction); !made) {
    GTEST_SKIP() << "cannot make a junction here (Wine cannot): " << made.error().message();
  }

  auto link = fs.linkStatus(junction);
  ASSERT_TRUE(link) << link.error().message();
  EXPECT_EQ(link->kind, FileKind::reparsePoint);
  EXPECT_EQ(link->reparseTag, IO_REPARSE_TAG_MOUNT_POINT);
  auto entries = fs.readDir(dir.path());
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0].name, "junction");
  EXPECT_EQ((*entries)[0].info.kind, FileKind::reparsePoint);
  EXPECT_EQ((*entries)[0].info.reparseTag, IO_REPARSE_TAG_MOUNT_POINT);
  auto followed = fs.status(junction);
  ASSERT_TRUE(followed) << followed.error().message();
  EXPECT_EQ(followed->kind, FileKind::directory);

  ASSERT_TRUE(fs.remove(junction));
  EXPECT_EQ(fs.linkStatus(junction).error().kind(), ErrorKind::notFound);
  EXPECT_EQ(dir.read("target/kept.txt"), "kept");
}

TEST(WindowsFileSystem, HandlesPathsLongerThanMaxPathAndUnicodeNames) {
  TempDir dir;
  FileSystem& fs = hostFileSystem();
  std::string deep = dir.path();
  while (deep.size() < 400) deep += "\\" + std::string(40, 'd');
  ASSERT_TRUE(fs.makeDirAll(deep, 0700));
  // The name uses multi-byte UTF-8 sequences up to four bytes long, so conversion to UTF-16 and
  // back is exercised.
  const std::string name = "Z\xC3\xBCrich \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80.txt";
  std::string file = deep + "\\" + name;
  auto created = fs.createExclusive(file, 0600);
  ASSERT_TRUE(created) << created.error().message();
  ASSERT_TRUE((*created)->write(bytesOf("deep")));
  ASSERT_TRUE((*created)->close());

  EXPECT_EQ(fs.readFile(file).value_or(""), "deep");
  auto entries = fs.readDir(deep);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].name, name);
  EXPECT_EQ((*entries)[0].info.size, 4);
  ASSERT_TRUE(fs.removeAll(dir.at(std::string(40, 'd'))));
  EXPECT_FALSE(fs.linkStatus(file));
}

TEST(WindowsFileSystem, LockExcludesEveryOtherOpenerAndVanishesOnRelease) {
  TempDir dir;
  FileSystem& fs = hostFileSystem();
  std::string path = dir.write(".lock", "");  // a stale lock file does not block
  auto lock = fs.lockFile(path);
  ASSERT_TRUE(lock) << lock.error().message();

  auto again = fs.lockFile(path);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind(), ErrorKind::busy);
  EXPECT_EQ(fs.openRead(path).error().kind(), ErrorKind::busy);
  // Works because statPath falls back to the folder listing when opening fails as busy.
  auto held = fs.linkStatus(path);  // looking at it stays possible
  ASSERT_TRUE(held) << held.error().message();
  EXPECT_EQ(held->kind, FileKind::regular);

  // Dropping the handle deletes the file through delete-on-close, so the name is gone and a new
  // lock succeeds.
  lock->reset();
  EXPECT_EQ(fs.linkStatus(path).error().kind(), ErrorKind::notFound);
  EXPECT_TRUE(fs.lockFile(path));
}

TEST(WindowsFileSystem, LockOnAFolderIsRefusedAsAccessNotAsBusy) {
  TempDir dir;
  // Opening a folder without backup semantics is refused as access denied. The message must begin
  // with the operation and the caller's own path.
  auto lock = hostFileSystem().lockFile(dir.mkdir("folder"));
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind(), ErrorKind::permissionDenied);
  EXPECT_TRUE(lock.error().message().starts_with("open " + dir.at("folder") + ": "))
      << lock.error().message();
}

// openRead uses backup semantics, so the folder opens and info reports a directory, but reading
// from it fails.
TEST(WindowsFileSystem, FolderOpensForReadingAndReportsItsType) {
  TempDir dir;
  FileSystem& fs = hostFileSystem();
  auto folder = fs.openRead(dir.mkdir("sub"));
  ASSERT_TRUE(folder) << folder.error().message();
  auto info = (*folder)->info();
  ASSERT_TRUE(info) << info.error().message();
  EXPECT_EQ(info->kind, FileKind::directory);
  std::byte buffer[16];
  EXPECT_FALSE((*folder)->read(buffer));
}

TEST(WindowsFileSystem, ListingAFileOrAMissingFolderFails) {
  TempDir dir;
  FileSystem& fs = hostFileSystem();
  auto ofFile = fs.openDir(dir.write("file.txt", "x"));
  ASSERT_FALSE(ofFile);
  EXPECT_TRUE(ofFile.error().kind() == ErrorKind::notDirectory || ofFile.error().kind() == ErrorKind::notFound)
      << ofFile.error().message();
  auto missing = fs.openDir(dir.at("missing"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), ErrorKind::notFound);
  EXPECT_TRUE(missing.error().message().starts_with("open " + dir.at("missing") + ": "));
  // An empty folder yields no entries, since the reader skips "." and "..".
  auto empty = fs.readDir(dir.mkdir("empty"));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

// Two append handles write in call order, and each write lands at the current end because neither
// handle has plain write-data access.
TEST(WindowsFileSystem, AppendWritesLandAtTheEndWhoeverWrote) {
  TempDir dir;
  FileSystem& fs = hostFileSystem();
  std::string path = dir.write("log.txt", "one\n");
  auto first = fs.openAppend(path, 0600);
  auto second = fs.openAppend(path, 0600);
  ASSERT_TRUE(first && second);
  ASSERT_TRUE((*first)->write(bytesOf("two\n")));
  ASSERT_TRUE((*second)->write(bytesOf("three\n")));
  ASSERT_TRUE((*first)->write(bytesOf("four\n")));
  ASSERT_TRUE((*first)->sync());
  ASSERT_TRUE((*first)->close());
  ASSERT_TRUE((*second)->close());
  EXPECT_EQ(dir.read("log.txt"), "one\ntwo\nthree\nfour\n");
}

TEST(WindowsFileSystem, FileIdentityFollowsTheFileNotTheName) {
  TempDir dir;
  FileSystem& fs = hostFileSystem();
  std::string a = dir.write("a.txt", "a");
  std::string b = dir.write("b.txt", "b");
  std::string linked = dir.at("linked.txt");
  // A hard link shares the file identity of its original, an open handle reports the same identity
  // as status, and a different file has another.
  ASSERT_TRUE(CreateHardLinkW(toWide(linked)->c_str(), toWide(a)->c_str(), nullptr));
  auto infoA = fs.status(a);
  auto infoB = fs.status(b);
  auto infoLinked = fs.linkStatus(linked);
  auto open = fs.openRead(a);
  ASSERT_TRUE(infoA && infoB && infoLinked && open);
  auto infoOpen = (*open)->info();
  ASSERT_TRUE(infoOpen);
  EXPECT_NE(infoA->id, FileId{});
  EXPECT_EQ(infoA->id, infoLinked->id);
  EXPECT_EQ(infoA->id, infoOpen->id);
  EXPECT_NE(infoA->id, infoB->id);
}

TEST(WindowsFileSystem, SetTimesKeepsTheTickBeforeAndAfter1970) {
  TempDir dir;
  FileSystem& fs = hostFileSystem();
  std::string path = dir.write("file.txt", "x");
  // A recent time, one day before 1970 and the epoch itself. Each is a whole number of 100 ns
  // ticks, so each must come back exactly.
  for (int64_t nanos : {int64_t(1700000000123456700), int64_t(-86400000000000), int64_t(0)}) {
    SCOPED_TRACE(nanos);
    ASSERT_TRUE(fs.setTimes(path, nanos, nanos));
    auto info = fs.linkStatus(path);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->modifiedNanos, nanos);
    auto entries = fs.readDir(dir.path());
    ASSERT_TRUE(entries && entries->size() == 1);
    EXPECT_EQ((*entries)[0].info.modifiedNanos, nanos);
  }
}

TEST(WindowsFileSystem, RemoveTakesAReadOnlyFile) {
  TempDir dir;
  std::string path = dir.write("read-only.txt", "x");
  // DeleteFileW alone refuses a read-only file with access denied; deleteFile clears the attribute
  // and retries.
  ASSERT_TRUE(SetFileAttributesW(toWide(path)->c_str(), FILE_ATTRIBUTE_READONLY));
  Status removed = hostFileSystem().remove(path);
  ASSERT_TRUE(removed) << removed.error().message();
  EXPECT_EQ(hostFileSystem().linkStatus(path).error().kind(), ErrorKind::notFound);
}

TEST(WindowsFileSystem, AbsoluteResolvesAgainstTheWorkingFolderAndCleans) {
  FileSystem& fs = hostFileSystem();
  // The working folder gives the expected results. A trailing backslash, as at a drive root, is
  // dropped so that joining adds only one separator.
  wchar_t cwd[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, cwd), 0u);
  std::string here = toUtf8(cwd);
  if (here.ends_with('\\')) here.pop_back();
  // Relative paths resolve against the working folder and the empty path means the folder itself.
  // Forward slashes become backslashes, dot segments go, and a NUL is rejected.
  EXPECT_EQ(fs.absolute("a/b/../c").value_or(""), here + "\\a\\c");
  EXPECT_EQ(fs.absolute("").value_or(""), here);
  EXPECT_EQ(fs.absolute("C:/x/./y/").value_or(""), "C:\\x\\y");
  EXPECT_EQ(fs.absolute("//nas/share/x/../d").value_or(""), "\\\\nas\\share\\d");
  EXPECT_EQ(fs.absolute(std::string("a\0b", 3)).error().kind(), ErrorKind::invalidArgument);
}

}  // namespace
}  // namespace corvane
