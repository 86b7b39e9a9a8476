/*
 * Tests ChunkStore on the host file system inside temporary folders: opening and its marker rules,
 * folder links and junctions, references and paths, put and its handling of damaged objects,
 * capture and its stability check, stream and restoreFile, and flush. FaultFileSystem wraps the
 * host file system so a test can count its calls, watch each operation with its path, and make
 * chosen calls fail. Each test uses its own TempDir with a "repo" folder, and most case tables
 * open a fresh repository per case so that no case sees another's objects or a handle's remembered
 * digests.
 */
#include "repository/chunk_store.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <set>

#include "platform/clock.h"
#include "platform/sha256.h"
#include "repository/layout.h"
#include "support/fault_fs.h"
#include "support/links.h"
#include "support/repository/junction_fs.h"
#include "support/repository/repo_builder.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

using testing::FaultFileSystem;
using testing::fileBytes;
using testing::patternBytes;
using testing::replaceFile;
using testing::TempDir;

// Views the characters of text as bytes without copying, so text must outlive the span.
std::span<const std::byte> bytesOf(std::string_view text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

// Gathers streamed bytes so a test can compare them with the source content.
class StringSink : public ByteSink {
 public:
  Status write(std::span<const std::byte> data) override {
    bytes.append(reinterpret_cast<const char*>(data.data()), data.size());
    return ok();
  }
  std::string bytes;
};

class ChunkStoreTest : public ::testing::Test {
 protected:
  std::string join(const std::string& a, std::string_view b) { return joinPath(hostFlavour(), a, b); }
  std::string objects() { return join(repo, kObjectsFolderName); }

  // On failure the expectation is recorded and an unopened handle on ".objects" is returned, so
  // the test can go on and report what else fails.
  ChunkStore open(FileSystem& fs, bool create = true) {
    auto store = openChunkStore(fs, repo, create);
    EXPECT_TRUE(store) << store.error().message();
    return store ? std::move(*store) : ChunkStore(fs, objects());
  }
  ChunkStore open() { return open(hostFileSystem()); }

  std::string openError(bool create) {
    auto store = openChunkStore(hostFileSystem(), repo, create);
    // Turns the outcome into "opened" or the error message, for direct comparison.
    return store ? "opened" : store.error().message();
  }

  // The names in a fan-out folder that are not objects (leftover temporary files).
  std::vector<std::string> strays(const std::string& folder) {
    std::vector<std::string> names;
    auto entries = hostFileSystem().readDir(folder);
    if (entries) {
      for (const DirEntry& e : *entries) {
        // Temporaries have no ".bin" suffix, so every other name in a fan-out folder is a
        // leftover.
        if (!e.name.ends_with(".bin")) names.push_back(e.name);
      }
    }
    return names;
  }

  TempDir dir;
  std::string repo = dir.mkdir("repo");
};

// The exact text pins the marker's layout: two-space indentation, members in this order and no
// final newline. A new handle has stored nothing and checked nothing.
TEST_F(ChunkStoreTest, NewStoreWritesItsMarkerInFiveLines) {
  ChunkStore store = open();
  EXPECT_EQ(store.root(), objects());
  EXPECT_EQ(store.stored(), 0);
  EXPECT_TRUE(store.checked().empty());
  EXPECT_EQ(fileBytes(join(objects(), kStoreMarkerName)),
            "{\n  \"format\": \"corvane-chunks\",\n  \"version\": 1,\n  \"chunkSize\": 4194304\n}");
}

TEST_F(ChunkStoreTest, OpeningFollowsTheMarkerRules) {
  struct Case {
    const char* name;
    std::function<void(TempDir&)> setup;
    bool create;
    const char* want;
  };
  // Builds a setup that writes the given text as the marker.
  auto marker = [](std::string text) {
    return [text](TempDir& d) { d.write("repo/.objects/store.json", text); };
  };
  // The "extra member" and "keys in another case" cases open, so decoding ignores unknown members
  // and the case of names, while "version as text" shows a mistyped value is refused. Cases with
  // create show an invalid marker is not replaced.
  const Case cases[] = {
      {"empty store folder", [](TempDir& d) { d.mkdir("repo/.objects"); }, true, "opened"},
      {"stray file without marker", [](TempDir& d) { d.write("repo/.objects/x", ""); }, true,
       "object store has no format marker; refusing to modify it"},
      {"fan-out folder without marker", [](TempDir& d) { d.mkdir("repo/.objects/ab"); }, true,
       "object store has no format marker; refusing to modify it"},
      {"extra member", marker(R"({"format":"corvane-chunks","version":1,"chunkSize":4194304,"x":2})"),
       false, "opened"},
      {"keys in another case", marker(R"({"FORMAT":"corvane-chunks","Version":1,"ChunkSIZE":4194304})"),
       false, "opened"},
      {"version 2", marker(R"({"format":"corvane-chunks","version":2,"chunkSize":4194304})"), true,
       "unsupported object store format"},
      {"other format", marker(R"({"format":"Corvane-chunks","version":1,"chunkSize":4194304})"),
       true, "unsupported object store format"},
      {"other chunk size", marker(R"({"format":"corvane-chunks","version":1,"chunkSize":1048576})"),
       true, "unsupported object store format"},
      {"version as text", marker(R"({"format":"corvane-chunks","version":"1","chunkSize":4194304})"),
       true, "unsupported object store format"},
      {"members missing", marker("{}"), true, "unsupported object store format"},
      {"not JSON", marker("corvane-chunks"), true, "unsupported object store format"},
      {"a list", marker("[]"), true, "unsupported object store format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    c.setup(d);
    auto store = openChunkStore(hostFileSystem(), d.at("repo"), c.create);
    // Each case runs in its own TempDir, so the shared dir of the fixture is never touched.
    EXPECT_EQ(store ? "opened" : store.error().message(), c.want);
  }
}

TEST_F(ChunkStoreTest, WithoutCreateAMissingStoreOrMarkerIsNotFound) {
  auto noFolder = openChunkStore(hostFileSystem(), repo, false);
  ASSERT_FALSE(noFolder);
  EXPECT_EQ(noFolder.error().kind(), ErrorKind::notFound);
  dir.mkdir("repo/.objects");
  auto noMarker = openChunkStore(hostFileSystem(), repo, false);
  ASSERT_FALSE(noMarker);
  EXPECT_EQ(noMarker.error().kind(), ErrorKind::notFound);
  // Opening without create must leave no marker behind.
  EXPECT_FALSE(hostFileSystem().status(join(objects(), kStoreMarkerName)));
}

TEST_F(ChunkStoreTest, RefusesLinkedStoreFolders) {
  std::string elsewhere = dir.mkdir("elsewhere");
  Status linked = testing::makeSymlink(elsewhere, objects(), true);
  // Platforms that cannot make a folder link skip this test rather than fail it.
  if (!linked) GTEST_SKIP() << "this platform cannot make a folder link: " << linked.error().message();
  EXPECT_EQ(openError(true), "unsafe repository directory: " + objects());

  (void)hostFileSystem().remove(objects());
  ChunkStore store = open();
  std::string digest = sha256Hex("x");
  std::string fanOut = join(objects(), digest.substr(0, 2));
  // A link in place of the fan-out folder must be caught by path, which checks the folder after
  // making it.
  ASSERT_TRUE(testing::makeSymlink(elsewhere, fanOut, true));
  auto path = store.path(digest, true);
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error().message(), "unsafe repository directory: " + fanOut);
}

TEST_F(ChunkStoreTest, RefusesJunctionStoreFolders) {
  ChunkStore made = open();
  // The wrapper is given ".objects" as the folder to report as a junction, so the refusal comes
  // from the junction check and not from a link on disk.
  testing::JunctionFileSystem storeJunction({objects()});
  auto store = openChunkStore(storeJunction, repo, false);
  ASSERT_FALSE(store);
  EXPECT_EQ(store.error().message(), "unsafe repository directory: " + objects());

  std::string digest = sha256Hex("x");
  std::string fanOut = join(objects(), digest.substr(0, 2));
  testing::JunctionFileSystem fanOutJunction({fanOut});
  // The store opens through a wrapper that reports only the fan-out folder as a junction, so only
  // path is refused.
  ChunkStore opened = open(fanOutJunction, false);
  auto path = opened.path(digest, true);
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error().message(), "unsafe repository directory: " + fanOut);
}

