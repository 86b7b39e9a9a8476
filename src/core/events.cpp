/*
 * Serialises event lines through one process-wide EventWriter, whose mutex guards its
 * destinations. event and eventRecord build the members, add the time, sort by key and format one
 * compact line. writeLine sends the line to a sink if one is set. Otherwise it goes to the
 * standard error stream and, when that write succeeds, to the log file.
 */
#include "core/events.h"

#include <algorithm>
#include <mutex>

#include "platform/clock.h"
#include "platform/console.h"

namespace corvane {
namespace {

struct EventWriter {
  std::mutex mu;
  std::unique_ptr<File> log;
  std::function<void(std::string_view)> sink;

  void writeLine(std::string_view line) {
    std::lock_guard<std::mutex> hold(mu);
    if (sink) {
      sink(line);
      return;
    }
    // A line that did not reach the standard error stream is not logged either.
    if (!writeStderr(line)) return;
    // The log write's result is discarded, so a failing log file never reaches the caller.
    if (log) (void)log->write(std::as_bytes(std::span(line.data(), line.size())));
  }
};

EventWriter& writer() {
  static EventWriter w;
  return w;
}

}  // namespace

void setEventLog(std::unique_ptr<File> log) {
  std::lock_guard<std::mutex> hold(writer().mu);
  writer().log = std::move(log);
}

void setEventSink(std::function<void(std::string_view)> sink) {
  std::lock_guard<std::mutex> hold(writer().mu);
  writer().sink = std::move(sink);
}

void eventRecord(std::vector<Json::Member> members) {
  // The time is appended before sorting, so it takes its place in key order like any other member.
  members.emplace_back("time", Json(nowUtc()));
  std::sort(members.begin(), members.end(),
            [](const Json::Member& a, const Json::Member& b) { return a.first < b.first; });
  std::string line = formatJSON(Json::object(std::move(members)), JsonStyle::compact);
  line += '\n';
  writer().writeLine(line);
}

void event(std::string_view status, std::string_view job, const std::optional<Error>& error) {
  std::vector<Json::Member> members;
  if (error) members.emplace_back("error", Json(error->message()));
  members.emplace_back("job", Json(job));
  members.emplace_back("status", Json(status));
  eventRecord(std::move(members));
}

}  // namespace corvane
