/*
 * Tests the schedule document's file format. It checks the exact bytes written for a sample state
 * and for the zero state, and a round trip through loading. It also checks case-insensitive,
 * tolerant key matching, the errors for a missing or undecodable file, and the path beside the
 * configuration. The sample holds one job in each status, so each optional key is exercised both
 * present and absent.
 */
#include "unattended/schedule_state.h"

#include <gtest/gtest.h>

#include "core/state_files.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

using testing::TempDir;

const std::string kHashA(64, 'a');
const std::string kHashB(64, 'b');

Time at(const char* text) {
  auto t = parseRFC3339(text);
  EXPECT_TRUE(t) << text;
  return t ? *t : Time();
}

ScheduleState sample() {
  ScheduleState state;
  state.Cycle = at("2024-07-15T01:00:00+07:00");
  state.At = "1:00";
  // The fraction .1234 checks that sub-second digits survive both writing and reading.
  state.Checked = at("2024-07-15T03:20:05.1234+07:00");
  state.NextCheck = at("2024-07-15T04:00:00+07:00");
  state.Jobs["Photos"] = {kHashB, "failed", at("2024-07-15T03:20:05+07:00"), std::nullopt,
                          "open D:\\Photos\\<raw> & more: Access is denied."};
  state.Jobs["Docs"] = {kHashA, "success", at("2024-07-15T01:00:00+07:00"), at("2024-07-15T01:12:30.5+07:00"), ""};
  state.Jobs["Mail"] = {kHashA, "running", at("2024-07-15T03:21:00+07:00"), std::nullopt, ""};
  return state;
}

const char kSampleBytes[] = R"({
  "cycle": "2024-07-15T01:00:00+07:00",
  "at": "1:00",
  "checked": "2024-07-15T03:20:05.1234+07:00",
  "nextCheck": "2024-07-15T04:00:00+07:00",
  "jobs": {
    "Docs": {
      "hash": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
      "status": "success",
      "lastAttempt": "2024-07-15T01:00:00+07:00",
      "completed": "2024-07-15T01:12:30.5+07:00"
    },
    "Mail": {
      "hash": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
      "status": "running",
      "lastAttempt": "2024-07-15T03:21:00+07:00"
    },
    "Photos": {
      "hash": "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
      "status": "failed",
      "lastAttempt": "2024-07-15T03:20:05+07:00",
      "error": "open D:\\Photos\\\u003craw\u003e \u0026 more: Access is denied."
    }
  }
})";

TEST(ScheduleState, IsWrittenInItsByteForm) {
  TempDir dir;
  std::string config = dir.at("config.json");
  ASSERT_TRUE(writeJSON(hostFileSystem(), schedulePath(config), scheduleStateToJSON(sample())));
  EXPECT_EQ(dir.read("schedule-state.json"), kSampleBytes);

  // A zero state still writes every key: each zero time as 0001-01-01T00:00:00Z, an empty at and
  // an empty jobs object.
  ASSERT_TRUE(writeJSON(hostFileSystem(), schedulePath(config), scheduleStateToJSON(ScheduleState{})));
  EXPECT_EQ(dir.read("schedule-state.json"),
            "{\n"
            "  \"cycle\": \"0001-01-01T00:00:00Z\",\n"
            "  \"at\": \"\",\n"
            "  \"checked\": \"0001-01-01T00:00:00Z\",\n"
            "  \"nextCheck\": \"0001-01-01T00:00:00Z\",\n"
            "  \"jobs\": {}\n"
            "}");
}

TEST(ScheduleState, LoadsWhatItWrote) {
  TempDir dir;
  dir.write("schedule-state.json", kSampleBytes);
  LoadedScheduleState loaded = loadScheduleState(hostFileSystem(), dir.at("config.json"));
  ASSERT_FALSE(loaded.error) << loaded.error->message();
  // Comparing re-encoded bytes checks every field at once, including the optional completed time
  // and the omitted error keys.
  EXPECT_EQ(formatJSON(scheduleStateToJSON(loaded.state), JsonStyle::indented), kSampleBytes);
}

TEST(ScheduleState, ReadsKeysInAnyCaseAndIgnoresUnknownOnes) {
  TempDir dir;
  // Keys match whatever their case, the unknown key is skipped, a null completed reads as absent,
  // and the later of the two hash keys wins.
  dir.write("schedule-state.json", R"({"CYCLE": "2024-07-15T01:00:00+07:00", "At": "01:00", "extra": [1],
    "jobs": {"Docs": {"Status": "failed", "lastattempt": "2024-07-15T02:00:00Z", "completed": null,
                      "ERROR": "boom", "hash": "x", "hash": "y"}}})");
  LoadedScheduleState loaded = loadScheduleState(hostFileSystem(), dir.at("config.json"));
  ASSERT_FALSE(loaded.error) << loaded.error->message();
  EXPECT_EQ(loaded.state.Cycle, at("2024-07-15T01:00:00+07:00"));
  EXPECT_EQ(loaded.state.At, "01:00");
  // checked is absent from the text, so it keeps its zero value.
  EXPECT_TRUE(loaded.state.Checked.isZero());
  ASSERT_EQ(loaded.state.Jobs.size(), 1u);
  const ScheduleJob& docs = loaded.state.Jobs["Docs"];
  EXPECT_EQ(docs.Hash, "y");
  EXPECT_EQ(docs.Status, "failed");
  // 02:00Z is the same instant as 09:00+07:00, so the times compare equal whatever offset was
  // written.
  EXPECT_EQ(docs.LastAttempt, at("2024-07-15T09:00:00+07:00"));
  EXPECT_FALSE(docs.Completed);
  EXPECT_EQ(docs.Error, "boom");
}

TEST(ScheduleState, ReportsAMissingFileAndUndecodableText) {
  TempDir dir;
  std::string config = dir.at("config.json");
  LoadedScheduleState missing = loadScheduleState(hostFileSystem(), config);
  ASSERT_TRUE(missing.error);
  EXPECT_EQ(missing.error->kind(), ErrorKind::notFound);
  EXPECT_TRUE(missing.state.Cycle.isZero());

  dir.write("schedule-state.json", "not json");
  LoadedScheduleState garbage = loadScheduleState(hostFileSystem(), config);
  ASSERT_TRUE(garbage.error);
  // Unparseable text gives a parse error, distinct from the notFound of a missing file.
  EXPECT_NE(garbage.error->kind(), ErrorKind::notFound);

  // What was decoded before the failure comes back with the error.
  dir.write("schedule-state.json", R"({"at": "01:00", "cycle": 5})");
  LoadedScheduleState partial = loadScheduleState(hostFileSystem(), config);
  ASSERT_TRUE(partial.error);
  EXPECT_EQ(partial.state.At, "01:00");
}

TEST(ScheduleState, LiesBesideTheConfiguration) {
  PathFlavour f = hostFlavour();
  std::string folder = f == PathFlavour::windows ? "C:\\Tallowick" : "/etc/tallowick";
  EXPECT_EQ(schedulePath(joinPath(f, folder, "config.json")), joinPath(f, folder, "schedule-state.json"));
  // A bare file name has no folder, so the document path is a bare name too.
  EXPECT_EQ(schedulePath("config.json"), "schedule-state.json");
}

}  // namespace
}  // namespace corvane
