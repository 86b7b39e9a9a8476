// The manifest reader over a snapshot folder held in memory. The first input byte chooses the
// checksum file: odd, the correct digest of the rest (so that the checks after the checksum are
// reached); even, the bytes after the first NUL of the rest. Whatever the reader accepts must
// survive being written and read again unchanged.
#include "fuzz_targets.h"
#include "memory_fs.h"
#include "platform/sha256.h"
#include "repository/layout.h"
#include "repository/manifest.h"

namespace corvane::fuzz {
namespace {

std::string snapshotFolder() {
  return joinPath(hostFlavour(), hostFlavour() == PathFlavour::windows ? "C:\\repo" : "/repo",
                  "snapshot-20260101T000000.000000000Z");
}

Result<Manifest> readFrom(std::string_view manifest, std::string_view checksum) {
  MemoryFileSystem fs;
  std::string folder = snapshotFolder();
  fs.addFolder(folder);
  fs.addFile(joinPath(hostFlavour(), folder, kManifestFileName), std::string(manifest));
  fs.addFile(joinPath(hostFlavour(), folder, kChecksumFileName), std::string(checksum));
  return readManifest(fs, folder);
}

}  // namespace

void fuzzManifest(std::string_view input) {
  if (input.empty()) return;
  bool rightChecksum = input[0] & 1;
  input.remove_prefix(1);
  auto [manifest, checksum] = rightChecksum ? std::pair(input, std::string_view()) : splitAtNul(input);
  std::string digest = formatManifestChecksum(manifest);
  auto read = readFrom(manifest, rightChecksum ? std::string_view(digest) : checksum);
  if (!read) {
    expect(!read.error().message().empty(), "a refused manifest says why");
    return;
  }
  std::string written = formatManifest(*read);
  auto again = readFrom(written, formatManifestChecksum(written));
  expect(again.has_value(), "a manifest written from an accepted one is accepted: " +
                                 (again ? std::string() : again.error().message()));
  if (again) expect(formatManifest(*again) == written, "an accepted manifest reads back as it was written");
}

}  // namespace corvane::fuzz
