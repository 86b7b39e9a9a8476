/*
 * Runs the connection check. Each source is opened and one entry is read, in order, and the first
 * source that fails ends the check before the destination is touched. The destination is then
 * created if missing, and a uniquely named probe file is written, synced, closed and removed.
 */
#include "backup/check.h"

#include <optional>
#include <vector>

#include "core/state_files.h"
#include "platform/unique_file.h"

namespace corvane {
namespace {

// Opens the folder and reads at most one entry; an empty folder passes.
Status probeSource(FileSystem& fs, const std::string& source) {
  auto reader = fs.openDir(source);
  if (!reader) return fail(reader.error());
  auto first = (*reader)->next();
  if (!first) return fail(first.error());
  return ok();
}

}  // namespace

Status check(FileSystem& fs, const Job& job) {
  for (const std::string& source : job.effectiveSources()) {
    if (Status s = probeSource(fs, source); !s) return s;
  }
  if (Status made = makeDurableDirAll(fs, job.Destination); !made) return made;
  auto probe = createUniqueFile(fs, job.Destination, ".tallowick-probe-", 0600);
  if (!probe) return fail(probe.error());
  auto& [path, file] = *probe;

  // Once the probe exists, failures are collected instead of returned. Close and remove still run
  // after a failed write or sync, and sync is skipped when the write failed.
  std::vector<Error> failures;
  constexpr std::string_view kProbe = "probe";
  Status written = file->write(std::as_bytes(std::span(kProbe.data(), kProbe.size())));
  if (!written) failures.push_back(written.error());
  else if (Status synced = file->sync(); !synced) failures.push_back(synced.error());
  if (Status closed = file->close(); !closed) failures.push_back(closed.error());
  if (Status removed = fs.remove(path); !removed) failures.push_back(removed.error());
  if (!failures.empty()) return fail(joinErrors(std::move(failures)));
  return ok();
}

}  // namespace corvane
