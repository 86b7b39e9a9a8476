/*
 * Builds the command table. backup, check and list run once per job through forEachSelectedJob.
 * verify and restore act on the one snapshot named in the options. scheduled and monitor pass
 * performBackup, together with the current local time, to the unattended runners.
 */
#include "cli/commands.h"

#include "backup/check.h"
#include "backup/receipt.h"
#include "core/events.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "repository/layout.h"
#include "repository/restore.h"
#include "repository/verify.h"
#include "unattended/monitor.h"
#include "unattended/schedule.h"

namespace corvane {

Status forEachSelectedJob(const Options& options, const std::function<Status(const Job&)>& work) {
  ConfigResult config = readConfig(options.config);
  if (config.error) return fail(*config.error);
  // A configuration error returns before any event is written; an empty job option selects every
  // job, otherwise the name must match exactly.
  bool selected = false;
  std::vector<Error> failures;
  for (const Job& job : config.jobs) {
    if (!options.job.empty() && job.Name != options.job) continue;
    selected = true;
    event("started", job.Name);
    // A failing job does not stop the loop: its error is logged, kept with the job's name wrapped
    // around it, and the later jobs still run.
    Status done = work(job);
    if (done) {
      event("completed", job.Name);
      continue;
    }
    event("failed", job.Name, done.error());
    failures.push_back(wrap(job.Name, done.error()));
  }
  // Selecting nothing, including a configuration with no jobs, is itself an error, and it is
  // checked before the collected failures.
  if (!selected) return fail("no matching jobs");
  if (!failures.empty()) return fail(joinErrors(std::move(failures)));
  return ok();
}

namespace {

// Prints the full path of every finished snapshot of the job, oldest first.
Status listSnapshots(const Job& job) {
  PathFlavour flavour = hostFlavour();
  std::string repository = job.repository(flavour);
  auto names = snapshots(hostFileSystem(), repository);
  if (!names) return fail(names.error());
  for (const std::string& name : *names) writeStdout(joinPath(flavour, repository, name) + "\n");
  return ok();
}

Status runCheck(const Options& o) {
  return forEachSelectedJob(o, [](const Job& job) { return check(hostFileSystem(), job); });
}

Status runList(const Options& o) { return forEachSelectedJob(o, listSnapshots); }

Status runBackup(const Options& o) {
  return forEachSelectedJob(o, [&o](const Job& job) -> Status {
    auto done = performBackup(hostFileSystem(), o.config, std::nullopt, job);
    if (!done) return fail(done.error());
    return ok();
  });
}

Status runVerify(const Options& o) {
  auto verified = verify(hostFileSystem(), o.snapshot);
  if (!verified) return fail(verified.error());
  return ok();
}

Status runRestore(const Options& o) { return restore(hostFileSystem(), o.snapshot, o.target); }

Status runScheduledPass(const Options& o) {
  return runScheduled(hostFileSystem(), o.config, o.at, nowLocal(), performBackup);
}

Status runMonitorPass(const Options& o) { return runMonitor(hostFileSystem(), o.config, nowLocal(), performBackup); }

}  // namespace

const std::vector<Command>& commands() {
  // Built once on the first call and returned by reference, so pointers into it, like those from
  // findCommand, stay valid for the rest of the process.
  static const std::vector<Command> table = {
      {"backup", runBackup}, {"check", runCheck},     {"list", runList},
      {"restore", runRestore}, {"verify", runVerify},
      {"scheduled", runScheduledPass}, {"monitor", runMonitorPass},
  };
  return table;
}

}  // namespace corvane
