/*
 * Runs one monitor pass. Under the monitor lock it reads the configuration and the stored monitor
 * state, sends each watched job through MonitorPass::watch, drops entries of jobs no longer
 * watched and writes the state back. Each entry tracks the last fingerprint seen (Observed), the
 * one last backed up (Saved), when unsaved changes began (Pending), when a change was last seen
 * (Changed), and the last attempt and completion. watch compares a fresh fingerprint with these
 * and calls backUp once ready and retryDue allow it. Job failures are collected instead of ending
 * the pass.
 */
#include "unattended/monitor.h"

#include <algorithm>
#include <set>

#include "core/events.h"
#include "core/job_identity.h"
#include "core/lock.h"
#include "core/state_files.h"
#include "unattended/fingerprint.h"
#include "unattended/monitor_state.h"

namespace corvane {
namespace {

constexpr int64_t kMinuteNanos = int64_t{60} * 1'000'000'000;
constexpr int64_t kDefaultQuietMinutes = 2;
constexpr int64_t kLongestWaitMinutes = 15;
constexpr int64_t kRetryDelayMinutes = 5;

std::string monitorLockPath(const std::string& configPath) { return besideConfig(configPath, ".monitor.lock"); }

bool atLeastMinutes(const Time& now, const Time& since, int64_t minutes) {
  return now.nanosSince(since) >= minutes * kMinuteNanos;
}

// Settled: quiet for the quiet period, or changing for longer than the longest wait.
bool ready(const Job& job, const MonitorJob& entry, const Time& now) {
  // Zero means the default. With the defaults, quiet is 2 and longest is 15: if sources are edited
  // every minute from 10:00, Changed stays fresh, so the backup runs once Pending reaches 10:15. A
  // quiet period above 15 also becomes the longest wait.
  int64_t quiet = job.QuietMinutes == 0 ? kDefaultQuietMinutes : job.QuietMinutes;
  int64_t longest = std::max(quiet, kLongestWaitMinutes);
  return atLeastMinutes(now, entry.Changed, quiet) || atLeastMinutes(now, entry.Pending, longest);
}

// A failed or unfinished attempt is retried no sooner than the retry delay after it.
bool retryDue(const MonitorJob& entry, const Time& now) {
  // An attempt counts as finished when Completed is not before it, and a success sets both to the
  // same now, so the job is due at once. After a failure at 10:00, or a pass that stopped while
  // backing up, Completed stays older and the next try waits until 10:05.
  return !(entry.Attempt > entry.Completed) || atLeastMinutes(now, entry.Attempt, kRetryDelayMinutes);
}

class MonitorPass {
 public:
  // Holds references to the caller's file system, path, operation and state, so it must not
  // outlive the runMonitor call that builds it.
  MonitorPass(FileSystem& fs, const std::string& configPath, const Time& now, const BackupOperation& backup,
              MonitorState& state)
      : fs_(fs), configPath_(configPath), now_(now), backup_(backup), state_(state) {}

  // Brings one watched job's entry up to date and backs it up when it is due. Fails only when
  // the document cannot be written.
  Status watch(const Job& job);
  Status save() {
    state_.Checked = now_;
    return writeJSON(fs_, monitorPath(configPath_), monitorStateToJSON(state_));
  }
  std::vector<Error> takeErrors() { return std::move(errors_); }

 private:
  Status backUp(const Job& job, MonitorJob& entry, const std::string& fingerprint);

  FileSystem& fs_;
  const std::string& configPath_;
  Time now_;
  const BackupOperation& backup_;
  MonitorState& state_;
  std::vector<Error> errors_;
};

Status MonitorPass::watch(const Job& job) {
  MonitorJob& entry = state_.Jobs[job.Name];
  std::string hash = jobHash(job);
  // A changed job definition discards the whole entry, Saved included, so the job counts as
  // unsaved and is backed up after its quiet period.
  if (entry.Hash != hash) entry = MonitorJob{.Hash = hash};

  auto fingerprint = sourceFingerprint(fs_, hostFlavour(), job);
  if (!fingerprint) {
    entry.Status = "unavailable";
    entry.Error = fingerprint.error().message();
    // Clearing Observed makes the next successful fingerprint count as a change, which restarts
    // Changed and Pending.
    entry.Observed.clear();
    entry.Changed = entry.Pending = Time();
    errors_.push_back(fingerprint.error());
    return ok();
  }
  entry.Error.clear();
  if (*fingerprint != entry.Observed) {
    entry.Observed = *fingerprint;
    entry.Changed = now_;
    // Pending keeps the time of the first unsaved change, so the longest wait is measured from it
    // while Changed moves on.
    if (entry.Pending.isZero()) entry.Pending = now_;
  }
  // Sources that are back at the saved state need no backup, even in the middle of a wait, so
  // Pending is dropped.
  if (*fingerprint == entry.Saved) {
    entry.Status = "watching";
    entry.Pending = Time();
    return ok();
  }
  entry.Status = "waiting";
  if (!ready(job, entry, now_) || !retryDue(entry, now_)) return ok();
  return backUp(job, entry, *fingerprint);
}

Status MonitorPass::backUp(const Job& job, MonitorJob& entry, const std::string& fingerprint) {
  entry.Status = "backing_up";
  entry.Attempt = now_;
  // The state is written before the backup so the attempt and the backing_up status are on disk
  // while it runs. If that write fails, no backup is made.
  if (Status saved = save(); !saved) return saved;
  event("monitor_started", job.Name);
  auto done = backup_(fs_, configPath_, std::nullopt, job);
  if (done) {
    // The fingerprint from before the backup: changes made while it ran lead to another one.
    entry.Saved = fingerprint;
    entry.Status = "watching";
    // Completed takes the pass's start time, the same as Attempt, which retryDue reads as
    // finished.
    entry.Completed = now_;
    entry.Pending = Time();
    event("monitor_completed", job.Name);
  } else {
    entry.Status = "failed";
    entry.Error = done.error().message();
    errors_.push_back(done.error());
    event("monitor_failed", job.Name, done.error());
  }
  return save();
}

}  // namespace

Status runMonitor(FileSystem& fs, const std::string& configPath, const Time& now, const BackupOperation& backup) {
  auto lock = acquireLock(fs, monitorLockPath(configPath));
  if (!lock) {
    // Passes start every minute; one that finds another still running has nothing to add.
    if (isError(lock.error(), errAlreadyRunning())) return ok();
    return fail(lock.error());
  }
  ConfigResult config = readConfig(configPath);
  if (config.error) return fail(*config.error);
  LoadedMonitorState loaded = loadMonitor(fs, configPath);
  if (loaded.error) return fail(*loaded.error);

  MonitorPass pass(fs, configPath, now, backup, loaded.state);
  std::set<std::string> watched;
  for (const Job& job : config.jobs) {
    if (!job.Watch) continue;
    watched.insert(job.Name);
    // watch fails only when the document cannot be written, and that ends the pass at once, before
    // pruning and the final save.
    if (Status visited = pass.watch(job); !visited) return visited;
  }
  // Entries of jobs that were removed or are no longer watched are dropped, so watching a job
  // again starts from an empty entry.
  std::erase_if(loaded.state.Jobs, [&watched](const auto& item) { return !watched.contains(item.first); });
  Status saved = pass.save();
  return passResult(pass.takeErrors(), saved);
}

bool monitorActive(FileSystem& fs, const std::string& configPath) {
  return lockHeld(fs, monitorLockPath(configPath));
}

}  // namespace corvane
