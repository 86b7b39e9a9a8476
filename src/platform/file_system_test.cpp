/*
 * Exercises hostFileSystem on a temporary folder: creating, appending and reading files, and
 * status and identity. It also covers the shape and kind of error messages, refusal of embedded
 * NUL bytes, sorted listings, and the makeDirAll and removeAll helpers. Remove, rename, folder and
 * file-system syncs, and absolute path resolution are tested too. Each test makes its own TempDir,
 * so tests share no files.
 */
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace corvane {
namespace {

using testing::TempDir;

std::span<const std::byte> bytesOf(std::string_view text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

// A listing failure is recorded as a test failure, but an empty list is still returned so callers
// can go on comparing.
std::vector<std::string> namesIn(const std::string& folder) {
  auto entries = hostFileSystem().readDir(folder);
  EXPECT_TRUE(entries) << entries.error().message();
  std::vector<std::string> names;
  if (entries) {
    for (const DirEntry& e : *entries) names.push_back(e.name);
  }
  return names;
}

TEST(FileSystem, WritesReadsAndAppends) {
  TempDir tmp;
  FileSystem& fs = hostFileSystem();
  std::string path = tmp.at("f.txt");
  auto created = fs.createExclusive(path, 0600);
  ASSERT_TRUE(created) << created.error().message();
  ASSERT_TRUE((*created)->write(bytesOf("hello ")));
  ASSERT_TRUE((*created)->sync());
  auto info = (*created)->info();
  ASSERT_TRUE(info) << info.error().message();
  EXPECT_TRUE(info->isRegular());
  // Six bytes: "hello " with its space and no terminating NUL, because bytesOf takes the
  // string_view's size.
  EXPECT_EQ(info->size, 6);
  ASSERT_TRUE((*created)->close());

  // openAppend on an existing file writes after its content rather than truncating it.
  auto appended = fs.openAppend(path, 0600);
  ASSERT_TRUE(appended) << appended.error().message();
  ASSERT_TRUE((*appended)->write(bytesOf("world")));
  ASSERT_TRUE((*appended)->close());
  EXPECT_EQ(tmp.read("f.txt"), "hello world");

  // On a missing file openAppend creates it.
  auto fresh = fs.openAppend(tmp.at("new.log"), 0600);
  ASSERT_TRUE(fresh) << fresh.error().message();
  ASSERT_TRUE((*fresh)->write(bytesOf("line\n")));
  ASSERT_TRUE((*fresh)->close());
  EXPECT_EQ(tmp.read("new.log"), "line\n");
}

TEST(FileSystem, ReadStopsAtTheEndOfTheFile) {
  TempDir tmp;
  std::string path = tmp.write("f", "abc");
  auto file = hostFileSystem().openRead(path);
  ASSERT_TRUE(file) << file.error().message();
  std::vector<std::byte> buffer(10);
  // A buffer of 10 receives only the 3 bytes present, and the next read returns 0 for end of file.
  auto first = (*file)->read(buffer);
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(*first, 3u);
  auto second = (*file)->read(buffer);
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_EQ(*second, 0u);
}

TEST(FileSystem, CreateExclusiveLeavesAnExistingFileUnchanged) {
  TempDir tmp;
  std::string path = tmp.write("keep.txt", "original");
  auto created = hostFileSystem().createExclusive(path, 0600);
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().kind(), ErrorKind::alreadyExists) << created.error().message();
  EXPECT_EQ(tmp.read("keep.txt"), "original");
}

TEST(FileSystem, StatusReportsKindSizeTimeAndIdentity) {
  TempDir tmp;
  FileSystem& fs = hostFileSystem();
  std::string a = tmp.write("a", "12345");
  std::string b = tmp.write("b", "");
  // A multiple of 100 ns, which every file system here can store.
  const int64_t modified = 1'600'000'000'123'456'700;
  ASSERT_TRUE(fs.setTimes(a, modified, modified));

  auto info = fs.status(a);
  ASSERT_TRUE(info) << info.error().message();
  EXPECT_EQ(info->kind, FileKind::regular);
  EXPECT_EQ(info->size, 5);
  EXPECT_EQ(info->modifiedNanos, modified);

  auto own = fs.linkStatus(a);
  ASSERT_TRUE(own) << own.error().message();
  EXPECT_EQ(own->kind, FileKind::regular);
  EXPECT_EQ(own->modifiedNanos, modified);

  auto open = fs.openRead(a);
  ASSERT_TRUE(open) << open.error().message();
  auto openInfo = (*open)->info();
  ASSERT_TRUE(openInfo) << openInfo.error().message();
  // The open handle reports the same volume and index as status, so FileId names the file in both
  // queries.
  EXPECT_EQ(openInfo->id, info->id);
  EXPECT_EQ(openInfo->size, 5);
  EXPECT_EQ(openInfo->modifiedNanos, modified);

  auto other = fs.status(b);
  ASSERT_TRUE(other) << other.error().message();
  // A second file in the same folder has a different identity.
  EXPECT_NE(other->id, info->id);

  auto folder = fs.status(tmp.path());
  ASSERT_TRUE(folder) << folder.error().message();
  EXPECT_TRUE(folder->isDirectory());
  EXPECT_FALSE(folder->isLink());
}

TEST(FileSystem, ErrorsNameThePathAndCarryAKind) {
  TempDir tmp;
  FileSystem& fs = hostFileSystem();
  std::string missing = tmp.at("missing");
  std::string file = tmp.write("file", "x");
  std::string full = tmp.write("full/x", "x");
  struct Case {
    const char* what;
    Error error;
    std::string path;
    ErrorKind kind;
  };
  // Turns any result into its error. An unexpected success becomes an error whose message lacks
  // the path, so the search below fails.
  auto errorOf = [](auto result) { return result ? Error("unexpected success") : result.error(); };
  const Case cases[] = {
      {"openRead", errorOf(fs.openRead(missing)), missing, ErrorKind::notFound},
      {"status", errorOf(fs.status(missing)), missing, ErrorKind::notFound},
      {"linkStatus", errorOf(fs.linkStatus(missing)), missing, ErrorKind::notFound},
      {"openDir", errorOf(fs.openDir(missing)), missing, ErrorKind::notFound},
      {"remove", errorOf(fs.remove(missing)), missing, ErrorKind::notFound},
      {"makeDir", errorOf(fs.makeDir(file, 0700)), file, ErrorKind::alreadyExists},
      {"createExclusive in a missing folder", errorOf(fs.createExclusive(tmp.at("missing/f"), 0600)),
       tmp.at("missing/f"), ErrorKind::notFound},
      {"remove a full folder", errorOf(fs.remove(tmp.at("full"))), tmp.at("full"), ErrorKind::other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string& message = c.error.message();
    // "<operation> <path>: <reason>"
    size_t at = message.find(" " + c.path + ": ");
    // The path must be framed by a space and ": ". The next two checks require a non-empty
    // operation before it and a reason after it.
    ASSERT_NE(at, std::string::npos) << message;
    EXPECT_GT(at, 0u) << message;
    EXPECT_GT(message.size(), at + c.path.size() + 3) << message;
    // ErrorKind::other marks a case whose kind is not checked, such as removing a non-empty
    // folder.
    if (c.kind != ErrorKind::other) {
      EXPECT_EQ(c.error.kind(), c.kind) << message;
    }
  }
}

TEST(FileSystem, NulInAPathIsRefusedNotTruncated) {
  TempDir tmp;
  FileSystem& fs = hostFileSystem();
  std::string path = tmp.at("name");
  // The string_view is sized 5 explicitly, because a plain literal would stop at the NUL.
  path += std::string_view("\0tail", 5);
  auto created = fs.createExclusive(path, 0600);
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().kind(), ErrorKind::invalidArgument) << created.error().message();
  // Nothing named "name" appeared, so the path was not cut short at the NUL.
  EXPECT_FALSE(fs.status(tmp.at("name")));
  for (auto status : {fs.status(path), fs.linkStatus(path)}) {
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().kind(), ErrorKind::invalidArgument);
  }
  Status made = fs.makeDir(path, 0700);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().kind(), ErrorKind::invalidArgument);
  EXPECT_FALSE(fs.status(tmp.at("name")));
}

