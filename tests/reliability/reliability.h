// Shared pieces of the reliability suites: how many rounds to run, a seeded random source, the
// mixed source tree that the sweeps back up, and the checks that a repository lost nothing.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/json.h"
#include "platform/file_system.h"

namespace corvane::testing {

// `ci` rounds normally; `longRun` when the environment variable CORVANE_LONG is 1.
int rounds(int ci, int longRun);
// The suites' random source, seeded from CORVANE_SEED when set, else from the clock. The seed is
// printed once, so a failing run can be repeated.
std::mt19937_64& randomEngine();
// A whole number in [low, high].
int64_t randomBetween(int64_t low, int64_t high);

// A source tree of empty files, files around 4 MiB, many small files in nested folders and,
// optionally, one file of 50 MiB.
class MixedTree {
 public:
  MixedTree(std::string root, int smallFiles, bool withLargeFile);
  const std::string& root() const { return root_; }
  // Writes the whole tree.
  void write() const;
  // Rewrites some small files and one file around 4 MiB with new bytes, and the large file on
  // every third round, so that each backup stores new chunks.
  void change(int round) const;

 private:
  void put(const std::string& relative, const std::string& content) const;
  std::string smallName(int i) const;

  std::string root_;
  int smallFiles_;
  bool withLargeFile_;
};

// A job of the sweeps as configuration JSON.
Json sweepJob(const std::string& source, const std::string& destination, int keep,
              const std::string& name = "Sweep");

// The "snapshot" members of the "snapshot_created" lines in `events`.
std::vector<std::string> reportedSnapshots(const std::string& events);
// The full paths of a repository's finished snapshots, oldest first; none when it does not exist.
std::vector<std::string> listedSnapshots(FileSystem& fs, const std::string& repository);
// Each chunk that a listed snapshot names but the store lacks.
std::vector<std::string> missingChunks(FileSystem& fs, const std::string& repository);
// What is wrong with the repository: a listed snapshot that fails verification, and the
// missing chunks. Empty when nothing is lost.
std::vector<std::string> repositoryProblems(FileSystem& fs, const std::string& repository);
// The reported snapshots that are gone although fewer than `keep` listed snapshots are newer
// (retention deletes a snapshot only when `keep` newer ones exist).
std::vector<std::string> lostReportedSnapshots(const std::vector<std::string>& reported,
                                               const std::vector<std::string>& listed, int keep);

}  // namespace corvane::testing
