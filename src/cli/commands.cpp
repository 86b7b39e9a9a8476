#include "cli/commands.h"

#include "backup/check.h"
#include "core/events.h"
#include "platform/file_system.h"

namespace corvane {

Status forEachSelectedJob(const Options& options, const std::function<Status(const Job&)>& work) {
  ConfigResult config = readConfig(options.config);
  if (config.error) return fail(*config.error);
  bool selected = false;
  std::vector<Error> failures;
  for (const Job& job : config.jobs) {
    if (!options.job.empty() && job.Name != options.job) continue;
    selected = true;
    event("started", job.Name);
    Status done = work(job);
    if (done) {
      event("completed", job.Name);
      continue;
    }
    event("failed", job.Name, done.error());
    failures.push_back(wrap(job.Name, done.error()));
  }
  if (!selected) return fail("no matching jobs");
  if (!failures.empty()) return fail(joinErrors(std::move(failures)));
  return ok();
}

const std::vector<Command>& commands() {
  static const std::vector<Command> table = {
      {"check",
       [](const Options& o) {
         return forEachSelectedJob(o, [](const Job& job) { return check(hostFileSystem(), job); });
       }},
  };
  return table;
}

}  // namespace corvane
