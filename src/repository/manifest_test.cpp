/*
 * Pins down the exact bytes formatManifest and formatManifestChecksum produce and every rule
 * readManifest enforces. The fixture builds one valid version 2 manifest, writes it with its
 * checksum into a temporary snapshot folder, and reduces each read to "accepted" or the error
 * message. Table tests then change one field at a time and expect one exact message. Further tests
 * cover checksum parsing, the order of checks, version 1 leniency, case-insensitive keys and
 * errors passed through unchanged.
 */
#include "repository/manifest.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>

#include "platform/sha256.h"
#include "repository/chunk_store.h"
#include "repository/layout.h"
#include "support/repository/repo_builder.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

using testing::replaceFile;
using testing::TempDir;

// kAbcDigest is the digest of "abc", as the checksum test shows. Both digests serve here only as
// well-formed 64-character lower-case values.
const std::string kEmptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const std::string kAbcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
// Two distinct 64-character lower-case strings, the shape readManifest accepts as chunk
// references.
const std::string kChunkA(64, 'a');
const std::string kChunkB(64, 'b');

// Size stays 0 and SHA256 empty, matching the written form of a folder.
Entry folderEntry(std::string path, Time modified) {
  Entry e;
  e.Path = std::move(path);
  e.Modified = modified;
  e.Directory = true;
  return e;
}

Entry fileEntry(std::string path, int64_t size, std::string digest, std::vector<std::string> chunks,
                Time modified) {
  Entry e;
  e.Path = std::move(path);
  e.Size = size;
  e.SHA256 = std::move(digest);
  e.Modified = modified;
  e.Chunks = std::move(chunks);
  return e;
}

TEST(FormatManifest, WritesTheExactIndentedForm) {
  // A local time at +07:00 with 100-nanosecond digits, written as
  // "2025-02-28T17:00:00.1234567+07:00" with offset and digits kept.
  Time local = Time::fromCivil({2025, 2, 28, 17, 0, 0, 123456700}, 7 * 3600);
  Manifest m;
  m.Version = 2;
  m.ChunkSize = kChunkSize;
  m.Job = "docs";
  m.Source = "D:\\A\\Docs";
  m.Sources = {"D:\\A\\Docs", "E:\\B\\Docs"};
  // UTC with 123400000 ns; trailing zeros are dropped, giving ".1234Z".
  m.Created = Time::fromCivil({2025, 3, 1, 10, 20, 30, 123400000});
  m.Entries = {
      folderEntry("Docs-0142c646", Time()),
      folderEntry("Docs-0142c646/Tài liệu", local),
      fileEntry("Docs-0142c646/Tài liệu/empty.txt", 0, kEmptyDigest, {}, local),
      fileEntry("Docs-0142c646/big.bin", kChunkSize + 1, kAbcDigest, {kChunkA, kChunkB}, local),
      fileEntry("Docs-0142c646/a<b>&\"q\".txt", 3, kAbcDigest, {kChunkA},
                Time::fromCivil({2025, 1, 2, 3, 4, 5, 0}, -5 * 3600 - 30 * 60)),
  };
  const std::string want = R"json({
  "version": 2,
  "chunkSize": 4194304,
  "job": "docs",
  "source": "D:\\A\\Docs",
  "sources": [
    "D:\\A\\Docs",
    "E:\\B\\Docs"
  ],
  "created": "2025-03-01T10:20:30.1234Z",
  "entries": [
    {
      "path": "Docs-0142c646",
      "size": 0,
      "sha256": "",
      "modified": "0001-01-01T00:00:00Z",
      "directory": true
    },
    {
      "path": "Docs-0142c646/Tài liệu",
      "size": 0,
      "sha256": "",
      "modified": "2025-02-28T17:00:00.1234567+07:00",
      "directory": true
    },
    {
      "path": "Docs-0142c646/Tài liệu/empty.txt",
      "size": 0,
      "sha256": "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
      "modified": "2025-02-28T17:00:00.1234567+07:00"
    },
    {
      "path": "Docs-0142c646/big.bin",
      "size": 4194305,
      "sha256": "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
      "modified": "2025-02-28T17:00:00.1234567+07:00",
      "chunks": [
        "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
        "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"
      ]
    },
    {
      "path": "Docs-0142c646/a\u003cb\u003e\u0026\"q\".txt",
      "size": 3,
      "sha256": "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
      "modified": "2025-01-02T03:04:05-05:30",
      "chunks": [
        "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
      ]
    }
  ]
})json";
  EXPECT_EQ(formatManifest(m), want);
}

