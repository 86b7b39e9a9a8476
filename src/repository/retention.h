// Thinning a job repository after a successful backup: which snapshots the job's settings keep,
// the careful deletion of the others, and the collection of chunk objects that no remaining
// snapshot references.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/time.h"
#include "core/config.h"
#include "platform/file_system.h"

namespace corvane {

// The names to keep among `names` (ascending, as snapshots returns them) at `now` (UTC): the
// newest Keep by position, and for each UTC date from the cutoff on (today and the days - 1
// dates before it, and any later date) the newest snapshot of that date. The number of days is
// KeepDays, or 30 for a watched job whose KeepDays is 0. Pure.
std::set<std::string> retainedSnapshots(const std::vector<std::string>& names, const Time& now,
                                        const Job& job);

// Deletes the snapshot `name` of `repository` with everything in it, never following a link;
// its "manifest.json" goes first, so a deletion that stops halfway leaves no listed snapshot.
// Refuses with "refusing unsafe snapshot deletion" (not a snapshot name),
// "refusing linked snapshot deletion" (not a plain folder),
// "refusing linked repository deletion" and "snapshot deletion escapes repository".
Status deleteSnapshot(FileSystem& fs, const std::string& repository, const std::string& name);

// Deletes every chunk object that no snapshot of `repository` references, after every manifest
// was read and accepted. Stops before deleting anything with "garbage collection stopped: %w"
// when a manifest fails, and where it stands with
// "garbage collection stopped: repository contains a link" or
// "garbage collection stopped: unexpected object filename". Other files are left alone.
Status collectUnusedChunks(FileSystem& fs, const std::string& repository);

// The retention step of a backup run, under the repository lock that the run holds: verifies
// and deletes, oldest first, every snapshot that retainedSnapshots does not keep at the current
// UTC time, then collects unused chunks. `published` is the snapshot the run has just made; it
// is always kept, so a clock that once ran ahead cannot make each run delete its own snapshot.
// A failed verification stops everything with "retention stopped: %w".
Status applyRetention(FileSystem& fs, const std::string& repository, const Job& job,
                      const std::string& published);

}  // namespace corvane
