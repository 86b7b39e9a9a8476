/*
 * Looks up lower-casing, folding and printability in range tables, and provides a strict UTF-8
 * decoder and encoder that toLower and equalFold use to walk text rune by rune. decodeRune sets a
 * size of at least 1, and 1 for any invalid byte, so both walks always advance and resume at the
 * next byte after a bad lead byte.
 */
#include "base/unicode.h"

#include <algorithm>
#include <cstdint>
#include <span>

namespace corvane {
namespace {

// A run of code points where every stride-th one, counting from first, maps to itself plus delta;
// the others in the run map to themselves.
struct CaseRange {
  char32_t first;
  char32_t last;
  int stride;
  int32_t delta;
};

struct RuneRange {
  char32_t first;
  char32_t last;
};

#include "unicode_tables.inc"

constexpr char32_t kReplacement = 0xFFFD;

// The range whose span holds `r`, or null. The tables hold disjoint ranges sorted by start.
template <class Range>
const Range* findRange(std::span<const Range> table, char32_t r) {
  // upper_bound finds the first range starting after r, so the range before it is the only
  // candidate, and r must still be within its last. An empty table, or an r below the first start,
  // yields null.
  auto it = std::upper_bound(table.begin(), table.end(), r,
                             [](char32_t value, const Range& range) { return value < range.first; });
  if (it == table.begin()) return nullptr;
  --it;
  return r <= it->last ? &*it : nullptr;
}

char32_t mapRune(std::span<const CaseRange> table, char32_t r) {
  const CaseRange* range = findRange(table, r);
  // Off-stride members are returned unchanged, so one range can cover every second code point.
  if (range == nullptr || (r - range->first) % range->stride != 0) return r;
  return static_cast<char32_t>(static_cast<int64_t>(r) + range->delta);
}

bool isContinuation(unsigned char b, unsigned char low = 0x80, unsigned char high = 0xBF) {
  return b >= low && b <= high;
}

}  // namespace

char32_t toLowerRune(char32_t r) { return mapRune(kLowerRanges, r); }

char32_t foldRune(char32_t r) { return mapRune(kFoldRanges, r); }

bool isPrintRune(char32_t r) { return findRange<RuneRange>(kPrintRanges, r) != nullptr; }

char32_t decodeRune(std::string_view text, size_t pos, size_t& size) {
  size = 1;
  const size_t left = text.size() - pos;
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const unsigned char b0 = byte(0);
  if (b0 < 0x80) return b0;
  // The second byte's range excludes overlong forms, surrogates and runes above U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  size_t need;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return kReplacement;
  }
  if (left < need || !isContinuation(byte(1), low, high)) return kReplacement;
  // 0x7F >> need keeps the lead byte's payload bits: 5 for two bytes, 4 for three, 3 for four.
  // Each continuation byte adds 6 bits, so C3 A9 gives (0x03 << 6) | 0x29 = U+00E9.
  char32_t r = b0 & (0x7F >> need);
  for (size_t i = 1; i < need; ++i) {
    if (!isContinuation(byte(i))) return kReplacement;
    r = (r << 6) | (byte(i) & 0x3F);
  }
  size = need;
  return r;
}

void appendRune(std::string& out, char32_t r) {
  // Surrogates and values above U+10FFFF have no UTF-8 form, so they are written as the three
  // bytes of U+FFFD.
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = kReplacement;
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

std::string toLower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0, size = 0; pos < text.size(); pos += size) {
    const char32_t r = decodeRune(text, pos, size);
    // An invalid byte is kept as it is rather than turned into U+FFFD: lower-casing must not
    // make two different names look alike.
    if (r == kReplacement && size == 1) {
      out += text[pos];
    } else {
      appendRune(out, toLowerRune(r));
    }
  }
  return out;
}

bool equalFold(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    size_t sizeA = 0, sizeB = 0;
    const char32_t ra = decodeRune(a, i, sizeA);
    const char32_t rb = decodeRune(b, j, sizeB);
    // Equal raw runes skip the table lookups. The two runes may differ in byte length, as K and
    // the Kelvin sign do, so each side advances by its own size.
    if (ra != rb && foldRune(ra) != foldRune(rb)) return false;
    i += sizeA;
    j += sizeB;
  }
  // The texts are equal only when both run out together; a rune left on either side means they
  // differ.
  return i == a.size() && j == b.size();
}

}  // namespace corvane