// Sources is empty, so "sources" is omitted, while an empty entries list still appears as [].
TEST(FormatManifest, SingleSourceWithNoEntriesLeavesOutSourcesAndWritesAnEmptyList) {
  Manifest m;
  m.Version = 2;
  m.ChunkSize = kChunkSize;
  m.Job = "j";
  m.Source = "/data";
  m.Created = Time::fromCivil({2025, 3, 1});
  EXPECT_EQ(formatManifest(m), R"({
  "version": 2,
  "chunkSize": 4194304,
  "job": "j",
  "source": "/data",
  "created": "2025-03-01T00:00:00Z",
  "entries": []
})");
}

TEST(FormatManifestChecksum, IsTheHexDigestAndOneLineFeed) {
  std::string sum = formatManifestChecksum("abc");
  // 64 hex characters plus one line feed make the 65 bytes.
  EXPECT_EQ(sum, kAbcDigest + "\n");
  EXPECT_EQ(sum.size(), 65u);
}

class ReadManifest : public ::testing::Test {
 protected:
  // A valid version 2 manifest: a folder, an empty file and a file of two chunks.
  static Manifest validManifest() {
    Manifest m;
    m.Version = 2;
    m.ChunkSize = kChunkSize;
    m.Job = "job";
    m.Source = "/data";
    m.Created = Time::fromCivil({2025, 3, 1, 10, 0, 0, 5});
    Time local = Time::fromCivil({2025, 3, 1, 17, 0, 0, 100}, 7 * 3600);
    m.Entries = {folderEntry("a", local), fileEntry("a/empty", 0, kEmptyDigest, {}, local),
                 fileEntry("a/big", kChunkSize + 1, kAbcDigest, {kChunkA, kChunkB}, local)};
    return m;
  }

  // Writes `text` as "manifest.json" with the checksum line `sum` (none when empty).
  std::string writeSnapshot(const std::string& text, const std::string& sum) {
    // Each call writes into the same "snap" folder, so a case replaces the previous case's files.
    std::string folder = dir.mkdir("snap");
    replaceFile(joinPath(hostFlavour(), folder, kManifestFileName), text);
    std::string sumPath = joinPath(hostFlavour(), folder, kChecksumFileName);
    (void)hostFileSystem().remove(sumPath);
    if (!sum.empty()) replaceFile(sumPath, sum);
    return folder;
  }
  std::string writeSnapshot(const std::string& text) {
    // The checksum always matches `text`, so only the change under test can fail.
    return writeSnapshot(text, formatManifestChecksum(text));
  }
  std::string writeSnapshot(const Manifest& m) { return writeSnapshot(formatManifest(m)); }

  // Reduces the outcome to one string, so a case compares either "accepted" or an exact message.
  std::string readError(const std::string& folder) {
    auto got = readManifest(hostFileSystem(), folder);
    return got ? "accepted" : got.error().message();
  }

  TempDir dir;
};

TEST_F(ReadManifest, ReadsBackWhatWasWritten) {
  Manifest m = validManifest();
  m.Sources = {"/data", "/more"};
  auto got = readManifest(hostFileSystem(), writeSnapshot(m));
  ASSERT_TRUE(got) << got.error().message();
  // Comparing formatted bytes checks every field, including times and optional keys.
  EXPECT_EQ(formatManifest(*got), formatManifest(m));
  // The +07:00 offset survives the round trip, not just the instant.
  EXPECT_EQ(got->Entries[2].Modified.offsetSeconds(), 7 * 3600);
}