TEST_F(ChunkStoreTest, PathPlacesObjectsInTheirFanOutFolder) {
  ChunkStore store = open();
  // "3f" followed by 62 zeros is a valid reference whose fan-out folder does not exist yet.
  std::string digest = "3f" + std::string(62, '0');
  auto path = store.path(digest, false);
  ASSERT_FALSE(path);  // the fan-out folder is not made without create
  EXPECT_EQ(path.error().kind(), ErrorKind::notFound);
  path = store.path(digest, true);
  ASSERT_TRUE(path) << path.error().message();
  EXPECT_EQ(*path, join(join(objects(), "3f"), digest + ".bin"));
}

TEST_F(ChunkStoreTest, InvalidReferencesTouchNothing) {
  FaultFileSystem fs(hostFileSystem());
  ChunkStore store = open(fs);
  int callsBefore = fs.calls();
  // Upper-case hex, 63 and 65 characters, a reference that climbs out with "../", and the empty
  // string are each refused.
  const std::string references[] = {std::string(64, 'A'), std::string(63, 'a'),
                                    std::string(65, 'a'), "../" + std::string(61, 'a'), ""};
  for (const std::string& reference : references) {
    SCOPED_TRACE(reference);
    auto path = store.path(reference, true);
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().message(), "invalid chunk reference");
  }
  // An unchanged call count shows the reference is refused before any file-system call.
  EXPECT_EQ(fs.calls(), callsBefore);
}

