#include "repository/verify.h"

#include <vector>

#include "core/lock.h"
#include "repository/chunk_store.h"
#include "repository/layout.h"
#include "repository/ordered_walk.h"

namespace corvane {
namespace {

// A version 1 entry lies whole at its resolved path under "data".
Status verifyStoredCopy(FileSystem& fs, const Entry& entry, const std::string& stored) {
  auto info = fs.linkStatus(stored);
  if (!info) return fail(info.error());
  if (info->isLink()) return fail("symlinks are unsupported");
  if (entry.Directory) {
    if (!info->isDirectory()) return fail("expected directory");
    return ok();
  }
  if (!info->isRegular() || info->size != entry.Size) return fail("size/type mismatch: " + entry.Path);
  auto digest = hashFile(fs, stored);
  if (!digest) return fail(digest.error());
  if (*digest != entry.SHA256) return fail("checksum mismatch: " + entry.Path);
  return ok();
}

}  // namespace

Result<Manifest> verify(FileSystem& fs, const std::string& snapshot) {
  if (snapshot.empty()) return fail("-snapshot is required");
  auto info = fs.status(snapshot);
  if (!info || !info->isDirectory()) return fail("snapshot folder is missing or invalid");
  PathFlavour flavour = hostFlavour();
  auto lock = acquireLock(fs, joinPath(flavour, parentPath(flavour, snapshot), kLockFileName));
  if (!lock) return fail(lock.error());
  return verifyUnlocked(fs, snapshot);
}

Result<Manifest> verifyUnlocked(FileSystem& fs, const std::string& snapshot) {
  if (snapshot.empty()) return fail("-snapshot is required");
  auto manifest = readManifest(fs, snapshot);
  if (!manifest) return manifest;
  PathFlavour flavour = hostFlavour();
  // One store handle per lane: a handle's buffer serves one file at a time. The two lanes keep
  // both cores busy, so each hashes on its own thread with a single buffer, and verification
  // holds no more memory than one handle that hashes on two threads.
  std::vector<ChunkStore> stores;
  if (manifest->Version == 2) {
    auto opened = openChunkStore(fs, parentPath(flavour, snapshot), false);
    if (!opened) return fail(opened.error());
    stores.push_back(ChunkStore(fs, opened->root()));
    stores.push_back(std::move(*opened));
    for (ChunkStore& store : stores) store.hashOnCallingThread();
  }
  std::string data = joinPath(flavour, snapshot, kDataFolderName);
  Status checked = walkInOrder(manifest->Entries.size(), [&](size_t lane, size_t index) -> Status {
    const Entry& entry = manifest->Entries[index];
    auto resolved = safePath(flavour, data, entry.Path);
    if (!resolved) return fail(resolved.error());
    if (stores.empty()) return verifyStoredCopy(fs, entry, *resolved);
    DiscardSink discard;
    return entry.Directory ? ok() : stores[lane].stream(discard, entry);
  });
  if (!checked) return fail(checked.error());
  return manifest;
}

}  // namespace corvane
