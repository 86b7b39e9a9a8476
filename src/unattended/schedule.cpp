/*
 * Runs one scheduled pass. It takes the schedule lock, reads the configuration, finds the current
 * daily cycle, and loads the schedule document or resets it for that cycle. SchedulePass visits
 * jobs in configuration order and skips those already successful or attempted within the hour. It
 * records receipts from other routes; otherwise it saves a running entry, calls the backup and
 * saves again. A failed save ends the pass at once, while backup failures are collected and
 * returned through passResult with the final save's status.
 */
#include "unattended/schedule.h"

#include "backup/receipt.h"
#include "core/events.h"
#include "core/job_identity.h"
#include "core/lock.h"
#include "core/state_files.h"
#include "unattended/daily_cycle.h"
#include "unattended/schedule_state.h"

namespace corvane {
namespace {

// One hour in nanoseconds: 3.6e12, well within int64_t.
constexpr int64_t kHourNanos = int64_t{3600} * 1'000'000'000;

std::string scheduleLockPath(const std::string& configPath) { return besideConfig(configPath, ".schedule.lock"); }

// Drops the fraction of a second but keeps the offset, so 10:00:00.75+07:00 becomes
// 10:00:00+07:00.
Time wholeSeconds(const Time& t) { return Time::fromUnix(t.unixSeconds(), 0, t.offsetSeconds()); }

// The document for `cycle` and `at`: the stored one while both are unchanged, else a fresh one.
Result<ScheduleState> cycleState(FileSystem& fs, const std::string& configPath, const Time& cycle,
                                 const std::string& at) {
  LoadedScheduleState loaded = loadScheduleState(fs, configPath);
  // A missing file is not an error here; it leads to a fresh document below.
  if (loaded.error && loaded.error->kind() != ErrorKind::notFound) {
    return fail(wrap("cannot read schedule state", *loaded.error));
  }
  // A new cycle or a changed daily time discards every job's entry.
  if (loaded.error || loaded.state.Cycle != cycle || loaded.state.At != at) {
    ScheduleState fresh;
    fresh.Cycle = cycle;
    fresh.At = at;
    return fresh;
  }
  return loaded.state;
}

class SchedulePass {
 public:
  // `began` is the monotonic reading taken when the pass started at `start`.
  SchedulePass(FileSystem& fs, const std::string& configPath, const Time& start, int64_t began,
               const BackupOperation& backup, const PassClock& clock, ScheduleState& state)
      : fs_(fs), configPath_(configPath), start_(start), began_(began), backup_(backup), clock_(clock),
        state_(state) {}

  // Brings one job up to date. Fails only when the document cannot be written.
  Status visit(const Job& job);
  Status save() { return writeJSON(fs_, schedulePath(configPath_), scheduleStateToJSON(state_)); }
  std::vector<Error> takeErrors() { return std::move(errors_); }

 private:
  Status attempt(const Job& job, const std::string& hash, const Time& attemptTime);

  FileSystem& fs_;
  // configPath_, backup_ and clock_ are references, so the pass must not outlive runScheduled's
  // arguments.
  const std::string& configPath_;
  Time start_;
  int64_t began_;
  const BackupOperation& backup_;
  const PassClock& clock_;
  ScheduleState& state_;
  std::vector<Error> errors_;
};

Status SchedulePass::visit(const Job& job) {
  // This is the start plus the monotonic time elapsed. A job visited after a 40-minute backup gets
  // start + 40 min, cut to whole seconds.
  Time attemptTime = wholeSeconds(start_.addNanos(clock_.monotonic() - began_));
  std::string hash = jobHash(job);
  auto found = state_.Jobs.find(job.Name);
  // An entry counts only while its hash matches the current settings, so an edited job is treated
  // as never attempted.
  bool current = found != state_.Jobs.end() && found->second.Hash == hash;
  if (current && found->second.Status == "success") return ok();

  // A backup from any other route since the cycle began counts; it reaches the file with the
  // pass's next write.
  Receipt receipt = readReceipt(fs_, configPath_, job);
  if (goodReceipt(state_.Cycle, receipt, job)) {
    // This is not saved here; it reaches the file with the pass's next save.
    state_.Jobs[job.Name] = ScheduleJob{hash, "success", receipt.Started, receipt.Finished, ""};
    return ok();
  }
  // This covers running and failed entries alike. With a last attempt at 10:05, a pass at 11:04
  // skips the job and one at 11:05 retries it.
  if (current && attemptTime.nanosSince(found->second.LastAttempt) < kHourNanos) return ok();
  return attempt(job, hash, attemptTime);
}

Status SchedulePass::attempt(const Job& job, const std::string& hash, const Time& attemptTime) {
  ScheduleJob& entry = state_.Jobs[job.Name];
  // The running entry is saved before the backup, so a pass that ends mid-backup still leaves an
  // attempt time for the hour rule.
  entry = ScheduleJob{hash, "running", attemptTime, std::nullopt, ""};
  if (Status saved = save(); !saved) return saved;
  event("scheduled_started", job.Name);
  auto done = backup_(fs_, configPath_, state_.Cycle, job);
  if (done) {
    entry.Status = "success";
    entry.Completed = clock_.now();
    event("scheduled_completed", job.Name);
  } else {
    // The collected error carries the job's name, while the entry keeps only the bare message.
    errors_.push_back(wrap(job.Name, done.error()));
    entry.Status = "failed";
    entry.Error = done.error().message();
    event("scheduled_failed", job.Name, done.error());
  }
  return save();
}

}  // namespace

Status runScheduled(FileSystem& fs, const std::string& configPath, const std::string& at, const Time& start,
                    const BackupOperation& backup, const PassClock& clock) {
  // Read before taking the lock, so the elapsed time includes any wait for it.
  int64_t began = clock.monotonic();
  auto lock = acquireLock(fs, scheduleLockPath(configPath));
  if (!lock) {
    if (!isError(lock.error(), errAlreadyRunning())) return fail(lock.error());
    event("scheduler_already_running", "");
    return ok();
  }
  ConfigResult config = readConfig(configPath);
  if (config.error) return fail(*config.error);
  if (config.jobs.empty()) return fail("no configured jobs");
  auto cycle = latestCycle(start, at);
  if (!cycle) return fail(cycle.error());
  auto state = cycleState(fs, configPath, *cycle, at);
  if (!state) return fail(state.error());
  // Set before any job is visited, so every save in this pass carries them.
  state->Checked = start;
  state->NextCheck = nextCheck(*cycle, start);

  SchedulePass pass(fs, configPath, start, began, backup, clock, *state);
  for (const Job& job : config.jobs) {
    // visit fails only when a save fails, and that stops the remaining jobs.
    if (Status visited = pass.visit(job); !visited) return visited;
  }
  Status saved = pass.save();
  return passResult(pass.takeErrors(), saved);
}

bool scheduledActive(FileSystem& fs, const std::string& configPath) {
  return lockHeld(fs, scheduleLockPath(configPath));
}

}  // namespace corvane