TEST(FileSystem, ReadDirListsEntriesSortedWithTheirKinds) {
  TempDir tmp;
  tmp.write("b.txt", "bb");
  tmp.write("C.txt", "c");
  tmp.mkdir("a");
  auto entries = hostFileSystem().readDir(tmp.path());
  ASSERT_TRUE(entries) << entries.error().message();
  ASSERT_EQ(entries->size(), 3u);
  // Bytewise order puts "C.txt" before "a" and "b.txt" because uppercase letters sort before
  // lowercase ones.
  EXPECT_EQ((*entries)[0].name, "C.txt");
  EXPECT_EQ((*entries)[0].info.kind, FileKind::regular);
  EXPECT_EQ((*entries)[1].name, "a");
  EXPECT_EQ((*entries)[1].info.kind, FileKind::directory);
  EXPECT_EQ((*entries)[2].name, "b.txt");
  EXPECT_EQ((*entries)[2].info.size, 2);
  // An empty folder lists nothing, since "." and ".." are never returned.
  EXPECT_TRUE(namesIn(tmp.mkdir("empty")).empty());
}

TEST(FileSystem, OpenDirOfAFileFails) {
  TempDir tmp;
  std::string file = tmp.write("file", "x");
  auto reader = hostFileSystem().openDir(file);
  std::optional<Error> error;
  // The failure may come from openDir or from the first next; either way the error must name the
  // file.
  if (!reader) {
    error = reader.error();
  } else if (auto entry = (*reader)->next(); !entry) {
    error = entry.error();
  }
  ASSERT_TRUE(error);
  EXPECT_NE(error->message().find(file), std::string::npos) << error->message();
}