TEST_F(ReadManifest, RefusesEntriesThatBreakTheRules) {
  struct Case {
    const char* name;
    std::function<void(Manifest&)> change;
    const char* want;
  };
  // Each case changes one field of a fresh valid manifest. "no chunk size" works because a zero
  // chunkSize is not written and reads back as 0. "negative size" and "one chunk too few" fail the
  // size/chunk-count agreement. "folder digest on a file" fails because an empty digest is not a
  // chunk reference.
  const Case cases[] = {
      {"valid", [](Manifest&) {}, "accepted"},
      {"empty entries", [](Manifest& m) { m.Entries.clear(); }, "accepted"},
      {"version 3", [](Manifest& m) { m.Version = 3; }, "unsupported manifest version"},
      {"version 0", [](Manifest& m) { m.Version = 0; }, "unsupported manifest version"},
      {"no chunk size", [](Manifest& m) { m.ChunkSize = 0; }, "unsupported chunk size"},
      {"other chunk size", [](Manifest& m) { m.ChunkSize = 1 << 20; }, "unsupported chunk size"},
      {"absolute path", [](Manifest& m) { m.Entries[0].Path = "/a"; }, "unsafe manifest path"},
      {"empty path", [](Manifest& m) { m.Entries[0].Path = ""; }, "unsafe manifest path"},
      {"dot-dot", [](Manifest& m) { m.Entries[1].Path = "a/../../x"; }, "unsafe path component"},
      {"duplicate", [](Manifest& m) { m.Entries[2].Path = "a/empty"; }, "duplicate path"},
      {"empty file with a chunk", [](Manifest& m) { m.Entries[1].Chunks = {kChunkA}; },
       "invalid file chunk metadata"},
      {"one chunk too few", [](Manifest& m) { m.Entries[2].Chunks.pop_back(); },
       "invalid file chunk metadata"},
      {"negative size", [](Manifest& m) { m.Entries[1].Size = -1; }, "invalid file chunk metadata"},
      {"upper-case file digest",
       [](Manifest& m) { m.Entries[1].SHA256 = std::string(64, 'E'); },
       "invalid file chunk metadata"},
      {"folder digest on a file", [](Manifest& m) { m.Entries[1].SHA256 = ""; },
       "invalid file chunk metadata"},
      {"upper-case chunk", [](Manifest& m) { m.Entries[2].Chunks[1] = std::string(64, 'B'); },
       "invalid chunk reference"},
      {"63-character chunk", [](Manifest& m) { m.Entries[2].Chunks[0] = std::string(63, 'a'); },
       "invalid chunk reference"},
      {"folder with chunks", [](Manifest& m) { m.Entries[0].Chunks = {kChunkA}; },
       "directory contains chunks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Manifest m = validManifest();
    c.change(m);
    // writeSnapshot formats and checksums the changed manifest, so only the entry rules decide.
    EXPECT_EQ(readError(writeSnapshot(m)), c.want);
  }
}

TEST_F(ReadManifest, RefusesASizeBeyondTheLimit) {
  Manifest m = validManifest();
  m.Entries.resize(1);
  // Exceeding kMaxFileSize fails as chunk metadata even with a single chunk listed.
  m.Entries.push_back(fileEntry("a/huge", kMaxFileSize + 1, kAbcDigest, {kChunkA}, Time()));
  EXPECT_EQ(readError(writeSnapshot(m)), "invalid file chunk metadata");
}

TEST_F(ReadManifest, PathsDifferingInCaseAreDuplicatesOnlyWhereNamesIgnoreCase) {
  Manifest m = validManifest();
  m.Entries[2].Path = "A/Empty";
  // Only the windows flavour compares paths without regard to case.
  bool ignoresCase = hostFlavour() == PathFlavour::windows;
  EXPECT_EQ(readError(writeSnapshot(m)), ignoresCase ? "duplicate path" : "accepted");
}

TEST_F(ReadManifest, ChecksTheChecksumFile) {
  std::string text = formatManifest(validManifest());
  std::string digest = sha256Hex(text);
  std::string upper = digest;
  // An upper-case copy of the correct digest shows that letter case matters after trimming.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    const char* name;
    std::string sum;
    const char* want;
  };
  const Case cases[] = {
      {"exact", digest + "\n", "accepted"},
      {"no line feed", digest, "accepted"},
      {"carriage return and line feed", digest + "\r\n", "accepted"},
      {"blanks and tabs around", " \t" + digest + " \n\n", "accepted"},
      {"upper case", upper + "\n", "manifest checksum mismatch"},
      {"with a file name", digest + "  manifest.json\n", "manifest checksum mismatch"},
      {"other digest", std::string(64, '0') + "\n", "manifest checksum mismatch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readError(writeSnapshot(text, c.sum)), c.want);
  }
}

TEST_F(ReadManifest, AnyChangedByteBreaksTheChecksum) {
  std::string text = formatManifest(validManifest());
  std::string sum = formatManifestChecksum(text);
  std::string spaced = text;
  // One space before "job" keeps the JSON valid and decoding to the same manifest, yet the bytes
  // differ.
  spaced.insert(spaced.find("\"job\""), " ");
  EXPECT_EQ(readError(writeSnapshot(spaced, sum)), "manifest checksum mismatch");
}

TEST_F(ReadManifest, VersionTwoNeedsItsChecksumFile) {
  // An empty sum leaves no checksum file at all.
  std::string folder = writeSnapshot(formatManifest(validManifest()), "");
  auto got = readManifest(hostFileSystem(), folder);
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().message().starts_with("manifest checksum is missing or unreadable: "))
      << got.error().message();
  // The file system's notFound kind passes through the wrap.
  EXPECT_EQ(got.error().kind(), ErrorKind::notFound);
}

