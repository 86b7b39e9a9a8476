// The content-addressed chunk store of one job repository: the folder ".objects" with its
// format marker "store.json" and one object per distinct 4 MiB chunk, named by the chunk's
// SHA-256 digest and placed in the fan-out folder of the digest's first two characters.
// Objects are created by put and deleted only by chunk collection; an existing object is never
// changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/error.h"
#include "platform/file_system.h"
#include "repository/manifest.h"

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

// Checks one folder of the store: with `create`, first makes it (one level, mode 0700; an
// existing folder is no error). It must then be a plain folder, not a link or junction, else
// "unsafe repository directory: %s".
Status plainDir(FileSystem& fs, const std::string& folder, bool create);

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
  // A new object appears under its name only complete and flushed. An existing one is checked
  // once per handle: "existing chunk is damaged; backup stopped" (not a regular file of this
  // length) or "existing chunk checksum mismatch; backup stopped".
  Result<std::string> put(std::span<const std::byte> bytes);

  // Reads the source file once, storing its chunks, and returns its Size, SHA256, Modified
  // (the file's modification time when opened, in local time) and Chunks; the caller fills
  // Path and Directory. Fails with "not a regular file", or with "source changed during backup;
  // use a consistent dump or snapshot" when the file's size, time or identity moved meanwhile.
  Result<Entry> capture(const std::string& source);

  // Writes the file of `entry` to `sink`, chunk by chunk, reading each object once and checking
  // each chunk and the whole file in the same pass. Fails with
  // "invalid chunk count or file size", "chunk size/type mismatch", "chunk checksum mismatch: %s"
  // or "checksum mismatch: %s" (the entry's Path); the sink may hold a bad chunk's bytes by then.
  Status stream(ByteSink& sink, const Entry& entry);

  // Creates `destination` (which must not exist; missing parent folders are made), fills it by
  // stream, flushes it and sets its times to the entry's Modified. A failed file stays as far
  // as it was written.
  Status restoreFile(const std::string& destination, const Entry& entry);

  // Makes the new objects' names durable: syncs every folder whose entries this handle changed
  // (fan-out folders that received objects, the store root when a fan-out folder was made, the
  // repository when the store was created) since the last call. Each object's bytes are flushed
  // by put itself; a backup run calls this before it writes a manifest that names the objects.
  Status flushDirectories();

 private:
  friend Result<ChunkStore> openChunkStore(FileSystem&, const std::string&, bool);

  Status writeObject(const std::string& folder, const std::string& object,
                     std::span<const std::byte> bytes);
  Status checkExistingObject(const std::string& object, const std::string& digest,
                             const FileInfo& info, size_t length);
  struct Copied {
    size_t size;
    std::string digest;
  };
  // Reads one object into `space` (filling it or reaching the end), passes the bytes to the
  // sink and the whole-file digest, and returns their count and their own digest.
  Result<Copied> copyChunk(const std::string& object, ByteSink& sink, Sha256& whole,
                           std::span<std::byte> space);
  // Reads from `file` until `buffer` is full or the file ends; returns the count.
  static Result<size_t> readFull(File& file, std::span<std::byte> buffer);
  std::span<std::byte> buffer();

  FileSystem* fs_;
  std::string root_;
  std::unordered_set<std::string> checked_;
  int64_t stored_ = 0;
  // One chunk plus one byte, so stream can notice an object that grew.
  std::vector<std::byte> buffer_;
  std::set<std::string> unsyncedFolders_;
};

// Opens the store of `repository`. With `create` (a backup run only) ".objects" is made when
// missing and an empty store receives its "store.json"; a non-empty one without it fails with
// "object store has no format marker; refusing to modify it". A missing marker without
// `create` comes back as the file system's not-found error; a marker with other values as
// "unsupported object store format".
Result<ChunkStore> openChunkStore(FileSystem& fs, const std::string& repository, bool create);

}  // namespace corvane
