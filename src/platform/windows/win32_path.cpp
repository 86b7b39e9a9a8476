/*
 * Builds the UTF-16 path a Win32 call takes. A NUL or invalid UTF-8 is refused as an invalid
 * argument, "/" becomes "\", and only absolute non-device paths are cleaned and prefixed.
 */
#include "platform/windows/win32_path.h"

#include <algorithm>

#include "base/paths.h"
#include "platform/windows/os_error.h"
#include "platform/windows/wide_text.h"

namespace corvane {
namespace {

bool isDevicePath(std::string_view path) {
  return path.starts_with("\\\\?\\") || path.starts_with("\\\\.\\");
}

std::string prefixed(std::string_view path) {
  std::string clean = cleanPath(PathFlavour::windows, path);
  // "\\nas\share" becomes "\\?\UNC\nas\share": the two leading backslashes give way to the UNC
  // prefix.
  if (clean.starts_with("\\\\")) return "\\\\?\\UNC\\" + clean.substr(2);
  return "\\\\?\\" + clean;
}

}  // namespace

Result<std::wstring> win32Path(std::string_view op, std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return fail(invalidArgumentError(op, path));
  std::string native(path);
  std::replace(native.begin(), native.end(), '/', '\\');
  // Device paths skip cleaning, so a ".." in them reaches the system unchanged.
  if (!isDevicePath(native) && isAbsolutePath(PathFlavour::windows, native)) {
    native = prefixed(native);
  }
  auto wide = toWide(native);
  if (!wide) return fail(invalidArgumentError(op, path));
  return std::move(*wide);
}

}  // namespace corvane
