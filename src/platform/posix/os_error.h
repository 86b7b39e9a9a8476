// OS failures of the POSIX implementation, all in one shape: "<operation> <path>: <reason>",
// with the C library's wording for the reason and an ErrorKind that callers test.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace corvane {

ErrorKind errorKindOf(int err);
// "<op> <path>: <strerror text>"; "<op>: <strerror text>" when `path` is empty.
Error osError(std::string_view op, std::string_view path, int err);
// The system calls stop a path at its first NUL byte; such a path is refused rather than
// silently truncated to another path.
Status checkPath(std::string_view op, std::string_view path);

}  // namespace corvane
