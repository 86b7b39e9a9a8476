/*
 * Decides which snapshots a job keeps and deletes the rest. retainedSnapshots walks the names
 * newest first, keeping the first Keep by position and the newest name of each UTC day from the
 * cutoff on. applyRetention adds the published name, verifies and deletes every other snapshot
 * oldest first through deleteSnapshot, then collects unused chunks. deleteSnapshot checks the
 * name, link status and containment before it removes the manifest and then the folder.
 */
#include "repository/retention.h"

#include "base/paths.h"
#include "platform/clock.h"
#include "repository/layout.h"
#include "repository/verify.h"

namespace corvane {
namespace {

constexpr int64_t kWatchedJobDays = 30;

int64_t effectiveDays(const Job& job) {
  // A watched job with KeepDays 0 gets 30 days; an unwatched job with 0, or any negative value,
  // gets no day-based keeping.
  return job.Watch && job.KeepDays == 0 ? kWatchedJobDays : job.KeepDays;
}

int64_t utcDayNumber(const Time& t) {
  CivilTime c = t.utc().civil();
  return daysFromCivil(c.year, c.month, c.day);
}

}  // namespace

std::set<std::string> retainedSnapshots(const std::vector<std::string>& names, const Time& now,
                                        const Job& job) {
  int64_t days = effectiveDays(job);
  // For 7 days on 10 March, cutoffDay is the day number of 4 March, so 4 to 10 March count, and
  // any later date too.
  int64_t cutoffDay = utcDayNumber(now) - (days - 1);
  std::set<std::string> retained;
  std::set<int64_t> claimedDays;
  int64_t position = 0;
  // Walking newest first makes the first name seen on each day that day's newest, so insert's
  // second flags the one to keep.
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    ++position;
    if (position <= job.Keep) retained.insert(*name);
    if (days <= 0) continue;
    std::optional<Time> published = parseSnapshotName(*name);
    // A name whose time does not parse counts only by position.
    if (!published) continue;
    int64_t day = utcDayNumber(*published);
    if (day >= cutoffDay && claimedDays.insert(day).second) retained.insert(*name);
  }
  return retained;
}

Status deleteSnapshot(FileSystem& fs, const std::string& repository, const std::string& name) {
  if (!isSnapshotName(name)) return fail("refusing unsafe snapshot deletion");
  PathFlavour flavour = hostFlavour();
  std::string snapshot = joinPath(flavour, repository, name);
  auto snapshotInfo = fs.linkStatus(snapshot);
  if (!snapshotInfo) return fail(snapshotInfo.error());
  // The status comes from linkStatus, so a linked snapshot is refused here instead of being
  // resolved.
  if (!isPlainFolder(*snapshotInfo)) return fail("refusing linked snapshot deletion");
  auto repositoryInfo = fs.linkStatus(repository);
  if (!repositoryInfo) return fail(repositoryInfo.error());
  if (!isPlainFolder(*repositoryInfo)) return fail("refusing linked repository deletion");

  auto repositoryPath = fs.absolute(cleanPath(flavour, repository));
  if (!repositoryPath) return fail(repositoryPath.error());
  auto snapshotPath = fs.absolute(snapshot);
  if (!snapshotPath) return fail(snapshotPath.error());
  // Equal compare keys would mean the snapshot resolved to the repository itself, which removeAll
  // would then delete whole.
  if (!inside(flavour, *repositoryPath, *snapshotPath) ||
      pathCompareKey(flavour, *snapshotPath) == pathCompareKey(flavour, *repositoryPath)) {
    return fail("snapshot deletion escapes repository");
  }
  // The manifest goes first: from then on the folder is no snapshot, so a deletion that stops
  // halfway never leaves a listed snapshot with missing files for later runs to stumble on.
  Status unlisted = fs.remove(joinPath(flavour, *snapshotPath, kManifestFileName));
  // A manifest that is already gone is accepted, so a deletion stopped after its first step can
  // run again.
  if (!unlisted && unlisted.error().kind() != ErrorKind::notFound) return unlisted;
  return fs.removeAll(*snapshotPath);
}

Status applyRetention(FileSystem& fs, const std::string& repository, const Job& job,
                      const std::string& published) {
  auto names = snapshots(fs, repository);
  if (!names) return fail(names.error());
  std::set<std::string> retained = retainedSnapshots(*names, nowUtc(), job);
  // A name from the future can take the newest positions and push the published name out; adding
  // it here keeps it in every case.
  retained.insert(published);
  for (const std::string& name : *names) {
    if (retained.contains(name)) continue;
    // Each snapshot is verified before it is deleted; a failure returns before
    // collectUnusedChunks, so nothing is collected.
    auto verified = verifyUnlocked(fs, joinPath(hostFlavour(), repository, name));
    if (!verified) return fail(wrap("retention stopped", verified.error()));
    if (Status deleted = deleteSnapshot(fs, repository, name); !deleted) return deleted;
  }
  return collectUnusedChunks(fs, repository);
}

}  // namespace corvane
