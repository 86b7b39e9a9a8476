// Chunk collection: deletes the objects that no snapshot references, and only objects whose
// name and place are exactly what the store makes. Any doubt stops it where it stands.
#include <unordered_set>

#include "repository/chunk_store.h"
#include "repository/layout.h"
#include "repository/manifest.h"
#include "repository/retention.h"

namespace corvane {
namespace {

using DigestSet = std::unordered_set<std::string>;

constexpr std::string_view kObjectSuffix = ".bin";

// Every chunk named by a version 2 manifest; version 1 snapshots keep their files in "data".
Result<DigestSet> referencedChunks(FileSystem& fs, const std::string& repository) {
  auto names = snapshots(fs, repository);
  if (!names) return fail(names.error());
  DigestSet referenced;
  for (const std::string& name : *names) {
    auto manifest = readManifest(fs, joinPath(hostFlavour(), repository, name));
    if (!manifest) return fail(wrap("garbage collection stopped", manifest.error()));
    if (manifest->Version != 2) continue;
    for (const Entry& entry : manifest->Entries) {
      referenced.insert(entry.Chunks.begin(), entry.Chunks.end());
    }
  }
  return referenced;
}

// An object is "<digest>.bin" in the fan-out folder of its first two characters, directly
// below the store root.
bool wellPlacedObject(std::string_view name, std::string_view folderName, int depth) {
  std::string_view digest = name.substr(0, name.size() - kObjectSuffix.size());
  return isChunkReference(digest) && depth == 1 && folderName == digest.substr(0, 2);
}

// Depth first, each folder's items in byte order, deleting as it goes. `depth` is 0 for the
// store root; folders are never deleted.
Status sweep(FileSystem& fs, const std::string& folder, std::string_view folderName, int depth,
             const DigestSet& referenced) {
  auto items = fs.readDir(folder);
  if (!items) return fail(items.error());
  for (const DirEntry& item : *items) {
    if (item.info.isLink()) return fail("garbage collection stopped: repository contains a link");
    std::string path = joinPath(hostFlavour(), folder, item.name);
    if (item.info.isDirectory()) {
      if (Status swept = sweep(fs, path, item.name, depth + 1, referenced); !swept) return swept;
      continue;
    }
    if (!item.name.ends_with(kObjectSuffix)) continue;
    if (!wellPlacedObject(item.name, folderName, depth)) {
      return fail("garbage collection stopped: unexpected object filename");
    }
    std::string_view digest = std::string_view(item.name).substr(0, 64);
    if (referenced.contains(std::string(digest))) continue;
    if (Status removed = fs.remove(path); !removed) return removed;
  }
  return ok();
}

}  // namespace

Status collectUnusedChunks(FileSystem& fs, const std::string& repository) {
  auto store = openChunkStore(fs, repository, false);
  if (!store) return fail(store.error());
  auto referenced = referencedChunks(fs, repository);
  if (!referenced) return fail(referenced.error());
  return sweep(fs, store->root(), kObjectsFolderName, 0, *referenced);
}

}  // namespace corvane
