// The snapshot manifest: "manifest.json", the list of every recorded folder and file, and
// "manifest.sha256", the digest of its exact bytes. Version 2 manifests name the chunks of each
// file in the chunk store; version 1 manifests, read but never written, describe whole file
// copies under the snapshot's "data" folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "base/time.h"
#include "platform/file_system.h"

namespace corvane {

struct Entry {
  std::string Path;  // relative, "/" as separator
  int64_t Size = 0;
  std::string SHA256;  // whole-file digest; empty for a folder
  Time Modified;
  bool Directory = false;
  std::vector<std::string> Chunks;  // version 2 files, in file order
};

struct Manifest {
  int64_t Version = 0;
  int64_t ChunkSize = 0;
  std::string Job;
  std::string Source;
  std::vector<std::string> Sources;
  Time Created;  // UTC
  std::vector<Entry> Entries;
};

// The exact bytes of "manifest.json": two-space indentation, members in declared order,
// "chunkSize", "sources", "directory" and "chunks" left out when empty, [] for no entries.
std::string formatManifest(const Manifest& manifest);
// The exact 65 bytes of "manifest.sha256" for the manifest bytes `manifestBytes`: the
// lower-case hex digest and a line feed.
std::string formatManifestChecksum(std::string_view manifestBytes);

// Reads and checks the manifest of the snapshot folder `folder` (a finished snapshot or a
// ".partial-" folder): its checksum, version and chunk size, and every entry's path (through
// safePath under "data"), uniqueness and chunk metadata. Nothing is compared with the files.
// Errors: the file system's and the JSON decoder's own, "unsupported manifest version",
// "manifest checksum is missing or unreadable: %w", "manifest checksum mismatch",
// "unsupported chunk size", the messages of safePath, "duplicate path",
// "invalid file chunk metadata", "invalid chunk reference", "directory contains chunks".
Result<Manifest> readManifest(FileSystem& fs, const std::string& folder);

}  // namespace corvane
