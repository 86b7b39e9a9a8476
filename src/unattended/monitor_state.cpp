/*
 * Converts the change monitor's per-job progress to and from JSON and finds where its file lives.
 * monitorStateToJSON nests one object per job under "jobs", and each is built by monitorJobToJSON.
 * loadMonitor reads the file through readStateDocument and decodes it with a JsonRecord whose
 * "jobs" field maps each entry through decodeMonitorJob. A missing file is not an error here.
 */
#include "unattended/monitor_state.h"

#include "unattended/pass.h"
#include "unattended/state_json.h"

namespace corvane {
namespace {

Json monitorJobToJSON(const MonitorJob& job) {
  Json out = Json::object();
  out.add("hash", job.Hash).add("saved", job.Saved).add("observed", job.Observed);
  out.add("changed", job.Changed).add("pending", job.Pending).add("attempt", job.Attempt);
  // The "error" key is left out when Error is empty, so a job with no failure has no such key, and
  // loading leaves Error empty.
  out.add("completed", job.Completed).add("status", job.Status).addUnlessEmpty("error", job.Error);
  return out;
}

Status decodeMonitorJob(const Json& value, MonitorJob& job) {
  return JsonRecord("MonitorJob")
      .field("hash", job.Hash)
      .field("saved", job.Saved)
      .field("observed", job.Observed)
      .field("changed", job.Changed)
      .field("pending", job.Pending)
      .field("attempt", job.Attempt)
      .field("completed", job.Completed)
      .field("status", job.Status)
      .field("error", job.Error)
      .decode(value);
}

}  // namespace

Json monitorStateToJSON(const MonitorState& state) {
  Json jobs = Json::object();
  // State.Jobs is a std::map, so the entries come out in name order: the test sample added as
  // Docs, Share, Fresh is written as Docs, Fresh, Share.
  for (const auto& [name, job] : state.Jobs) jobs.add(name, monitorJobToJSON(job));
  return Json::object().add("checked", state.Checked).add("jobs", std::move(jobs));
}

std::string monitorPath(const std::string& configPath) { return besideConfig(configPath, "monitor-state.json"); }

LoadedMonitorState loadMonitor(FileSystem& fs, const std::string& configPath) {
  LoadedMonitorState loaded;
  MonitorState& state = loaded.state;
  // The decoder binds fields of loaded.state by reference, so decoding writes straight into the
  // value that is returned.
  Status decoded = readStateDocument(fs, monitorPath(configPath), [&state](const Json& document) {
    return JsonRecord("MonitorState")
        .field("checked", state.Checked)
        .field("jobs", mapField(state.Jobs, "map of MonitorJob", decodeMonitorJob))
        .decode(document);
  });
  // Only notFound is dropped, so a missing file gives the default state with no error. Any other
  // read or decode failure stays in loaded.error.
  if (!decoded && decoded.error().kind() != ErrorKind::notFound) loaded.error = decoded.error();
  return loaded;
}

}  // namespace corvane
