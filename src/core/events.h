// The event writer: one compact JSON object per line, keys in byte order, to the standard error
// stream and then to the log file. Each line is written whole under one lock.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "platform/file_system.h"

namespace corvane {

// Sends every later line to the open log file too (after the standard error stream).
void setEventLog(std::unique_ptr<File> log);
// Replaces both destinations with one line sink (tests); null restores the default.
void setEventSink(std::function<void(std::string_view)> sink);

// Writes {"error":..., "job":..., "status":..., "time":...}; never fails towards the caller.
void event(std::string_view status, std::string_view job, const std::optional<Error>& error = std::nullopt);
// Writes a line of several members; "time" is added. Members are sorted by key.
void eventRecord(std::vector<Json::Member> members);

}  // namespace corvane
