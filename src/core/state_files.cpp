/*
 * Writes state so it survives a crash. makeDurableDirAll notes every missing ancestor before
 * creating them, then syncs the parent of each one. writeJSON writes, syncs and closes a ".state-"
 * temporary in the target folder, renames it over the target and syncs the folder.
 * writeDurableFile creates a new file exclusively and syncs it.
 */
#include "core/state_files.h"

#include <optional>
#include <vector>

#include "platform/unique_file.h"

namespace corvane {
namespace {

std::span<const std::byte> bytesOf(std::string_view text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

}  // namespace

Status makeDurableDirAll(FileSystem& fs, const std::string& path) {
  PathFlavour flavour = hostFlavour();
  std::vector<std::string> missing;  // the deepest first
  // The walk climbs until a level exists, until status fails with anything other than notFound, or
  // until a root returns itself as its parent. For "a/b/c" with only "a" present, missing holds
  // "a/b/c" then "a/b".
  for (std::string level = cleanPath(flavour, path);;) {
    auto info = fs.status(level);
    if (info || info.error().kind() != ErrorKind::notFound) break;
    missing.push_back(level);
    std::string parent = parentPath(flavour, level);
    if (parent == level) break;
    level = parent;
  }
  if (Status made = fs.makeDirAll(path, 0700); !made) return made;
  // Syncing shallowest first makes each parent's entry durable before its child's.
  for (auto level = missing.rbegin(); level != missing.rend(); ++level) {
    if (Status synced = fs.syncDir(parentPath(flavour, *level)); !synced) return synced;
  }
  return ok();
}

Status writeJSON(FileSystem& fs, const std::string& path, const Json& value) {
  std::string encoded = formatJSON(value, JsonStyle::indented);
  std::string folder = parentPath(hostFlavour(), path);
  if (Status made = makeDurableDirAll(fs, folder); !made) return made;
  // The temporary sits in the destination folder, so the later rename stays inside one folder.
  auto temporary = createUniqueFile(fs, folder, ".state-", 0600);
  if (!temporary) return fail(temporary.error());
  auto& [temporaryPath, file] = *temporary;

  std::optional<Error> failure;
  Status written = file->write(bytesOf(encoded));
  keepFirst(failure, written);
  // Sync runs only after a complete write. Close runs even after a failure, and the first error is
  // the one returned.
  if (written) keepFirst(failure, file->sync());
  keepFirst(failure, file->close());
  if (failure) {
    (void)fs.remove(temporaryPath);
    return fail(*failure);
  }
  Status renamed = fs.rename(temporaryPath, path);
  (void)fs.remove(temporaryPath);
  if (!renamed) return renamed;
  // Syncing the folder makes the rename itself durable.
  return fs.syncDir(folder);
}

Status writeDurableFile(FileSystem& fs, const std::string& path, std::string_view bytes) {
  auto file = fs.createExclusive(path, 0600);
  if (!file) return fail(file.error());
  std::optional<Error> failure;
  Status written = (*file)->write(bytesOf(bytes));
  keepFirst(failure, written);
  if (written) keepFirst(failure, (*file)->sync());
  keepFirst(failure, (*file)->close());
  if (failure) return fail(*failure);
  return ok();
}

}  // namespace corvane
