// Errors of failed Win32 calls, all of the shape "<op> <path>: <system text>".
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "base/error.h"

namespace corvane {

// The error of `code` for operation `op` on `path` (the path as the caller gave it).
Error osError(std::string_view op, std::string_view path, DWORD code);
// osError with GetLastError().
Error lastOsError(std::string_view op, std::string_view path);
// A path the system cannot take at all (a NUL, invalid UTF-8).
Error invalidArgumentError(std::string_view op, std::string_view path);

ErrorKind errorKindOf(DWORD code);
// The system's text for `code` without the trailing line break.
std::string systemMessage(DWORD code);

}  // namespace corvane
