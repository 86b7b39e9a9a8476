#include "repository/restore.h"

#include <memory>
#include <optional>
#include <vector>

#include "core/lock.h"
#include "platform/clock.h"
#include "platform/sha256.h"
#include "repository/chunk_store.h"
#include "repository/layout.h"
#include "repository/read_ahead.h"
#include "repository/verify.h"

namespace corvane {
namespace {

// The checks that come before the lock; returns the repository folder.
Result<std::string> checkRequest(FileSystem& fs, const std::string& snapshot, const std::string& target) {
  PathFlavour flavour = hostFlavour();
  if (target.empty() || !isAbsolutePath(flavour, target)) return fail("-target must be a new absolute folder");
  auto existing = fs.linkStatus(target);
  if (existing || existing.error().kind() != ErrorKind::notFound) {
    return fail("restore target must not already exist");
  }
  if (snapshot.empty()) return fail("-snapshot is required");
  // Compared as absolute paths, so a relative -snapshot cannot hide that the target lies in
  // the repository.
  auto absoluteSnapshot = fs.absolute(snapshot);
  if (!absoluteSnapshot) return fail(absoluteSnapshot.error());
  std::string repository = parentPath(flavour, *absoluteSnapshot);
  if (inside(flavour, repository, target)) return fail("restore target must be outside the backup repository");
  auto info = fs.status(snapshot);
  if (!info || !info->isDirectory()) return fail("snapshot folder is missing or invalid");
  return repository;
}

// The chunk store of a version 2 snapshot, and its objects read ahead in manifest order.
struct ChunkedSource {
  ChunkStore store;
  ReadAhead ahead;
};

// `chunked` is set for a version 2 manifest; `flushEach` is false where the target's file
// system is flushed as a whole at the end.
Status restoreEntry(FileSystem& fs, ChunkedSource* chunked, const std::string& snapshot, const std::string& target,
                    const Entry& entry, bool flushEach) {
  PathFlavour flavour = hostFlavour();
  auto destination = safePath(flavour, target, entry.Path);
  if (!destination) return fail(destination.error());
  if (entry.Directory) return fs.makeDirAll(*destination, 0700);
  if (chunked) return chunked->store.restoreFile(*destination, entry, flushEach, &chunked->ahead);
  auto source = safePath(flavour, joinPath(flavour, snapshot, kDataFolderName), entry.Path);
  if (!source) return fail(source.error());
  auto copied = copyFile(fs, *source, *destination);
  if (!copied) return fail(copied.error());
  if (copied->SHA256 != entry.SHA256) return fail("restore checksum mismatch");
  return ok();
}

}  // namespace

Status restore(FileSystem& fs, const std::string& snapshot, const std::string& target) {
  auto repository = checkRequest(fs, snapshot, target);
  if (!repository) return fail(repository.error());
  auto lock = acquireLock(fs, joinPath(hostFlavour(), *repository, kLockFileName));
  if (!lock) return fail(lock.error());
  auto manifest = verifyUnlocked(fs, snapshot);
  if (!manifest) return fail(manifest.error());
  if (Status made = fs.makeDirAll(target, 0700); !made) return made;
  // One flush of the whole file system at the end costs far less than one per file, where the
  // platform offers it (it flushes once now to find out).
  auto wholeSync = fs.syncFileSystem(target);
  if (!wholeSync) return fail(wholeSync.error());
  std::unique_ptr<ChunkedSource> chunked;
  if (manifest->Version == 2) {
    auto opened = openChunkStore(fs, *repository, false);
    if (!opened) return fail(opened.error());
    std::string root = opened->root();
    chunked.reset(new ChunkedSource{std::move(*opened), ReadAhead(fs, root, manifest->Entries)});
  }
  for (const Entry& entry : manifest->Entries) {
    if (Status s = restoreEntry(fs, chunked.get(), snapshot, target, entry, !*wholeSync); !s) return s;
  }
  if (!*wholeSync) return ok();
  auto synced = fs.syncFileSystem(target);
  if (!synced) return fail(synced.error());
  return ok();
}

Result<Entry> copyFile(FileSystem& fs, const std::string& source, const std::string& destination) {
  auto in = fs.openRead(source);
  if (!in) return fail(in.error());
  auto before = (*in)->info();
  if (!before) return fail(before.error());
  if (!before->isRegular()) return fail("not a regular file");
  if (Status made = fs.makeDirAll(parentPath(hostFlavour(), destination), 0700); !made) return fail(made.error());
  auto out = fs.createExclusive(destination, 0600);
  if (!out) return fail(out.error());

  Sha256 digest;
  int64_t copied = 0;
  std::optional<Error> failure;
  std::vector<std::byte> buffer(kChunkSize);
  for (;;) {
    auto n = (*in)->read(buffer);
    if (!n) { failure = n.error(); break; }
    if (*n == 0) break;
    std::span<const std::byte> bytes(buffer.data(), *n);
    if (Status w = (*out)->write(bytes); !w) { failure = w.error(); break; }
    digest.update(bytes);
    copied += static_cast<int64_t>(*n);
  }
  if (!failure) keepFirst(failure, (*out)->sync());
  keepFirst(failure, (*out)->close());
  if (failure) return fail(*failure);

  if (Status same = checkSourceUnchanged(fs, **in, source, *before, copied); !same) return fail(same.error());
  if (Status s = fs.setTimes(destination, before->modifiedNanos, before->modifiedNanos); !s) return fail(s.error());
  Entry entry;
  entry.Size = copied;
  entry.SHA256 = digest.finishHex();
  entry.Modified = toLocal(Time::fromUnixNanos(before->modifiedNanos));
  return entry;
}

}  // namespace corvane
