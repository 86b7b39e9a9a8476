/*
 * Stores files as content-addressed chunks under a repository's ".objects" folder and reads them
 * back with checks. openChunkStore makes or checks that folder and its format marker; capture cuts
 * a source file into kChunkSize pieces read alternately into the handle's two buffers, hands each
 * to put, and feeds the whole-file digest to the background hasher meanwhile. put hashes a piece,
 * resolves its object path through path (which rechecks the folders), and either compares an
 * existing object byte for byte or writes a new one through a temporary. stream reads objects back
 * through a ChunkSource, normally DirectSource over readChunk, checking each chunk and then the
 * whole file. Every folder whose entries change is queued in unsyncedFolders_ until flush syncs
 * it, and batch_ holds objects whose names wait for publishBatch.
 */
#include "repository/chunk_store.h"

#include <algorithm>
#include <optional>

#include "base/json.h"
#include "core/state_files.h"
#include "platform/clock.h"
#include "platform/sha256.h"
#include "platform/unique_file.h"
#include "repository/layout.h"

namespace corvane {
namespace {

// Folders and objects are made accessible to their owner only.
constexpr int kFolderMode = 0700;
constexpr int kFileMode = 0600;
// Temporary objects carry this prefix and no ".bin" suffix, so they never look like a finished
// object.
constexpr std::string_view kTemporaryPrefix = ".chunk-";

// Makes (with `create`) and checks one store folder; true when this call made it.
Result<bool> preparePlainDir(FileSystem& fs, const std::string& folder, bool create) {
  bool made = false;
  if (create) {
    Status status = fs.makeDir(folder, kFolderMode);
    if (status) {
      made = true;
    } else if (status.error().kind() != ErrorKind::alreadyExists) {
      return fail(status.error());
    }
  }
  // linkStatus looks at the name itself, so a link standing where the folder should be is seen as
  // a link and refused rather than followed.
  auto info = fs.linkStatus(folder);
  if (!info) return fail(info.error());
  if (!isPlainFolder(*info)) return fail("unsafe repository directory: " + folder);
  return made;
}

Status writeMarker(FileSystem& fs, const std::string& root, const std::string& marker) {
  // Only an empty ".objects" receives a marker: one that already holds any entry, even just a
  // fan-out folder, is refused rather than adopted.
  auto entries = fs.readDir(root);
  if (!entries) return fail(entries.error());
  if (!entries->empty()) return fail("object store has no format marker; refusing to modify it");
  return writeJSON(fs, marker,
                   Json::object({{"format", Json(kStoreFormat)},
                                 {"version", Json(1)},
                                 {"chunkSize", Json(kChunkSize)}}));
}

Status checkMarker(std::string_view content) {
  std::string format;
  int64_t version = 0;
  int64_t chunkSize = 0;
  // A parse failure, a missing or mistyped member, or any value other than this format, version 1
  // and kChunkSize all give the same error.
  auto json = parseJSON(content);
  bool decoded = json && JsonRecord("chunkStoreFormat")
                             .field("format", format)
                             .field("version", version)
                             .field("chunkSize", chunkSize)
                             .decode(*json);
  if (!decoded || format != kStoreFormat || version != 1 || chunkSize != kChunkSize) {
    return fail("unsupported object store format");
  }
  return ok();
}

// Nanoseconds since the Unix epoch, the form setTimes takes.
int64_t unixNanos(const Time& t) { return t.nanosSince(Time::fromUnix(0, 0)); }

// The length chunk `index` of `entry` must have: a full chunk, except the last one.
int64_t chunkLength(const Entry& entry, size_t index) {
  // For a 4194404-byte file with two chunks, index 0 gets 4194304 and index 1 gets 4194404 -
  // 4194304 = 100; a one-chunk file of 100 bytes gets 100 - 0 = 100.
  if (index + 1 < entry.Chunks.size()) return kChunkSize;
  return entry.Size - static_cast<int64_t>(index) * kChunkSize;
}

}  // namespace

Status checkSourceUnchanged(FileSystem& fs, File& file, const std::string& source,
                      const FileInfo& before, int64_t readBytes) {
  auto after = file.info();
  if (!after) return fail(after.error());
  auto current = fs.status(source);
  if (!current) return fail(current.error());
  // Five tests: the bytes read equal the size seen at open (no growth or shrinkage was read), the
  // open file kept its size and time, and the path still names a file with the same identity and
  // time, which catches a source replaced by rename.
  bool unchanged = before.size == readBytes && after->size == before.size &&
                   after->modifiedNanos == before.modifiedNanos && before.id == current->id &&
                   current->modifiedNanos == before.modifiedNanos;
  if (!unchanged) return fail("source changed during backup; use a consistent dump or snapshot");
  return ok();
}

bool isChunkReference(std::string_view text) {
  // Only lower-case hex is accepted, so a reference can never hold a separator, "..", or a second
  // spelling of the same digest.
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

bool chunkCountMatches(int64_t size, size_t count) {
  // The upper bound keeps size + kChunkSize - 1 from overflowing; size 0 gives 0 chunks, and
  // 4194305 gives (4194305 + 4194303) / 4194304 = 2.
  if (size < 0 || size > kMaxFileSize) return false;
  return static_cast<uint64_t>((size + kChunkSize - 1) / kChunkSize) == count;
}

Status plainDir(FileSystem& fs, const std::string& folder, bool create) {
  // Only success matters here, so whether the folder was just made is dropped.
  auto made = preparePlainDir(fs, folder, create);
  if (!made) return fail(made.error());
  return ok();
}

Result<std::string> hashFile(FileSystem& fs, const std::string& path) {
  auto file = fs.openRead(path);
  if (!file) return fail(file.error());
  Sha256 hash;
  constexpr size_t kBlock = 1 << 20;
  // The block is left uninitialised, since only the bytes each read returns are hashed.
  auto block = std::make_unique_for_overwrite<std::byte[]>(kBlock);
  for (;;) {
    auto n = (*file)->read(std::span(block.get(), kBlock));
    if (!n) return fail(n.error());
    // A read of zero bytes marks the end of the file.
    if (*n == 0) break;
    hash.update(std::span(block.get(), *n));
  }
  return hash.finishHex();
}

Result<ChunkStore> openChunkStore(FileSystem& fs, const std::string& repository, bool create) {
  PathFlavour flavour = hostFlavour();
  ChunkStore store(fs, joinPath(flavour, repository, kObjectsFolderName));
  auto made = preparePlainDir(fs, store.root_, create);
  if (!made) return fail(made.error());
  // A newly made ".objects" is a new entry in the repository folder, so the repository joins the
  // folders flush must sync.
  if (*made) store.unsyncedFolders_.insert(cleanPath(flavour, repository));

  std::string marker = joinPath(flavour, store.root_, kStoreMarkerName);
  auto content = fs.readFile(marker);
  // Only a missing marker with create is repaired; any other read error, or a missing marker
  // without create, comes back as it is.
  if (!content && create && content.error().kind() == ErrorKind::notFound) {
    if (Status written = writeMarker(fs, store.root_, marker); !written) return fail(written.error());
    store.unsyncedFolders_.insert(store.root_);
    // The marker just written is read back so it passes the same check as one found on disk.
    content = fs.readFile(marker);
  }
  if (!content) return fail(content.error());
  if (Status checked = checkMarker(*content); !checked) return fail(checked.error());
  return store;
}

Result<std::string> ChunkStore::path(std::string_view digest, bool create) {
  // The reference is checked before any file-system call, so a bad one touches nothing.
  if (!isChunkReference(digest)) return fail("invalid chunk reference");
  // The root is rechecked on every call, so a root replaced by a link after opening is refused.
  if (Status root = plainDir(*fs_, root_, false); !root) return fail(root.error());
  PathFlavour flavour = hostFlavour();
  // A digest starting "3f" lands in root/3f, as root/3f/<digest>.bin.
  std::string folder = joinPath(flavour, root_, digest.substr(0, 2));
  auto made = preparePlainDir(*fs_, folder, create);
  if (!made) return fail(made.error());
  // A new fan-out folder is a new entry in the root, so the root must be synced too.
  if (*made) unsyncedFolders_.insert(root_);
  return joinPath(flavour, folder, std::string(digest) + ".bin");
}

Result<std::string> ChunkStore::put(std::span<const std::byte> bytes) {
  // After a batch failed to publish, every later put fails with that error.
  if (batchFailure_) return fail(*batchFailure_);
  Sha256 hash;
  hash.update(bytes);
  std::string digest = hash.finishHex();
  auto object = path(digest, true);
  if (!object) return fail(object.error());
  // A digest already written or verified by this handle skips the status call and the comparison.
  if (checked_.contains(digest)) return digest;

  // Without following links, a link at the object's name is not a regular file and is reported as
  // damage.
  auto info = fs_->linkStatus(*object);
  if (info) {
    if (Status s = checkExistingObject(*object, *info, bytes); !s) return fail(s.error());
  } else if (info.error().kind() == ErrorKind::notFound) {
    if (Status s = writeObject(parentPath(hostFlavour(), *object), *object, bytes); !s) {
      return fail(s.error());
    }
    // Only new objects count, including those still waiting in a batch.
    stored_ += static_cast<int64_t>(bytes.size());
  } else {
    return fail(info.error());
  }
  checked_.insert(digest);
  return digest;
}

// An object must be complete and flushed before its final name exists: a crash in between
// leaves a ".chunk-" file that nothing reads, never a short object under a digest's name.
Status ChunkStore::writeObject(const std::string& folder, const std::string& object,
                               std::span<const std::byte> bytes) {
  // Runs the one-time batching decision at the first new object, which may set batch_.
  if (Status started = startBatching(); !started) return started;
  auto temporary = createUniqueFile(*fs_, folder, kTemporaryPrefix, kFileMode);
  if (!temporary) return fail(temporary.error());
  std::optional<Error> first;
  // write, sync and close are each attempted, so the file is closed even after a failed write;
  // first keeps the earliest error.
  keepFirst(first, temporary->file->write(bytes));
  // In a batch the per-object sync is skipped, because the batch flushes the file system as a
  // whole before renaming.
  if (!batch_) keepFirst(first, temporary->file->sync());
  keepFirst(first, temporary->file->close());
  if (!first && batch_) {
    // The batch takes the temporary and renames it at publishing; its folder is queued now because
    // the rename will add an entry there.
    batch_->add(std::move(temporary->path), object, bytes.size());
    unsyncedFolders_.insert(folder);
    // Publishing happens as soon as the batch fills, so this put can return a publishing failure.
    return batch_->full() ? publishBatch() : ok();
  }
  if (!first) {
    Status renamed = fs_->rename(temporary->path, object);
    if (renamed) {
      unsyncedFolders_.insert(folder);
      return ok();
    }
    first = renamed.error();
  }
  (void)fs_->remove(temporary->path);
  return fail(*first);
}

Status ChunkStore::startBatching() {
  if (!batchWanted_) return ok();
  size_t maxObjects = *batchWanted_;
  // Cleared before the flush, so the test runs once per handle whatever its outcome.
  batchWanted_.reset();
  auto whole = fs_->syncFileSystem(root_);
  if (!whole) return fail(whole.error());
  // Where the file system cannot be flushed as a whole, batch_ stays empty and each object goes on
  // being synced by itself.
  if (*whole) batch_.emplace(*fs_, root_, maxObjects);
  return ok();
}

Status ChunkStore::publishBatch() {
  if (batchFailure_) return fail(*batchFailure_);
  if (!batch_) return ok();
  Status published = batch_->publish();
  // The failure is kept, and both put and later publishBatch calls return it from then on.
  if (!published) batchFailure_ = published.error();
  return published;
}

// The object is named by the digest of `bytes`, so its content hashes to its name exactly when
// it equals `bytes`: comparing them decides what hashing the object would, at memory speed.
// Like a hash of the whole file, the read goes one byte past the expected end, so an object
// that grew does not pass.
Status ChunkStore::checkExistingObject(const std::string& object, const FileInfo& info,
                                       std::span<const std::byte> bytes) {
  // Type and size are checked before opening, so a folder, link or wrong-length object is refused
  // without reading it.
  if (!info.isRegular() || info.size != static_cast<int64_t>(bytes.size())) {
    return fail("existing chunk is damaged; backup stopped");
  }
  auto file = fs_->openRead(object);
  if (!file) return fail(file.error());
  // The comparison needs a buffer other than the one holding bytes, which capture has just filled;
  // each buffer has room for kChunkSize + 1 bytes.
  std::span<std::byte> space = spareBuffer(bytes).first(bytes.size() + 1);
  auto n = readFull(**file, space);
  if (!n) return fail(n.error());
  // A count above bytes.size() means the object is longer than its status showed.
  if (*n != bytes.size() || !std::equal(bytes.begin(), bytes.end(), space.begin())) {
    return fail("existing chunk checksum mismatch; backup stopped");
  }
  return ok();
}

Result<Entry> ChunkStore::capture(const std::string& source) {
  auto file = fs_->openRead(source);
  if (!file) return fail(file.error());
  auto before = (*file)->info();
  if (!before) return fail(before.error());
  if (!before->isRegular()) return fail("not a regular file");

  // While put hashes and stores one chunk, the other thread feeds it to the whole-file digest,
  // and the next chunk is read into the other buffer before that is awaited. A first read that
  // ends short has reached the end: that file is one chunk, whose digest is the whole file's.
  Entry entry;
  Sha256 whole;
  bool wholeIsChunk = false;
  size_t current = 0;
  // The first chunk goes into buffer 0.
  auto n = readFull(**file, buffer(current).first(kChunkSize));
  while (n && *n > 0) {
    std::span<const std::byte> piece = buffer(current).first(*n);
    // True only for a first read shorter than a chunk: for a 100-byte file the whole-file hash is
    // skipped and the chunk's digest is used. A file of exactly kChunkSize is still hashed as a
    // whole, and its next read returns 0.
    wholeIsChunk = entry.Chunks.empty() && *n < static_cast<size_t>(kChunkSize);
    if (!wholeIsChunk) hasher_->start(whole, piece);
    auto digest = put(piece);
    if (!digest) {
      // The hasher may still be reading the piece, so it is awaited before the buffer can be
      // reused or freed.
      hasher_->wait();
      return fail(digest.error());
    }
    entry.Chunks.push_back(std::move(*digest));
    entry.Size += static_cast<int64_t>(*n);
    // A short read has reached the end, so no further read is made.
    if (*n < static_cast<size_t>(kChunkSize)) break;
    // Switching buffers keeps the next read from overwriting the piece the hasher is still
    // reading.
    current = 1 - current;
    n = readFull(**file, buffer(current).first(kChunkSize));
  }
  hasher_->wait();
  // A read error is reported only after the hasher has stopped.
  if (!n) return fail(n.error());
  if (Status s = checkSourceUnchanged(*fs_, **file, source, *before, entry.Size); !s) return fail(s.error());
  // An empty file never enters the loop, so its digest is that of no bytes.
  entry.SHA256 = wholeIsChunk ? entry.Chunks.front() : whole.finishHex();
  // The time recorded is the one seen at open, which the stability check has just confirmed.
  entry.Modified = toLocal(Time::fromUnixNanos(before->modifiedNanos));
  return entry;
}

Status ChunkStore::stream(ByteSink& sink, const Entry& entry, ChunkSource* source) {
  // The count is checked before any object is read.
  if (!chunkCountMatches(entry.Size, entry.Chunks.size())) {
    return fail("invalid chunk count or file size");
  }
  // Objects of a pending batch exist only as temporaries until published, so publishing first lets
  // their names be read.
  if (Status published = publishBatch(); !published) return published;
  DirectSource direct(*this);
  // A file of one chunk is that chunk, so its digest is the one streamChunks has just checked
  // against the object's bytes.
  bool wholeIsChunk = entry.Chunks.size() == 1;
  Sha256 whole;
  int64_t sum = 0;
  Status checked = streamChunks(sink, entry, source ? *source : direct, wholeIsChunk ? nullptr : &whole, sum);
  // The hasher is awaited even on failure, since it may still be reading a buffer.
  hasher_->wait();
  if (!checked) return checked;
  std::string digest = wholeIsChunk ? entry.Chunks.front() : whole.finishHex();
  if (sum != entry.Size || digest != entry.SHA256) {
    return fail("checksum mismatch: " + entry.Path);
  }
  return ok();
}

Status ChunkStore::streamChunks(ByteSink& sink, const Entry& entry, ChunkSource& source, Sha256* whole,
                                int64_t& sum) {
  for (size_t i = 0; i < entry.Chunks.size(); ++i) {
    auto read = source.read(entry, i);
    if (!read) return fail(read.error());
    // The chunk reaches the sink before its checks, which is why a failed stream may have written
    // bad bytes.
    if (Status written = sink.write(read->bytes); !written) return written;
    // A failed close is reported only after the bytes were written.
    if (!read->closed) return read->closed;
    // With one thread every chunk is read into buffer 0, so it is hashed before the next read
    // overwrites it.
    if (whole && oneThread_) {
      whole->update(read->bytes);
    } else if (whole) {
      hasher_->start(*whole, read->bytes);
    }
    sum += static_cast<int64_t>(read->bytes.size());
    // An object that grew reads expected + 1 bytes and fails the length test here.
    if (static_cast<int64_t>(read->bytes.size()) != chunkLength(entry, i) || read->digest != entry.Chunks[i]) {
      return fail("chunk checksum mismatch: " + entry.Path);
    }
  }
  return ok();
}

Result<ChunkRead> ChunkStore::readChunk(const Entry& entry, size_t index, std::span<std::byte> space) {
  // Without create, a missing fan-out folder comes back as not found.
  auto object = path(entry.Chunks[index], false);
  if (!object) return fail(object.error());
  auto info = fs_->linkStatus(*object);
  if (!info) return fail(info.error());
  int64_t expected = chunkLength(entry, index);
  // A wrong type or size is refused before the object is opened.
  if (!info->isRegular() || info->size != expected) return fail("chunk size/type mismatch");

  auto file = fs_->openRead(*object);
  if (!file) return fail(file.error());
  // One byte more than expected, so an object that grew since its status shows.
  auto n = readFull(**file, space.first(static_cast<size_t>(expected) + 1));
  // The object is closed whether or not the read failed; a close failure travels in the result for
  // streamChunks to report.
  Status closed = (*file)->close();
  if (!n) return fail(n.error());
  std::span<const std::byte> bytes = space.first(*n);
  Sha256 chunk;
  chunk.update(bytes);
  return ChunkRead{bytes, chunk.finishHex(), std::move(closed)};
}

Status ChunkStore::restoreFile(const std::string& destination, const Entry& entry, bool flushFile,
                               ChunkSource* source) {
  // Missing parent folders are made first, as the header promises.
  if (Status made = fs_->makeDirAll(parentPath(hostFlavour(), destination), kFolderMode); !made) {
    return made;
  }
  // Exclusive creation fails with alreadyExists, so an existing file is never overwritten.
  auto file = fs_->createExclusive(destination, kFileMode);
  if (!file) return fail(file.error());
  FileSink sink(**file);
  std::optional<Error> first;
  keepFirst(first, stream(sink, entry, source));
  // The file is flushed only after the whole stream succeeded.
  if (!first && flushFile) keepFirst(first, (*file)->sync());
  // Close runs even after a failure, so the handle is released.
  keepFirst(first, (*file)->close());
  if (first) return fail(*first);
  int64_t modified = unixNanos(entry.Modified);
  // Access and modification time both get Modified, after close.
  return fs_->setTimes(destination, modified, modified);
}

Status ChunkStore::flush() {
  if (Status published = publishBatch(); !published) return published;
  // A batch exists only where the file system was found flushable as a whole, so one call here can
  // replace every folder sync.
  if (batch_ && !unsyncedFolders_.empty()) {
    // One flush of the file system makes every new name and folder of the store durable.
    auto whole = fs_->syncFileSystem(root_);
    if (!whole) return fail(whole.error());
    // If the whole flush turns out not to be possible now, the loop below syncs the folders one by
    // one.
    if (*whole) unsyncedFolders_.clear();
  }
  while (!unsyncedFolders_.empty()) {
    auto folder = unsyncedFolders_.begin();
    if (Status synced = fs_->syncDir(*folder); !synced) return synced;
    // A folder is dropped only once synced, so a failed sync leaves it and the rest for the next
    // call.
    unsyncedFolders_.erase(folder);
  }
  return ok();
}

Result<size_t> ChunkStore::readFull(File& file, std::span<std::byte> buffer) {
  size_t filled = 0;
  while (filled < buffer.size()) {
    auto n = file.read(buffer.subspan(filled));
    if (!n) return fail(n.error());
    // A read of zero bytes is the end, so a short file returns fewer bytes than the buffer holds.
    if (*n == 0) break;
    filled += *n;
  }
  return filled;
}

std::span<std::byte> ChunkStore::spareBuffer(std::span<const std::byte> inUse) {
  std::span<std::byte> first = buffer(0);
  // The address test picks buffer 1 for a span inside buffer 0 and buffer 0 for anything else.
  bool inFirst = inUse.data() >= first.data() && inUse.data() < first.data() + first.size();
  return buffer(inFirst ? 1 : 0);
}

std::span<std::byte> ChunkStore::buffer(size_t which) {
  // Each buffer is kChunkSize + 1 = 4194305 bytes, allocated uninitialised on first use and kept
  // for the handle's life.
  constexpr size_t kSize = static_cast<size_t>(kChunkSize) + 1;
  std::unique_ptr<std::byte[]>& space = buffers_[which];
  if (!space) space = std::make_unique_for_overwrite<std::byte[]>(kSize);
  return std::span(space.get(), kSize);
}

}  // namespace corvane
