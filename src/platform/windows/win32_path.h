// The form of a UTF-8 path that a Win32 call takes.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace corvane {

// `path` in UTF-16 with "\" separators. An absolute path is cleaned (the prefix turns off the
// system's own normalisation) and given the long-path prefix: "\\?\D:\..." or
// "\\?\UNC\server\share\...". A relative path goes without prefix; a path that already is a
// "\\?\" or "\\.\" path goes as it is. A NUL or invalid UTF-8 fails with ErrorKind::invalidArgument,
// reported as operation `op` on `path`.
Result<std::wstring> win32Path(std::string_view op, std::string_view path);

}  // namespace corvane