TEST_F(ChunkStoreTest, PutWritesEachNewChunkOnce) {
  ChunkStore store = open();
  std::string bytes = patternBytes(1000);
  auto digest = store.put(bytesOf(bytes));
  ASSERT_TRUE(digest) << digest.error().message();
  EXPECT_EQ(*digest, sha256Hex(bytes));
  auto object = store.path(*digest, false);
  ASSERT_TRUE(object);
  EXPECT_EQ(fileBytes(*object), bytes);
  EXPECT_EQ(store.stored(), 1000);
  EXPECT_TRUE(store.checked().contains(*digest));

  // A second put in the same handle stores nothing more and leaves no temporary behind.
  ASSERT_TRUE(store.put(bytesOf(bytes)));
  EXPECT_EQ(store.stored(), 1000);
  EXPECT_TRUE(strays(parentPath(hostFlavour(), *object)).empty());

  // A new handle finds the object on disk: it stores nothing, yet counts the digest as checked
  // after comparing it.
  ChunkStore later = open();
  ASSERT_TRUE(later.put(bytesOf(bytes)));
  EXPECT_EQ(later.stored(), 0);
  EXPECT_TRUE(later.checked().contains(*digest));
}

TEST_F(ChunkStoreTest, PutStopsAtADamagedExistingObject) {
  std::string bytes = patternBytes(1000);
  std::string digest = sha256Hex(bytes);
  struct Case {
    const char* name;
    std::function<void(const std::string& object)> damage;
    const char* want;
  };
  // A shorter object and a folder fail the type and size test; a same-length object with one
  // altered byte fails only the comparison.
  const Case cases[] = {
      {"shorter", [&](const std::string& o) { replaceFile(o, bytes.substr(1)); },
       "existing chunk is damaged; backup stopped"},
      {"a folder",
       [](const std::string& o) {
         ASSERT_TRUE(hostFileSystem().remove(o));
         ASSERT_TRUE(hostFileSystem().makeDir(o, 0700));
       },
       "existing chunk is damaged; backup stopped"},
      {"same length, other bytes", [](const std::string& o) { testing::flipByte(o, 999); },
       "existing chunk checksum mismatch; backup stopped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    ChunkStore store = *openChunkStore(hostFileSystem(), d.mkdir("repo"), true);
    ASSERT_TRUE(store.put(bytesOf(bytes)));
    c.damage(*store.path(digest, false));
    // A second handle is needed because the first already counts the digest as checked and would
    // skip the comparison.
    ChunkStore later = *openChunkStore(hostFileSystem(), d.at("repo"), true);
    auto got = later.put(bytesOf(bytes));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), c.want);
    // A damaged object must not be remembered as good.
    EXPECT_FALSE(later.checked().contains(digest));
  }
}

