#include "backup/backup_run.h"

#include "backup/check.h"
#include "backup/source_walk.h"
#include "core/events.h"
#include "core/job_identity.h"
#include "core/lock.h"
#include "core/state_files.h"
#include "platform/clock.h"
#include "platform/sha256.h"
#include "platform/unique_file.h"
#include "repository/chunk_store.h"
#include "repository/layout.h"
#include "repository/manifest.h"
#include "repository/retention.h"
#include "repository/verify.h"

namespace corvane {
namespace {

Manifest startManifest(const Job& job) {
  Manifest manifest;
  manifest.Version = 2;
  manifest.ChunkSize = kChunkSize;
  manifest.Job = job.Name;
  manifest.Source = job.effectiveSources().front();
  manifest.Sources = job.Sources;
  manifest.Created = nowUtc();
  return manifest;
}

// Walks every source into the manifest, each under its label when the job has several.
Status recordSources(FileSystem& fs, const Job& job, ChunkStore& store, const std::string& data,
                     Manifest& manifest) {
  PathFlavour flavour = hostFlavour();
  bool labelled = job.Sources.size() >= 2;
  for (const std::string& source : job.effectiveSources()) {
    SourceWalk walk{fs, job, store, manifest, data, ""};
    if (labelled) {
      walk.label = sourceLabel(flavour, source);
      walk.data = joinPath(flavour, data, walk.label);
      if (Status made = fs.makeDirAll(walk.data, 0700); !made) return made;
      Entry labelEntry;
      labelEntry.Path = walk.label;
      labelEntry.Directory = true;
      manifest.Entries.push_back(std::move(labelEntry));
    }
    if (Status walked = walk.run(source); !walked) return walked;
  }
  return ok();
}

// Writes the manifest and its checksum, and makes their names durable: flushing a new file
// does not make its folder entry durable, and publishing the folder later syncs only the
// repository, so without this a power cut could leave a published snapshot without a manifest.
Status writeManifest(FileSystem& fs, const std::string& partial, const Manifest& manifest) {
  PathFlavour flavour = hostFlavour();
  std::string bytes = formatManifest(manifest);
  if (Status s = writeDurableFile(fs, joinPath(flavour, partial, kManifestFileName), bytes); !s) return s;
  std::string checksum = formatManifestChecksum(bytes);
  if (Status s = writeDurableFile(fs, joinPath(flavour, partial, kChecksumFileName), checksum); !s) return s;
  return fs.syncDir(partial);
}

void reportSnapshot(const Job& job, const Manifest& manifest, int64_t stored, const std::string& path) {
  int64_t files = 0, bytes = 0;
  for (const Entry& entry : manifest.Entries) {
    if (entry.Directory) continue;
    ++files;
    bytes += entry.Size;
  }
  eventRecord({{"bytes", bytes},
               {"files", files},
               {"job", job.Name},
               {"reused_bytes", bytes - stored},
               {"snapshot", path},
               {"status", "snapshot_created"},
               {"storage", "chunk-deduplicated"},
               {"stored_bytes", stored}});
}

// Opens the store, records every source into a new manifest and makes every object it names
// durable; returns the bytes newly stored. The store handle, with its buffers and its set of
// checked digests, ends before the manifest is formatted.
Result<int64_t> storeSources(FileSystem& fs, const Job& job, const std::string& repository,
                             const std::string& data, Manifest& manifest) {
  auto store = openChunkStore(fs, repository, true);
  if (!store) return fail(store.error());
  store->publishInBatches();
  manifest = startManifest(job);
  if (Status s = recordSources(fs, job, *store, data, manifest); !s) return fail(s.error());
  if (Status flushed = store->flush(); !flushed) return fail(flushed.error());
  return store->stored();
}

// Stores every source and writes the manifest into the partial folder; returns the bytes newly
// stored. The manifest ends here, so verification does not hold it too.
Result<int64_t> recordSnapshot(FileSystem& fs, const Job& job, const std::string& repository,
                               const std::string& partial) {
  std::string data = joinPath(hostFlavour(), partial, kDataFolderName);
  if (Status made = fs.makeDir(data, 0700); !made) return fail(made.error());
  Manifest manifest;
  auto stored = storeSources(fs, job, repository, data, manifest);
  if (!stored) return fail(stored.error());
  if (Status s = writeManifest(fs, partial, manifest); !s) return fail(s.error());
  return *stored;
}

// Builds, verifies and publishes the snapshot under the held lock; returns its name.
Result<std::string> buildSnapshot(FileSystem& fs, const Job& job, const std::string& repository) {
  PathFlavour flavour = hostFlavour();
  auto partial = createUniqueDir(fs, repository, kPartialPrefix, 0700);
  if (!partial) return fail(partial.error());
  auto stored = recordSnapshot(fs, job, repository, *partial);
  if (!stored) return fail(stored.error());
  auto verified = verifyUnlocked(fs, *partial);
  if (!verified) return fail(verified.error());

  std::string name = formatSnapshotName(nowUtc());
  std::string published = joinPath(flavour, repository, name);
  if (Status s = fs.rename(*partial, published); !s) return fail(s.error());
  if (Status s = fs.syncDir(repository); !s) return fail(s.error());
  reportSnapshot(job, *verified, *stored, published);
  return name;
}

}  // namespace

Status backup(FileSystem& fs, const Job& job) {
  if (Status checked = check(fs, job); !checked) return checked;
  PathFlavour flavour = hostFlavour();
  std::string repository = job.repository(flavour);
  if (Status made = makeDurableDirAll(fs, repository); !made) return made;
  std::string lockPath = joinPath(flavour, repository, kLockFileName);
  auto lock = acquireLock(fs, lockPath);
  if (!lock) {
    return fail(wrapFormat("job locked (after a crash, confirm no run is active before removing " + lockPath +
                               "): " + lock.error().message(),
                           lock.error()));
  }
  auto published = buildSnapshot(fs, job, repository);
  if (!published) return fail(published.error());
  return applyRetention(fs, repository, job, *published);
}

}  // namespace corvane