TEST(FileSystem, MakeDirAllCreatesMissingParents) {
  TempDir tmp;
  FileSystem& fs = hostFileSystem();
  std::string deep = tmp.at("a/b/c");
  ASSERT_TRUE(fs.makeDirAll(deep, 0700));
  EXPECT_TRUE(fs.status(deep)->isDirectory());
  EXPECT_TRUE(fs.makeDirAll(deep, 0700)) << "an existing folder is no error";

  // makeDir on its own, unlike makeDirAll, reports an existing folder as alreadyExists.
  Status made = fs.makeDir(deep, 0700);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().kind(), ErrorKind::alreadyExists);

  std::string file = tmp.write("file", "x");
  // A regular file in the middle of the path makes creation fail; the kind is not checked.
  Status underFile = fs.makeDirAll(joinPath(hostFlavour(), file, "sub"), 0700);
  EXPECT_FALSE(underFile);
  // A file at the path itself fails makeDirAll's first status check with notDirectory.
  Status onFile = fs.makeDirAll(file, 0700);
  ASSERT_FALSE(onFile);
  EXPECT_EQ(onFile.error().kind(), ErrorKind::notDirectory);
}

TEST(FileSystem, RemoveAllRemovesATree) {
  TempDir tmp;
  FileSystem& fs = hostFileSystem();
  tmp.write("tree/a/one", "1");
  tmp.write("tree/a/b/two", "2");
  tmp.mkdir("tree/empty");
  tmp.write("sibling", "s");
  ASSERT_TRUE(fs.removeAll(tmp.at("tree")));
  EXPECT_EQ(namesIn(tmp.path()), std::vector<std::string>{"sibling"});
  // A missing path succeeds because removeAll treats notFound from linkStatus as already done.
  EXPECT_TRUE(fs.removeAll(tmp.at("tree"))) << "a missing path is no error";
  ASSERT_TRUE(fs.removeAll(tmp.at("sibling")));
  EXPECT_TRUE(namesIn(tmp.path()).empty());
}

TEST(FileSystem, RemoveTakesFilesAndEmptyFoldersOnly) {
  TempDir tmp;
  FileSystem& fs = hostFileSystem();
  tmp.write("full/x", "x");
  tmp.mkdir("empty");
  tmp.write("file", "f");
  // A non-empty folder is refused, because remove does not recurse.
  EXPECT_FALSE(fs.remove(tmp.at("full")));
  EXPECT_TRUE(fs.remove(tmp.at("empty")));
  EXPECT_TRUE(fs.remove(tmp.at("file")));
  EXPECT_EQ(namesIn(tmp.path()), std::vector<std::string>{"full"});
}

TEST(FileSystem, RenameReplacesTheTarget) {
  TempDir tmp;
  FileSystem& fs = hostFileSystem();
  std::string from = tmp.write("from", "new");
  std::string to = tmp.write("to", "old");
  ASSERT_TRUE(fs.rename(from, to));
  EXPECT_EQ(tmp.read("to"), "new");
  EXPECT_EQ(namesIn(tmp.path()), std::vector<std::string>{"to"});
  // The source is gone after the first rename, so a second rename fails with notFound.
  Status missing = fs.rename(from, to);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), ErrorKind::notFound);
}

TEST(FileSystem, SyncsFoldersAndFileSystems) {
  TempDir tmp;
  FileSystem& fs = hostFileSystem();
  tmp.write("f", "x");
  EXPECT_TRUE(fs.syncDir(tmp.path()));
  auto synced = fs.syncFileSystem(tmp.path());
  // syncFileSystem may return false where the platform cannot flush everything at once; only an
  // error fails the test.
  EXPECT_TRUE(synced) << synced.error().message();
}

TEST(FileSystem, AbsoluteCleansAndResolvesAgainstTheWorkingFolder) {
  TempDir tmp;
  FileSystem& fs = hostFileSystem();
  PathFlavour f = hostFlavour();
  auto same = fs.absolute(tmp.path());
  ASSERT_TRUE(same) << same.error().message();
  // An absolute path that is already clean comes back unchanged.
  EXPECT_EQ(*same, tmp.path());
  std::string messy = tmp.path() + pathSeparator(f) + "a" + pathSeparator(f) + ".." + pathSeparator(f) + "b";
  // For "<tmp>/a/../b", cleaning drops "a" together with "..", leaving "<tmp>/b".
  EXPECT_EQ(*fs.absolute(messy), tmp.at("b"));

  auto cwd = fs.absolute(".");
  auto relative = fs.absolute("some-name");
  ASSERT_TRUE(cwd && relative);
  EXPECT_TRUE(isAbsolutePath(f, *cwd)) << *cwd;
  // A relative name is joined to the working folder.
  EXPECT_EQ(*relative, joinPath(f, *cwd, "some-name"));
}

}  // namespace
}  // namespace corvane