TEST_F(ChunkStoreTest, PutRefusesALinkStandingAsAnObject) {
  std::string bytes = "linked";
  // The link's target holds exactly the chunk's bytes, so only the link itself can make put refuse
  // it.
  std::string target = dir.write("target.bin", bytes);
  ChunkStore store = open();
  std::string object = *store.path(sha256Hex(bytes), true);
  Status linked = testing::makeSymlink(target, object, false);
  if (!linked) GTEST_SKIP() << "this platform cannot make a file link: " << linked.error().message();
  auto got = store.put(bytesOf(bytes));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "existing chunk is damaged; backup stopped");
}

TEST_F(ChunkStoreTest, AnObjectIsNamedOnlyAfterItIsFlushed) {
  FaultFileSystem fs(hostFileSystem());
  ChunkStore store = open(fs);
  std::vector<std::string> operations;
  fs.onCall([&](const std::string& op, const std::string& path) {
    // Only calls on the temporary are recorded, as its name carries the ".chunk-" prefix.
    if (path.find(".chunk-") != std::string::npos) operations.push_back(op);
  });
  ASSERT_TRUE(store.put(bytesOf("abc")));
  // The temporary is synced and closed before the rename gives it the object's name.
  EXPECT_EQ(operations, (std::vector<std::string>{"createExclusive", "write", "sync", "close", "rename"}));
}

TEST_F(ChunkStoreTest, AFailedObjectWriteLeavesNothingBehind) {
  // Each step of the temporary's life fails in turn, each time in a fresh repository.
  for (const char* operation : {"write", "sync", "close", "rename"}) {
    SCOPED_TRACE(operation);
    TempDir d;
    FaultFileSystem fs(hostFileSystem());
    ChunkStore store = *openChunkStore(fs, d.mkdir("repo"), true);
    fs.failEvery(operation);
    auto got = store.put(bytesOf("abc"));
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().message().find("injected fault"), std::string::npos);
    std::string fanOut = joinPath(hostFlavour(), store.root(), sha256Hex("abc").substr(0, 2));
    auto left = hostFileSystem().readDir(fanOut);
    ASSERT_TRUE(left);
    // An empty fan-out folder shows the temporary was removed and no object appeared.
    EXPECT_TRUE(left->empty());
    EXPECT_EQ(store.stored(), 0);
  }
}

TEST_F(ChunkStoreTest, AnyFailedCallLeavesOnlyWholeObjects) {
  // kChunkSize + 7 bytes make two chunks, so the run exercises two object writes.
  std::string source = dir.write("source", patternBytes(kChunkSize + 7, 8));
  for (int n = 1;; ++n) {
    SCOPED_TRACE(n);
    TempDir d;
    FaultFileSystem fs(hostFileSystem());
    auto store = openChunkStore(fs, d.mkdir("repo"), true);
    ASSERT_TRUE(store) << store.error().message();
    // The nth call after opening fails; n grows until capture finishes without reaching the
    // failing call.
    fs.failCall(fs.calls() + n);
    auto entry = store->capture(source);
    testing::RepoBuilder view(d.at("repo"));
    for (const std::string& digest : view.storedObjects()) {
      // Every object on disk, whichever call failed, holds exactly the bytes its name promises,
      // and no temporary sits beside it.
      EXPECT_EQ(*hashFile(hostFileSystem(), view.objectPath(digest)), digest);
      EXPECT_TRUE(strays(parentPath(hostFlavour(), view.objectPath(digest))).empty());
    }
    if (!fs.injected()) {
      ASSERT_TRUE(entry) << entry.error().message();
      // The run without a fault stores both chunks, which ends the loop.
      EXPECT_EQ(view.storedObjects().size(), 2u);
      break;
    }
    EXPECT_FALSE(entry);
  }
}

