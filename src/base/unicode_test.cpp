/*
 * Checks the table-driven rune functions on sample code points, the UTF-8 decoder on valid and
 * malformed sequences, the encoder's replacement of runes that cannot be encoded, and the
 * text-level toLower and equalFold.
 */
#include "base/unicode.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

TEST(Unicode, MapsLowerCaseFromTheTables) {
  struct Case { char32_t in; char32_t want; };
  // The cases cover ASCII, unmapped runes, both members of a stride-2 range, mappings that land in
  // ASCII, and a rune beyond U+FFFF, so both the range search and the stride test are exercised.
  const Case cases[] = {
      {U'A', U'a'},         {U'z', U'z'},         {U'1', U'1'},
      {U'\u00C9', U'\u00E9'},  // É
      {U'\u0100', U'\u0101'},  // stride-2 range, even member
      {U'\u0101', U'\u0101'},  // its odd member has no mapping
      {U'\u0130', U'i'},       // İ
      {U'\u1EA0', U'\u1EA1'},  // Vietnamese Ạ
      {U'\u0414', U'\u0434'},  // Cyrillic Д
      {U'\u212A', U'k'},       // KELVIN SIGN
      {U'\U00010400', U'\U00010428'},  // Deseret
      {U'\u4E00', U'\u4E00'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<uint32_t>(c.in));
    EXPECT_EQ(toLowerRune(c.in), c.want);
  }
}

TEST(Unicode, FoldsByCommonAndSimpleMappings) {
  // These cases pin the simple-only behaviour: a rune whose folding needs several runes, such as
  // ß, stays unchanged, while single-rune foldings apply even from outside ASCII.
  EXPECT_EQ(foldRune(U'K'), U'k');
  EXPECT_EQ(foldRune(U'\u212A'), U'k');
  EXPECT_EQ(foldRune(U'\u017F'), U's');       // long s
  EXPECT_EQ(foldRune(U'\u00DF'), U'\u00DF');  // ß folds only by a full mapping
  EXPECT_EQ(foldRune(U'\u1E9E'), U'\u00DF');  // ẞ has a simple (S) mapping
  EXPECT_EQ(foldRune(U'\u03C2'), U'\u03C3');  // final sigma
}

TEST(Unicode, PrintableRunes) {
  struct Case { char32_t r; bool want; };
  // Spaces other than the ASCII space, controls, format characters, private use and the last code
  // point are all expected to be unprintable, while U+FFFD itself counts as printable.
  const Case cases[] = {
      {U' ', true},        {U'a', true},        {U'~', true},          {U'\t', false},
      {U'\x7F', false},    {U'\u00A0', false},  {U'\u00E9', true},     {U'\u0301', true},
      {U'\u2028', false},  {U'\u200B', false},  {U'\u4E00', true},     {U'\u9FFF', true},
      {U'\uAC00', true},   {U'\uD7A3', true},   {U'\uE000', false},    {U'\uFFFD', true},
      {U'\U0001F600', true}, {U'\U000E0001', false}, {U'\U0010FFFF', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<uint32_t>(c.r));
    EXPECT_EQ(isPrintRune(c.r), c.want);
  }
}

TEST(Unicode, DecodesValidAndRejectsInvalidSequences) {
  struct Case { std::string text; char32_t want; size_t size; };
  // Every malformed input must report size 1 so callers advance one byte; the cut-short cases
  // check that the length test runs before any byte past the end is read.
  const Case cases[] = {
      {"a", U'a', 1},
      {"\xC3\xA9", U'\u00E9', 2},
      {"\xE2\x82\xAC", U'\u20AC', 3},
      {"\xF0\x9F\x98\x80", U'\U0001F600', 4},
      {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4},
      {"\xC0\xAF", U'\uFFFD', 1},          // overlong '/'
      {"\xE0\x80\xAF", U'\uFFFD', 1},      // overlong
      {"\xF0\x80\x80\xAF", U'\uFFFD', 1},  // overlong
      {"\xED\xA0\x80", U'\uFFFD', 1},      // surrogate U+D800
      {"\xF4\x90\x80\x80", U'\uFFFD', 1},  // above U+10FFFF
      {"\x80", U'\uFFFD', 1},
      {"\xC3", U'\uFFFD', 1},              // cut short
      {"\xE2\x82", U'\uFFFD', 1},
      {"\xE2\x28\xA1", U'\uFFFD', 1},
      {"\xFF", U'\uFFFD', 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    size_t size = 0;
    EXPECT_EQ(decodeRune(c.text, 0, size), c.want);
    EXPECT_EQ(size, c.size);
  }
}

TEST(Unicode, AppendsUtf8AndReplacesImpossibleRunes) {
  std::string out;
  for (char32_t r : {U'a', U'\u00E9', U'\u20AC', U'\U0001F600'}) appendRune(out, r);
  // The surrogate and the out-of-range value must each come out as the three-byte U+FFFD encoding
  // at the end of the expected string.
  appendRune(out, 0xD800);
  appendRune(out, 0x110000);
  EXPECT_EQ(out, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Unicode, LowerCasesTextAndKeepsInvalidBytes) {
  EXPECT_EQ(toLower("D:\\DỮ LIỆU\\Ärger"), "d:\\dữ liệu\\ärger");
  // The invalid byte passes through untouched, and the letters around it are still lowered.
  EXPECT_EQ(toLower("A\xFF" "B"), "a\xFF" "b");
}

TEST(Unicode, ComparesUnderSimpleFolding) {
  struct Case { const char* a; const char* b; bool want; };
  const Case cases[] = {
      {"keepDays", "KEEPDAYS", true}, {"kelvin", "\u212Aelvin", true}, {"\u017Fave", "SAVE", true},
      {"name", "names", false},       {"straße", "STRASSE", false},   {"", "", true},
      {"Ωmega", "ωMEGA", true},        {"a", "b", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " | " + c.b);
    EXPECT_EQ(equalFold(c.a, c.b), c.want);
  }
}

}  // namespace
}  // namespace corvane
