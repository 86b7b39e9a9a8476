/*
 * Converts the schedule document between ScheduleState and JSON, and loads it from beside the
 * configuration file. Writing builds one object with a fixed key order and nests one object per
 * job from scheduleJobToJSON. Loading reads the file through readStateDocument and decodes each
 * key with JsonRecord, using mapField with decodeScheduleJob for the jobs and optionalTime for a
 * job's completion time. Decoding fills the state as it goes, so a failure leaves the fields
 * already read in place.
 */
#include "unattended/schedule_state.h"

#include "unattended/pass.h"
#include "unattended/state_json.h"

namespace corvane {
namespace {

// "completed" is absent for entries that did not succeed; null reads as absent too.
JsonRecord::Apply optionalTime(std::optional<Time>& out) {
  return [&out](const Json& value) -> Status {
    // Resetting first means a null value leaves Completed empty rather than holding an earlier
    // time.
    out.reset();
    if (value.isNull()) return ok();
    if (value.type() != Json::Type::string) return fail(jsonTypeError(value, "time", "completed"));
    auto parsed = parseRFC3339(value.text());
    if (!parsed) return fail(parsed.error());
    out = *parsed;
    return ok();
  };
}

Json scheduleJobToJSON(const ScheduleJob& job) {
  Json out = Json::object();
  out.add("hash", job.Hash).add("status", job.Status).add("lastAttempt", job.LastAttempt);
  // completed is written only when set, so failed and running entries omit the key, and error is
  // dropped when empty.
  if (job.Completed) out.add("completed", *job.Completed);
  out.addUnlessEmpty("error", job.Error);
  return out;
}

Status decodeScheduleJob(const Json& value, ScheduleJob& job) {
  return JsonRecord("ScheduleJob")
      .field("hash", job.Hash)
      .field("status", job.Status)
      .field("lastAttempt", job.LastAttempt)
      .field("completed", optionalTime(job.Completed))
      .field("error", job.Error)
      .decode(value);
}

}  // namespace

Json scheduleStateToJSON(const ScheduleState& state) {
  Json jobs = Json::object();
  for (const auto& [name, job] : state.Jobs) jobs.add(name, scheduleJobToJSON(job));
  Json out = Json::object();
  out.add("cycle", state.Cycle).add("at", state.At).add("checked", state.Checked);
  out.add("nextCheck", state.NextCheck).add("jobs", std::move(jobs));
  return out;
}

std::string schedulePath(const std::string& configPath) { return besideConfig(configPath, "schedule-state.json"); }

LoadedScheduleState loadScheduleState(FileSystem& fs, const std::string& configPath) {
  LoadedScheduleState loaded;
  ScheduleState& state = loaded.state;
  Status decoded = readStateDocument(fs, schedulePath(configPath), [&state](const Json& document) {
    return JsonRecord("ScheduleState")
        .field("cycle", state.Cycle)
        .field("at", state.At)
        .field("checked", state.Checked)
        .field("nextCheck", state.NextCheck)
        .field("jobs", mapField(state.Jobs, "map of ScheduleJob", decodeScheduleJob))
        .decode(document);
  });
  if (!decoded) loaded.error = decoded.error();
  return loaded;
}

}  // namespace corvane
