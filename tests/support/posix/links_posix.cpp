/*
 * Makes a symbolic link with POSIX symlink, which needs no directory flag, so that argument is
 * ignored.
 */
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/links.h"

namespace corvane::testing {

Status makeSymlink(const std::string& target, const std::string& link, bool) {
  if (::symlink(target.c_str(), link.c_str()) != 0) {
    return fail("symlink " + link + ": " + std::strerror(errno));
  }
  return ok();
}

}  // namespace corvane::testing
