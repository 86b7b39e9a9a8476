#include "base/quote.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(Quote, EscapesLikePercentQ) {
  struct Case { std::string in; const char* want; };
  const Case cases[] = {
      {"", R"("")"},
      {"comment", R"("comment")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\0\x1b\x7f", 3), R"("\x00\x1b\x7f")"},
      {"\xff" "a\xc3", R"("\xffa\xc3")"},
      {"D:\\Dữ liệu é 😀", "\"D:\\\\Dữ liệu é 😀\""},
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},  // a real U+FFFD is printable
      {"\u00a0\u2028\u200b", R"("\u00a0\u2028\u200b")"},
      {"\U000e0001", R"("\U000e0001")"},
  };
  for (const Case& c : cases) EXPECT_EQ(quote(c.in), c.want);
}

}  // namespace
}  // namespace corvane
