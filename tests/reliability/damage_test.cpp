// Damaged repositories through the real executable: each kind of damage gives its documented
// message, the same on a second try (nothing is repaired on the way), and no restore of a
// damaged snapshot reports success or creates its target.
#include <gtest/gtest.h>

#include <functional>

#include "reliability/reliability.h"
#include "repository/chunk_store.h"
#include "repository/layout.h"
#include "repository/manifest.h"
#include "support/corvane_runner.h"
#include "support/repository/repo_builder.h"
#include "support/temp_dir.h"

namespace corvane::testing {
namespace {

// Joins with the host's own path rules, so every path the tests build matches the one the
// executable writes.
std::string join(const std::string& a, std::string_view b) { return joinPath(hostFlavour(), a, b); }

// The "error" member of the first event line with `status`.
std::string errorOf(const std::string& output, const std::string& status) {
  // Lines that do not parse, or that lack a "status" or "error" field, are skipped. The first line
  // whose status equals `status` wins.
  for (const std::string& line : eventLines(output)) {
    auto value = parseJSON(line);
    std::string found, error;
    if (value && JsonRecord("event").field("status", found).field("error", error).decode(*value) && found == status) {
      return error;
    }
  }
  // The fallback carries the whole output, so a failed expectation prints what the executable
  // actually said.
  return "(no " + status + " line in: " + output + ")";
}

// Public, so that the table's damage functions can reach the snapshot's files.
class Damage : public ::testing::Test {
 public:
  // big.bin is kChunkSize + 100 bytes, so it has a chunk 1, which "emptied chunk" needs. other.bin
  // is exactly kChunkSize bytes, so its chunk 0 is as long as big.bin's chunk 0.
  Damage() {
    dir.write("source/big.bin", patternBytes(static_cast<size_t>(kChunkSize) + 100, 1));
    dir.write("source/note.txt", "a note");
    dir.write("source/other.bin", patternBytes(static_cast<size_t>(kChunkSize), 2));
    // The repository folder is named after the job, "Sweep" under the backups folder.
    config = dir.write("config/config.json", configText({sweepJob(dir.at("source"), dir.at("backups"), 10)}));
    repository = join(dir.at("backups"), "Sweep");
  }

  // gtest calls this once before each test body. The table test calls it again for every case
  // after wiping the backups, so each case damages a fresh first snapshot.
  void SetUp() override {
    ProcessResult r = runCorvane({"backup", "-config", config});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    snapshot = listedSnapshots(hostFileSystem(), repository).at(0);
  }

  // The object of chunk `index` of the recorded file `path`.
  std::string object(const std::string& path, size_t index) {
    // The manifest is read anew on each call, so the result follows the current snapshot. The
    // object path is the objects folder, then the digest's first two characters, then the digest
    // plus ".bin". For example, digest "ab12…" gives "<objects>/ab/ab12….bin".
    auto manifest = readManifest(hostFileSystem(), snapshot);
    EXPECT_TRUE(manifest);
    for (const Entry& e : manifest->Entries) {
      if (e.Path == path) return join(join(join(repository, kObjectsFolderName), e.Chunks.at(index).substr(0, 2)),
                                      e.Chunks.at(index) + ".bin");
    }
    // The failure is recorded and "" is returned, so the damage function then acts on an empty
    // path.
    ADD_FAILURE() << "no entry " << path;
    return "";
  }
  std::string manifestFile() { return join(snapshot, kManifestFileName); }
  std::string checksumFile() { return join(snapshot, kChecksumFileName); }

