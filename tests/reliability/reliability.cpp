/*
 * Gives the reliability suites a seeded random source, a round count read from the environment, a
 * generated source tree and the checks that a repository lost nothing. MixedTree writes its whole
 * tree with write() and then rewrites parts of it with change() for each later round.
 * listedSnapshots feeds both missingChunks and repositoryProblems, and lostReportedSnapshots
 * compares reported snapshots with listed ones by base name only.
 */
#include "reliability/reliability.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include "platform/clock.h"
#include "platform/console.h"
#include "repository/chunk_store.h"
#include "repository/layout.h"
#include "repository/manifest.h"
#include "repository/verify.h"
#include "support/corvane_runner.h"
#include "support/repository/repo_builder.h"
#include "support/temp_dir.h"

namespace corvane::testing {
namespace {

// The three "chunks/" files sit one byte under, exactly at and one byte over this size, so both
// sides of a chunk boundary get backed up.
constexpr size_t kFourMiB = static_cast<size_t>(kChunkSize);
constexpr size_t kLargeFileSize = 50 * 1024 * 1024;

// Setting CORVANE_SEED repeats a run; without it, each run gets a different seed from the
// monotonic clock.
uint64_t chosenSeed() {
  std::string given = environmentVariable("CORVANE_SEED");
  if (!given.empty()) return std::stoull(given);
  return static_cast<uint64_t>(monotonicNanos());
}

}  // namespace

// Only the exact value "1" selects the long run; any other value, or none, gives `ci`.
int rounds(int ci, int longRun) { return environmentVariable("CORVANE_LONG") == "1" ? longRun : ci; }

// The static local is built once, on the first call, so the seed is chosen and printed once per
// process and every later draw continues the same sequence.
std::mt19937_64& randomEngine() {
  static std::mt19937_64 engine = [] {
    uint64_t seed = chosenSeed();
    std::cout << "[ seed     ] CORVANE_SEED=" << seed << std::endl;
    return std::mt19937_64(seed);
  }();
  return engine;
}

// Both bounds are included, so randomBetween(1, 1) always yields 1; each call builds a fresh
// distribution but draws from the shared engine.
int64_t randomBetween(int64_t low, int64_t high) {
  return std::uniform_int_distribution<int64_t>(low, high)(randomEngine());
}

MixedTree::MixedTree(std::string root, int smallFiles, bool withLargeFile)
    : root_(std::move(root)), smallFiles_(smallFiles), withLargeFile_(withLargeFile) {}

// Removing the old file first lets change() rewrite a file that write() already created; the
// result is ignored because the file is usually absent. A failed ASSERT leaves only put(), not the
// calling test.
void MixedTree::put(const std::string& relative, const std::string& content) const {
  FileSystem& fs = hostFileSystem();
  PathFlavour f = hostFlavour();
  std::string rel = relative;
  if (f == PathFlavour::windows) std::replace(rel.begin(), rel.end(), '/', '\\');
  std::string path = joinPath(f, root_, rel);
  ASSERT_TRUE(fs.makeDirAll(parentPath(f, path), 0700));
  (void)fs.remove(path);
  auto file = fs.createExclusive(path, 0600);
  ASSERT_TRUE(file) << file.error().message();
  ASSERT_TRUE((*file)->write(std::as_bytes(std::span(content.data(), content.size()))));
  ASSERT_TRUE((*file)->close());
}

// Spreads the files over nested folders by remainder, e.g. i = 10 gives "small/3/1/file-10.txt".
std::string MixedTree::smallName(int i) const {
  return "small/" + std::to_string(i % 7) + "/" + std::to_string(i % 3) + "/file-" + std::to_string(i) + ".txt";
}

void MixedTree::write() const {
  // "Empty Folder/also-empty" and "small/0/empty" are empty files inside folders, not empty
  // folders.
  for (const char* empty : {"empty.txt", "Empty Folder/also-empty", "small/0/empty"}) put(empty, "");
  put("chunks/just-under.bin", patternBytes(kFourMiB - 1, 11));
  put("chunks/exact.bin", patternBytes(kFourMiB, 12));
  put("chunks/just-over.bin", patternBytes(kFourMiB + 1, 13));
  // Same length and pattern seed as "exact.bin", so the two files have identical bytes.
  put("chunks/copy-of-exact.bin", patternBytes(kFourMiB, 12));
  for (int i = 0; i < smallFiles_; ++i) {
    // Sizes run from 1 to 3000 bytes, e.g. i = 100 gives 3700 % 3000 + 1 = 701 bytes, with a
    // pattern seed of its own for each file.
    put(smallName(i), patternBytes(static_cast<size_t>(i * 37 % 3000) + 1, 100 + i));
  }
  if (withLargeFile_) put("large.bin", patternBytes(kLargeFileSize, 14));
}

void MixedTree::change(int round) const {
  uint32_t seed = 1000 + static_cast<uint32_t>(round) * 31;
  // Rewrites every fifth small file, starting at round % 5; round 7 touches i = 2, 7, 12, … with
  // pattern seeds 1217 + i.
  for (int i = round % 5; i < smallFiles_; i += 5) {
    put(smallName(i), patternBytes(static_cast<size_t>((i + round) * 41 % 3000) + 1, seed + i));
  }
  // The length cycles through three values one byte apart, so this file's last chunk changes size
  // from round to round.
  put("chunks/just-over.bin", patternBytes(kFourMiB + 1 + round % 3, seed));
  if (withLargeFile_ && round % 3 == 0) put("large.bin", patternBytes(kLargeFileSize, seed + 7));
}

Json sweepJob(const std::string& source, const std::string& destination, int keep, const std::string& name) {
  return Json::object().add("name", name).add("source", source).add("destination", destination).add("keep", keep);
}

std::vector<std::string> reportedSnapshots(const std::string& events) {
  std::vector<std::string> found;
  for (const std::string& line : eventLines(events)) {
    auto value = parseJSON(line);
    std::string status, snapshot;
    // Lines that do not parse, or whose event record fails to decode, are skipped rather than
    // failing the test.
    if (!value || !JsonRecord("event").field("status", status).field("snapshot", snapshot).decode(*value)) continue;
    if (status == "snapshot_created") found.push_back(snapshot);
  }
  return found;
}

std::vector<std::string> listedSnapshots(FileSystem& fs, const std::string& repository) {
  auto names = snapshots(fs, repository);
  // A repository that does not exist yet counts as having no snapshots; any other error records a
  // test failure and also yields none.
  if (!names && names.error().kind() == ErrorKind::notFound) return {};
  EXPECT_TRUE(names) << names.error().message();
  std::vector<std::string> paths;
  for (const std::string& name : names.value_or(std::vector<std::string>{})) {
    paths.push_back(joinPath(hostFlavour(), repository, name));
  }
  return paths;
}

std::vector<std::string> missingChunks(FileSystem& fs, const std::string& repository) {
  std::vector<std::string> missing;
  // When the store cannot be opened, every snapshot is skipped and nothing is reported missing
  // here.
  auto store = openChunkStore(fs, repository, false);
  for (const std::string& snapshot : listedSnapshots(fs, repository)) {
    auto manifest = readManifest(fs, snapshot);
    // An unreadable manifest is skipped; repositoryProblems reports it through verification
    // instead.
    if (!manifest || !store) continue;
    for (const Entry& entry : manifest->Entries) {
      for (const std::string& chunk : entry.Chunks) {
        auto object = store->path(chunk, false);
        // A chunk whose store path cannot be formed counts as missing, just like one whose object
        // is absent.
        if (!object || !fs.linkStatus(*object)) {
          missing.push_back(snapshot + " names the missing chunk " + chunk + " of " + entry.Path);
        }
      }
    }
  }
  return missing;
}

std::vector<std::string> repositoryProblems(FileSystem& fs, const std::string& repository) {
  std::vector<std::string> problems;
  for (const std::string& snapshot : listedSnapshots(fs, repository)) {
    if (auto verified = verifyUnlocked(fs, snapshot); !verified) {
      problems.push_back(snapshot + " does not verify: " + verified.error().message());
    }
  }
  std::vector<std::string> missing = missingChunks(fs, repository);
  problems.insert(problems.end(), missing.begin(), missing.end());
  return problems;
}

// Compares base names, so snapshots listed under a different root (as after a power cut) still
// match.
std::vector<std::string> lostReportedSnapshots(const std::vector<std::string>& reported,
                                               const std::vector<std::string>& listed, int keep) {
  PathFlavour f = hostFlavour();
  std::vector<std::string> listedNames;
  for (const std::string& path : listed) listedNames.push_back(baseName(f, path));
  std::vector<std::string> lost;
  for (const std::string& path : reported) {
    std::string name = baseName(f, path);
    if (std::find(listedNames.begin(), listedNames.end(), name) != listedNames.end()) continue;
    // Names compare as strings: with keep = 1, a missing reported snapshot counts as lost only
    // when no listed name sorts above it.
    auto newer = std::count_if(listedNames.begin(), listedNames.end(), [&](const std::string& n) { return n > name; });
    if (newer < keep) lost.push_back(path);
  }
  return lost;
}

}  // namespace corvane::testing
