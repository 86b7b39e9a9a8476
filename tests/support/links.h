// Symbolic links for tests; the program itself never makes links.
#pragma once

#include <string>

#include "base/error.h"

namespace corvane::testing {

// Makes `link` point at `target`. Fails where the platform (or Wine) cannot.
Status makeSymlink(const std::string& target, const std::string& link, bool toDirectory);

}  // namespace corvane::testing
