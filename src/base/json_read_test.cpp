/*
 * Tests parseJSON on member order with repeated keys, integers beyond int64 kept as number text,
 * decoding of only the first value, malformed text reported with a "json: " prefix and no library
 * tag, invalid UTF-8 read as U+FFFD, and the nesting limit of 1000.
 */
#include <gtest/gtest.h>

#include "base/json.h"

namespace corvane {
namespace {

TEST(ParseJSON, BuildsTheTreeInDocumentOrderWithRepeatedKeys) {
  auto got = parseJSON(
      R"( {"b": 1, "a": [true, null, "x\u00e9\n"], "b": {"n": -2.5e3}, "B": 9223372036854775807} )");
  ASSERT_TRUE(got) << got.error().message();
  const auto& members = got->members();
  ASSERT_EQ(members.size(), 4u);
  EXPECT_EQ(members[0].first, "b");
  EXPECT_EQ(members[0].second.integer(), 1);
  EXPECT_EQ(members[1].first, "a");
  ASSERT_EQ(members[1].second.items().size(), 3u);
  EXPECT_TRUE(members[1].second.items()[0].boolean());
  EXPECT_TRUE(members[1].second.items()[1].isNull());
  EXPECT_EQ(members[1].second.items()[2].text(), "x\u00e9\n");
  EXPECT_EQ(members[2].first, "b");
  EXPECT_EQ(members[2].second.members()[0].second.type(), Json::Type::number);
  EXPECT_EQ(members[2].second.members()[0].second.text(), "-2.5e3");
  EXPECT_EQ(members[3].second.integer(), INT64_MAX);
}

TEST(ParseJSON, KeepsIntegersBeyondInt64AsNumberText) {
  // 2^64−1 exceeds int64 and stays as text, while INT64_MIN fits and becomes an integer; the value
  // one below INT64_MIN is expected as number too.
  auto got = parseJSON("[18446744073709551615, -9223372036854775809, -9223372036854775808]");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->items()[0].type(), Json::Type::number);
  EXPECT_EQ(got->items()[0].text(), "18446744073709551615");
  EXPECT_EQ(got->items()[1].type(), Json::Type::number);
  EXPECT_EQ(got->items()[2].integer(), INT64_MIN);
}

TEST(ParseJSON, DecodesOnlyTheFirstValue) {
  struct Case { const char* text; Json::Type type; };
  const Case cases[] = {
      {R"({"jobs": []} trailing garbage {)", Json::Type::object},
      {R"({"a":1}{"a":2})", Json::Type::object},
      {"[1] ]", Json::Type::array},
      {"null x", Json::Type::null},
  };
  for (const Case& c : cases) {
    auto got = parseJSON(c.text);
    ASSERT_TRUE(got) << c.text << ": " << got.error().message();
    EXPECT_EQ(got->type(), c.type);
  }
  // Of two concatenated objects only the first is decoded, so "a" reads 1.
  EXPECT_EQ(parseJSON(R"({"a":1}{"a":2})")->members()[0].second.integer(), 1);
}

TEST(ParseJSON, ReportsMalformedText) {
  // Empty text, an unfinished object, a missing colon, a trailing comma, a bare word, a raw line
  // break inside a string, single quotes and a leading zero must all fail.
  const char* texts[] = {"", "   ", "{", R"({"a" 1})", "[1,]", "x", R"({"a":"line
break"})", "{'a':1}", "[01]"};
  for (const char* text : texts) {
    auto got = parseJSON(text);
    ASSERT_FALSE(got) << text;
    EXPECT_TRUE(got.error().message().starts_with("json: ")) << got.error().message();
    EXPECT_EQ(got.error().message().find("[json.exception"), std::string::npos) << got.error().message();
  }
}

TEST(ParseJSON, ReadsInvalidUtf8AsReplacementCharacters) {
  // 0xFF is never valid UTF-8, so it is replaced by U+FFFD, encoded as EF BF BD, before parsing.
  auto got = parseJSON("[\"a\xff" "b\"]");
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->items()[0].text(), "a\xef\xbf\xbd" "b");
}

TEST(ParseJSON, RefusesNestingBeyondTheLimit) {
  // 1000 nested arrays pass; the 1001st open is refused because 1000 containers are already open.
  EXPECT_TRUE(parseJSON(std::string(1000, '[') + std::string(1000, ']')));
  auto got = parseJSON(std::string(1001, '[') + std::string(1001, ']'));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "json: exceeded the maximum nesting depth of 1000");
}

}  // namespace
}  // namespace corvane
