// Batched publication of new objects, through the chunk store that uses it: an object gets its
// name only after a flush that covers its bytes, a repeat inside a batch is stored once, and
// a failure or an abandoned batch leaves no temporary behind.
#include "repository/object_batch.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/sha256.h"
#include "repository/chunk_store.h"
#include "repository/layout.h"
#include "support/fault_fs.h"
#include "support/repository/repo_builder.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

using testing::FaultFileSystem;
using testing::fileBytes;
using testing::patternBytes;
using testing::TempDir;

// Views the text's characters as bytes for ChunkStore::put without copying.
std::span<const std::byte> bytesOf(std::string_view text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

// A temporary is any path containing ".chunk-", in a file or folder name.
bool isTemporary(const std::string& path) { return path.find(".chunk-") != std::string::npos; }

struct Call {
  std::string operation;
  std::string path;
};

class ObjectBatchTest : public ::testing::Test {
 protected:
  // wholeSync records whether the host can flush the whole file system under the temp dir; later
  // tests branch on it.
  void SetUp() override {
    auto whole = hostFileSystem().syncFileSystem(dir.path());
    ASSERT_TRUE(whole);
    wholeSync = *whole;
    // Every operation on fs is logged in order, with its path, for the ordering checks.
    fs.onCall([this](const std::string& op, const std::string& path) { calls.push_back({op, path}); });
  }

  ChunkStore openBatched(size_t maxObjects = kBatchObjects) {
    auto store = openChunkStore(fs, repo, true);
    EXPECT_TRUE(store) << store.error().message();
    // Turns on batched publication with at most maxObjects objects per batch.
    EXPECT_TRUE(store->publishInBatches(maxObjects));
    return std::move(*store);
  }

  // Every file below the store root that is not an object, and every object.
  std::pair<std::vector<std::string>, std::vector<std::string>> storeFiles() {
    // Objects sit one folder below the objects root. Names ending ".bin" are objects; anything
    // else, such as a temporary, is a stray.
    std::vector<std::string> strays, objects;
    std::string root = joinPath(hostFlavour(), repo, kObjectsFolderName);
    auto folders = hostFileSystem().readDir(root);
    // An unreadable root gives two empty lists.
    if (!folders) return {};
    for (const DirEntry& folder : *folders) {
      if (!folder.info.isDirectory()) continue;
      auto names = hostFileSystem().readDir(joinPath(hostFlavour(), root, folder.name));
      for (const DirEntry& e : names ? *names : std::vector<DirEntry>{}) {
        (e.name.ends_with(".bin") ? objects : strays).push_back(e.name);
      }
    }
    return {strays, objects};
  }

  // Whether a call at `index` flushes the bytes of `temporary`.
  bool covers(size_t index, const std::string& temporary) const {
    const Call& c = calls[index];
    // With a whole-file-system flush, any syncFileSystem call covers every temporary; otherwise
    // only a sync of that exact path does.
    return (wholeSync && c.operation == "syncFileSystem") || (c.operation == "sync" && c.path == temporary);
  }

  // No temporary is renamed unless a flush that covers it came after its last write.
  void expectEveryRenameCovered() const {
    std::map<std::string, bool> flushed;  // temporary -> covered since its last write
    for (size_t i = 0; i < calls.size(); ++i) {
      const Call& c = calls[i];
      // A write resets coverage, so a flush before the last write does not count.
      if (isTemporary(c.path) && c.operation == "write") flushed[c.path] = false;
      // Coverage is updated before the rename check at the same index, but a rename never covers
      // anything itself.
      for (auto& [temporary, covered] : flushed) covered = covered || covers(i, temporary);
      if (c.operation == "rename" && isTemporary(c.path)) {
        EXPECT_TRUE(flushed[c.path]) << "renamed before a flush covered it: " << c.path;
      }
    }
  }

  TempDir dir;
  // Tests may reassign repo to point storeFiles at another repository.
  std::string repo = dir.mkdir("repo");
  FaultFileSystem fs{hostFileSystem()};
  bool wholeSync = false;
  std::vector<Call> calls;
};

TEST_F(ObjectBatchTest, ObjectsAreNamedOnlyAfterAFlushCoversThemAndFlushMakesTheNamesDurable) {
  // A limit of 2 with 5 puts: two full batches of 2 are published during the puts, so 4 renames
  // precede flush and the fifth object waits.
  ChunkStore store = openBatched(2);
  std::vector<std::string> chunks;
  for (uint32_t seed = 1; seed <= 5; ++seed) chunks.push_back(patternBytes(1000 + seed, seed));
  for (const std::string& chunk : chunks) ASSERT_TRUE(store.put(bytesOf(chunk)));
  size_t renamedBeforeFlush = 0;
  for (const Call& c : calls) renamedBeforeFlush += c.operation == "rename" && isTemporary(c.path);
  size_t flushStart = calls.size();
  ASSERT_TRUE(store.flush());

  expectEveryRenameCovered();
  // A full batch is published while the run goes on; the rest waits for flush.
  if (wholeSync) {
    EXPECT_EQ(renamedBeforeFlush, 4u);
  }
  size_t lastRename = 0, lastFlush = 0;
  for (size_t i = flushStart; i < calls.size(); ++i) {
    if (calls[i].operation == "rename") lastRename = i;
    // syncDir counts here as a flush of names, which matters when each object is published alone.
    if (calls[i].operation == "syncFileSystem" || calls[i].operation == "syncDir") lastFlush = i;
  }
  EXPECT_GT(lastFlush, lastRename) << "the last names were not flushed";
  // Each chunk is readable under its digest with its exact bytes.
  for (const std::string& chunk : chunks) EXPECT_EQ(fileBytes(*store.path(sha256Hex(chunk), false)), chunk);
  EXPECT_TRUE(storeFiles().first.empty());
}

TEST_F(ObjectBatchTest, AChunkRepeatedInAPendingBatchIsStoredOnce) {
  ChunkStore store = openBatched();
  std::string a = patternBytes(3000, 1), b = patternBytes(2000, 2);
  for (const std::string* chunk : {&a, &a, &b, &a}) ASSERT_TRUE(store.put(bytesOf(*chunk)));
  // The puts of a, a, b, a count 3000 + 2000 = 5000 stored bytes; repeats add nothing.
  EXPECT_EQ(store.stored(), 5000);
  EXPECT_TRUE(store.checked().contains(sha256Hex(a)));
  int created = 0;
  for (const Call& c : calls) created += c.operation == "createExclusive" && isTemporary(c.path);
  // Only two temporaries are created, one per distinct chunk.
  EXPECT_EQ(created, 2);
  ASSERT_TRUE(store.flush());
  EXPECT_EQ(storeFiles().second.size(), 2u);
  EXPECT_TRUE(storeFiles().first.empty());
}

TEST_F(ObjectBatchTest, StreamPublishesPendingObjectsBeforeItReads) {
  // Ten bytes past kChunkSize make the file two chunks.
  std::string content = patternBytes(static_cast<size_t>(kChunkSize) + 10, 3);
  std::string source = dir.write("source.bin", content);
  ChunkStore store = openBatched();
  auto entry = store.capture(source);
  ASSERT_TRUE(entry) << entry.error().message();
  entry->Path = "source.bin";
  DiscardSink discard;
  ASSERT_TRUE(store.stream(discard, *entry));
  // Both chunks exist as objects after streaming, though flush was never called.
  EXPECT_EQ(storeFiles().second.size(), 2u);
}

TEST_F(ObjectBatchTest, AFailedPublicationRemovesEveryTemporaryAndStopsTheHandle) {
  if (!wholeSync) GTEST_SKIP() << "this platform flushes and names each object at once";
  // Each pass injects failure into one operation, first the whole flush and then every rename.
  for (const char* operation : {"syncFileSystem", "rename"}) {
    SCOPED_TRACE(operation);
    TempDir d;
    FaultFileSystem faulty(hostFileSystem());
    auto store = openChunkStore(faulty, d.mkdir("repo"), true);
    ASSERT_TRUE(store && store->publishInBatches());
    faulty.failEvery(operation);
    for (uint32_t seed = 1; seed <= 3; ++seed) ASSERT_TRUE(store->put(bytesOf(patternBytes(500, seed))));
    Status flushed = store->flush();
    ASSERT_FALSE(flushed);
    EXPECT_NE(flushed.error().message().find("injected fault"), std::string::npos);
    // Points storeFiles at this pass's repository.
    repo = d.at("repo");
    EXPECT_TRUE(storeFiles().first.empty());
    // The failure removes every temporary and publishes no object.
    EXPECT_TRUE(storeFiles().second.empty());
    // Its digests were counted as present; the handle must not name them again.
    EXPECT_FALSE(store->put(bytesOf(patternBytes(500, 1))));
  }
}

TEST_F(ObjectBatchTest, AHandleDroppedWithAPendingBatchLeavesNoTemporary) {
  {
    ChunkStore store = openBatched();
    ASSERT_TRUE(store.put(bytesOf("one")));
    ChunkStore moved = std::move(store);
    ASSERT_TRUE(moved.put(bytesOf("two")));
  }
  // Both the original and the moved-to handle are gone; neither leaves a temporary.
  EXPECT_TRUE(storeFiles().first.empty());
  if (wholeSync) {
    // With whole-file-system flushing nothing was published, since no flush ran.
    EXPECT_TRUE(storeFiles().second.empty());
  }
}

}  // namespace
}  // namespace corvane
