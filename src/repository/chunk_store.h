// The content-addressed chunk store of one job repository: the folder ".objects" with its
// format marker "store.json" and one object per distinct 4 MiB chunk, named by the chunk's
// SHA-256 digest and placed in the fan-out folder of the digest's first two characters.
// Objects are created by put and deleted only by chunk collection; an existing object is never
// changed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/error.h"
#include "platform/file_system.h"
#include "repository/background_hasher.h"
#include "repository/manifest.h"
#include "repository/object_batch.h"

namespace corvane {

class Sha256;

inline constexpr int64_t kChunkSize = 4194304;
// The largest file size whose chunk count can be computed without overflow.
inline constexpr int64_t kMaxFileSize = INT64_MAX - kChunkSize;
inline constexpr std::string_view kStoreFormat = "corvane-chunks";
inline constexpr std::string_view kStoreMarkerName = "store.json";

// The chunk reference rule: exactly 64 lower-case hexadecimal characters.
bool isChunkReference(std::string_view text);
// True when `size` lies in 0..kMaxFileSize and `count` equals ceil(size / kChunkSize).
bool chunkCountMatches(int64_t size, size_t count);

// Where stream sends a file's bytes.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual Status write(std::span<const std::byte> data) = 0;
};

// Accepts and forgets every byte (verification).
class DiscardSink : public ByteSink {
 public:
  Status write(std::span<const std::byte>) override { return ok(); }
};

// Writes into an open file.
class FileSink : public ByteSink {
 public:
  explicit FileSink(File& file) : file_(file) {}
  Status write(std::span<const std::byte> data) override { return file_.write(data); }

 private:
  File& file_;
};

// One object read for stream: its bytes, their digest, and how closing the object went.
struct ChunkRead {
  std::span<const std::byte> bytes;
  std::string digest;
  Status closed;
};

// Where stream takes each object's bytes from. The bytes returned by one call stay valid until
// the call after the next, so the whole-file digest can still be reading them.
class ChunkSource {
 public:
  virtual ~ChunkSource() = default;
  // The object of chunk `index` of `entry`, as ChunkStore::readChunk gives it.
  virtual Result<ChunkRead> read(const Entry& entry, size_t index) = 0;
};

// Checks one folder of the store: with `create`, first makes it (one level, mode 0700; an
// existing folder is no error). It must then be a plain folder, not a link or junction, else
// "unsafe repository directory: %s".
Status plainDir(FileSystem& fs, const std::string& folder, bool create);

// The stability test of a file read as a source: the open `file` kept its size and time while
// `readBytes` were read, and `path` still names the same file with the same time. Otherwise
// "source changed during backup; use a consistent dump or snapshot".
Status checkSourceUnchanged(FileSystem& fs, File& file, const std::string& path, const FileInfo& before,
                            int64_t readBytes);

// The lower-case hex SHA-256 of the whole file at `path`; open and read failures come back.
Result<std::string> hashFile(FileSystem& fs, const std::string& path);

// One opened store, for one operation (a backup run, a verification, one restored file). Not
// safe for concurrent use; the file system must outlive it.
class ChunkStore {
 public:
  ChunkStore(FileSystem& fs, std::string root) : fs_(&fs), root_(std::move(root)) {}

  // The full path of the ".objects" folder.
  const std::string& root() const { return root_; }
  // Digests known good during this handle's life: written by it, or found present and whole.
  const std::unordered_set<std::string>& checked() const { return checked_; }
  // Bytes written as new objects by this handle.
  int64_t stored() const { return stored_; }

  // The object path of `digest`; with `create` the fan-out folder is made when missing. The
  // store root and the fan-out folder are checked as plain folders on every call. Fails with
  // "invalid chunk reference" for a digest that breaks the rule.
  Result<std::string> path(std::string_view digest, bool create);

  // Stores one chunk (1 to kChunkSize bytes) unless its object exists, and returns its digest.
  // A new object appears under its name only complete and flushed: at once, or with its batch
  // after publishInBatches. An existing one is checked once per handle: "existing chunk is
  // damaged; backup stopped" (not a regular file of this length) or "existing chunk checksum
  // mismatch; backup stopped".
  Result<std::string> put(std::span<const std::byte> bytes);

  // Lets put publish new objects in batches where the file system can flush all its files at
  // once (a flush of it at the first new object finds out): put then writes each new object to
  // an unflushed temporary that counts as present at once, and a full batch is flushed with one
  // call and renamed into place. Elsewhere put goes on flushing each object itself. Objects of
  // an unpublished batch are named by flush, and before stream reads; a handle destroyed first
  // removes their temporaries.
  void publishInBatches(size_t maxObjects = kBatchObjects) { batchWanted_ = maxObjects; }

  // Reads the source file once, storing its chunks, and returns its Size, SHA256, Modified
  // (the file's modification time when opened, in local time) and Chunks; the caller fills
  // Path and Directory. Fails with "not a regular file", or with "source changed during backup;
  // use a consistent dump or snapshot" when the file's size, time or identity moved meanwhile.
  Result<Entry> capture(const std::string& source);