  TempDir dir;
  std::string config, repository, snapshot;
};

// One kind of damage: how to inflict it and the messages verify, restore and backup must give
// afterwards.
struct Case {
  const char* name;
  std::function<void(Damage&)> damage;
  // What `verify` (and so `restore`) says: the whole message, or, for the platform's own words,
  // a part of it (prefixed with "…").
  std::function<std::string(Damage&)> verifyMessage;
  // What the next `backup` says, when it meets the damage; empty when it succeeds.
  std::string backupMessage;
};

bool matches(const std::string& got, const std::string& want) {
  // "…" is several bytes in UTF-8, so it is stripped by its byte length. For example, want "…abc"
  // accepts any message containing "abc".
  if (want.starts_with("…")) return got.find(want.substr(std::string("…").size())) != std::string::npos;
  return got == want;
}

TEST_F(Damage, EachDamageGivesItsMessageTwiceAndNoRestoreSucceeds) {
  const Case cases[] = {
      {"flipped bit in a chunk", [](Damage& d) { flipByte(d.object("big.bin", 0), 12345); },
       [](Damage&) { return std::string("chunk checksum mismatch: big.bin"); },
       "…big.bin: existing chunk checksum mismatch; backup stopped"},
      {"truncated chunk",
       [](Damage& d) { replaceFile(d.object("big.bin", 0), fileBytes(d.object("big.bin", 0)).substr(1)); },
       [](Damage&) { return std::string("chunk size/type mismatch"); }, "…big.bin: existing chunk is damaged; backup stopped"},
      {"emptied chunk", [](Damage& d) { replaceFile(d.object("big.bin", 1), ""); },
       [](Damage&) { return std::string("chunk size/type mismatch"); }, "…big.bin: existing chunk is damaged; backup stopped"},
      {"swapped chunks",
       [](Damage& d) {
         // Both objects are read before either is replaced, so the swap does not read back a file
         // it has just overwritten.
         std::string a = fileBytes(d.object("big.bin", 0)), b = fileBytes(d.object("other.bin", 0));
         replaceFile(d.object("big.bin", 0), b);
         replaceFile(d.object("other.bin", 0), a);
       },
       [](Damage&) { return std::string("chunk checksum mismatch: big.bin"); },
       "…big.bin: existing chunk checksum mismatch; backup stopped"},
      {"deleted chunk", [](Damage& d) { ASSERT_TRUE(hostFileSystem().remove(d.object("note.txt", 0))); },
       [](Damage& d) { return "…" + d.object("note.txt", 0); }, ""},
      {"changed manifest",
       [](Damage& d) {
         std::string m = fileBytes(d.manifestFile());
         // "Sweep" and "Sweeq" have the same length, so the manifest keeps its size and only its
         // content differs.
         m.replace(m.find("\"Sweep\""), 7, "\"Sweeq\"");
         replaceFile(d.manifestFile(), m);
       },
       [](Damage&) { return std::string("manifest checksum mismatch"); },
       "garbage collection stopped: manifest checksum mismatch"},
      {"changed checksum", [](Damage& d) { replaceFile(d.checksumFile(), std::string(64, '0') + "\n"); },
       [](Damage&) { return std::string("manifest checksum mismatch"); },
       "garbage collection stopped: manifest checksum mismatch"},
      {"missing checksum", [](Damage& d) { ASSERT_TRUE(hostFileSystem().remove(d.checksumFile())); },
       [](Damage&) { return std::string("…manifest checksum is missing or unreadable: "); },
       "…garbage collection stopped: manifest checksum is missing or unreadable: "},
      {"missing manifest", [](Damage& d) { ASSERT_TRUE(hostFileSystem().remove(d.manifestFile())); },
       [](Damage& d) { return "…" + d.manifestFile(); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(hostFileSystem().removeAll(dir.at("backups")));
    SetUp();
    // This is evaluated before the damage, because `object` reads the manifest, which some cases
    // change or remove.
    std::string want = c.verifyMessage(*this);
    c.damage(*this);
    // A second identical attempt shows that the first one repaired nothing and that the message is
    // stable.
    for (int attempt = 1; attempt <= 2; ++attempt) {
      SCOPED_TRACE(attempt == 1 ? "first try" : "second try");
      ProcessResult verified = runCorvane({"verify", "-snapshot", snapshot});
      EXPECT_EQ(verified.exitCode, 1);
      EXPECT_TRUE(matches(errorOf(verified.output, "error"), want)) << errorOf(verified.output, "error");
      // Each attempt restores into its own target, so a target left by the first attempt cannot
      // hide the second attempt's behaviour.
      std::string target = dir.at("restored-" + std::to_string(attempt));
      ProcessResult restored = runCorvane({"restore", "-snapshot", snapshot, "-target", target});
      EXPECT_EQ(restored.exitCode, 1);
      EXPECT_TRUE(matches(errorOf(restored.output, "error"), want)) << errorOf(restored.output, "error");
      // linkStatus is used so that even a leftover link at the target counts as made.
      EXPECT_FALSE(hostFileSystem().linkStatus(target)) << "a failed restore made its target";
    }
    // An empty backupMessage means the next backup succeeds, so the backup loop is skipped. Backup
    // errors are read from "failed" lines, not "error" lines.
    if (c.backupMessage.empty()) continue;
    for (int attempt = 1; attempt <= 2; ++attempt) {
      ProcessResult backedUp = runCorvane({"backup", "-config", config});
      EXPECT_EQ(backedUp.exitCode, 1);
      EXPECT_TRUE(matches(errorOf(backedUp.output, "failed"), c.backupMessage)) << errorOf(backedUp.output, "failed");
    }
  }
}

// Files in ".objects" that the store did not make are never the snapshot's problem: verify and
// restore pass. Chunk collection leaves a stray file alone and stops at a misplaced object,
// each time, without deleting it.
TEST_F(Damage, StrayAndMisnamedFilesInTheStoreAreLeftAlone) {
  std::string objects = join(repository, kObjectsFolderName);
  std::string stray = join(objects, "notes.txt");
  // A stray file placed directly in the objects folder.
  replaceFile(stray, "left by hand");
  ProcessResult backedUp = runCorvane({"backup", "-config", config});
  EXPECT_EQ(backedUp.exitCode, 0) << backedUp.output;
  // The backup, which runs chunk collection, must leave the stray file's bytes untouched.
  EXPECT_EQ(fileBytes(stray), "left by hand");

  std::string note = object("note.txt", 0);
  // The first 64 characters of the base name are the digest, with ".bin" dropped.
  std::string digest = baseName(hostFlavour(), note).substr(0, 64);
  // The prefix is chosen so it always differs from the real one. A digest "f3…" goes under "00",
  // and "0b…" goes under "ff", because its first character is not 'f'.
  std::string misplaced = join(join(objects, digest[0] == 'f' ? "00" : "ff"), digest + ".bin");
  ASSERT_TRUE(hostFileSystem().makeDirAll(parentPath(hostFlavour(), misplaced), 0700));
  replaceFile(misplaced, fileBytes(note));
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    // Verify passes because the misplaced copy is not an object the snapshot records.
    ProcessResult verified = runCorvane({"verify", "-snapshot", snapshot});
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
    ProcessResult r = runCorvane({"backup", "-config", config});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(errorOf(r.output, "failed"), "garbage collection stopped: unexpected object filename");
    // The misplaced copy survives each stopped collection, on both attempts.
    EXPECT_TRUE(hostFileSystem().status(misplaced));
  }
  std::string target = dir.at("restored");
  ProcessResult restored = runCorvane({"restore", "-snapshot", snapshot, "-target", target});
  // Restore also ignores the stray and misplaced files.
  EXPECT_EQ(restored.exitCode, 0) << restored.output;
}

}  // namespace
}  // namespace corvane::testing
