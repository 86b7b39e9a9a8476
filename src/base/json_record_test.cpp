/*
 * Tests JsonRecord, which binds JSON keys to caller-owned fields and decodes a parsed value into
 * them. Each test chains field() calls over members of a Sample or over local strings, parses text
 * with parseJSON, and calls decode with an UnknownKeys policy. The assertions pin down key
 * matching (exact or by case folding, later values winning), what null does to each field kind,
 * how unknown keys are ignored or refused, and the exact message for each value of the wrong type.
 */
#include <gtest/gtest.h>

#include "base/json.h"

namespace corvane {
namespace {

// One member per field kind the record handles: string, int64, bool, Time, string list and
// optional string list. The defaults give every test a known start, so a key that is absent or
// null can be checked against 0, false or an empty value.
struct Sample {
  std::string name;
  int64_t keep = 0;
  int64_t keepDays = 0;
  bool watch = false;
  Time when;
  std::vector<std::string> sources;
  std::optional<std::vector<std::string>> exclude;
};

// s is taken by non-const reference because decode fills its members through the record. The
// record is used only inside decodeSample, while s is still alive.
JsonRecord sampleRecord(Sample& s) {
  JsonRecord record("Sample");
  record.field("name", s.name)
      .field("keep", s.keep)
      .field("keepDays", s.keepDays)
      .field("watch", s.watch)
      .field("when", s.when)
      .field("sources", s.sources)
      .field("exclude", s.exclude);
  return record;
}

// A parse failure returns before the record is built, so s is left untouched when the text is not
// JSON.
Status decodeSample(const std::string& text, Sample& s, JsonRecord::UnknownKeys unknown) {
  auto value = parseJSON(text);
  if (!value) return fail(value.error());
  return sampleRecord(s).decode(*value, unknown);
}

TEST(JsonRecord, FillsEveryKindOfField) {
  Sample s;
  // "exclude":[] must give an engaged optional holding an empty list, which differs from null (see
  // NullKeepsScalarsAndClearsLists). The +07:00 offset of "when" must survive the round trip
  // through formatRFC3339.
  ASSERT_TRUE(decodeSample(R"({"name":"Docs","keep":3,"keepDays":30,"watch":true,
      "when":"2024-06-01T08:00:00+07:00","sources":["D:\\A","E:\\B"],"exclude":[]})",
                           s, JsonRecord::UnknownKeys::refuse));
  EXPECT_EQ(s.name, "Docs");
  EXPECT_EQ(s.keep, 3);
  EXPECT_EQ(s.keepDays, 30);
  EXPECT_TRUE(s.watch);
  EXPECT_EQ(formatRFC3339(s.when), "2024-06-01T08:00:00+07:00");
  EXPECT_EQ(s.sources, (std::vector<std::string>{"D:\\A", "E:\\B"}));
  ASSERT_TRUE(s.exclude);
  EXPECT_TRUE(s.exclude->empty());
}

TEST(JsonRecord, MatchesKeysExactlyOrByFoldingAndLaterValuesWin) {
  struct Case { const char* text; const char* name; int64_t keep; int64_t keepDays; };
  // For a repeated key the last value wins whether it matched exactly or by folding. Row two ends
  // with "b" and row three with "a". In row four, "Keep" (3) overrides both exact "keep" values.
  const Case cases[] = {
      {R"({"Name":"a","KEEP":2,"keepdays":3})", "a", 2, 3},
      {R"({"name":"a","NAME":"b"})", "b", 0, 0},
      {R"({"NAME":"b","name":"a"})", "a", 0, 0},
      {R"({"keep":1,"keep":2,"Keep":3})", "", 3, 0},
      {R"({"\u212Aeep":5,"\u017Fources":null})", "", 5, 0},  // Kelvin sign folds to k, long s to s
      {R"({"keepDays":4,"KEEPDAYS":5})", "", 0, 5},
  };
  for (const Case& c : cases) {
    Sample s;
    // Every row uses refuse, so each key, folded ones included, must find a field or decoding
    // fails.
    ASSERT_TRUE(decodeSample(c.text, s, JsonRecord::UnknownKeys::refuse)) << c.text;
    EXPECT_EQ(s.name, c.name) << c.text;
    EXPECT_EQ(s.keep, c.keep) << c.text;
    EXPECT_EQ(s.keepDays, c.keepDays) << c.text;
  }
}

