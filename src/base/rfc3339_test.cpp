/*
 * Table tests for formatRFC3339 and parseRFC3339: formatting of known instants, round trips of
 * texts already in canonical form, the instant and offset a parse keeps, and the exact error
 * message for each kind of rejected text.
 */
#include <gtest/gtest.h>

#include "base/time.h"

namespace corvane {
namespace {

TEST(FormatRFC3339, DropsTrailingFractionZerosAndWritesTheOffset) {
  // Each expected text shows a formatter rule: the zero Time prints as year 1, a whole second gets
  // no fraction, and a fraction is padded to nine digits before trailing zeros are cut, so
  // 12,345,678 ns prints as .012345678 and 120,000,000 ns as .12.
  struct Case { Time t; const char* want; };
  // A negative offset is printed from its absolute value: -(5*3600 + 30*60) is 19,800 s, 330
  // minutes, written as -05:30; an offset of 0 prints Z instead of +00:00.
  const Case cases[] = {
      {Time(), "0001-01-01T00:00:00Z"},
      {Time::fromUnix(0, 0), "1970-01-01T00:00:00Z"},
      {Time::fromUnix(-14'182'940, 0), "1969-07-20T20:17:40Z"},
      {Time::fromUnixNanos(-1), "1969-12-31T23:59:59.999999999Z"},
      {Time::fromCivil({2025, 1, 31, 23, 59, 59, 12'345'678}), "2025-01-31T23:59:59.012345678Z"},
      {Time::fromCivil({2025, 1, 31, 23, 59, 59, 120'000'000}), "2025-01-31T23:59:59.12Z"},
      {Time::fromCivil({2025, 1, 31, 0, 0, 0, 1}), "2025-01-31T00:00:00.000000001Z"},
      {Time::fromCivil({2024, 6, 1, 8, 0, 0, 0}, 7 * 3600), "2024-06-01T08:00:00+07:00"},
      {Time::fromCivil({2024, 6, 1, 8, 0, 0, 0}, -(5 * 3600 + 30 * 60)), "2024-06-01T08:00:00-05:30"},
      {Time::fromCivil({9999, 12, 31, 23, 59, 59, 0}), "9999-12-31T23:59:59Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatRFC3339(c.t), c.want);
}

// Every text uses the formatter's own form (upper-case T and Z, trimmed fraction, hh:mm offset),
// so parsing and formatting again must give back the same bytes; +14:00 passes because only offset
// hours above 23 are refused.
TEST(ParseRFC3339, ReadsWhatTheFormatterWrites) {
  const char* texts[] = {
      "0001-01-01T00:00:00Z",           "1969-12-31T23:59:59.999999999Z", "2024-02-29T12:00:00.5+01:00",
      "2025-01-31T23:59:59.012345678Z", "2024-06-01T08:00:00-05:30",      "2024-06-01T08:00:00+14:00",
  };
  for (const char* text : texts) {
    auto t = parseRFC3339(text);
    ASSERT_TRUE(t) << t.error().message();
    EXPECT_EQ(formatRFC3339(*t), text);
  }
}

TEST(ParseRFC3339, KeepsTheOffsetAndTheInstant) {
  // Lower-case t and z are accepted; 10:30 at +07:00 is 03:30 UTC, 1,709,609,400 s, and the
  // two-digit fraction .25 is scaled to 250,000,000 ns.
  auto t = parseRFC3339("2024-03-05t10:30:00.25+07:00");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->unixSeconds(), 1'709'609'400);
  EXPECT_EQ(t->nanos(), 250'000'000);
  EXPECT_EQ(t->offsetSeconds(), 7 * 3600);
  auto z = parseRFC3339("2024-03-05T03:30:00.25z");
  ASSERT_TRUE(z);
  // Equality compares only the instant, so the two parses match even though their offsets differ.
  EXPECT_EQ(*z, *t);
  EXPECT_EQ(z->offsetSeconds(), 0);
  EXPECT_TRUE(parseRFC3339("0001-01-01T00:00:00Z")->isZero());
}

TEST(ParseRFC3339, RefusesMalformedAndOutOfRangeTexts) {
  struct Case { const char* text; const char* reason; };
  // The parser checks the shape first, then the fraction, the zone and trailing text, and ranges
  // last, so each text fails at the first rule it breaks: +0100 is a zone error because the colon
  // is missing, and 2023-02-29 is a day error because it carries into 1 March.
  const Case cases[] = {
      {"", "not in the form YYYY-MM-DDThh:mm:ss"},
      {"24-01-01T00:00:00Z", "not in the form YYYY-MM-DDThh:mm:ss"},
      {"2024-01-01 00:00:00Z", "not in the form YYYY-MM-DDThh:mm:ss"},
      {"2024-1-01T00:00:00Z", "not in the form YYYY-MM-DDThh:mm:ss"},
      {"2024-01-01T00:00:00", "time zone must be Z or ±hh:mm"},
      {"2024-01-01T00:00:00+0100", "time zone must be Z or ±hh:mm"},
      {"2024-01-01T00:00:00.Z", "fraction must have 1 to 9 digits"},
      {"2024-01-01T00:00:00.1234567890Z", "fraction must have 1 to 9 digits"},
      {"2024-01-01T00:00:00Zx", "extra text after the time zone"},
      {"2024-13-01T00:00:00Z", "month out of range"},
      {"2024-00-01T00:00:00Z", "month out of range"},
      {"2023-02-29T00:00:00Z", "day out of range"},
      {"2024-04-31T00:00:00Z", "day out of range"},
      {"2024-04-00T00:00:00Z", "day out of range"},
      {"2024-01-01T24:00:00Z", "hour out of range"},
      {"2024-01-01T00:60:00Z", "minute out of range"},
      {"2024-01-01T00:00:60Z", "second out of range"},
      {"2024-01-01T00:00:00+24:00", "time zone offset out of range"},
      {"2024-01-01T00:00:00-01:60", "time zone offset out of range"},
  };
  for (const Case& c : cases) {
    auto t = parseRFC3339(c.text);
    ASSERT_FALSE(t) << c.text;
    // The message embeds the input as quote() renders it, asserted here to be wrapped in double
    // quotes.
    EXPECT_EQ(t.error().message(), "parsing time \"" + std::string(c.text) + "\": " + c.reason);
  }
}

}  // namespace
}  // namespace corvane