TEST_F(ChunkStoreTest, FlushDirectoriesSyncsEveryFolderWhoseEntriesChanged) {
  FaultFileSystem fs(hostFileSystem());
  std::set<std::string> synced;
  fs.onCall([&](const std::string& op, const std::string& path) {
    if (op == "syncDir") synced.insert(path);
  });
  ChunkStore store = open(fs);
  auto first = store.put(bytesOf("one"));
  auto second = store.put(bytesOf("two"));
  ASSERT_TRUE(first && second);
  // The two digests must use different fan-out folders for the expected set to hold four folders.
  ASSERT_NE(first->substr(0, 2), second->substr(0, 2));
  ASSERT_TRUE(store.flush());
  // The repository (store created), ".objects" (fan-out folders made) and both fan-out folders
  // were changed, so all four are synced.
  EXPECT_EQ(synced, (std::set<std::string>{cleanPath(hostFlavour(), repo), objects(),
                                           join(objects(), first->substr(0, 2)),
                                           join(objects(), second->substr(0, 2))}));
  // After one flush, repeated puts of existing objects, in the same handle and in a second handle,
  // change no folder, so later flushes sync nothing.
  synced.clear();
  ASSERT_TRUE(store.flush());
  ASSERT_TRUE(store.put(bytesOf("one")));
  ChunkStore later = open(fs);
  ASSERT_TRUE(later.put(bytesOf("two")));
  ASSERT_TRUE(store.flush());
  ASSERT_TRUE(later.flush());
  EXPECT_TRUE(synced.empty());
}

TEST_F(ChunkStoreTest, CaptureCutsFixedChunks) {
  struct Case {
    int64_t size;
    size_t chunks;
  };
  // Sizes around the chunk boundary: 0 bytes need no chunk, 1 to kChunkSize bytes one, and
  // kChunkSize + 1 to 2 * kChunkSize two.
  const Case cases[] = {{0, 0},           {1, 1},      {kChunkSize - 1, 1}, {kChunkSize, 1},
                        {kChunkSize + 1, 2}, {2 * kChunkSize, 2}};
  ChunkStore store = open();
  // A new seed per case gives each file different content, so no object is shared between cases.
  uint32_t seed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::string content = patternBytes(static_cast<size_t>(c.size), ++seed);
    std::string source = dir.write("source/f" + std::to_string(seed), content);
    auto entry = store.capture(source);
    ASSERT_TRUE(entry) << entry.error().message();
    EXPECT_EQ(entry->Size, c.size);
    EXPECT_EQ(entry->SHA256, sha256Hex(content));
    ASSERT_EQ(entry->Chunks.size(), c.chunks);
    for (size_t i = 0; i < c.chunks; ++i) {
      // The expected piece is cut from the content the same way capture cuts it, with the last
      // piece possibly short.
      std::string piece = content.substr(i * kChunkSize, kChunkSize);
      EXPECT_EQ(entry->Chunks[i], sha256Hex(piece));
      EXPECT_EQ(fileBytes(*store.path(entry->Chunks[i], false)), piece);
    }
  }
}

TEST_F(ChunkStoreTest, CaptureRecordsTheModificationTimeInLocalTime) {
  std::string source = dir.write("source/a.txt", "abc");
  // The time carries nanoseconds, so any rounding in capture shows.
  ASSERT_TRUE(hostFileSystem().setTimes(source, 0, 1700000000123456700));
  ChunkStore store = open();
  auto entry = store.capture(source);
  ASSERT_TRUE(entry) << entry.error().message();
  Time want = toLocal(Time::fromUnixNanos(1700000000123456700));
  EXPECT_EQ(entry->Modified, want);
  // The offset is compared as well, so the recorded time must carry the local offset and not only
  // the same instant.
  EXPECT_EQ(entry->Modified.offsetSeconds(), want.offsetSeconds());
  // capture leaves Path and Directory for the caller to fill.
  EXPECT_TRUE(entry->Path.empty());
  EXPECT_FALSE(entry->Directory);
}