TEST_F(ReadManifest, VersionIsCheckedBeforeTheChecksum) {
  Manifest m = validManifest();
  m.Version = 3;
  // Version 3 with no checksum file reports the version, proving the order of checks.
  EXPECT_EQ(readError(writeSnapshot(formatManifest(m), "")), "unsupported manifest version");
}

TEST_F(ReadManifest, VersionOneMayLackItsChecksumButNotHaveAWrongOne) {
  Manifest m = validManifest();
  m.Version = 1;
  // A zero chunk size and invalid chunk strings are accepted because version 1 skips chunk checks.
  m.ChunkSize = 0;
  m.Entries[1].Chunks = {"not a digest"};  // ignored in version 1
  m.Entries[2].Chunks.clear();
  std::string text = formatManifest(m);
  EXPECT_EQ(readError(writeSnapshot(text, "")), "accepted");
  // Without the line feed the all-zero value still fails; presence of a wrong checksum is never
  // excused.
  EXPECT_EQ(readError(writeSnapshot(text, std::string(64, '0'))), "manifest checksum mismatch");
  // Path checks still apply to version 1, and a ".." component is refused even though "a/../b"
  // would stay inside data.
  m.Entries[1].Path = "a/../b";
  EXPECT_EQ(readError(writeSnapshot(formatManifest(m), "")), "unsafe path component");
}

TEST_F(ReadManifest, ReadsKeysWithoutRegardToCaseAndIgnoresUnknownOnes) {
  // Mixed-case keys and an unknown "extra" member are accepted, and "source" and "created" may be
  // absent.
  std::string text = R"({"VERSION": 2, "ChunkSize": 4194304, "job": "j", "extra": [1, 2],
    "entries": [{"Path": "x", "Size": 3, "SHA256": ")" + kAbcDigest + R"(", "CHUNKS": [")" +
                     kChunkA + R"("], "modified": "2025-01-01T00:00:00+07:00"}]})";
  auto got = readManifest(hostFileSystem(), writeSnapshot(text));
  ASSERT_TRUE(got) << got.error().message();
  ASSERT_EQ(got->Entries.size(), 1u);
  EXPECT_EQ(got->Entries[0].Path, "x");
  EXPECT_EQ(got->Entries[0].Chunks, std::vector<std::string>{kChunkA});
}

TEST_F(ReadManifest, ReturnsFileSystemAndDecoderFailuresUnchanged) {
  auto missing = readManifest(hostFileSystem(), dir.mkdir("empty"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), ErrorKind::notFound);

  // Truncated JSON yields exactly the message parseJSON gives on its own.
  auto broken = readManifest(hostFileSystem(), writeSnapshot("{\"version\": 2,"));
  ASSERT_FALSE(broken);
  auto notJSON = parseJSON("{\"version\": 2,");
  ASSERT_FALSE(notJSON);
  EXPECT_EQ(broken.error().message(), notJSON.error().message());

  // A version given as the string "2" and entries given as an object are both decode errors.
  EXPECT_NE(readError(writeSnapshot(R"({"version": "2"})")), "accepted");
  EXPECT_NE(readError(writeSnapshot(R"({"version": 2, "chunkSize": 4194304, "entries": {}})")),
            "accepted");
}

}  // namespace
}  // namespace corvane
