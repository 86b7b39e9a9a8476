// The folder tree of a job repository: the names it holds, the snapshot name rule, the listing
// of finished snapshots, and safePath, which turns a path recorded in a manifest into a path
// under a chosen root without ever leaving it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/paths.h"
#include "base/time.h"
#include "platform/file_system.h"

namespace corvane {

inline constexpr std::string_view kLockFileName = ".lock";
inline constexpr std::string_view kObjectsFolderName = ".objects";
inline constexpr std::string_view kPartialPrefix = ".partial-";
inline constexpr std::string_view kSnapshotPrefix = "snapshot-";
inline constexpr std::string_view kManifestFileName = "manifest.json";
inline constexpr std::string_view kChecksumFileName = "manifest.sha256";
inline constexpr std::string_view kDataFolderName = "data";

// True when `name` is "snapshot-" followed by YYYYMMDD "T" hhmmss "." nine digits "Z".
bool isSnapshotName(std::string_view name);
// The snapshot name of `t` in UTC, such as snapshot-20250131T235959.012345678Z.
std::string formatSnapshotName(const Time& t);
// The UTC time in a snapshot name; nothing when the name breaks the rule or names no real
// calendar time (month 13, 31 April, hour 24, ...).
std::optional<Time> parseSnapshotName(std::string_view name);

// True for a folder that is neither a link nor a reparse point, as the status reports it.
inline bool isPlainFolder(const FileInfo& info) { return info.kind == FileKind::directory; }

// The names of the finished snapshots of `repository`, ascending (which is chronological).
// A snapshot is a real folder (links and junctions do not count) with a valid name and a
// "manifest.json" whose status can be read; a folder without one is left out. Listing failures,
// a missing repository included, come back unchanged (the caller decides what they mean), and
// so does any other failure of a manifest's status query, since leaving that snapshot out would
// expose its chunks to collection.
Result<std::vector<std::string>> snapshots(FileSystem& fs, const std::string& repository);

// The full path of the recorded path `recorded` ("/"-separated, relative) under `root`, never
// outside it. Pure: the file system is not consulted. Fails with "unsafe manifest path",
// "unsafe path component" or "path escapes root". On Windows a component may not end in a dot
// or a blank (the platform would silently shorten it), and ":" and "\" are refused; on POSIX
// those are ordinary characters. A NUL is refused in both flavours.
Result<std::string> safePath(PathFlavour flavour, std::string_view root, std::string_view recorded);

}  // namespace corvane