TEST_F(ChunkStoreTest, CaptureStoresRepeatedContentOnce) {
  std::string chunk = patternBytes(kChunkSize, 7);
  // Two equal chunks plus "tail" in each file make three references but only two distinct objects.
  std::string a = dir.write("source/a", chunk + chunk + "tail");
  std::string b = dir.write("source/b", chunk + chunk + "tail");
  ChunkStore store = open();
  auto first = store.capture(a);
  auto second = store.capture(b);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->Chunks, second->Chunks);
  EXPECT_EQ(first->Chunks[0], first->Chunks[1]);
  // Only the first copy of each distinct chunk is written: kChunkSize + 4 bytes in all.
  EXPECT_EQ(store.stored(), kChunkSize + 4);
  EXPECT_EQ(testing::RepoBuilder(repo).storedObjects().size(), 2u);
}

TEST_F(ChunkStoreTest, CaptureRefusesWhatIsNotARegularFile) {
  ChunkStore store = open();
  auto got = store.capture(dir.mkdir("source/folder"));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "not a regular file");
}

// The source is changed by `change` when capture first reads it.
std::string captureWhileChanging(ChunkStore& store, FaultFileSystem& fs, const std::string& source,
                                 std::function<void()> change) {
  bool changed = false;
  fs.onCall([&](const std::string& op, const std::string& path) {
    // The flag makes the change run once, at capture's first read of the source through the
    // wrapper.
    if (op == "read" && path == source && !changed) {
      changed = true;
      change();
    }
  });
  auto got = store.capture(source);
  // Confirms the hook fired, so a "captured" result is not merely a read that bypassed the
  // wrapper.
  EXPECT_TRUE(changed);
  return got ? "captured" : got.error().message();
}

