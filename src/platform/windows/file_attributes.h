// What Windows reports about a file, turned into FileInfo.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string_view>

#include "base/error.h"
#include "platform/file_system.h"

namespace corvane {

// A reparse point is a link unless its tag marks a deduplicated file (an ordinary file or
// folder) or an AF_UNIX socket (an entry of kind other).
FileKind kindOf(DWORD attributes, DWORD reparseTag);

// FILETIME counts 100 ns since 1601-01-01 UTC. Nanoseconds since 1970 in an int64 reach from
// 1677 to 2262; file times outside saturate.
int64_t unixNanosFromFileTime(const FILETIME& time);
// The tick at or before `nanos`; every int64 value lies well after 1601.
FILETIME fileTimeFromUnixNanos(int64_t nanos);

// An entry as a listing reports it; the listing gives no file identity.
FileInfo infoFromFindData(const WIN32_FIND_DATAW& data);
// Attributes of an open handle; a pipe or character device is of kind other. Failures are
// reported as operation `op` on `path`.
Result<FileInfo> infoFromHandle(HANDLE handle, std::string_view op, std::string_view path);

}  // namespace corvane
