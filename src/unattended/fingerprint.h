// The source fingerprint: one SHA-256 digest over the directory listings of a job's sources,
// which changes whenever an entry under them is added, removed, renamed, resized or given
// another modification time. It never opens a file, so the monitor can afford it every minute.
#pragma once

#include <string>

#include "base/error.h"
#include "base/paths.h"
#include "core/config.h"
#include "platform/file_system.h"

namespace corvane {

// The digest, as 64 lower-case hexadecimal digits, of the lines
//   source:%q   for each source as configured,
//   dir:%q      for each folder under it that is not excluded,
//   file:%q:<size>:<modified nanoseconds since 1970>   for every other entry,
// each ending in "\n", with paths relative to the source joined by the flavour's separator,
// depth first and in byte order of the names. A source that is not a plain folder, a link not
// hidden by the exclusions, and any listing failure end it with an error and no digest.
Result<std::string> sourceFingerprint(FileSystem& fs, PathFlavour flavour, const Job& job);

}  // namespace corvane