TEST_F(ChunkStoreTest, CaptureNoticesASourceThatChangesWhileItIsRead) {
  const std::string changedMessage = "source changed during backup; use a consistent dump or snapshot";
  // kChunkSize + 10 bytes make two reads, so the change lands while the file is only partly read.
  std::string content = patternBytes(kChunkSize + 10, 3);
  struct Case {
    const char* name;
    std::function<void(const std::string& source)> change;
  };
  const Case cases[] = {
      {"grows",
       [](const std::string& source) {
         auto file = hostFileSystem().openAppend(source, 0600);
         ASSERT_TRUE(file);
         ASSERT_TRUE((*file)->write(bytesOf("more")));
         ASSERT_TRUE((*file)->close());
       }},
      {"gets a new time",
       [](const std::string& source) {
         ASSERT_TRUE(hostFileSystem().setTimes(source, 0, 1000000000000000000));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    std::string source = d.write("source", content);
    // A fixed time before capture makes the "gets a new time" case a real change.
    ASSERT_TRUE(hostFileSystem().setTimes(source, 0, 1500000000000000000));
    FaultFileSystem fs(hostFileSystem());
    ChunkStore store = *openChunkStore(fs, d.mkdir("repo"), true);
    EXPECT_EQ(captureWhileChanging(store, fs, source, [&] { c.change(source); }), changedMessage);
  }
  TempDir d;
  std::string source = d.write("source", content);
  FaultFileSystem fs(hostFileSystem());
  ChunkStore store = *openChunkStore(fs, d.mkdir("repo"), true);
  // Without a change, the same setup captures cleanly, so the check does not fire on its own.
  EXPECT_EQ(captureWhileChanging(store, fs, source, [] {}), "captured");
}

TEST_F(ChunkStoreTest, CaptureNoticesASourceReplacedWhileItIsRead) {
  std::string content = patternBytes(100, 3);
  std::string source = dir.write("source", content);
  // The replacement has the same content, so only the file's identity tells it apart.
  std::string other = dir.write("other", content);
  FaultFileSystem fs(hostFileSystem());
  ChunkStore store = open(fs);
  Status replaced = ok();
  std::string got = captureWhileChanging(store, fs, source, [&] { replaced = hostFileSystem().rename(other, source); });
  // Platforms that refuse to replace an open file skip this test.
  if (!replaced) {
    GTEST_SKIP() << "this platform does not let an open file be replaced: " << replaced.error().message();
  }
  EXPECT_EQ(got, "source changed during backup; use a consistent dump or snapshot");
}

TEST_F(ChunkStoreTest, StreamWritesTheFileBack) {
  // 2 * kChunkSize + 5 bytes give three chunks, the last one 5 bytes.
  std::string content = patternBytes(2 * kChunkSize + 5, 9);
  ChunkStore store = open();
  auto entry = store.capture(dir.write("source/big", content));
  ASSERT_TRUE(entry);
  entry->Path = "d/big.bin";
  StringSink sink;
  ASSERT_TRUE(store.stream(sink, *entry));
  EXPECT_TRUE(sink.bytes == content);

  auto empty = store.capture(dir.write("source/empty", ""));
  ASSERT_TRUE(empty);
  StringSink none;
  // An empty file has no chunks and streams nothing, yet its whole-file check still passes.
  ASSERT_TRUE(store.stream(none, *empty));
  EXPECT_TRUE(none.bytes.empty());
}

TEST_F(ChunkStoreTest, StreamReadsEachObjectOnceInWholeChunks) {
  FaultFileSystem fs(hostFileSystem());
  ChunkStore store = open(fs);
  auto entry = store.capture(dir.write("source/big", patternBytes(2 * kChunkSize + 5, 4)));
  ASSERT_TRUE(entry);
  std::map<std::string, int> opens;
  std::map<std::string, int> reads;
  fs.onCall([&](const std::string& op, const std::string& path) {
    if (op == "openRead") ++opens[path];
    if (op == "read") ++reads[path];
  });
  DiscardSink sink;
  ASSERT_TRUE(store.stream(sink, *entry));
  // Three objects are opened, each once, and each reads in at most two calls: one filling the
  // chunk, then one returning the end.
  ASSERT_EQ(opens.size(), 3u);
  for (const auto& [path, count] : opens) {
    SCOPED_TRACE(path);
    EXPECT_EQ(count, 1);
    EXPECT_LE(reads[path], 2);  // the chunk, then the end of the file
  }
}

TEST_F(ChunkStoreTest, StreamRefusesWrongChunkCountsAndSizes) {
  ChunkStore store = open();
  const std::string chunk = sha256Hex("x");
  struct Case {
    int64_t size;
    size_t chunks;
  };
  // Each case breaks the rule of ceil(size / kChunkSize) chunks, a negative size, or the upper
  // bound; the reference need not exist because the count is checked before any read.
  const Case cases[] = {{0, 1}, {1, 0}, {kChunkSize + 1, 1}, {kChunkSize, 2}, {-1, 0},
                        {kMaxFileSize + 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    Entry entry;
    entry.Size = c.size;
    entry.Chunks.assign(c.chunks, chunk);
    DiscardSink sink;
    Status got = store.stream(sink, entry);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), "invalid chunk count or file size");
  }
}

// The same damage of the last object, and of the entry, reads the same whether the file has
// one chunk (whose digest is the whole file's) or several.
TEST_F(ChunkStoreTest, StreamNamesEachKindOfDamage) {
  struct Case {
    const char* name;
    std::function<void(Entry&, const std::string& lastObject, const std::string& lastPiece)> damage;
    const char* want;
  };
  const Case cases[] = {
      {"truncated object",
       [](Entry&, const std::string& o, const std::string& piece) { replaceFile(o, piece.substr(1)); },
       "chunk size/type mismatch"},
      {"object replaced by a folder",
       [](Entry&, const std::string& o, const std::string&) {
         ASSERT_TRUE(hostFileSystem().remove(o));
         ASSERT_TRUE(hostFileSystem().makeDir(o, 0700));
       },
       "chunk size/type mismatch"},
      {"altered byte", [](Entry&, const std::string& o, const std::string&) { testing::flipByte(o, 5); },
       "chunk checksum mismatch: d/big.bin"},
      {"wrong whole digest",
       [](Entry& e, const std::string&, const std::string&) { e.SHA256 = sha256Hex("other"); },
       "checksum mismatch: d/big.bin"},
      {"wrong size",
       [](Entry& e, const std::string&, const std::string&) { e.Size -= 1; },
       "chunk size/type mismatch"},
      {"upper-case reference",
       [](Entry& e, const std::string&, const std::string&) {
         for (char& ch : e.Chunks.back()) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
       },
       "invalid chunk reference"},
  };
  // A two-chunk file with a 100-byte last chunk, and a one-chunk file of 100 bytes, so both paths
  // of the whole-file digest are covered.
  for (size_t size : {static_cast<size_t>(kChunkSize) + 100, static_cast<size_t>(100)}) {
    std::string content = patternBytes(size, 5);
    // The last piece starts at kChunkSize for the two-chunk file and at 0 for the one-chunk file.
    std::string lastPiece = content.substr(size > kChunkSize ? kChunkSize : 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(size) + " bytes");
      TempDir d;
      ChunkStore store = *openChunkStore(hostFileSystem(), d.mkdir("repo"), true);
      Entry entry = *store.capture(d.write("big", content));
      entry.Path = "d/big.bin";
      // Each case damages only the last object or the entry, after capture has stored the file.
      c.damage(entry, *store.path(entry.Chunks.back(), false), lastPiece);
      StringSink sink;
      Status got = store.stream(sink, entry);
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message(), c.want);
    }
  }
}

