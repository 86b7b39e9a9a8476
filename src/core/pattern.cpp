#include "core/pattern.h"

#include "base/unicode.h"

namespace corvane {
namespace {

Error badPattern() { return Error("syntax error in pattern"); }

// Splits off a leading run of stars and the chunk up to the next star outside a class.
void scanChunk(std::string_view& pattern, bool& star, std::string_view& chunk) {
  star = false;
  while (!pattern.empty() && pattern[0] == '*') {
    pattern.remove_prefix(1);
    star = true;
  }
  bool inClass = false;
  size_t i = 0;
  for (; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c == '[') inClass = true;
    else if (c == ']') inClass = false;
    else if (c == '*' && !inClass) break;
  }
  chunk = pattern.substr(0, i);
  pattern.remove_prefix(i);
}

// One class member character; the chunk must go on after it.
Result<char32_t> classChar(std::string_view& chunk) {
  if (chunk.empty() || chunk[0] == '-' || chunk[0] == ']') return fail(badPattern());
  size_t n = 0;
  char32_t r = decodeRune(chunk, 0, n);
  if (r == 0xFFFD && n == 1 && static_cast<unsigned char>(chunk[0]) >= 0x80) return fail(badPattern());
  chunk.remove_prefix(n);
  if (chunk.empty()) return fail(badPattern());
  return r;
}

// Matches `chunk` (no stars) at the start of `s`. On a match `s` receives the rest. The whole
// chunk is scanned even after a mismatch so that a syntax error is always found.
Result<bool> matchChunk(std::string_view chunk, std::string_view& s, char separator) {
  bool failed = false;
  while (!chunk.empty()) {
    if (!failed && s.empty()) failed = true;
    if (chunk[0] == '[') {
      char32_t r = 0;
      if (!failed) {
        size_t n = 0;
        r = decodeRune(s, 0, n);
        s.remove_prefix(n);
      }
      chunk.remove_prefix(1);
      bool negated = !chunk.empty() && chunk[0] == '^';
      if (negated) chunk.remove_prefix(1);
      bool matched = false;
      for (int members = 0;; ++members) {
        if (!chunk.empty() && chunk[0] == ']' && members > 0) {
          chunk.remove_prefix(1);
          break;
        }
        auto lo = classChar(chunk);
        if (!lo) return fail(lo.error());
        char32_t hi = *lo;
        if (chunk[0] == '-') {
          chunk.remove_prefix(1);
          auto upper = classChar(chunk);
          if (!upper) return fail(upper.error());
          hi = *upper;
        }
        if (*lo <= r && r <= hi) matched = true;
      }
      if (matched == negated) failed = true;
    } else if (chunk[0] == '?') {
      if (!failed) {
        if (s[0] == separator) failed = true;
        size_t n = 0;
        decodeRune(s, 0, n);
        s.remove_prefix(n);
      }
      chunk.remove_prefix(1);
    } else {
      if (!failed) {
        if (chunk[0] != s[0]) failed = true;
        s.remove_prefix(1);
      }
      chunk.remove_prefix(1);
    }
  }
  return !failed;
}

// After a failed match, the rest of the pattern must still be well formed.
Result<bool> noMatchUnlessMalformed(std::string_view pattern, char separator) {
  while (!pattern.empty()) {
    bool star = false;
    std::string_view chunk;
    scanChunk(pattern, star, chunk);
    std::string_view empty;
    if (auto r = matchChunk(chunk, empty, separator); !r) return r;
  }
  return false;
}

}  // namespace

Result<bool> matchPattern(std::string_view pattern, std::string_view name, char separator) {
  while (!pattern.empty()) {
    bool star = false;
    std::string_view chunk;
    scanChunk(pattern, star, chunk);
    if (star && chunk.empty()) return name.find(separator) == std::string_view::npos;

    std::string_view rest = name;
    auto here = matchChunk(chunk, rest, separator);
    if (here && *here && (rest.empty() || !pattern.empty())) {
      name = rest;
      continue;
    }
    if (!here) return here;
    bool advanced = false;
    if (star) {
      for (size_t i = 0; i < name.size() && name[i] != separator; ++i) {
        rest = name.substr(i + 1);
        auto later = matchChunk(chunk, rest, separator);
        if (later && *later) {
          if (pattern.empty() && !rest.empty()) continue;
          name = rest;
          advanced = true;
          break;
        }
        if (!later) return later;
      }
    }
    if (!advanced) return noMatchUnlessMalformed(pattern, separator);
  }
  return name.empty();
}

}  // namespace corvane
