/*
 * Makes a symbolic link on Windows from UTF-8 paths, then checks that a reparse point really
 * exists at the link path.
 */
#include <windows.h>

#include <string>

#include "support/links.h"

namespace corvane::testing {
namespace {

std::wstring wide(const std::string& text) {
  // The first call without a buffer returns the needed count of UTF-16 units; the second fills a
  // buffer of that size.
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

}  // namespace

Status makeSymlink(const std::string& target, const std::string& link, bool toDirectory) {
  // This flag lets an unprivileged process make the link where the system allows it.
  DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  if (toDirectory) flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
  if (!CreateSymbolicLinkW(wide(link).c_str(), wide(target).c_str(), flags)) {
    return fail("symlink " + link + ": error " + std::to_string(GetLastError()));
  }
  // Wine's CreateSymbolicLinkW reports success without making anything.
  DWORD attributes = GetFileAttributesW(wide(link).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return fail("symlink " + link + ": the system reported success but made no link");
  }
  return ok();
}

}  // namespace corvane::testing