TEST(JsonRecord, AnExactKeyBeatsAnEarlierFieldThatOnlyFolds) {
  std::string lower, upper;
  JsonRecord record("Pair");
  // "KEY" matches the second field exactly even though the first field folds to it. "Key" matches
  // neither exactly and lands in lower.
  record.field("key", lower).field("KEY", upper);
  ASSERT_TRUE(record.decode(*parseJSON(R"({"KEY":"x","Key":"y"})")));
  EXPECT_EQ(upper, "x");
  EXPECT_EQ(lower, "y");
}

TEST(JsonRecord, NullKeepsScalarsAndClearsLists) {
  // Every field starts non-default, so a kept value and a cleared one can be told apart.
  Sample s{"keep me", 4, 5, true, Time::fromUnix(1, 0), {"x"}, std::vector<std::string>{"y"}};
  ASSERT_TRUE(decodeSample(
      R"({"name":null,"keep":null,"watch":null,"when":null,"sources":null,"exclude":null})", s,
      JsonRecord::UnknownKeys::refuse));
  // Null leaves the string, int64, bool and Time fields as they were, while it empties sources and
  // disengages exclude.
  EXPECT_EQ(s.name, "keep me");
  EXPECT_EQ(s.keep, 4);
  EXPECT_TRUE(s.watch);
  EXPECT_EQ(s.when, Time::fromUnix(1, 0));
  EXPECT_TRUE(s.sources.empty());
  EXPECT_FALSE(s.exclude);
  // A top-level null is accepted for the whole record, not refused as a non-object.
  EXPECT_TRUE(decodeSample("null", s, JsonRecord::UnknownKeys::refuse));
}

TEST(JsonRecord, UnknownKeysAreIgnoredOrRefused) {
  Sample s;
  EXPECT_TRUE(decodeSample(R"({"comment":"x","keep":1})", s, JsonRecord::UnknownKeys::ignore));
  EXPECT_EQ(s.keep, 1);
  // The first "keep" is applied before the unknown key stops decoding, and the later "keep":3 is
  // never reached.
  Status refused = decodeSample(R"({"keep":2,"comment":"x","keep":3})", s, JsonRecord::UnknownKeys::refuse);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "json: unknown field \"comment\"");
  EXPECT_EQ(s.keep, 2);  // decoding stops at the unknown key
  // The JSON escape \t puts a real tab in the key. The message then shows it escaped as \t inside
  // the quoted name.
  refused = decodeSample("{\"tab\\there\":1}", s, JsonRecord::UnknownKeys::refuse);
  EXPECT_EQ(refused.error().message(), "json: unknown field \"tab\\there\"");
}

TEST(JsonRecord, ReportsValuesOfTheWrongType) {
  struct Case { const char* text; const char* message; };
  // An int64 field rejects any number written with a fraction or exponent, even an integral one
  // (2.0, 1e2), and 2^63, one past the int64 maximum. Number messages echo the literal as written.
  // Element errors name the element type (string for exclude), not the list type. A bad time
  // string yields the time parser's own message. A non-object at the top level names the record by
  // the name given to its constructor.
  const Case cases[] = {
      {R"({"keep":"7"})", "json: cannot unmarshal string into field keep of type int64"},
      {R"({"keep":1.5})", "json: cannot unmarshal number 1.5 into field keep of type int64"},
      {R"({"keep":1e2})", "json: cannot unmarshal number 1e2 into field keep of type int64"},
      {R"({"keep":2.0})", "json: cannot unmarshal number 2.0 into field keep of type int64"},
      {R"({"keep":9223372036854775808})",
       "json: cannot unmarshal number 9223372036854775808 into field keep of type int64"},
      {R"({"name":["a"]})", "json: cannot unmarshal array into field name of type string"},
      {R"({"name":5})", "json: cannot unmarshal number into field name of type string"},
      {R"({"watch":"true"})", "json: cannot unmarshal string into field watch of type bool"},
      {R"({"sources":"D:\\"})", "json: cannot unmarshal string into field sources of type []string"},
      {R"({"exclude":[1]})", "json: cannot unmarshal number into field exclude of type string"},
      {R"({"when":0})", "json: cannot unmarshal number into field when of type Time"},
      {R"({"when":"yesterday"})", "parsing time \"yesterday\": not in the form YYYY-MM-DDThh:mm:ss"},
      {R"([{"keep":1}])", "json: cannot unmarshal array into Sample"},
      {R"("text")", "json: cannot unmarshal string into Sample"},
  };
  for (const Case& c : cases) {
    Sample s;
    // The ignore policy keeps unknown-key refusal out of the way, so only type errors can fail.
    Status got = decodeSample(c.text, s, JsonRecord::UnknownKeys::ignore);
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error().message(), c.message);
  }
}

}  // namespace
}  // namespace corvane
