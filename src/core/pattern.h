// The exclusion pattern language: '*' matches any run of characters other than the separator,
// '?' one character other than the separator, '[...]' a class of characters and ranges
// ('^' first negates). Every other character, a backslash included, matches only itself: there
// is no escape character. Letters compare with case. The whole text must match.
#pragma once

#include <string_view>

#include "base/error.h"

namespace corvane {

// True when `pattern` matches all of `name`; "syntax error in pattern" for a malformed pattern
// (found even when the text has already failed to match).
Result<bool> matchPattern(std::string_view pattern, std::string_view name, char separator);

}  // namespace corvane
