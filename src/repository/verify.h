// Verification of one snapshot: its manifest is valid and matches its checksum, and every
// recorded file's bytes are present and hash to the recorded digests. Nothing is trusted
// without reading it, and nothing is changed.
#pragma once

#include <string>

#include "base/error.h"
#include "platform/file_system.h"
#include "repository/manifest.h"

namespace corvane {

// Verifies the snapshot folder `snapshot` under the lock ".lock" of its repository (the parent
// folder), which it takes and releases. Fails with "-snapshot is required",
// "snapshot folder is missing or invalid", the lock's failure (errAlreadyRunning when another
// run holds it) or any failure of verifyUnlocked.
Result<Manifest> verify(FileSystem& fs, const std::string& snapshot);

// Verifies a finished snapshot or a ".partial-" folder; the caller holds the repository lock.
// Version 2 files are streamed from the chunk store into a discarding sink; version 1 files are
// checked in place under "data". Returns the verified manifest. Own failures:
// "-snapshot is required", "symlinks are unsupported", "size/type mismatch: %s",
// "checksum mismatch: %s", "expected directory"; besides those of readManifest, safePath,
// openChunkStore and ChunkStore::stream, and the file system's.
Result<Manifest> verifyUnlocked(FileSystem& fs, const std::string& snapshot);

}  // namespace corvane
