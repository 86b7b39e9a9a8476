/*
 * Exercises validateConfig rule by rule from a valid Windows baseline job, then checks duplicate
 * detection and first-failure order. It runs the path rules under the POSIX flavour and covers
 * decodeConfig's key matching, unknown keys and null jobs. Finally it checks that excluded matches
 * either the name or the whole path.
 */
#include "core/config.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// These are copies of the messages in config.cpp. The comparisons are exact, so changing one text
// needs the same change here.
const std::string kBadName =
    "Tên tác vụ không hợp lệ hoặc bị trùng. Dùng chữ không dấu, số, dấu gạch ngang/gạch dưới, tối đa 64 ký tự.";
const std::string kBadRanges = "Quiet period must be 1–60 minutes; daily retention must be 0–3650 days";
const std::string kBadDestination =
    "Nguồn và đích phải là đường dẫn đầy đủ (ví dụ D:\\DuLieu hoặc \\\\NAS\\Share); số bản giữ lại phải từ 1 "
    "trở lên.";
const std::string kBadSource = "Source must be an absolute local or UNC folder path";
const std::string kOverlapsDestination = "Thư mục nguồn và đích không được trùng hoặc nằm trong nhau.";
const std::string kSourcesOverlap = "Selected source folders must not overlap";

// A job that passes every rule: absolute source and destination on different drives, and a Keep of
// 3.
Job windowsJob(std::string name = "Docs") {
  Job job;
  job.Name = std::move(name);
  job.Source = "D:\\Data";
  job.Destination = "E:\\Backups";
  job.Keep = 3;
  return job;
}

// The message of the first rule broken, or "" when the list is valid.
std::string firstViolation(const std::vector<Job>& jobs, PathFlavour flavour = PathFlavour::windows) {
  Status s = validateConfig(jobs, flavour);
  return s ? "" : s.error().message();
}

