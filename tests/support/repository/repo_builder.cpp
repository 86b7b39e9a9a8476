/*
 * Builds test repositories on the host file system. Each snapshot folder gets a manifest, an
 * optional checksum file, and either whole file copies or chunks put into the chunk store. Each
 * manifest is remembered by snapshot name so that manifest, chunksOf and the object helpers can
 * answer later. Other helpers read stored files and damage them on purpose. Failures are recorded
 * as non-fatal test failures and the helpers carry on with a fallback value, so a test runs on and
 * reports every problem.
 */
#include "support/repository/repo_builder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/file_system.h"
#include "platform/sha256.h"
#include "repository/chunk_store.h"
#include "repository/layout.h"

namespace corvane::testing {
namespace {

FileSystem& fs() { return hostFileSystem(); }

void expectOk(const Status& status, std::string_view what) {
  if (!status) ADD_FAILURE() << what << ": " << status.error().message();
}

std::span<const std::byte> bytesOf(std::string_view text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

std::string nativePath(const std::string& root, std::string_view recorded) {
  auto path = safePath(hostFlavour(), root, recorded);
  if (!path) ADD_FAILURE() << recorded << ": " << path.error().message();
  // When the recorded path is rejected, the root itself is returned after reporting, so callers
  // still get a usable folder.
  return path ? *path : root;
}

Manifest emptyManifest(int64_t version) {
  Manifest manifest;
  manifest.Version = version;
  // Only version 2 manifests carry a chunk size; version 1 gets zero.
  manifest.ChunkSize = version == 2 ? kChunkSize : 0;
  manifest.Job = "job";
  manifest.Source = hostFlavour() == PathFlavour::windows ? "D:\\Data" : "/data";
  manifest.Created = builtCreatedTime();
  return manifest;
}

Entry folderEntry(const std::string& path) {
  Entry entry;
  entry.Path = path;
  entry.Modified = builtModifiedTime();
  entry.Directory = true;
  return entry;
}

Entry fileEntry(const std::string& path, std::string_view content) {
  Entry entry;
  entry.Path = path;
  entry.Size = static_cast<int64_t>(content.size());
  // Chunks stay empty here; addChunked fills them in.
  entry.SHA256 = sha256Hex(content);
  entry.Modified = builtModifiedTime();
  return entry;
}

}  // namespace

std::string patternBytes(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  // The same size and seed always give the same bytes: one xorshift step per byte, keeping the top
  // eight bits of the state.
  uint64_t state = 0x9e3779b97f4a7c15ULL * (seed + 1);
  for (char& c : bytes) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    c = static_cast<char>(state >> 56);
  }
  return bytes;
}

Time builtModifiedTime() {
  return Time::fromCivil({2024, 12, 31, 23, 15, 7, 123456700}, 7 * 3600);
}

Time builtCreatedTime() { return Time::fromCivil({2025, 1, 1, 0, 0, 0, 500000000}); }

std::string snapshotName(int hours) {
  // Names step by whole hours from a fixed start time.
  return formatSnapshotName(Time::fromCivil({2025, 1, 1}).addSeconds(int64_t{hours} * 3600));
}

RepoBuilder::RepoBuilder(std::string repository) : repository_(std::move(repository)) {
  expectOk(fs().makeDirAll(repository_, 0700), repository_);
}

std::string RepoBuilder::snapshotPath(std::string_view name) const {
  return joinPath(hostFlavour(), repository_, name);
}

std::string RepoBuilder::addChunked(std::string_view name, const std::vector<Item>& items) {
  auto store = openChunkStore(fs(), repository_, true);
  // If the store cannot be opened, the snapshot path is still returned so the test can go on to
  // its checks.
  if (!store) {
    ADD_FAILURE() << "open chunk store: " << store.error().message();
    return snapshotPath(name);
  }
  std::string data = joinPath(hostFlavour(), snapshotPath(name), kDataFolderName);
  expectOk(fs().makeDirAll(data, 0700), data);
  Manifest manifest = emptyManifest(2);
  for (const Item& item : items) {
    // Items without content are folders and are made in the data folder; file bytes go only to the
    // chunk store.
    if (!item.content) {
      expectOk(fs().makeDirAll(nativePath(data, item.path), 0700), item.path);
      manifest.Entries.push_back(folderEntry(item.path));
      continue;
    }
    Entry entry = fileEntry(item.path, *item.content);
    // Example: a file of 2.5 times kChunkSize bytes gives three chunks, the last one half size;
    // empty content gives none.
    for (size_t at = 0; at < item.content->size(); at += kChunkSize) {
      auto digest = store->put(bytesOf(std::string_view(*item.content).substr(at, kChunkSize)));
      if (!digest) ADD_FAILURE() << "put: " << digest.error().message();
      // A failed put keeps its slot with an empty digest, so chunk positions still line up with
      // the content.
      entry.Chunks.push_back(digest ? *digest : std::string());
    }
    manifest.Entries.push_back(std::move(entry));
  }
  return writeManifest(name, manifest);
}

std::string RepoBuilder::addWhole(std::string_view name, const std::vector<Item>& items,
                                  bool withChecksum) {
  std::string data = joinPath(hostFlavour(), snapshotPath(name), kDataFolderName);
  expectOk(fs().makeDirAll(data, 0700), data);
  Manifest manifest = emptyManifest(1);
  for (const Item& item : items) {
    std::string stored = nativePath(data, item.path);
    if (item.content) {
      // Version 1 snapshots hold each file's bytes directly in the data folder.
      replaceFile(stored, *item.content);
      manifest.Entries.push_back(fileEntry(item.path, *item.content));
    } else {
      expectOk(fs().makeDirAll(stored, 0700), stored);
      manifest.Entries.push_back(folderEntry(item.path));
    }
  }
  return writeManifest(name, manifest, withChecksum);
}

std::string RepoBuilder::writeManifest(std::string_view name, const Manifest& manifest,
                                       bool withChecksum) {
  std::string folder = snapshotPath(name);
  expectOk(fs().makeDirAll(folder, 0700), folder);
  std::string bytes = formatManifest(manifest);
  replaceFile(joinPath(hostFlavour(), folder, kManifestFileName), bytes);
  // The checksum is computed from exactly the bytes just written.
  if (withChecksum) {
    replaceFile(joinPath(hostFlavour(), folder, kChecksumFileName), formatManifestChecksum(bytes));
  }
  // Building the same name again replaces the remembered manifest.
  built_[std::string(name)] = manifest;
  return folder;
}

const Manifest& RepoBuilder::manifest(std::string_view name) const {
  auto found = built_.find(name);
  if (found == built_.end()) {
    ADD_FAILURE() << "no snapshot built as " << name;
    // A static empty manifest keeps the returned reference valid after a failure.
    static const Manifest none;
    return none;
  }
  return found->second;
}

const std::vector<std::string>& RepoBuilder::chunksOf(std::string_view name,
                                                      std::string_view path) const {
  for (const Entry& entry : manifest(name).Entries) {
    // The first entry with a matching path is used.
    if (entry.Path == path) return entry.Chunks;
  }
  ADD_FAILURE() << "no entry " << path << " in " << name;
  static const std::vector<std::string> none;
  return none;
}

std::string RepoBuilder::objectPath(std::string_view digest) const {
  PathFlavour flavour = hostFlavour();
  std::string root = joinPath(flavour, repository_, kObjectsFolderName);
  // Objects lie in a subfolder named by the first two digest characters: digest abcd gives
  // objects/ab/abcd.bin below the repository.
  return joinPath(flavour, joinPath(flavour, root, digest.substr(0, 2)),
                  std::string(digest) + ".bin");
}

std::vector<std::string> RepoBuilder::storedObjects() const {
  PathFlavour flavour = hostFlavour();
  std::string root = joinPath(flavour, repository_, kObjectsFolderName);
  std::vector<std::string> digests;
  auto folders = fs().readDir(root);
  // A missing objects folder yields an empty list; subfolders that cannot be listed are skipped.
  if (!folders) return digests;
  for (const DirEntry& folder : *folders) {
    if (!folder.info.isDirectory()) continue;
    auto objects = fs().readDir(joinPath(flavour, root, folder.name));
    if (!objects) continue;
    for (const DirEntry& object : *objects) {
      if (object.name.ends_with(".bin")) digests.push_back(object.name.substr(0, object.name.size() - 4));
    }
  }
  // Sorted, so tests can compare the result regardless of listing order.
  std::sort(digests.begin(), digests.end());
  return digests;
}

void replaceFile(const std::string& path, std::string_view content) {
  expectOk(fs().makeDirAll(parentPath(hostFlavour(), path), 0700), path);
  (void)fs().remove(path);
  auto file = fs().createExclusive(path, 0600);
  if (!file) {
    ADD_FAILURE() << file.error().message();
    return;
  }
  expectOk((*file)->write(bytesOf(content)), path);
  expectOk((*file)->close(), path);
}

std::string fileBytes(const std::string& path) {
  auto content = fs().readFile(path);
  if (!content) ADD_FAILURE() << content.error().message();
  return content ? *content : std::string();
}

void flipByte(const std::string& path, int64_t offset) {
  std::string content = fileBytes(path);
  if (offset < 0 || offset >= static_cast<int64_t>(content.size())) {
    ADD_FAILURE() << "no byte " << offset << " in " << path;
    return;
  }
  // XOR with a nonzero mask always changes the byte.
  content[static_cast<size_t>(offset)] ^= 0x5a;
  replaceFile(path, content);
}

void alterManifest(const std::string& snapshot) {
  std::string path = joinPath(hostFlavour(), snapshot, kManifestFileName);
  std::string content = fileBytes(path);
  size_t at = content.find("\"job\": \"");
  // Position at + 9 is the second character of the job value, so a one-character value is
  // rejected. Example: job becomes jxb. A second character that is already x becomes y, so the
  // text always changes.
  if (at == std::string::npos || content[at + 9] == '"') {
    ADD_FAILURE() << "no job name in " << path;
    return;
  }
  content[at + 9] = content[at + 9] == 'x' ? 'y' : 'x';
  // The rewritten manifest no longer matches a checksum written from its original bytes.
  replaceFile(path, content);
}

}  // namespace corvane::testing
