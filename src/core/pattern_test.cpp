/*
 * Table tests for matchPattern cover whole-text matching and case-sensitive letters. They also
 * cover stars and question marks that stop at the given separator, classes with ranges and
 * negation, a multibyte character in a class, and a backslash that matches only itself. Malformed
 * patterns must report the syntax error even when "test" fails to match early.
 */
#include "core/pattern.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(MatchPattern, MatchesTheWholeTextWithoutEscapes) {
  struct Case { const char* pattern; const char* name; char sep; bool want; };
  // The two "*" rows with text "a\\b" differ only in separator: with '/' the star spans the
  // backslash, with '\\' it cannot.
  const Case cases[] = {
      {"*.tmp", "a.tmp", '\\', true},
      {"*.TMP", "a.tmp", '\\', false},
      {"*.tmp", "Docs\\a.tmp", '\\', false},
      {"Docs\\*.tmp", "Docs\\a.tmp", '\\', true},
      {"Docs\\*.tmp", "Docs\\x\\a.tmp", '\\', false},
      {"Docs/*.tmp", "Docs\\a.tmp", '\\', false},
      {"Docs/*.tmp", "Docs/a.tmp", '/', true},
      {"*", "a\\b", '\\', false},
      {"*", "a\\b", '/', true},
      {"a?c", "abc", '\\', true},
      {"a?c", "a\\c", '\\', false},
      {"[abc]x", "bx", '\\', true},
      {"[^abc]x", "bx", '\\', false},
      {"[a-c]*", "cat", '\\', true},
      {"[a-c]*", "dog", '\\', false},
      {"*[é]", "café", '\\', true},
      {"a\\*", "a\\xyz", '\\', true},
      {"Cache", "Cache", '\\', true},
      {"Cache", "cache", '\\', false},
      {"*a*b", "xaxb", '\\', true},
      {"*a*b", "xaxbx", '\\', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " | " + c.name);
    auto got = matchPattern(c.pattern, c.name, c.sep);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got, c.want);
  }
}

TEST(MatchPattern, ReportsMalformedPatternsEvenAfterAMismatch) {
  // In "zz*[" the text already fails on "zz", yet the unclosed class must still be reported.
  for (const char* pattern : {"[abc", "[]", "[-a]", "[a-]", "x[", "zz*[", "[^]", "a[b-"}) {
    SCOPED_TRACE(pattern);
    auto got = matchPattern(pattern, "test", '\\');
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), "syntax error in pattern");
  }
}

}  // namespace
}  // namespace corvane
