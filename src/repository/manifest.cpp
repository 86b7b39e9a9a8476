/*
 * Converts a Manifest to the exact JSON text of its manifest file and reads that text back,
 * checking the rules a snapshot must keep. Writing runs manifestToJSON and entryToJSON into
 * formatJSON, and formatManifestChecksum hashes those same bytes. readManifest parses the file and
 * fills a Manifest through decodeManifest and decodeEntries. It then checks, in order, the
 * version, the checksum over the exact bytes read, the version 2 chunk size and each entry, and
 * returns the first failure.
 */
#include "repository/manifest.h"

#include <algorithm>
#include <unordered_set>

#include "base/paths.h"
#include "platform/sha256.h"
#include "repository/chunk_store.h"
#include "repository/layout.h"

namespace corvane {
namespace {

Json entryToJSON(const Entry& entry) {
  Json json = Json::object();
  json.add("path", entry.Path);
  json.add("size", entry.Size);
  json.add("sha256", entry.SHA256);
  json.add("modified", entry.Modified);
  // A plain file gets no "directory" key, and a folder or a file without chunks gets no "chunks"
  // key.
  json.addUnlessEmpty("directory", entry.Directory);
  json.addUnlessEmpty("chunks", entry.Chunks);
  return json;
}

Json manifestToJSON(const Manifest& manifest) {
  Json entries = Json::array();
  for (const Entry& entry : manifest.Entries) entries.push(entryToJSON(entry));
  Json json = Json::object();
  json.add("version", manifest.Version);
  // A zero chunk size is left out, so reading that text back yields 0 again.
  json.addUnlessEmpty("chunkSize", manifest.ChunkSize);
  json.add("job", manifest.Job);
  json.add("source", manifest.Source);
  json.addUnlessEmpty("sources", manifest.Sources);
  json.add("created", manifest.Created);
  json.add("entries", std::move(entries));
  return json;
}

Status decodeEntry(const Json& value, Entry& entry) {
  return JsonRecord("Entry")
      .field("path", entry.Path)
      .field("size", entry.Size)
      .field("sha256", entry.SHA256)
      .field("modified", entry.Modified)
      .field("directory", entry.Directory)
      .field("chunks", entry.Chunks)
      .decode(value);
}

Status decodeEntries(const Json& value, std::vector<Entry>& entries) {
  entries.clear();
  // A JSON null gives an empty list; any other non-array fails with a type error naming
  // Manifest.entries.
  if (value.isNull()) return ok();
  if (value.type() != Json::Type::array) return fail(jsonTypeError(value, "[]Entry", "Manifest.entries"));
  for (const Json& item : value.items()) {
    Entry entry;
    if (Status decoded = decodeEntry(item, entry); !decoded) return decoded;
    entries.push_back(std::move(entry));
  }
  return ok();
}

Status decodeManifest(const Json& value, Manifest& manifest) {
  return JsonRecord("Manifest")
      .field("version", manifest.Version)
      .field("chunkSize", manifest.ChunkSize)
      .field("job", manifest.Job)
      .field("source", manifest.Source)
      .field("sources", manifest.Sources)
      .field("created", manifest.Created)
      .field("entries", [&manifest](const Json& v) { return decodeEntries(v, manifest.Entries); })
      .decode(value);
}

std::string_view trimSpace(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n";
  size_t first = text.find_first_not_of(kSpace);
  // An empty or all-whitespace text gives an empty view. Example: " \tab\n" has first = 2 and last
  // = 3, so substr(2, 2) is "ab".
  if (first == text.npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// A version 1 snapshot may lack its checksum file; when present it must match, as always.
Status checkChecksum(FileSystem& fs, const std::string& folder, int64_t version,
                     std::string_view manifestBytes) {
  auto sum = fs.readFile(joinPath(hostFlavour(), folder, kChecksumFileName));
  if (!sum) {
    // Only a version 1 manifest whose checksum file is reported not found passes. Other failures
    // are wrapped with their kind kept, so a missing version 2 checksum still reports notFound.
    if (version == 1 && sum.error().kind() == ErrorKind::notFound) return ok();
    return fail(wrap("manifest checksum is missing or unreadable", sum.error()));
  }
  // Only outer blanks, tabs, CR and LF are trimmed; the rest must equal sha256Hex exactly, so
  // upper case or a trailing file name fails.
  if (trimSpace(*sum) != sha256Hex(manifestBytes)) return fail("manifest checksum mismatch");
  return ok();
}

// A folder must list no chunks and needs nothing else. A file needs a size that agrees with its
// chunk count (per the tests, 0 bytes with none and kChunkSize + 1 with two), plus a digest and
// chunks in chunk-reference form.
Status checkChunkMetadata(const Entry& entry) {
  if (entry.Directory) {
    if (!entry.Chunks.empty()) return fail("directory contains chunks");
    return ok();
  }
  if (!chunkCountMatches(entry.Size, entry.Chunks.size()) || !isChunkReference(entry.SHA256)) {
    return fail("invalid file chunk metadata");
  }
  if (!std::all_of(entry.Chunks.begin(), entry.Chunks.end(),
                   [](const std::string& c) { return isChunkReference(c); })) {
    return fail("invalid chunk reference");
  }
  return ok();
}

Status checkEntries(const Manifest& manifest, const std::string& data) {
  PathFlavour flavour = hostFlavour();
  std::unordered_set<std::string> seen;
  for (const Entry& entry : manifest.Entries) {
    // data is the snapshot's data folder, and each path must resolve safely beneath it.
    if (auto path = safePath(flavour, data, entry.Path); !path) return fail(path.error());
    // pathCompareKey decides collisions, so on the windows flavour paths differing only in case
    // are duplicates.
    if (!seen.insert(pathCompareKey(flavour, entry.Path)).second) return fail("duplicate path");
    // Version 1 entries skip the chunk checks, so their chunk lists are never examined.
    if (manifest.Version != 2) continue;
    if (Status checked = checkChunkMetadata(entry); !checked) return checked;
  }
  return ok();
}

}  // namespace

std::string formatManifest(const Manifest& manifest) {
  return formatJSON(manifestToJSON(manifest), JsonStyle::indented);
}

std::string formatManifestChecksum(std::string_view manifestBytes) {
  return sha256Hex(manifestBytes) + "\n";
}

Result<Manifest> readManifest(FileSystem& fs, const std::string& folder) {
  PathFlavour flavour = hostFlavour();
  auto bytes = fs.readFile(joinPath(flavour, folder, kManifestFileName));
  if (!bytes) return fail(bytes.error());
  auto json = parseJSON(*bytes);
  if (!json) return fail(json.error());
  Manifest manifest;
  if (Status decoded = decodeManifest(*json, manifest); !decoded) return fail(decoded.error());
  // Checked before the checksum, so an unknown version is reported even when the checksum file is
  // missing.
  if (manifest.Version != 1 && manifest.Version != 2) return fail("unsupported manifest version");
  // The digest covers the raw bytes read, so an added space that decodes to the same manifest
  // still fails.
  if (Status s = checkChecksum(fs, folder, manifest.Version, *bytes); !s) return fail(s.error());
  // Version 1 keeps any chunkSize; version 2 must name kChunkSize exactly.
  if (manifest.Version == 2 && manifest.ChunkSize != kChunkSize) return fail("unsupported chunk size");
  if (Status s = checkEntries(manifest, joinPath(flavour, folder, kDataFolderName)); !s) {
    return fail(s.error());
  }
  return manifest;
}

}  // namespace corvane
