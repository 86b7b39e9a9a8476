// Durable files shared between processes: atomic replacement of JSON state documents, and
// exclusive creation of new files that reach stable storage before the caller goes on.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"
#include "platform/file_system.h"

namespace corvane {

// Replaces `path` with the two-space indented form of `value`: readers see the old document or
// the new one, never a torn one. Missing folders are created.
Status writeJSON(FileSystem& fs, const std::string& path, const Json& value);
// Creates `path` with every missing parent (mode 0700) and makes the name of each folder it
// created durable in its parent: a new folder whose name a power cut can take back would take
// everything written below it along.
Status makeDurableDirAll(FileSystem& fs, const std::string& path);
// Creates `path`, which must not exist, writes `bytes` and flushes them to stable storage.
Status writeDurableFile(FileSystem& fs, const std::string& path, std::string_view bytes);

}  // namespace corvane