TEST_F(ChunkStoreTest, StreamPassesOnAMissingObject) {
  ChunkStore store = open();
  Entry entry = *store.capture(dir.write("a", "abc"));
  // Deleting the object leaves its fan-out folder in place, so the failure comes from the object
  // itself.
  ASSERT_TRUE(hostFileSystem().remove(*store.path(entry.Chunks[0], false)));
  DiscardSink sink;
  Status got = store.stream(sink, entry);
  ASSERT_FALSE(got);
  // The file system's not-found error passes through unchanged.
  EXPECT_EQ(got.error().kind(), ErrorKind::notFound);
}

TEST_F(ChunkStoreTest, RestoreFileRecreatesBytesAndTime) {
  ChunkStore store = open();
  for (const std::string& content : {patternBytes(kChunkSize + 3, 2), std::string()}) {
    SCOPED_TRACE(content.size());
    Entry entry = *store.capture(dir.write("source", content));
    // A civil time at UTC+7 replaces the captured time, so the restored file must take its time
    // from the entry.
    entry.Modified = Time::fromCivil({2024, 5, 6, 7, 8, 9, 123456700}, 7 * 3600);
    std::string destination = dir.at("restored/sub/f" + std::to_string(content.size()));
    ASSERT_TRUE(store.restoreFile(destination, entry));
    EXPECT_TRUE(fileBytes(destination) == content);
    auto info = hostFileSystem().status(destination);
    ASSERT_TRUE(info);
    // The restored file's time is compared as an instant with the entry's Modified.
    EXPECT_EQ(Time::fromUnixNanos(info->modifiedNanos), entry.Modified);
  }
}

TEST_F(ChunkStoreTest, RestoreFileNeverOverwrites) {
  ChunkStore store = open();
  Entry entry = *store.capture(dir.write("source", "new"));
  std::string existing = dir.write("restored/f", "old");
  Status got = store.restoreFile(existing, entry);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind(), ErrorKind::alreadyExists);
  // The existing file keeps its old content.
  EXPECT_EQ(fileBytes(existing), "old");
}

TEST(HashFile, HashesTheWholeFile) {
  TempDir dir;
  auto digest = hashFile(hostFileSystem(), dir.write("abc", "abc"));
  ASSERT_TRUE(digest);
  // The well-known SHA-256 of "abc".
  EXPECT_EQ(*digest, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Three 1 MiB blocks plus 17 bytes span several reads with a short last one.
  std::string big = patternBytes(3 * (1 << 20) + 17);
  EXPECT_EQ(*hashFile(hostFileSystem(), dir.write("big", big)), sha256Hex(big));
  auto missing = hashFile(hostFileSystem(), dir.at("missing"));
  ASSERT_FALSE(missing);
  // A missing file comes back as the file system's not-found error.
  EXPECT_EQ(missing.error().kind(), ErrorKind::notFound);
}

}  // namespace
}  // namespace corvane