TEST(ValidateConfig, ChecksEachRuleWithItsMessage) {
  struct Case { const char* what; std::function<void(Job&)> change; std::string want; };
  // Each case changes one field of the baseline, and the expected message pins the rule that
  // change breaks. Pairs such as 64 and 65 characters, or quiet 60 and 61, sit on either side of a
  // limit. Containment ignores case and respects element boundaries: "d:\data\bk" is inside
  // D:\Data, but "D:\Data2" is not. The source "E:\" holds the destination E:\Backups, so it
  // overlaps it.
  const Case cases[] = {
      {"valid", [](Job&) {}, ""},
      {"64 characters", [](Job& j) { j.Name = std::string(64, 'a'); }, ""},
      {"65 characters", [](Job& j) { j.Name = std::string(65, 'a'); }, kBadName},
      {"leading hyphen", [](Job& j) { j.Name = "-a"; }, kBadName},
      {"leading underscore", [](Job& j) { j.Name = "_a"; }, kBadName},
      {"non-ASCII letter", [](Job& j) { j.Name = "Dữliệu"; }, kBadName},
      {"quiet 0", [](Job& j) { j.QuietMinutes = 0; }, ""},
      {"quiet 60", [](Job& j) { j.QuietMinutes = 60; }, ""},
      {"quiet 61", [](Job& j) { j.QuietMinutes = 61; }, kBadRanges},
      {"quiet -1", [](Job& j) { j.QuietMinutes = -1; }, kBadRanges},
      {"keepDays 3650", [](Job& j) { j.KeepDays = 3650; }, ""},
      {"keepDays 3651", [](Job& j) { j.KeepDays = 3651; }, kBadRanges},
      {"keep 0", [](Job& j) { j.Keep = 0; }, kBadDestination},
      {"relative destination", [](Job& j) { j.Destination = "Backups"; }, kBadDestination},
      {"drive-relative destination", [](Job& j) { j.Destination = "E:Backups"; }, kBadDestination},
      {"rooted destination", [](Job& j) { j.Destination = "\\Backups"; }, kBadDestination},
      {"UNC destination", [](Job& j) { j.Destination = "\\\\NAS\\Share"; }, ""},
      {"relative source", [](Job& j) { j.Source = "Data"; }, kBadSource},
      {"source is the destination's drive", [](Job& j) { j.Source = "E:\\"; }, kOverlapsDestination},
      {"destination inside the source", [](Job& j) { j.Destination = "d:\\data\\bk"; }, kOverlapsDestination},
      {"siblings with a common prefix", [](Job& j) { j.Destination = "D:\\Data2"; }, ""},
      {"overlapping sources", [](Job& j) { j.Sources = {"D:\\", "D:\\Data"}; }, kSourcesOverlap},
      {"sources differing in case", [](Job& j) { j.Sources = {"D:\\DATA", "d:\\data\\x"}; }, kSourcesOverlap},
      {"one element of Sources replaces Source", [](Job& j) { j.Sources = {"F:\\X"}; j.Source = "bad"; }, ""},
      {"unclosed class", [](Job& j) { j.Exclude = std::vector<std::string>{"*.tmp", "[abc"}; },
       "syntax error in pattern"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Job job = windowsJob();
    c.change(job);
    // Each list holds one job, so the duplicate-name check cannot fire here.
    EXPECT_EQ(firstViolation({job}), c.want);
  }
}

TEST(ValidateConfig, FindsDuplicatesIgnoringCaseAndStopsAtTheFirstJob) {
  // Names that differ only in case are duplicates, and the second job draws the error.
  EXPECT_EQ(firstViolation({windowsJob("Server01"), windowsJob("server01")}), kBadName);
  Job bad = windowsJob("a");
  bad.Keep = 0;
  Job alsoBad = windowsJob("b");
  alsoBad.QuietMinutes = 99;
  // Both jobs break a rule, but only the first job's message comes back because validation stops
  // there.
  EXPECT_EQ(firstViolation({bad, alsoBad}), kBadDestination);
  // An empty job list is valid.
  EXPECT_EQ(firstViolation({}), "");
}

TEST(ValidateConfig, UsesPosixPathsOnThePosixFlavour) {
  Job job = windowsJob();
  job.Source = "/home/an/Docs";
  job.Destination = "/mnt/backup";
  // Under POSIX, forward-slash paths are absolute, and /mnt/backup lies outside the source.
  EXPECT_EQ(firstViolation({job}, PathFlavour::posix), "");
  job.Destination = "/home/an";
  // The destination is now an ancestor of the source, which also counts as overlap.
  EXPECT_EQ(firstViolation({job}, PathFlavour::posix), kOverlapsDestination);
  job.Destination = "D:\\Backups";
  // A drive-letter path is not absolute under POSIX, so the destination rule fails.
  EXPECT_EQ(firstViolation({job}, PathFlavour::posix), kBadDestination);
}

TEST(DecodeConfig, MatchesKeysIgnoringCaseAndRefusesUnknownOnes) {
  Config config;
  // Keys match whatever their case, and the later "keep" overrides "KEEP". The test also expects
  // the trailing text after the document to be accepted.
  ASSERT_TRUE(decodeConfig(R"({"Jobs":[{"Name":"a","KEEP":2,"keepdays":7,"keep":3}]} trailing)", config));
  ASSERT_EQ(config.Jobs.size(), 1u);
  EXPECT_EQ(config.Jobs[0].Name, "a");
  EXPECT_EQ(config.Jobs[0].Keep, 3);
  EXPECT_EQ(config.Jobs[0].KeepDays, 7);
  // With no exclude key, Exclude stays absent rather than becoming an empty list.
  EXPECT_FALSE(config.Jobs[0].Exclude.has_value());

  Config refused;
  Status s = decodeConfig(R"({"jobs":[{"name":"a","comment":"x"}]})", refused);
  ASSERT_FALSE(s);
  // An unknown key inside a job is refused with the decoder's message.
  EXPECT_EQ(s.error().message(), "json: unknown field \"comment\"");
  // Keep takes only whole JSON numbers, so a fraction or a string is refused.
  EXPECT_FALSE(decodeConfig(R"({"jobs":[{"keep":1.5}]})", refused));
  EXPECT_FALSE(decodeConfig(R"({"jobs":[{"keep":"1"}]})", refused));
}

TEST(DecodeConfig, AcceptsMissingOrNullJobs) {
  // A missing jobs key, a null and an empty array all decode to no jobs.
  for (const char* text : {"{}", R"({"jobs":null})", R"({"jobs":[]})"}) {
    Config config;
    ASSERT_TRUE(decodeConfig(text, config)) << text;
    EXPECT_TRUE(config.Jobs.empty());
  }
}

TEST(Excluded, MatchesTheNameOrTheWholeRelativePath) {
  Job job = windowsJob();
  // Windows patterns use the backslash as the separator.
  job.Exclude = std::vector<std::string>{"*.tmp", "Docs\\*.bak", "Cache"};
  struct Case { const char* path; bool want; };
  const Case cases[] = {
      {"Docs\\a.tmp", true},   {"a.tmp", true},         {"Docs\\a.bak", true},
      {"Docs\\x\\a.bak", false}, {"x\\Cache", true},    {"Cache", true},
      {"cache", false},        {"Docs\\report.doc", false},
  };
  // For "Docs\x\a.bak", the path pattern fails because its star does not cross a separator, and
  // the name alone does not match either. "cache" shows that matching is case-sensitive.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(excluded(PathFlavour::windows, c.path, job), c.want);
  }
  job.Exclude = std::vector<std::string>{"Docs/*.bak"};
  // A forward slash in a pattern is not the Windows separator, so the same pattern matches only
  // under POSIX.
  EXPECT_FALSE(excluded(PathFlavour::windows, "Docs\\a.bak", job));
  EXPECT_TRUE(excluded(PathFlavour::posix, "Docs/a.bak", job));
}

}  // namespace
}  // namespace corvane
