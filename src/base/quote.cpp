#include "base/quote.h"

#include "base/unicode.h"

namespace corvane {
namespace {

void appendHex(std::string& out, uint32_t value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Digits are taken high nibble first, so value 0x2028 with 4 digits uses shifts 12, 8, 4 and 0,
  // giving "2028".
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

// The short escape of `r`, or 0 when it has none.
char shortEscape(char32_t r) {
  switch (r) {
    case '\a': return 'a';
    case '\b': return 'b';
    case '\f': return 'f';
    case '\n': return 'n';
    case '\r': return 'r';
    case '\t': return 't';
    case '\v': return 'v';
    case '\\': return '\\';
    case '"': return '"';
    default: return 0;
  }
}

}  // namespace

std::string quote(std::string_view text) {
  std::string out = "\"";
  for (size_t pos = 0, size = 0; pos < text.size(); pos += size) {
    const char32_t r = decodeRune(text, pos, size);
    // Only a one-byte U+FFFD marks an invalid byte. A genuine encoded U+FFFD has size 3 and is
    // copied as printable.
    const bool invalidByte = r == 0xFFFD && size == 1;
    if (char e = shortEscape(r)) {
      out += '\\';
      out += e;
    } else if (isPrintRune(r) && !invalidByte) {
      out.append(text.substr(pos, size));
    } else if (invalidByte || r < 0x20 || r == 0x7F) {
      out += "\\x";
      // An invalid byte is written as its own value (0xFF gives \xff), not as U+FFFD.
      appendHex(out, invalidByte ? static_cast<unsigned char>(text[pos]) : r, 2);
    } else if (r < 0x10000) {
      out += "\\u";
      appendHex(out, r, 4);
    } else {
      out += "\\U";
      appendHex(out, r, 8);
    }
  }
  return out + '"';
}

}  // namespace corvane
