// Unicode rules from tables generated out of the Unicode Character Database at build time:
// simple lower-case mapping, simple case folding and the printable test. Text is UTF-8; an
// invalid byte counts as U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane {

char32_t toLowerRune(char32_t r);
// The rune that `r` folds to by simple case folding (C and S mappings).
char32_t foldRune(char32_t r);
// Letters, marks, numbers, punctuation, symbols and the ASCII space.
bool isPrintRune(char32_t r);

// Decodes one rune at `pos`; `size` receives its length in bytes (1 for an invalid byte, which
// decodes as U+FFFD).
char32_t decodeRune(std::string_view text, size_t pos, size_t& size);
void appendRune(std::string& out, char32_t r);

// Full-text lower-casing, rune by rune. Invalid bytes are kept as they are, so that texts that
// differ stay different.
std::string toLower(std::string_view text);
// True when the texts are equal under simple case folding.
bool equalFold(std::string_view a, std::string_view b);

}  // namespace corvane
