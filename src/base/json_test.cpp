/*
 * Tests JSON output. appendJSONString escapes single strings, and formatJSON writes whole Json
 * trees built with the object/array/add builders in compact or indented style. Further checks
 * cover how Time values and raw number text are written, and which values addUnlessEmpty leaves
 * out.
 */
#include "base/json.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(AppendJSONString, EscapesLikeTheSystemEncoder) {
  struct Case { std::string in; std::string want; };
  const Case cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"D:\\Data \"x\"", R"("D:\\Data \"x\"")"},
      {"\n\r\t", R"("\n\r\t")"},
      {"\b\f", R"("\u0008\u000c")"},
      {std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"<a href='x'>&amp;</a>", R"("\u003ca href='x'\u003e\u0026amp;\u003c/a\u003e")"},
      {"\u2028\u2029", R"("\u2028\u2029")"},
      {"Dữ liệu é 😀", "\"Dữ liệu é 😀\""},
      {"a\xff" "b\xc3", "\"a\xef\xbf\xbd" "b\xef\xbf\xbd\""},
      {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},  // an encoded surrogate: three bad bytes
  };
  for (const Case& c : cases) {
    std::string out;
    appendJSONString(out, c.in);
    EXPECT_EQ(out, c.want);
  }
}

// big is -(2^53 + 1), which a double cannot hold exactly, so its exact digits in the output show
// the int64 is kept. An empty optional list becomes null, and Json(1.5 > 1) is the bool true.
Json sample() {
  return Json::object()
      .add("name", "Docs")
      .add("keep", 7)
      .add("big", int64_t{-9'007'199'254'740'993})
      .add("watch", true)
      .add("exclude", Json(std::optional<std::vector<std::string>>()))
      .add("sources", Json(std::vector<std::string>{"D:\\A", "E:\\B"}))
      .add("empty", Json::array())
      .add("nested", Json::object().add("list", Json::array({Json::object(), Json(1.5 > 1)})))
      .add("none", Json::object());
}

TEST(FormatJSON, CompactFormHasNoWhitespace) {
  // Keys come out in insertion order, not sorted.
  EXPECT_EQ(formatJSON(sample(), JsonStyle::compact),
            R"({"name":"Docs","keep":7,"big":-9007199254740993,"watch":true,"exclude":null,)"
            R"("sources":["D:\\A","E:\\B"],"empty":[],"nested":{"list":[{},true]},"none":{}})");
}

TEST(FormatJSON, IndentedFormUsesTwoSpacesAndNoFinalLineBreak) {
  // Empty arrays and objects print as [] and {} even when nested in indented form.
  EXPECT_EQ(formatJSON(sample(), JsonStyle::indented),
            "{\n"
            "  \"name\": \"Docs\",\n"
            "  \"keep\": 7,\n"
            "  \"big\": -9007199254740993,\n"
            "  \"watch\": true,\n"
            "  \"exclude\": null,\n"
            "  \"sources\": [\n"
            "    \"D:\\\\A\",\n"
            "    \"E:\\\\B\"\n"
            "  ],\n"
            "  \"empty\": [],\n"
            "  \"nested\": {\n"
            "    \"list\": [\n"
            "      {},\n"
            "      true\n"
            "    ]\n"
            "  },\n"
            "  \"none\": {}\n"
            "}");
  // A top-level empty container or scalar gets no line breaks.
  EXPECT_EQ(formatJSON(Json::array(), JsonStyle::indented), "[]");
  EXPECT_EQ(formatJSON(Json("x"), JsonStyle::indented), "\"x\"");
}

TEST(FormatJSON, WritesTimesAsRFC3339AndNumbersAsRead) {
  // The half second prints as .5 with trailing zeros trimmed. The zero Time prints as year 1 in
  // UTC. Json::number writes its text verbatim, so 1.50e3 is not normalised.
  const Time t = Time::fromCivil({2024, 6, 1, 8, 0, 0, 500'000'000}, 7 * 3600);
  EXPECT_EQ(formatJSON(Json::array({Json(t), Json(Time()), Json::number("1.50e3")}), JsonStyle::compact),
            R"(["2024-06-01T08:00:00.5+07:00","0001-01-01T00:00:00Z",1.50e3])");
}

TEST(Json, AddUnlessEmptyLeavesOutEmptyValuesButNotTheZeroTime) {
  Json out = Json::object();
  // false, 0, "", null, an empty list and an empty object are dropped. The zero Time, true, -1 and
  // " " are kept, in insertion order.
  out.addUnlessEmpty("false", false)
      .addUnlessEmpty("zero", 0)
      .addUnlessEmpty("text", "")
      .addUnlessEmpty("null", nullptr)
      .addUnlessEmpty("list", Json(std::vector<std::string>{}))
      .addUnlessEmpty("map", Json::object())
      .addUnlessEmpty("time", Time())
      .addUnlessEmpty("true", true)
      .addUnlessEmpty("minus", -1)
      .addUnlessEmpty("blank", " ");
  EXPECT_EQ(formatJSON(out, JsonStyle::compact),
            R"({"time":"0001-01-01T00:00:00Z","true":true,"minus":-1,"blank":" "})");
}

}  // namespace
}  // namespace corvane