  // Writes the file of `entry` to `sink`, chunk by chunk, reading each object once and checking
  // each chunk and the whole file in the same pass. Fails with
  // "invalid chunk count or file size", "chunk size/type mismatch", "chunk checksum mismatch: %s"
  // or "checksum mismatch: %s" (the entry's Path); the sink may hold a bad chunk's bytes by then.
  // Reads from `source` when given, else straight from the store.
  Status stream(ByteSink& sink, const Entry& entry, ChunkSource* source = nullptr);

  // Makes stream hash on the calling thread only, reading every object into one buffer: for a
  // caller that keeps the other core busy itself and would otherwise hold two buffers per
  // handle. The buffer is taken now, so that a handle made for another thread reuses memory
  // this one freed rather than taking fresh memory there.
  void hashOnCallingThread() {
    oneThread_ = true;
    buffer(0);
  }

  // Checks the object of chunk `index` of `entry` (reference, type and size), reads it into
  // `space` (at least one byte more than the chunk, so an object that grew shows) and hashes
  // it. Fails with "chunk size/type mismatch", or as path and the file system do. Uses no
  // state of the handle but its file system and root.
  Result<ChunkRead> readChunk(const Entry& entry, size_t index, std::span<std::byte> space);

  // Creates `destination` (which must not exist; missing parent folders are made), fills it by
  // stream, flushes it unless `flushFile` is false (the caller then flushes its file system
  // itself) and sets its times to the entry's Modified. A failed file stays as far as it was
  // written. Reads from `source` when given.
  Status restoreFile(const std::string& destination, const Entry& entry, bool flushFile = true,
                     ChunkSource* source = nullptr);

  // Makes every object put so far durable under its name: publishes a pending batch, then
  // syncs every folder whose entries this handle changed (fan-out folders that received
  // objects, the store root when a fan-out folder was made, the repository when the store was
  // created) since the last call. A backup run calls this before it writes a manifest that
  // names the objects.
  Status flush();

 private:
  friend Result<ChunkStore> openChunkStore(FileSystem&, const std::string&, bool);

  Status writeObject(const std::string& folder, const std::string& object,
                     std::span<const std::byte> bytes);
  // At the first new object after publishInBatches: starts batching where the file system can
  // be flushed as a whole. A run that stores nothing never pays for that flush.
  Status startBatching();
  // Publishes the pending batch; after a failure the handle refuses to store anything more.
  Status publishBatch();
  Status checkExistingObject(const std::string& object, const FileInfo& info,
                             std::span<const std::byte> bytes);
  // Reads each object into this handle's two buffers in turn.
  class DirectSource : public ChunkSource {
   public:
    explicit DirectSource(ChunkStore& store) : store_(store) {}
    Result<ChunkRead> read(const Entry& entry, size_t index) override {
      return store_.readChunk(entry, index, store_.buffer(store_.oneThread_ ? 0 : index % 2));
    }

   private:
    ChunkStore& store_;
  };
  // The chunk loop of stream: passes each chunk to the sink and, unless it is null, to
  // `whole` on the other thread, checks it, and adds its length to `sum`.
  Status streamChunks(ByteSink& sink, const Entry& entry, ChunkSource& source, Sha256* whole, int64_t& sum);
  // Reads from `file` until `buffer` is full or the file ends; returns the count.
  static Result<size_t> readFull(File& file, std::span<std::byte> buffer);
  // One of the two read buffers, so the next chunk can be read while the last one is hashed.
  std::span<std::byte> buffer(size_t which);
  // The read buffer that does not hold `inUse` (put's bytes, read by capture into the other).
  std::span<std::byte> spareBuffer(std::span<const std::byte> inUse);

  FileSystem* fs_;
  std::string root_;
  std::unordered_set<std::string> checked_;
  int64_t stored_ = 0;
  // Each one chunk plus one byte, so stream can notice an object that grew. Never cleared: a
  // handle serves one file after another, and most files touch only the first pages.
  std::array<std::unique_ptr<std::byte[]>, 2> buffers_;
  std::set<std::string> unsyncedFolders_;
  std::unique_ptr<BackgroundHasher> hasher_ = std::make_unique<BackgroundHasher>();
  bool oneThread_ = false;
  std::optional<size_t> batchWanted_;  // the batch size asked for, until the first new object
  std::optional<ObjectBatch> batch_;
  std::optional<Error> batchFailure_;
};

// Opens the store of `repository`. With `create` (a backup run only) ".objects" is made when
// missing and an empty store receives its "store.json"; a non-empty one without it fails with
// "object store has no format marker; refusing to modify it". A missing marker without
// `create` comes back as the file system's not-found error; a marker with other values as
// "unsupported object store format".
Result<ChunkStore> openChunkStore(FileSystem& fs, const std::string& repository, bool create);

}  // namespace corvane
