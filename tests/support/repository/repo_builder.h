// Small job repositories built in code: chunked (version 2) and whole-copy (version 1)
// snapshots with exact manifests, and helpers to damage what was built. Everything goes through
// the host file system.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/time.h"
#include "repository/manifest.h"

namespace corvane::testing {

// One item of a snapshot tree, by recorded path ("/"-separated).
struct Item {
  std::string path;
  std::optional<std::string> content;  // nothing for a folder
};
inline Item folder(std::string path) { return {std::move(path), std::nullopt}; }
inline Item file(std::string path, std::string content) {
  return {std::move(path), std::move(content)};
}

// `size` bytes that differ for each seed and never repeat a whole chunk within one file.
std::string patternBytes(size_t size, uint32_t seed = 1);

// The "modified" time of every built entry (a local time, offset +07:00) and the "created"
// time of every built manifest (UTC).
Time builtModifiedTime();
Time builtCreatedTime();

// A valid snapshot name `hours` hours after 2025-01-01T00:00:00Z.
std::string snapshotName(int hours);

class RepoBuilder {
 public:
  // Uses (and makes when missing) the repository folder `repository`.
  explicit RepoBuilder(std::string repository);

  const std::string& repository() const { return repository_; }
  std::string snapshotPath(std::string_view name) const;

  // A version 2 snapshot folder `name` (a snapshot or ".partial-" name): contents stored
  // through the chunk store (created when missing), the folder skeleton under "data",
  // "manifest.json" and "manifest.sha256". Returns the folder's path.
  std::string addChunked(std::string_view name, const std::vector<Item>& items);
  // A version 1 snapshot: every item whole under "data"; without `withChecksum` there is no
  // "manifest.sha256".
  std::string addWhole(std::string_view name, const std::vector<Item>& items,
                       bool withChecksum = true);
  // Writes exactly `manifest` (and, unless told otherwise, its checksum file) into the folder
  // `name`, made when missing.
  std::string writeManifest(std::string_view name, const Manifest& manifest,
                            bool withChecksum = true);

  // The manifest as built for `name`.
  const Manifest& manifest(std::string_view name) const;
  // The chunk digests of the recorded file `path` in the snapshot `name`.
  const std::vector<std::string>& chunksOf(std::string_view name, std::string_view path) const;
  std::string objectPath(std::string_view digest) const;
  // The digests of every object present in the store, ascending.
  std::vector<std::string> storedObjects() const;

 private:
  std::string repository_;
  std::map<std::string, Manifest, std::less<>> built_;
};

// Host file helpers for damaging and inspecting what was built.
void replaceFile(const std::string& path, std::string_view content);
std::string fileBytes(const std::string& path);
void flipByte(const std::string& path, int64_t offset);
// Changes one letter of the job name in the snapshot's "manifest.json", which stays valid JSON
// but no longer matches "manifest.sha256".
void alterManifest(const std::string& snapshot);

}  // namespace corvane::testing
